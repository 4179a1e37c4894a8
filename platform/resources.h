// Pictures compiled into the program: the setup dialog's title picture (bitmap 111) and the
// program's icon. The data is drawn by the content generator (kavrios-content --resources) and
// compiled as the library kavrios_resources.
// Depends on nothing.
#pragma once

#include <cstdint>

extern const uint8_t dialogTitlePicture[256 * 64 * 3]; // RGB, top row first
extern const uint8_t programIcon[32 * 32 * 4];         // RGBA, top row first
