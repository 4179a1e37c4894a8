// The run-in: the pass grid of a fixed-rate run, the timeline's state saved and restored, and the
// passes carried out without drawing.
#include "demo/runin.h"

#include "demo/demoloop.h"
#include "demo/startup.h"
#include "engine/random.h"

uint32_t passClockTime(int64_t pass, int rate) {
    return static_cast<uint32_t>((pass + 1) * 1000 / rate - 1000 / rate);
}

float passDemoFrame(int64_t pass, int rate) {
    return computeDemoFrame(passClockTime(pass, rate), 0);
}

int64_t passCount(int rate) {
    int64_t pass = static_cast<int64_t>(DEMO_END_FRAME * DEMO_FRAME_MS * rate / 1000.0) - 2;
    if (pass < 0) pass = 0;
    while (passDemoFrame(pass, rate) <= DEMO_END_FRAME) ++pass;
    while (pass > 0 && passDemoFrame(pass - 1, rate) > DEMO_END_FRAME) --pass;
    return pass;
}

int64_t passAtOrAfter(double frame, int rate) {
    int64_t low = 0, high = passCount(rate);
    while (low < high) {
        int64_t mid = (low + high) / 2;
        if (passDemoFrame(mid, rate) >= frame)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

int64_t passAtOrBefore(uint32_t ms, int rate) {
    // passClockTime grows with the pass; the answer lies within one pass of ms * rate / 1000.
    int64_t pass = static_cast<int64_t>(ms) * rate / 1000 + 1;
    while (pass > 0 && passClockTime(pass, rate) > ms) --pass;
    while (passClockTime(pass + 1, rate) <= ms) ++pass;
    return pass;
}

// The visible flags of a scene's objects.
static void saveVisibility(const Scene& scene, std::vector<uint8_t>& flags) {
    flags.resize(scene.objects.size());
    for (size_t i = 0; i < flags.size(); ++i) flags[i] = scene.objects[i].visible;
}

// Flags saved from a scene with another number of objects restore what they cover.
static void restoreVisibility(Scene& scene, const std::vector<uint8_t>& flags) {
    for (size_t i = 0; i < flags.size() && i < scene.objects.size(); ++i) scene.objects[i].visible = flags[i];
}

void saveTimelineState(TimelineState& state, const TimelineGLState& gl) {
    state.particles = demoParticles;
    saveVisibility(scene1, state.visible1);
    saveVisibility(scene4, state.visible4);
    state.camera1[0] = scene1.cameraPosition, state.camera1[1] = scene1.cameraTarget;
    state.camera4[0] = scene4.cameraPosition, state.camera4[1] = scene4.cameraTarget;
    state.tint = sceneTint;
    state.random = getRandomState();
    state.gl = gl;
}

void restoreTimelineState(const TimelineState& state, TimelineGLState& gl) {
    demoParticles = state.particles; // keeps the array's storage when the sizes match: no allocation
    restoreVisibility(scene1, state.visible1);
    restoreVisibility(scene4, state.visible4);
    scene1.cameraPosition = state.camera1[0], scene1.cameraTarget = state.camera1[1];
    scene4.cameraPosition = state.camera4[0], scene4.cameraTarget = state.camera4[1];
    sceneTint = state.tint;
    setRandomState(state.random);
    gl = state.gl;
}

void runInTimeline(int64_t first, int64_t end, int rate, TimelineGLState& gl) {
    static TimelinePlan plan; // reused by every pass
    ParticleRun particles{};
    for (int64_t pass = first; pass < end; ++pass) {
        planTimeline(passDemoFrame(pass, rate), plan);
        runTimelinePlanState(plan, gl, &particles);
    }
    flushParticleRun(particles);
}
