// The recording's sound: the demo's music decoded by the audio library exactly as the demo plays it
// (started again whenever it ends, as the demo's playlist repeats it), cut to the recording's
// samples, and kept as raw PCM for the encoder (signed 16-bit little-endian stereo at
// SOUNDTRACK_RATE, the demo's output format) in a file without a name beside the destination.
// Depends on: sound/bass.h, tools/capture/encoder.h (SOUNDTRACK_RATE), tools/capture/stop.h.
#pragma once

#include <cstdint>
#include <string>

struct Soundtrack {
    int fd = -1;        // the PCM from its first sample; -1: the recording is silent
    int64_t frames = 0; // sample frames in it
};

// Makes the soundtrack of sample frames [first, end) of the music as the demo plays it from its
// start, in an unnamed file in folder (the destination's). Opens the audio library on its own for
// this (SDL's audio driver as set for the demo; the library must not be running). Music that the
// demo cannot play (no file, not a regular file, no MP3 sound in it) gives a silent recording as the
// demo plays silent: soundtrack.fd -1 and `silence` says why ("music/Farroad.mp3: No such file or
// directory"). A file whose sound ends early plays as far as it goes and starts again, as in the
// demo. False with the cause when the sound cannot be kept ("cannot write: No space left on
// device") or a stop signal arrived ("interrupted").
bool makeSoundtrack(const std::string& musicPath, int64_t first, int64_t end, const std::string& folder,
                    Soundtrack& soundtrack, std::string& silence, std::string& error);

// Closes the soundtrack's file; its space is given back.
void closeSoundtrack(Soundtrack& soundtrack);
