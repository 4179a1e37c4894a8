// BGRA to BT.709 limited-range 4:2:0 in fixed point: the coefficients are the matrix's scaled
// by 219/255 (luma) or 224/255 (chroma) and by 65536, rounded so that every grey keeps Cb = Cr = 128.
#include "tools/capture/yuv.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// The same sums eight pixels (four blocks) at a time. A BGRA pixel seen as two 16-bit lanes gives
// [B, R] after masking the odd bytes and [G, A] after shifting first, so _mm_madd_epi16 forms
// c1 B + c2 R and c3 G for four pixels at once. Y_G does not fit a signed 16-bit lane: G is
// multiplied by Y_G - 65536 and G << 16 added back. A chroma block's sums of four values fit 16
// bits, and its coefficients do.
__m128i pairOf(int16_t low, int16_t high) {
    return _mm_set_epi16(high, low, high, low, high, low, high, low);
}

// Y of four pixels in the 32-bit lanes.
__m128i lumaOf4(__m128i pixels, __m128i oddBytes, __m128i greenAt16, __m128i byBR, __m128i byG) {
    __m128i blueRed = _mm_and_si128(pixels, oddBytes);
    __m128i greenAlpha = _mm_and_si128(_mm_srli_epi32(pixels, 8), oddBytes);
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(blueRed, byBR), _mm_madd_epi16(greenAlpha, byG));
    sum = _mm_add_epi32(sum, _mm_and_si128(_mm_slli_epi32(pixels, 8), greenAt16));
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(LUMA_BIAS)), 16);
}

// Eight 32-bit lanes of values 0-255 stored as eight bytes.
void storeBytes8(uint8_t* to, __m128i first, __m128i second) {
    __m128i words = _mm_packs_epi32(first, second);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(words, words));
}

// The even 32-bit lanes of two registers (values 0-255) stored as four bytes.
void storeEvenLanes(uint8_t* to, __m128i first, __m128i second) {
    __m128i even = _mm_unpacklo_epi64(_mm_shuffle_epi32(first, _MM_SHUFFLE(3, 1, 2, 0)),
                                      _mm_shuffle_epi32(second, _MM_SHUFFLE(3, 1, 2, 0)));
    __m128i words = _mm_packs_epi32(even, even);
    int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(to, &bytes, 4);
}

// Returns the number of blocks done; the rest is left to the scalar loop.
int convertRowPairSse2(const uint8_t* upper, const uint8_t* lower, int width, uint8_t* yUpper,
                       uint8_t* yLower, uint8_t* cb, uint8_t* cr) {
    const __m128i oddBytes = _mm_set1_epi32(0x00FF00FF);
    const __m128i greenAt16 = _mm_set1_epi32(0x00FF0000);
    const __m128i yByBR = pairOf(Y_B, Y_R), yByG = pairOf(static_cast<int16_t>(Y_G - 65536), 0);
    const __m128i cbByBR = pairOf(CB_B, CB_R), cbByG = pairOf(CB_G, 0);
    const __m128i crByBR = pairOf(CR_B, CR_R), crByG = pairOf(CR_G, 0);
    const __m128i chromaBias = _mm_set1_epi32(CHROMA_BIAS);
    int x = 0;
    for (; x + 4 <= width / 2; x += 4) {
        __m128i blockCb[2], blockCr[2];
        __m128i lumaUpper[2], lumaLower[2];
        for (int half = 0; half < 2; ++half) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 8 * x + 16 * half));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 8 * x + 16 * half));
            lumaUpper[half] = lumaOf4(a, oddBytes, greenAt16, yByBR, yByG);
            lumaLower[half] = lumaOf4(b, oddBytes, greenAt16, yByBR, yByG);
            // Column sums, then each even lane plus the odd one after it: a block's four pixels.
            __m128i blueRed = _mm_add_epi16(_mm_and_si128(a, oddBytes), _mm_and_si128(b, oddBytes));
            __m128i greenAlpha = _mm_add_epi16(_mm_and_si128(_mm_srli_epi32(a, 8), oddBytes),
                                               _mm_and_si128(_mm_srli_epi32(b, 8), oddBytes));
            blueRed = _mm_add_epi16(blueRed, _mm_srli_epi64(blueRed, 32));
            greenAlpha = _mm_add_epi16(greenAlpha, _mm_srli_epi64(greenAlpha, 32));
            __m128i sumCb = _mm_add_epi32(_mm_madd_epi16(blueRed, cbByBR), _mm_madd_epi16(greenAlpha, cbByG));
            __m128i sumCr = _mm_add_epi32(_mm_madd_epi16(blueRed, crByBR), _mm_madd_epi16(greenAlpha, crByG));
            blockCb[half] = _mm_srai_epi32(_mm_add_epi32(sumCb, chromaBias), 18);
            blockCr[half] = _mm_srai_epi32(_mm_add_epi32(sumCr, chromaBias), 18);
        }
        storeBytes8(yUpper + 2 * x, lumaUpper[0], lumaUpper[1]);
        storeBytes8(yLower + 2 * x, lumaLower[0], lumaLower[1]);
        storeEvenLanes(cb + x, blockCb[0], blockCb[1]);
        storeEvenLanes(cr + x, blockCr[0], blockCr[1]);
    }
    return x;
}
#endif

// One pair of rows: `upper` is shown above `lower`. Writes two rows of Y and one of Cb and Cr,
// a 2x2 block at a time, so that every pixel is read once.
void convertRowPair(const uint8_t* upper, const uint8_t* lower, int width, uint8_t* yUpper, uint8_t* yLower,
                    uint8_t* cb, uint8_t* cr) {
    int x = 0;
#if defined(__SSE2__)
    x = convertRowPairSse2(upper, lower, width, yUpper, yLower, cb, cr);
#endif
    for (; x < width / 2; ++x) {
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
