// libFuzzer target for the audio library's WAV sample loader, from memory: any bytes either give no
// sample, or a sample whose voice plays to its end through the mixer, the position moving by the
// frames mixed, and stops.
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "sound/audio/internal.h"
#include "tests/fuzz/audio_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzAudio();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HSAMPLE sample = BASS_SampleLoad(1, data, 0, static_cast<DWORD>(size), 2, 0);
    if (sample == 0) return 0;
    HCHANNEL voice = BASS_SamplePlay(sample);
    if (voice == 0 || BASS_ChannelIsActive(voice) == BASS_ACTIVE_STOPPED) std::abort();
    std::vector<int16_t> out(FUZZ_MIX_FRAMES * FUZZ_DEVICE_CHANNELS);
    DWORD position = 0;
    while (BASS_ChannelIsActive(voice) != BASS_ACTIVE_STOPPED) {
        if (!bassMixOutput(out.data(), FUZZ_MIX_FRAMES)) std::abort();
        DWORD now = BASS_ChannelGetPosition(voice);
        if (now == BASS_ERROR_VALUE) break; // played to its end during this step: the voice is gone
        if (now <= position || now - position > FUZZ_MIX_FRAMES * FUZZ_DEVICE_CHANNELS * 2) std::abort();
        position = now;
    }
    if (!BASS_SampleStop(sample)) std::abort();
    // The library keeps samples until it is freed, and the API frees none; restarting it costs tens
    // of milliseconds. The sample, whose voices are gone, is dropped from the library's table
    // instead, so that every input frees what it allocated (and the leak check stays meaningful).
    std::lock_guard<std::mutex> lock(audio::libraryMutex);
    audio::samples.clear();
    return 0;
}
