// A capture split into segments rendered side by side: the frame range cut into pieces of about
// equal cost, one child capture process per piece with its share of llvmpipe's threads, and the
// pieces joined without re-encoding, with the soundtrack muxed once over the whole.
// Depends on: tools/capture/child.h, encoder.h, output.h, progress.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/capture/output.h"
#include "tools/capture/plan.h"
#include "tools/capture/progress.h"

// The processors this process may run on (its affinity mask, which taskset and container limits
// set), at least 1.
unsigned usableCores();

// The lines a segment process writes to standard error for its parent: "@progress N" as it goes
// (frames done), and at its end "@stages RENDER READ PIPE ENCODE WALL RUNIN" (seconds).
const char* const SEGMENT_PROGRESS_PREFIX = "@progress ";
const char* const SEGMENT_STAGES_PREFIX = "@stages ";

// Seconds spent in the stages of a recording; the demo's own work is what is left of the wall time.
struct StageSeconds {
    double render = 0;   // waiting for llvmpipe to finish the kept frames
    double readBack = 0; // glReadPixels
    double pipe = 0;     // frames converted and into ffmpeg's pipe, waiting included (or PNG files written)
    double encode = 0;   // ffmpeg's processor time, beside everything else
    double runIn = 0;    // the passes before the first kept one (a segment's run-in), start-up included
    double wall = 0;     // the whole recording
    int64_t frames = 0;
};

struct SegmentRun {
    std::string program;                // the capture program to start for each segment
    std::vector<std::string> arguments; // its options common to every segment (argv[0] first)
    int threadsEach;                    // LP_NUM_THREADS of each segment process
    int workers = 0; // segment processes at a time, each starting the next segment when one ends
                     // (0: one for every segment); the plan is made for that many
    std::string ffmpeg;
    // Makes the soundtrack once the first round of segment processes has started, so that its
    // decoding overlaps their start: sets soundFd to its PCM (-1: the recording is silent), or is
    // false with the cause. Null: whole.soundFd is the soundtrack.
    bool (*makeSoundtrack)(int& soundFd, std::string& error) = nullptr;
    double encodeCpuSeconds = 0.0;           // filled: the joining encoder's time and the soundtrack's
    StageSeconds stageTotals;                // filled: the segments' stages, summed
    std::vector<StageSeconds> segmentStages; // filled: each segment's, in order
};

// A capture in segments runs in three steps, on one machine (--jobs) or as separate jobs of a batch
// scheduler: the plan (the same on every machine), each segment rendered into the partial folder
// beside the destination, and the join. `whole` is the whole capture's settings (its path the
// destination, firstFrame and frameCount its whole range).

// The partial folder of a destination: ".NAME.partial" beside it.
std::string partialFolderOf(const std::string& path);

// The plan of `count` segments of the whole capture, at its size: of equal cost, or for `workers`
// processes that take them in turn (planShrinkingSegments) when workers is given. False with a
// one-line cause when the range has fewer frames than that.
bool planCapture(const CaptureSettings& whole, int count, std::vector<Segment>& plan, std::string& error,
                 int workers = 0);

// The plan as --plan prints it: a comment line, then "K FIRST END FROM TO SECONDS" a segment (video
// frames [FIRST, END), demo frames FROM to TO, the estimated processor seconds).
std::string formatPlan(const CaptureSettings& whole, const std::vector<Segment>& plan);

// Segment `index` of `count`: the settings its process records with (the picture only, into the
// partial folder, which it makes when missing). False with the cause.
bool prepareSegment(const CaptureSettings& whole, int index, int count, const std::vector<Segment>& plan,
                    CaptureSettings& segment, std::string& error);

// Marks segment `index` of `count` complete (its record in the partial folder, which the join checks
// against its own plan, so a piece of another capture is never joined). False with the cause.
bool finishSegment(const CaptureSettings& whole, int index, int count, const std::vector<Segment>& plan,
                   std::string& error);

// Segments [from, to) of a plan already joined into one file of the partial folder, named `file` there.
struct JoinedSegments {
    int from, to;
    std::string file;
};

// Joins the `count` segments in the partial folder into whole.path, with the soundtrack, and removes
// the partial folder. False with the cause (a missing or foreign segment is named); the segments
// are then kept for another try. soundFile, when given, is the soundtrack already encoded (a video
// only), copied instead of encoding whole.soundFd's samples; `joined` the runs of segments already
// joined, taken instead of their segments (a video only). Each piece plays for exactly its frames.
bool joinSegments(const CaptureSettings& whole, int count, const std::vector<Segment>& plan,
                  const std::string& ffmpeg, double& cpuSeconds, std::string& error,
                  const std::string& soundFile = "", const std::vector<JoinedSegments>& joined = {});

// A segment that failed after prepareSegment (its output abandoned): the partial folder goes when
// prepareSegment made it and nothing is in it, so that a failed first segment of a batch leaves no
// empty hidden folder; another segment's pieces, and a folder it found there, stay. A stop signal
// does the same (keepEmptyFolderForStop).
void abandonSegment();

// --jobs: runs one process per segment of the plan, run.workers of them at a time in the plan's
// order, each given the common arguments plus "--segment K/N" and the destination ("-o FILE" or
// "--png DIR") and, when the plan is for fewer workers than segments, SEGMENT_WORKERS_ENV; makes the
// soundtrack (run.makeSoundtrack) once the first of them have started; shows their summed progress,
// then joins them. False with a one-line cause naming the failed segment; nothing is
// left under the final name or in the partial folder. A stop signal ends the process (endStopped) with the
// same guarantee.
bool runSegments(SegmentRun& run, const CaptureSettings& whole, const std::vector<Segment>& plan,
                 Progress& progress, std::string& error);

// Set in a segment process started by runSegments: it reports progress and stages to its parent.
const char* const SEGMENT_PARENT_ENV = "KAVRIOS_SEGMENT_PARENT";
// Set in a segment process started by runSegments with fewer workers than segments: the number of
// workers the plan was made for, so that the segment computes the same plan.
const char* const SEGMENT_WORKERS_ENV = "KAVRIOS_SEGMENT_WORKERS";
// In a segment process: the workers its parent planned for (SEGMENT_WORKERS_ENV), 0 when not given.
int plannedSegmentWorkers();
