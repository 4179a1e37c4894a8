// Sound fixtures made in code: MP3 tones encoded with libmp3lame, WAV files, a wait that polls a
// condition and one that drives the mixer while it polls. Temporary folders come from
// tests/support/process_support.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A sine tone of the given length as an MP3 file image (constant bit rate, with a LAME tag so the
// decoder gives exactly the encoded samples). Amplitudes are 0 to 1 of full scale, per channel;
// mono uses leftAmplitude.
std::vector<uint8_t> makeMp3(int rate, int channels, double seconds, double leftAmplitude = 0.9,
                             double rightAmplitude = 0.9, double frequency = 440.0);

// A stereo MP3 file image with a spectrum like music's, for measuring the decoder: chords of
// harmonic-rich notes, a kick drum on every beat, snare and hi-hat noise, a quiet noise floor.
// The same every time.
std::vector<uint8_t> makeMusicMp3(int rate, double seconds);

// A 16-bit PCM WAV file image holding a constant value (a square-free "DC" level), so mixed output
// can be checked exactly.
std::vector<uint8_t> makeWav(int rate, int channels, int frames, int16_t value);

// Polls condition every millisecond until it holds or timeout passes; returns whether it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Runs the audio library's mixer by hand (bassMixOutput, MIX_STEP_FRAMES a step, a millisecond
// between steps for the decoder and notifier threads) until condition holds or timeout passes;
// returns whether it held. Music advances with the steps, not with the wall clock, so a loaded
// machine makes this slower but never makes it miss; the timeout is only a safety net. The device
// may mix as well when its output runs.
const int MIX_STEP_FRAMES = 1024;
bool mixUntil(const std::function<bool()>& condition,
              std::chrono::milliseconds timeout = std::chrono::seconds(20));
