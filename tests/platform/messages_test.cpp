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

TEST_F(MessagesTest, EscapeDestroysTheWindowAndEndsThePump) {
    queueHeadlessKey(VK_ESCAPE);
    std::vector<UINT> seen;
    EXPECT_FALSE(pumpLikeMainLoop(&seen));
    // The translated WM_CHAR comes straight after its key down, before the key up.
    std::vector<UINT> expected = {WM_KEYDOWN, WM_CHAR};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(quitRequested, 1);
    EXPECT_EQ(GetForegroundWindow(), nullptr); // destroyed
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
}

TEST_F(MessagesTest, CloseDestroysTheWindowAndQuits) {
    queueHeadlessClose();
    EXPECT_FALSE(pumpLikeMainLoop());
    EXPECT_EQ(quitRequested, 1); // set by WM_DESTROY
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(MessagesTest, RightButtonPostsQuitOnly) {
    queueHeadlessMouseButton(false);
    std::vector<UINT> seen;
    EXPECT_FALSE(pumpLikeMainLoop(&seen));
    // The button-up posted before the quit request is still taken first.
    std::vector<UINT> expected = {WM_RBUTTONDOWN, WM_RBUTTONUP};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(quitRequested, 0);
    EXPECT_EQ(GetForegroundWindow(), window);
}

TEST_F(MessagesTest, LeftButtonCyclesTheDrawStyleShift) {
    const uint8_t after[] = {1, 2, 0, 1};
    for (uint8_t expected : after) {
        queueHeadlessMouseButton(true);
        EXPECT_TRUE(pumpLikeMainLoop());
        EXPECT_EQ(drawStyleShift, expected);
    }
    drawStyleShift = 7; // outside the cycle: left alone
    queueHeadlessMouseButton(true);
    EXPECT_TRUE(pumpLikeMainLoop());
    EXPECT_EQ(drawStyleShift, 7);
}

TEST_F(MessagesTest, OtherKeysCharactersAndMovesHaveNoEffect) {
    queueHeadlessKey('A');
    queueHeadlessKey(VK_RETURN);
    queueHeadlessMouseMove(10, 20);
    postHeadlessEvent(WM_CHAR, 'q', 0);
    std::vector<UINT> seen;
    EXPECT_TRUE(pumpLikeMainLoop(&seen));
    EXPECT_EQ(seen.size(), 6u); // nothing translated into a character
    EXPECT_EQ(quitRequested, 0);
    EXPECT_EQ(drawStyleShift, 0);
    EXPECT_EQ(GetForegroundWindow(), window);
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
