// The demo's start-up and its ways out on the headless back-end, for the tests of what its console
// does not show:
//   demo_startup_helper CONTENT LOG MODE
// runs runDemo() in the folder CONTENT with the setup dialog answered (320x240x16, fullscreen,
// Start), every pixel skipped, a virtual clock that moves 1000 ms at every presented frame, and a
// music start that takes 5000 ms of that clock. LOG receives one line for each of these, in order:
//   present FRAME cull on|off   a presented frame: demoFrame ("%.3f") and whether faces are culled
//   sound shut down             the demo calls shutdownSound
//   [display mode] ...          the display mode is switched or restored (the back-end's own log)
// MODE: "end" plays to the end of the timeline; "quit" sets the quit flag while the first frame
// past demo frame 50 is presented; "oldbass" has the audio library report version 1.4.
// The exit code is the demo's. The helper ends itself after 60 s (SIGALRM).
//
// playMusicTrack and shutdownSound are the sound library's, wrapped at link time (ld --wrap) to
// take the music's 5000 ms and to log the shutdown.
#include <GL/gl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo/demoloop.h"
#include "demo/startup.h"
#include "platform/dialog.h"
#include "platform/headless/headless.h"
#include "platform/window.h"
#include "sound/bass.h"

namespace {

const uint32_t FRAME_MS = 1000;       // the clock's step at every presented frame
const uint32_t MUSIC_START_MS = 5000; // how long starting the music takes
const float QUIT_AFTER_FRAME = 50.0f; // "quit": the flag is set at the first frame past this

std::string logPath;
bool quitMode = false;

void logLine(const std::string& line) {
    if (FILE* log = std::fopen(logPath.c_str(), "a")) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fclose(log);
    }
}

void onPresent(void*) {
    char line[64];
    std::snprintf(line, sizeof line, "present %.3f cull %s", static_cast<double>(demoFrame),
                  glIsEnabled(GL_CULL_FACE) ? "on" : "off");
    logLine(line);
    if (quitMode && demoFrame > QUIT_AFTER_FRAME) quitRequested = 1;
    advanceHeadlessClock(FRAME_MS);
}

} // namespace

extern "C" {
bool __real__Z14playMusicTracki(int32_t index);
void __real__Z13shutdownSoundv();

bool __wrap__Z14playMusicTracki(int32_t index) {
    bool started = __real__Z14playMusicTracki(index);
    advanceHeadlessClock(MUSIC_START_MS);
    return started;
}

void __wrap__Z13shutdownSoundv() {
    logLine("sound shut down");
    __real__Z13shutdownSoundv();
}
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: demo_startup_helper CONTENT LOG end|quit|oldbass\n");
        return 2;
    }
    alarm(60);
    logPath = argv[2];
    std::string mode = argv[3];
    quitMode = mode == "quit";
    if (mode == "oldbass") bassOverrideVersion(1 + 4 * 65536);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(argv[1]) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    setHeadlessMessageLog(logPath.c_str());
    setHeadlessPixelSkip(true);
    setHeadlessPresentHook(onPresent, nullptr);
    queueHeadlessDialogSelect(0);
    queueHeadlessDialogClick(SETUP_FULLSCREEN);
    queueHeadlessDialogClick(SETUP_START);
    return runDemo();
}
