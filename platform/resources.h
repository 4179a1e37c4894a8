// Pictures compiled into the program: the setup dialog's title picture (bitmap 111) and the
// program's icon. Only declared here: the data is drawn by the content generator (kavrios-content
// --resources), and a program that shows the setup dialog links it (the library kavrios_resources)
// or defines the two arrays itself.
// Depends on nothing.
#pragma once

#include <cstdint>

extern const uint8_t dialogTitlePicture[256 * 64 * 3]; // RGB, top row first
extern const uint8_t programIcon[32 * 32 * 4];         // RGBA, top row first
