// Prints the width, the height and the number of pixels with any colour of a PNG file, for the
// player's scripts:
//   png_lit FILE       ->  "640 360 123456"; exit code 1 when the file cannot be decoded
#include <cstdio>

#include "tests/support/gl_support.h"

int main(int argc, char** argv) {
    Png png;
    if (argc != 2 || !decodePng(argv[1], png)) {
        std::fprintf(stderr, "png_lit: %s: cannot be decoded\n", argc == 2 ? argv[1] : "(no file)");
        return 1;
    }
    long lit = 0;
    for (int row = 0; row < png.height; ++row)
        for (int x = 0; x < png.width; ++x) {
            const uint8_t* p = png.at(x, row);
            if (p[0] || p[1] || p[2]) ++lit;
        }
    std::printf("%d %d %ld\n", png.width, png.height, lit);
    return 0;
}
