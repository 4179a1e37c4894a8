// The main loop and the demo clock.
#include "demo/demoloop.h"

#include <cstdio>
#include <cstdlib>

#include "demo/timeline.h"
#include "effects/renderstate.h"
#include "platform/console.h"
#include "platform/messages.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "sound/sound.h"

// Runs the demo pass by pass, taking the demo frame from the millisecond timer and not from a pass
// count, so a slow machine draws fewer passes over the same stretch of time. The globals carry the
// state between the steps: demoStartTime must be set before runDemoLoop is entered, and demoFrame
// must be recomputed before the status lines and the timeline read it. The frame rate is measured
// after the status lines are written, so a new value shows one pass later.
uint32_t demoStartTime = 0;
float demoFrame = 0.0f;
float framesPerSecond = 0.0f;
int32_t fpsPassCount = 0;
uint32_t fpsLastTime = 0;

static MSG loopMessage; // the one record the message pump uses

float computeDemoFrame(uint32_t now, uint32_t start) {
    // A reading 3350 ms after the start gives demo frame 100.
    float elapsed = static_cast<float>(now - start);
    return static_cast<float>(static_cast<double>(elapsed) / DEMO_FRAME_MS);
}

void formatFrameStatus(char* out, size_t size, float frame) {
    std::snprintf(out, size, "FRAME: %2.0f", static_cast<double>(frame));
}

void formatFpsStatus(char* out, size_t size, float fps) {
    std::snprintf(out, size, "FPS  : %2.3f", static_cast<double>(fps));
}

bool measureFrameRate(uint32_t now) {
    ++fpsPassCount;
    // With fpsLastTime still 0, the first measurement reaches back to the timer's own zero, so its
    // rate says little about the demo.
    uint32_t elapsed = now - fpsLastTime;
    if (elapsed <= FPS_INTERVAL_MS) return false;
    framesPerSecond = static_cast<float>(static_cast<double>(fpsPassCount) * 1000.0 / elapsed);
    fpsLastTime = now;
    fpsPassCount = 0;
    return true;
}

// Hands every waiting message to its window; WM_QUIT ends the process. Never waits.
static void pumpMessages() {
    while (PeekMessageA(&loopMessage, nullptr, 0, 0, PM_NOREMOVE)) {
        // The peek has already found a message, so this call does not block.
        if (GetMessageA(&loopMessage, nullptr, 0, 0) == 0) std::exit(1);
        TranslateMessage(&loopMessage);
        DispatchMessageA(&loopMessage);
    }
}

// The longest status line, a float at its maximum, is 46 characters.
void writeStatusLines() {
    char line[64];
    formatFrameStatus(line, sizeof line, demoFrame);
    placeConsoleCursor(1, STATUS_FRAME_ROW);
    writeConsoleLine(line);
    formatFpsStatus(line, sizeof line, framesPerSecond);
    placeConsoleCursor(1, STATUS_FPS_ROW);
    writeConsoleLine(line);
}

void runDemoLoop() {
    while (!quitRequested) {
        pumpMessages();
        demoFrame = computeDemoFrame(timeGetTime(), demoStartTime);
        writeStatusLines();
        clearFrame();
        runTimeline(demoFrame);
        if (demoFrame > DEMO_END_FRAME) {
            shutdownSound();
            destroyGLWindow();
            std::exit(1);
        }
        measureFrameRate(timeGetTime());
        swapGLBuffers();
    }
}
