// Plain stand-ins for the program's pictures, computed by the compiler: the title picture is a
// dark blue band that brightens towards its middle row, the icon an orange diamond on a
// transparent ground. Every byte comes from a constexpr function of its index, spelled out by the
// repetition macros below, so the arrays are constant data in the program file.
#include "platform/resources.h"

#include <cstddef>

// Distance of v from c, for the shapes below.
static constexpr int distance(int v, int c) {
    return v < c ? c - v : v - c;
}

// Title picture, 256 x 64, RGB: brightness falls from the middle row to the top and bottom edges.
static constexpr uint8_t titleByte(size_t i) {
    int y = static_cast<int>(i / 3 / 256);
    int channel = static_cast<int>(i % 3);
    int glow = 63 - 2 * distance(2 * y, 63); // 1 at the edges .. 63 in the middle
    const int base[3] = {16, 24, 64};        // dark blue
    const int gain[3] = {1, 2, 3};
    return static_cast<uint8_t>(base[channel] + gain[channel] * glow);
}

// Icon, 32 x 32, RGBA: an orange diamond with a darker rim, transparent around it.
static constexpr uint8_t iconByte(size_t i) {
    int pixel = static_cast<int>(i / 4);
    int x = pixel % 32, y = pixel / 32;
    int channel = static_cast<int>(i % 4);
    int d = distance(2 * x, 31) + distance(2 * y, 31); // 2 at the centre, grows outwards
    if (d > 30) return 0;
    const int fill[4] = {255, 160, 32, 255};
    const int rim[4] = {160, 72, 16, 255};
    return static_cast<uint8_t>(d > 26 ? rim[channel] : fill[channel]);
}

// B4(f, i) is f(i) .. f(i + 3); each level repeats the one below four times.
#define B4(f, i) f(i), f((i) + 1), f((i) + 2), f((i) + 3)
#define B16(f, i) B4(f, i), B4(f, (i) + 4), B4(f, (i) + 8), B4(f, (i) + 12)
#define B64(f, i) B16(f, i), B16(f, (i) + 16), B16(f, (i) + 32), B16(f, (i) + 48)
#define B256(f, i) B64(f, i), B64(f, (i) + 64), B64(f, (i) + 128), B64(f, (i) + 192)
#define B1K(f, i) B256(f, i), B256(f, (i) + 256), B256(f, (i) + 512), B256(f, (i) + 768)
#define B4K(f, i) B1K(f, i), B1K(f, (i) + 1024), B1K(f, (i) + 2048), B1K(f, (i) + 3072)
#define B16K(f, i) B4K(f, i), B4K(f, (i) + 4096), B4K(f, (i) + 8192), B4K(f, (i) + 12288)

const uint8_t dialogTitlePicture[256 * 64 * 3] = {B16K(titleByte, 0u), B16K(titleByte, 16384u),
                                                  B16K(titleByte, 32768u)};
const uint8_t programIcon[32 * 32 * 4] = {B4K(iconByte, 0u)};
