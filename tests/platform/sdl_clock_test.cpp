// The interactive back-end's millisecond timer: the system's tick since it started, wrapped to 32
// bits, whatever SDL has been doing.
#include <gtest/gtest.h>

#include <SDL.h>
#include <ctime>

#include "platform/sdl/clock.h"
#include "platform/timer.h"

namespace {

TEST(SdlTimer, MillisecondsOfTheClockWrapAt32Bits) {
    struct Case {
        time_t seconds;
        long nanoseconds;
        uint32_t tick;
    } cases[] = {
        {0, 0, 0},
        {0, 999999, 0}, // whole milliseconds only
        {1, 999999999, 1999},
        {4294967, 295000000, 4294967295u}, // the last tick before the wrap
        {4294967, 296000000, 0},           // 2^32 ms: 49 days, 17 h, 2 min, 47.296 s
        {4294968, 0, 704},
        {3 * 4294967 + 100, 888000000, 100 * 1000 + 888 - 3 * 296},
    };
    for (const Case& c : cases) {
        struct timespec t = {c.seconds, c.nanoseconds};
        EXPECT_EQ(millisecondTick(t), c.tick) << c.seconds << " s " << c.nanoseconds << " ns";
    }
}

// The origin is the system's start, not SDL's: the timer reads what CLOCK_MONOTONIC reads, before
// and after SDL starts. (SDL's own ticks begin near 0 when it starts.)
TEST(SdlTimer, CountsFromTheSystemsStartNotFromSdls) {
    auto monotonicMs = [] {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return millisecondTick(now);
    };
    for (int sdlRunning = 0; sdlRunning < 2; ++sdlRunning) {
        if (sdlRunning) {
            ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0) << SDL_GetError();
        }
        uint32_t before = monotonicMs();
        uint32_t tick = timeGetTime();
        uint32_t after = monotonicMs();
        EXPECT_LE(tick - before, after - before) << "sdl running: " << sdlRunning;
        if (sdlRunning) {
            uint32_t sdlTicks = SDL_GetTicks();
            EXPECT_GT(tick - sdlTicks, 1000u) << "the timer counts from SDL's start";
        }
    }
    SDL_Quit();
}

} // namespace
