// Pixel format candidates for window creation.
#include "platform/pixelformat.h"

int pixelFormatCandidates(int32_t bits, PixelFormatRequest out[], int capacity) {
    static const int depths[] = {32, 24, 16};
    int count = 0;
    auto add = [&](int r, int g, int b, int depth) {
        if (count < capacity) out[count++] = PixelFormatRequest{r, g, b, depth};
    };
    // Colour: 8/8/8 for more than 16 bits, else 5/6/5. Depth: as many bits as colour, then less.
    bool trueColour = bits > 16;
    for (int pass = 0; pass < (trueColour ? 2 : 1); ++pass) {
        bool wide = trueColour && pass == 0;
        add(wide ? 8 : 5, wide ? 8 : 6, wide ? 8 : 5, bits);
        for (int depth : depths)
            if (depth < bits) add(wide ? 8 : 5, wide ? 8 : 6, wide ? 8 : 5, depth);
    }
    return count;
}
