// The run-in: the demo brought to any pass of a run at a fixed pass rate without drawing. A pass of
// the timeline changes what later passes read (the particles, which objects are shown, the scene
// tint, the scenes' cameras, the program-wide random generator, and what OpenGL is left holding);
// runInTimeline carries out only those changes, with no GL call, so that the pass drawn after it is
// the one that a run drawing every pass from the start draws, pixel for pixel. A snapshot of that
// state (TimelineState) lets a caller go back without running from the start again.
// Depends on: demo/timeline.h, demo/startup.h (scene1, scene4, demoParticles), demo/demoloop.h (the
// demo clock), engine/renderer.h (sceneTint), engine/random.h. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "demo/timeline.h"
#include "effects/particles.h"
#include "engine/renderer.h"

// The pass grid of a run at `rate` passes a second of the demo clock, as kavrios-capture's virtual
// clock gives it: pass k (from 0) runs when the clock reads floor((k + 1) * 1000 / rate) ms, the
// first right at the clock's start. rate is 1 to 10000.
uint32_t passClockTime(int64_t pass, int rate); // ms since the clock's start
float passDemoFrame(int64_t pass, int rate);    // computeDemoFrame of that reading
// The passes that run before the demo ends: the first pass whose frame is past DEMO_END_FRAME.
int64_t passCount(int rate);
// The first pass whose demo frame is at least frame (passCount when none is).
int64_t passAtOrAfter(double frame, int rate);
// The last pass whose clock time is at most ms since the clock's start (0 for any earlier time).
int64_t passAtOrBefore(uint32_t ms, int rate);

// Everything a pass leaves for later passes to read.
struct TimelineState {
    ParticleSystem particles;      // demoParticles
    std::vector<uint8_t> visible1; // visible flags of scene1's objects, in order
    std::vector<uint8_t> visible4; // and of scene4's
    Vec3 camera1[2];               // scene1's cameraPosition and cameraTarget
    Vec3 camera4[2];               // scene4's
    ColorRGB tint;                 // sceneTint
    uint64_t random;               // getRandomState
    TimelineGLState gl;            // what GL holds
};

// Copies the demo's state, with gl as what GL holds, into state; and back. No GL call.
void saveTimelineState(TimelineState& state, const TimelineGLState& gl);
void restoreTimelineState(const TimelineState& state, TimelineGLState& gl);

// Carries out passes [first, end) of a run at rate with no GL call: for each, the plan of its demo
// frame (planTimeline, with the drawStyleShift of now) and its state steps (runTimelinePlanState),
// gl following what GL would hold, the particle updates of consecutive passes carried out together.
// The demo's state must be that before pass first. Allocates only the particles' scratch space.
void runInTimeline(int64_t first, int64_t end, int rate, TimelineGLState& gl);
