// PeekMessageA and the rest of a main loop's pump allocate nothing per call, on the back-end this
// file is linked with (it is built once for each): the global operator new is counted.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/messages.h"
#include "tests/support/allocation_count.h"

#ifdef KAVRIOS_HEADLESS
#include "platform/headless/headless.h"
#endif

namespace {

LRESULT quietProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

// Feeds `count` mouse moves the way the back-end's input arrives.
void feedInput(int count) {
    for (int i = 0; i < count; ++i) {
#ifdef KAVRIOS_HEADLESS
        queueHeadlessMouseMove(i, i);
#else
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = i;
        motion.motion.y = i;
        SDL_PushEvent(&motion);
#endif
    }
}

// One pass of a main loop's pump; returns the messages dispatched.
int pump() {
    int taken = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        ++taken;
    }
    return taken;
}

TEST(PumpAllocation, PeekingAndTakingMessagesAllocatesNothing) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    HWND window = createWindowHandle(quietProc, nullptr);
    pump(); // whatever the video driver queued at start

    // An empty queue, many times over.
    long before = allocationCount();
    MSG msg;
    for (int i = 0; i < 10000; ++i) EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(allocationCount() - before, 0);

    // Input waiting in the back-end, moved into the queue and dispatched, round after round; the
    // input itself is made outside the counted part.
    for (int round = 0; round < 20; ++round) {
        feedInput(300);
        before = allocationCount();
        EXPECT_EQ(pump(), 300);
        EXPECT_EQ(allocationCount() - before, 0) << "round " << round;
    }

    // Escape: the translated character goes in front of the queue.
    before = allocationCount();
    for (int i = 0; i < 100; ++i) {
        PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 1);
        EXPECT_EQ(pump(), 2);
    }
    EXPECT_EQ(allocationCount() - before, 0);
    DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(PumpAllocation, AFullQueueRefusesMoreAndKeepsItsOrder) {
    HWND window = createWindowHandle(quietProc, nullptr);
    int posted = 0;
    while (PostMessageA(window, WM_MOUSEMOVE, 0, posted)) ++posted;
    EXPECT_EQ(posted, 10000);
    MSG msg{window, WM_KEYDOWN, VK_ESCAPE, 0, 0};
    EXPECT_EQ(TranslateMessage(&msg), 0); // no room for the character either
    for (int i = 0; i < posted; ++i) {
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(msg.lParam, i);
    }
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(window);
}

} // namespace
