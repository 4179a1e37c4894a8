// Image fixtures for the texture tests, made in code: pictures as RGBA rows top-down, written out
// as TGA by hand (every variant the loader reads) and as PNG and JPEG through the tools' image
// encoder (tools/common/imagewrite.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture as the viewer sees it: rows from the top, 4 bytes per pixel (red, green, blue, alpha).
struct Picture {
    int width;
    int height;
    std::vector<uint8_t> rgba;
};

uint32_t pixelAt(const Picture& picture, int x, int yFromTop); // the 4 bytes as they lie in memory

// 150 x 4 with runs longer than a run-length packet holds, literal stretches, and varied alpha.
Picture makeTestPicture();
// width x height, four flat quadrants: top left, top right, bottom left, bottom right colours.
Picture makeQuadrantPicture(int width, int height, uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                            uint32_t bottomRight);

// Pixels of picture with rows bottom-up, as the loader gives them with the flip option on.
std::vector<uint8_t> rowsBottomUp(const Picture& picture);
// The same pixels with every alpha set to 255 (what a file without alpha decodes to).
std::vector<uint8_t> opaque(std::vector<uint8_t> rgba);

struct TgaOptions {
    int bits;         // 24 or 32
    bool rle;         // run-length encoded (type 10) instead of raw (type 2)
    bool topOrigin;   // first stored row is the top row
    bool rightToLeft; // stored rows run from the right edge
};
std::string describe(const TgaOptions& options);
std::vector<uint8_t> encodeTga(const Picture& picture, const TgaOptions& options);
std::vector<uint8_t> encodePng(const Picture& picture, int channels); // 3 drops alpha, 2 grey + alpha
std::vector<uint8_t> encodeJpeg(const Picture& picture, int quality);
// A progressive JPEG written by hand: 8 x 16 grey, the top 8 x 8 block `top`, the bottom one
// `bottom`; a DC scan and an AC scan (all AC coefficients 0). Values decode within a step or two.
std::vector<uint8_t> encodeProgressiveGreyJpeg(uint8_t top, uint8_t bottom);
