// PNG files from pixels in memory: the one PNG writer of the programs (ksf render, the demo's
// shots, the capture tool). Depends on: libpng.
#pragma once

#include <cstdint>
#include <string>

// Writes width x height pixels of channels bytes each (3 = RGB, 4 = RGBA), 8 bits per channel,
// as a PNG file. Rows are tightly packed, top row first unless bottomUp (the order glReadPixels
// gives), in which case they are flipped on the way out. Compression is fast (zlib level 1, the
// SUB filter on every row).
//
// The file appears complete or not at all: it is written to a temporary file beside fileName and
// renamed over it only once every write and the close have succeeded; on any failure the
// temporary file is removed and an existing fileName is left as it was. A name that is not a
// regular file (a device such as /dev/stdout, a FIFO) is written to directly, its writes checked
// as well. A symbolic link is followed: the file it names is replaced.
//
// Returns false when the size or channel count is unusable (more than 1 GiB of pixels, a filter
// byte per row included) or the file cannot be written; error, when given, then receives the
// reason ("No space left on device", ...), without the file name.
bool writePng(const char* fileName, int width, int height, int channels, const uint8_t* pixels, bool bottomUp,
              std::string* error = nullptr);
