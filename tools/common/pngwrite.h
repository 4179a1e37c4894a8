// PNG files from pixels in memory, for the tools that save rendered frames (ksf render, capture).
// Depends on: stb_image_write (libstb).
#pragma once

#include <cstdint>

// Writes width x height pixels of channels bytes each (3 = RGB, 4 = RGBA), 8 bits per channel,
// as a PNG file. Rows are tightly packed, top row first unless bottomUp (the order glReadPixels
// gives), in which case they are flipped on the way out. Returns false when the size or channel
// count is unusable (more than 1 GiB of pixels, a filter byte per row included, cannot be encoded)
// or the file cannot be written.
bool writePng(const char* fileName, int width, int height, int channels, const uint8_t* pixels,
              bool bottomUp);
