// Render-test pieces on the headless back-end: the test window, pixel and depth read-back, textures
// made in code, the demo's camera set-up, projection of points and PNG snapshots.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene.h"

const int TEST_WIDTH = 160; // the usual test window: 16:9 itself, so no letterbox bars
const int TEST_HEIGHT = 90;

struct Rgba {
    uint8_t r, g, b, a;
};

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // bottom row first, as glReadPixels gives it
    Rgba at(int x, int y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return Rgba{p[0], p[1], p[2], p[3]};
    }
    bool operator==(const Pixels& o) const {
        return width == o.width && height == o.height && rgba == o.rgba;
    }
    int litCount() const; // pixels with any non-zero colour channel
};

struct TestWindow {
    int width = TEST_WIDTH;
    int height = TEST_HEIGHT;
    bool letterbox = false; // the window keeps a 16:9 band with black bars
    bool reuse = false;     // made on the first such call only; later calls keep that window
    bool culling = true;    // false turns back-face culling off after the base render state
};

// The scene renderer tests' window: 160 x 90, made once per process, culling off.
const TestWindow SCENE_TEST_WINDOW = {TEST_WIDTH, TEST_HEIGHT, false, true, false};

// Opens the demo window (32 bits, windowed) with the base render state from a zeroed scene (black
// clear colour, depth test, back-face culling) and clears it.
void openTestWindow(const TestWindow& window);
void openTestWindow(int width, int height, bool letterbox = false); // a new window each call

Rgba readPixel(int x, int y);  // window coordinates, origin at the lower left
float readDepth(int x, int y); // 0..1
Pixels readPixels();           // the whole window after glFinish

bool near8(uint8_t value, int expected);                   // within one step of 8-bit rounding
bool near(Rgba c, int r, int g, int b, int tolerance = 2); // each colour channel within tolerance

// A PNG file decoded to 8-bit RGB, top row first.
struct Png {
    int width = 0, height = 0, channels = 0; // channels: as stored in the file
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int row) const { return &rgb[(static_cast<size_t>(row) * width + x) * 3]; }
};
// False when the file cannot be read or decoded.
bool decodePng(const std::string& path, Png& png);

// Writes pixels as a PNG file at path, top row first; false when it cannot be written.
bool savePng(const Pixels& pixels, const std::string& path);
// Writes pixels as <name>.png into the folder KAVRIOS_SAVE_PNG names (the working directory when it
// is not a folder); does nothing when the variable is not set.
void savePngIfAsked(const Pixels& pixels, const char* name);

// A texture of width x height RGBA texels, first row at t = 0, GL_REPEAT. mipmapped: full chain with
// GL_LINEAR_MIPMAP_LINEAR like the demo's textures; otherwise GL_NEAREST with no mipmaps.
uint32_t makeTexture(int width, int height, const std::vector<uint8_t>& rgba, bool mipmapped = false);
// The same with texel (x, y) given by a function, y = 0 at t = 0.
uint32_t makeTexture(int width, int height, const std::function<Rgba(int x, int y)>& texel, bool mipmapped);
uint32_t makeSolidTexture(Rgba colour); // 1 x 1, nearest
uint32_t makeStarTexture();             // 64 x 64 mipmapped glow, bright centre fading to black

// Projection = perspective (fovDegrees, 16:9, near, far) x look-at (eye, target, up (0, 0, 1)),
// modelview and texture matrices identity, as the scene renderer leaves them; the scene's camera
// position and target are set to eye and target.
void setTestCamera(Scene& scene, Vec3 eye, Vec3 target, double fovDegrees = 60.0, double nearPlane = 1.0,
                   double farPlane = 5000.0);

// Window coordinates of a world point under the current matrices and viewport, rounded down.
void projectPoint(Vec3 p, int& x, int& y);
