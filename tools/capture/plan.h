// What a capture's frames cost at a given size, measured per window of the timeline, and the plan
// that cuts a capture into segments of equal cost from those costs. The plan is a pure function of
// the size, the frame rate, the range and the number of segments, so every machine of a batch run
// computes the same one.
// Depends on: demo/demoloop.h (the demo frame's length).
#pragma once

#include <cstdint>
#include <vector>

// Demo frames per window of a cost table; the timeline's 7800 frames are 78 windows.
const int COST_WINDOW_FRAMES = 100;
const int COST_WINDOWS = 78;

// Processor milliseconds at one size, measured on the generated content (tools/capture/bench/costs.sh):
// a process's start (start-up and the first pass), a pass run without pixels before a segment's
// first frame, and a kept frame (render, read-back and encoder together) in each window.
struct CostTable {
    int width, height;
    double startMs;
    double skippedPassMs;
    double frameMs[COST_WINDOWS];
};

// The costs at width x height: the measured tables interpolated (or extrapolated) by pixel count,
// window by window, never below a tenth of the smaller measurement.
struct FrameCosts {
    double startMs;
    double skippedPassMs;
    double frameMs[COST_WINDOWS];
};
FrameCosts frameCostsForSize(int width, int height);

// The measured tables (two sizes, ascending).
extern const CostTable MEASURED_COST_TABLES[2];

// The demo frame shown at video frame `frame`, and the cost window it falls in.
double demoFrameAtVideoFrame(int64_t frame, int fps);
int costWindowOf(int64_t frame, int fps);

struct Segment {
    int64_t first, end; // video frames [first, end)
};

// The estimated processor milliseconds of a segment: start, the passes it runs without pixels from
// the demo's start to its first frame, and its frames.
double segmentCostMs(const Segment& segment, int fps, const FrameCosts& costs);

// Cuts [first, end) into at most `jobs` consecutive, non-empty segments so that the costliest
// segment costs as little as it can. Fewer segments when there are fewer frames than jobs.
std::vector<Segment> planSegments(int64_t first, int64_t end, int fps, int jobs, const FrameCosts& costs);

// Cuts [first, end) into `count` consecutive segments for `workers` processes that each take the
// next segment as they finish one (count a whole number of rounds of `workers`): each round's
// segments cost half the round's before, the last two rounds alike, so that the ones that decide
// when the whole is done are short, and a slow process or a cost misjudged leaves the others
// waiting for little. Equal costs as planSegments when workers is 0 or count, or when there are too
// few frames for the rounds.
std::vector<Segment> planShrinkingSegments(int64_t first, int64_t end, int fps, int count, int workers,
                                           const FrameCosts& costs);

// The segments for `workers` processes that take them in turn: the most rounds (up to
// MAX_SEGMENT_ROUNDS) whose last segments still cost ten process starts or more, so that starting
// them costs a tenth of those segments at most. `workers` when one round is all there is room for.
const int MAX_SEGMENT_ROUNDS = 6;
int segmentsForWorkers(int64_t first, int64_t end, int fps, int workers, const FrameCosts& costs);
