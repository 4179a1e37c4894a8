// kavrios-capture: the demo on the headless back-end. The setup dialog is answered from the command
// line, the virtual clock moves by one frame time per presented frame, input is scripted at chosen
// demo frames, chosen frames are saved as PNGs (shots.h) or the demo is recorded into a video file
// or a PNG folder (recording.h), and --benchmark measures the passes of each timeline block
// (benchmark.h). options.h is the whole command line; runCapture is the run itself.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "demo/demoloop.h"
#include "demo/runin.h"
#include "demo/startup.h"
#include "platform/dialog.h"
#include "platform/headless/headless.h"
#include "platform/messages.h"
#include "platform/timer.h"
#include "tools/capture/benchmark.h"
#include "tools/capture/options.h"
#include "tools/capture/recording.h"
#include "tools/capture/redirect.h"
#include "tools/capture/segments.h"
#include "tools/capture/shots.h"
#include "tools/capture/stop.h"
#include "tools/common/contentfolder.h"

#ifndef KAVRIOS_VERSION
#define KAVRIOS_VERSION "unknown"
#endif

namespace {

// What the present hook and the exit action work with. The demo ends the process from inside its
// loop, so this lives for the whole run.
struct CaptureRun {
    const CaptureOptions* options = nullptr;
    uint64_t presented = 0; // frames presented so far, the loading picture included
    size_t nextInput = 0;   // first event of options->input not yet delivered
    FILE* report = nullptr; // the real standard output, for the benchmark
};
CaptureRun run;

void queueInput(InputKind kind) {
    switch (kind) {
    case INPUT_ESCAPE:
        queueHeadlessKey(VK_ESCAPE);
        break;
    case INPUT_CLOSE:
        queueHeadlessClose();
        break;
    case INPUT_LEFT_CLICK:
        queueHeadlessMouseButton(true);
        break;
    case INPUT_RIGHT_CLICK:
        queueHeadlessMouseButton(false);
        break;
    case INPUT_KEY:
        queueHeadlessKey(VK_SPACE);
        break;
    case INPUT_MOVE:
        queueHeadlessMouseMove(10, 10);
        break;
    }
}

// After a frame was presented: the virtual clock moved by one frame, and the input due before the
// next pass queued.
void advanceClock() {
    const CaptureOptions& o = *run.options;
    // Exact frame times: frame k of the run is shown at k * 1000 / fps ms, rounded down.
    setHeadlessClock(static_cast<uint32_t>(run.presented * 1000 / static_cast<uint64_t>(o.fps)));

    // The next pass's demo frame: 0 for the first one (the clock starts right before it, after the
    // loading picture, which start-up presents once).
    float next = run.presented == 1 ? 0.0f : computeDemoFrame(timeGetTime(), demoStartTime);
    while (run.nextInput < o.input.size() && o.input[run.nextInput].frame <= next)
        queueInput(o.input[run.nextInput++].kind);
}

// At every buffer swap: the benchmark's timing, the recording's frame or the shots due, then the
// clock and the input.
void onPresent(void*) {
    ++run.presented;
    recordFrameIfKept(run.presented);
    timeBenchmarkPass(run.presented);
    takeShotsDue(); // a recording sets the sink itself (it and shots never go together)
    advanceClock();
}

// A recording that starts after the demo's first pass: the passes before it carried out without
// drawing (demo/runin.h), in a small part of the time that drawing them through GL with no pixels
// took, to the same state. Everything else a pass of the main loop does goes on for each of them:
// the console's status lines, the frame-rate meter, the presented count, the recording's and the
// benchmark's bookkeeping, the clock. Scripted input due before the first kept pass can change what
// the passes do (the draw style, the end of the demo), so with such input the main loop runs them
// all as before, drawing no pixels. Returns with the clock at the first kept pass and GL holding
// what those passes would have left.
void runInWithoutDrawing() {
    const CaptureOptions& o = *run.options;
    const int64_t first = recordingFirstPass();
    if (first <= 0) return;
    if (!o.input.empty() && o.input.front().frame <= passDemoFrame(first - 1, o.fps)) return;
    TimelineGLState gl;
    readTimelineGL(gl);
    for (int64_t pass = 0; pass < first; ++pass) {
        demoFrame = computeDemoFrame(timeGetTime(), demoStartTime);
        writeStatusLines();
        measureFrameRate(timeGetTime());
        ++run.presented;
        recordFrameIfKept(run.presented);
        skipBenchmarkPass(run.presented);
        advanceClock();
    }
    runInTimeline(0, first, o.fps, gl);
    applyTimelineGL(gl);
}

// The demo as playDemo plays it, with the run-in of a recording that starts later.
int playCapturedDemo() {
    startDemo();
    runInWithoutDrawing();
    runDemoLoop();
    return 0;
}

// Runs when the process ends, however the demo ended: the shots that were never taken are named,
// then the benchmark's figures.
void finishCapture() {
    reportMissedShots();
    printBenchmark(displaySettings.width, displaySettings.height);
}

// The capture's own failure before the demo runs: one line, CAPTURE_EXIT_OWN_FAILURE.
int ownFailure(const std::string& what) {
    std::fprintf(stderr, "kavrios-capture: %s\n", what.c_str());
    return CAPTURE_EXIT_OWN_FAILURE;
}

// The process's own path, for the segment processes of --jobs.
std::string programPath(const char* argv0) {
    std::string path = runningProgramPath();
    return path.empty() ? argv0 : path;
}

// Changes into the content folder to play (--content, the working directory or the installed
// content) when it is not the working directory, the paths of the other options made absolute
// first so that they keep naming what the user meant (messages then show them whole). Segment
// processes start in that folder and choose it again.
bool enterContentFolder(CaptureOptions& o, std::string& error) {
    std::string folder;
    if (!chooseContentFolder(o.contentDir, folder, error)) return false;
    if (folder == ".") return true;
    for (std::string* path : {&o.shotsDir, &o.messagesPath, &o.outputPath, &o.pngDir})
        *path = absoluteFromWorkingDirectory(*path);
    if (o.consolePath != "-") o.consolePath = absoluteFromWorkingDirectory(o.consolePath);
    if (chdir(folder.c_str()) != 0) {
        error = folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The exit code once the capture's own files are checked: a --console or --messages file that
// could not be written whole is said in one line and gives CAPTURE_EXIT_OWN_FAILURE in place of the
// demo's code, or of a recording's success (a failed recording keeps its 1).
int checkOwnFiles(int code) {
    bool whole = true;
    std::string error;
    for (bool (*check)(std::string&) : {checkConsoleWritten, checkMessageLogWritten})
        if (!check(error)) {
            std::fprintf(stderr, "kavrios-capture: %s\n", error.c_str());
            whole = false;
        }
    std::fflush(stderr);
    if (whole) return code;
    return isRecording(*run.options) && code != 0 ? code : CAPTURE_EXIT_OWN_FAILURE;
}

// The last exit action: the process ends with checkOwnFiles's code.
void checkOwnFilesAtExit(int status, void*) {
    int code = checkOwnFiles(status);
    if (code != status) _exit(code);
}

// Ends a recording however the process ends; the recording's exit code replaces the demo's.
void endRecordingAtExit(int status, void*) {
    int code = endRecording(status);
    if (code >= 0) _exit(checkOwnFiles(code));
}

// -o or --png: checks everything that can be checked before the demo runs and prepares the
// recording. Returns -1 when the demo is to run here, or the exit code.
int prepareRecording(const CaptureOptions& o, const char* argv0) {
    RecordingRequest request;
    CaptureSettings& s = request.settings;
    s.kind = o.outputPath.empty() ? OUTPUT_PNG : OUTPUT_VIDEO;
    s.path = o.outputPath.empty() ? o.pngDir : o.outputPath;
    s.lossless = o.lossless;
    s.crf = o.crf;
    s.preset = o.preset;
    requestedSize(o, s.width, s.height);
    s.fps = o.fps;
    request.fromFrame = o.fromFrame;
    request.toFrame = o.toFrame;
    unsigned cores = usableCores();
    // One llvmpipe thread gives the most frames per core, and a segment's run-in costs next to
    // nothing: one process per core (the whole demo at 1280x720 on 15 busy cores: 15 processes
    // took 345 s and 2,650 processor seconds, 7 of two threads 427 s and 2,756; demo frames 0-1500
    // at 1280x720 on two cores: 2 processes 224.5 s and 442 processor seconds, one process of two
    // threads 285.5 s and 516). The console and the messages are the demo's own, which only one
    // process plays from the start to the end.
    bool ownsDemoText = !o.consolePath.empty() || !o.messagesPath.empty();
    request.jobs = o.jobs > 0 ? o.jobs : static_cast<int>(cores >= 2 && !ownsDemoText ? cores : 1);
    request.planCount = o.plan;
    request.segmentIndex = o.segment[0];
    request.segmentCount = o.segment[1];
    request.joinCount = o.join;
    request.benchmark = o.benchmark;
    request.verbose = o.verbose;
    request.report = run.report;
    request.program = programPath(argv0);
    request.segmentArguments = {"kavrios-capture",
                                "--size",
                                std::to_string(s.width) + "x" + std::to_string(s.height),
                                "--fps",
                                std::to_string(s.fps),
                                "--crf",
                                std::to_string(s.crf)};
    if (!s.preset.empty())
        request.segmentArguments.insert(request.segmentArguments.end(), {"--preset", s.preset});
    if (o.lossless) request.segmentArguments.push_back("--lossless");
    // The segments compute the whole range, and so the plan, from the same frames.
    for (auto [option, frame] : {std::pair{"--from", o.fromFrame}, {"--to", o.toFrame}}) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(frame));
        if (frame >= 0) request.segmentArguments.insert(request.segmentArguments.end(), {option, text});
    }
    if (!o.inputText.empty())
        request.segmentArguments.insert(request.segmentArguments.end(), {"--input", o.inputText});
    std::string error;
    installStopHandlers();
    if (!startRecording(request, "music/Farroad.mp3", error)) {
        if (stopRequested()) endStopped();
        std::fprintf(stderr, "kavrios-capture: %s\n", error.c_str());
        return CAPTURE_EXIT_FAILED;
    }
    if (recordingRunsWithoutDemo(request)) return runWithoutDemo(request);
    on_exit(endRecordingAtExit, nullptr);
    return -1;
}

int runCapture(const CaptureOptions& o, const char* argv0) {
    run.options = &o;
    // The sound plays on SDL's dummy driver: in time, heard by nobody.
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    std::string error;
    if (!startShots(o.shots, o.shotsDir, error)) return ownFailure(error);
    if (!o.messagesPath.empty() && !startMessageLog(o.messagesPath, error)) return ownFailure(error);
    if (!redirectConsole(o.consolePath, run.report, error)) return ownFailure(error);
    on_exit(checkOwnFilesAtExit, nullptr); // registered first: runs after every other exit action
    // Registered before the benchmark's exit action, so that it runs after it.
    if (isRecording(o)) {
        int code = prepareRecording(o, argv0);
        if (code >= 0) return code;
    }
    std::atexit(finishCapture);

    // The dialog takes the scripted choice as the viewer's clicks.
    if (o.start) {
        if (o.modePosition >= 0) queueHeadlessDialogSelect(o.modePosition);
        if (o.fullscreen) queueHeadlessDialogClick(1001);
        queueHeadlessDialogClick(1);
    } else {
        queueHeadlessDialogClick(2);
    }
    setHeadlessPresentHook(onPresent, nullptr);
    if (!runSetupDialog()) return 0;
    if (o.benchmark) startBenchmark(o.fps, run.report);
    int width = 0, height = 0;
    requestedSize(o, width, height);
    if (width > 0) {
        displaySettings.width = width;
        displaySettings.height = height;
    }
    return playCapturedDemo();
}

} // namespace

int main(int argc, char** argv) {
    // A file that outgrows the size limit (ulimit -f) is a write that fails (EFBIG), reported and
    // undone as a full disk is, rather than a kill without a word. The encoders inherit it and say
    // "File too large" themselves.
    std::signal(SIGXFSZ, SIG_IGN);
    static CaptureOptions options;
    std::string error;
    if (!parseCaptureCommandLine(argc, argv, options, error)) {
        std::fprintf(stderr, "kavrios-capture: %s\n", error.c_str());
        return CAPTURE_EXIT_USAGE;
    }
    if (options.help) {
        printCaptureHelp(stdout);
        return 0;
    }
    if (options.version) {
        std::printf("kavrios-capture %s\n", KAVRIOS_VERSION);
        return 0;
    }
    if (!enterContentFolder(options, error)) {
        std::fprintf(stderr, "kavrios-capture: %s\n", error.c_str());
        return CAPTURE_EXIT_USAGE;
    }
    return runCapture(options, argv[0]);
}
