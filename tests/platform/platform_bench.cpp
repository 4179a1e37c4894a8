// Figures for the headless back-end: the cost of a presented frame with and without the frame
// sink's read-back at the capture sizes, and of pumping scripted input through windowProc.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "platform/headless/headless.h"
#include "platform/messages.h"
#include "platform/window.h"

static void countBytes(const uint8_t* rgba, int width, int height, void* user) {
    (void)rgba;
    *static_cast<size_t*>(user) += static_cast<size_t>(width) * height * 4;
}

static void presentFrames(benchmark::State& state, bool withSink) {
    int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    createGLWindow(width, height, 32, true, false);
    size_t bytes = 0;
    setHeadlessFrameSink(withSink ? countBytes : nullptr, &bytes);
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        swapGLBuffers();
        glFinish(); // an offscreen swap does not wait
    }
    if (withSink) state.SetBytesProcessed(static_cast<int64_t>(bytes));
    setHeadlessFrameSink(nullptr, nullptr);
    destroyGLWindow();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    quitRequested = 0;
}

static void BM_SwapWithoutSink(benchmark::State& state) {
    presentFrames(state, false);
}
static void BM_SwapWithFrameSink(benchmark::State& state) {
    presentFrames(state, true);
}
BENCHMARK(BM_SwapWithoutSink)->Args({1024, 576})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwapWithFrameSink)->Args({1024, 576})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
