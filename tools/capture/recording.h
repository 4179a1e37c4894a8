// A recording of the demo into a video file or a PNG folder, driven by kavrios-capture: the frame
// range in presented passes, pixel skipping before it, the frame sink that encodes each frame,
// the progress, the end (however the demo ends) and the per-stage figures of --benchmark.
// Depends on: tools/capture/output.h, segments.h, progress.h, platform/headless/headless.h.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/capture/output.h"

// kavrios-capture presents the loading picture once, then one frame per pass of the demo loop;
// pass k (from 0) is drawn at virtual time floor((k + 1) * 1000 / fps) ms, the first at the demo
// clock's start: the pass grid of demo/runin.h (passDemoFrame, passCount, passAtOrAfter).

struct RecordingRequest {
    CaptureSettings settings{}; // kind, path, lossless, crf, width, height, fps; the rest is planned
    double fromFrame = -1;      // --from: demo frame of the first frame kept; -1 from the start
    double toFrame = -1;        // --to: demo frame of the last frame kept; -1 to the end
    int jobs = 1;               // segment processes; 1 records in this process
    int threadsEach = 0;        // LP_NUM_THREADS of each segment process; 0 shares the cores out
    int planCount = 0;          // --plan N: prints the plan of N segments, records nothing
    int segmentIndex = -1;      // --segment K/N: records segment K of N into the partial folder
    int segmentCount = 0;
    int joinCount = 0;                         // --join N: joins N segments from the partial folder
    std::string program;                       // this program, to start segment processes with
    std::vector<std::string> segmentArguments; // their options, argv[0] first
    bool benchmark = false;
    bool verbose = false;   // --verbose: the plan of --jobs is printed
    FILE* report = nullptr; // where --benchmark figures go
};

// Checks the request, finds ffmpeg (a missing one is an error here, before anything runs), plans
// the passes to keep and, with music, the soundtrack; opens the output of a one-process recording
// and prepares the headless back-end (BGRA read-back, pixel skipping before the first kept pass).
// Call it before the demo opens its window. False with a one-line message.
bool startRecording(RecordingRequest& request, const std::string& musicPath, std::string& error);

// True when the request needs no demo in this process: --plan, --join, or --jobs with segment
// processes. runWithoutDemo does the whole work then and returns the exit code (0 when the plan is
// printed or the file complete).
bool recordingRunsWithoutDemo(const RecordingRequest& request);
int runWithoutDemo(RecordingRequest& request);

// From kavrios-capture's present hook, before the frame sink runs: `presented` counts the frames
// presented so far, the loading picture included (1 for it). Sets the frame sink for this frame if
// it is kept, and pixel skipping for the next pass.
void recordFrameIfKept(uint64_t presented);

// The first pass this process keeps: 0 when it records from the demo's start or records nothing.
int64_t recordingFirstPass();

// The process is ending with the demo's exit code (-1: the recording stops the demo after its last
// frame): finishes the output, prints the closing line and the figures, and returns the
// recording's own exit code, 0 complete; a failure is reported and ends the process with exit code
// 1 at once. Returns -1 when no recording runs (or it has ended already).
int endRecording(int demoExitCode);

// A stop signal (tools/capture/stop.h) is looked for at every presented frame and wherever the
// recording waits: the output and the encoder go, and the process ends by the signal.
