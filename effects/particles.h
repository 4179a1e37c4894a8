// The particle system: one emitter, a fixed number of particles flying out of it in straight lines,
// changing colour as they age and reborn at the emitter when their random lifetime is over; drawn as
// additive, camera-facing textured quads.
// Depends on: engine/vecmath.h, engine/scene.h (TextureId, the camera of the last renderScene),
// engine/random.h (the program-wide generator), effects/billboard.h. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/scene.h"
#include "engine/vecmath.h"

struct Particle {
    Vec3 position;  // current position, scene units
    Vec3 velocity;  // displacement per update; fixed for the particle's whole existence
    float color[3]; // red, green, blue; not clamped (OpenGL clamps when drawing)
    float life;     // lifetime of the current life in updates: a whole number in 1 .. lifeRange (1 if 0)
    float age;      // age within the current life, from 0
    float fade;     // change of a colour channel per update: ageStep / the first life; never recomputed
    float size;     // half-diagonal of the drawn quad, scene units
};
static_assert(sizeof(Particle) == 52 && offsetof(Particle, velocity) == 12 &&
                  offsetof(Particle, color) == 24 && offsetof(Particle, life) == 36 &&
                  offsetof(Particle, age) == 40 && offsetof(Particle, fade) == 44 &&
                  offsetof(Particle, size) == 48,
              "Particle is 13 packed floats");

struct ParticleSystem {
    int32_t count;                   // number of particles, the size of particles
    std::vector<Particle> particles; // owned by the system
    TextureId texture;               // drawn on every particle
    Vec3 origin;                     // emitter: where particles are born and reborn
    int32_t lifeRange;               // lifetimes are 1 + randomInt(lifeRange)
    float startColor[3];             // red, green, blue of a newborn particle
    float ageStep;                   // added to a particle's age per update
};

// Fills system with count new particles (replacing any previous ones) at the origin. lifeRange
// becomes maxLife - 1. Per particle, in index order, draws four numbers from the program-wide
// generator: velocity x, y, z = (randomInt(velRange) - velOffset) / velDivisor (integer subtraction,
// floating-point division), then life = randomInt(lifeRange) + 1. fade = ageStep / life. A negative
// count makes an empty system.
void initParticles(ParticleSystem& system, int32_t count, TextureId texture, float originX, float originY,
                   float originZ, float red, float green, float blue, float ageStep, int32_t maxLife,
                   int32_t velRangeX, int32_t velOffsetX, int32_t velRangeY, int32_t velOffsetY,
                   int32_t velRangeZ, int32_t velOffsetZ, int32_t velDivisor, float size);

// One step: the emitter moves to origin; every particle moves by its velocity on the axes whose
// move flag is set, each colour channel falls (trend -1) or rises (+1) by fade (other trends keep
// it), then a particle older than its life is reborn at the origin with the start colour, age 0 and
// a new life (keeping velocity, fade and size); otherwise its age grows by ageStep.
// One pass, no allocation, no GL.
void updateParticles(ParticleSystem& system, float originX, float originY, float originZ, int8_t redTrend,
                     int8_t greenTrend, int8_t blueTrend, bool moveX, bool moveY, bool moveZ);

// steps calls of updateParticles with these arguments, with the same result bit for bit and the
// same numbers drawn from the program-wide generator in the same order. When ageStep is 1 and
// every age and life is a whole number (as initParticles and the rebirths make them), the rebirths
// are worked out first and the particles then moved four at a time, several times faster;
// otherwise it calls updateParticles steps times. No GL. Allocates scratch space for the run.
void advanceParticles(ParticleSystem& system, int64_t steps, float originX, float originY, float originZ,
                      int8_t redTrend, int8_t greenTrend, int8_t blueTrend, bool moveX, bool moveY,
                      bool moveZ);

// Draws every particle as a quad facing scene.cameraPosition, in its colour, additively blended
// (GL_SRC_ALPHA, GL_ONE) with depth writes off, polygon mode GL_FILL, system.texture bound.
// Texturing, the depth test and the matrices are used as they are (the camera of the last
// renderScene). Afterwards depth writes are on and GL_BLEND is off.
void drawParticles(const ParticleSystem& system, const Scene& scene);
