// The run-in against the demo drawing every pass: the demo started in this process on the headless
// back-end (the tests' content, and the generated content when the build has made it), run at a
// fixed pass rate from the start with every pass drawn, and for a table of targets in every block
// the run-in without GL must give the same state (particles byte for byte, visibility, cameras,
// tint, random generator), the same GL state, and the same pixels when the target pass is drawn.
#include <GL/gl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/runin.h"
#include "demo/startup.h"
#include "effects/renderstate.h"
#include "engine/random.h"
#include "platform/dialog.h"
#include "platform/headless/headless.h"
#include "tests/demo/content.h"
#include "tests/support/process_support.h"

#ifndef KAVRIOS_GENERATED_CONTENT
#define KAVRIOS_GENERATED_CONTENT ""
#endif

namespace {

const int RATE = 10; // passes a second: a sixth of the passes to draw that 60 takes, the same logic

// The targets: inside each block and window, at the bounds of the particle fountain, the last pass.
const float TARGETS[] = {0.0f,    50.0f,   150.0f,  1310.0f, 1700.0f, 2300.0f, 2605.0f,
                         2610.0f, 2614.0f, 3000.0f, 3115.0f, 4700.0f, 5218.0f, 5221.0f,
                         5600.0f, 6200.0f, 7150.0f, 7300.0f, 7650.0f, 7800.0f};

// The GL state that a pass may hand on, read back.
struct GLSnapshot {
    float projection[16], modelview[16], texture[16];
    GLboolean cull, texturing, blending, depthTest, depthMask, alphaTest;
    GLint blendSource, blendDestination, polygonMode[2];
};

GLSnapshot readGL() {
    GLSnapshot s{};
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
    glGetFloatv(GL_TEXTURE_MATRIX, s.texture);
    s.cull = glIsEnabled(GL_CULL_FACE);
    s.texturing = glIsEnabled(GL_TEXTURE_2D);
    s.blending = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.alphaTest = glIsEnabled(GL_ALPHA_TEST);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    glGetIntegerv(GL_BLEND_SRC, &s.blendSource);
    glGetIntegerv(GL_BLEND_DST, &s.blendDestination);
    glGetIntegerv(GL_POLYGON_MODE, s.polygonMode);
    return s;
}

void expectSameGL(const GLSnapshot& a, const GLSnapshot& b) {
    EXPECT_EQ(0, std::memcmp(a.projection, b.projection, sizeof a.projection)) << "projection matrix";
    EXPECT_EQ(0, std::memcmp(a.modelview, b.modelview, sizeof a.modelview)) << "modelview matrix";
    EXPECT_EQ(0, std::memcmp(a.texture, b.texture, sizeof a.texture)) << "texture matrix";
    EXPECT_EQ(a.cull, b.cull) << "face culling";
    EXPECT_EQ(a.texturing, b.texturing) << "texturing";
    EXPECT_EQ(a.blending, b.blending) << "blending";
    EXPECT_EQ(a.blendSource, b.blendSource);
    EXPECT_EQ(a.blendDestination, b.blendDestination);
    EXPECT_EQ(a.polygonMode[0], b.polygonMode[0]) << "polygon mode";
    EXPECT_EQ(a.depthTest, b.depthTest);
    EXPECT_EQ(a.depthMask, b.depthMask);
    EXPECT_EQ(a.alphaTest, b.alphaTest);
}

void expectSameState(const TimelineState& a, const TimelineState& b) {
    ASSERT_EQ(a.particles.particles.size(), b.particles.particles.size());
    EXPECT_EQ(0, std::memcmp(a.particles.particles.data(), b.particles.particles.data(),
                             a.particles.particles.size() * sizeof(Particle)))
        << "particles";
    EXPECT_EQ(a.visible1, b.visible1);
    EXPECT_EQ(a.visible4, b.visible4);
    EXPECT_EQ(0, std::memcmp(a.camera1, b.camera1, sizeof a.camera1)) << "first scene's camera";
    EXPECT_EQ(0, std::memcmp(a.camera4, b.camera4, sizeof a.camera4)) << "second scene's camera";
    EXPECT_EQ(0, std::memcmp(&a.tint, &b.tint, sizeof a.tint)) << "scene tint";
    EXPECT_EQ(a.random, b.random) << "random generator";
}

// One pass drawn as the main loop draws it, gl brought up to date, then read back.
std::vector<uint8_t> drawPass(int64_t pass, TimelineGLState& gl) {
    static TimelinePlan plan;
    clearFrame();
    planTimeline(passDemoFrame(pass, RATE), plan);
    runTimelinePlan(plan);
    recordTimelineGL(plan, gl);
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    readHeadlessFramebuffer(pixels, width, height);
    return pixels;
}

// The demo started in this process, once, in dir: the state where its main loop would begin.
TimelineState startState;
TimelineGLState startGL;

void startDemoIn(const std::string& dir) {
    ASSERT_EQ(0, chdir(dir.c_str()));
    displaySettings = DisplaySettings{160, 90, 32, 0};
    // The start-up's console lines go nowhere; the test's own report still goes to standard output.
    startDemoQuietly();
    readTimelineGL(startGL);
    saveTimelineState(startState, startGL);
}

struct Reference {
    int64_t pass;
    TimelineState state; // before the pass
    GLSnapshot gl;
    std::vector<uint8_t> pixels; // the pass drawn
};

void checkRunIn() {
    std::vector<Reference> refs;
    for (float frame : TARGETS) refs.push_back(Reference{passAtOrAfter(frame, RATE), {}, {}, {}});
    refs.back().pass = passCount(RATE) - 1;
    for (size_t i = 1; i < refs.size(); ++i) ASSERT_LT(refs[i - 1].pass, refs[i].pass);

    // Every pass drawn from the start; pixels filled only for the targets.
    TimelineGLState gl = startGL;
    restoreTimelineState(startState, gl);
    applyTimelineGL(gl);
    int64_t pass = 0;
    for (Reference& ref : refs) {
        setHeadlessPixelSkip(true);
        for (; pass < ref.pass; ++pass) drawPass(pass, gl);
        setHeadlessPixelSkip(false);
        saveTimelineState(ref.state, gl);
        ref.gl = readGL();
        ref.pixels = drawPass(pass++, gl);
    }

    for (const Reference& ref : refs) {
        SCOPED_TRACE("pass " + std::to_string(ref.pass) + ", demo frame " +
                     std::to_string(passDemoFrame(ref.pass, RATE)));
        restoreTimelineState(startState, gl);
        runInTimeline(0, ref.pass, RATE, gl);
        TimelineState state;
        saveTimelineState(state, gl);
        expectSameState(ref.state, state);
        // What the run-in tracked equals what the drawn passes recorded.
        EXPECT_EQ(ref.state.gl.view, gl.view);
        EXPECT_EQ(ref.state.gl.texturing, gl.texturing);
        EXPECT_EQ(ref.state.gl.cullFaces, gl.cullFaces);
        EXPECT_EQ(ref.state.gl.blending, gl.blending);
        EXPECT_EQ(ref.state.gl.polygonMode, gl.polygonMode);
        applyTimelineGL(gl);
        expectSameGL(ref.gl, readGL());
        EXPECT_TRUE(ref.pixels == drawPass(ref.pass, gl)) << "the pass drawn after the run-in differs";
    }
}

TEST(RunIn, MatchesEveryPassDrawnOnTheTestContent) {
    std::string dir = testFolder();
    writeDemoContent(dir);
    startDemoIn(dir);
    checkRunIn();
}

TEST(RunIn, MatchesEveryPassDrawnOnTheGeneratedContent) {
    std::string dir = KAVRIOS_GENERATED_CONTENT;
    if (dir.empty() || access((dir + "/scene/part1.ksf").c_str(), R_OK) != 0)
        GTEST_SKIP() << "no generated content at '" << dir << "'";
    startDemoIn(dir);
    checkRunIn();
}

// Restoring a saved state and running on gives the same as running on from where it was saved.
TEST(RunIn, GoesOnFromASavedState) {
    std::string dir = testFolder();
    writeDemoContent(dir);
    startDemoIn(dir);
    int64_t middle = passAtOrAfter(3000.0, RATE), end = passAtOrAfter(4000.0, RATE);
    TimelineGLState gl = startGL;
    restoreTimelineState(startState, gl);
    runInTimeline(0, middle, RATE, gl);
    TimelineState saved, straight, resumed;
    saveTimelineState(saved, gl);
    runInTimeline(middle, end, RATE, gl);
    saveTimelineState(straight, gl);
    restoreTimelineState(startState, gl);
    runInTimeline(0, 10, RATE, gl);
    restoreTimelineState(saved, gl);
    runInTimeline(middle, end, RATE, gl);
    saveTimelineState(resumed, gl);
    expectSameState(straight, resumed);
}

// The pass grid is kavrios-capture's virtual clock: pass k at floor((k + 1) * 1000 / rate) ms,
// the first at the clock's start.
TEST(RunInGrid, PassesFollowTheVirtualClock) {
    struct Case {
        int64_t pass;
        int rate;
        uint32_t ms;
    };
    const Case cases[] = {{0, 60, 0}, {1, 60, 17}, {2, 60, 34}, {59, 60, 984}, {0, 30, 0}, {3, 30, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.ms, passClockTime(c.pass, c.rate)) << c.pass << " at " << c.rate;
        EXPECT_EQ(c.pass, passAtOrBefore(c.ms, c.rate)) << c.pass << " at " << c.rate;
        EXPECT_EQ(c.pass, passAtOrBefore(passClockTime(c.pass + 1, c.rate) - 1, c.rate));
    }
    for (int rate : {1, 7, 30, 60, 144}) {
        int64_t count = passCount(rate);
        EXPECT_LE(passDemoFrame(count - 1, rate), 7800.0f);
        EXPECT_GT(passDemoFrame(count, rate), 7800.0f);
        EXPECT_EQ(count - 1, passAtOrAfter(passDemoFrame(count - 1, rate), rate));
        EXPECT_EQ(count, passAtOrAfter(7800.5, rate));
        EXPECT_EQ(0, passAtOrAfter(-1.0, rate));
    }
}

} // namespace
