// The demo's music, "Farroad": composed, synthesized and mastered by this code, then encoded as
// MP3 (44.1 kHz stereo, 192 kbit/s constant rate, with a LAME tag so decoders give exactly the
// encoded samples). The same bytes every run: no clock, no threads, seeded noise.
// Depends on tools/music/{synth,voices,mastering}.h, tools/common/outputfiles.h and libmp3lame.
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

// Renders, encodes and writes the piece to path through the output writer (tools/common/
// outputfiles.h: a hidden temporary beside it, renamed when complete, removed on failure or a
// signal; a device or FIFO is written in place). The path is opened before the rendering starts,
// so one that cannot be written fails at once. False with the reason alone in error ("No such file
// or directory") when it cannot be written.
bool writeDemoMusic(const char* path, std::string& error);
