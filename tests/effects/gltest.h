// Render-test helpers for the effects: a window on the headless back-end, textures made in code,
// the demo's camera set-up, pixel read-back and PNG snapshots (written when KAVRIOS_SAVE_PNG is set).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/scene.h"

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

// Opens the demo window (width x height, 32 bits, windowed) with the base render state
// (black clear colour, depth test, back-face culling) and clears it.
void openTestWindow(int width, int height, bool letterbox = false);

// The whole window after glFinish.
Pixels readPixels();

// Writes pixels as <name>.png into the folder KAVRIOS_SAVE_PNG names (the working directory when it
// is not a folder); does nothing when the variable is not set.
void savePngIfAsked(const Pixels& pixels, const char* name);

// A texture of width x height texels, texel (x, y) with y = 0 at t = 0. mipmapped: full chain with
// GL_LINEAR_MIPMAP_LINEAR like the demo's textures; otherwise GL_NEAREST with no mipmaps.
uint32_t makeTexture(int width, int height, const std::function<Rgba(int x, int y)>& texel, bool mipmapped);
uint32_t makeSolidTexture(Rgba colour); // 1 x 1, nearest
uint32_t makeStarTexture();             // 64 x 64 mipmapped glow, bright centre fading to black

// Projection = perspective (fovDegrees, 16:9, near, far) x look-at (eye, target, up (0, 0, 1)),
// modelview identity, as the scene renderer leaves them; scene.cameraPosition = eye.
void setTestCamera(Scene& scene, Vec3 eye, Vec3 target, double fovDegrees = 60.0, double nearPlane = 1.0,
                   double farPlane = 5000.0);

// Window coordinates of a world point under the current matrices and viewport.
void projectPoint(Vec3 p, int& x, int& y);
