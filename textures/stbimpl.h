// stb_image behind four functions: its one copy in the program, compiled in stbimpl.cpp with the
// build flags it needs. Only the image library calls these.
#pragma once

#include <cstdint>

// Decodes an image held in memory to 4-byte RGBA rows (bottom-up when flipRows); channels is the
// count in the file (1 grey, 2 grey + alpha, 3 colour, 4 colour + alpha). Null on failure.
uint8_t* stbDecodeRgba(const uint8_t* data, int size, bool flipRows, int& width, int& height, int& channels);

// Reads only the header: true when some format accepts it.
bool stbReadInfo(const uint8_t* data, int size, int& width, int& height, int& channels);

// Releases pixels returned by stbDecodeRgba; null does nothing.
void stbFreePixels(uint8_t* pixels);

// The decoder's short reason for the last failure on this thread ("outofmem", "too large",
// "unknown image type", ...).
const char* stbFailureReason();
