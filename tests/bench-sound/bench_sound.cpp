// CPU cost of the music: decoding a one-minute 44.1 kHz stereo MP3 of music-like sound (chords,
// drums, noise: a pure tone decodes far cheaper than music) and mixing it, run through the
// mixer faster than real time, and the same stream played in real time on the dummy output. Both
// count the CPU time of the whole process (every thread of the library included) and report it
// as a share of one core for real-time playback.
#include "sound/bass.h"
#include "tests/sound/fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <thread>

static const int RATE = 44100;
static const double MUSIC_SECONDS = 60.0;

static double processCpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

static const std::vector<uint8_t>& music() {
    static const std::vector<uint8_t> mp3 = makeMusicMp3(RATE, MUSIC_SECONDS);
    return mp3;
}

static void reportShare(benchmark::State& state, double cpuSeconds, double audioSeconds) {
    state.counters["cpu_s"] = cpuSeconds;
    state.counters["audio_s"] = audioSeconds;
    state.counters["core_percent"] = 100.0 * cpuSeconds / audioSeconds;
}

// Decode and mix a minute of music as fast as the decoder keeps up.
static void BM_DecodeAndMixOneMinute(benchmark::State& state) {
    const std::vector<uint8_t>& mp3 = music();
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!BASS_Init(0, RATE, 2, nullptr)) {
        state.SkipWithError("BASS_Init failed");
        return;
    }
    BASS_Stop(); // the benchmark drives the mixer itself
    std::vector<int16_t> out(1024 * 2);
    double cpu = 0, audio = 0;
    for (auto _ : state) {
        HSTREAM stream = BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0);
        double start = processCpuSeconds();
        BASS_StreamPlay(stream, 1, 0);
        while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED) {
            DWORD before = BASS_ChannelGetPosition(stream);
            bassMixOutput(out.data(), 1024);
            // The decoder thread fills the stream's buffer; waiting for it costs no CPU time.
            if (BASS_ChannelGetPosition(stream) - before < 1024 * 4)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        cpu += processCpuSeconds() - start;
        audio += BASS_ChannelGetPosition(stream) / 4.0 / RATE;
        BASS_StreamFree(stream);
    }
    BASS_Free();
    reportShare(state, cpu / state.iterations(), audio / state.iterations());
}
BENCHMARK(BM_DecodeAndMixOneMinute)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same music played by the device in real time for a few seconds: adds the device thread.
static void BM_RealTimePlayback(benchmark::State& state) {
    const std::vector<uint8_t>& mp3 = music();
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!BASS_Init(0, RATE, 2, nullptr)) {
        state.SkipWithError("BASS_Init failed");
        return;
    }
    BASS_Start();
    double cpu = 0, audio = 0;
    for (auto _ : state) {
        HSTREAM stream = BASS_StreamCreateFile(1, mp3.data(), 0, static_cast<DWORD>(mp3.size()), 0);
        double start = processCpuSeconds();
        BASS_StreamPlay(stream, 1, 0);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        cpu += processCpuSeconds() - start;
        audio += BASS_ChannelGetPosition(stream) / 4.0 / RATE;
        BASS_StreamFree(stream);
    }
    BASS_Free();
    reportShare(state, cpu / state.iterations(), audio / state.iterations());
}
BENCHMARK(BM_RealTimePlayback)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
