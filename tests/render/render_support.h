// Shared pieces of the render tests: the headless window, pixel read-back, and scenes built in
// code (a camera on the -y axis looking at the origin, quads facing it, materials, textures).
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "engine/scene.h"

const int TEST_WIDTH = 160; // the window is the 16:9 viewport itself (no letterbox bars)
const int TEST_HEIGHT = 90;

struct Rgba {
    uint8_t r, g, b, a;
};

// Opens the headless window once per process (later calls do nothing), sets the base render
// state from a zeroed scene, turns culling off and clears the frame.
void openTestWindow();

Rgba readPixel(int x, int y);     // window coordinates, origin at the lower left
float readDepth(int x, int y);    // 0..1
std::vector<uint8_t> readFrame(); // the whole window, RGBA, bottom row first

// A scene with one position key at (0, -10, 0) and one target key at the origin, vertical field of
// view 90 degrees, near 1, far 100, and no objects or materials. 1 world unit at y = 0 is 4.5 pixels.
Scene makeTestScene();

// Appends a material and returns its index.
int32_t addMaterial(Scene& scene, uint8_t hasAlpha, float additiveIntensity, TextureId texture = 0,
                    float uScale = 1.0f, float vScale = 1.0f);

// Appends a visible axis-aligned quad in the plane y = depth, from (x0, z0) to (x1, z1), facing
// the camera (counter-clockwise on screen): four vertices, two faces (0, 1, 2) and (0, 2, 3).
// With `color`, one colour vertex per corner (all the same colour); with `textured`, texture
// coordinates (0, 0) at (x0, z0) to (1, 1) at (x1, z1). Returns the object index.
int32_t addQuad(Scene& scene, int32_t materialIndex, float x0, float z0, float x1, float z1, float depth,
                const Vec3* color = nullptr, bool textured = false);

// Where a world point lands in the window under the current GL matrices and viewport.
void projectPoint(const Vec3& p, int& x, int& y);

// A GL_NEAREST, GL_REPEAT texture of width x height RGBA texels, first row at v = 0.
GLuint makeTexture(int width, int height, const std::vector<uint8_t>& rgba);

// Within one step of 8-bit rounding.
bool near8(uint8_t value, int expected);
