// The message queue and the window registry, shared by both back-ends. Back-ends feed input in
// through PostMessageA from backendPumpEvents; the quit request is a flag, as on Windows, so that
// WM_QUIT comes out only after every other waiting message.
#include "platform/messages.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/timer.h"

// Posted messages, oldest first, in a fixed ring: taking and posting never allocate. As on Windows,
// a queue holds at most 10,000 posted messages; posting to a full queue fails.
static const size_t QUEUE_CAPACITY = 10000;
static MSG queueSlots[QUEUE_CAPACITY];
static size_t queueHead = 0;                                     // slot of the oldest message
static size_t queueCount = 0;                                    // messages waiting
static bool quitPosted = false;                                  // a WM_QUIT is waiting
static int quitExitCode = 0;                                     // its wParam
static std::vector<std::unique_ptr<PlatformWindow>> liveWindows; // oldest first; last is in front

// The i-th waiting message, 0 the oldest.
static MSG& queued(size_t i) {
    return queueSlots[(queueHead + i) % QUEUE_CAPACITY];
}

static bool pushBack(const MSG& msg) {
    if (queueCount == QUEUE_CAPACITY) return false;
    queued(queueCount++) = msg;
    return true;
}

static bool pushFront(const MSG& msg) {
    if (queueCount == QUEUE_CAPACITY) return false;
    queueHead = (queueHead + QUEUE_CAPACITY - 1) % QUEUE_CAPACITY;
    queued(0) = msg;
    ++queueCount;
    return true;
}

// Removes the i-th waiting message, keeping the order of the others.
static void removeAt(size_t i) {
    if (i == 0) {
        queueHead = (queueHead + 1) % QUEUE_CAPACITY;
        --queueCount;
        return;
    }
    for (size_t j = i; j + 1 < queueCount; ++j) queued(j) = queued(j + 1);
    --queueCount;
}

static bool isLive(HWND hwnd) {
    if (!hwnd) return false;
    for (const auto& w : liveWindows)
        if (w.get() == hwnd) return true;
    return false;
}

static bool matches(const MSG& msg, HWND hwnd, UINT min, UINT max) {
    if (hwnd && msg.hwnd != hwnd) return false;
    if (min == 0 && max == 0) return true;
    return msg.message >= min && msg.message <= max;
}

// Finds the next message in the filter: index among the waiting messages, or -1 for WM_QUIT, or -2 for none.
static long findMessage(HWND hwnd, UINT min, UINT max) {
    for (size_t i = 0; i < queueCount; ++i)
        if (matches(queued(i), hwnd, min, max)) return static_cast<long>(i);
    MSG quit{nullptr, WM_QUIT, 0, 0, 0};
    if (quitPosted && !hwnd && matches(quit, nullptr, min, max)) return -1;
    return -2;
}

static void takeMessage(long index, MSG* msg, bool remove) {
    if (index == -1) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitExitCode), 0, timeGetTime()};
        if (remove) quitPosted = false;
        return;
    }
    *msg = queued(static_cast<size_t>(index));
    if (remove) removeAt(static_cast<size_t>(index));
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT min, UINT max, UINT removeFlags) {
    backendPumpEvents();
    long index = findMessage(hwnd, min, max);
    if (index == -2) return 0;
    takeMessage(index, msg, (removeFlags & PM_REMOVE) != 0);
    return 1;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT min, UINT max) {
    backendPumpEvents();
    long index;
    while ((index = findMessage(hwnd, min, max)) == -2) backendWaitEvents();
    takeMessage(index, msg, true);
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL TranslateMessage(const MSG* msg) {
    if (msg->message != WM_KEYDOWN || msg->wParam != VK_ESCAPE) return 0;
    return pushFront(MSG{msg->hwnd, WM_CHAR, 27, msg->lParam, timeGetTime()}) ? 1 : 0;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!isLive(msg->hwnd)) return 0;
    return msg->hwnd->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
    quitPosted = true;
    quitExitCode = exitCode;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isLive(hwnd)) return 0;
    return pushBack(MSG{hwnd, message, wParam, lParam, timeGetTime()}) ? 1 : 0;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isLive(hwnd)) return 0;
    return hwnd->proc(hwnd, message, wParam, lParam);
}

BOOL WaitMessage() {
    backendPumpEvents();
    if (queueCount == 0 && !quitPosted) backendWaitEvents();
    return 1;
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

HWND GetForegroundWindow() {
    return liveWindows.empty() ? nullptr : liveWindows.back().get();
}

HWND createWindowHandle(WNDPROC proc, void* native) {
    liveWindows.push_back(std::make_unique<PlatformWindow>(PlatformWindow{proc, native}));
    return liveWindows.back().get();
}

BOOL DestroyWindow(HWND hwnd) {
    if (!isLive(hwnd)) return 0;
    hwnd->proc(hwnd, WM_DESTROY, 0, 0);
    size_t kept = 0;
    for (size_t i = 0; i < queueCount; ++i)
        if (queued(i).hwnd != hwnd) queued(kept++) = queued(i);
    queueCount = kept;
    liveWindows.erase(
        std::find_if(liveWindows.begin(), liveWindows.end(),
                     [hwnd](const std::unique_ptr<PlatformWindow>& w) { return w.get() == hwnd; }));
    return 1;
}

HWND findWindowHandle(const void* native) {
    if (!native) return nullptr;
    for (const auto& w : liveWindows)
        if (w->native == native) return w.get();
    return nullptr;
}
