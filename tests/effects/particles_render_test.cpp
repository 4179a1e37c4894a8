// Particles drawn on the headless back-end: camera-facing quads at the particle, the collapsed quad,
// additive drawing that is depth-tested but writes no depth, the states left behind, and the
// literal and array paths giving the same pixels.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>

#include "effects/billboard.h"
#include "effects/particles.h"
#include "effects/renderstate.h"
#include "engine/camera.h"
#include "engine/renderer.h"
#include "tests/support/gl_support.h"

namespace {

// count particles of the given size, all at the origin, white.
ParticleSystem makeSystem(int32_t count, uint32_t texture, float size) {
    ParticleSystem system{};
    initParticles(system, count, texture, 0, 0, 0, 1, 1, 1, 1.0f, 100, 200, 100, 200, 100, 200, 100, 50,
                  size);
    return system;
}

class ParticleRender : public testing::Test {
  protected:
    void SetUp() override {
        effectsPath = EFFECT_PATH_ARRAYS;
        openTestWindow(160, 90);
        white = makeSolidTexture({255, 255, 255, 255});
        glEnable(GL_TEXTURE_2D);
        setTestCamera(scene, {200, 0, 0}, {0, 0, 0});
    }
    void TearDown() override { effectsPath = EFFECT_PATH_ARRAYS; }
    Scene scene{};
    uint32_t white = 0;
};

TEST_F(ParticleRender, QuadStandsAtTheParticleInItsColour) {
    for (EffectPath path : {EFFECT_PATH_ARRAYS, EFFECT_PATH_LITERAL}) {
        SCOPED_TRACE(int(path));
        effectsPath = path;
        clearFrame();
        ParticleSystem system = makeSystem(2, white, 40.0f);
        system.particles[0].color[0] = 1.0f, system.particles[0].color[1] = 0.5f,
        system.particles[0].color[2] = 0.25f;
        system.particles[1].position = {0, 60, 90};
        drawParticles(system, scene);
        Pixels pixels = readPixels();
        // Seen from (200, 0, 0) the origin is the middle of the window; size 40 is about 15 pixels
        // of half-diagonal, and the square stands on a corner (a diamond).
        EXPECT_TRUE(near(pixels.at(80, 45), 255, 128, 64));
        EXPECT_TRUE(near(pixels.at(80 + 12, 45), 255, 128, 64));
        EXPECT_TRUE(near(pixels.at(80, 45 - 12), 255, 128, 64));
        EXPECT_TRUE(near(pixels.at(80 + 10, 45 + 10), 0, 0, 0, 0)); // outside the diamond's edge
        EXPECT_TRUE(near(pixels.at(2, 2), 0, 0, 0, 0));
        int x, y;
        projectPoint(system.particles[1].position, x, y);
        EXPECT_TRUE(near(pixels.at(x, y), 255, 255, 255));
    }
}

// A particle straight along the y axis from the camera gets a collapsed quad: nothing is drawn.
TEST_F(ParticleRender, QuadCollapsesAlongTheYAxis) {
    struct Case {
        Vec3 eye;
        Vec3 particle;
        bool visible;
    } cases[] = {{{0, 200, 0}, {0, 0, 0}, false},
                 {{0, -200, 0}, {0, 0, 0}, false},
                 {{0, 200, 0}, {0, 0, 10}, true},
                 {{0, -200, 5}, {0, 0, 5}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eye.y << " " << c.particle.z);
        clearFrame();
        setTestCamera(scene, c.eye, {0, 0, 0});
        ParticleSystem system = makeSystem(1, white, 40.0f);
        system.particles[0].position = c.particle;
        drawParticles(system, scene);
        EXPECT_EQ(readPixels().litCount() > 0, c.visible);
    }
}

// Particles add up and do not hide each other, but the scene's depth hides them.
TEST_F(ParticleRender, AdditiveAndDepthTestedWithoutDepthWrites) {
    ParticleSystem system = makeSystem(2, white, 40.0f);
    for (Particle& p : system.particles) p.color[0] = p.color[1] = p.color[2] = 0.25f;
    system.particles[0].position = {50, 0, 0}; // nearer first: a depth write would hide the other
    drawParticles(system, scene);
    EXPECT_TRUE(near(readPixels().at(80, 45), 128, 128, 128));

    // An opaque wall between camera and particles (depth written) hides them.
    clearFrame();
    glDisable(GL_TEXTURE_2D);
    glColor3f(0, 0, 1);
    glBegin(GL_QUADS); // the plane x = 100, facing +x
    glVertex3f(100, -10, -10);
    glVertex3f(100, 10, -10);
    glVertex3f(100, 10, 10);
    glVertex3f(100, -10, 10);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    drawParticles(system, scene);
    Pixels pixels = readPixels();
    EXPECT_TRUE(near(pixels.at(80, 45), 0, 0, 255));
    EXPECT_TRUE(near(pixels.at(80, 45 - 12), 128, 128, 128)); // above the wall
}

TEST_F(ParticleRender, SetsItsStatesAndUndoesBlendAndDepthMask) {
    struct Case {
        int32_t count;
        bool textured; // GL_TEXTURE_2D before the call, used as it is
    } cases[] = {{0, true}, {1, true}, {1, false}};
    uint32_t dark = makeSolidTexture({0, 0, 0, 255});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << c.textured);
        clearFrame();
        if (c.textured)
            glEnable(GL_TEXTURE_2D);
        else
            glDisable(GL_TEXTURE_2D);
        glDepthMask(GL_FALSE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        ParticleSystem system = makeSystem(c.count, dark, 40.0f);
        drawParticles(system, scene);
        GLboolean depthMask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        EXPECT_EQ(depthMask, GL_TRUE);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, c.textured);
        GLint mode[2], bound = 0;
        glGetIntegerv(GL_POLYGON_MODE, mode);
        EXPECT_EQ(mode[0], GL_FILL);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<uint32_t>(bound), dark);
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        // The black texture draws nothing; without texturing the white quad shows.
        EXPECT_EQ(readPixels().litCount() > 0, c.count > 0 && !c.textured);
    }
}

// After renderScene of a scene whose objects are all hidden (as in the fountain section), the
// particles face that scene's camera and are drawn in its view.
TEST_F(ParticleRender, FacesTheCameraThatRenderSceneLeft) {
    Scene cameraScene{};
    cameraScene.fieldOfView = 60.0f * 3.14159265f / 180.0f;
    cameraScene.nearPlane = 1.0f;
    cameraScene.farPlane = 5000.0f;
    cameraScene.positionKeys = {{200, 0, 0, 0}, {200, 0, 0, 100}};
    cameraScene.targetKeys = {{0, 0, 0, 0}, {0, 0, 0, 100}};
    cameraScene.positionKeyCount = cameraScene.targetKeyCount = 2;
    prepareCameraTracks(cameraScene);
    setTestCamera(scene, {0, 0, 0}, {1, 0, 0}); // a different camera, replaced by renderScene
    renderScene(cameraScene, 1, 50.0f, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(cameraScene.cameraPosition.x, 200.0f);
    ParticleSystem system = makeSystem(1, white, 40.0f);
    drawParticles(system, cameraScene);
    Pixels pixels = readPixels();
    EXPECT_TRUE(near(pixels.at(80, 45), 255, 255, 255));
    EXPECT_TRUE(near(pixels.at(80 + 12, 45), 255, 255, 255));
    EXPECT_TRUE(near(pixels.at(80 + 10, 45 + 10), 0, 0, 0, 0));
}

// A fountain seen from a camera like the demo's: both paths give the same pixels and
// leave the same current colour and texture coordinate.
TEST(ParticleCloud, LiteralAndArrayPathsAgree) {
    openTestWindow(480, 270);
    uint32_t star = makeStarTexture();
    glEnable(GL_TEXTURE_2D);
    Scene scene{};
    ParticleSystem system{};
    // The demo's velocities and size; a dimmer start colour and short lives, so that the colours
    // drift and many particles are reborn, and few pixels saturate.
    initParticles(system, 4000, star, 0, 0, 0, 0.5f, 0.35f, 0.2f, 1.0f, 150, 200, 100, 200, 100, 200, 100, 50,
                  25.0f);
    for (int k = 0; k < 120; ++k) updateParticles(system, 0, 0, 0, 1, -1, -1, true, true, true);

    Pixels pictures[2];
    GLfloat colours[2][4], texCoords[2][4];
    const EffectPath paths[2] = {EFFECT_PATH_ARRAYS, EFFECT_PATH_LITERAL};
    for (int i = 0; i < 2; ++i) {
        effectsPath = paths[i];
        clearFrame();
        setTestCamera(scene, {260, -420, 160}, {0, 0, 0});
        drawParticles(system, scene);
        pictures[i] = readPixels();
        glGetFloatv(GL_CURRENT_COLOR, colours[i]);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoords[i]);
    }
    effectsPath = EFFECT_PATH_ARRAYS;
    savePngIfAsked(pictures[0], "particle_cloud");
    EXPECT_GT(pictures[0].litCount(), 480 * 270 / 20);
    EXPECT_TRUE(pictures[0] == pictures[1]);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(colours[0][k], colours[1][k]) << k;
        EXPECT_EQ(texCoords[0][k], texCoords[1][k]) << k;
    }
}

} // namespace
