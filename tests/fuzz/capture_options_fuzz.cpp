// libFuzzer target for kavrios-capture's command line (parseCaptureCommandLine): the input is an
// argument vector, its arguments separated by zero bytes. Whatever it is, the parser either refuses
// it with a one-line message or gives options that hold together: every value in its range, the
// lists in order, and the rules between options kept.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/capture/encoder.h"
#include "tools/capture/options.h"

static void check(bool holds) {
    if (!holds) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = {"kavrios-capture"};
    std::string current;
    for (size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] != 0) {
            current += static_cast<char>(data[i]);
            continue;
        }
        args.push_back(current);
        current.clear();
    }
    if (!current.empty() && args.size() < 64) args.push_back(current);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    CaptureOptions o;
    std::string error;
    if (!parseCaptureCommandLine(static_cast<int>(args.size()), argv.data(), o, error)) {
        check(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    bool recording = isRecording(o);
    check(!(!o.outputPath.empty() && !o.pngDir.empty()));
    check(o.fps >= 1 && o.fps <= (recording ? 1000 : CAPTURE_MAX_FPS));
    check((o.width == 0) == (o.height == 0));
    check(o.width >= 0 && o.width <= CAPTURE_MAX_SIDE && o.height >= 0 && o.height <= CAPTURE_MAX_SIDE);
    check(o.modePosition >= -1 && o.modePosition <= 11);
    check(o.crf >= 0 && o.crf <= 51 && o.jobs >= 0 && o.jobs <= CAPTURE_MAX_JOBS);
    for (size_t i = 0; i < o.shots.size(); ++i)
        check(o.shots[i] >= 0 && (i == 0 || o.shots[i - 1] < o.shots[i]));
    for (size_t i = 0; i < o.input.size(); ++i)
        check(std::isfinite(o.input[i].frame) && o.input[i].frame >= 0 &&
              (i == 0 || o.input[i - 1].frame <= o.input[i].frame));
    check(std::isfinite(o.fromFrame) && std::isfinite(o.toFrame));
    check(o.fromFrame < 0 || o.toFrame < 0 || o.fromFrame <= o.toFrame);
    check(o.plan >= 0 && o.plan <= CAPTURE_MAX_SEGMENTS && o.join >= 0 && o.join <= CAPTURE_MAX_SEGMENTS);
    check(o.segment[0] < 0 || (o.segment[0] < o.segment[1] && o.segment[1] <= CAPTURE_MAX_SEGMENTS));
    check(o.preset.empty() || knownPreset(o.preset));
    if (!recording)
        check(o.fromFrame < 0 && o.toFrame < 0 && o.jobs == 0 && !o.lossless && o.segment[0] < 0 &&
              o.plan == 0 && o.join == 0);
    if (recording) check(o.shots.empty());
    // One step of a capture in segments at a time.
    check((o.plan > 0) + (o.segment[0] >= 0) + (o.join > 0) + (o.jobs > 0) <= 1);
    check(o.jobs <= 1 || (o.consolePath.empty() && o.messagesPath.empty()));
    int width = 0, height = 0;
    requestedSize(o, width, height);
    if (recording)
        check(width > 0 && height > 0 &&
              (o.lossless || o.pngDir.size() || (width % 2 == 0 && height % 2 == 0)));
    return 0;
}
