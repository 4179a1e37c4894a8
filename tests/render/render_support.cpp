// Headless window, read-back and scene building for the render tests.
#include "render_support.h"

#include <GL/glu.h>

#include <cmath>
#include <cstdlib>

#include "effects/renderstate.h"
#include "engine/camera.h"
#include "platform/window.h"

// Gives a render test a GL window to draw in, scenes simple enough to predict by hand, and ways to
// read the result back. The first openTestWindow call creates the window; later calls still reset
// the base state and clear the frame, so a test begins with it. The scene builders append to the
// scene's vectors and keep its separate counts and flags in step. After drawing, projectPoint
// turns a world point into window coordinates for readPixel or readDepth, using whatever matrices
// GL holds at that moment.
void openTestWindow() {
    static bool opened = false;
    if (!opened) {
        createGLWindow(TEST_WIDTH, TEST_HEIGHT, 32, false, false);
        opened = true;
    }
    Scene zeroed{};
    initRenderState(zeroed);
    glDisable(GL_CULL_FACE);
    clearFrame();
}

Rgba readPixel(int x, int y) {
    Rgba p{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

float readDepth(int x, int y) {
    float d = 0;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
}

std::vector<uint8_t> readFrame() {
    std::vector<uint8_t> rgba(TEST_WIDTH * TEST_HEIGHT * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, TEST_WIDTH, TEST_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

Scene makeTestScene() {
    Scene scene{};
    // Radians. Half of 90 degrees has tangent 1, so at distance 10 the view is 20 units high over
    // 90 pixels: 4.5 pixels a unit.
    scene.fieldOfView = static_cast<float>(M_PI / 2);
    scene.nearPlane = 1.0f;
    scene.farPlane = 100.0f;
    scene.frameCount = 100;
    scene.positionKeys = {CameraKey{0, -10, 0, 0}};
    scene.targetKeys = {CameraKey{0, 0, 0, 0}};
    scene.positionKeyCount = 1;
    scene.targetKeyCount = 1;
    prepareCameraTracks(scene);
    return scene;
}

int32_t addMaterial(Scene& scene, uint8_t hasAlpha, float additiveIntensity, TextureId texture, float uScale,
                    float vScale) {
    Material m{};
    m.hasAlpha = hasAlpha;
    m.additiveIntensity = additiveIntensity;
    m.textureId = texture;
    m.uScale = uScale;
    m.vScale = vScale;
    scene.materials.push_back(m);
    // The flag and the count are stored apart from the vector, so each append sets both; the first
    // material gets index 0.
    scene.hasMaterials = 1;
    scene.materialCount = static_cast<int32_t>(scene.materials.size());
    return scene.materialCount - 1;
}

int32_t addQuad(Scene& scene, int32_t materialIndex, float x0, float z0, float x1, float z1, float depth,
                const Vec3* color, bool textured) {
    SceneObject o{};
    o.materialIndex = materialIndex;
    o.visible = 1;
    o.center = {(x0 + x1) / 2, depth, (z0 + z1) / 2};
    // Counter-clockwise only if x0 < x1 and z0 < z1. Face 0 is then the lower right half and face
    // 1 the upper left.
    o.vertices = {{x0, depth, z0}, {x1, depth, z0}, {x1, depth, z1}, {x0, depth, z1}};
    o.faces = {{0, 1, 2}, {0, 2, 3}};
    o.vertexCount = 4;
    o.faceCount = 2;
    if (color) {
        o.hasFaceColor = 1;
        o.colorVertices = {*color, *color, *color, *color};
        o.colorFaces = o.faces;
        o.colorVertexCount = 4;
        o.colorFaceCount = 2;
    }
    if (textured) {
        o.hasTexture = 1;
        o.textureVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        o.textureFaces = o.faces;
        o.textureVertexCount = 4;
        o.textureFaceCount = 2;
    }
    scene.objects.push_back(o);
    scene.objectCount = static_cast<int32_t>(scene.objects.size());
    return scene.objectCount - 1;
}

void projectPoint(const Vec3& p, int& x, int& y) {
    GLdouble model[16], proj[16], wx, wy, wz;
    GLint view[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, view);
    gluProject(p.x, p.y, p.z, model, proj, view, &wx, &wy, &wz);
    // Floor also picks the right pixel left of the window: -0.5 gives -1, where a plain cast would
    // give 0.
    x = static_cast<int>(std::floor(wx));
    y = static_cast<int>(std::floor(wy));
}

GLuint makeTexture(int width, int height, const std::vector<uint8_t>& rgba) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL's default minifying filter needs mipmaps; with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return id;
}

bool near8(uint8_t value, int expected) {
    // Half intensity is 127.5, so 127 and 128 both match an expected 128.
    return std::abs(static_cast<int>(value) - expected) <= 1;
}
