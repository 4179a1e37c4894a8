// Sound fixtures: MP3 and WAV images made in code, a polling wait, and one that drives the mixer.
#include "tests/sound/fixtures.h"

#include "sound/bass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <lame/lame.h>
#include <stdexcept>
#include <thread>

// There is no sound hardware on the test machines: SDL's dummy driver stands in, unless the run
// names a driver itself.
static const bool dummyAudioDriver = [] { return setenv("SDL_AUDIODRIVER", "dummy", 0) == 0; }();

// Encodes interleaved stereo pcm (frames frames; channels 1 keeps the left side) as an MP3 file
// image: constant bit rate, and a LAME tag so the decoder gives exactly the encoded samples.
static std::vector<uint8_t> encodeMp3(const std::vector<short>& pcm, int rate, int channels) {
    int frames = static_cast<int>(pcm.size() / 2);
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
        size = lame_encode_buffer_interleaved(lame, const_cast<short*>(pcm.data()), frames, mp3.data(),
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

std::vector<uint8_t> makeMp3(int rate, int channels, double seconds, double leftAmplitude,
                             double rightAmplitude, double frequency) {
    int frames = static_cast<int>(seconds * rate);
    std::vector<short> pcm(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; i++) {
        double wave = std::sin(2.0 * M_PI * frequency * i / rate);
        pcm[2 * i] = static_cast<short>(std::lround(wave * leftAmplitude * 32767.0));
        pcm[2 * i + 1] = static_cast<short>(std::lround(wave * rightAmplitude * 32767.0));
    }
    return encodeMp3(pcm, rate, channels);
}

std::vector<uint8_t> makeMusicMp3(int rate, double seconds) {
    // Four chords, one a bar (A minor, F, C, G), each note with its first six harmonics.
    static const double CHORDS[4][3] = {{220.00, 261.63, 329.63},
                                        {174.61, 220.00, 261.63},
                                        {130.81, 164.81, 196.00},
                                        {196.00, 246.94, 293.66}};
    const double beat = 0.5; // 120 beats a minute, four to the bar
    int frames = static_cast<int>(seconds * rate);
    std::vector<short> pcm(static_cast<size_t>(frames) * 2);
    uint32_t noise = 0x2545F491u;
    double hatLeft = 0, hatRight = 0; // the hi-hat's noise, high-passed
    for (int i = 0; i < frames; i++) {
        double t = static_cast<double>(i) / rate;
        double inBeat = std::fmod(t, beat);
        const double* chord = CHORDS[static_cast<int>(t / (4 * beat)) % 4];
        double pad = 0;
        for (int note = 0; note < 3; note++)
            for (int harmonic = 1; harmonic <= 6; harmonic++)
                pad += std::sin(2.0 * M_PI * chord[note] * harmonic * t * (1.0 + 0.001 * note)) / harmonic;
        pad *= 0.06 * (0.7 + 0.3 * std::exp(-inBeat * 4)); // each beat a little accent
        // Kick: a falling sine on every beat. Hi-hat and snare: noise bursts off the beat.
        double kick =
            0.5 * std::exp(-inBeat * 18) * std::sin(2.0 * M_PI * (50 + 90 * std::exp(-inBeat * 30)) * inBeat);
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        double white = static_cast<double>(noise) / 2147483648.0 - 1.0;
        double offBeat = std::fmod(t + beat / 2, beat);
        double hat = white * 0.25 * std::exp(-offBeat * 40);
        hatLeft = 0.6 * hatLeft + 0.4 * hat;
        hatRight = 0.5 * hatRight + 0.5 * hat;
        bool snareBeat = static_cast<int>(t / beat) % 2 == 1;
        double snare = snareBeat ? white * 0.3 * std::exp(-inBeat * 12) : 0.0;
        double floor = white * 0.01;
        double left = pad + kick + (hat - hatLeft) + snare + floor;
        double right = pad * 0.9 + kick + (hat - hatRight) + snare * 0.8 + floor;
        pcm[2 * i] = static_cast<short>(std::lround(std::clamp(left, -1.0, 1.0) * 32767.0));
        pcm[2 * i + 1] = static_cast<short>(std::lround(std::clamp(right, -1.0, 1.0) * 32767.0));
    }
    return encodeMp3(pcm, rate, 2);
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

bool mixUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    std::vector<int16_t> out(MIX_STEP_FRAMES * 2);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline || !bassMixOutput(out.data(), MIX_STEP_FRAMES))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
