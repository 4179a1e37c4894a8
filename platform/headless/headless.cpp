// The headless back-end: SDL's offscreen video driver (a real Mesa OpenGL context, no display
// server), the virtual clock, scripted input, the frame sink and the records tests read.
#include "platform/headless/headless.h"

#include <GL/gl.h>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/backend.h"
#include "platform/messages.h"
#include "platform/timer.h"

std::vector<HeadlessMessageBox> headlessMessageBoxes;
std::vector<HeadlessDisplayModeChange> headlessDisplayModeChanges;
uint32_t headlessSwapCount = 0;

static std::atomic<uint32_t> virtualClock{0}; // milliseconds; any thread

struct ScriptedEvent {
    HWND target; // null: the window in front at delivery
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
static std::mutex scriptMutex;              // guards scriptedEvents
static std::condition_variable scriptReady; // signalled when an event is scripted
static std::deque<ScriptedEvent> scriptedEvents;

static NativeEventObserver eventObserver = nullptr; // main thread
static HeadlessFrameSink frameSink = nullptr;       // main thread
static void* frameSinkUser = nullptr;
static std::vector<uint8_t> frameBuffer; // reused for every frame read for the sink
static std::string failStep;             // the step of createGLWindow made to fail, or ""
std::string headlessMessageLogPath;

uint32_t timeGetTime() {
    return virtualClock.load();
}
void setHeadlessClock(uint32_t ms) {
    virtualClock.store(ms);
}
void advanceHeadlessClock(uint32_t ms) {
    virtualClock.fetch_add(ms);
}

void postHeadlessEvent(UINT message, WPARAM wParam, LPARAM lParam, HWND target) {
    {
        std::lock_guard<std::mutex> lock(scriptMutex);
        scriptedEvents.push_back(ScriptedEvent{target, message, wParam, lParam});
    }
    scriptReady.notify_all();
}

void queueHeadlessKey(WPARAM virtualKey) {
    postHeadlessEvent(WM_KEYDOWN, virtualKey, 1);
    postHeadlessEvent(WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
}

void queueHeadlessMouseButton(bool left) {
    postHeadlessEvent(left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, left ? MK_LBUTTON : MK_RBUTTON, 0);
    postHeadlessEvent(left ? WM_LBUTTONUP : WM_RBUTTONUP, 0, 0);
}

void queueHeadlessMouseMove(int x, int y) {
    postHeadlessEvent(WM_MOUSEMOVE, 0, static_cast<LPARAM>((x & 0xFFFF) | ((y & 0xFFFF) << 16)));
}

void queueHeadlessClose() {
    postHeadlessEvent(WM_CLOSE, 0, 0);
}

void setHeadlessFrameSink(HeadlessFrameSink sink, void* user) {
    frameSink = sink;
    frameSinkUser = user;
}

static bool readCurrentFramebuffer(SDL_Window* window, std::vector<uint8_t>& rgba, int& width, int& height) {
    SDL_GL_GetDrawableSize(window, &width, &height);
    rgba.resize(static_cast<size_t>(width) * height * 4);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    return true;
}

bool readHeadlessFramebuffer(std::vector<uint8_t>& rgba, int& width, int& height) {
    rgba.clear();
    width = height = 0;
    SDL_Window* native = SDL_GL_GetCurrentWindow();
    if (!native || SDL_GL_GetCurrentContext() == nullptr) return false;
    return readCurrentFramebuffer(native, rgba, width, height);
}

void setHeadlessMessageLog(const char* path) {
    headlessMessageLogPath = path ? path : "";
}

static void appendToLog(const std::string& line) {
    if (headlessMessageLogPath.empty()) return;
    if (FILE* f = std::fopen(headlessMessageLogPath.c_str(), "a")) {
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

void setHeadlessFailStep(const char* step) {
    failStep = step ? step : "";
}

void resetHeadlessRecords() {
    headlessMessageBoxes.clear();
    headlessDisplayModeChanges.clear();
    headlessSwapCount = 0;
    {
        std::lock_guard<std::mutex> lock(scriptMutex);
        scriptedEvents.clear();
    }
    failStep.clear();
    frameSink = nullptr;
    frameSinkUser = nullptr;
}

void setNativeEventObserver(NativeEventObserver observer) {
    eventObserver = observer;
}

bool backendStepFails(const char* step) {
    return !failStep.empty() && failStep == step;
}

void backendPrepareVideo() {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    // Ctrl-C should end a capture run at once, not turn into a close message.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

bool backendVideoDriverUsable() {
    return true;
}

uint32_t backendWindowFlags(bool fullscreen) {
    return fullscreen ? SDL_WINDOW_BORDERLESS : 0;
}

void backendPlaceWindow(SDL_Window*, int32_t, int32_t, bool) {}

void backendSetDisplayMode(SDL_Window*, int32_t width, int32_t height, int32_t bits) {
    headlessDisplayModeChanges.push_back(HeadlessDisplayModeChange{false, width, height, bits});
    appendToLog("[display mode] set " + std::to_string(width) + "x" + std::to_string(height) + "x" +
                std::to_string(bits));
}

void backendRestoreDisplayMode(SDL_Window*) {
    headlessDisplayModeChanges.push_back(HeadlessDisplayModeChange{true, 0, 0, 0});
    appendToLog("[display mode] restored");
}

int backendSwapInterval() {
    return 0;
}

void backendBeforeSwap(SDL_Window* window) {
    ++headlessSwapCount;
    if (!frameSink) return;
    int width = 0, height = 0;
    readCurrentFramebuffer(window, frameBuffer, width, height);
    frameSink(frameBuffer.data(), width, height, frameSinkUser);
}

// An event can be delivered once it has a window: its own, or the window in front.
static bool deliverable(const ScriptedEvent& e) {
    return e.target || GetForegroundWindow();
}

void backendPumpEvents() {
    // The offscreen driver's own events (window shown, moved...) carry nothing the demo uses.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (eventObserver) eventObserver(&event);
    }
    // Events scripted while no window exists wait, in order, for the first one.
    std::deque<ScriptedEvent> due;
    {
        std::lock_guard<std::mutex> lock(scriptMutex);
        while (!scriptedEvents.empty() && deliverable(scriptedEvents.front())) {
            due.push_back(scriptedEvents.front());
            scriptedEvents.pop_front();
        }
    }
    for (const ScriptedEvent& e : due)
        PostMessageA(e.target ? e.target : GetForegroundWindow(), e.message, e.wParam, e.lParam);
}

void backendWaitEvents() {
    {
        std::unique_lock<std::mutex> lock(scriptMutex);
        scriptReady.wait(lock, [] { return !scriptedEvents.empty() && deliverable(scriptedEvents.front()); });
    }
    backendPumpEvents();
}
