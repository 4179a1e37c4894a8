// kavrios-player-headless: kavrios-player on the headless back-end, for tests and figures. The
// virtual clock moves by one pass (1000/N ms) per presented frame, so frame k after the start
// shows the start's pass + k while playing; the viewer's input is scripted by frame; a trace gives
// what each frame showed; chosen frames are saved with the overlay. Options besides the player's:
//   --fps N            passes a second of the demo clock, and frames of the virtual clock (60)
//   --input LIST       TICK:EVENT items, TICK the presented frame (0 the first after the start-up)
//                      whose input it is: space, left, right, shift+left, shift+right, home,
//                      pageup, pagedown, 1..5, [, ], l, h, f12, escape, close; press:X:Y,
//                      drag:X:Y, release:X:Y (the left button, window coordinates from the top
//                      left); wait-change (waits up to 20 s of real time for a file of the content
//                      to change and be quiet; then that frame reloads it; not at tick 0); sleep:MS
//   --trace FILE       a line per presented frame: tick, pass, demo frame, playing or paused, the
//                      music's position in bytes, the loop, the overlay
//   --screens LIST     saves those ticks' frames as presented (overlay included) as
//                      DIR/screen-TICK.png
//   --screens-dir DIR  (default: the working directory, not the content folder)
// At the end a line on standard error gives the frames presented, the passes drawn, the wall
// time and the processor time (user + system, every thread of the process).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/runin.h"
#include "platform/headless/headless.h"
#include "platform/messages.h"
#include "platform/timer.h"
#include "sound/sound.h"
#include "tools/common/contentfolder.h"
#include "tools/common/imagewrite.h"
#include "tools/player/player.h"

#ifndef KAVRIOS_VERSION
#define KAVRIOS_VERSION "unknown"
#endif

namespace {

const double WAIT_CHANGE_SECONDS = 20.0;

struct ScriptEvent {
    uint64_t tick;
    std::string name;
    int x, y; // press, drag, release
    int ms;   // sleep
};

struct Script {
    PlayerOptions options;
    std::vector<ScriptEvent> input; // by tick, stable
    size_t nextInput = 0;
    std::vector<uint64_t> screens; // ascending
    std::string screensDir;        // absolute: the folder it was started in unless given
    FILE* trace = nullptr;
    uint64_t presented = 0;
    std::vector<uint8_t> rgb;
    std::chrono::steady_clock::time_point started;
};
Script script;

struct KeyName {
    const char* name;
    WPARAM key;
};
const KeyName KEYS[] = {{"space", VK_SPACE},
                        {"left", VK_LEFT},
                        {"right", VK_RIGHT},
                        {"home", VK_HOME},
                        {"pageup", VK_PRIOR},
                        {"pagedown", VK_NEXT},
                        {"[", VK_OEM_4},
                        {"]", VK_OEM_6},
                        {"l", 'L'},
                        {"h", 'H'},
                        {"f12", VK_F1 + 11},
                        {"escape", VK_ESCAPE},
                        {"1", '1'},
                        {"2", '2'},
                        {"3", '3'},
                        {"4", '4'},
                        {"5", '5'}};

const KeyName* findKey(const std::string& name) {
    for (const KeyName& k : KEYS)
        if (name == k.name) return &k;
    return nullptr;
}

bool parseWhole(const std::string& text, int64_t low, int64_t high, int64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12)
        return false;
    value = std::stoll(text);
    return value >= low && value <= high;
}

bool parseEvent(const std::string& item, ScriptEvent& event) {
    std::vector<std::string> parts = splitList(item.c_str(), ':');
    int64_t tick = 0, a = 0, b = 0;
    if (parts.size() < 2 || !parseWhole(parts[0], 0, 1LL << 40, tick)) return false;
    event = ScriptEvent{static_cast<uint64_t>(tick), parts[1], 0, 0, 0};
    const std::string& name = parts[1];
    bool pointer = name == "press" || name == "drag" || name == "release";
    if (pointer)
        return parts.size() == 4 && parseWhole(parts[2], 0, 32767, a) && parseWhole(parts[3], 0, 32767, b) &&
               ((event.x = static_cast<int>(a)), (event.y = static_cast<int>(b)), true);
    if (name == "sleep")
        return parts.size() == 3 && parseWhole(parts[2], 0, 60000, a) && ((event.ms = int(a)), true);
    if (parts.size() != 2) return false;
    if (name == "wait-change") return tick > 0;
    std::string key = name.compare(0, 6, "shift+") == 0 ? name.substr(6) : name;
    return findKey(key) || name == "close";
}

bool applyExtra(const std::string& name, const char* value, std::string& error) {
    if (name == "fps") {
        int64_t fps = 0;
        if (parseWhole(value, 1, 1000, fps)) {
            script.options.rate = static_cast<int>(fps);
            return true;
        }
        error = std::string("--fps needs a whole number from 1 to 1000, not '") + value + "'";
        return false;
    }
    if (name == "input") {
        for (const std::string& item : splitList(value, ',')) {
            ScriptEvent event;
            if (!parseEvent(item, event)) {
                error = "--input needs TICK:EVENT items (see --help), not '" + item + "'";
                return false;
            }
            script.input.push_back(event);
        }
        std::stable_sort(script.input.begin(), script.input.end(),
                         [](const ScriptEvent& a, const ScriptEvent& b) { return a.tick < b.tick; });
        return true;
    }
    if (name == "screens") {
        for (const std::string& item : splitList(value, ',')) {
            int64_t tick = 0;
            if (!parseWhole(item, 0, 1LL << 40, tick)) {
                error = "--screens needs ticks, comma-separated, not '" + item + "'";
                return false;
            }
            script.screens.push_back(static_cast<uint64_t>(tick));
        }
        std::sort(script.screens.begin(), script.screens.end());
        return true;
    }
    if (name == "screens-dir") {
        script.screensDir = absoluteFromWorkingDirectory(value); // the player plays in the content
        return true;
    }
    if (name == "trace") {
        script.trace = std::fopen(value, "w");
        if (script.trace) return true;
        error = std::string(value) + ": cannot be written";
        return false;
    }
    return false;
}

LPARAM pointParam(int x, int y) {
    return static_cast<LPARAM>((x & 0xFFFF) | ((y & 0xFFFF) << 16));
}

void deliver(const ScriptEvent& e) {
    const std::string& name = e.name;
    if (name == "wait-change") {
        std::fprintf(stderr,
                     "kavrios-player: waiting for a change in scene/, texture/ or music/ (tick %llu)\n",
                     static_cast<unsigned long long>(e.tick));
        std::fflush(stderr);
        if (!waitForContentChange(WAIT_CHANGE_SECONDS) && !playerStopSignal()) {
            std::fprintf(stderr, "kavrios-player: no change came within %.0f s\n", WAIT_CHANGE_SECONDS);
            std::fflush(stderr);
            _exit(1);
        }
    } else if (name == "sleep") {
        usleep(static_cast<useconds_t>(e.ms) * 1000);
    } else if (name == "press") {
        postHeadlessEvent(WM_LBUTTONDOWN, MK_LBUTTON, pointParam(e.x, e.y));
    } else if (name == "drag") {
        postHeadlessEvent(WM_MOUSEMOVE, MK_LBUTTON, pointParam(e.x, e.y));
    } else if (name == "release") {
        postHeadlessEvent(WM_LBUTTONUP, 0, pointParam(e.x, e.y));
    } else if (name == "close") {
        queueHeadlessClose();
    } else if (name.compare(0, 6, "shift+") == 0) {
        postHeadlessEvent(WM_KEYDOWN, VK_SHIFT, 1);
        queueHeadlessKey(findKey(name.substr(6))->key);
        postHeadlessEvent(WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001u));
    } else {
        queueHeadlessKey(findKey(name)->key);
    }
}

void saveScreen(const uint8_t* rgba, int width, int height, void*) {
    uint64_t tick = script.presented - 2;
    script.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i)
        for (int c = 0; c < 3; ++c) script.rgb[i * 3 + c] = rgba[i * 4 + c];
    std::string path = script.screensDir + "/screen-" + std::to_string(tick) + ".png";
    std::string error;
    if (!writePng(path.c_str(), width, height, 3, script.rgb.data(), true, &error))
        std::fprintf(stderr, "kavrios-player: %s: %s\n", path.c_str(), error.c_str());
}

void traceFrame(uint64_t tick) {
    if (!script.trace) return;
    const Transport& t = player.transport;
    std::fprintf(script.trace, "tick %llu pass %lld frame %.3f %s music %u loop %lld %lld %s overlay %s\n",
                 static_cast<unsigned long long>(tick), static_cast<long long>(t.pass),
                 static_cast<double>(passDemoFrame(t.pass, t.rate)), t.playing ? "playing" : "paused",
                 getMusicPosition(), static_cast<long long>(t.loopIn), static_cast<long long>(t.loopOut),
                 t.looping ? "on" : "off", player.overlayShown ? "shown" : "hidden");
    std::fflush(script.trace);
}

// At every swap: the trace and the screen of the frame presented, the clock moved by one pass, and
// the input of the next frame handed over.
void onPresent(void*) {
    ++script.presented;
    bool loading = script.presented == 1; // the start-up presents the loading picture once
    if (!loading) {
        uint64_t tick = script.presented - 2;
        traceFrame(tick);
        bool screen = std::binary_search(script.screens.begin(), script.screens.end(), tick);
        setHeadlessFrameSink(screen ? saveScreen : nullptr, nullptr);
    }
    setHeadlessClock(
        static_cast<uint32_t>(script.presented * 1000 / static_cast<uint64_t>(script.options.rate)));
    uint64_t next = script.presented - 1;
    while (script.nextInput < script.input.size() && script.input[script.nextInput].tick <= next)
        deliver(script.input[script.nextInput++]);
}

void reportAtExit() {
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - script.started).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::fprintf(stderr,
                 "kavrios-player-headless: %llu frames presented, %llu passes drawn, %.1f s (%.1f passes a "
                 "second), %.2f s of processor time\n",
                 static_cast<unsigned long long>(script.presented > 0 ? script.presented - 1 : 0),
                 static_cast<unsigned long long>(player.drawnPasses), wall,
                 wall > 0 ? static_cast<double>(player.drawnPasses) / wall : 0.0, cpu);
}

} // namespace

int main(int argc, char** argv) {
    static const std::vector<OptionDef> extra = {
        {"fps", true}, {"input", true}, {"trace", true}, {"screens", true}, {"screens-dir", true}};
    std::string error;
    if (!parsePlayerCommandLine(argc, argv, extra, applyExtra, script.options, error)) {
        std::fprintf(stderr, "kavrios-player: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (script.options.help) {
        std::printf("usage: kavrios-player-headless [OPTIONS]\n\n"
                    "kavrios-player on the headless back-end, scripted (see the comment at the top of\n"
                    "tools/player/headless_main.cpp and the README).\n\noptions:\n");
        printPlayerOptionsHelp();
        std::printf("  --fps N, --input LIST, --trace FILE, --screens LIST, --screens-dir DIR\n");
        return 0;
    }
    if (script.options.version) {
        std::printf("kavrios-player-headless %s\n", KAVRIOS_VERSION);
        return 0;
    }
    if (script.screensDir.empty()) script.screensDir = absoluteFromWorkingDirectory(".");
    script.options.virtualClock = true;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setHeadlessPresentHook(onPresent, nullptr);
    script.started = std::chrono::steady_clock::now();
    int code = runPlayer(script.options);
    reportAtExit();
    if (script.trace) std::fclose(script.trace);
    return code;
}
