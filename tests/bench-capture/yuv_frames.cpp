// capture_yuv_frames WIDTH HEIGHT: raw BGRA frames, top row first, on standard input, converted to
// yuv420p on standard output exactly as kavrios-capture converts its H.264 frames. For the encoder
// benchmark (tools/capture/bench/presets.sh).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/capture/yuv.h"

int main(int argc, char** argv) {
    int width = argc == 3 ? std::atoi(argv[1]) : 0;
    int height = argc == 3 ? std::atoi(argv[2]) : 0;
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
        std::fprintf(stderr, "usage: capture_yuv_frames WIDTH HEIGHT (even sizes)\n");
        return 2;
    }
    size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> topFirst(rowBytes * height), bottomFirst(rowBytes * height);
    std::vector<uint8_t> yuv(yuv420FrameSize(width, height));
    while (std::fread(topFirst.data(), 1, topFirst.size(), stdin) == topFirst.size()) {
        for (int y = 0; y < height; ++y)
            std::memcpy(&bottomFirst[rowBytes * (height - 1 - y)], &topFirst[rowBytes * y], rowBytes);
        convertBgraToYuv420(bottomFirst.data(), width, height, yuv.data());
        if (std::fwrite(yuv.data(), 1, yuv.size(), stdout) != yuv.size()) {
            std::perror("capture_yuv_frames");
            return 1;
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
