// Figures for the headless back-end: the cost of a presented frame with and without the frame
// sink's read-back at the capture sizes (the swap, the swap and read-back, and the read-back rate
// alone), and of pumping scripted input through windowProc.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "platform/headless/headless.h"
#include "platform/messages.h"
#include "platform/window.h"

static void countBytes(const uint8_t* pixels, int width, int height, void* user) {
    (void)pixels;
    *static_cast<size_t*>(user) += static_cast<size_t>(width) * height * 4;
}

// Presents frames at state.range(0) x state.range(1) with nothing drawn: the window is cleared
// once before the loop, so the figures are the swap alone, and with the sink the swap and the
// read-back. The sink's read-back rate is over the time spent in glReadPixels only, as the
// back-end measures it; state.range(2) is the pixel order it reads (RGBA or BGRA).
static void presentFrames(benchmark::State& state, bool withSink) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    HeadlessPixelOrder order = static_cast<HeadlessPixelOrder>(state.range(2));
    resetHeadlessRecords();
    setHeadlessPixelOrder(order);
    createGLWindow(width, height, 32, true, false);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFinish();
    size_t bytes = 0;
    setHeadlessFrameSink(withSink ? countBytes : nullptr, &bytes);
    headlessFrameTiming = HeadlessFrameTiming{};
    for (auto _ : state) {
        swapGLBuffers();
        glFinish(); // an offscreen swap does not wait
    }
    if (withSink && headlessFrameTiming.readSeconds > 0) {
        state.counters["read_B/s"] =
            benchmark::Counter(static_cast<double>(bytes) / headlessFrameTiming.readSeconds);
        state.counters["read_ms"] = benchmark::Counter(1000.0 * headlessFrameTiming.readSeconds /
                                                       static_cast<double>(headlessFrameTiming.frames));
    }
    state.SetLabel(order == HEADLESS_PIXELS_BGRA ? "BGRA" : "RGBA");
    setHeadlessFrameSink(nullptr, nullptr);
    destroyGLWindow();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    quitRequested = 0;
    resetHeadlessRecords();
}

static void BM_SwapWithoutSink(benchmark::State& state) {
    presentFrames(state, false);
}
static void BM_SwapWithFrameSink(benchmark::State& state) {
    presentFrames(state, true);
}
// The demo's 16:9 sizes: 1024 x 576, 1280 x 720 and 1920 x 1080, in both pixel orders.
static void frameSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h", "order"});
    for (int order : {HEADLESS_PIXELS_RGBA, HEADLESS_PIXELS_BGRA})
        for (auto size : {std::pair<int, int>{1024, 576}, {1280, 720}, {1920, 1080}})
            b->Args({size.first, size.second, order});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SwapWithoutSink)->Apply(frameSizes);
BENCHMARK(BM_SwapWithFrameSink)->Apply(frameSizes);

static void BM_PumpScriptedInput(benchmark::State& state) {
    createGLWindow(320, 240, 32, true, false);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) queueHeadlessMouseMove(i, i);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            GetMessageA(&msg, nullptr, 0, 0);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
    destroyGLWindow();
}
BENCHMARK(BM_PumpScriptedInput);

// What a main loop pays every pass when no input is waiting: one PeekMessageA.
static void BM_PeekEmptyQueue(benchmark::State& state) {
    createGLWindow(320, 240, 32, true, false);
    MSG msg;
    for (auto _ : state) benchmark::DoNotOptimize(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    destroyGLWindow();
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    quitRequested = 0;
}
BENCHMARK(BM_PeekEmptyQueue);

BENCHMARK_MAIN();
