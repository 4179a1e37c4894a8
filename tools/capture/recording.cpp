// The demo recorded into a file or folder: frame range, pixel skipping, the sink, the end and the
// figures.
#include "tools/capture/recording.h"

#include <GL/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "demo/demoloop.h"
#include "demo/runin.h"
#include "platform/headless/headless.h"
#include "sound/bass.h"
#include "tools/capture/child.h"
#include "tools/capture/progress.h"
#include "tools/capture/segments.h"
#include "tools/capture/soundtrack.h"
#include "tools/capture/stop.h"

namespace {

struct Recording {
    bool active = false;
    RecordingRequest request;
    std::string ffmpeg;
    CaptureOutput output;
    int64_t firstPass = 0, endPass = 0; // passes [firstPass, endPass) are kept
    bool stopsEarly = false;            // the range ends before the demo does
    Soundtrack soundtrack;              // the whole recording's sound; none in a segment process
    Progress progress;
    double startSeconds = 0;
    StageSeconds stages;
    std::vector<Segment> plan;  // --plan, --segment, --join and --jobs: the whole range's segments
    double runInEndSeconds = 0; // when the first kept pass began
    std::string musicPath;      // what the soundtrack is made from
};
Recording recording;

// KAVRIOS_CAPTURE_COSTS=PREFIX: writes PREFIX.PID with this process's and its encoder's processor
// time in milliseconds at the start of the demo, at the first kept pass and after every kept frame,
// the measurements behind the segment planner's cost tables (tools/capture/bench/costs.sh).
FILE* costLog = nullptr;

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double childCpuMs(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = pid > 0 ? std::fopen(path, "r") : nullptr;
    if (!f) return 0;
    char text[1024];
    size_t got = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[got] = '\0';
    const char* p = std::strrchr(text, ')');
    unsigned long user = 0, system = 0;
    // Fields after the name: state, then 10 numbers, then utime and stime.
    if (p) std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
    return (user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void logCosts(const char* what, int64_t frame) {
    if (!costLog) return;
    std::fprintf(costLog, "%s %lld %.3f %.3f\n", what, static_cast<long long>(frame), processCpuMs(),
                 childCpuMs(recording.output.encoder.pid));
}

bool segmentChild() {
    return recording.request.segmentCount > 0;
}

// A segment process of --jobs reports to its parent instead of drawing a progress bar.
bool reportsToParent() {
    return segmentChild() && std::getenv(SEGMENT_PARENT_ENV) != nullptr;
}

void reportSegmentProgress(int64_t done) {
    static double last = -1;
    double now = monotonicSeconds();
    if (now - last < 0.2 && done < recording.output.settings.frameCount) return;
    last = now;
    std::fprintf(stderr, "%s%lld\n", SEGMENT_PROGRESS_PREFIX, static_cast<long long>(done));
}

[[noreturn]] void failRecording(const std::string& error) {
    if (stopRequested()) endStopped(); // the failure is the stop's doing
    abandonCaptureOutput(recording.output);
    if (segmentChild()) abandonSegment();
    clearProgress(recording.progress);
    std::fprintf(stderr, "kavrios-capture: %s\n", error.c_str());
    std::fflush(stderr);
    _exit(1);
}

void keepFrame(const uint8_t* bgra, int width, int height, void*) {
    std::string error;
    if (!writeCaptureFrame(recording.output, bgra, width, height, error)) {
        if (width != recording.output.settings.width || height != recording.output.settings.height)
            error = "--size " + std::to_string(recording.output.settings.width) + "x" +
                    std::to_string(recording.output.settings.height) +
                    " is beyond what the GL context gives (" + std::to_string(width) + "x" +
                    std::to_string(height) + ")";
        failRecording(error);
    }
    int64_t done = recording.output.framesWritten;
    logCosts("frame", recording.firstPass + done - 1);
    if (reportsToParent())
        reportSegmentProgress(done);
    else
        updateProgress(recording.progress, done);
    // A range that ends before the demo does stops the demo here; the exit actions still run.
    if (done == recording.output.settings.frameCount && recording.stopsEarly) std::exit(endRecording(-1));
}

// The soundtrack of the request's range, from the music as the demo plays it; a silent one is said
// so. False with the cause.
bool makeRecordingSoundtrack(std::string& error) {
    const CaptureSettings& s = recording.request.settings;
    std::string silence;
    if (!makeSoundtrack(recording.musicPath, soundtrackSampleAt(s.firstFrame, s.fps),
                        soundtrackSampleAt(s.firstFrame + s.frameCount, s.fps), destinationFolder(s.path),
                        recording.soundtrack, silence, error)) {
        error = s.path + ": " + error;
        return false;
    }
    if (!silence.empty())
        std::fprintf(stderr, "kavrios-capture: %s; the recording has no sound\n", silence.c_str());
    return true;
}

// --jobs: the soundtrack, made once the first segment processes have started.
bool makeJobsSoundtrack(int& soundFd, std::string& error) {
    if (!makeRecordingSoundtrack(error)) return false;
    soundFd = recording.soundtrack.fd;
    return true;
}

// t.wall: the time the stages are shares of (summed over the processes); wall: the recording's.
void printFigures(const StageSeconds& t, double wall, int processes, FILE* out) {
    const CaptureSettings& s = recording.output.settings;
    double whole = t.wall;
    double demo = std::max(0.0, whole - t.runIn - t.render - t.readBack - t.pipe);
    std::fprintf(
        out, "kavrios-capture recording: %lld frames of %dx%d at %d fps in %.1f s (%.1f fps), %d process%s\n",
        static_cast<long long>(t.frames), s.width, s.height, s.fps, wall, wall > 0 ? t.frames / wall : 0.0,
        processes, processes == 1 ? "" : "es");
    std::fprintf(out, "  %-10s %10s %8s\n", "stage", "seconds", "share");
    auto row = [&](const char* name, double seconds) {
        std::fprintf(out, "  %-10s %10.1f %7.1f%%\n", name, seconds,
                     whole > 0 ? 100.0 * seconds / whole : 0.0);
    };
    row("run-in", t.runIn);
    row("demo work", demo);
    row("render", t.render);
    row("read-back", t.readBack);
    row(s.kind == OUTPUT_PNG ? "png write" : "pipe", t.pipe);
    std::fprintf(out, "  %-10s %10.1f s of processor time in ffmpeg, beside the above\n", "encode", t.encode);
    if (processes > 1)
        std::fprintf(out, "  (seconds summed over the %d processes, shares of their summed wall time)\n",
                     processes);
    std::fflush(out);
}

} // namespace

bool recordingRunsWithoutDemo(const RecordingRequest& request) {
    return request.planCount > 0 || request.joinCount > 0 || (request.jobs > 1 && request.segmentCount == 0);
}

bool startRecording(RecordingRequest& request, const std::string& musicPath, std::string& error) {
    recording = Recording{};
    recording.request = request;
    setStopSubject(request.settings.path);
    recording.startSeconds = monotonicSeconds();
    CaptureSettings& s = recording.request.settings;
    int fps = s.fps;
    if (request.fromFrame >= 0 && request.toFrame >= 0 && request.fromFrame > request.toFrame) {
        error = "--from " + std::to_string(static_cast<long long>(request.fromFrame)) + " is after --to " +
                std::to_string(static_cast<long long>(request.toFrame));
        return false;
    }
    bool planOnly = request.planCount > 0;
    recording.ffmpeg = findInPath("ffmpeg");
    if (recording.ffmpeg.empty() && !planOnly) {
        error = "ffmpeg not found in PATH; it encodes the video (Debian: apt-get install ffmpeg)";
        return false;
    }
    int64_t total = passCount(fps);
    int64_t first = request.fromFrame >= 0 ? passAtOrAfter(request.fromFrame, fps) : 0;
    int64_t end = request.toFrame >= 0 ? passAtOrAfter(std::nextafter(request.toFrame, 1e9), fps) : total;
    if (end <= first) {
        error = "no frame of the demo lies in the range asked for";
        return false;
    }
    s.soundFd = -1;
    s.firstFrame = first;
    s.frameCount = end - first;
    s.segment = false;
    s.numberBase = first;
    if (!checkCaptureSettings(s, error)) return false;
    // --jobs asks for at most one process a frame; --plan, --segment and --join for exactly N.
    recording.request.jobs = static_cast<int>(std::min<int64_t>(request.jobs, s.frameCount));
    // --jobs cuts the range into rounds of segments that shrink towards the end, one process for each
    // job taking the next segment as it finishes one; its segment processes are told for how many.
    int count = request.planCount + request.joinCount + request.segmentCount;
    int workers = segmentChild() ? plannedSegmentWorkers() : 0;
    if (count == 0 && recording.request.jobs > 1) {
        workers = recording.request.jobs;
        count = segmentsForWorkers(first, end, fps, workers, frameCostsForSize(s.width, s.height));
    }
    if (count > 0 && !planCapture(s, count, recording.plan, error, workers)) return false;
    // The music as the demo plays it, for whatever writes the whole recording's sound: this process
    // alone, or the join of segments (which are the picture only). Without it the demo plays on,
    // silent, and so does the recording. The parent of --jobs makes it once its first segment
    // processes have started (runSegments), so that they need not wait for it.
    bool joins = request.joinCount > 0 || (request.jobs > 1 && request.segmentCount == 0);
    bool startsSegments = recording.request.jobs > 1 && request.segmentCount == 0 && request.joinCount == 0;
    recording.musicPath = musicPath;
    if (!planOnly && !segmentChild()) {
        if (request.joinCount == 0 && !checkDestination(s, error)) return false;
        if (!startsSegments && !makeRecordingSoundtrack(error)) return false;
        s.soundFd = recording.soundtrack.fd;
    }
    recording.request.settings = s;
    request = recording.request;
    if (recordingRunsWithoutDemo(request)) return planOnly || joins || checkDestination(s, error);
    CaptureSettings kept = s;
    if (segmentChild()) {
        if (!prepareSegment(s, request.segmentIndex, request.segmentCount, recording.plan, kept, error))
            return false;
        first = kept.firstFrame;
        end = first + kept.frameCount;
        // A segment of a batch job renders with the processors it was given (a scheduler's count,
        // else its affinity mask), and encodes with as many threads as llvmpipe has.
        const char* slurm = std::getenv("SLURM_CPUS_PER_TASK");
        if (!std::getenv("LP_NUM_THREADS"))
            setenv("LP_NUM_THREADS",
                   slurm && std::atoi(slurm) > 0 ? slurm : std::to_string(usableCores()).c_str(), 1);
        const char* shared = std::getenv("LP_NUM_THREADS");
        if (kept.threads == 0 && shared) kept.threads = std::max(1, std::atoi(shared));
    }
    recording.firstPass = first;
    recording.endPass = end;
    recording.stopsEarly = end < total;
    if (!openCaptureOutput(recording.output, kept, recording.ffmpeg, error)) {
        if (segmentChild()) abandonSegment();
        return false;
    }
    recording.active = true;
    // The read-back that is a plain copy on llvmpipe, and no pixels before the first kept pass.
    setHeadlessPixelOrder(HEADLESS_PIXELS_BGRA);
    setHeadlessPixelSkip(first > 0);
    if (!reportsToParent()) startProgress(recording.progress, kept.frameCount, stderr);
    if (const char* prefix = std::getenv("KAVRIOS_CAPTURE_COSTS"))
        costLog = std::fopen((std::string(prefix) + "." + std::to_string(getpid())).c_str(), "w");
    return true;
}

void recordFrameIfKept(uint64_t presented) {
    if (!recording.active) return;
    if (stopRequested()) endStopped();
    // presented 1 is the loading picture; pass k is presented k + 2nd.
    int64_t pass = static_cast<int64_t>(presented) - 2;
    bool kept = pass >= recording.firstPass && pass < recording.endPass;
    if (pass == 0) logCosts("start", 0);
    // A segment records pictures only: the demo's music, started right before this first pass, stops
    // (the sound on the dummy driver is heard by nobody and decides nothing the pictures show).
    if (pass == 0 && segmentChild()) BASS_Stop();
    if (pass == recording.firstPass) {
        logCosts("first", pass);
        recording.runInEndSeconds = monotonicSeconds();
    }
    if (kept) {
        double start = monotonicSeconds();
        glFinish();
        recording.stages.render += monotonicSeconds() - start;
    }
    setHeadlessFrameSink(kept ? keepFrame : nullptr, nullptr);
    setHeadlessPixelSkip(pass + 1 < recording.firstPass);
}

int64_t recordingFirstPass() {
    return recording.active ? recording.firstPass : 0;
}

int endRecording(int demoExitCode) {
    if (!recording.active) return -1;
    recording.active = false;
    setHeadlessFrameSink(nullptr, nullptr);
    CaptureOutput& out = recording.output;
    const CaptureSettings& s = out.settings;
    std::string error;
    if (out.framesWritten < s.frameCount && demoExitCode >= 0)
        failRecording(s.path + ": the demo ended (exit code " + std::to_string(demoExitCode) + ") after " +
                      std::to_string(out.framesWritten) + " of " + std::to_string(s.frameCount) + " frames");
    if (!closeCaptureOutput(out, error)) failRecording(error);
    if (costLog) {
        std::fprintf(costLog, "end %lld %.3f %.3f\n", static_cast<long long>(recording.endPass),
                     processCpuMs(), out.encoder.cpuSeconds * 1000.0);
        std::fclose(costLog);
        costLog = nullptr;
    }

    if (segmentChild()) {
        const RecordingRequest& r = recording.request;
        if (!finishSegment(r.settings, r.segmentIndex, r.segmentCount, recording.plan, error))
            failRecording(error);
    }
    StageSeconds& t = recording.stages;
    t.readBack = headlessFrameTiming.readSeconds;
    t.render += headlessFrameTiming.renderSeconds;
    t.pipe = s.kind == OUTPUT_PNG ? out.pngSeconds : out.encoder.pipeSeconds + out.convertSeconds;
    t.encode = out.encoder.cpuSeconds;
    t.wall = monotonicSeconds() - recording.startSeconds;
    t.runIn = recording.runInEndSeconds > 0 ? recording.runInEndSeconds - recording.startSeconds : 0;
    t.frames = out.framesWritten;
    if (reportsToParent()) {
        // The parent adds these up for its own figures.
        std::fprintf(stderr, "%s%.6f %.6f %.6f %.6f %.6f %.6f\n", SEGMENT_STAGES_PREFIX, t.render, t.readBack,
                     t.pipe, t.encode, t.wall, t.runIn);
        std::fflush(stderr);
        return 0;
    }
    clearProgress(recording.progress);
    if (segmentChild()) {
        const RecordingRequest& r = recording.request;
        std::fprintf(stderr, "kavrios-capture: segment %d/%d of %s: frames %lld to %lld in %.1f s\n",
                     r.segmentIndex, r.segmentCount, r.settings.path.c_str(),
                     static_cast<long long>(s.firstFrame),
                     static_cast<long long>(s.firstFrame + s.frameCount - 1), t.wall);
    } else {
        std::fprintf(
            stderr, "kavrios-capture: %s\n",
            formatClosingLine(s.path, out.framesWritten, s.width, s.height, s.fps, pathSize(s.path), t.wall)
                .c_str());
        if (demoExitCode >= 0)
            std::fprintf(stderr, "kavrios-capture: the demo ended with exit code %d\n", demoExitCode);
        else
            std::fprintf(stderr, "kavrios-capture: the demo was stopped after the last frame asked for\n");
    }
    if (recording.request.benchmark && recording.request.report)
        printFigures(t, t.wall, 1, recording.request.report);
    std::fflush(stderr);
    return 0;
}

namespace {

int runJoin(RecordingRequest& request) {
    const CaptureSettings& s = request.settings;
    double start = monotonicSeconds(), cpu = 0;
    std::string error;
    if (!joinSegments(s, request.joinCount, recording.plan, recording.ffmpeg, cpu, error)) {
        std::fprintf(stderr, "kavrios-capture: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "kavrios-capture: %s\n",
                 formatClosingLine(s.path, s.frameCount, s.width, s.height, s.fps, pathSize(s.path),
                                   monotonicSeconds() - start)
                     .c_str());
    return 0;
}

int runJobs(RecordingRequest& request) {
    const CaptureSettings& s = request.settings;
    const std::vector<Segment>& plan = recording.plan;
    double start = monotonicSeconds();
    unsigned cores = usableCores();
    SegmentRun run;
    run.program = request.program;
    run.arguments = request.segmentArguments;
    run.threadsEach = request.threadsEach > 0
                          ? request.threadsEach
                          : static_cast<int>(std::max(1u, cores / static_cast<unsigned>(request.jobs)));
    run.workers = request.jobs;
    int atATime = std::min(request.jobs, static_cast<int>(plan.size()));
    run.ffmpeg = recording.ffmpeg;
    run.makeSoundtrack = makeJobsSoundtrack;
    if (request.verbose) {
        std::fputs(formatPlan(s, plan).c_str(), stderr);
        std::fflush(stderr);
    }
    Progress progress;
    startProgress(progress, s.frameCount, stderr);
    std::string error;
    bool ok = runSegments(run, s, plan, progress, error);
    clearProgress(progress);
    if (!ok && stopRequested()) endStopped();
    if (!ok) {
        std::fprintf(stderr, "kavrios-capture: %s\n", error.c_str());
        return 1;
    }
    double wall = monotonicSeconds() - start;
    std::fprintf(
        stderr, "kavrios-capture: %s\n",
        formatClosingLine(s.path, s.frameCount, s.width, s.height, s.fps, pathSize(s.path), wall).c_str());
    std::fprintf(stderr,
                 "kavrios-capture: %zu segments in %d processes at a time of %d llvmpipe threads each\n",
                 plan.size(), atATime, run.threadsEach);
    if (request.benchmark && request.report) {
        recording.output.settings = s;
        StageSeconds t = run.stageTotals; // its wall: the segments' wall times summed
        t.encode += run.encodeCpuSeconds;
        t.frames = s.frameCount;
        printFigures(t, wall, static_cast<int>(plan.size()), request.report);
        std::fprintf(request.report, "  %zu segments in %d processes at a time of %d llvmpipe threads\n",
                     plan.size(), atATime, run.threadsEach);
        for (size_t i = 0; i < plan.size() && i < run.segmentStages.size(); ++i)
            std::fprintf(request.report, "  segment %zu: frames %lld to %lld, %.1f s (run-in %.1f s)\n", i,
                         static_cast<long long>(plan[i].first), static_cast<long long>(plan[i].end - 1),
                         run.segmentStages[i].wall, run.segmentStages[i].runIn);
        std::fflush(request.report);
    }
    return 0;
}

} // namespace

int runWithoutDemo(RecordingRequest& request) {
    if (request.planCount > 0) {
        std::fputs(formatPlan(request.settings, recording.plan).c_str(),
                   request.report ? request.report : stdout);
        std::fflush(request.report ? request.report : stdout);
        return 0;
    }
    if (request.joinCount > 0) return runJoin(request);
    return runJobs(request);
}
