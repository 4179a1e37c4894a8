// The figures of --benchmark: pass times by timeline block, start-up time, peak memory.
#include "tools/capture/benchmark.h"

#include <GL/gl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "demo/demoloop.h"
#include "demo/timeline.h"

namespace {

using Clock = std::chrono::steady_clock;

// Pass times of one timeline block, in milliseconds.
struct BlockTimes {
    std::vector<float> passes;
};

// One instance holds the state of the whole run. A null report makes the timing, skipping and
// printing functions return at once, so they can be called in a run without --benchmark.
struct Benchmark {
    FILE* report = nullptr; // null: not measuring
    int fps = 0;
    uint64_t presented = 0;
    Clock::time_point startTime, lastPresent, loadingPresent, firstDemoFrame;
    BlockTimes blocks[TIMELINE_BLOCK_COUNT];
    BlockTimes whole;
};
Benchmark bench;

// Indexed by the TimelineBlock value, like Benchmark::blocks, so the order must follow that enum.
const char* const BLOCK_NAMES[TIMELINE_BLOCK_COUNT] = {"first scene", "particle fountain", "second scene",
                                                       "title overlays", "closing images"};

// Nearest-rank percentile without interpolation. It takes the vector by value because sorting must
// not reorder the caller's passes.
float percentile(std::vector<float> values, double fraction) {
    if (values.empty()) return 0.0f;
    std::sort(values.begin(), values.end());
    // Adding 0.5 rounds to the nearest index: 100 values at 0.99 give 98.51, so index 98; 4 values
    // at 0.5 give 2.0, the upper of the two middle ones.
    size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void printBlock(const char* name, const BlockTimes& times) {
    double total = 0.0;
    for (float ms : times.passes) total += ms;
    if (times.passes.empty()) {
        std::fprintf(bench.report, "  %-18s %8s\n", name, "no passes");
        return;
    }
    // The rate is the pass count over the summed time, not a mean of single rates: 100 passes in
    // 2000 ms give 50.0.
    std::fprintf(bench.report, "  %-18s %8zu %10.2f %10.2f %10.1f\n", name, times.passes.size(),
                 percentile(times.passes, 0.5), percentile(times.passes, 0.99),
                 total > 0.0 ? 1000.0 * static_cast<double>(times.passes.size()) / total : 0.0);
}

} // namespace

void startBenchmark(int fps, FILE* report) {
    bench.report = report;
    bench.fps = fps;
    // The demo lasts 261.3 s: room for every pass, so that timing allocates nothing.
    bench.whole.passes.reserve(static_cast<size_t>(fps) * 270);
    for (BlockTimes& b : bench.blocks) b.passes.reserve(static_cast<size_t>(fps) * 270);
    // Read after the reservations, so their cost stays out of the start-up time.
    bench.startTime = Clock::now();
}

void timeBenchmarkPass(uint64_t presented) {
    if (!bench.report) return;
    // GL only queues commands; without this wait the clock would miss work still pending.
    glFinish();
    Clock::time_point now = Clock::now();
    bench.presented = presented;
    if (presented == 1) {
        bench.loadingPresent = now; // start-up presents it once, before the demo clock runs
    } else if (presented == 2) {
        bench.firstDemoFrame = now;
    } else {
        // The first interval measured runs from present 2 to present 3, which keeps loading out of
        // the pass times.
        float ms = std::chrono::duration<float, std::milli>(now - bench.lastPresent).count();
        bench.whole.passes.push_back(ms);
        // Blocks may overlap, and a pass then counts in each, so block counts can add up to more
        // than the whole demo's.
        for (int b = 0; b < TIMELINE_BLOCK_COUNT; ++b)
            if (timelineBlockRuns(static_cast<TimelineBlock>(b), demoFrame))
                bench.blocks[b].passes.push_back(ms);
    }
    bench.lastPresent = now;
}

void skipBenchmarkPass(uint64_t presented) {
    if (!bench.report) return;
    bench.presented = presented;
    bench.lastPresent = Clock::now();
    // Keeps the start-up figure valid when the first demo frame is itself skipped.
    if (presented == 2) bench.firstDemoFrame = bench.lastPresent;
}

void printBenchmark(int width, int height) {
    if (!bench.report) return;
    auto ms = [](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(t - bench.startTime).count();
    };
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(bench.report,
                 "kavrios-capture benchmark: %dx%d, the virtual clock at %d frames per second\n", width,
                 height, bench.fps);
    // Before the second present firstDemoFrame is still the clock's epoch, and the difference
    // would be meaningless.
    if (bench.presented >= 2)
        std::fprintf(bench.report,
                     "start-up: %.1f ms from Start to the first demo frame (loading picture at %.1f ms)\n",
                     ms(bench.firstDemoFrame), ms(bench.loadingPresent));
    else
        std::fprintf(bench.report, "start-up: the demo presented no frame of its own\n");
    // Linux gives ru_maxrss in KiB, so 204800 prints as 200.0 MiB.
    std::fprintf(bench.report, "peak memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::fprintf(bench.report, "  %-18s %8s %10s %10s %10s\n", "block", "passes", "median ms", "p99 ms",
                 "frames/s");
    for (int b = 0; b < TIMELINE_BLOCK_COUNT; ++b) printBlock(BLOCK_NAMES[b], bench.blocks[b]);
    printBlock("whole demo", bench.whole);
    std::fflush(bench.report);
}
