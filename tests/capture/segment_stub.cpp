// Stands in for kavrios-capture in segment mode, writing test frames instead of the demo's:
//   capture_segment_stub --size WxH --fps N [--lossless] [--fail-at FRAME]
//                        --segment FIRST:END:BASE (-o FILE | --png DIR)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/capture/capture_media.h"
#include "tools/capture/output.h"
#include "tools/capture/segments.h"

int main(int argc, char** argv) {
    CaptureSettings s{};
    s.crf = 18;
    s.segment = true;
    long long failAt = -1, first = 0, end = 0, base = 0;
    for (int i = 1; i + 1 < argc || (i < argc && !std::strcmp(argv[i], "--lossless")); ++i) {
        std::string o = argv[i];
        if (o == "--lossless") {
            s.lossless = true;
            continue;
        }
        const char* v = argv[++i];
        if (o == "--size")
            std::sscanf(v, "%dx%d", &s.width, &s.height);
        else if (o == "--fps")
            s.fps = std::atoi(v);
        else if (o == "--fail-at")
            failAt = std::atoll(v);
        else if (o == "--segment")
            std::sscanf(v, "%lld:%lld:%lld", &first, &end, &base);
        else if (o == "-o")
            s.kind = OUTPUT_VIDEO, s.path = v;
        else if (o == "--png")
            s.kind = OUTPUT_PNG, s.path = v;
    }
    s.firstFrame = first;
    s.frameCount = end - first;
    s.numberBase = base;
    CaptureOutput out;
    std::string error;
    bool ok = openCaptureOutput(out, s, "/usr/bin/ffmpeg", error);
    for (long long n = first; ok && n < end; ++n) {
        if (n == failAt) {
            std::fprintf(stderr, "stub: failed on purpose at frame %lld\n", n);
            abandonCaptureOutput(out);
            return 3;
        }
        std::vector<uint8_t> frame = makeTestFrame(s.width, s.height, n);
        ok = writeCaptureFrame(out, frame.data(), s.width, s.height, error);
        std::fprintf(stderr, "%s%lld\n", SEGMENT_PROGRESS_PREFIX, n - first + 1);
    }
    if (ok) ok = closeCaptureOutput(out, error);
    if (!ok) std::fprintf(stderr, "stub: %s\n", error.c_str());
    return ok ? 0 : 1;
}
