// Image files from pixels in memory, the one image encoder of the programs: PNG (libpng), TGA
// (plain or run-length) and JPEG (stb_image_write), each to bytes in memory or to a file through
// the output writer (tools/common/outputfiles.h: complete or not at all, a file already under the
// name kept on failure, devices written in place).
// Depends on: libpng, stb_image_write (Debian's libstb), tools/common/outputfiles.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pixels to encode: width x height pixels of `channels` bytes (8 bits a channel), rows tightly
// packed.
struct PixelRows {
    int width;
    int height;
    int channels;          // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    const uint8_t* pixels; // width * height * channels bytes
    bool bottomUp;         // rows stored bottom row first (the order glReadPixels gives)
};

// Each encoder replaces bytes with the file's bytes. It returns false, with the reason in error
// when given, for an unusable size or channel count (a side of 0 or less, no pixels, more than
// 1 GiB of pixels, or what the format cannot hold); the pixels are then never read.

// PNG, 8 bits a channel, every channel count. Compression is fast: zlib level 1, the SUB filter
// on every row.
bool encodePng(const PixelRows& rows, std::vector<uint8_t>& bytes, std::string* error = nullptr);

// True-colour TGA: 3 channels give 24 bits a pixel, 4 give 32 with 8 alpha bits. Rows are stored
// bottom row first (the format's default origin), no image ID. runLength: packets of equal
// pixels (type 10, never crossing a row) instead of raw pixels (type 2). Sides up to 65535.
bool encodeTga(const PixelRows& rows, bool runLength, std::vector<uint8_t>& bytes,
               std::string* error = nullptr);

// Baseline JPEG at quality 1 to 100 of the colour (1 or 2 channels: grey) channels; alpha is
// left out. Sides up to 65535.
bool encodeJpeg(const PixelRows& rows, int quality, std::vector<uint8_t>& bytes,
                std::string* error = nullptr);

// The same as files. False with the reason in error ("No space left on device", ...), without the
// file name.
bool writeTga(const std::string& fileName, const PixelRows& rows, bool runLength,
              std::string* error = nullptr);
bool writeJpeg(const std::string& fileName, const PixelRows& rows, int quality, std::string* error = nullptr);
bool writePng(const char* fileName, int width, int height, int channels, const uint8_t* pixels, bool bottomUp,
              std::string* error = nullptr);
