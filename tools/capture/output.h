// Where a capture goes: an H.264 or lossless FFV1 video through the ffmpeg encoder, or a folder of
// PNG frames with the soundtrack beside them. Everything is written under a temporary name in the
// destination's folder and renamed when complete, so the final name only ever holds a whole
// capture.
// Depends on: tools/capture/encoder.h, tools/common/imagewrite.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/capture/encoder.h"

enum OutputKind {
    OUTPUT_VIDEO, // -o FILE: .mp4 or .mkv
    OUTPUT_PNG,   // --png DIR
};

const char* const SOUNDTRACK_FILE = "soundtrack.flac"; // beside the frames of a PNG folder

struct CaptureSettings {
    OutputKind kind;
    std::string path;   // the file or folder to make
    bool lossless;      // FFV1 and FLAC (.mkv only)
    int crf;            // H.264 quality, 0..51
    std::string preset; // x264 preset; "" the default setting (encoder.h)
    int width, height;  // pixels of every frame
    int fps;            // frames per second
    int soundFd;        // the sound of these frames as raw PCM (soundtrack.h); -1: none
    int64_t firstFrame; // video frame of the demo at which this output starts
    int64_t frameCount; // frames it holds
    int threads;        // encoder threads; 0 lets ffmpeg choose
    bool segment;       // one piece of a capture split into segments: the picture only, and PNG
                        // frames go straight into the folder (which exists), numbered from
    int64_t numberBase; // the video frame that is PNG frame 0
};

// The container for a video file name: "mp4" or "matroska", "" for another extension.
std::string containerForPath(const std::string& path);

// Checks what needs no process: the extension, --lossless with .mkv only, an even size for H.264,
// the frame rate and quality ranges. False with a message naming the cause.
bool checkCaptureSettings(const CaptureSettings& settings, std::string& error);

// The PNG file name of frame number `number` in a folder: frame-000042.png.
std::string pngFrameName(int64_t number);

struct CaptureOutput {
    CaptureSettings settings{};
    std::string ffmpeg;        // the encoder's path
    std::string temporaryPath; // what is being written, renamed to settings.path when complete
    EncoderProcess encoder;    // video only
    int64_t framesWritten = 0;
    std::vector<uint8_t> rgb;    // PNG frames: the BGRA frame turned into RGB, top row first
    double pngSeconds = 0.0;     // time spent writing PNG files
    std::vector<uint8_t> yuv;    // H.264 frames: the BGRA frame converted (yuv.h)
    double convertSeconds = 0.0; // time spent converting them (counted with the pipe's)
};

// The temporary name beside path that a capture writes to: made now (an empty file, or a folder
// holding a record of its owner, this process), which also proves the destination writable. Partial
// folders beside it that a capture left behind when it was killed are removed first
// (removeAbandonedPartials). The temporary is kept for a stop (keepTemporaryForStop) until it is
// committed or removed. False with the cause.
bool reserveTemporary(const std::string& path, bool folder, std::string& temporary, std::string& error);

// Moves the finished temporary over path. False with the cause (the temporary is then removed).
bool commitTemporary(const std::string& temporary, const std::string& path, std::string& error);

// Removes a temporary file or folder with the files in it.
void removeTemporary(const std::string& temporary);

// Writes folder's owner record (this process), which lets a later run remove the folder once this
// process is gone (removeAbandonedPartials); forgetPartialOwner removes it, so that the folder is
// never removed that way. False with the cause.
bool recordPartialOwner(const std::string& folder, std::string& error);
void forgetPartialOwner(const std::string& folder);

// Removes the hidden partial folders in dir whose owner record names a process that no longer runs
// (its id and start time are checked, so a reused id does not count), and which hold nothing but
// what a capture writes; each removal is one line on standard error. Any other folder is left.
void removeAbandonedPartials(const std::string& dir);

// Checks that path can be made: not an existing folder (a file) or an existing non-empty folder or
// other thing (a PNG folder). False with the cause.
bool checkDestination(const CaptureSettings& settings, std::string& error);

// Starts writing; ffmpeg is the encoder (needed for video files and for a PNG folder's soundtrack).
bool openCaptureOutput(CaptureOutput& output, const CaptureSettings& settings, const std::string& ffmpeg,
                       std::string& error);

// One frame of width x height BGRA pixels, bottom row first. False with the cause (size changed,
// encoder gone, file not written).
bool writeCaptureFrame(CaptureOutput& output, const uint8_t* bgra, int width, int height, std::string& error);

// Ends the capture: waits for the encoder, writes a PNG folder's soundtrack, checks that every frame
// arrived, and renames the result to its final name. On failure nothing is left under either name.
bool closeCaptureOutput(CaptureOutput& output, std::string& error);

// Stops the encoder and removes what was written. Safe after a failed close or open.
void abandonCaptureOutput(CaptureOutput& output);

// The job that encodes settings' soundtrack alone into path: FLAC in a "flac" container or with
// --lossless, else AAC ("mp4" for an .m4a the join can copy).
EncodeJob soundtrackJob(const CaptureSettings& settings, const std::string& container,
                        const std::string& path);

// Writes the sound of settings' frames (settings.soundFd) as folder/soundtrack.flac. False with the
// cause.
bool writeSoundtrackFile(const CaptureSettings& settings, const std::string& ffmpeg,
                         const std::string& folder, double& cpuSeconds, std::string& error);

// The folder that path (a file or folder to make) goes into: "." for a plain name.
std::string destinationFolder(const std::string& path);

// Bytes under path: the file's size, or the sum of a folder's files.
uint64_t pathSize(const std::string& path);
