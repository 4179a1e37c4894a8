// Camera-facing quads shared by the particle system and the sprite field: the corner construction
// and the two ways of sending many such quads to OpenGL (one glBegin per quad, or one array draw).
// Depends on: engine/vecmath.h. Main thread, with a current rendering context for the draws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/vecmath.h"

// How the particle system and the sprite field send their quads. Both give the same pixels: the
// literal path issues one glBegin(GL_QUADS) per quad with glColor/glTexCoord/glVertex per corner;
// the array path fills a scratch buffer with the same values and draws the whole call's quads with
// one glDrawArrays(GL_QUADS) from client arrays.
enum EffectPath : uint8_t { EFFECT_PATH_ARRAYS = 0, EFFECT_PATH_LITERAL = 1 };
extern EffectPath effectsPath; // EFFECT_PATH_ARRAYS unless changed (tests, benchmarks); main thread

// One corner as the array draw reads it: texture coordinate, colour, position.
struct QuadVertex {
    float s, t;
    float red, green, blue;
    float x, y, z;
};
static_assert(sizeof(QuadVertex) == 32, "QuadVertex is 8 packed floats");

// The four corners of the square of half-diagonal size around p that faces camera: with
// d = camera - p, right = normalised d x (0, 1, 0), up = normalised d x right, both times size,
// the corners are p + right, p + up, p - right, p - up, each then moved by shift. Seen from the
// camera they run counter-clockwise. When d is parallel to (0, 1, 0) (or zero) all four are p + shift.
void billboardCorners(Vec3 camera, Vec3 p, float size, Vec3 shift, Vec3 corners[4]);

// A scratch array of at least quadCount * 4 corners; it grows when a draw needs more and is
// never shrunk, so a steady frame allocates nothing. Valid until the next call.
QuadVertex* reserveQuadVertices(size_t quadCount);

// Writes one quad's four corners into out[0 .. 3] as drawQuadVertices reads them: texture
// coordinates (0, 0), (1, 0), (1, 1), (0, 1), the same as drawLiteralQuad, and the colour
// (red, green, blue) at every corner. Returns out + 4.
QuadVertex* putQuadVertices(QuadVertex* out, const Vec3 corners[4], float red, float green, float blue);

// Draws quadCount quads from vertices (four corners each, as putQuadVertices writes them) with one
// glDrawArrays(GL_QUADS). withColor: take each corner's colour from the array (else the current
// colour is used). The client array state is restored afterwards; the current texture coordinate
// is left at (0, 1) and, with colour, the current colour at the last corner's colour (alpha 1), as
// a glBegin per quad would leave them.
void drawQuadVertices(const QuadVertex* vertices, size_t quadCount, bool withColor);

// Draws one quad with glBegin(GL_QUADS): texture coordinates (0, 0), (1, 0), (1, 1), (0, 1) at the
// four corners, in the current colour. The literal path of the particle system and the sprite field.
void drawLiteralQuad(const Vec3 corners[4]);
