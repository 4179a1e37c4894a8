// Test pieces for captures: frames and music made in code, and what ffprobe and ffmpeg say about a
// written file (frame count, stream lengths, decoded frames and samples).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A width x height BGRA frame, bottom row first as the frame sink gives it, different for every n.
std::vector<uint8_t> makeTestFrame(int width, int height, int64_t n);

// The same frame as RGB, top row first, as a decoder gives it back.
std::vector<uint8_t> testFrameAsRgb(int width, int height, int64_t n);

// Stereo 16-bit samples at 44.1 kHz, each one different within `samples`: a ramp per channel.
std::vector<int16_t> makeTestMusic(int samples);
// Writes them as a WAV file; false when it cannot.
bool writeWav(const std::string& path, const std::vector<int16_t>& interleaved);
// A file holding them as a soundtrack holds its sound (raw PCM), open for reading: the descriptor, -1
// when it cannot be made.
int openSoundtrackOf(const std::vector<int16_t>& interleaved);

struct MediaInfo {
    int64_t videoFrames = -1; // decoded frames of the first video stream, -1 without one
    int width = 0, height = 0;
    std::string videoCodec, pixelFormat, audioCodec;
    int64_t audioSamples = -1; // decoded samples per channel of the first audio stream
    double duration = 0.0;     // the container's duration, seconds
};
// What ffprobe reports (counting decoded frames and samples). False when it cannot read the file.
bool probeMedia(const std::string& path, MediaInfo& info);

// The presentation times of the first video stream's packets, earliest first, in ticks of its time
// base, which is 1/ticksPerSecond. False when ffprobe cannot read the file.
bool videoPacketTimes(const std::string& path, std::vector<int64_t>& times, int64_t& ticksPerSecond);

// Every frame of the first video stream as RGB, top row first, width * height * 3 bytes each.
std::vector<std::vector<uint8_t>> decodeFrames(const std::string& path, int width, int height);
// The first audio stream as interleaved stereo 16-bit samples at 44.1 kHz.
std::vector<int16_t> decodeSamples(const std::string& path);

// A folder with a program called ffmpeg, a shell script of `body`, for PATH.
std::string makeFakeFfmpeg(const std::string& folder, const std::string& body);
// One that reads `bytes` bytes of its standard input, says `message` on standard error and exits
// with `code`: an encoder that fails midway.
std::string makeFailingFfmpeg(const std::string& folder, long bytes, const std::string& message, int code);
