// The base render state and the frame clear on the headless back-end.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "effects/renderstate.h"
#include "engine/renderer.h"
#include "tests/support/gl_support.h"
#include "tests/support/scene_builder.h"

namespace {

// Checks the base OpenGL state and the frame clear by reading state and pixels back from the
// context. The fixture opens the window before each test, because GL calls need a current context.
// One test sets contrary values, calls initRenderState and queries what it left; the other fills
// the frame, clears it to blue, inspects colour and depth, and then draws again over the cleared
// depth.
class RenderStateTest : public ::testing::Test {
  protected:
    void SetUp() override { openTestWindow(SCENE_TEST_WINDOW); }
};

TEST_F(RenderStateTest, SetsTheBaseStateFromTheBackgroundColour) {
    // The second colour has three different components, so swapped channels would fail where black
    // alone would pass.
    struct Case {
        Vec3 background;
    } cases[] = {{{0, 0, 0}}, {{0.25f, 0.5f, 0.75f}}};
    for (const Case& c : cases) {
        // Disturb everything the call sets, so that each value is seen being issued.
        glClearColor(0.9f, 0.9f, 0.9f, 0.0f);
        glClearDepth(0.3);
        glDepthFunc(GL_ALWAYS);
        glDisable(GL_DEPTH_TEST);
        glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
        glDisable(GL_CULL_FACE);
        glCullFace(GL_FRONT);

        Scene scene{};
        scene.backgroundColor = c.background;
        initRenderState(scene);

        GLfloat clear[4], depth = 0;
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
        EXPECT_FLOAT_EQ(clear[0], c.background.x);
        EXPECT_FLOAT_EQ(clear[1], c.background.y);
        EXPECT_FLOAT_EQ(clear[2], c.background.z);
        EXPECT_FLOAT_EQ(clear[3], 1.0f) << "opaque";
        EXPECT_FLOAT_EQ(depth, 1.0f);
        GLint func = 0, smooth = 0, perspective = 0, cull = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        glGetIntegerv(GL_POLYGON_SMOOTH_HINT, &smooth);
        glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &perspective);
        glGetIntegerv(GL_CULL_FACE_MODE, &cull);
        EXPECT_EQ(func, GL_LESS);
        EXPECT_EQ(smooth, GL_NICEST);
        EXPECT_EQ(perspective, GL_NICEST);
        EXPECT_EQ(cull, GL_BACK);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    }
}

TEST_F(RenderStateTest, ClearFrameResetsColourAndDepthEverywhere) {
    Scene scene = makeTestScene();
    addQuad(scene, addMaterial(scene, 0, 0.0f), -40, -20, 40, 20, 0);
    renderScene(scene, 1, 0, 0, 0, 0, 0, 0, 0); // covers the whole window
    // Proves that red was on screen beforehand; otherwise the zero red found after the clear would
    // say nothing.
    ASSERT_EQ(readPixel(80, 45).r, 255);

    Scene blue{};
    blue.backgroundColor = {0, 0, 1};
    // Must come before clearFrame: this call sets the clear colour and the clear depth of 1.0 that
    // the loop below looks for.
    initRenderState(blue);
    glDisable(GL_CULL_FACE);
    clearFrame();
    std::vector<uint8_t> frame = readPixels().rgba;
    std::vector<float> depth(TEST_WIDTH * TEST_HEIGHT);
    glReadPixels(0, 0, TEST_WIDTH, TEST_HEIGHT, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    for (size_t i = 0; i < depth.size(); ++i) {
        // Pixels are four bytes each, RGBA, so pixel 10 has its red at byte 40 and its blue at
        // byte 42.
        ASSERT_EQ(frame[4 * i], 0);
        ASSERT_EQ(frame[4 * i + 2], 255);
        ASSERT_EQ(depth[i], 1.0f);
    }

    // A polygon just inside the far plane passes GL_LESS against the cleared depth.
    Scene far = makeTestScene();
    addQuad(far, addMaterial(far, 0, 0.0f), -10, -10, 10, 10, 89.5f);
    renderScene(far, 1, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(readPixel(80, 45).r, 255);
}

} // namespace
