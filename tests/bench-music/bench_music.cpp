// What making the demo's piece costs, step by step: synthesis with mastering, the loudness and
// true-peak meters over the whole piece, and the MP3 encoding. Each step runs once per repetition
// (a synthesis takes seconds); the peak resident memory of the process is reported with it.
#include "tools/music/mastering.h"
#include "tools/music/music.h"
#include "tools/music/synth.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

static double peakMemoryMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

struct Piece {
    std::vector<float> left, right;
};

static const Piece& piece() {
    static const Piece p = [] {
        Piece made;
        renderDemoMusic(made.left, made.right);
        return made;
    }();
    return p;
}

static void report(benchmark::State& state) {
    state.counters["audio_s"] = MUSIC_LENGTH_SECONDS;
    state.counters["peak_MiB"] = peakMemoryMiB();
}

static void BM_SynthesizeAndMaster(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<float> left, right;
        renderDemoMusic(left, right);
        benchmark::DoNotOptimize(left.data());
    }
    report(state);
}
BENCHMARK(BM_SynthesizeAndMaster)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

static void BM_MeasureLoudnessAndTruePeak(benchmark::State& state) {
    const Piece& p = piece();
    for (auto _ : state) {
        benchmark::DoNotOptimize(measureLoudness(p.left, p.right));
        benchmark::DoNotOptimize(measureTruePeak(p.left, p.right));
    }
    report(state);
}
BENCHMARK(BM_MeasureLoudnessAndTruePeak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

static void BM_EncodeMp3(benchmark::State& state) {
    const Piece& p = piece();
    std::vector<uint8_t> mp3;
    std::string error;
    for (auto _ : state)
        if (!encodeMusicMp3(p.left, p.right, mp3, error)) state.SkipWithError(error.c_str());
    state.counters["mp3_MB"] = mp3.size() / 1e6;
    report(state);
}
BENCHMARK(BM_EncodeMp3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
