// BGRA to BT.709 limited-range 4:2:0 in fixed point: the coefficients are the matrix's scaled
// by 219/255 (luma) or 224/255 (chroma) and by 65536, rounded so that every grey keeps Cb = Cr = 128.
#include "tools/capture/yuv.h"

namespace {

// Y = 16 + 219/255 (0.2126 R + 0.7152 G + 0.0722 B)
const int32_t Y_R = 11966, Y_G = 40254, Y_B = 4064;
// Cb = 128 + 224/255 (B - Y') / 1.8556, Cr = 128 + 224/255 (R - Y') / 1.5748; each row sums to 0.
const int32_t CB_R = -6596, CB_G = -22188, CB_B = 28784;
const int32_t CR_R = 28784, CR_G = -26145, CR_B = -2639;
const int32_t LUMA_BIAS = (16 << 16) + (1 << 15);    // the offset and the rounding, 16 bits
const int32_t CHROMA_BIAS = (128 << 18) + (1 << 17); // the same for sums of four pixels, 18 bits

uint8_t lumaOf(const uint8_t* p) {
    return static_cast<uint8_t>((Y_R * p[2] + Y_G * p[1] + Y_B * p[0] + LUMA_BIAS) >> 16);
}

// One pair of rows: `upper` is shown above `lower`. Writes two rows of Y and one of Cb and Cr,
// a 2x2 block at a time, so that every pixel is read once.
void convertRowPair(const uint8_t* upper, const uint8_t* lower, int width, uint8_t* yUpper, uint8_t* yLower,
                    uint8_t* cb, uint8_t* cr) {
    for (int x = 0; x < width / 2; ++x) {
        const uint8_t* a = upper + 8 * x;
        const uint8_t* b = lower + 8 * x;
        yUpper[2 * x] = lumaOf(a);
        yUpper[2 * x + 1] = lumaOf(a + 4);
        yLower[2 * x] = lumaOf(b);
        yLower[2 * x + 1] = lumaOf(b + 4);
        int32_t blue = a[0] + a[4] + b[0] + b[4];
        int32_t green = a[1] + a[5] + b[1] + b[5];
        int32_t red = a[2] + a[6] + b[2] + b[6];
        cb[x] = static_cast<uint8_t>((CB_R * red + CB_G * green + CB_B * blue + CHROMA_BIAS) >> 18);
        cr[x] = static_cast<uint8_t>((CR_R * red + CR_G * green + CR_B * blue + CHROMA_BIAS) >> 18);
    }
}

} // namespace

size_t yuv420FrameSize(int width, int height) {
    return static_cast<size_t>(width) * height + 2 * (static_cast<size_t>(width / 2) * (height / 2));
}

void convertBgraToYuv420(const uint8_t* bgra, int width, int height, uint8_t* yuv) {
    size_t rowBytes = static_cast<size_t>(width) * 4;
    size_t chromaWidth = static_cast<size_t>(width / 2);
    uint8_t* luma = yuv;
    uint8_t* cb = yuv + static_cast<size_t>(width) * height;
    uint8_t* cr = cb + chromaWidth * (height / 2);
    for (int y = 0; y < height; y += 2) {
        // Shown row y is read-back row height - 1 - y.
        const uint8_t* upper = bgra + rowBytes * static_cast<size_t>(height - 1 - y);
        const uint8_t* lower = upper - rowBytes;
        convertRowPair(upper, lower, width, luma + static_cast<size_t>(width) * y,
                       luma + static_cast<size_t>(width) * (y + 1), cb + chromaWidth * (y / 2),
                       cr + chromaWidth * (y / 2));
    }
}
