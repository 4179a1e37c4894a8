// kavrios-player's transport without GL: the band of any window, demo times on the command line,
// seeks by seconds and to the blocks, the loop's points, the clock with the loop and the end, and
// the bar.
#include <gtest/gtest.h>

#include "demo/runin.h"
#include "demo/startup.h"
#include "tools/player/transport.h"

namespace {

TEST(PlayerBand, FillsTheWindowWithoutCuttingThePicture) {
    struct Case {
        int32_t width, height;
        GLViewport band;
    };
    const Case cases[] = {
        {1280, 720, {0, 0, 1280, 720}},    // 16:9: the whole window
        {1280, 1024, {0, 152, 1280, 720}}, // taller: bars above and below, as the demo draws it
        {640, 480, {0, 60, 640, 360}},     {2560, 720, {640, 0, 1280, 720}}, // wider: bars left and right
        {1000, 500, {55, 0, 889, 500}},    {1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        GLViewport v = fitBand(c.width, c.height);
        EXPECT_EQ(v.x, c.band.x) << c.width << "x" << c.height;
        EXPECT_EQ(v.y, c.band.y) << c.width << "x" << c.height;
        EXPECT_EQ(v.width, c.band.width) << c.width << "x" << c.height;
        EXPECT_EQ(v.height, c.band.height) << c.width << "x" << c.height;
    }
}

TEST(PlayerTimes, FramesOrSeconds) {
    struct Case {
        const char* text;
        bool ok;
        double frame;
    };
    const Case cases[] = {{"2000", true, 2000},
                          {"0", true, 0},
                          {"67s", true, 67000 / 33.5},
                          {"67 s", true, 67000 / 33.5},
                          {"1.5s", true, 1500 / 33.5},
                          {"-1", false, 0},
                          {"", false, 0},
                          {"12x", false, 0},
                          {"s", false, 0},
                          {" 5", false, 0},
                          {"nan", false, 0},
                          {"5ss", false, 0}};
    for (const Case& c : cases) {
        double frame = -7;
        EXPECT_EQ(parseDemoTime(c.text, frame), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(frame, c.frame, 1e-9) << c.text;
        }
    }
    EXPECT_EQ(formatDemoTime(0), "0:00.00");
    EXPECT_EQ(formatDemoTime(7800), "4:21.30");
}

class PlayerTransport : public testing::Test {
  protected:
    void SetUp() override {
        scene1.frameCount = 2610;
        scene4.frameCount = 2580;
        initTransport(t, 60);
    }
    Transport t{};
};

TEST_F(PlayerTransport, SeeksBySecondsAndToTheBlocks) {
    t.pass = passAtOrAfter(3000, 60);
    EXPECT_EQ(passClockTime(passAfterSeconds(t, 1.0), 60), passClockTime(t.pass, 60) + 1000);
    EXPECT_EQ(passClockTime(passAfterSeconds(t, -10.0), 60), passClockTime(t.pass, 60) - 10000);
    EXPECT_EQ(passAfterSeconds(t, -1000.0), 0);
    EXPECT_EQ(passAfterSeconds(t, 1000.0), t.passTotal - 1);

    // Each block starts at its first pass past its window's lower bound.
    const float bounds[TIMELINE_BLOCK_COUNT] = {0, 2610, 5220, 0, 7000};
    for (int b = 0; b < TIMELINE_BLOCK_COUNT; ++b) {
        int64_t start = blockStartPass(static_cast<TimelineBlock>(b), 60);
        EXPECT_GT(passDemoFrame(start, 60), bounds[b]) << b;
        EXPECT_LE(passDemoFrame(start - 1, 60), bounds[b]) << b;
    }
    t.pass = passAtOrAfter(3000, 60);
    EXPECT_EQ(previousBlockStart(t), blockStartPass(TIMELINE_FOUNTAIN, 60));
    EXPECT_EQ(nextBlockStart(t), blockStartPass(TIMELINE_SECOND_SCENE, 60));
    t.pass = blockStartPass(TIMELINE_FOUNTAIN, 60);
    EXPECT_EQ(previousBlockStart(t), blockStartPass(TIMELINE_FIRST_SCENE, 60));
    t.pass = 0;
    EXPECT_EQ(previousBlockStart(t), 0);
    t.pass = t.passTotal - 1;
    EXPECT_EQ(nextBlockStart(t), t.passTotal - 1);
}

TEST_F(PlayerTransport, LoopPointsStayInOrder) {
    t.pass = 500;
    setLoopOut(t);
    t.pass = 300;
    setLoopIn(t);
    EXPECT_EQ(t.loopIn, 300);
    EXPECT_EQ(t.loopOut, 500);
    t.pass = 800; // an in point after the out point: the out point goes to the end
    setLoopIn(t);
    EXPECT_EQ(t.loopIn, 800);
    EXPECT_EQ(t.loopOut, t.passTotal - 1);
    t.pass = 100; // an out point before the in point: the in point goes to the start
    setLoopOut(t);
    EXPECT_EQ(t.loopIn, 0);
    EXPECT_EQ(t.loopOut, 100);
}

TEST_F(PlayerTransport, TheClockWrapsInTheLoopAndStopsAtTheEnd) {
    t.pass = 1000;
    t.playing = true;
    startClock(t, 50000u);
    ClockStep s = stepClock(t, 50000u + 1000u);
    EXPECT_EQ(s.pass, 1060);
    EXPECT_FALSE(s.wrapped);
    // Across the timer's wrap.
    startClock(t, 0xFFFFFF00u);
    EXPECT_EQ(stepClock(t, 0xFFFFFF00u + 1000u).pass, 1060);

    t.looping = true;
    t.loopIn = 1000;
    t.loopOut = 1100;
    t.pass = 1090;
    startClock(t, 0);
    s = stepClock(t, passClockTime(1105, 60) - passClockTime(1090, 60));
    EXPECT_TRUE(s.wrapped);
    EXPECT_EQ(s.pass, 1004); // five passes past the out point, as far past the in point
    t.pass = s.pass;
    EXPECT_EQ(stepClock(t, passClockTime(1105, 60) - passClockTime(1090, 60) + 17).pass, 1005);

    t.looping = false;
    t.pass = t.passTotal - 3;
    startClock(t, 0);
    s = stepClock(t, 10000);
    EXPECT_TRUE(s.ended);
    EXPECT_EQ(s.pass, t.passTotal - 1);
    EXPECT_FALSE(t.playing);
    EXPECT_EQ(stepClock(t, 20000).pass, t.pass) << "a stopped clock stays";
}

TEST_F(PlayerTransport, TheBarSpansTheWholeDemo) {
    EXPECT_EQ(passAtBar(t, 100, 100, 1000), 0);
    EXPECT_EQ(passAtBar(t, 50, 100, 1000), 0);
    EXPECT_EQ(passAtBar(t, 1100, 100, 1000), t.passTotal - 1);
    EXPECT_EQ(passAtBar(t, 600, 100, 1000), passAtOrAfter(3900, 60));
}

} // namespace
