// libFuzzer target for the audio library's MP3 streams from memory (mpg123 behind our reader, the
// decoder thread's ring and the mixer): any bytes either give no stream, or a stream that plays to
// its end, starts again from its beginning as it did the first time, and can be freed while its
// decoder runs. A stream that never ends is a hang (libFuzzer's -timeout).
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/fuzz/audio_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzAudio();
    return 0;
}

// Mixes until the stream has played its last frame; gives the decoder thread time when the ring
// ran dry.
static void playToTheEnd(HSTREAM stream, std::vector<int16_t>& out) {
    DWORD position = 0;
    while (BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED) {
        if (!bassMixOutput(out.data(), FUZZ_MIX_FRAMES)) std::abort();
        DWORD now = BASS_ChannelGetPosition(stream);
        if (now == BASS_ERROR_VALUE || now < position) std::abort();
        if (now == position) std::this_thread::sleep_for(std::chrono::microseconds(200));
        position = now;
    }
    if (position == 0) std::abort(); // a stream is made only once its first frame decoded
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HSTREAM stream = BASS_StreamCreateFile(1, data, 0, static_cast<DWORD>(size), 0);
    if (stream == 0) return 0;
    std::vector<int16_t> out(FUZZ_MIX_FRAMES * FUZZ_DEVICE_CHANNELS);
    if (!BASS_StreamPlay(stream, 0, 0)) std::abort();
    playToTheEnd(stream, out);
    DWORD firstLength = BASS_ChannelGetPosition(stream);
    if (BASS_StreamPlay(stream, 0, 0)) std::abort();  // ended: only a start from the beginning
    if (!BASS_StreamPlay(stream, 1, 0)) std::abort(); // the same bytes decode the same way again
    playToTheEnd(stream, out);
    if (BASS_ChannelGetPosition(stream) != firstLength) std::abort();
    if (!BASS_StreamPlay(stream, 1, 0)) std::abort();
    if (!bassMixOutput(out.data(), FUZZ_MIX_FRAMES)) std::abort();
    if (!BASS_StreamFree(stream)) std::abort(); // freed while there is more to decode
    return 0;
}
