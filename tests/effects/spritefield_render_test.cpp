// Sprite fields drawn on the headless back-end: a sprite at each vertex, offsets, object selection,
// states set and reset even when nothing is drawn, and the literal and array paths agreeing.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "effects/billboard.h"
#include "effects/renderstate.h"
#include "effects/spritefield.h"
#include "engine/random.h"
#include "tests/support/gl_support.h"
#include "tests/support/scene_builder.h"

namespace {

// Sprite fields are drawn into a small window and checked through the pixels read back and the GL
// states left behind. The fixture gives every test a fresh window, a solid white texture and a
// camera on the x axis looking at the origin, so a test only adds vertices and draws. Whether
// literal or array drawing is used depends on the global effectsPath, so whatever switches it has
// to put the array path back, or later tests would run on the wrong one. The last test stands
// outside the fixture and compares whole pictures from both paths.
class SpriteRender : public testing::Test {
  protected:
    void SetUp() override {
        effectsPath = EFFECT_PATH_ARRAYS;
        openTestWindow(160, 90);
        white = makeSolidTexture({255, 255, 255, 255});
        setTestCamera(scene, {200, 0, 0}, {0, 0, 0});
    }
    void TearDown() override { effectsPath = EFFECT_PATH_ARRAYS; }
    Scene scene{};
    uint32_t white = 0;
};

// The one vertex sits at z = 60. With no offset its sprite covers the projected vertex, and with
// offset -60 it moves to the origin, so exactly one of the two sample points is lit in each case.
TEST_F(SpriteRender, SpriteLightsItsVertexInTheGivenColour) {
    addPointObject(scene, {{0, 0, 60}});
    scene.objects[0].visible = 0; // hidden objects take part all the same
    int centreX, centreY, topX, topY;
    projectPoint({0, 0, 0}, centreX, centreY);
    projectPoint({0, 0, 60}, topX, topY);
    struct Case {
        Vec3 offset;
        bool topLit, centreLit;
    } cases[] = {{{0, 0, 0}, true, false}, {{0, 0, -60}, false, true}};
    for (EffectPath path : {EFFECT_PATH_ARRAYS, EFFECT_PATH_LITERAL}) {
        effectsPath = path;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << int(path) << " " << c.offset.z);
            clearFrame();
            setTestCamera(scene, {200, 0, 0}, {0, 0, 0});
            drawSpriteField(scene, -1, white, 20.0f, 1.0f, 0.5f, 0.0f, c.offset.x, c.offset.y, c.offset.z);
            Pixels pixels = readPixels();
            // The colour 1, 0.5, 0 over the white texture reads back as about 255, 128, 0.
            EXPECT_EQ(near(pixels.at(topX, topY), 255, 128, 0), c.topLit);
            EXPECT_EQ(near(pixels.at(centreX, centreY), 255, 128, 0), c.centreLit);
            // A failed colour match could also mean a wrong tint, so zero red confirms that
            // nothing at all was drawn there.
            EXPECT_EQ(pixels.at(topX, topY).r == 0, !c.topLit);
        }
    }
}

// Index -1 selects all objects, while 2 equals the object count and is the first index to select
// none.
TEST_F(SpriteRender, SelectsOneObjectOrAllAndIgnoresIndexesBeyondTheCount) {
    addPointObject(scene, {{0, 40, 0}});
    addPointObject(scene, {{0, -40, 0}});
    int x0, y0, x1, y1;
    projectPoint({0, 40, 0}, x0, y0);
    projectPoint({0, -40, 0}, x1, y1);
    struct Case {
        int32_t index;
        bool first, second;
    } cases[] = {{-1, true, true}, {0, true, false}, {1, false, true}, {2, false, false}, {99, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        clearFrame();
        // At size 10 each sprite stays clear of the other's vertex, 80 units away, so one sample
        // per vertex tells which object was drawn.
        drawSpriteField(scene, c.index, white, 10.0f, 1, 1, 1, 0, 0, 0);
        Pixels pixels = readPixels();
        EXPECT_EQ(pixels.at(x0, y0).r == 255, c.first);
        EXPECT_EQ(pixels.at(x1, y1).r == 255, c.second);
        EXPECT_EQ(pixels.litCount() > 0, c.first || c.second);
    }
}

TEST_F(SpriteRender, CollapsedQuadsDrawNothing) {
    // A quad loses its area either through size 0 or because the vertex lies straight along the y
    // axis from the eye, on either side.
    struct Case {
        Vec3 eye, vertex;
        float size;
    } cases[] = {
        {{200, 0, 0}, {0, 0, 0}, 0.0f}, {{0, 200, 0}, {0, 0, 0}, 20.0f}, {{0, -200, 0}, {0, 0, 0}, 20.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Scene local{};
        addPointObject(local, {c.vertex});
        clearFrame();
        setTestCamera(local, c.eye, {0, 0, 0});
        drawSpriteField(local, 0, white, c.size, 1, 1, 1, 0, 0, 0);
        EXPECT_EQ(readPixels().litCount(), 0);
    }
}

// Blend, depth mask and texturing are set and reset even when nothing is drawn.
TEST_F(SpriteRender, StatesAreSetAndResetEvenWithNothingToDraw) {
    // One object with a vertex and one without: index 1 is valid but empty, 2 and 1000 lie past
    // the end, and 0 really draws. The fixture's own scene has no objects at all.
    Scene twoObjects{};
    addPointObject(twoObjects, {{0, 0, 0}});
    addPointObject(twoObjects, {});
    struct Case {
        const Scene* scene;
        int32_t index;
    } cases[] = {{&scene, -1}, {&twoObjects, 1}, {&twoObjects, 2}, {&twoObjects, 1000}, {&twoObjects, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Every state starts opposite to what is expected afterwards, so a call that returned
        // early without touching them would fail.
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        drawSpriteField(*c.scene, c.index, white, 10.0f, 1, 1, 1, 0, 0, 0);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        GLboolean depthMask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        EXPECT_EQ(depthMask, GL_TRUE);
        GLint mode[2], bound = 0;
        glGetIntegerv(GL_POLYGON_MODE, mode);
        EXPECT_EQ(mode[0], GL_FILL);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<uint32_t>(bound), white);
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    }
}

// Six vertex clouds as in the star-field section: both paths give the same pixels.
TEST(SpriteFieldPicture, LiteralAndArrayPathsAgree) {
    openTestWindow(480, 270);
    uint32_t star = makeStarTexture();
    Scene scene{};
    // Restarting the generator makes the scatter below, and so the saved picture, the same on
    // every run.
    resetRandom();
    for (int o = 0; o < 6; ++o) {
        std::vector<Vec3> shell;
        for (int i = 0; i < 300; ++i) {
            // Spreads 300 points over a unit sphere: z steps evenly from about 0.997 down to
            // -0.997, r is the circle's radius at that height, and a turns by a fixed angle per
            // point. The shells then get radii 60, 90 and so on up to 210.
            double a = i * 2.399963, z = 1.0 - 2.0 * (i + 0.5) / 300, r = std::sqrt(1 - z * z);
            float radius = 60.0f + 30.0f * o;
            shell.push_back(
                {float(r * std::cos(a)) * radius, float(r * std::sin(a)) * radius, float(z) * radius});
        }
        addPointObject(scene, shell);
    }
    // Shifts each coordinate by -5.0 to 4.9. It runs once, before the loop, because offsets
    // accumulate and both paths must draw identical vertices.
    scatterVertices(scene, -1, 50, 10);
    Pixels pictures[2];
    const EffectPath paths[2] = {EFFECT_PATH_ARRAYS, EFFECT_PATH_LITERAL};
    const float u = 120.0f; // frames into the star-field section
    for (int i = 0; i < 2; ++i) {
        effectsPath = paths[i];
        clearFrame();
        setTestCamera(scene, {300, -380, 140}, {0, 0, 0});
        for (int o = 0; o < 6; ++o) {
            // At u = 120 the fade is 0.4 and the sprite size 6, so the three inner shells are
            // bluish and the three outer ones reddish.
            float fade = 1 - u / 200;
            if (o < 3)
                drawSpriteField(scene, o, star, u / 20, fade, fade, 1, 0, 0, 0);
            else
                drawSpriteField(scene, o, star, u / 20, 1, fade, fade, 0, 0, 0);
        }
        pictures[i] = readPixels();
    }
    effectsPath = EFFECT_PATH_ARRAYS;
    savePngIfAsked(pictures[0], "sprite_field");
    // Two blank frames would also compare equal, so at least 2593 lit pixels are required first.
    EXPECT_GT(pictures[0].litCount(), 480 * 270 / 50);
    EXPECT_TRUE(pictures[0] == pictures[1]);
}

} // namespace
