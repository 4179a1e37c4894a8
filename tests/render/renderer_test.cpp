// The scene renderer drawing real pixels on the headless back-end: passes and blending, the alpha
// test, tint, draw styles, camera set-up, the mirrored and scaled cameras, colours, texture
// repeat, bad data, and the two submission paths giving the same picture.
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "effects/renderstate.h"
#include "engine/camera.h"
#include "engine/renderer.h"
#include "engine/scenebuild.h"
#include "tests/support/gl_support.h"
#include "tests/support/scene_builder.h"

namespace {

// Draws small scenes through the scene renderer and judges it by the pixels, depths and GL state
// it leaves behind. A test builds a scene, sets the global tint or render path if it needs to,
// renders, then projects world points through the matrices still loaded in GL to find the pixels
// to check. Tint, colour scale, render path and polygon mode outlast a test, so the fixture resets
// them before the next one. The bad-data tests run once per render path, and the last test draws
// one crowded scene by both paths and compares the frames exactly.
class RendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        openTestWindow(SCENE_TEST_WINDOW);
        // Tests leave these globals changed: the zero tint test ends with a black tint and the
        // draw style test with GL_POINT, which would spoil the next picture.
        setSceneTint(1, 1, 1);
        setColorScale(1, 1, 1);
        rendererPath = RENDER_PATH_ARRAYS;
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    // The path is a global, so it goes back to arrays here for tests that do not use this fixture
    // as well.
    void TearDown() override { rendererPath = RENDER_PATH_ARRAYS; }

    // The pixel under world point p, with the matrices the last renderScene left.
    Rgba pixelAt(const Vec3& p) {
        int x, y;
        projectPoint(p, x, y);
        return readPixel(x, y);
    }
    // A result of 1 means that nothing has written depth at that pixel since the clear.
    float depthAt(const Vec3& p) {
        int x, y;
        projectPoint(p, x, y);
        return readDepth(x, y);
    }
};

const Vec3 WHITE{1, 1, 1};
const Vec3 RED{1, 0, 0};
const Vec3 BLUE{0, 0, 1};

::testing::AssertionResult colorIs(const Rgba& p, int r, int g, int b) {
    // Alpha is not compared, and a channel may be off by one step. The result carries the pixel
    // that was found, so a failure shows both colours.
    if (near8(p.r, r) && near8(p.g, g) && near8(p.b, b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(p.r) << ", " << int(p.g) << ", " << int(p.b)
                                         << "), expected (" << r << ", " << g << ", " << b << ")";
}

// A white texture whose four columns have alpha 7, 10, 128 and 255 (0.027, 0.039, 0.5, 1).
GLuint makeAlphaColumns() {
    // The texels are white, so blended over black the grey read back equals the alpha byte.
    std::vector<uint8_t> texels;
    for (uint8_t a : {7, 10, 128, 255}) texels.insert(texels.end(), {255, 255, 255, a});
    return makeTexture(4, 1, texels);
}

TEST_F(RendererTest, PassesDrawOpaqueThenAdditiveThenBlended) {
    Scene scene = makeTestScene();
    // The material picks the pass: hasAlpha 0 with intensity 0 is opaque, hasAlpha 0 with a
    // positive intensity is additive, and hasAlpha 1 is blended.
    int32_t opaque = addMaterial(scene, 0, 0.0f);
    int32_t additive = addMaterial(scene, 0, 0.5f);
    int32_t blended = addMaterial(scene, 1, 0.0f, makeTexture(1, 1, {255, 255, 255, 255}));
    // Index order differs from pass order on purpose: the additive quad comes first.
    addQuad(scene, additive, -8, -4, 8, 4, 0);              // adds (0.5, 0.5, 0.5)
    // The camera stands at y = -10, so a smaller y is nearer: red at -2, additive at 0, blended at
    // 3, blue at 5.
    addQuad(scene, opaque, -10, -8, -2, 8, 5, &BLUE);       // behind the additive quad
    addQuad(scene, opaque, 2, -2, 8, 2, -2, &RED);          // in front of it
    addQuad(scene, blended, -1, 2, 1, 6, 3, nullptr, true); // behind it, drawn after it

    renderScene(scene, 1, 0, 0, 0, 0, 0, 0, 0);

    EXPECT_TRUE(colorIs(pixelAt({1, 0, -3}), 128, 128, 128)) << "additive over black";
    // Blue is already 1, so adding 0.5 saturates at 255, while red and green rise from 0 to 128.
    EXPECT_TRUE(colorIs(pixelAt({-4, 0, 0}), 128, 128, 255)) << "additive adds to the opaque blue";
    EXPECT_TRUE(colorIs(pixelAt({4, -2, 0}), 255, 0, 0)) << "the nearer opaque quad hides the additive one";
    // From the camera, (0, 3, 3) lies behind (0, 0, 2.3), which is inside the additive quad. Depth
    // written there would reject the blended quad and leave 128.
    EXPECT_TRUE(colorIs(pixelAt({0, 3, 3}), 255, 255, 255))
        << "the additive quad wrote no depth, so the blended quad behind it is drawn";
    EXPECT_FLOAT_EQ(depthAt({1, 0, -3}), 1.0f) << "additive pass writes no depth";
    // The scale is a global that direct renderObject calls draw with too; an intensity of 0.5 left
    // in it would dim them.
    EXPECT_EQ(colorScale.red, 1.0f);
    EXPECT_EQ(colorScale.green, 1.0f);
    EXPECT_EQ(colorScale.blue, 1.0f);
}

TEST_F(RendererTest, MaterialsOutsideThePassTableAreNotDrawn) {
    Scene scene = makeTestScene();
    // An intensity below 0 and a hasAlpha of 2 match none of the three passes. Both quads are
    // white, so drawing either one would show on the black frame.
    int32_t negative = addMaterial(scene, 0, -1.0f);
    int32_t oddAlpha = addMaterial(scene, 2, 0.0f);
    addQuad(scene, negative, -8, -4, -1, 4, 0, &WHITE);
    addQuad(scene, oddAlpha, 1, -4, 8, 4, 0, &WHITE);
    renderScene(scene, 1, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(colorIs(pixelAt({-4, 0, 0}), 0, 0, 0));
    EXPECT_TRUE(colorIs(pixelAt({4, 0, 0}), 0, 0, 0));
}

TEST_F(RendererTest, AlphaTestDropsTexelsAtOrBelowThreshold) {
    Scene scene = makeTestScene();
    int32_t blended = addMaterial(scene, 1, 0.0f, makeAlphaColumns());
    // The quad is 16 units wide and carries four texels, so a column spans 4 units and x = -6, -2,
    // 2 and 6 are the column centres.
    addQuad(scene, blended, -8, -4, 8, 4, 0, nullptr, true);
    renderScene(scene, 1, 0, 0, 0, 0, 0, 0, 0);

    struct Column {
        float x;
        int value;  // expected grey over the black frame
        bool depth; // the texel wrote depth
    } columns[] = {{-6, 0, false}, {-2, 10, true}, {2, 128, true}, {6, 255, true}};
    // Alpha 7 is dropped and leaves the depth at 1. Alpha 10 passes, and white x 10/255 over black
    // reads 10, with depth written although the texel is nearly invisible.
    for (const Column& c : columns) {
        SCOPED_TRACE("column at x = " + std::to_string(c.x));
        EXPECT_TRUE(colorIs(pixelAt({c.x, 0, 0}), c.value, c.value, c.value));
        if (c.depth)
            EXPECT_LT(depthAt({c.x, 0, 0}), 1.0f);
        else
            EXPECT_FLOAT_EQ(depthAt({c.x, 0, 0}), 1.0f);
    }
}

TEST_F(RendererTest, TintZeroDrawsBlackAndAddsNothing) {
    Scene grey{};
    // On grey, a quad drawn black differs from a quad not drawn at all; on a black background the
    // two would look the same.
    grey.backgroundColor = {0.5f, 0.5f, 0.5f};
    initRenderState(grey);
    // Culling goes off after initRenderState and not before, so that the state set there cannot
    // bring it back.
    glDisable(GL_CULL_FACE);
    clearFrame();

    Scene scene = makeTestScene();
    int32_t opaque = addMaterial(scene, 0, 0.0f);
    int32_t additive = addMaterial(scene, 0, 1.0f);
    addQuad(scene, opaque, -8, -4, -1, 4, 0, &WHITE);
    addQuad(scene, additive, 1, -4, 8, 4, 0, &WHITE);
    setSceneTint(0, 0, 0);
    renderScene(scene, 1, 0, 0, 0, 0, 0, 0, 0);

    EXPECT_TRUE(colorIs(pixelAt({-4, 0, 0}), 0, 0, 0));
    EXPECT_LT(depthAt({-4, 0, 0}), 1.0f) << "a black opaque object still hides what is behind it";
    // Tint 0 x intensity 1 adds 0, so the background of 0.5 still reads 128.
    EXPECT_TRUE(colorIs(pixelAt({4, 0, 0}), 128, 128, 128));
}

TEST_F(RendererTest, DrawStyleSetsOrKeepsThePolygonMode) {
    struct Case {
        // Styles 0, 1 and 2 select line, fill and point, and 3 and 255 leave the mode alone. The
        // first three cases start from a different mode than they end with, so a renderer that
        // merely kept the mode would fail them.
        uint8_t style;
        GLenum before, after;
    } cases[] = {{0, GL_FILL, GL_LINE}, {1, GL_LINE, GL_FILL}, {2, GL_FILL, GL_POINT},
                 {3, GL_FILL, GL_FILL}, {3, GL_LINE, GL_LINE}, {255, GL_POINT, GL_POINT}};
    for (const Case& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style) + ", mode before " + std::to_string(c.before));
        clearFrame();
        Scene scene = makeTestScene();
        addQuad(scene, addMaterial(scene, 0, 0.0f), -8, -8, 8, 8, 0, &WHITE);
        glPolygonMode(GL_FRONT_AND_BACK, c.before);
        renderScene(scene, c.style, 0, 0, 0, 0, 0, 0, 0);

        // GL answers this query with two values, the front mode and then the back mode.
        GLint mode[2];
        glGetIntegerv(GL_POLYGON_MODE, mode);
        EXPECT_EQ(mode[0], static_cast<GLint>(c.after));
        EXPECT_EQ(mode[1], static_cast<GLint>(c.after));
        // A point away from every edge and the diagonal is covered only when filled.
        int expected = c.after == GL_FILL ? 255 : 0;
        EXPECT_TRUE(colorIs(pixelAt({-4, 0, 4}), expected, expected, expected));
    }
}

// The GL projection matrix of perspective x look-at, built by GLU itself.
void expectedProjection(const Scene& scene, const Vec3& eye, const Vec3& target, GLfloat out[16]) {
    // The push protects the caller's projection: the matrix is built on the copy, read, and
    // popped. The matrix mode is GL_PROJECTION on return.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // GLU takes degrees while the scene holds radians: pi/2 x 180 / pi = 90.
    gluPerspective(scene.fieldOfView * 180.0 / M_PI, 16.0 / 9.0, scene.nearPlane, scene.farPlane);
    // The view transform goes into the projection matrix as well, with z as the up axis, which
    // leaves the modelview matrix to the objects.
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0, 0, 1);
    glGetFloatv(GL_PROJECTION_MATRIX, out);
    glPopMatrix();
}

Scene movingCameraScene() {
    Scene scene = makeTestScene();
    // Between the keys at 0 and 10 the camera slides from x = 0 to x = 10 and the target rises
    // from z = 0 to z = 5.
    scene.positionKeys = {{0, -10, 0, 0}, {10, -10, 0, 10}};
    scene.targetKeys = {{0, 0, 0, 0}, {0, 0, 5, 10}};
    scene.positionKeyCount = 2;
    scene.targetKeyCount = 2;
    // makeTestScene prepared the tracks for its single keys; after the keys and counts are
    // replaced they have to be prepared again.
    prepareCameraTracks(scene);
    return scene;
}

TEST_F(RendererTest, HiddenObjectsStillMoveTheCameraAndSetTheProjection) {
    Scene scene = movingCameraScene();
    addQuad(scene, addMaterial(scene, 0, 0.0f), -8, -8, 8, 8, 0, &WHITE);
    hideObject(scene, -1);
    Vec3 position{}, target{};
    // Evaluated apart from the renderer at the same frame, to compare with what renderScene stores
    // in the scene.
    evaluateCameraTrack(position, target, scene, 5.0f);

    glMatrixMode(GL_MODELVIEW);
    glTranslatef(1, 2, 3); // something for renderScene to reset
    renderScene(scene, 1, 5.0f, 0, 0, 0, 0, 0, 0);

    EXPECT_TRUE(vecEquals(scene.cameraPosition, position));
    EXPECT_TRUE(vecEquals(scene.cameraTarget, target));
    GLfloat expected[16], actual[16], model[16];
    expectedProjection(scene, position, target, expected);
    glGetFloatv(GL_PROJECTION_MATRIX, actual);
    glGetFloatv(GL_MODELVIEW_MATRIX, model);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << "projection element " << i;
        // Elements 0, 5, 10 and 15 are the diagonal, so this expects the identity matrix: the
        // translation above must be gone.
        EXPECT_EQ(model[i], (i % 5 == 0) ? 1.0f : 0.0f) << "modelview element " << i;
    }
    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_PROJECTION) << "nothing drawn: the projection matrix stays current";
    std::vector<uint8_t> frame = readPixels().rgba;
    // The quad is white, so the red byte alone would give it away.
    for (size_t i = 0; i < frame.size(); i += 4) ASSERT_EQ(frame[i], 0) << "a hidden object was drawn";
}

TEST_F(RendererTest, OffsetsMoveThisViewOnly) {
    Scene scene = movingCameraScene();
    Vec3 position{}, target{};
    evaluateCameraTrack(position, target, scene, 2.5f);
    // The first three offsets move the camera position and the last three its target.
    renderScene(scene, 1, 2.5f, 1, 2, 3, -4, -5, -6);

    EXPECT_TRUE(vecEquals(scene.cameraPosition, position)) << "offsets are not stored";
    EXPECT_TRUE(vecEquals(scene.cameraTarget, target));
    GLfloat expected[16], actual[16];
    expectedProjection(scene, vecAdd(position, {1, 2, 3}), vecAdd(target, {-4, -5, -6}), expected);
    glGetFloatv(GL_PROJECTION_MATRIX, actual);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << "element " << i;
}

TEST_F(RendererTest, LeavesTheStatesLaterDrawingReliesOn) {
    Scene scene = makeTestScene();
    addQuad(scene, addMaterial(scene, 0, 0.0f), -8, -8, 8, 8, 0, &WHITE);
    // The texture matrix and the depth test are disturbed first, so the checks below show that
    // renderScene sets them and does not just find them right.
    glMatrixMode(GL_TEXTURE);
    glScalef(2, 2, 2);
    glDisable(GL_DEPTH_TEST);
    renderScene(scene, 1, 0, 0, 0, 0, 0, 0, 0);

    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    GLint src = 0, dst = 0, matrixMode = 0;
    GLboolean depthMask = GL_FALSE;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(matrixMode, GL_MODELVIEW) << "an object was drawn";
    EXPECT_EQ(depthMask, GL_TRUE);
    GLfloat texture[16];
    glGetFloatv(GL_TEXTURE_MATRIX, texture);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(texture[i], (i % 5 == 0) ? 1.0f : 0.0f) << "texture matrix " << i;
    GLint stackDepth = 0;
    // A GL matrix stack starts at depth 1, so a push without its pop would show as 2 or more.
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &stackDepth);
    EXPECT_EQ(stackDepth, 1) << "every push was popped";
}

TEST_F(RendererTest, FaceColorsFollowColorFacesTintAndScale) {
    Scene scene = makeTestScene();
    int32_t opaque = addMaterial(scene, 0, 0.0f);
    int32_t additive = addMaterial(scene, 0, 0.5f);
    int32_t a = addQuad(scene, opaque, -8, -4, -1, 4, 0, &WHITE);
    // Colour faces name entry 2 for every corner; the vertex faces name 0..3.
    scene.objects[a].colorVertices = {{0, 1, 1}, {0, 1, 1}, {1, 0.5f, 0}, {0, 1, 1}};
    // Entry 2 is (1, 0.5, 0) and the others are cyan, so picking colours by vertex index would
    // show cyan. Half tint turns entry 2 into (0.5, 0.25, 0), read as 128, 64, 0.
    scene.objects[a].colorFaces = {{2, 2, 2}, {2, 2, 2}};
    int32_t b = addQuad(scene, additive, 1, -4, 8, 4, 0, &WHITE);
    scene.objects[b].colorVertices.assign(4, Vec3{1, 1, 0});

    setSceneTint(0.5f, 0.5f, 0.5f);
    renderScene(scene, 1, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(colorIs(pixelAt({-4, 0, 0}), 128, 64, 0)) << "tint x colour vertex";
    // 0.5 x 0.5 x (1, 1, 0) = (0.25, 0.25, 0), and 0.25 x 255 rounds to 64.
    EXPECT_TRUE(colorIs(pixelAt({4, 0, 0}), 64, 64, 0)) << "tint x additive intensity x colour vertex";
}

TEST_F(RendererTest, RenderObjectIgnoresVisibilityAndAddsTheOffset) {
    Scene scene = makeTestScene();
    int32_t additive = addMaterial(scene, 0, 0.5f);
    int32_t q = addQuad(scene, additive, -8, -4, -2, 4, 0, &RED);
    hideObject(scene, q);
    // The one object is hidden, so this call just loads the camera that renderObject draws with
    // below.
    renderScene(scene, 1, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(colorIs(pixelAt({-5, 0, 0}), 0, 0, 0));

    // renderScene leaves blending on; with it off the pixel shows the object's own colour.
    glDisable(GL_BLEND);
    // The quad spans x = -8 to -2, so an offset of 10 puts it at 2 to 8. The material's intensity
    // of 0.5 would give 128; the 255 expected below means that this call does not apply it.
    renderObject(scene, 1, q, 10, 0, 0);
    EXPECT_TRUE(colorIs(pixelAt({-5, 0, 0}), 0, 0, 0)) << "drawn at the offset, not in place";
    EXPECT_TRUE(colorIs(pixelAt({5, 0, 0}), 255, 0, 0)) << "drawn although hidden, colour scale 1";
}

TEST_F(RendererTest, ScaleRepeatsTheTexture) {
    // A 2 x 2 checker: black at (0, 0) and (1, 1), white at (1, 0) and (0, 1).
    GLuint checker = makeTexture(2, 2, {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255});
    struct Case {
        float uScale, vScale;
    } cases[] = {{1, 1}, {2, 1}, {1, 3}, {4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("uScale " + std::to_string(c.uScale) + ", vScale " + std::to_string(c.vScale));
        clearFrame();
        Scene scene = makeTestScene();
        addQuad(scene, addMaterial(scene, 0, 0.0f, checker, c.uScale, c.vScale), -8, -8, 8, 8, 0, nullptr,
                true);
        renderScene(scene, 1, 0, 0, 0, 0, 0, 0, 0);
        // The scale is the number of repeats of the two texels: uScale 2 gives 4 columns of 4
        // units, with centres at -6, -2, 2 and 6.
        const int columns = static_cast<int>(2 * c.uScale), rows = static_cast<int>(2 * c.vScale);
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rows; ++j) {
                float x = -8 + 16 * (i + 0.5f) / columns, z = -8 + 16 * (j + 0.5f) / rows;
                // Texel (0, 0) is black and sits at the lower left corner, so cells with an even i
                // + j are black.
                int expected = (i + j) % 2 ? 255 : 0;
                EXPECT_TRUE(colorIs(pixelAt({x, 0, z}), expected, expected, expected))
                    << "cell " << i << ", " << j;
            }
    }
}

TEST_F(RendererTest, RotatedObjectTurnsAboutTheOriginThenMovesToItsCenter) {
    Scene scene = makeTestScene();
    int32_t q = addQuad(scene, addMaterial(scene, 0, 0.0f), 0, -1, 4, 1, 0, &WHITE); // right of the origin
    // The vertices stay around the origin; the centre is where the turned quad is moved to. It is
    // 4 units above the (2, 0, 0) that the corners would give, so a missing move is visible.
    scene.objects[q].center = {2, 0, 4};
    hideObject(scene, q);
    struct Case {
        float angle;
        Vec3 axis;
        Vec3 drawn, empty; // a point the quad covers, and one where it would be unturned
    } cases[] = {{90, {0, 0, 0}, {4, 0, 4}, {2, 0, 0}}, {180, {0, 1, 0}, {0, 0, 4}, {4, 0, 4}}};
    // The zero axis gives no turn, so the quad just moves to x = 2 to 6, z = 3 to 5. Turned 180
    // degrees about y it covers x = -4 to 0 and then lands at -2 to 2. Moving before turning would
    // put it at x = -6 to -2, z = -5 to -3, and miss (0, 0, 4).
    for (const Case& c : cases) {
        SCOPED_TRACE("angle " + std::to_string(c.angle));
        clearFrame();
        renderScene(scene, 1, 0, 0, 0, 0, 0, 0, 0);
        // The scene call drew nothing, so the test selects the modelview matrix itself; the turn
        // and move must act on it and be undone afterwards, as the last loop checks.
        glMatrixMode(GL_MODELVIEW);
        glDisable(GL_BLEND);
        // The object index comes second here but third in renderObject; both are integers, so the
        // compiler does not catch a swap.
        renderObjectRotated(scene, q, 1, c.angle, c.axis.x, c.axis.y, c.axis.z);
        EXPECT_TRUE(colorIs(pixelAt(c.drawn), 255, 255, 255));
        EXPECT_TRUE(colorIs(pixelAt(c.empty), 0, 0, 0));
        GLfloat model[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, model);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(model[i], (i % 5 == 0) ? 1.0f : 0.0f) << "modelview restored";
    }
}

// A scene for the scaled camera: near and far 0.00001 times the distances that are drawn.
Scene scaledScene() {
    Scene scene = movingCameraScene();
    // Multiplied by 100000 these are 1 and 100, the range of makeTestScene, so the scaled camera
    // can be compared with the plain one.
    scene.nearPlane = 0.00001f;
    scene.farPlane = 0.001f;
    return scene;
}

TEST_F(RendererTest, ScaledCameraKeepsTheFramingAndMultipliesTheDepthRange) {
    Scene plain = movingCameraScene();
    renderScene(plain, 1, 3.0f, 0, 0, 0, 0, 0, 0);
    const Vec3 points[] = {{3, 0, 2}, {-5, 20, -3}, {0, 60, 10}};
    GLdouble model[16], proj[16];
    GLint view[4];
    glGetIntegerv(GL_VIEWPORT, view);
    // Fetches the matrices at the moment of the call, so the same points can be projected under
    // the plain camera first and under the scaled one later.
    auto project = [&](const Vec3& p, GLdouble out[3]) {
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, proj);
        gluProject(p.x, p.y, p.z, model, proj, view, &out[0], &out[1], &out[2]);
    };
    GLdouble before[3][3];
    for (int i = 0; i < 3; ++i) project(points[i], before[i]);

    Scene scaled = scaledScene();
    setupCameraScaled(scaled, 3.0f);
    // This scene has not been through renderScene, so its camera fields are still zero and a
    // stored camera would show.
    EXPECT_TRUE(vecEquals(scaled.cameraPosition, Vec3{0, 0, 0})) << "the scene's camera fields stay";
    EXPECT_TRUE(vecEquals(scaled.cameraTarget, Vec3{0, 0, 0}));
    for (int i = 0; i < 3; ++i) {
        GLdouble after[3];
        project(points[i], after);
        EXPECT_NEAR(after[0], before[i][0], 1e-2) << "point " << i;
        EXPECT_NEAR(after[1], before[i][1], 1e-2) << "point " << i;
        // Equal window depths mean that the range in effect is the plain scene's 1 to 100, since
        // depth depends on near and far.
        EXPECT_NEAR(after[2], before[i][2], 1e-4) << "point " << i;
    }

    // Drawn: quads at about 10 and 50 units; clipped: one 0.5 units in front of the camera.
    clearFrame();
    int32_t m = addMaterial(scaled, 0, 0.0f);
    addQuad(scaled, m, -4, -2, 4, 2, 0, &RED);
    // At 50 units away, z = 10 to 30 appears where z = 2 to 6 would at 10 units, so the nearer red
    // quad does not cover the blue point.
    addQuad(scaled, m, -40, 10, 40, 30, 40, &BLUE);
    setupCameraScaled(scaled, 0.0f);
    glDisable(GL_BLEND);
    for (int32_t i = 0; i < scaled.objectCount; ++i) renderObject(scaled, 1, i, 0, 0, 0);
    EXPECT_TRUE(colorIs(pixelAt({0, 0, 0}), 255, 0, 0));
    EXPECT_TRUE(colorIs(pixelAt({0, 40, 20}), 0, 0, 255));
    clearFrame();
    Scene tooNear = scaledScene();
    // At y = -9.5 the quad is 0.5 units from the camera, inside the near distance of 1. The view
    // is just 1 unit high and 1.8 wide there, so an unclipped quad of 2 x 2 would fill the frame.
    addQuad(tooNear, addMaterial(tooNear, 0, 0.0f), -1, -1, 1, 1, -9.5f, &WHITE);
    setupCameraScaled(tooNear, 0.0f);
    renderObject(tooNear, 1, 0, 0, 0, 0);
    std::vector<uint8_t> frame = readPixels().rgba;
    for (size_t i = 0; i < frame.size(); i += 4)
        ASSERT_EQ(frame[i], 0) << "a quad nearer than the range was drawn";
}

TEST_F(RendererTest, MirroredSceneDrawsTheReflectionDarkenedUnderTheMirror) {
    Scene scene = scaledScene();
    scene.positionKeys = {{0, -10, 0, 0}};
    scene.targetKeys = {{0, 0, 0, 0}};
    scene.positionKeyCount = scene.targetKeyCount = 1;
    prepareCameraTracks(scene);
    int32_t m = addMaterial(scene, 0, 0.0f);
    int32_t additive = addMaterial(scene, 0, 0.5f); // passes do not matter here
    int32_t upright = addQuad(scene, additive, -4, 2, 4, 6, 0, &RED);
    hideObject(scene, upright); // nor does visibility
    Vec3 mirrorColor{0, 0, 0.25f};
    // The mirror stands nearer than the object, at y = -2, and ends below z = 0, so the upright
    // quad stays clear of it.
    int32_t mirror = addQuad(scene, m, -10, -8, 10, -0.5f, -2, &mirrorColor);

    // The scale (1, 1, -1) flips z, so the quad at z = 2 to 6 is reflected to -6 to -2. Level 0.5
    // turns its red into 128, and the mirror's blue of 0.25 adds 64 on top.
    renderSceneMirrored(scene, 1, 0, 1, 1, -1, 0.5f, mirror);

    EXPECT_TRUE(colorIs(pixelAt({0, 0, 4}), 255, 0, 0)) << "upright, full tint";
    EXPECT_TRUE(colorIs(pixelAt({0, 0, -4}), 128, 0, 64)) << "reflection at level 0.5 plus the mirror";
    EXPECT_TRUE(colorIs(pixelAt({8, -2, -3}), 0, 0, 64)) << "mirror alone";
    // The tint is a global; the level of 0.5 left in it would darken whatever is drawn next.
    EXPECT_EQ(sceneTint.red, 1.0f);
    EXPECT_EQ(sceneTint.green, 1.0f);
    EXPECT_EQ(sceneTint.blue, 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(vecEquals(scene.cameraPosition, Vec3{0, 0, 0}));
}

TEST_F(RendererTest, ShowAndHideSetOneOrEveryFlag) {
    Scene scene = makeTestScene();
    int32_t m = addMaterial(scene, 0, 0.0f);
    for (int i = 0; i < 3; ++i) addQuad(scene, m, 0, 0, 1, 1, 0);
    hideObject(scene, 1);
    EXPECT_EQ(scene.objects[0].visible, 1);
    EXPECT_EQ(scene.objects[1].visible, 0);
    hideObject(scene, -1);
    for (const SceneObject& o : scene.objects) EXPECT_EQ(o.visible, 0);
    showObject(scene, 2);
    EXPECT_EQ(scene.objects[2].visible, 1);
    // A negative index addresses the whole scene: -5 acts like the -1 used above.
    showObject(scene, -5);
    for (const SceneObject& o : scene.objects) EXPECT_EQ(o.visible, 1);
    showObject(scene, 3); // past the last object: nothing happens
    hideObject(scene, 99);
    for (const SceneObject& o : scene.objects) EXPECT_EQ(o.visible, 1);

    Scene empty = makeTestScene();
    // Addressing the whole of an empty scene has to be harmless and must not create an object.
    showObject(empty, -1);
    EXPECT_TRUE(empty.objects.empty());
}

// Bad data, on both paths: what cannot be drawn is skipped, the rest is drawn.
struct BadDataCase {
    const char* name;
    bool faceColor, textured;
    // Applied to the finished scene, after the quad is added, so a case states just the damage it
    // does.
    std::function<void(Scene&)> spoil;
    bool lowerRight, upperLeft; // faces 0 and 1 of the quad still drawn
};

// The parameter is the render path, so a TEST_P body runs once for each path under the same
// expectations.
class BadDataTest : public RendererTest, public ::testing::WithParamInterface<RenderPath> {};

TEST_P(BadDataTest, SkipsWhatItCannotDraw) {
    rendererPath = GetParam();
    // White, so that textured and untextured cases can expect the same 255.
    GLuint white = makeTexture(1, 1, {255, 255, 255, 255});
    auto obj = [](Scene& s) -> SceneObject& { return s.objects[0]; };
    // Face 0 is (0, 1, 2) and face 1 is (0, 2, 3). Cutting the vertices to three removes number 3,
    // which face 1 alone uses, so face 0 is still drawn. With the colour vertices gone, neither
    // face has a valid colour index and both are skipped. A faceCount of 3 over two faces still
    // draws the two that exist.
    const BadDataCase cases[] = {
        {"vertex index past the end", false, false, [&](Scene& s) { obj(s).faces[1].b = 4; }, true, false},
        {"negative vertex index", false, false, [&](Scene& s) { obj(s).faces[1].c = -1; }, true, false},
        {"huge vertex index", false, false, [&](Scene& s) { obj(s).faces[0].a = 0x7fffffff; }, false, true},
        {"colour index past the end", true, false, [&](Scene& s) { obj(s).colorFaces[1].a = 4; }, true,
         false},
        {"texture index past the end", false, true, [&](Scene& s) { obj(s).textureFaces[0].b = 99; }, false,
         true},
        {"negative texture index", false, true, [&](Scene& s) { obj(s).textureFaces[1].a = -7; }, true,
         false},
        {"face array shorter than faceCount", false, false, [&](Scene& s) { obj(s).faceCount = 3; }, true,
         true},
        {"vertex array shorter than its count", false, false, [&](Scene& s) { obj(s).vertices.resize(3); },
         true, false},
        {"colour faces shorter", true, false, [&](Scene& s) { obj(s).colorFaces.resize(1); }, true, false},
        {"colour vertices missing", true, false, [&](Scene& s) { obj(s).colorVertices.clear(); }, false,
         false},
        {"texture faces shorter", false, true, [&](Scene& s) { obj(s).textureFaces.resize(1); }, true, false},
        {"negative face count", false, false, [&](Scene& s) { obj(s).faceCount = -1; }, false, false},
        {"material index past the table", false, false, [&](Scene& s) { obj(s).materialIndex = 1; }, false,
         false},
        {"negative material index", false, false, [&](Scene& s) { obj(s).materialIndex = -1; }, false, false},
        {"no material table", false, false,
         [&](Scene& s) {
             // The table and its flag go together; the quad's material index 0 then points at
             // nothing.
             s.materials.clear();
             s.hasMaterials = 0;
         },
         false, false},
        {"object count beyond the objects", false, false, [&](Scene& s) { s.objectCount = 5; }, true, true},
    };
    for (const BadDataCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearFrame();
        Scene scene = makeTestScene();
        addQuad(scene, addMaterial(scene, 0, 0.0f, white), -8, -8, 8, 8, 0, c.faceColor ? &WHITE : nullptr,
                c.textured);
        c.spoil(scene);
        renderScene(scene, 1, 0, 0, 0, 0, 0, 0, 0);
        int lr = c.lowerRight ? 255 : 0, ul = c.upperLeft ? 255 : 0;
        // The two points lie on opposite sides of the diagonal, so each one answers for a single
        // face.
        EXPECT_TRUE(colorIs(pixelAt({4, 0, -4}), lr, lr, lr)) << "face 0";
        EXPECT_TRUE(colorIs(pixelAt({-4, 0, 4}), ul, ul, ul)) << "face 1";
    }
}

TEST_P(BadDataTest, ObjectIndexesOutsideTheSceneDrawNothing) {
    rendererPath = GetParam();
    // The mirrored drawing uses the scaled camera, so the scene needs the tiny near and far
    // distances.
    Scene scene = scaledScene();
    addQuad(scene, addMaterial(scene, 0, 0.0f), -8, -8, 8, 8, 0, &WHITE);
    hideObject(scene, 0);
    renderScene(scene, 1, 0, 0, 0, 0, 0, 0, 0);
    for (int32_t index : {-1, 1, 1000}) {
        renderObject(scene, 1, index, 0, 0, 0);
        renderObjectRotated(scene, index, 1, 30, 0, 0, 1);
    }
    EXPECT_TRUE(colorIs(pixelAt({4, 0, -4}), 0, 0, 0));
    // Scale 1 and level 1 put the second drawing exactly over the first at full brightness, so
    // white stays white.
    renderSceneMirrored(scene, 1, 0, 1, 1, 1, 1, 7); // no such mirror: the objects are drawn twice
    EXPECT_TRUE(colorIs(pixelAt({4, 0, -4}), 255, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(Paths, BadDataTest, ::testing::Values(RENDER_PATH_ARRAYS, RENDER_PATH_LITERAL),
                         [](const ::testing::TestParamInfo<RenderPath>& info) {
                             // These become part of the test names, which googletest requires to
                             // be unique. A third path would need a branch here, or it would share
                             // the name "Literal".
                             return info.param == RENDER_PATH_ARRAYS ? "Arrays" : "Literal";
                         });

// A grid of triangles with holes, tilted by slope (depth change per unit of x) and rippled.
SceneObject tiltedGrid(int32_t material, bool colored, bool textured, float slope) {
    SceneObject grid{};
    grid.materialIndex = material;
    grid.visible = 1;
    grid.hasFaceColor = colored;
    grid.hasTexture = textured;
    const int n = 24;
    // 25 x 25 vertices bound 24 x 24 cells, stored row by row from the lower left.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            float x = -14 + 28.0f * i / n, z = -9 + 18.0f * j / n;
            // Slope 0.6 takes y from -12.4 at x = -14 to 4.4 at x = 14, give or take the ripple of
            // 0.2, so the mesh passes through the depths of the quads.
            grid.vertices.push_back({x, -4 + slope * x + 0.2f * std::sin(z), z});
            if (colored)
                grid.colorVertices.push_back(
                    {0.5f + 0.5f * std::sin(0.7f * x), 0.5f + 0.5f * std::cos(z), 0.3f});
            if (textured)
                grid.textureVertices.push_back({static_cast<float>(i) / n, static_cast<float>(j) / n});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The cell's lower left corner: v + 1 is to its right, v + n + 1 above it and v + n +
            // 2 diagonally opposite. The first cell gives 0, 1, 26 and 0, 26, 25, wound like the
            // quads.
            int32_t v = j * (n + 1) + i;
            if ((i + j) % 5 == 0) continue; // holes, to see the layers behind
            grid.faces.push_back({v, v + 1, v + n + 2});
            grid.faces.push_back({v, v + n + 2, v + n + 1});
        }
    if (colored) grid.colorFaces = grid.faces;
    if (textured) grid.textureFaces = grid.faces;
    // Comes last, when the arrays have their final sizes; the holes make the number of faces
    // awkward to work out beforehand.
    setCountsFromArrays(grid);
    return grid;
}

// Everything at once: per-corner colours, a textured and coloured quad, overlapping additive quads,
// alpha-tested texels over opaque ones, a bad face, and a tilted mesh cutting through the others.
Scene mixedScene(GLuint checker, GLuint alphaColumns) {
    Scene scene = makeTestScene();
    int32_t opaque = addMaterial(scene, 0, 0.0f);
    int32_t textured = addMaterial(scene, 0, 0.0f, checker, 3, 2);
    int32_t additive = addMaterial(scene, 0, 0.5f); // with a blue tint of 1: halves to round
    int32_t additiveSoft = addMaterial(scene, 0, 0.3f);
    int32_t blended = addMaterial(scene, 1, 0.0f, alphaColumns, 2, 1);

    int32_t a = addQuad(scene, opaque, -16, -8, -4, 8, 4, &WHITE);
    // A different colour at each corner makes the interpolation across the faces part of the
    // comparison.
    scene.objects[a].colorVertices = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    Vec3 tint{0.9f, 0.7f, 0.4f};
    addQuad(scene, textured, -6, -6, 6, 6, 2, &tint, true);
    addQuad(scene, additive, -10, -3, 3, 3, -1);
    addQuad(scene, addMaterial(scene, 0, 0.5f, checker, 5, 5), -12, 0, 2, 9, 1, nullptr, true);
    addQuad(scene, additiveSoft, -2, -7, 12, 1, -2, &tint);
    int32_t b = addQuad(scene, blended, 0, -2, 14, 7, -3, nullptr, true);
    // The quad has 4 vertices, so 50 is past the end: face 1 goes and face 0 stays.
    scene.objects[b].faces[1].c = 50; // skipped
    addQuad(scene, opaque, 8, -8, 16, 0, 6, &BLUE);
    // Additive with colours below 0: lit only under a tint below 0 (the array path leaves out an
    // additive object with no colour above 0, so every tint must draw what the literal path draws).
    Vec3 below{-0.6f, -0.2f, -1.0f};
    int32_t c = addQuad(scene, addMaterial(scene, 0, 0.5f, checker, 2, 2), -14, -9, 0, -2, -4, &below, true);
    // Under a tint of -0.5 a colour of -1 gives -0.5 x 0.5 x -1 = 0.25 before the texture, so it
    // lights up. The corner with red 0.3 makes red pass through zero inside the faces.
    scene.objects[c].colorVertices = {{-0.6f, -0.2f, -1.0f}, {-1, -1, -1}, {0.3f, -1, -1}, {-1, -1, -1}};

    // Tilted grids cutting through the quads: one opaque with per-corner colours, one additive and
    // textured with the colour of the material only (an interpolated 0.5 that must round alike).
    scene.objects.push_back(tiltedGrid(opaque, true, false, 0.6f));
    scene.objects.push_back(tiltedGrid(addMaterial(scene, 0, 0.5f, checker, 4, 3), false, true, -0.4f));
    // The two grids were pushed straight into the vector, bypassing addQuad: without this the
    // count would still be 8 with 10 objects present.
    setSceneCounts(scene);
    return scene;
}

struct Capture {
    std::vector<uint8_t> color;
    std::vector<float> depth;
    // Vertex state that a draw leaves behind in GL and that later immediate-mode drawing would
    // inherit.
    GLfloat currentColor[4], currentTexCoord[4];
};

Capture renderMixed(Scene& scene, RenderPath path, uint8_t style, const Vec3& tint) {
    // The path and the tint are globals and stay set on return; the fixture puts them back for the
    // next test.
    rendererPath = path;
    clearFrame();
    setSceneTint(tint.x, tint.y, tint.z);
    renderScene(scene, style, 0, 0, 0, 0, 0, 0, 0);
    Capture c;
    c.color = readPixels().rgba;
    // glReadPixels writes through the raw pointer, so the vector must have its full size first.
    c.depth.resize(TEST_WIDTH * TEST_HEIGHT);
    glReadPixels(0, 0, TEST_WIDTH, TEST_HEIGHT, GL_DEPTH_COMPONENT, GL_FLOAT, c.depth.data());
    glGetFloatv(GL_CURRENT_COLOR, c.currentColor);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, c.currentTexCoord);
    return c;
}

TEST_F(RendererTest, LiteralAndArrayPathsGiveIdenticalPixels) {
    GLuint checker =
        makeTexture(2, 2, {41, 40, 41, 255, 251, 201, 101, 255, 91, 201, 251, 255, 11, 11, 11, 255});
    GLuint alphaColumns = makeAlphaColumns();
    Scene scene = mixedScene(checker, alphaColumns);
    // The tints: the scene lit, faded below black (only colours below 0 light up), and half so.
    const Vec3 tints[] = {{0.8f, 0.9f, 1.0f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.0f, 0.7f}};
    for (uint8_t style : {1, 0, 2})
        for (const Vec3& tint : tints) {
            SCOPED_TRACE("draw style " + std::to_string(style) + ", tint " + std::to_string(tint.x));
            Capture arrays = renderMixed(scene, RENDER_PATH_ARRAYS, style, tint);
            // Of the nine combinations just the filled one under the first tint is offered for
            // saving, since the other two tints have a negative x.
            if (style == 1 && tint.x > 0)
                savePngIfAsked(Pixels{TEST_WIDTH, TEST_HEIGHT, arrays.color}, "renderer_mixed_scene");
            Capture literal = renderMixed(scene, RENDER_PATH_LITERAL, style, tint);

            size_t lit = 0, differing = 0;
            for (size_t i = 0; i < arrays.color.size(); i += 4) {
                if (arrays.color[i] | arrays.color[i + 1] | arrays.color[i + 2]) ++lit;
                // The four bytes, alpha included, must match exactly; the one-step allowance of
                // colorIs does not apply here.
                if (std::memcmp(&arrays.color[i], &literal.color[i], 4) != 0) {
                    // Ten printed pixels are enough to locate a difference; the count runs on for
                    // the check below.
                    if (differing < 10)
                        std::printf("%zu,%zu: %d %d %d / %d %d %d\n", (i / 4) % TEST_WIDTH,
                                    (i / 4) / TEST_WIDTH, arrays.color[i], arrays.color[i + 1],
                                    arrays.color[i + 2], literal.color[i], literal.color[i + 1],
                                    literal.color[i + 2]);
                    ++differing;
                }
            }
            // Two blank frames would be equal as well. Filled, more than one pixel in fifty must
            // be lit, which is 288 of 14400 in a 160 x 90 window; for lines and points a single
            // one will do.
            EXPECT_GT(lit, style == 1 ? arrays.color.size() / 4 / 50 : 0) << "the scene drew something";
            EXPECT_EQ(differing, 0u) << "pixels that differ between the paths";
            // Compared as exact floats: where the grids cut through the quads, a tiny change in
            // depth can decide which surface is seen.
            EXPECT_EQ(arrays.depth, literal.depth);
            for (int i = 0; i < 4; ++i) {
                // GL does not define the current colour or texture coordinate after a draw that
                // takes them from arrays, so the array path must itself leave the values that the
                // literal path ends with.
                EXPECT_EQ(arrays.currentColor[i], literal.currentColor[i]) << "current colour " << i;
                EXPECT_EQ(arrays.currentTexCoord[i], literal.currentTexCoord[i])
                    << "current texture coordinate " << i;
            }
        }
}

} // namespace
