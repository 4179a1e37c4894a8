// The ffmpeg encoder of the capture tool: the argument vector for each kind of run (frames from a
// pipe, segments joined without re-encoding, the soundtrack alone) and the child process that is
// fed raw frames through a pipe and reads the sound, raw PCM, from its descriptor 3. File names reach ffmpeg
// as "file:" URLs, so no name is ever taken for an option, a protocol or a device. Depends on:
// tools/capture/child.h, ffmpeg at run time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

const int SOUNDTRACK_RATE = 44100; // samples per second of every soundtrack written

// The x264 settings of a recording unless chosen: the cheapest whose SSIM stays within 0.002 of
// preset medium at CRF 18 on every block of the demo and whose file stays within twice that
// setting's size (tools/capture/bench/presets.sh, README). The default preset goes with a fixed
// pattern of B-frames and no scene-cut detection: at this preset and quality the adaptive choice of
// frame types costs about a fifth of the encoder's time and bought nothing (SSIM within 0.0001 on
// every block and across every block change, files within 0.2%). A segment starts with a
// key frame anyway, and x264 still places one at least every 250 frames.
const char* const DEFAULT_PRESET = "superfast";
const char* const DEFAULT_X264_OPTIONS = "b-adapt=0:scenecut=0";
const int DEFAULT_CRF = 18;

// The encoder setting a preset stands for, as the segment records name it: "superfast" for a chosen
// one, "superfast:b-adapt=0:scenecut=0" for "" (the default).
std::string encoderSetting(const std::string& preset);

// Whether name is one of x264's presets (ultrafast ... placebo).
bool knownPreset(const std::string& name);

enum VideoCodec {
    VIDEO_H264, // libx264, yuv420p with BT.709 colours, CRF quality
    VIDEO_FFV1, // lossless, the frames' own RGB
};

enum VideoSource {
    SOURCE_PIPE,     // raw frames on standard input: yuv420p for VIDEO_H264 (yuv.h), else BGRA
    SOURCE_SEGMENTS, // a concat list of encoded segments, copied without re-encoding
    SOURCE_NONE,     // no picture: only the soundtrack is written
};

struct EncodeJob {
    VideoSource source;
    VideoCodec codec;
    int width, height;          // pixels; SOURCE_PIPE only
    int fps;                    // frames per second
    int crf;                    // 0..51, VIDEO_H264 only
    int threads;                // encoder threads; 0 lets ffmpeg choose
    std::string segmentList;    // SOURCE_SEGMENTS: the concat list file
    int soundFd;                // the sound as raw PCM (soundtrack.h), read from its start; -1: none
    int64_t firstFrame;         // video frame of the demo the output starts at
    int64_t frameCount;         // frames the output lasts
    std::string container;      // "mp4", "matroska" or, with SOURCE_NONE, "flac"
    std::string outputPath;     // written as is (the caller gives a temporary name)
    std::string preset = "";    // x264 preset, VIDEO_H264 only; "" is the default setting
    std::string soundFile = ""; // SOURCE_SEGMENTS: the sound already encoded, copied (soundFd unused)
};

// The whole command line for job, args[0] being ffmpeg.
std::vector<std::string> encoderArguments(const std::string& ffmpeg, const EncodeJob& job);

// The soundtrack's sample at the start of video frame `frame`: rounded to the nearest sample, so
// sound and picture meet within one sample at every frame. A job's sound holds the samples from its
// first frame's to the one after its last.
int64_t soundtrackSampleAt(int64_t frame, int fps);

// One file of a concat list and how long it plays, in microseconds (0: as long as the file says).
struct ConcatEntry {
    std::string file;
    int64_t microseconds = 0;
};

// A concat list naming files in order, each quoted as the concat demuxer reads it, with its
// duration when given. The demuxer takes names relative to the list's folder, and in its safe mode
// plain names only. It starts each file where the durations before it end: without them it takes
// each file's duration from its container, rounded to a millisecond in MP4 and Matroska, so the
// pictures of many joined files drift from a sound muxed beside them.
std::string concatList(const std::vector<ConcatEntry>& files);

struct EncoderProcess {
    pid_t pid = -1;
    int input = -1;           // write end of the child's standard input; -1 when there is none
    int log = -1;             // the child's standard error: an unlinked temporary file
    double pipeSeconds = 0.0; // time spent writing frames into the pipe (waiting for the encoder too)
    double cpuSeconds = 0.0;  // the child's user and system time, once it has ended
};

// Starts the encoder for job. Ignores SIGPIPE in this process from then on, so that an encoder
// that dies shows up as a failed write.
bool startEncoder(EncoderProcess& encoder, const std::string& ffmpeg, const EncodeJob& job,
                  std::string& error);

// An encoder that takes no frame data, or does no work once its input has ended, for this long
// is stuck: KAVRIOS_CAPTURE_STALL_SECONDS when set to a positive number, else 60.
const double DEFAULT_STALL_SECONDS = 60.0;
double encoderStallSeconds();

// Sends one frame of `height` rows of rowBytes bytes each, given bottom row first, top row first.
// False with the cause when the encoder has gone, has taken nothing for encoderStallSeconds(), or
// a stop signal arrived ("interrupted"); the encoder may still run then (stopEncoder or
// finishEncoder).
bool writeEncoderFrame(EncoderProcess& encoder, const uint8_t* rows, size_t rowBytes, int height,
                       std::string& error);

// Sends size bytes of frame data as they are (a yuv420p frame). Fails as writeEncoderFrame does.
bool writeEncoderData(EncoderProcess& encoder, const uint8_t* data, size_t size, std::string& error);

// Ends the input and waits for the encoder: killed when it does no work for encoderStallSeconds()
// or a stop signal arrives. False when it did not end with exit code 0 or error already held a
// cause (a failed write); error then gives that cause, how the encoder ended and what it said last.
bool finishEncoder(EncoderProcess& encoder, std::string& error);

// After a frame could not be sent (error holds why): ends the encoder (killed when it is still
// there a second after its input closed) and adds to error how it ended and what it said last.
void failEncoder(EncoderProcess& encoder, std::string& error);

// Ends a running encoder at once (its output is the caller's to remove) and waits for it.
void stopEncoder(EncoderProcess& encoder);

// The last ENCODER_LINES_SHOWN different lines of what an encoder wrote to its standard error,
// each without ffmpeg's "[component @ 0xADDRESS] " prefix, joined by "; ": one line to show.
const size_t ENCODER_LINES_SHOWN = 3;
std::string encoderSaid(const std::string& text);

// Checks the file an encoder that ended with exit code 0 wrote at path: it holds something, and
// ffprobe (beside ffmpeg, else in PATH; without one only the size is checked) reads it through to
// its end, finding `frames` video frames (none looked for when 0) and a sound stream when sound.
// False with the cause.
bool checkEncodedFile(const std::string& ffmpeg, const std::string& path, int64_t frames, bool sound,
                      std::string& error);

// Runs job to its end with no input (SOURCE_SEGMENTS and SOURCE_NONE), as finishEncoder waits.
bool runEncoder(const std::string& ffmpeg, const EncodeJob& job, double& cpuSeconds, std::string& error);
