// The headless back-end: SDL's offscreen video driver (a real Mesa OpenGL context, no display
// server), the virtual clock, scripted input, the frame sink and the records tests read.
#include "platform/headless/headless.h"

#include <GL/gl.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/backend.h"
#include "platform/dialogwindow.h"
#include "platform/messages.h"
#include "platform/timer.h"

std::vector<HeadlessMessageBox> headlessMessageBoxes;
std::vector<HeadlessDisplayModeChange> headlessDisplayModeChanges;
uint32_t headlessSwapCount = 0;
HeadlessFrameTiming headlessFrameTiming{};

static std::atomic<uint32_t> virtualClock{0}; // milliseconds; any thread

enum ScriptedKind { SCRIPTED_MESSAGE, SCRIPTED_DIALOG_CLICK, SCRIPTED_DIALOG_SELECT };

struct ScriptedEvent {
    ScriptedKind kind;
    HWND target; // messages: null for the window in front at delivery
    UINT message;
    WPARAM wParam; // dialog events: the control identifier
    LPARAM lParam; // dialog selection: the list position
};
static std::mutex scriptMutex;              // guards scriptedEvents
static std::condition_variable scriptReady; // signalled when an event is scripted
static std::deque<ScriptedEvent> scriptedEvents;

static HeadlessFrameSink frameSink = nullptr; // main thread
static void* frameSinkUser = nullptr;
static HeadlessPresentHook presentHook = nullptr; // main thread
static void* presentHookUser = nullptr;
static std::vector<uint8_t> frameBuffer;                     // reused for every frame read for the sink
static HeadlessPixelOrder pixelOrder = HEADLESS_PIXELS_RGBA; // main thread
static bool skipPixels = false;                              // main thread
static std::string failStep;                                 // the step of createGLWindow made to fail, or ""
std::string headlessMessageLogPath;
int headlessMessageLogError = 0;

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
        scriptedEvents.push_back(ScriptedEvent{SCRIPTED_MESSAGE, target, message, wParam, lParam});
    }
    scriptReady.notify_all();
}

static void postDialogEvent(ScriptedKind kind, int controlId, int position) {
    {
        std::lock_guard<std::mutex> lock(scriptMutex);
        scriptedEvents.push_back(ScriptedEvent{kind, nullptr, 0, static_cast<WPARAM>(controlId), position});
    }
    scriptReady.notify_all();
}

void queueHeadlessDialogSelect(int position) {
    postDialogEvent(SCRIPTED_DIALOG_SELECT, 0, position);
}

void queueHeadlessDialogClick(int controlId) {
    postDialogEvent(SCRIPTED_DIALOG_CLICK, controlId, 0);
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

void setHeadlessPresentHook(HeadlessPresentHook hook, void* user) {
    presentHook = hook;
    presentHookUser = user;
}

static double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static void readCurrentFramebuffer(SDL_Window* window, std::vector<uint8_t>& pixels, int& width,
                                   int& height) {
    SDL_GL_GetDrawableSize(window, &width, &height);
    pixels.resize(static_cast<size_t>(width) * height * 4);
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, pixelOrder == HEADLESS_PIXELS_BGRA ? GL_BGRA : GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
}

bool readHeadlessFramebuffer(std::vector<uint8_t>& pixels, int& width, int& height) {
    pixels.clear();
    width = height = 0;
    SDL_Window* native = SDL_GL_GetCurrentWindow();
    if (!native || SDL_GL_GetCurrentContext() == nullptr) return false;
    readCurrentFramebuffer(native, pixels, width, height);
    return true;
}

void setHeadlessPixelOrder(HeadlessPixelOrder order) {
    pixelOrder = order;
}

// Sets the scissor state that pixel skipping stands for in the current context, if there is one.
static void applyPixelSkip() {
    SDL_Window* native = SDL_GL_GetCurrentWindow();
    if (!native || SDL_GL_GetCurrentContext() == nullptr) return;
    if (skipPixels) {
        glScissor(0, 0, 0, 0);
        glEnable(GL_SCISSOR_TEST);
    } else {
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(native, &width, &height);
        glScissor(0, 0, width, height);
        glDisable(GL_SCISSOR_TEST);
    }
}

void setHeadlessPixelSkip(bool skip) {
    if (skip == skipPixels) return;
    skipPixels = skip;
    applyPixelSkip();
}

void setHeadlessMessageLog(const char* path) {
    headlessMessageLogPath = path ? path : "";
    headlessMessageLogError = 0;
}

static void appendToLog(const std::string& line) {
    if (headlessMessageLogPath.empty()) return;
    FILE* f = std::fopen(headlessMessageLogPath.c_str(), "a");
    bool written = f && std::fputs(line.c_str(), f) >= 0 && std::fputc('\n', f) != EOF;
    if (f && std::fclose(f) != 0) written = false;
    if (!written && headlessMessageLogError == 0) headlessMessageLogError = errno ? errno : EIO;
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
    headlessFrameTiming = HeadlessFrameTiming{};
    pixelOrder = HEADLESS_PIXELS_RGBA;
    setHeadlessPixelSkip(false);
    presentHook = nullptr;
    presentHookUser = nullptr;
}

bool backendStepFails(const char* step) {
    return !failStep.empty() && failStep == step;
}

bool backendStartVideo() {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    // Ctrl-C should end a capture run at once, not turn into a close message.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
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

int backendAlphaBits() {
    return pixelOrder == HEADLESS_PIXELS_BGRA ? 8 : 0;
}

void backendContextReady() {
    if (skipPixels) applyPixelSkip();
}

int backendSwapInterval() {
    return 0;
}

void backendBeforeSwap(SDL_Window* window) {
    ++headlessSwapCount;
    if (presentHook) presentHook(presentHookUser);
    if (!frameSink || skipPixels) return;
    auto start = std::chrono::steady_clock::now();
    glFinish();
    headlessFrameTiming.renderSeconds += secondsSince(start);
    start = std::chrono::steady_clock::now();
    int width = 0, height = 0;
    readCurrentFramebuffer(window, frameBuffer, width, height);
    headlessFrameTiming.readSeconds += secondsSince(start);
    ++headlessFrameTiming.frames;
    frameSink(frameBuffer.data(), width, height, frameSinkUser);
}

// An event can be delivered once it has a window: its own, or the window in front; a dialog event
// once a dialog exists.
static bool deliverable(const ScriptedEvent& e) {
    if (e.kind != SCRIPTED_MESSAGE) return frontDialogWindow() != nullptr;
    return e.target || GetForegroundWindow();
}

// The first combo box of a dialog: the list a scripted selection picks from; 0 when none.
static int firstListOf(HWND dialog) {
    if (DialogWindow* d = findDialogWindow(dialog))
        for (const DialogControl& c : d->controls)
            if (c.item->windowClass == CONTROL_CLASS_COMBOBOX) return c.item->id;
    return 0;
}

static void deliverScriptedEvent(const ScriptedEvent& e) {
    HWND dialog = frontDialogWindow();
    switch (e.kind) {
    case SCRIPTED_MESSAGE:
        PostMessageA(e.target ? e.target : GetForegroundWindow(), e.message, e.wParam, e.lParam);
        break;
    case SCRIPTED_DIALOG_CLICK:
        postDialogClick(dialog, static_cast<int>(e.wParam));
        break;
    case SCRIPTED_DIALOG_SELECT:
        postDialogChoice(dialog, firstListOf(dialog), static_cast<int>(e.lParam));
        break;
    }
}

bool backendCreateDialog(DialogWindow* dialog) {
    dialog->native = nullptr;
    return !backendStepFails("CreateDialog");
}

void backendShowDialog(DialogWindow*) {}

void backendDestroyDialog(DialogWindow* dialog) {
    dialog->native = nullptr;
}

void backendDialogChanged(DialogWindow*) {}

void backendPumpEvents() {
    // The offscreen driver's own events (window shown, moved...) carry nothing the demo uses.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) observeNativeEvent(&event);
    }
    // Events scripted while no window exists wait, in order, for the first one. They are moved
    // into the message queue one by one under the lock, with no container in between, so that a
    // pump allocates nothing.
    std::lock_guard<std::mutex> lock(scriptMutex);
    while (!scriptedEvents.empty() && deliverable(scriptedEvents.front())) {
        deliverScriptedEvent(scriptedEvents.front());
        scriptedEvents.pop_front();
    }
}

void backendWaitEvents() {
    {
        std::unique_lock<std::mutex> lock(scriptMutex);
        scriptReady.wait(lock, [] { return !scriptedEvents.empty() && deliverable(scriptedEvents.front()); });
    }
    backendPumpEvents();
}
