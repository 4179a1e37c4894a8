// Writes the seed corpus of the image library's fuzzer: every TGA variant, PNG with 2, 3 and 4
// channels, a baseline and a progressive JPEG, small enough for the fuzzer to change quickly.
//   imagelib_fuzz_seeds FOLDER
#include <cstdio>
#include <string>

#include "fixtures.h"
#include "tests/support/process_support.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: imagelib_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const Picture picture = makeQuadrantPicture(12, 6, 0xff0000ff, 0x8000ff00, 0xffff0000, 0x00ffffff);
    int n = 0;
    bool written = true; // every seed file was written
    auto seed = [&](const std::vector<uint8_t>& bytes) {
        written = writeFile(folder + "/seed" + std::to_string(n++), bytes) && written;
    };
    for (int bits : {24, 32})
        for (bool rle : {false, true})
            for (bool top : {false, true})
                for (bool right : {false, true}) seed(encodeTga(picture, {bits, rle, top, right}));
    for (int channels : {2, 3, 4}) seed(encodePng(picture, channels));
    seed(encodeJpeg(picture, 75));
    seed(encodeProgressiveGreyJpeg(200, 60));
    return written ? 0 : 1;
}
