// A capture split into segments rendered side by side: the frame range cut into pieces of about
// equal cost, one child capture process per piece with its share of llvmpipe's threads, and the
// pieces joined without re-encoding, with the soundtrack muxed once over the whole.
// Depends on: tools/capture/child.h, encoder.h, output.h, progress.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/capture/output.h"
#include "tools/capture/progress.h"

// What a video frame costs to make, relative to a frame of a plain scene.
struct FrameCosts {
    double particleFrame;        // a frame of the particle block (demo frames 2610 to 5220)
    double skippedFrame;         // a frame run without pixels before a segment starts
    double skippedParticleFrame; // the same in the particle block (its particles still move)
};

// Measured with --benchmark at 1280x720 on llvmpipe (two threads a process), see segments.cpp.
extern const FrameCosts MEASURED_FRAME_COSTS;

// The demo frame shown at video frame `frame`.
double demoFrameAtVideoFrame(int64_t frame, int fps);

struct Segment {
    int64_t first, end; // video frames [first, end)
};

// Cuts [first, end) into at most `jobs` consecutive, non-empty segments so that the costliest
// segment, counting the frames it runs without pixels from the demo's start, costs as little as it
// can. Fewer segments when there are fewer frames than jobs.
std::vector<Segment> planSegments(int64_t first, int64_t end, int fps, int jobs, const FrameCosts& costs);

// The processors this process may run on (its affinity mask, which taskset and container limits
// set), at least 1.
unsigned usableCores();

// The lines a segment process writes to standard error for its parent: "@progress N" as it goes
// (frames done), and at its end "@stages RENDER READ PIPE ENCODE WALL" (seconds).
const char* const SEGMENT_PROGRESS_PREFIX = "@progress ";
const char* const SEGMENT_STAGES_PREFIX = "@stages ";

// Seconds spent in the stages of a recording; the demo's own work is what is left of the wall time.
struct StageSeconds {
    double render = 0;   // waiting for llvmpipe to finish the kept frames
    double readBack = 0; // glReadPixels
    double pipe = 0;     // frames into ffmpeg's pipe, waiting included (or PNG files written)
    double encode = 0;   // ffmpeg's processor time, beside everything else
    double wall = 0;     // the whole recording
    int64_t frames = 0;
};

struct SegmentRun {
    std::string program;                // the capture program to start for each segment
    std::vector<std::string> arguments; // its options common to every segment (argv[0] first)
    int threadsEach;                    // LP_NUM_THREADS of each segment process
    std::string ffmpeg;
    double encodeCpuSeconds = 0.0;           // filled: the joining encoder's time
    StageSeconds stageTotals;                // filled: the segments' stages, summed
    std::vector<StageSeconds> segmentStages; // filled: each segment's, in order
};

// Renders settings (the whole capture) as the planned segments, each process given the common
// arguments plus "--segment FIRST:END:BASE" and the output ("-o FILE" or "--png DIR") in a
// temporary folder, shows their summed progress, and joins them into settings.path. False with a
// one-line cause naming the failed segment; nothing is left under the final name or in the
// temporary folder. A stop signal ends the process (endStopped) with the same guarantee.
bool runSegments(SegmentRun& run, const CaptureSettings& settings, const std::vector<Segment>& plan,
                 Progress& progress, std::string& error);
