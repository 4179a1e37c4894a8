// kavrios-player's transport, without GL: the pass shown on the grid of a fixed pass rate, where
// each key and click takes it, the loop, the live clock, and the band the picture is drawn in.
// Depends on: demo/runin.h (the pass grid), demo/timeline.h (the blocks), platform/window.h
// (GLViewport). Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "demo/timeline.h"
#include "platform/window.h"

struct Transport {
    int rate;          // passes a second of the demo clock
    int64_t passTotal; // passCount(rate): passes 0 .. passTotal - 1 are shown
    int64_t pass;      // the pass on screen
    bool playing;      // the clock runs
    uint32_t origin;   // while playing: the timeGetTime reading that stands for pass 0
    bool looping;      // playing past loopOut goes back to loopIn
    int64_t loopIn;    // passes, loopIn <= loopOut
    int64_t loopOut;
};

// A transport at rate on pass 0, stopped, the loop the whole demo and off.
void initTransport(Transport& transport, int rate);

// pass kept within 0 .. passTotal - 1.
int64_t clampPass(const Transport& transport, int64_t pass);

// The pass `seconds` of demo clock after the one shown (before it when negative), clamped.
int64_t passAfterSeconds(const Transport& transport, double seconds);

// The first pass in which the block runs (timelineBlockRuns; its window's lower bound when none
// does), and the nearest block start before and after the pass shown (0 and the last pass when
// there is none).
int64_t blockStartPass(TimelineBlock block, int rate);
int64_t previousBlockStart(const Transport& transport);
int64_t nextBlockStart(const Transport& transport);

// The loop's in and out points at the pass shown; an in point after the out point moves the out
// point to the end, an out point before the in point moves the in point to the start.
void setLoopIn(Transport& transport);
void setLoopOut(Transport& transport);

// Starts the clock at timer reading now from the pass shown, or stops it there.
void startClock(Transport& transport, uint32_t now);

// The pass the running clock has reached at now (the pass shown while stopped), with the loop
// applied: past loopOut the clock goes back to loopIn (wrapped), past the last pass it stops there
// (ended). Moves the clock's origin when it wraps. Does not change transport.pass.
struct ClockStep {
    int64_t pass;
    bool wrapped; // the clock went back to the loop's in point: the music must follow
    bool ended;   // the demo's last pass was reached: the clock stopped there
};
ClockStep stepClock(Transport& transport, uint32_t now);

// The pass a point x of a bar from left to left + width stands for, the bar spanning the whole
// demo (points outside it give the ends).
int64_t passAtBar(const Transport& transport, float x, float left, float width);

// The band of a window of width x height pixels that the picture fills: the demo's letterbox
// (the centred 16:9 band of the window's width) when the window is 16:9 or taller, and a centred
// band of the window's height when it is wider, so that the picture is never cut.
GLViewport fitBand(int32_t width, int32_t height);

// A demo frame or time on the command line: "2000" is a demo frame, "67s" or "67.5 s" seconds of
// the demo clock (33.5 ms a frame). False for anything else, and below 0.
bool parseDemoTime(const std::string& text, double& frame);

// "m:ss.cc" of the demo clock at frame.
std::string formatDemoTime(double frame);
