// The timeline's plan, without GL: which steps a pass at a demo frame runs, in which order, with
// which values, at the bounds of every window and of the two scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "demo/startup.h"
#include "demo/timeline.h"
#include "platform/window.h"

namespace {

// A texture by its file's name ("M1.tga"), the identifiers being set by the test.
std::string textureName(TextureId id) {
    // The match goes through each image's pointer to its identifier, so it needs the distinct
    // numbers SetUp hands out: of two images sharing one, the first in the table would be named.
    // The eight characters of "texture/" are skipped without a check, so a fileName has to start
    // with that folder.
    for (const SingleImage& image : SINGLE_IMAGES)
        if (*image.id == id) return image.fileName + std::strlen("texture/");
    return "?";
}

// Five significant digits absorb float rounding: at t = 100.5 the tint is 1299.5 / 2600 =
// 0.499808, which prints as 0.49981. Trailing zeros are dropped, but the sign of zero is kept, so
// a step holding -0.0 would print "-0" and differ from an expected "0".
std::string num(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5g", static_cast<double>(v));
    return text;
}

// Scenes are told apart by address, not by content: a step has to point at the global scene
// itself. A null pointer reads as "?", which no expected word contains.
std::string sceneName(const Scene* scene) {
    return scene == &scene1 ? "scene1" : scene == &scene4 ? "scene4" : "?";
}

// One step as a word: "tint 0.5", "render scene1 1 @50", "overlay M1.tga -1,0.7 1.5x0.25 (0.5,0.5,0.5)".
std::string describe(const TimelineStep& s) {
    // There is no default case: an action without a case here reaches the "?" at the end and fails
    // the comparison instead of going unnoticed.
    switch (s.action) {
    case TIMELINE_SET_TINT:
        return "tint " + num(s.value);
    case TIMELINE_RENDER_SCENE: {
        std::string text =
            "render " + sceneName(s.scene) + " " + std::to_string(s.style) + " @" + num(s.frame);
        // The offset is written only when it is not zero, so an unexpected one lengthens the word
        // and fails the case. Of the frames tested, 4700 has one: target(1,1,0).
        if (s.targetOffset.x != 0 || s.targetOffset.y != 0 || s.targetOffset.z != 0)
            text += " target(" + num(s.targetOffset.x) + "," + num(s.targetOffset.y) + "," +
                    num(s.targetOffset.z) + ")";
        return text;
    }
    case TIMELINE_HIDE_OBJECT:
        return "hide " + sceneName(s.scene) + " " + std::to_string(s.object);
    case TIMELINE_SHOW_OBJECT:
        return "show " + sceneName(s.scene) + " " + std::to_string(s.object);
    case TIMELINE_SPRITE_FIELD:
        return "sprites " + std::to_string(s.object) + " " + textureName(s.texture) + " " + num(s.value) +
               " (" + num(s.color[0]) + "," + num(s.color[1]) + "," + num(s.color[2]) + ")";
    case TIMELINE_OVERLAY: {
        std::string text = "overlay " + textureName(s.texture) + " " + num(s.x) + "," + num(s.y) + " " +
                           num(s.width) + "x" + num(s.height) + " (" + num(s.color[0]) + "," +
                           num(s.color[1]) + "," + num(s.color[2]) + ")";
        if (!s.blend) text += " unblended";
        // The expected words don't list the blend factors, so they are checked here: the source
        // must be 0x0302, the destination 1 with blending and 0x0303 without. Any other pair adds
        // a word that no expectation holds.
        if (s.srcFactor != 0x0302 || s.dstFactor != (s.blend ? 1u : 0x0303u)) text += " odd-factors";
        return text;
    }
    case TIMELINE_UPDATE_PARTICLES: {
        std::string text = "particles ";
        // Only the sign of each trend is compared, not its size, so these tests don't pin the
        // strength of the particles' drift.
        for (int i = 0; i < 3; ++i) text += s.trend[i] > 0 ? "+" : s.trend[i] < 0 ? "-" : "0";
        text += " ";
        // A moved axis shows its letter and a still one a dot, in fixed places: ".yz" at t = 3200
        // means that x stands still.
        for (int i = 0; i < 3; ++i) text += s.move[i] ? "xyz"[i] : '.';
        return text;
    }
    case TIMELINE_DRAW_PARTICLES:
        return "draw particles " + sceneName(s.scene);
    case TIMELINE_CULL_FACES:
        return "cull";
    }
    return "?";
}

class TimelinePlanTest : public testing::Test {
  protected:
    // The identifiers are plain numbers from 101 up, written through the table's pointers, so no
    // texture has to be loaded. Eight objects cover the highest index the plan names, 7 for the
    // last sprite field. The counts make the scenes end on their windows' bounds: the first at
    // 2610, the second at 5220 + 2580 = 7800. Tests that need other values change them after this.
    void SetUp() override {
        TextureId id = 100;
        for (const SingleImage& image : SINGLE_IMAGES) *image.id = ++id;
        setObjects(scene1, 8);
        scene1.frameCount = 2610;
        scene4.frameCount = 2580;
        drawStyleShift = 0;
    }
    // The scenes and the shift are globals that outlive the fixture, so they are put back for
    // whatever test runs next in the same program. The texture identifiers stay set; the next
    // SetUp writes the same numbers again.
    void TearDown() override {
        scene1 = Scene{};
        scene4 = Scene{};
        drawStyleShift = 0;
    }
    // The vector and objectCount are separate fields and have to agree, so tests change the number
    // of objects through here. Existing objects are replaced by value-initialized ones.
    static void setObjects(Scene& scene, int count) {
        scene.objects.assign(count, SceneObject{});
        scene.objectCount = count;
    }
    static std::vector<std::string> plan(float t) {
        // The plan is static and still holds the previous call's steps when planTimeline starts.
        // An empty expectation after a full one therefore also checks that count is reset; steps
        // past count are leftovers and are not read.
        static TimelinePlan p;
        planTimeline(t, p);
        std::vector<std::string> words;
        for (int i = 0; i < p.count; ++i) words.push_back(describe(p.steps[i]));
        return words;
    }
};

using Steps = std::vector<std::string>;

// A frame and the full list of words expected for it, in the order the steps run; an empty list
// means that the pass has nothing to do.
struct PlanCase {
    float t;
    Steps steps;
};

// The expected values can be worked out from the frame. The first block's opening tint is (1400 -
// t) / 2600, so it passes 0 at 1400 and goes negative: -250 / 2600 = -0.096154 at 1650. Rendered
// frames are relative to their part: from 2150 to 2605 the scene is shown at t - 610 (2150 gives
// 1540), in the fountain at t - 2610 (2700 gives 90) and in the second scene at t - 5220 (5300
// gives 80).
TEST_F(TimelinePlanTest, StepsAtTheBoundsOfEveryWindow) {
    const PlanCase cases[] = {
        // Nothing runs at t = 0: the pass presents the cleared frame.
        {0.0f, {}},
        // Up to 100 the first scene is drawn at the tint of start-up; titles from frame 0.
        {50.0f, {"render scene1 1 @50", "overlay kavrios.tga -1,0.5 3x0.25 (0.25,0.25,0.25)"}},
        {100.0f,
         {"render scene1 1 @100", "overlay kavrios.tga -1,0.5 3x0.25 (0.5,0.5,0.5)",
          "overlay valdrion.tga -1,-0.5 3x0.25 (0.125,0.125,0.125)"}},
        {100.5f,
         {"tint 0.49981", "render scene1 1 @100.5",
          "overlay kavrios.tga -1,0.5 3x0.25 (0.5025,0.5025,0.5025)",
          "overlay valdrion.tga -1,-0.5 3x0.25 (0.1275,0.1275,0.1275)"}},
        // The logo band restarts at 0.6 after its fade-in; both bands are drawn even when below 0.
        {150.0f,
         {"tint 0.48077", "render scene1 1 @150", "overlay valdrion.tga -1,-0.5 3x0.25 (0.375,0.375,0.375)"}},
        {280.0f,
         {"tint 0.43077", "render scene1 1 @280", "overlay kavrios.tga -1,0.5 3x0.25 (-0.05,-0.05,-0.05)",
          "overlay valdrion.tga -1,-0.5 3x0.25 (0.325,0.325,0.325)"}},
        {700.0f, {"tint 0.26923", "render scene1 1 @700", "overlay KAVRIO.tga -1,-1 0.5x2 (1,1,1)"}},
        {1300.0f,
         {"tint 0.038462", "render scene1 1 @1300", "overlay WELCOME.tga -2,0 2x0.5 (1,1,1) unblended"}},
        {1300.5f,
         {"tint 0.038269", "render scene1 1 @1300.5", "hide scene1 3", "tint 0.0005",
          "render scene1 0 @1300.5", "overlay WELCOME.tga -2.01,0 2x0.5 (1,1,1) unblended"}},
        {1650.0f, {"tint -0.096154", "render scene1 1 @1650"}},
        {1750.0f,
         {"tint -0.13462", "render scene1 1 @1750", "tint 0.1", "sprites 0 star.jpg 5 (0.5,0.5,1)",
          "sprites 1 star.jpg 5 (0.5,0.5,1)", "sprites 4 star.jpg 5 (0.5,0.5,1)",
          "sprites 5 star.jpg 5 (1,0.5,0.5)", "sprites 6 star.jpg 5 (1,0.5,0.5)",
          "sprites 7 star.jpg 5 (1,0.5,0.5)", "render scene1 0 @1750"}},
        // At 2000 exactly only the tint of the first step is set.
        {2000.0f, {"tint -0.23077"}},
        {2150.0f,
         {"tint -0.28846", "show scene1 -1", "tint 0.1", "render scene1 1 @1540",
          "overlay M1.tga -1,0.7 1.5x0.25 (7.5,7.5,7.5)", "overlay M2.tga -0.7,0.5 1.5x0.25 (3,3,3)",
          "overlay M3.tga -0.7,0.3 1.5x0.25 (1,1,1)", "overlay M7.tga -1,-0.5 1.5x0.25 (7.5,7.5,7.5)"}},
        {2450.0f,
         {"tint -0.40385", "show scene1 -1", "tint 0.3", "render scene1 1 @1840",
          "overlay M1.tga -1,0.7 1.5x0.25 (22.5,22.5,22.5)", "overlay M2.tga -0.7,0.5 1.5x0.25 (9,9,9)",
          "overlay M3.tga -0.7,0.3 1.5x0.25 (7,7,7)", "overlay M5.tga -0.7,0.1 1.5x0.25 (5,5,5)",
          "overlay M4.tga -0.7,-0.1 1.5x0.25 (3,3,3)", "overlay M6.tga -0.7,-0.3 1.5x0.25 (1,1,1)",
          "overlay M7.tga -1,-0.5 1.5x0.25 (22.5,22.5,22.5)"}},
        {2605.0f, {"tint -0.46346", "show scene1 -1", "tint 0.40333", "render scene1 1 @1995"}},
        // 2610 is the end of the first scene and the start of the fountain: neither runs.
        {2610.0f, {}},
        {2700.0f, {"hide scene1 -1", "particles +-- xyz", "draw particles scene1", "render scene1 0 @90"}},
        {3110.0f, {}},
        {3200.0f, {"particles --0 .yz", "draw particles scene1", "render scene1 0 @590"}},
        {3700.0f, {"particles -0- x.z", "draw particles scene1", "render scene1 0 @1090"}},
        {4200.0f, {"particles 0-- xy.", "draw particles scene1", "render scene1 0 @1590"}},
        {4700.0f, {"particles 0++ xyz", "draw particles scene1", "render scene1 0 @2090 target(1,1,0)"}},
        {5220.0f, {}},
        {5300.0f, {"cull", "tint 0.16", "render scene4 1 @80"}},
        // The fade-in stops once (t - 5220) / 500 reaches 0.6.
        {5520.0f,
         {"cull", "render scene4 1 @300", "overlay G1.tga -1,0.7 1.5x0.25 (10,10,10)",
          "overlay G7.tga -0.7,0.5 1.5x0.25 (5,5,5)", "overlay M7.tga -1,-0.9 1.5x0.25 (4.7619,10,10)"}},
        {6050.0f,
         {"cull", "render scene4 1 @830", "overlay G1.tga -1,0.7 1.5x0.25 (63,63,63)",
          "overlay G7.tga -0.7,0.5 1.5x0.25 (31.5,31.5,31.5)",
          "overlay G3.tga -0.7,0.3 1.5x0.25 (26.5,26.5,26.5)",
          "overlay G5.tga -0.7,0.1 1.5x0.25 (21.5,21.5,21.5)",
          "overlay G4.tga -0.7,-0.1 1.5x0.25 (16.5,16.5,16.5)",
          "overlay G6.tga -0.7,-0.3 1.5x0.25 (11.5,11.5,11.5)",
          "overlay G2.tga -0.7,-0.5 1.5x0.25 (6.5,6.5,6.5)", "overlay G8.tga -0.7,-0.7 1.5x0.25 (1.4286,3,3)",
          "overlay M7.tga -1,-0.9 1.5x0.25 (30,63,63)"}},
        {6100.0f, {"cull", "render scene4 1 @880"}},
        {6257.0f, {"cull", "render scene4 1 @1037", "overlay SPECIAL.tga 0,0 1x0.25 (1.5,1.5,1.5)"}},
        {7150.0f,
         {"cull", "render scene4 1 @1930", "tint 0.1", "overlay valdrion.jpg -1,-1 2x2 (1.5,1.5,1.5)"}},
        {7280.0f,
         {"cull", "render scene4 1 @2060", "overlay valdrion.jpg -1,-1 2x2 (0.2,0.2,0.2)",
          "overlay contact.tga -1,-1 2x2 (0.3,0.3,0.3)"}},
        {7300.0f,
         {"cull", "render scene4 1 @2080", "tint 0.3", "overlay valdrion.jpg -1,-1 2x2 (0,0,0)",
          "overlay contact.tga -1,-1 2x2 (0.5,0.5,0.5)"}},
        {7700.0f, {"cull", "render scene4 1 @2480", "tint 0.7", "overlay contact.tga -1,-1 2x2 (0,0,0)"}},
        {7800.0f, {}},
    };
    // Whole lists are compared, so a missing, extra or reordered step fails as surely as a wrong
    // value. EXPECT lets the remaining frames run after a failure, and the message names the
    // frame.
    for (const PlanCase& c : cases) EXPECT_EQ(plan(c.t), c.steps) << "t = " << c.t;
}

TEST_F(TimelinePlanTest, TheFirstSceneEndsAtItsFrameCount) {
    // Shorter than its windows: everything of block 1 stops at F1.
    scene1.frameCount = 1700;
    // The ten steps are those listed for 1750: two tints, two renders and six sprite fields. Half
    // a frame later the list is empty, since the titles are over by 1400 and the fountain starts
    // only after 2610.
    EXPECT_EQ(plan(1699.5f).size(), 10u);
    EXPECT_EQ(plan(1700.0f), Steps{});
    // Longer: the tint goes on being set up to F1, nothing else of the block is drawn.
    scene1.frameCount = 4000;
    // The blocks overlap here: the tint is -2599 / 2600, and the fountain follows with its own
    // frame, 3999 - 2610 = 1389. One frame later the tint is gone and the fountain carries on.
    EXPECT_EQ(plan(3999.0f), (Steps{"tint -0.99962", "particles -0- x.z", "draw particles scene1",
                                    "render scene1 0 @1389"}));
    EXPECT_EQ(plan(4000.0f), (Steps{"particles -0- x.z", "draw particles scene1", "render scene1 0 @1390"}));
    // F1 is compared as a number: 16777217 is not a float, and a frame just below it is inside.
    scene1.frameCount = 16777217;
    // Converted to float, 16777217 would round to 16777216 and equal t, so the block would already
    // be over and the tint missing.
    EXPECT_EQ(plan(16777216.0f), Steps{"tint -6452.2"});
    // An empty or negative count runs nothing of the block.
    for (int32_t frames : {0, -5}) {
        scene1.frameCount = frames;
        // The title remains because its window doesn't depend on the scene's length; its colour is
        // 50 / 200 = 0.25.
        EXPECT_EQ(plan(50.0f), Steps{"overlay kavrios.tga -1,0.5 3x0.25 (0.25,0.25,0.25)"}) << frames;
    }
}

TEST_F(TimelinePlanTest, TheSecondSceneEndsAt5220PlusItsFrameCount) {
    scene4.frameCount = 1000;
    // The end is now 5220 + 1000 = 6220, so 6219 is the last whole frame inside. The SPECIAL
    // overlay goes with the scene at 6220, whereas the closing images below don't.
    EXPECT_EQ(plan(6219.0f), (Steps{"cull", "render scene4 1 @999",
                                    "overlay SPECIAL.tga 0,0 1x0.25 (1.4284,1.4284,1.4284)"}));
    EXPECT_EQ(plan(6220.0f), Steps{});
    // Gone before the closing images: they are drawn over the cleared frame.
    EXPECT_EQ(plan(7150.0f), Steps{"overlay valdrion.jpg -1,-1 2x2 (1.5,1.5,1.5)"});
    // The end is summed in 32-bit integers: a count that wraps it below 5220 runs no pass.
    scene4.frameCount = 2147483647;
    // 5220 + 2147483647 wraps to -2147478429, which leaves 5300 past the end.
    EXPECT_EQ(plan(5300.0f), Steps{});
}

TEST_F(TimelinePlanTest, TheDrawStyleShiftMovesBothStyles) {
    // The shift is added to each render's own style, so 1 and 0 become 2 and 1, then 3 and 2.
    // Frame 1400 keeps the lists short: it is the titles' excluded upper bound, so no overlay
    // follows.
    drawStyleShift = 1;
    EXPECT_EQ(plan(1400.0f), (Steps{"tint 0", "render scene1 2 @1400", "hide scene1 3", "tint 0.1",
                                    "render scene1 1 @1400"}));
    drawStyleShift = 2;
    EXPECT_EQ(plan(1400.0f), (Steps{"tint 0", "render scene1 3 @1400", "hide scene1 3", "tint 0.1",
                                    "render scene1 2 @1400"}));
}

TEST_F(TimelinePlanTest, CallsForObjectsTheFirstSceneLacksAreLeftOut) {
    // With three objects the valid indices are 0 to 2. Sprite fields 4 to 7 drop out, and so does
    // hiding object 3, whose index equals the count. The tints and both renders stay, because they
    // name no object.
    setObjects(scene1, 3);
    EXPECT_EQ(plan(1750.0f),
              (Steps{"tint -0.13462", "render scene1 1 @1750", "tint 0.1", "sprites 0 star.jpg 5 (0.5,0.5,1)",
                     "sprites 1 star.jpg 5 (0.5,0.5,1)", "render scene1 0 @1750"}));
    EXPECT_EQ(plan(1400.0f), (Steps{"tint 0", "render scene1 1 @1400", "tint 0.1", "render scene1 0 @1400"}));
    // "Every object" stays, whatever the scene holds.
    setObjects(scene1, 0);
    // Index -1 stands for all objects and must get past the check that drops indices the scene
    // lacks, even when there are none.
    EXPECT_EQ(plan(2700.0f)[0], "hide scene1 -1");
}

TEST_F(TimelinePlanTest, BlocksRunWhereTheirWindowsAre) {
    struct BlockCase {
        TimelineBlock block;
        // Both bounds lie outside the window. That is why a frame shared by two blocks, such as
        // 2610 or 5220, runs neither of them.
        float inside, boundLow, boundHigh;
    };
    const BlockCase cases[] = {
        {TIMELINE_FIRST_SCENE, 1.0f, 0.0f, 2610.0f},        {TIMELINE_FOUNTAIN, 3000.0f, 2610.0f, 5220.0f},
        {TIMELINE_SECOND_SCENE, 6000.0f, 5220.0f, 7800.0f}, {TIMELINE_TITLES, 700.0f, 0.0f, 1400.0f},
        {TIMELINE_CLOSING, 7500.0f, 7000.0f, 7800.0f},
    };
    for (const BlockCase& c : cases) {
        EXPECT_TRUE(timelineBlockRuns(c.block, c.inside)) << c.block;
        EXPECT_FALSE(timelineBlockRuns(c.block, c.boundLow)) << c.block;
        EXPECT_FALSE(timelineBlockRuns(c.block, c.boundHigh)) << c.block;
        // The largest float below the upper bound still has to run, which rules out an end that is
        // rounded or cut to a whole frame.
        EXPECT_TRUE(timelineBlockRuns(c.block, std::nextafter(c.boundHigh, 0.0f))) << c.block;
    }
}

} // namespace
