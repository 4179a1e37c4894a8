// The particle system: set-up, the per-frame update (no GL) and the camera-facing quad draw.
#include "effects/particles.h"

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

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

namespace {

const float WHOLE_AGE_LIMIT = 8388608.0f; // 2^23: ages and lives below stay exact through the run

// Ages count whole updates and lives are whole: an age after k updates is age + k exactly.
bool agesAreWhole(const ParticleSystem& system, int64_t steps) {
    if (system.ageStep != 1.0f || steps >= static_cast<int64_t>(WHOLE_AGE_LIMIT)) return false;
    if (system.lifeRange >= static_cast<int32_t>(WHOLE_AGE_LIMIT)) return false;
    for (size_t i = 0; i < particleTotal(system); ++i) {
        const Particle& p = system.particles[i];
        // A fade that is not a number would come out with the other sign bit from c + -fade.
        if (!(p.age >= 0.0f && p.age < WHOLE_AGE_LIMIT && p.life > -WHOLE_AGE_LIMIT &&
              p.life < WHOLE_AGE_LIMIT) ||
            p.fade != p.fade || p.age != static_cast<float>(static_cast<int32_t>(p.age)) ||
            p.life != static_cast<float>(static_cast<int32_t>(p.life)))
            return false;
    }
    return true;
}

// A rebirth: particle index at step (0-based in the run), with the life it drew.
struct Rebirth {
    int64_t step;
    int32_t particle;
    float life;
};

// The rebirths of the run in the order the updates would make them (by step, then by index), each
// drawing its life from the generator then. A particle of age a and life L is reborn at the first
// update that finds a + k > L, and L + 2 updates after each rebirth.
std::vector<Rebirth> planRebirths(const ParticleSystem& system, int64_t steps) {
    typedef std::pair<int64_t, int32_t> Due; // step, particle
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due;
    for (size_t i = 0; i < particleTotal(system); ++i) {
        const Particle& p = system.particles[i];
        int64_t first = p.age > p.life ? 0 : static_cast<int64_t>(p.life - p.age) + 1;
        if (first < steps) due.push(Due{first, static_cast<int32_t>(i)});
    }
    std::vector<Rebirth> rebirths;
    while (!due.empty()) {
        Due d = due.top();
        due.pop();
        float life = static_cast<float>(randomInt(system.lifeRange) + 1);
        rebirths.push_back(Rebirth{d.first, d.second, life});
        int64_t next = d.first + static_cast<int64_t>(life) + 2;
        if (next < steps) due.push(Due{next, d.second});
    }
    return rebirths;
}

// Four floats, the width every x86-64 processor adds at once: six of them and their steps fit in
// the sixteen vector registers, so the loop below touches no memory.
const int LANES = 4;
typedef float Lanes __attribute__((vector_size(LANES * sizeof(float))));

// What one update adds to a value: the velocity or fade, or -0, which leaves every value as it is.
float stepOf(bool on, float amount) {
    return on ? amount : -0.0f;
}
float trendOf(int8_t trend, float fade) {
    return trend == -1 ? -fade : trend == 1 ? fade : -0.0f;
}

} // namespace

void advanceParticles(ParticleSystem& system, int64_t steps, float originX, float originY, float originZ,
                      int8_t redTrend, int8_t greenTrend, int8_t blueTrend, bool moveX, bool moveY,
                      bool moveZ) {
    if (steps <= 0) return;
    if (!agesAreWhole(system, steps)) {
        for (int64_t k = 0; k < steps; ++k)
            updateParticles(system, originX, originY, originZ, redTrend, greenTrend, blueTrend, moveX, moveY,
                            moveZ);
        return;
    }
    system.origin = {originX, originY, originZ};
    const size_t count = particleTotal(system);
    std::vector<Rebirth> rebirths = planRebirths(system, steps);

    // Each particle's rebirths, in step order: first[i] .. first[i + 1] of byParticle.
    std::vector<size_t> first(count + 1, 0);
    for (const Rebirth& r : rebirths) ++first[r.particle + 1];
    for (size_t i = 0; i < count; ++i) first[i + 1] += first[i];
    std::vector<Rebirth> byParticle(rebirths.size());
    std::vector<size_t> fill(first.begin(), first.end() - 1);
    for (const Rebirth& r : rebirths) byParticle[fill[r.particle]++] = r;

    const float* start = system.startColor;
    for (size_t base = 0; base < count; base += LANES) {
        size_t lanes = std::min<size_t>(LANES, count - base);
        Lanes value[6] = {}, add[6] = {};
        size_t nextRebirth[LANES] = {};
        for (size_t l = 0; l < lanes; ++l) {
            const Particle& p = system.particles[base + l];
            const float values[6] = {p.position.x, p.position.y, p.position.z,
                                     p.color[0],   p.color[1],   p.color[2]};
            const float adds[6] = {stepOf(moveX, p.velocity.x), stepOf(moveY, p.velocity.y),
                                   stepOf(moveZ, p.velocity.z), trendOf(redTrend, p.fade),
                                   trendOf(greenTrend, p.fade), trendOf(blueTrend, p.fade)};
            for (int k = 0; k < 6; ++k) value[k][l] = values[k], add[k][l] = adds[k];
            nextRebirth[l] = first[base + l];
        }
        // Runs of updates up to the next rebirth of any lane; then the lanes reborn there restart.
        for (int64_t step = 0; step < steps;) {
            int64_t until = steps - 1;
            for (size_t l = 0; l < lanes; ++l)
                if (nextRebirth[l] < first[base + l + 1])
                    until = std::min(until, byParticle[nextRebirth[l]].step);
            // Plain locals, so that the compiler keeps them in registers.
            Lanes x = value[0], y = value[1], z = value[2], r = value[3], g = value[4], b = value[5];
            const Lanes dx = add[0], dy = add[1], dz = add[2], dr = add[3], dg = add[4], db = add[5];
            for (int64_t k = step; k <= until; ++k) {
                x += dx, y += dy, z += dz;
                r += dr, g += dg, b += db;
            }
            value[0] = x, value[1] = y, value[2] = z, value[3] = r, value[4] = g, value[5] = b;
            for (size_t l = 0; l < lanes; ++l) {
                if (nextRebirth[l] >= first[base + l + 1] || byParticle[nextRebirth[l]].step != until)
                    continue;
                value[0][l] = originX, value[1][l] = originY, value[2][l] = originZ;
                value[3][l] = start[0], value[4][l] = start[1], value[5][l] = start[2];
                ++nextRebirth[l];
            }
            step = until + 1;
        }
        for (size_t l = 0; l < lanes; ++l) {
            Particle& p = system.particles[base + l];
            p.position = {value[0][l], value[1][l], value[2][l]};
            p.color[0] = value[3][l], p.color[1] = value[4][l], p.color[2] = value[5][l];
            size_t end = first[base + l + 1];
            if (end > first[base + l]) {
                // Aged by every update after its last rebirth.
                const Rebirth& last = byParticle[end - 1];
                p.life = last.life;
                p.age = static_cast<float>(steps - 1 - last.step);
            } else {
                p.age += static_cast<float>(steps);
            }
        }
    }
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
