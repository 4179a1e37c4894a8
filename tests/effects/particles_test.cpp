// Particle system set-up and update: life ranges, the order of random draws, rebirth, colour trends,
// move switches and determinism. No GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/particles.h"
#include "engine/random.h"

namespace {

// The demo's emitter: 10000 particles, velocities (Random(200) - 100) / 50, lifetimes up to 9999.
void initDemoSystem(ParticleSystem& system, int32_t count = 10000) {
    initParticles(system, count, 7, 0, 0, 0, 1, 1, 1, 1.0f, 10000, 200, 100, 200, 100, 200, 100, 50, 25.0f);
}

// A single particle with a known life, so that a test controls when it is reborn.
ParticleSystem oneParticle(float life) {
    ParticleSystem system{};
    initParticles(system, 1, 0, 0, 0, 0, 1, 1, 1, 1.0f, 100, 200, 100, 200, 100, 200, 100, 50, 1.0f);
    system.particles[0].life = life;
    return system;
}

TEST(ParticlesInit, LifeRangeFollowsMaxLife) {
    struct Case {
        int32_t maxLife;
        int32_t lifeRange;
        float lowest; // every life lies in lowest .. highest
        float highest;
    } cases[] = {{1, 0, 1, 1}, {2, 1, 1, 1}, {10000, 9999, 1, 9999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxLife);
        ParticleSystem system{};
        initParticles(system, 5000, 0, 0, 0, 0, 1, 1, 1, 1.0f, c.maxLife, 200, 100, 200, 100, 200, 100, 50,
                      1);
        EXPECT_EQ(system.lifeRange, c.lifeRange);
        float low = 1e9f, high = -1e9f;
        for (const Particle& p : system.particles) {
            EXPECT_EQ(p.life, std::floor(p.life));
            low = std::fmin(low, p.life);
            high = std::fmax(high, p.life);
        }
        EXPECT_GE(low, c.lowest);
        EXPECT_LE(high, c.highest);
        // With 5000 draws the whole range is reached (to within a small margin at the ends).
        EXPECT_LE(low, c.lowest + (c.highest - c.lowest) * 0.01f);
        EXPECT_GE(high, c.highest - (c.highest - c.lowest) * 0.01f);
        // Lives drawn at rebirth obey the same range.
        for (int step = 0; step < 3; ++step) updateParticles(system, 0, 0, 0, 0, 0, 0, true, true, true);
        for (const Particle& p : system.particles) {
            EXPECT_GE(p.life, c.lowest);
            EXPECT_LE(p.life, c.highest);
        }
    }
}

TEST(ParticlesInit, FillsEveryParticleFromTheParameters) {
    ParticleSystem system{};
    initParticles(system, 3, 42, 1, 2, 3, 0.25f, 0.5f, 0.75f, 2.0f, 10, 200, 100, 200, 100, 200, 100, 50,
                  6.5f);
    EXPECT_EQ(system.count, 3);
    ASSERT_EQ(system.particles.size(), 3u);
    EXPECT_EQ(system.texture, 42u);
    EXPECT_EQ(system.ageStep, 2.0f);
    for (const Particle& p : system.particles) {
        EXPECT_EQ(p.position.x, 1.0f);
        EXPECT_EQ(p.position.y, 2.0f);
        EXPECT_EQ(p.position.z, 3.0f);
        EXPECT_EQ(p.color[0], 0.25f);
        EXPECT_EQ(p.color[1], 0.5f);
        EXPECT_EQ(p.color[2], 0.75f);
        EXPECT_EQ(p.age, 0.0f);
        EXPECT_EQ(p.fade, 2.0f / p.life);
        EXPECT_EQ(p.size, 6.5f);
    }
}

// Velocity x, y, z and then the life are drawn per particle, in index order.
TEST(ParticlesInit, DrawsVelocitiesThenLifePerParticle) {
    resetRandom();
    ParticleSystem system{};
    initParticles(system, 4, 0, 0, 0, 0, 1, 1, 1, 1.0f, 50, 10, 3, 20, 7, 30, 11, 4, 1.0f);
    resetRandom();
    for (const Particle& p : system.particles) {
        float vx = static_cast<float>(randomInt(10) - 3) / 4.0f;
        float vy = static_cast<float>(randomInt(20) - 7) / 4.0f;
        float vz = static_cast<float>(randomInt(30) - 11) / 4.0f;
        float life = static_cast<float>(randomInt(49) + 1);
        EXPECT_EQ(p.velocity.x, vx);
        EXPECT_EQ(p.velocity.y, vy);
        EXPECT_EQ(p.velocity.z, vz);
        EXPECT_EQ(p.life, life);
    }
}

TEST(ParticlesInit, DemoVelocitiesAreTheTwoHundredSteps) {
    ParticleSystem system{};
    initDemoSystem(system);
    bool seenLowest = false, seenHighest = false;
    for (const Particle& p : system.particles) {
        for (float v : {p.velocity.x, p.velocity.y, p.velocity.z}) {
            float steps = std::round(v * 50.0f);
            ASSERT_EQ(v, static_cast<float>(static_cast<int>(steps)) / 50.0f);
            ASSERT_GE(steps, -100.0f);
            ASSERT_LE(steps, 99.0f);
            seenLowest |= steps == -100.0f;
            seenHighest |= steps == 99.0f;
        }
    }
    EXPECT_TRUE(seenLowest);
    EXPECT_TRUE(seenHighest);
}

TEST(ParticlesInit, ReplacesAPreviousArrayAndEmptyCounts) {
    ParticleSystem system{};
    initDemoSystem(system, 10);
    initDemoSystem(system, 3);
    EXPECT_EQ(system.count, 3);
    EXPECT_EQ(system.particles.size(), 3u);
    // Count 0 and a negative count both give an empty system that updates nothing.
    for (int32_t count : {0, -5}) {
        initDemoSystem(system, count);
        EXPECT_EQ(system.count, 0);
        EXPECT_TRUE(system.particles.empty());
        updateParticles(system, 4, 5, 6, 1, 1, 1, true, true, true);
        EXPECT_EQ(system.origin.x, 4.0f);
        EXPECT_EQ(system.origin.z, 6.0f);
    }
}

TEST(ParticlesUpdate, RebornAfterLifePlusOneUpdatesKeepingVelocityFadeAndSize) {
    ParticleSystem system = oneParticle(3.0f);
    Particle& p = system.particles[0];
    p.velocity = {1.0f, 2.0f, 3.0f};
    const float fade = p.fade;
    // Updated life + 1 times: moved, recoloured and aged each time.
    for (int k = 1; k <= 4; ++k) {
        updateParticles(system, 0, 0, 0, -1, 0, 0, true, true, true);
        EXPECT_EQ(p.age, static_cast<float>(k));
        EXPECT_EQ(p.position.x, static_cast<float>(k));
    }
    // The next update moves it, then reborn at the (new) origin with the start colour.
    updateParticles(system, 10, 20, 30, -1, 0, 0, true, true, true);
    EXPECT_EQ(p.age, 0.0f);
    EXPECT_EQ(p.position.x, 10.0f);
    EXPECT_EQ(p.position.y, 20.0f);
    EXPECT_EQ(p.position.z, 30.0f);
    EXPECT_EQ(p.color[0], 1.0f);
    EXPECT_EQ(p.velocity.x, 1.0f);
    EXPECT_EQ(p.velocity.z, 3.0f);
    EXPECT_EQ(p.fade, fade);
    EXPECT_EQ(p.size, 1.0f);
    EXPECT_GE(p.life, 1.0f);
    EXPECT_LE(p.life, 99.0f);
    // The next life starts from the new origin.
    updateParticles(system, 10, 20, 30, 0, 0, 0, true, true, true);
    EXPECT_EQ(p.position.x, 11.0f);
    EXPECT_EQ(p.age, 1.0f);
}

TEST(ParticlesUpdate, TrendsMoveEachChannelByFade) {
    struct Case {
        int8_t trend;
        float direction; // -1 falls, +1 rises, 0 unchanged
    } cases[] = {{-1, -1}, {1, 1}, {0, 0}, {2, 0}, {-2, 0}, {127, 0}, {-128, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.trend));
        ParticleSystem system = oneParticle(1000.0f);
        Particle& p = system.particles[0];
        p.fade = 0.125f;
        for (int k = 0; k < 5; ++k)
            updateParticles(system, 0, 0, 0, c.trend, 0, c.trend, false, false, false);
        EXPECT_EQ(p.color[0], 1.0f + c.direction * 5 * 0.125f);
        EXPECT_EQ(p.color[1], 1.0f);
        EXPECT_EQ(p.color[2], 1.0f + c.direction * 5 * 0.125f);
    }
}

// With trend -1 and start colour 1, the channel is about 0 at the end of the first life and dips
// below 0 before the rebirth resets it.
TEST(ParticlesUpdate, FallingChannelCrossesZeroBeforeRebirth) {
    ParticleSystem system{};
    initParticles(system, 200, 0, 0, 0, 0, 1, 1, 1, 1.0f, 60, 2, 1, 2, 1, 2, 1, 1, 1.0f);
    std::vector<float> lowest(200, 1.0f);
    std::vector<bool> reborn(200, false);
    for (int k = 0; k < 30; ++k) {
        updateParticles(system, 0, 0, 0, -1, 0, 0, false, false, false);
        for (size_t i = 0; i < 200; ++i) {
            const Particle& p = system.particles[i];
            if (p.age == 0.0f) reborn[i] = true; // later lives fall further: fade stays, life changes
            if (!reborn[i]) lowest[i] = std::fmin(lowest[i], p.color[0]);
        }
    }
    for (size_t i = 0; i < 200; ++i) {
        const Particle& p = system.particles[i];
        float firstLife = std::round(1.0f / p.fade);
        if (firstLife > 28.0f) continue; // not yet through its first life
        EXPECT_LT(lowest[i], 0.0f);
        EXPECT_NEAR(lowest[i], -p.fade, 1e-5f);
    }
}

TEST(ParticlesUpdate, MoveSwitchesChooseTheAxes) {
    struct Case {
        bool x, y, z;
    } cases[] = {{true, true, true},
                 {false, true, true},
                 {true, false, true},
                 {true, true, false},
                 {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << c.y << c.z);
        ParticleSystem system = oneParticle(1000.0f);
        Particle& p = system.particles[0];
        p.position = {5, 6, 7};
        p.velocity = {0.5f, -1.0f, 2.0f};
        for (int k = 0; k < 4; ++k) updateParticles(system, 0, 0, 0, 0, 0, 0, c.x, c.y, c.z);
        EXPECT_EQ(p.position.x, c.x ? 7.0f : 5.0f);
        EXPECT_EQ(p.position.y, c.y ? 2.0f : 6.0f);
        EXPECT_EQ(p.position.z, c.z ? 15.0f : 7.0f);
    }
}

TEST(ParticlesUpdate, StaysInTheRebirthPlaneWithoutMoveX) {
    ParticleSystem system{};
    initDemoSystem(system, 500);
    for (int k = 0; k < 40; ++k) updateParticles(system, 3.0f, 0, 0, 0, 0, 0, false, true, true);
    for (const Particle& p : system.particles) {
        // Still at the first origin's x, or reborn at the current one.
        EXPECT_TRUE(p.position.x == 0.0f || p.position.x == 3.0f) << p.position.x;
    }
}

TEST(ParticlesUpdate, TwoRunsFromTheSameStartAgree) {
    ParticleSystem first{}, second{};
    resetRandom();
    initParticles(first, 2000, 0, 0, 0, 0, 1, 1, 1, 1.0f, 40, 200, 100, 200, 100, 200, 100, 50, 25.0f);
    for (int k = 0; k < 100; ++k) updateParticles(first, 0, 0, k * 0.5f, 1, -1, 0, true, true, true);
    resetRandom();
    initParticles(second, 2000, 0, 0, 0, 0, 1, 1, 1, 1.0f, 40, 200, 100, 200, 100, 200, 100, 50, 25.0f);
    for (int k = 0; k < 100; ++k) updateParticles(second, 0, 0, k * 0.5f, 1, -1, 0, true, true, true);
    ASSERT_EQ(first.particles.size(), second.particles.size());
    EXPECT_EQ(std::memcmp(first.particles.data(), second.particles.data(),
                          first.particles.size() * sizeof(Particle)),
              0);
}

// advanceParticles against the same number of updateParticles calls: the particles byte for byte
// and the generator's state after, over cases that take its fast path (whole ages, many rebirths,
// a count that is no multiple of four, origins and colours at -0) and ones that fall back.
TEST(ParticlesAdvance, EqualsThatManyUpdates) {
    struct Case {
        const char* name;
        int32_t count, maxLife;
        float ageStep;
        int64_t steps;
        int8_t trend[3];
        bool move[3];
        float origin[3];
        float startColor; // all three channels
    };
    const Case cases[] = {
        {"the demo's fountain window",
         10000,
         10000,
         1.0f,
         500,
         {1, -1, -1},
         {true, true, true},
         {0, 0, 0},
         1},
        {"frequent rebirths, odd count",
         1003,
         5,
         1.0f,
         300,
         {-1, 0, 1},
         {false, true, false},
         {2, -3, 0.5f},
         1},
        {"life of one", 17, 1, 1.0f, 40, {0, 0, 0}, {true, false, true}, {0, 0, 0}, 1},
        {"negative zeros kept",
         9,
         3,
         1.0f,
         50,
         {0, 0, 0},
         {false, false, false},
         {-0.0f, -0.0f, -0.0f},
         -0.0f},
        {"a single update", 10, 50, 1.0f, 1, {1, 1, 1}, {true, true, true}, {0, 0, 0}, 1},
        {"fractional age step: every update",
         500,
         60,
         0.75f,
         200,
         {1, -1, 0},
         {true, true, false},
         {0, 0, 0},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystem stepped{}, advanced{};
        resetRandom();
        initParticles(stepped, c.count, 3, c.origin[0], c.origin[1], c.origin[2], c.startColor, c.startColor,
                      c.startColor, c.ageStep, c.maxLife, 200, 100, 200, 100, 200, 100, 50, 25.0f);
        advanced = stepped;
        uint64_t startRandom = getRandomState();
        for (int64_t k = 0; k < c.steps; ++k)
            updateParticles(stepped, c.origin[0], c.origin[1], c.origin[2], c.trend[0], c.trend[1],
                            c.trend[2], c.move[0], c.move[1], c.move[2]);
        uint64_t steppedRandom = getRandomState();
        setRandomState(startRandom);
        advanceParticles(advanced, c.steps, c.origin[0], c.origin[1], c.origin[2], c.trend[0], c.trend[1],
                         c.trend[2], c.move[0], c.move[1], c.move[2]);
        EXPECT_EQ(steppedRandom, getRandomState()) << "a different number of draws";
        ASSERT_EQ(stepped.particles.size(), advanced.particles.size());
        EXPECT_EQ(0, std::memcmp(stepped.particles.data(), advanced.particles.data(),
                                 stepped.particles.size() * sizeof(Particle)));
        EXPECT_EQ(0, std::memcmp(&stepped.origin, &advanced.origin, sizeof stepped.origin));
    }
}

} // namespace
