// Stands in for kavrios-capture recording one segment, writing test frames instead of the demo's:
//   capture_segment_stub --size WxH --fps N --first F --count C [--lossless] [--fail-at FRAME]
//                        --segment K/N (-o FILE | --png DIR)
// F and C are the whole capture's video frames (kavrios-capture has them from --from and --to).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/capture/capture_media.h"
#include "tools/capture/output.h"
#include "tools/capture/segments.h"

int main(int argc, char** argv) {
    CaptureSettings whole{};
    whole.crf = 18;
    whole.preset = "medium";
    long long failAt = -1;
    int index = -1, count = 0;
    for (int i = 1; i + 1 < argc || (i < argc && !std::strcmp(argv[i], "--lossless")); ++i) {
        std::string o = argv[i];
        if (o == "--lossless") {
            whole.lossless = true;
            continue;
        }
        const char* v = argv[++i];
        if (o == "--size")
            std::sscanf(v, "%dx%d", &whole.width, &whole.height);
        else if (o == "--fps")
            whole.fps = std::atoi(v);
        else if (o == "--first")
            whole.firstFrame = std::atoll(v);
        else if (o == "--count")
            whole.frameCount = std::atoll(v);
        else if (o == "--fail-at")
            failAt = std::atoll(v);
        else if (o == "--segment")
            std::sscanf(v, "%d/%d", &index, &count);
        else if (o == "-o")
            whole.kind = OUTPUT_VIDEO, whole.path = v;
        else if (o == "--png")
            whole.kind = OUTPUT_PNG, whole.path = v;
    }
    std::vector<Segment> plan;
    CaptureSettings s;
    CaptureOutput out;
    std::string error;
    bool ok = planCapture(whole, count, plan, error, plannedSegmentWorkers()) &&
              prepareSegment(whole, index, count, plan, s, error) &&
              openCaptureOutput(out, s, "/usr/bin/ffmpeg", error);
    for (long long n = s.firstFrame; ok && n < s.firstFrame + s.frameCount; ++n) {
        if (n == failAt) {
            std::fprintf(stderr, "stub: failed on purpose at frame %lld\n", n);
            abandonCaptureOutput(out);
            return 3;
        }
        std::vector<uint8_t> frame = makeTestFrame(s.width, s.height, n);
        ok = writeCaptureFrame(out, frame.data(), s.width, s.height, error);
        std::fprintf(stderr, "%s%lld\n", SEGMENT_PROGRESS_PREFIX, n - s.firstFrame + 1);
    }
    if (ok) ok = closeCaptureOutput(out, error) && finishSegment(whole, index, count, plan, error);
    if (!ok) std::fprintf(stderr, "stub: %s\n", error.c_str());
    return ok ? 0 : 1;
}
