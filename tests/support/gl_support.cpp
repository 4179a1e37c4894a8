// Render-test pieces: headless window, read-back, textures, camera, projection, PNG snapshots.
#include "tests/support/gl_support.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <stb_image.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

#include "effects/renderstate.h"
#include "platform/headless/headless.h"
#include "platform/window.h"
#include "tools/common/imagewrite.h"

// Gives render tests a headless window in a known state and the means to draw into it and judge
// the result. openTestWindow comes first, because the texture, camera and read-back functions work
// on the current GL context. setTestCamera loads the matrices that projectPoint later reads, so a
// test can find the pixel where a world point lands. readPixels copies the frame into a Pixels
// value, which can be counted, compared or saved as a PNG without further GL calls.
int Pixels::litCount() const {
    int lit = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
    return lit;
}

void openTestWindow(const TestWindow& window) {
    // The window is kept only when both the last call and this one ask for reuse, and then the new
    // size and letterbox setting have no effect. A call without reuse clears the flag, so the next
    // reusing call opens a window again.
    static bool reusable = false; // a window made with reuse is open
    if (!window.reuse || !reusable) createGLWindow(window.width, window.height, 32, window.letterbox, false);
    reusable = window.reuse;
    Scene zeroed{};
    // This runs for a kept window too, so state changed by an earlier test is set back. Culling is
    // turned off afterwards because the base state turns it on.
    initRenderState(zeroed);
    if (!window.culling) glDisable(GL_CULL_FACE);
    clearFrame();
}

void openTestWindow(int width, int height, bool letterbox) {
    TestWindow window;
    window.width = width;
    window.height = height;
    window.letterbox = letterbox;
    openTestWindow(window);
}

Rgba readPixel(int x, int y) {
    Rgba p{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL writes four bytes straight into the struct, so the fields of Rgba must stay in this
    // order.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

float readDepth(int x, int y) {
    float d = 0;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    return d;
}

Pixels readPixels() {
    Pixels pixels;
    glFinish();
    readHeadlessFramebuffer(pixels.rgba, pixels.width, pixels.height);
    return pixels;
}

bool near8(uint8_t value, int expected) {
    return std::abs(static_cast<int>(value) - expected) <= 1;
}

// Alpha is not compared.
bool near(Rgba c, int r, int g, int b, int tolerance) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

bool savePng(const Pixels& pixels, const std::string& path) {
    return writePng(path.c_str(), pixels.width, pixels.height, 4, pixels.rgba.data(), true);
}

void savePngIfAsked(const Pixels& pixels, const char* name) {
    const char* folder = std::getenv("KAVRIOS_SAVE_PNG");
    if (!folder) return;
    struct stat info;
    std::string path = (stat(folder, &info) == 0 && S_ISDIR(info.st_mode)) ? std::string(folder) + "/" : "";
    // The result is dropped, so a snapshot that cannot be written does not fail the test.
    savePng(pixels, path + name + ".png");
}

// rgba must hold width * height * 4 bytes, as GL reads that many. The texture is still bound on
// return, and the caller owns the id.
uint32_t makeTexture(int width, int height, const std::vector<uint8_t>& rgba, bool mipmapped) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (mipmapped) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        // This also rescales sizes that are not powers of two.
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // The default minifying filter expects mipmaps; with level 0 alone the texture would be
        // incomplete and would not be applied.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return id;
}

uint32_t makeTexture(int width, int height, const std::function<Rgba(int x, int y)>& texel, bool mipmapped) {
    std::vector<uint8_t> data(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgba c = texel(x, y);
            // In a texture 64 wide, texel (3, 2) starts at byte (2 * 64 + 3) * 4 = 524.
            uint8_t* p = &data[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    return makeTexture(width, height, data, mipmapped);
}

uint32_t makeSolidTexture(Rgba colour) {
    return makeTexture(
        1, 1, [&](int, int) { return colour; }, false);
}

uint32_t makeStarTexture() {
    return makeTexture(
        64, 64,
        [](int x, int y) {
            // Texel centres are mapped to -1..1 around the middle: x = 0 gives -0.984, and 31 and
            // 32 give -0.016 and 0.016, so the star is symmetric.
            double dx = (x + 0.5 - 32) / 32, dy = (y + 0.5 - 32) / 32;
            double r = std::sqrt(dx * dx + dy * dy);
            // Past the radius 1 - r is negative, and pow with the exponent 2.5 would give NaN.
            double glow = r >= 1 ? 0 : std::pow(1 - r, 2.5);
            double rays = std::exp(-std::fabs(dx) * 30) + std::exp(-std::fabs(dy) * 30);
            // The rays fade out with the radius, so the corners are black. Next to the centre the
            // sum is about 0.95 + 0.61, which is capped at 1 to fit a byte.
            double v = std::fmin(1.0, glow + 0.5 * rays * (1 - std::fmin(r, 1.0)));
            uint8_t c = static_cast<uint8_t>(std::lround(v * 255));
            return Rgba{c, c, c, 255};
        },
        true);
}

void setTestCamera(Scene& scene, Vec3 eye, Vec3 target, double fovDegrees, double nearPlane,
                   double farPlane) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // GL multiplies on the right, so the perspective must be loaded before the look-at. The view
    // is part of the projection matrix, and modelview stays free for object transforms.
    gluPerspective(fovDegrees, 16.0 / 9.0, nearPlane, farPlane);
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    scene.cameraPosition = eye;
    scene.cameraTarget = target;
}

void projectPoint(Vec3 p, int& x, int& y) {
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble wx, wy, wz;
    gluProject(p.x, p.y, p.z, modelview, projection, viewport, &wx, &wy, &wz);
    // floor also rounds points left of or below the window down: -0.5 becomes -1, where a plain
    // cast would give 0 and put it inside.
    x = static_cast<int>(std::floor(wx));
    y = static_cast<int>(std::floor(wy));
}

bool decodePng(const std::string& path, Png& png) {
    // The last argument forces three channels in the data, whatever png.channels reports for the
    // file, so the copy below always takes 3 bytes per pixel.
    unsigned char* data = stbi_load(path.c_str(), &png.width, &png.height, &png.channels, 3);
    if (!data) return false;
    png.rgb.assign(data, data + static_cast<size_t>(png.width) * png.height * 3);
    stbi_image_free(data);
    return true;
}
