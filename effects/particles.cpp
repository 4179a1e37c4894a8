// The particle system: set-up, the per-frame update (no GL) and the camera-facing quad draw.
#include "effects/particles.h"

#include <GL/gl.h>

#include "effects/billboard.h"
#include "engine/random.h"

void initParticles(ParticleSystem& system, int32_t count, TextureId texture, float originX, float originY,
                   float originZ, float red, float green, float blue, float ageStep, int32_t maxLife,
                   int32_t velRangeX, int32_t velOffsetX, int32_t velRangeY, int32_t velOffsetY,
                   int32_t velRangeZ, int32_t velOffsetZ, int32_t velDivisor, float size) {
    if (count < 0) count = 0;
    system.count = count;
    system.texture = texture;
    system.particles.assign(static_cast<size_t>(count), Particle{});
    system.origin = {originX, originY, originZ};
    // Wraps around like 32-bit arithmetic for the lowest maxLife instead of overflowing.
    system.lifeRange = static_cast<int32_t>(static_cast<uint32_t>(maxLife) - 1u);
    system.startColor[0] = red;
    system.startColor[1] = green;
    system.startColor[2] = blue;
    system.ageStep = ageStep;

    float divisor = static_cast<float>(velDivisor);
    for (Particle& p : system.particles) {
        // Subtractions in 64 bits: the same values as 32-bit arithmetic wherever that does not overflow.
        p.velocity.x = static_cast<float>(int64_t{randomInt(velRangeX)} - velOffsetX) / divisor;
        p.velocity.y = static_cast<float>(int64_t{randomInt(velRangeY)} - velOffsetY) / divisor;
        p.velocity.z = static_cast<float>(int64_t{randomInt(velRangeZ)} - velOffsetZ) / divisor;
        p.position = system.origin;
        p.life = static_cast<float>(randomInt(system.lifeRange) + 1);
        p.color[0] = red;
        p.color[1] = green;
        p.color[2] = blue;
        p.age = 0.0f;
        p.fade = ageStep / p.life;
        p.size = size;
    }
}

// The particles the operations touch: count of them, never more than the array holds.
static size_t particleTotal(const ParticleSystem& system) {
    return heldCount(system.count, system.particles);
}

// Trend -1 lowers channel by fade, +1 raises it; any other trend leaves it.
static inline void applyTrend(float& channel, int8_t trend, float fade) {
    if (trend == -1)
        channel -= fade;
    else if (trend == 1)
        channel += fade;
}

// The update pass, with the three move switches fixed at compile time so that the loop carries
// no test for them; the trends stay run-time tests (the same outcome for every particle).
template <bool MOVE_X, bool MOVE_Y, bool MOVE_Z>
static void stepParticles(ParticleSystem& system, const int8_t trends[3]) {
    const Vec3 origin = system.origin;
    const float ageStep = system.ageStep;
    const int8_t redTrend = trends[0], greenTrend = trends[1], blueTrend = trends[2];
    Particle* p = system.particles.data();
    Particle* end = p + particleTotal(system);
    for (; p != end; ++p) {
        if (MOVE_X) p->position.x += p->velocity.x;
        if (MOVE_Y) p->position.y += p->velocity.y;
        if (MOVE_Z) p->position.z += p->velocity.z;
        applyTrend(p->color[0], redTrend, p->fade);
        applyTrend(p->color[1], greenTrend, p->fade);
        applyTrend(p->color[2], blueTrend, p->fade);
        if (p->age > p->life) {
            // Rebirth: velocity, fade and size stay.
            p->age = 0.0f;
            p->position = origin;
            p->life = static_cast<float>(randomInt(system.lifeRange) + 1);
            p->color[0] = system.startColor[0];
            p->color[1] = system.startColor[1];
            p->color[2] = system.startColor[2];
        } else {
            p->age += ageStep;
        }
    }
}

void updateParticles(ParticleSystem& system, float originX, float originY, float originZ, int8_t redTrend,
                     int8_t greenTrend, int8_t blueTrend, bool moveX, bool moveY, bool moveZ) {
    system.origin = {originX, originY, originZ};
    const int8_t trends[3] = {redTrend, greenTrend, blueTrend};
    using Step = void (*)(ParticleSystem&, const int8_t[3]);
    static const Step steps[8] = {stepParticles<false, false, false>, stepParticles<true, false, false>,
                                  stepParticles<false, true, false>,  stepParticles<true, true, false>,
                                  stepParticles<false, false, true>,  stepParticles<true, false, true>,
                                  stepParticles<false, true, true>,   stepParticles<true, true, true>};
    steps[(moveX ? 1 : 0) | (moveY ? 2 : 0) | (moveZ ? 4 : 0)](system, trends);
}

void drawParticles(const ParticleSystem& system, const Scene& scene) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDepthMask(GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBindTexture(GL_TEXTURE_2D, system.texture);

    const Vec3 noShift = {0.0f, 0.0f, 0.0f};
    const size_t count = particleTotal(system);
    Vec3 c[4];
    if (effectsPath == EFFECT_PATH_ARRAYS) {
        QuadVertex* const corners = reserveQuadVertices(count);
        QuadVertex* v = corners;
        for (size_t i = 0; i < count; ++i) {
            const Particle& p = system.particles[i];
            billboardCorners(scene.cameraPosition, p.position, p.size, noShift, c);
            v = putQuadVertices(v, c, p.color[0], p.color[1], p.color[2]);
        }
        drawQuadVertices(corners, count, true);
    } else {
        for (size_t i = 0; i < count; ++i) {
            const Particle& p = system.particles[i];
            billboardCorners(scene.cameraPosition, p.position, p.size, noShift, c);
            glColor4f(p.color[0], p.color[1], p.color[2], 1.0f);
            drawLiteralQuad(c);
        }
    }

    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}
