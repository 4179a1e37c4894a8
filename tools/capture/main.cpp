// kavrios-capture: the demo on the headless back-end. The setup dialog is answered from the command
// line, the virtual clock moves by one frame time per presented frame, input is scripted at chosen
// demo frames, chosen frames are saved as PNGs or the demo is recorded into a video file or a PNG
// folder (-o, --png), and --benchmark measures the passes of each timeline block. The option table
// below is the whole command line; runCapture is the run itself.
#include <GL/gl.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/demoloop.h"
#include "demo/startup.h"
#include "demo/timeline.h"
#include "platform/dialog.h"
#include "platform/headless/headless.h"
#include "platform/messages.h"
#include "platform/timer.h"
#include "tools/capture/recording.h"
#include "tools/capture/segments.h"
#include "tools/common/args.h"
#include "tools/common/pngwrite.h"

#ifndef KAVRIOS_VERSION
#define KAVRIOS_VERSION "unknown"
#endif

namespace {

const int EXIT_USAGE = 2;
const int32_t MAX_SIDE = 16384; // larger windows than this are refused rather than half-made
const int32_t MAX_FPS = 10000;
const int32_t RECORDING_WIDTH = 1920, RECORDING_HEIGHT = 1080; // -o and --png without --size
const int32_t MAX_JOBS = 64;

// Scripted window input: one event delivered before the first pass whose demo frame is at least
// frame.
enum InputKind { INPUT_ESCAPE, INPUT_CLOSE, INPUT_LEFT_CLICK, INPUT_RIGHT_CLICK, INPUT_KEY, INPUT_MOVE };
struct InputEvent {
    float frame;
    InputKind kind;
};
struct InputName {
    const char* name;
    InputKind kind;
};
const InputName INPUT_NAMES[] = {{"escape", INPUT_ESCAPE},     {"close", INPUT_CLOSE},
                                 {"lclick", INPUT_LEFT_CLICK}, {"rclick", INPUT_RIGHT_CLICK},
                                 {"key", INPUT_KEY},           {"move", INPUT_MOVE}};

struct CaptureOptions {
    bool start = true;         // --dialog start (true) or exit
    int32_t modePosition = -1; // list item picked in the dialog; -1 keeps its default
    bool fullscreen = false;   // the Fullscreen button pressed before Start
    int32_t width = 0;         // --size; 0 keeps the chosen mode's size
    int32_t height = 0;
    int32_t fps = 60;              // presented frames per second of virtual time
    std::vector<InputEvent> input; // sorted by frame, stable
    std::vector<int32_t> shots;    // demo frames, ascending, no repeats
    std::string shotsDir = ".";
    std::string consolePath;  // "" discards the console
    std::string messagesPath; // "" writes message boxes to standard error
    bool benchmark = false;
    bool help = false;
    bool version = false;
    // Recording (-o FILE or --png DIR); the rest apply only to it.
    std::string outputPath;            // -o: a .mp4 or .mkv file
    std::string pngDir;                // --png: a folder of PNG frames
    int32_t crf = 18;                  // --crf: H.264 quality
    bool lossless = false;             // --lossless: FFV1 and FLAC in .mkv
    float fromFrame = -1.0f;           // --from: demo frame; -1 from the start
    float toFrame = -1.0f;             // --to: demo frame; -1 to the end
    int32_t jobs = 0;                  // --jobs: segment processes; 0 chooses for the machine
    int64_t segment[3] = {-1, -1, -1}; // --segment FIRST:END:BASE, given to segment processes
    std::string inputText;             // --input as given, handed on to segment processes
    std::vector<std::string> given;    // names of the options given, for the checks across options
};

// --- Option table ---

typedef bool (*ApplyOption)(const char* value, CaptureOptions& options, std::string& error);

bool applyDialog(const char* value, CaptureOptions& o, std::string& error) {
    std::vector<std::string> parts = splitList(value, ':');
    if (parts.size() == 1 && parts[0] == "exit") {
        o.start = false;
        return true;
    }
    error = std::string("--dialog needs start[:POSITION][:fullscreen] or exit, not '") + value + "'";
    if (parts[0] != "start" || parts.size() > 3) return false;
    o.start = true;
    for (size_t i = 1; i < parts.size(); ++i) {
        int32_t position = 0;
        if (parts[i] == "fullscreen" && i == parts.size() - 1)
            o.fullscreen = true;
        else if (i == 1 && parseInt32(parts[i].c_str(), position) && position >= 0 && position <= 11)
            o.modePosition = position;
        else
            return false;
    }
    return true;
}

bool applySize(const char* value, CaptureOptions& o, std::string& error) {
    if (parseSize(value, MAX_SIDE, o.width, o.height)) return true;
    error = std::string("--size needs WIDTHxHEIGHT from 1 to ") + std::to_string(MAX_SIDE) + ", not '" +
            value + "'";
    return false;
}

// A whole number from low to high for option.
bool applyWholeNumber(int32_t& field, const char* value, const char* option, int32_t low, int32_t high,
                      std::string& error) {
    if (parseInt32(value, field) && field >= low && field <= high) return true;
    error = std::string(option) + " needs a whole number from " + std::to_string(low) + " to " +
            std::to_string(high) + ", not '" + value + "'";
    return false;
}

bool applyFps(const char* value, CaptureOptions& o, std::string& error) {
    return applyWholeNumber(o.fps, value, "--fps", 1, MAX_FPS, error);
}

bool applyInput(const char* value, CaptureOptions& o, std::string& error) {
    for (const std::string& item : splitList(value, ',')) {
        size_t colon = item.find(':');
        float frame = 0.0f;
        const InputName* found = nullptr;
        if (colon != std::string::npos && parseFrame(item.substr(0, colon).c_str(), frame) && frame >= 0.0f)
            for (const InputName& n : INPUT_NAMES)
                if (item.compare(colon + 1, std::string::npos, n.name) == 0) found = &n;
        if (!found) {
            error = "--input needs FRAME:EVENT items with EVENT escape, close, lclick, rclick, key or move, "
                    "not '" +
                    item + "'";
            return false;
        }
        o.input.push_back(InputEvent{frame, found->kind});
    }
    std::stable_sort(o.input.begin(), o.input.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
    return true;
}

bool applyShots(const char* value, CaptureOptions& o, std::string& error) {
    for (const std::string& item : splitList(value, ',')) {
        int32_t frame = 0;
        if (!parseInt32(item.c_str(), frame) || frame < 0) {
            error = "--shots needs whole demo frames from 0 up, comma-separated, not '" + item + "'";
            return false;
        }
        o.shots.push_back(frame);
    }
    std::sort(o.shots.begin(), o.shots.end());
    o.shots.erase(std::unique(o.shots.begin(), o.shots.end()), o.shots.end());
    return true;
}

bool applyCrf(const char* value, CaptureOptions& o, std::string& error) {
    return applyWholeNumber(o.crf, value, "--crf", 0, 51, error);
}
bool applyLossless(const char*, CaptureOptions& o, std::string&) {
    return o.lossless = true;
}
bool applyFrame(float& field, const char* value, const char* option, std::string& error) {
    if (parseFrame(value, field) && field >= 0.0f) return true;
    error = std::string(option) + " needs a demo frame from 0 up, not '" + value + "'";
    return false;
}
bool applyFrom(const char* v, CaptureOptions& o, std::string& e) {
    return applyFrame(o.fromFrame, v, "--from", e);
}
bool applyTo(const char* v, CaptureOptions& o, std::string& e) {
    return applyFrame(o.toFrame, v, "--to", e);
}
bool applyJobs(const char* value, CaptureOptions& o, std::string& error) {
    return applyWholeNumber(o.jobs, value, "--jobs", 1, MAX_JOBS, error);
}
bool applySegment(const char* value, CaptureOptions& o, std::string& error) {
    std::vector<std::string> parts = splitList(value, ':');
    int32_t n[3] = {0, 0, 0};
    bool ok = parts.size() == 3;
    for (size_t i = 0; ok && i < 3; ++i) ok = parseInt32(parts[i].c_str(), n[i]) && n[i] >= 0;
    if (ok && n[0] < n[1] && n[2] <= n[0]) {
        for (int i = 0; i < 3; ++i) o.segment[i] = n[i];
        return true;
    }
    error =
        std::string("--segment needs FIRST:END:BASE passes with BASE <= FIRST < END, not '") + value + "'";
    return false;
}
bool applyBenchmark(const char*, CaptureOptions& o, std::string&) {
    return o.benchmark = true;
}
bool applyHelp(const char*, CaptureOptions& o, std::string&) {
    return o.help = true;
}
bool applyVersion(const char*, CaptureOptions& o, std::string&) {
    return o.version = true;
}

struct Option {
    const char* name;  // without the leading "--"
    const char* value; // what the value looks like; null for an option without one
    const char* help;
    ApplyOption apply;                           // null for a path option
    std::string CaptureOptions::*path = nullptr; // a path option: the field its non-empty value goes to
};

const Option OPTIONS[] = {
    {"dialog", "start[:POSITION][:fullscreen]|exit",
     "Answers the setup dialog: Start (default) with list item POSITION 0..11 (default 9,\n"
     "      640x480 32bit) and optionally Fullscreen, or Exit.",
     applyDialog},
    {"size", "WxH", "Renders at this window size instead of the chosen mode's.", applySize},
    {"fps", "N", "Presented frames per second: each moves the virtual clock 1000/N ms (default 60).",
     applyFps},
    {"input", "LIST",
     "Window input, comma-separated FRAME:EVENT items, EVENT one of escape, close, lclick,\n"
     "      rclick, key, move; delivered before the first pass whose demo frame is at least FRAME.",
     applyInput},
    {"shots", "LIST",
     "Saves the first frame presented at or after each demo frame of LIST (whole numbers) as\n"
     "      DIR/FRAME.png, 8-bit RGB, top row first. The loading picture is presented at frame 0.",
     applyShots},
    {"shots-dir", "DIR", "Where --shots go (default: the working directory); made if missing.", nullptr,
     &CaptureOptions::shotsDir},
    {"console", "FILE",
     "Writes the demo's console output to FILE, byte for byte; - is standard output (default:\n"
     "      discarded).",
     nullptr, &CaptureOptions::consolePath},
    {"messages", "FILE", "Writes one line per message box to FILE (default: standard error).", nullptr,
     &CaptureOptions::messagesPath},
    {"output", "FILE",
     "Records the demo into FILE (-o FILE for short): .mp4 is H.264 (yuv420p) with AAC sound,\n"
     "      .mkv the same or, with --lossless, FFV1 with FLAC. Encoded by ffmpeg. Exits 0 once the\n"
     "      file is complete (the demo's own exit code is printed); the file appears only then.",
     nullptr, &CaptureOptions::outputPath},
    {"png", "DIR",
     "Records the demo as DIR/frame-000000.png... (8-bit RGB) with DIR/soundtrack.flac; DIR\n"
     "      must not exist or be empty, and appears only once complete.",
     nullptr, &CaptureOptions::pngDir},
    {"crf", "N", "H.264 quality of -o, 0 (best) to 51 (default 18).", applyCrf},
    {"lossless", nullptr, "With -o FILE.mkv: lossless FFV1 video and FLAC sound.", applyLossless},
    {"from", "FRAME",
     "Records from the first frame at or after this demo frame; the demo still runs from its\n"
     "      start, drawing nothing before it, so the picture is the one a whole recording has.",
     applyFrom},
    {"to", "FRAME", "Records up to the last frame at or before this demo frame, then stops the demo.",
     applyTo},
    {"jobs", "N",
     "Records in N processes side by side, each a segment of about equal cost, joined\n"
     "      without re-encoding (default: one per two cores, two llvmpipe threads each; one below\n"
     "      four cores).",
     applyJobs},
    {"segment", "FIRST:END:BASE",
     "Used by --jobs: records passes FIRST to END-1 only, numbering PNG frames from BASE.", applySegment},
    {"benchmark", nullptr,
     "Prints the start-up time, the peak memory and, per timeline block, the median and 99th\n"
     "      percentile pass time and the frames per second; when recording, also the wall time\n"
     "      and each stage's share (demo work, render, read-back, pipe, encode).",
     applyBenchmark},
    {"help", nullptr, "Prints this help.", applyHelp},
    {"version", nullptr, "Prints the version.", applyVersion},
};

void printHelp() {
    std::printf(
        "usage: kavrios-capture [OPTIONS]\n\n"
        "       kavrios-capture -o FILE | --png DIR [--size WxH] [--fps N] [--from F] [--to F] ...\n\n"
        "Runs the Kavrios demo with no display, reading scene/, texture/ and music/ from the\n"
        "working directory. The exit code is the demo's own: 0, 1 (the demo ended or was\n"
        "quit), 217 (a scene file could not be read); 2 for a bad command line. When\n"
        "recording (-o, --png; default 1920x1080 at 60 fps), 0 when the recording is complete,\n"
        "1 when it failed.\n\noptions:\n");
    for (const Option& option : OPTIONS) {
        std::string synopsis =
            std::string(std::strcmp(option.name, "output") ? "--" : "-o, --") + option.name;
        if (option.value) synopsis += std::string(" ") + option.value;
        std::printf("  %s\n      %s\n", synopsis.c_str(), option.help);
    }
}

bool wasGiven(const CaptureOptions& o, const char* name) {
    return std::find(o.given.begin(), o.given.end(), name) != o.given.end();
}

bool isRecording(const CaptureOptions& o) {
    return !o.outputPath.empty() || !o.pngDir.empty();
}

// The window size the run asks for: --size, else 1920x1080 when recording; 0x0 keeps the chosen
// mode's.
void requestedSize(const CaptureOptions& o, int& width, int& height) {
    width = o.width > 0 ? o.width : isRecording(o) ? RECORDING_WIDTH : 0;
    height = o.width > 0 ? o.height : isRecording(o) ? RECORDING_HEIGHT : 0;
}

std::string frameText(float frame) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(frame));
    return text;
}

// The rules between options: the recording options need -o or --png, and fit together.
bool checkOptionsTogether(const CaptureOptions& o, std::string& error) {
    bool recording = isRecording(o);
    if (!o.outputPath.empty() && !o.pngDir.empty()) {
        error = "-o and --png: record into one of them";
        return false;
    }
    for (const char* name : {"crf", "lossless", "from", "to", "jobs", "segment"})
        if (!recording && wasGiven(o, name)) {
            error = std::string("--") + name + " needs -o FILE or --png DIR";
            return false;
        }
    if (recording && wasGiven(o, "shots")) {
        error = "--shots and -o or --png: a recording keeps every frame already";
        return false;
    }
    if (o.lossless && !o.pngDir.empty()) {
        error = "--lossless is for -o FILE.mkv; PNG frames are lossless already";
        return false;
    }
    if (o.fromFrame >= 0 && o.toFrame >= 0 && o.fromFrame > o.toFrame) {
        error = "--from " + frameText(o.fromFrame) + " is after --to " + frameText(o.toFrame);
        return false;
    }
    return true;
}

// Sets a path option's field; an empty path is refused.
bool applyPath(const Option& option, const char* value, CaptureOptions& o, std::string& error) {
    if (*value) {
        o.*option.path = value;
        return true;
    }
    error = (std::strcmp(option.name, "output") ? std::string("--") + option.name : std::string("-o")) +
            " needs a path";
    return false;
}

// Fills options from the command line; false with a one-line message in error.
bool parseCommandLine(int argc, char** argv, CaptureOptions& options, std::string& error) {
    // "-o FILE" is the short form of "--output FILE" (before a "--" only).
    std::vector<char*> arguments(argv, argv + argc);
    static char outputOption[] = "--output";
    for (size_t i = 1; i < arguments.size() && std::strcmp(arguments[i], "--") != 0; ++i)
        if (std::strcmp(arguments[i], "-o") == 0) arguments[i] = outputOption;
    std::vector<OptionDef> defs;
    for (const Option& option : OPTIONS) defs.push_back(OptionDef{option.name, option.value != nullptr});
    ParsedArgs args;
    if (!parseArgs(static_cast<int>(arguments.size()), arguments.data(), 1, defs, args, error)) return false;
    if (!args.positional.empty()) {
        error = std::string("unexpected argument '") + args.positional[0] + "'";
        return false;
    }
    options.help = args.help;
    for (const auto& [name, value] : args.options) {
        options.given.push_back(name);
        if (name == "input")
            options.inputText += (options.inputText.empty() ? "" : ",") + std::string(value ? value : "");
        for (const Option& option : OPTIONS) {
            if (name != option.name) continue;
            const char* text = value ? value : "";
            if (!(option.path ? applyPath(option, text, options, error) : option.apply(text, options, error)))
                return false;
        }
    }
    return checkOptionsTogether(options, error);
}

// --- The run ---

using Clock = std::chrono::steady_clock;

// Pass times of one timeline block, in milliseconds.
struct BlockTimes {
    std::vector<float> passes;
};

// Everything the present hook and the exit action work with. The demo ends the process from
// inside its loop, so this lives for the whole run.
struct CaptureRun {
    const CaptureOptions* options = nullptr;
    uint64_t presented = 0;   // frames presented so far, the loading picture included
    size_t nextShot = 0;      // first shot of options->shots not yet saved
    size_t nextInput = 0;     // first event of options->input not yet delivered
    std::vector<uint8_t> rgb; // a shot's pixels, top row first
    FILE* report = nullptr;   // the real standard output, for the benchmark
    Clock::time_point startTime, lastPresent, loadingPresent, firstDemoFrame;
    BlockTimes blocks[TIMELINE_BLOCK_COUNT];
    BlockTimes whole;
};
CaptureRun run;

const char* const BLOCK_NAMES[TIMELINE_BLOCK_COUNT] = {"first scene", "particle fountain", "second scene",
                                                       "title overlays", "closing images"};

// The frame sink, set only for frames that a shot is waiting for: saves the frame under the name
// of every shot it is the first frame for.
void saveShot(const uint8_t* rgba, int width, int height, void*) {
    const std::vector<int32_t>& shots = run.options->shots;
    run.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = rgba + static_cast<size_t>(height - 1 - y) * width * 4;
        uint8_t* to = run.rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x, from += 4, to += 3) to[0] = from[0], to[1] = from[1], to[2] = from[2];
    }
    while (run.nextShot < shots.size() && static_cast<double>(shots[run.nextShot]) <= demoFrame) {
        std::string path = run.options->shotsDir + "/" + std::to_string(shots[run.nextShot]) + ".png";
        if (!writePng(path.c_str(), width, height, 3, run.rgb.data(), false)) {
            std::fprintf(stderr, "kavrios-capture: %s: cannot write the picture\n", path.c_str());
        }
        ++run.nextShot;
    }
}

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

// Times the pass that presents this frame (GL work finished) under every block it ran.
void timePass(Clock::time_point now) {
    float ms = std::chrono::duration<float, std::milli>(now - run.lastPresent).count();
    run.whole.passes.push_back(ms);
    for (int b = 0; b < TIMELINE_BLOCK_COUNT; ++b)
        if (timelineBlockRuns(static_cast<TimelineBlock>(b), demoFrame)) run.blocks[b].passes.push_back(ms);
}

// At every buffer swap: the benchmark's timing, the shots due, the virtual clock moved by one
// frame, and the input due before the next pass.
void onPresent(void*) {
    const CaptureOptions& o = *run.options;
    ++run.presented;
    bool loadingPicture = run.presented == 1; // start-up presents it once, before the demo clock runs
    recordFrameIfKept(run.presented);

    if (o.benchmark) {
        glFinish();
        Clock::time_point now = Clock::now();
        if (loadingPicture)
            run.loadingPresent = now;
        else if (run.presented == 2)
            run.firstDemoFrame = now;
        else
            timePass(now);
        run.lastPresent = now;
    }

    // A recording sets the sink itself (it and shots never go together).
    bool shotDue = run.nextShot < o.shots.size() && static_cast<double>(o.shots[run.nextShot]) <= demoFrame;
    if (!o.shots.empty()) setHeadlessFrameSink(shotDue ? saveShot : nullptr, nullptr);

    // Exact frame times: frame k of the run is shown at k * 1000 / fps ms, rounded down.
    setHeadlessClock(static_cast<uint32_t>(run.presented * 1000 / static_cast<uint64_t>(o.fps)));

    // The next pass's demo frame: 0 for the first one (the clock starts right before it).
    float next = loadingPicture ? 0.0f : computeDemoFrame(timeGetTime(), demoStartTime);
    while (run.nextInput < o.input.size() && o.input[run.nextInput].frame <= next)
        queueInput(o.input[run.nextInput++].kind);
}

float percentile(std::vector<float> values, double fraction) {
    if (values.empty()) return 0.0f;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void printBlock(const char* name, const BlockTimes& times) {
    double total = 0.0;
    for (float ms : times.passes) total += ms;
    if (times.passes.empty()) {
        std::fprintf(run.report, "  %-18s %8s\n", name, "no passes");
        return;
    }
    std::fprintf(run.report, "  %-18s %8zu %10.2f %10.2f %10.1f\n", name, times.passes.size(),
                 percentile(times.passes, 0.5), percentile(times.passes, 0.99),
                 total > 0.0 ? 1000.0 * static_cast<double>(times.passes.size()) / total : 0.0);
}

// Runs when the process ends, however the demo ended: the shots that were never taken are named,
// then the benchmark's figures.
void finishCapture() {
    if (!run.options) return;
    const std::vector<int32_t>& shots = run.options->shots;
    if (run.nextShot < shots.size())
        std::fprintf(stderr, "kavrios-capture: no frame was presented at or after demo frame %d%s\n",
                     static_cast<int>(shots[run.nextShot]),
                     run.nextShot + 1 < shots.size() ? " and the later shots" : "");
    if (!run.options->benchmark || !run.report) return;
    auto ms = [](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(t - run.startTime).count();
    };
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(run.report, "kavrios-capture benchmark: %dx%d, the virtual clock at %d frames per second\n",
                 displaySettings.width, displaySettings.height, run.options->fps);
    if (run.presented >= 2)
        std::fprintf(run.report,
                     "start-up: %.1f ms from Start to the first demo frame (loading picture at %.1f ms)\n",
                     ms(run.firstDemoFrame), ms(run.loadingPresent));
    else
        std::fprintf(run.report, "start-up: the demo presented no frame of its own\n");
    std::fprintf(run.report, "peak memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::fprintf(run.report, "  %-18s %8s %10s %10s %10s\n", "block", "passes", "median ms", "p99 ms",
                 "frames/s");
    for (int b = 0; b < TIMELINE_BLOCK_COUNT; ++b) printBlock(BLOCK_NAMES[b], run.blocks[b]);
    printBlock("whole demo", run.whole);
    std::fflush(run.report);
}

// Makes dir and its missing parents; false with errno set when one cannot be made.
bool makeFolders(const std::string& dir) {
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        std::string part = dir.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

int toolError(const std::string& what) {
    std::fprintf(stderr, "kavrios-capture: %s\n", what.c_str());
    return EXIT_USAGE;
}

// Sends the process's standard output, where the demo writes its console, to path (nowhere for "",
// left as it is for "-"), keeping the real one for the tool's own report. False with errno set when
// path cannot be opened.
bool redirectConsole(const std::string& path) {
    std::fflush(stdout);
    if (path == "-") {
        run.report = stdout;
        return true;
    }
    int target =
        open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (target < 0) return false;
    int saved = dup(STDOUT_FILENO);
    if (saved >= 0) run.report = fdopen(saved, "w");
    dup2(target, STDOUT_FILENO);
    close(target);
    return true;
}

// The process's own path, for the segment processes of --jobs.
std::string programPath(const char* argv0) {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return argv0;
    path[length] = '\0';
    return path;
}

// Ends a recording however the process ends; the recording's exit code replaces the demo's.
void endRecordingAtExit(int status, void*) {
    int code = endRecording(status);
    if (code >= 0) _exit(code);
}

void onInterrupt(int) {
    recordingInterrupted = 1;
    segmentsInterrupted = 1;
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
    requestedSize(o, s.width, s.height);
    s.fps = o.fps;
    request.fromFrame = o.fromFrame;
    request.toFrame = o.toFrame;
    unsigned cores = usableCores();
    // Few llvmpipe threads give the most frames per core: one process per two cores. Below four
    // cores the encoder leaves no core to spare, and one process measured as fast.
    request.jobs = o.jobs > 0 ? o.jobs : static_cast<int>(cores >= 4 ? cores / 2 : 1);
    request.segmentFirst = o.segment[0];
    request.segmentEnd = o.segment[1];
    request.segmentBase = o.segment[2];
    request.benchmark = o.benchmark;
    request.report = run.report ? run.report : stdout;
    request.program = programPath(argv0);
    request.segmentArguments = {"kavrios-capture",
                                "--size",
                                std::to_string(s.width) + "x" + std::to_string(s.height),
                                "--fps",
                                std::to_string(s.fps),
                                "--crf",
                                std::to_string(s.crf)};
    if (o.lossless) request.segmentArguments.push_back("--lossless");
    if (!o.inputText.empty())
        request.segmentArguments.insert(request.segmentArguments.end(), {"--input", o.inputText});
    std::string error;
    if (!startRecording(request, "music/Farroad.mp3", error)) {
        std::fprintf(stderr, "kavrios-capture: %s\n", error.c_str());
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    if (recordingUsesSegments(request)) return runSegmentedRecording(request);
    on_exit(endRecordingAtExit, nullptr);
    return -1;
}

int runCapture(const CaptureOptions& o, const char* argv0) {
    run.options = &o;
    // The sound plays on SDL's dummy driver: in time, heard by nobody.
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    if (!o.shots.empty() && !makeFolders(o.shotsDir))
        return toolError(o.shotsDir + ": " + std::strerror(errno));
    if (!o.messagesPath.empty()) {
        // The log collects this run's boxes only.
        FILE* log = std::fopen(o.messagesPath.c_str(), "w");
        if (!log) return toolError(o.messagesPath + ": " + std::strerror(errno));
        std::fclose(log);
        setHeadlessMessageLog(o.messagesPath.c_str());
    }
    if (!redirectConsole(o.consolePath)) return toolError(o.consolePath + ": " + std::strerror(errno));
    // Registered before the benchmark's exit action, so that it runs after it.
    if (isRecording(o)) {
        int code = prepareRecording(o, argv0);
        if (code >= 0) return code;
    }
    if (o.benchmark) {
        run.whole.passes.reserve(static_cast<size_t>(o.fps) * 270);
        for (BlockTimes& b : run.blocks) b.passes.reserve(static_cast<size_t>(o.fps) * 270);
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
    run.startTime = Clock::now();
    int width = 0, height = 0;
    requestedSize(o, width, height);
    if (width > 0) {
        displaySettings.width = width;
        displaySettings.height = height;
    }
    return playDemo();
}

} // namespace

int main(int argc, char** argv) {
    static CaptureOptions options;
    std::string error;
    if (!parseCommandLine(argc, argv, options, error)) return toolError(error);
    if (options.help) {
        printHelp();
        return 0;
    }
    if (options.version) {
        std::printf("kavrios-capture %s\n", KAVRIOS_VERSION);
        return 0;
    }
    return runCapture(options, argv[0]);
}
