// Sound fixtures: MP3 and WAV images made in code, and a polling wait.
#include "tests/sound/fixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <lame/lame.h>
#include <stdexcept>
#include <thread>

// There is no sound hardware on the test machines: SDL's dummy driver stands in, unless the run
// names a driver itself.
static const bool dummyAudioDriver = [] { return setenv("SDL_AUDIODRIVER", "dummy", 0) == 0; }();

std::vector<uint8_t> makeMp3(int rate, int channels, double seconds, double leftAmplitude,
                             double rightAmplitude, double frequency) {
    int frames = static_cast<int>(seconds * rate);
    std::vector<short> pcm(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; i++) {
        double wave = std::sin(2.0 * M_PI * frequency * i / rate);
        pcm[2 * i] = static_cast<short>(std::lround(wave * leftAmplitude * 32767.0));
        pcm[2 * i + 1] = static_cast<short>(std::lround(wave * rightAmplitude * 32767.0));
    }
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    lame_set_mode(lame, channels == 1 ? MONO : STEREO); // not joint stereo: a silent side stays silent
    lame_set_brate(lame, rate >= 32000 ? 128 : 64);
    lame_set_quality(lame, 7);
    if (lame_init_params(lame) < 0) throw std::runtime_error("lame_init_params failed");

    std::vector<uint8_t> mp3(static_cast<size_t>(frames) * 5 / 4 + 7200 + 16384);
    int size;
    if (channels == 2) {
        size = lame_encode_buffer_interleaved(lame, pcm.data(), frames, mp3.data(),
                                              static_cast<int>(mp3.size()));
    } else {
        std::vector<short> mono(static_cast<size_t>(frames));
        for (int i = 0; i < frames; i++) mono[i] = pcm[2 * i];
        size =
            lame_encode_buffer(lame, mono.data(), nullptr, frames, mp3.data(), static_cast<int>(mp3.size()));
    }
    if (size < 0) throw std::runtime_error("lame_encode_buffer failed");
    int flushed = lame_encode_flush(lame, mp3.data() + size, static_cast<int>(mp3.size()) - size);
    if (flushed < 0) throw std::runtime_error("lame_encode_flush failed");
    mp3.resize(static_cast<size_t>(size + flushed));
    // The first frame was kept free for the tag that tells the decoder the exact length.
    unsigned char tag[2880];
    size_t tagSize = lame_get_lametag_frame(lame, tag, sizeof tag);
    if (tagSize > 0 && tagSize <= mp3.size()) std::copy(tag, tag + tagSize, mp3.begin());
    lame_close(lame);
    return mp3;
}

static void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> makeWav(int rate, int channels, int frames, int16_t value) {
    uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 2);
    std::vector<uint8_t> wav;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    putLe(wav, 36 + dataBytes, 4);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(wav, 16, 4);
    putLe(wav, 1, 2); // PCM
    putLe(wav, static_cast<uint32_t>(channels), 2);
    putLe(wav, static_cast<uint32_t>(rate), 4);
    putLe(wav, static_cast<uint32_t>(rate * channels * 2), 4);
    putLe(wav, static_cast<uint32_t>(channels * 2), 2);
    putLe(wav, 16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    putLe(wav, dataBytes, 4);
    for (int i = 0; i < frames * channels; i++) putLe(wav, static_cast<uint16_t>(value), 2);
    return wav;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
