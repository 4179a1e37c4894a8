// The message layer and windowProc driven by scripted input on the headless back-end, through the
// same pump a main loop runs.
#include <gtest/gtest.h>

#include <SDL.h>
#include <thread>

#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/messages.h"
#include "platform/timer.h"
#include "platform/window.h"

namespace {

void drainQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// One main-loop pump: takes every waiting message; returns false when GetMessageA met WM_QUIT.
bool pumpLikeMainLoop(std::vector<UINT>* seen = nullptr) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) return false;
        if (seen) seen->push_back(msg.message);
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

struct MessagesTest : ::testing::Test {
    HWND window = nullptr;
    void SetUp() override {
        resetHeadlessRecords();
        drainQueue();
        quitRequested = 0;
        drawStyleShift = 0;
        window = createGLWindow(320, 240, 32, true, false);
    }
    void TearDown() override {
        destroyGLWindow();
        drainQueue();
        resetHeadlessRecords();
        quitRequested = 0;
        drawStyleShift = 0;
    }
};

// Scripted input run through one main-loop pump: what the loop sees and what windowProc does.
struct InputCase {
    const char* name;
    void (*script)();
    uint8_t shiftBefore;    // drawStyleShift before the pump
    bool pumpGoesOn;        // false: the pump met WM_QUIT
    std::vector<UINT> seen; // messages the pump took, in order
    uint8_t quitRequested;  // after the pump
    bool windowAlive;       // the window is still in front
    uint8_t shiftAfter;     // drawStyleShift after the pump
};

const InputCase INPUT_CASES[] = {
    // The translated WM_CHAR comes straight after its key down, before the key up.
    {"Escape", [] { queueHeadlessKey(VK_ESCAPE); }, 0, false, {WM_KEYDOWN, WM_CHAR}, 1, false, 0},
    // quitRequested is set by WM_DESTROY; the close takes the window's other messages with it.
    {"Close", [] { queueHeadlessClose(); }, 0, false, {WM_CLOSE}, 1, false, 0},
    // The button-up posted before the quit request is still taken first.
    {"RightButton",
     [] { queueHeadlessMouseButton(false); },
     0,
     false,
     {WM_RBUTTONDOWN, WM_RBUTTONUP},
     0,
     true,
     0},
    {"LeftButtonFrom0",
     [] { queueHeadlessMouseButton(true); },
     0,
     true,
     {WM_LBUTTONDOWN, WM_LBUTTONUP},
     0,
     true,
     1},
    {"LeftButtonFrom1",
     [] { queueHeadlessMouseButton(true); },
     1,
     true,
     {WM_LBUTTONDOWN, WM_LBUTTONUP},
     0,
     true,
     2},
    {"LeftButtonFrom2",
     [] { queueHeadlessMouseButton(true); },
     2,
     true,
     {WM_LBUTTONDOWN, WM_LBUTTONUP},
     0,
     true,
     0},
    // Outside the cycle: left alone.
    {"LeftButtonFrom7",
     [] { queueHeadlessMouseButton(true); },
     7,
     true,
     {WM_LBUTTONDOWN, WM_LBUTTONUP},
     0,
     true,
     7},
    // Other keys, characters and moves: nothing translated into a character, nothing done.
    {"OtherKeysCharactersAndMoves",
     [] {
         queueHeadlessKey('A');
         queueHeadlessKey(VK_RETURN);
         queueHeadlessMouseMove(10, 20);
         postHeadlessEvent(WM_CHAR, 'q', 0);
     },
     0,
     true,
     {WM_KEYDOWN, WM_KEYUP, WM_KEYDOWN, WM_KEYUP, WM_MOUSEMOVE, WM_CHAR},
     0,
     true,
     0},
};

void PrintTo(const InputCase& c, std::ostream* out) {
    *out << c.name;
}

struct ScriptedInputTest : MessagesTest, ::testing::WithParamInterface<InputCase> {};

TEST_P(ScriptedInputTest, PumpAndWindowProcedure) {
    const InputCase& c = GetParam();
    drawStyleShift = c.shiftBefore;
    c.script();
    std::vector<UINT> seen;
    EXPECT_EQ(pumpLikeMainLoop(&seen), c.pumpGoesOn);
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(quitRequested, c.quitRequested);
    EXPECT_EQ(GetForegroundWindow(), c.windowAlive ? window : nullptr);
    EXPECT_EQ(drawStyleShift, c.shiftAfter);
    if (!c.windowAlive) {
        EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Input, ScriptedInputTest, ::testing::ValuesIn(INPUT_CASES),
                         [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// A procedure that counts its calls and answers with a value made from the message.
int recordedCalls = 0;
UINT recordedMessage = 0;
LRESULT recordingProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    ++recordedCalls;
    recordedMessage = message;
    return static_cast<LRESULT>(wParam) * 100 + lParam;
}

TEST_F(MessagesTest, SendMessageCallsTheProcedureAtOnceAndQueuesNothing) {
    recordedCalls = 0;
    HWND other = createWindowHandle(recordingProc, nullptr);
    EXPECT_EQ(SendMessageA(other, WM_COMMAND, 4, 2), 402);
    EXPECT_EQ(recordedCalls, 1);
    EXPECT_EQ(recordedMessage, WM_COMMAND);
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));

    // The demo window's procedure runs at once too: a left click cycles the shift.
    EXPECT_EQ(SendMessageA(window, WM_LBUTTONDOWN, 0, 0), 0);
    EXPECT_EQ(drawStyleShift, 1);

    // No window, or one destroyed: 0, and no procedure runs.
    EXPECT_EQ(SendMessageA(nullptr, WM_COMMAND, 4, 2), 0);
    ASSERT_TRUE(DestroyWindow(other));
    EXPECT_EQ(recordedMessage, WM_DESTROY);
    recordedCalls = 0;
    EXPECT_EQ(SendMessageA(other, WM_COMMAND, 4, 2), 0);
    EXPECT_EQ(recordedCalls, 0);
}

TEST_F(MessagesTest, WaitMessageReturnsOnceAMessageIsThereAndLeavesIt) {
    // Already waiting: at once, and the message stays.
    PostMessageA(window, WM_MOUSEMOVE, 0, 7);
    EXPECT_TRUE(WaitMessage());
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.lParam, 7);

    // A quit request counts as a message.
    PostQuitMessage(0);
    EXPECT_TRUE(WaitMessage());
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);

    // Nothing waiting: returns once another thread scripts input, which is then in the queue.
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queueHeadlessMouseMove(5, 6);
    });
    EXPECT_TRUE(WaitMessage());
    poster.join();
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    EXPECT_EQ(msg.lParam, (6 << 16) | 5);
}

TEST(WindowProcTable, ResultsAndDefaultProcedure) {
    // Messages with no action of their own return 0 and change nothing.
    quitRequested = 0;
    drawStyleShift = 0;
    for (UINT message : {WM_KEYDOWN, WM_KEYUP, WM_MOUSEMOVE, WM_LBUTTONUP, WM_COMMAND, 0x7FFFu}) {
        EXPECT_EQ(windowProc(nullptr, message, 27, 0), 0) << message;
    }
    EXPECT_EQ(quitRequested, 0);
    EXPECT_EQ(drawStyleShift, 0);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagesTest, PeekWithoutRemoveLeavesTheMessage) {
    queueHeadlessMouseMove(3, 4);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.lParam, (4 << 16) | 3);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(MessagesTest, FiltersByWindowAndRange) {
    queueHeadlessMouseMove(1, 1);
    queueHeadlessKey('B');
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    int other = 0;
    EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(&other), 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
}

TEST_F(MessagesTest, QuitCarriesItsCodeAndComesAfterWaitingMessages) {
    PostQuitMessage(5);
    PostMessageA(window, WM_MOUSEMOVE, 0, 0);
    MSG msg{};
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(MessagesTest, DestroyedWindowsMessagesAreDroppedAndNotDispatched) {
    queueHeadlessMouseMove(1, 1);
    MSG stale{};
    ASSERT_TRUE(PeekMessageA(&stale, nullptr, 0, 0, PM_NOREMOVE));
    destroyGLWindow();
    drawStyleShift = 0;
    MSG lbutton{window, WM_LBUTTONDOWN, 0, 0, 0};
    EXPECT_EQ(DispatchMessageA(&lbutton), 0);
    EXPECT_EQ(drawStyleShift, 0);
    EXPECT_FALSE(PostMessageA(window, WM_LBUTTONDOWN, 0, 0));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT); // the mouse move went with its window
}

TEST_F(MessagesTest, GetMessageWaitsForInputFromAnotherThread) {
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queueHeadlessMouseButton(true);
    });
    MSG msg{};
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_LBUTTONDOWN);
    poster.join();
}

TEST(HeadlessInput, ScriptedBeforeAnyWindowWaitsForTheWindow) {
    resetHeadlessRecords();
    drainQueue();
    quitRequested = 0;
    queueHeadlessMouseButton(false); // a right click "during loading"
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    createGLWindow(320, 240, 32, true, false);
    EXPECT_FALSE(pumpLikeMainLoop()); // the first pump meets the quit message
    EXPECT_EQ(quitRequested, 0);
    destroyGLWindow();
    drainQueue();
    quitRequested = 0;
}

int observedUserEvents = 0;

TEST_F(MessagesTest, NativeEventsReachTheObserverAndBecomeNoMessage) {
    setNativeEventObserver([](const SDL_Event* e) {
        if (e->type == SDL_USEREVENT) ++observedUserEvents;
    });
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    SDL_PushEvent(&user);
    MSG msg{};
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(observedUserEvents, 1);
    setNativeEventObserver(nullptr);
}

TEST(HeadlessClock, ReadsTheVirtualClockAndWraps) {
    setHeadlessClock(0xFFFFFFF0u);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFF0u);
    advanceHeadlessClock(0x20);
    EXPECT_EQ(timeGetTime(), 0x10u);
    setHeadlessClock(0);
}

} // namespace
