// writePng on a 1920 x 1080 RGB frame shaped like a rendered one (black bars above and below a 16:9
// band, smooth shading, flat faces with edges, a speckled texture), bottom-up as glReadPixels gives
// it. Prints the time per frame and the file's size.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/process_support.h"
#include "tools/common/imagewrite.h"

namespace {

const int WIDTH = 1920, HEIGHT = 1080;

std::vector<uint8_t> makeFrame() {
    std::vector<uint8_t> rgb(size_t(WIDTH) * HEIGHT * 3, 0);
    uint32_t noise = 12345;
    const int band = WIDTH * 9 / 16, top = (HEIGHT - band) / 2;
    for (int y = top; y < top + band && y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            uint8_t* p = &rgb[(size_t(y) * WIDTH + x) * 3];
            // Sky: a vertical gradient. Ground: a speckled texture under perspective.
            double v = double(y - top) / band;
            int r = int(40 + 120 * v), g = int(60 + 80 * v), b = int(120 + 100 * (1 - v));
            if (v > 0.6) {
                noise = noise * 1664525u + 1013904223u;
                int speckle = int(noise >> 27); // 0..31
                int stripe = (int((x - WIDTH / 2) / (v - 0.55) / 40.0) & 1) ? 30 : 0;
                r = 90 + stripe + speckle;
                g = 70 + stripe + speckle;
                b = 50 + speckle;
            }
            // A few flat-shaded faces of a shape in the middle, with darker edges.
            double cx = x - WIDTH / 2.0, cy = y - (top + band / 2.0);
            double angle = std::atan2(cy, cx), radius = std::sqrt(cx * cx + cy * cy);
            if (radius < 220) {
                int face = int((angle + M_PI) / (M_PI / 4));
                int shade = 80 + face * 20;
                bool edge = std::fmod(angle + M_PI, M_PI / 4) < 0.01 || radius > 217;
                r = edge ? 20 : shade;
                g = edge ? 20 : shade / 2;
                b = edge ? 20 : 255 - shade;
            }
            p[0] = uint8_t(r);
            p[1] = uint8_t(g);
            p[2] = uint8_t(b);
        }
    }
    return rgb;
}

void BM_WritePng1080p(benchmark::State& state) {
    const std::vector<uint8_t> frame = makeFrame();
    TempFolder folder;
    const std::string path = folder.path + "/frame.png";
    for (auto _ : state) {
        if (!writePng(path.c_str(), WIDTH, HEIGHT, 3, frame.data(), true)) {
            state.SkipWithError("writePng failed");
            break;
        }
    }
    struct stat info {};
    stat(path.c_str(), &info);
    state.counters["file_KiB"] = double(info.st_size) / 1024.0;
}
BENCHMARK(BM_WritePng1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
