// Sound fixtures made in code: MP3 tones encoded with libmp3lame, WAV files, and a wait that polls
// a condition. Temporary folders come from tests/support/process_support.h.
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

// A 16-bit PCM WAV file image holding a constant value (a square-free "DC" level), so mixed output
// can be checked exactly.
std::vector<uint8_t> makeWav(int rate, int channels, int frames, int16_t value);

// Polls condition every millisecond until it holds or timeout passes; returns whether it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
