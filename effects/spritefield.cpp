// The sprite field (a quad per object vertex) and vertex scattering.
#include "effects/spritefield.h"

#include <GL/gl.h>

#include "effects/billboard.h"
#include "engine/random.h"
#include "engine/vecmath.h"

// Draws object vertices as glowing quads and displaces those same vertices at random. Both
// functions take their objects from selectObjects, so one loop serves a single object and the
// whole scene alike. drawSpriteField only reads the vertices, and effectsPath decides whether the
// corners are gathered into one batch or sent quad by quad. scatterVertices writes them back into
// the scene, so the next draw shows the moved cloud.
void drawSpriteField(const Scene& scene, int32_t objectIndex, TextureId texture, float size, float red,
                     float green, float blue, float offsetX, float offsetY, float offsetZ) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    // With depth writes on, a near quad would hide those drawn behind it later; without them the
    // additive sum does not depend on drawing order.
    glDepthMask(GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);

    const ObjectRange picked = selectObjects(scene, objectIndex);
    const Vec3 shift = {offsetX, offsetY, offsetZ};
    Vec3 c[4];
    if (effectsPath == EFFECT_PATH_ARRAYS) {
        size_t quadCount = 0;
        // The buffer is reserved in one piece before filling, so this count has to cover the same
        // objects and vertices as the fill loop below.
        for (size_t o = picked.first; o < picked.end; ++o) quadCount += scene.objects[o].vertices.size();
        QuadVertex* const corners = reserveQuadVertices(quadCount);
        QuadVertex* v = corners;
        for (size_t o = picked.first; o < picked.end; ++o) {
            for (const Vec3& p : scene.objects[o].vertices) {
                billboardCorners(scene.cameraPosition, p, size, shift, c);
                v = putQuadVertices(v, c, red, green, blue);
            }
        }
        // Sets the current colour as the other branch does, which likewise leaves it alone when
        // there are no vertices.
        if (quadCount > 0) glColor4f(red, green, blue, 1.0f);
        drawQuadVertices(corners, quadCount, false);
    } else {
        for (size_t o = picked.first; o < picked.end; ++o) {
            for (const Vec3& p : scene.objects[o].vertices) {
                billboardCorners(scene.cameraPosition, p, size, shift, c);
                glColor4f(red, green, blue, 1.0f);
                drawLiteralQuad(c);
            }
        }
    }

    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void scatterVertices(Scene& scene, int32_t objectIndex, int32_t amplitude, int32_t divisor) {
    const ObjectRange picked = selectObjects(scene, objectIndex);
    // 2 x amplitude wraps around like 32-bit arithmetic (randomInt gives 0 for a range <= 0); the
    // subtraction is done in 64 bits so that it cannot overflow.
    const int32_t range = static_cast<int32_t>(static_cast<uint32_t>(amplitude) * 2u);
    const float d = static_cast<float>(divisor);
    for (size_t o = picked.first; o < picked.end; ++o) {
        SceneObject& object = scene.objects[o];
        for (Vec3& v : object.vertices) {
            Vec3 r = vecSub(v, object.center);
            // Amplitude 10 and divisor 100 give range 20, draws 0 to 19 and offsets -0.1 to 0.09.
            // One statement per axis keeps the draws in x, y, z order.
            r.x += static_cast<float>(int64_t{randomInt(range)} - amplitude) / d;
            r.y += static_cast<float>(int64_t{randomInt(range)} - amplitude) / d;
            r.z += static_cast<float>(int64_t{randomInt(range)} - amplitude) / d;
            v = vecAdd(object.center, r);
        }
    }
}
