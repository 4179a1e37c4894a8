// The demo's music, "Farroad": composed, synthesized and mastered by this code, then encoded as
// MP3 (44.1 kHz stereo, 192 kbit/s constant rate, with a LAME tag so decoders give exactly the
// encoded samples). The same bytes every run: no clock, no threads, seeded noise.
// Depends on tools/music/{synth,voices,mastering}.h and libmp3lame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

const double MUSIC_BEAT_SECONDS = 0.335; // 179.1 beats a minute: ten 33.5 ms demo frames a beat
const double MUSIC_LENGTH_SECONDS = 263.0;

// The finished, mastered piece at MUSIC_RATE (tools/music/synth.h), full scale 1.0.
void renderDemoMusic(std::vector<float>& left, std::vector<float>& right);

// Encodes a stereo mix as a constant-rate 192 kbit/s MP3 image. False with error set when the
// encoder refuses.
bool encodeMusicMp3(const std::vector<float>& left, const std::vector<float>& right,
                    std::vector<uint8_t>& mp3, std::string& error);

// Renders, encodes and writes the piece to path (through a temporary file beside it, renamed
// when complete, so a reader never finds half a file). False with error set ("cannot write ...:
// reason") when it cannot.
bool writeDemoMusic(const char* path, std::string& error);
