// One 1920 x 1080 BGRA frame converted to yuv420p as the capture converts every H.264 frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tools/capture/yuv.h"

static void BM_ConvertBgraToYuv420(benchmark::State& state) {
    const int width = 1920, height = 1080;
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    uint32_t seed = 1;
    // The fixed seed gives the same noise on every run; the top byte is taken because the low bits
    // of such a generator repeat soonest. The first byte is 1015568748 >> 24 = 60.
    for (uint8_t& b : bgra) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    std::vector<uint8_t> yuv(yuv420FrameSize(width, height));
    for (auto _ : state) {
        convertBgraToYuv420(bgra.data(), width, height, yuv.data());
        benchmark::DoNotOptimize(yuv.data());
    }
    // Throughput counts the BGRA input, 8,294,400 bytes a frame, not the yuv output.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bgra.size()));
}
BENCHMARK(BM_ConvertBgraToYuv420)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
