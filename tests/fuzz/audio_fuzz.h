// What the audio library's fuzz targets share: the library on SDL's dummy driver with its output
// stopped, so that only the target's own calls to the mixer (bassMixOutput) play anything.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "sound/bass.h"

const DWORD FUZZ_DEVICE_RATE = 44100;
const DWORD FUZZ_DEVICE_CHANNELS = 2;
const DWORD FUZZ_MIX_FRAMES = 4096; // frames mixed in one step

inline void startFuzzAudio() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!BASS_Init(0, FUZZ_DEVICE_RATE, FUZZ_DEVICE_CHANNELS, nullptr)) {
        std::fprintf(stderr, "the audio library does not start on SDL's dummy driver\n");
        std::abort();
    }
}
