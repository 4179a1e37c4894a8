// The demo clock, the status lines and the frame-rate meter, and the scene set-up before the loop:
// no GL, no window.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "demo/demoloop.h"
#include "demo/startup.h"
#include "engine/renderer.h"
#include "platform/window.h"

namespace {

TEST(DemoClock, DemoFrameIsTheTimerDifferenceOver33Point5) {
    struct Case {
        uint32_t now, start;
        float frame;
    };
    const Case cases[] = {
        {5000, 5000, 0.0f},
        {3350, 0, 100.0f},
        {261300 + 77, 77, 7800.0f},
        {33, 0, static_cast<float>(33 / 33.5)},
        // Across the timer's wrap at 2^32 ms the unsigned difference stays right.
        {0x100, 0xFFFFFF00u, static_cast<float>(512 / 33.5)},
        // The difference becomes a float before the division: 2^24 + 1 ms counts as 2^24.
        {16777217, 0, static_cast<float>(16777216 / 33.5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(computeDemoFrame(c.now, c.start), c.frame) << c.now << " " << c.start;
}

TEST(DemoClock, StatusLinesKeepTheirFieldsAndRounding) {
    struct Case {
        float value;
        const char* frameLine;
        const char* fpsLine;
    };
    const Case cases[] = {
        {0.0f, "FRAME:  0", "FPS  : 0.000"},       {9.4f, "FRAME:  9", "FPS  : 9.400"},
        {9.6f, "FRAME: 10", "FPS  : 9.600"},       {7802.985f, "FRAME: 7803", "FPS  : 7802.985"},
        {59.99949f, "FRAME: 60", "FPS  : 59.999"},
    };
    for (const Case& c : cases) {
        char line[64];
        formatFrameStatus(line, sizeof line, c.value);
        EXPECT_STREQ(line, c.frameLine);
        formatFpsStatus(line, sizeof line, c.value);
        EXPECT_STREQ(line, c.fpsLine);
    }
}

TEST(DemoClock, FrameRateIsMeasuredOnceMoreThanASecondHasPassed) {
    framesPerSecond = 0.0f;
    fpsPassCount = 0;
    fpsLastTime = 0;
    EXPECT_FALSE(measureFrameRate(500));
    EXPECT_FALSE(measureFrameRate(1000)); // exactly a second is not more than one
    EXPECT_EQ(framesPerSecond, 0.0f);
    EXPECT_TRUE(measureFrameRate(1001)); // three passes, the current one counted, in 1001 ms
    EXPECT_FLOAT_EQ(framesPerSecond, 3000.0f / 1001.0f);
    EXPECT_EQ(fpsPassCount, 0);
    EXPECT_EQ(fpsLastTime, 1001u);

    // Across the timer's wrap.
    fpsLastTime = 0xFFFFFE00u;
    EXPECT_FALSE(measureFrameRate(0x000001E8u)); // 1000 ms after
    EXPECT_TRUE(measureFrameRate(0x00000300u));  // 1280 ms after, two passes
    EXPECT_FLOAT_EQ(framesPerSecond, 2000.0f / 1280.0f);
}

TEST(DemoLoop, AQuitFlagSetBeforeTheLoopRunsNoPass) {
    quitRequested = 1;
    demoFrame = 12.0f;
    fpsPassCount = 0;
    testing::internal::CaptureStdout();
    runDemoLoop(); // returns: the caller ends with exit code 0
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(demoFrame, 12.0f);
    EXPECT_EQ(fpsPassCount, 0);
    quitRequested = 0;
}

Material materialWith(float intensity, float scale) {
    Material m{};
    m.additiveIntensity = intensity;
    m.uScale = m.vScale = scale;
    return m;
}

void giveMaterials(Scene& scene, int count) {
    scene.materials.assign(count, materialWith(0.25f, 1.0f));
    scene.materialCount = count;
    scene.hasMaterials = 1;
}

TEST(DemoSetUp, SetsMaterialsFarPlaneParticlesAndTint) {
    giveMaterials(scene1, 3);
    giveMaterials(scene4, 5);
    scene1.farPlane = 100.0f;
    texStar = 42;
    setSceneTint(1, 1, 1);
    setUpScenes();

    const float first[3][2] = {{0.25f, 1.0f}, {1.0f, 4.0f}, {1.0f, 4.0f}}; // intensity, repeat
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scene1.materials[i].additiveIntensity, first[i][0]) << i;
        EXPECT_EQ(scene1.materials[i].uScale, first[i][1]) << i;
        EXPECT_EQ(scene1.materials[i].vScale, first[i][1]) << i;
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(scene4.materials[i].additiveIntensity, i == 4 ? 1.0f : 0.25f) << i;
        EXPECT_EQ(scene4.materials[i].uScale, 1.0f) << i;
    }
    EXPECT_EQ(scene1.farPlane, 40000.0f);
    EXPECT_EQ(demoParticles.count, 10000);
    EXPECT_EQ(demoParticles.particles.size(), 10000u);
    EXPECT_EQ(demoParticles.texture, 42u);
    EXPECT_EQ(demoParticles.lifeRange, 9999);
    EXPECT_EQ(demoParticles.particles[0].size, 25.0f);
    EXPECT_EQ(sceneTint.red, 0.5f);
    EXPECT_EQ(sceneTint.blue, 0.5f);
}

TEST(DemoSetUp, MaterialsTheScenesLackAreSkipped) {
    // One material in the first scene, four in the second (the set-up names 1, 2 and 4), and a
    // count that claims more than the table holds.
    giveMaterials(scene1, 1);
    giveMaterials(scene4, 4);
    scene4.materialCount = 9;
    setUpScenes();
    EXPECT_EQ(scene1.materials.size(), 1u);
    EXPECT_EQ(scene1.materials[0].additiveIntensity, 0.25f);
    EXPECT_EQ(scene4.materials.size(), 4u);
    for (const Material& m : scene4.materials) EXPECT_EQ(m.additiveIntensity, 0.25f);
    EXPECT_EQ(scene1.farPlane, 40000.0f);
}

} // namespace
