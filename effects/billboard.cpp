// Camera-facing quads: corner construction and the batched array draw of the particle system and
// the sprite field.
#include "effects/billboard.h"

#include <GL/gl.h>

#include <vector>

// Turns points into camera-facing squares and sends them to OpenGL, gathered for one array draw or
// one at a time. For a batch, a caller reserves the scratch array, computes and writes each quad's
// corners through the advancing pointer, then draws the whole array. Every batch shares that
// scratch array, so one must be drawn before the next is reserved.
EffectPath effectsPath = EFFECT_PATH_ARRAYS; // see header; main thread

static std::vector<QuadVertex> quadScratch; // grows to the largest draw so far; main thread

void billboardCorners(Vec3 camera, Vec3 p, float size, Vec3 shift, Vec3 corners[4]) {
    const Vec3 yAxis = {0.0f, 1.0f, 0.0f};
    Vec3 d = vecSub(camera, p);
    // With camera (0, 0, 5), p at the origin and size 1, right becomes (-1, 0, 0) and up (0, -1,
    // 0): the corners run left, bottom, right, top.
    Vec3 right = vecCross(d, yAxis);
    Vec3 up = vecCross(d, right);
    right = vecScale(vecNormalize(right), size);
    up = vecScale(vecNormalize(up), size);
    corners[0] = vecAdd(vecAdd(p, right), shift);
    corners[1] = vecAdd(vecAdd(p, up), shift);
    corners[2] = vecAdd(vecSub(p, right), shift);
    corners[3] = vecAdd(vecSub(p, up), shift);
}

QuadVertex* reserveQuadVertices(size_t quadCount) {
    // Growing may move the storage, which leaves earlier pointers dangling.
    if (quadScratch.size() < quadCount * 4) quadScratch.resize(quadCount * 4);
    return quadScratch.data();
}

QuadVertex* putQuadVertices(QuadVertex* out, const Vec3 corners[4], float red, float green, float blue) {
    static const float S[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static const float T[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int k = 0; k < 4; ++k)
        *out++ = {S[k], T[k], red, green, blue, corners[k].x, corners[k].y, corners[k].z};
    return out;
}

void drawQuadVertices(const QuadVertex* vertices, size_t quadCount, bool withColor) {
    // Without this return, the last-vertex index below would wrap around for zero quads.
    if (quadCount == 0) return;
    // Saves the array switches and pointers, so the pop undoes every change made in between.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(QuadVertex), &vertices[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(QuadVertex), &vertices[0].s);
    if (withColor) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, sizeof(QuadVertex), &vertices[0].red);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
    }
    // An array left enabled elsewhere would be read through its own old pointer during the draw.
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_INDEX_ARRAY);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(quadCount * 4));
    glPopClientAttrib();

    // After an array draw the current attributes that came from arrays are undefined; leave
    // what the per-quad path leaves.
    const QuadVertex& last = vertices[quadCount * 4 - 1];
    glTexCoord2f(last.s, last.t);
    if (withColor) glColor4f(last.red, last.green, last.blue, 1.0f);
}

void drawLiteralQuad(const Vec3 corners[4]) {
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(corners[0].x, corners[0].y, corners[0].z);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(corners[1].x, corners[1].y, corners[1].z);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(corners[2].x, corners[2].y, corners[2].z);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(corners[3].x, corners[3].y, corners[3].z);
    glEnd();
}
