// Benchmarks of the particle system and the sprite field on the headless back-end at 1024x576:
// frames per second of the literal and the array draw path, update time per call, and heap
// allocations per frame (counted by a replaced operator new). Prints figures; asserts nothing.
// Before any timing every drawing is run for a few frames on both paths, so that the GL driver
// has compiled the shaders it needs for them (Mesa's llvmpipe compiles with LLVM on a first
// draw); allocs/frame counts the allocations of our own code only, driver_allocs/frame those
// that the driver makes during our frames.
//   bench_effects [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "effects/billboard.h"
#include "effects/particles.h"
#include "effects/renderstate.h"
#include "effects/spritefield.h"
#include "engine/random.h"
#include "platform/window.h"
#include "tests/support/allocation_count.h"
#include "tests/support/gl_support.h"

static const int WIDTH = 1024, HEIGHT = 576;
static const Vec3 EYE = {260, -420, 160}; // about 520 units from the fountain, looking at it

static GLuint starTexture = 0;

// A 64 x 64 mipmapped glow, bright centre fading to black, like the demo's star image.
static GLuint makeGlowTexture() {
    return makeTexture(
        64, 64,
        [](int x, int y) {
            double dx = (x + 0.5 - 32) / 32, dy = (y + 0.5 - 32) / 32, r = std::sqrt(dx * dx + dy * dy);
            double v = r >= 1 ? 0 : std::pow(1 - r, 2.5);
            uint8_t c = static_cast<uint8_t>(std::lround(v * 255));
            return Rgba{c, c, c, 255};
        },
        true);
}

// The demo's fountain, 100 steps after its start so that it has spread out.
static void initFountain(ParticleSystem& system) {
    resetRandom();
    initParticles(system, 10000, starTexture, 0, 0, 0, 1, 1, 1, 1.0f, 10000, 200, 100, 200, 100, 200, 100, 50,
                  25.0f);
    for (int k = 0; k < 100; ++k) updateParticles(system, 0, 0, 0, 1, -1, -1, true, true, true);
}

// Heap allocations inside the drawing calls of a benchmark's iterations: those of our code, and
// all of them (the rest come from the driver).
struct FrameAllocations {
    long program = 0, all = 0;
};

// Runs draw and adds its allocations to counted.
template <typename Draw>
static void countAllocations(FrameAllocations& counted, Draw draw) {
    long program = programAllocationCount(), all = allocationCount();
    draw();
    counted.program += programAllocationCount() - program;
    counted.all += allocationCount() - all;
}

static void reportFrames(benchmark::State& state, const FrameAllocations& allocations) {
    double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["allocs/frame"] = static_cast<double>(allocations.program) / frames;
    state.counters["driver_allocs/frame"] =
        static_cast<double>(allocations.all - allocations.program) / frames;
}

static const int WARM_UP_FRAMES = 5; // per drawing and path, before the first benchmark

// The six sprite objects of the star-field benchmark.
static Scene makeStarField();

static void drawStarField(const Scene& scene) {
    for (int o = 0; o < 6; ++o) drawSpriteField(scene, o, starTexture, 10.0f, 0.5f, 0.5f, 1, 0, 0, 0);
}

// Draws every benchmark's frames on both paths, a few times each: the driver compiles the
// shader variants of these states now instead of inside the first timed frames.
static void warmUp() {
    Scene particleScene{};
    ParticleSystem system{};
    initFountain(system);
    setTestCamera(particleScene, EYE, {0, 0, 0});
    Scene stars = makeStarField();
    for (EffectPath path : {EFFECT_PATH_ARRAYS, EFFECT_PATH_LITERAL}) {
        effectsPath = path;
        for (int frame = 0; frame < WARM_UP_FRAMES; ++frame) {
            clearFrame();
            glEnable(GL_TEXTURE_2D);
            drawParticles(system, particleScene);
            glFinish();
            clearFrame();
            drawStarField(stars);
            glFinish();
        }
    }
}

static void BM_DrawParticles(benchmark::State& state) {
    effectsPath = static_cast<EffectPath>(state.range(0));
    Scene scene{};
    ParticleSystem system{};
    initFountain(system);
    glEnable(GL_TEXTURE_2D);
    setTestCamera(scene, EYE, {0, 0, 0});
    drawParticles(system, scene); // the scratch buffer grows here, once
    glFinish();
    FrameAllocations allocations;
    for (auto _ : state) {
        clearFrame();
        countAllocations(allocations, [&] { drawParticles(system, scene); });
        glFinish();
    }
    reportFrames(state, allocations);
}
BENCHMARK(BM_DrawParticles)
    ->ArgName("literal")
    ->Arg(EFFECT_PATH_ARRAYS)
    ->Arg(EFFECT_PATH_LITERAL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Six objects of 1000 vertices each, as in the star-field section (size u / 20 at u = 200).
static Scene makeStarField() {
    Scene scene{};
    resetRandom();
    for (int o = 0; o < 6; ++o) {
        SceneObject object{};
        for (int i = 0; i < 1000; ++i) {
            double a = i * 2.399963, z = 1.0 - 2.0 * (i + 0.5) / 1000, r = std::sqrt(1 - z * z);
            float radius = 60.0f + 40.0f * o;
            object.vertices.push_back(
                {float(r * std::cos(a)) * radius, float(r * std::sin(a)) * radius, float(z) * radius});
        }
        object.vertexCount = 1000;
        scene.objects.push_back(object);
    }
    scene.objectCount = 6;
    setTestCamera(scene, EYE, {0, 0, 0});
    return scene;
}

static void BM_DrawSpriteField(benchmark::State& state) {
    effectsPath = static_cast<EffectPath>(state.range(0));
    Scene scene = makeStarField();
    drawStarField(scene); // the scratch buffer grows here, once
    glFinish();
    FrameAllocations allocations;
    for (auto _ : state) {
        clearFrame();
        countAllocations(allocations, [&] { drawStarField(scene); });
        glFinish();
    }
    reportFrames(state, allocations);
}
BENCHMARK(BM_DrawSpriteField)
    ->ArgName("literal")
    ->Arg(EFFECT_PATH_ARRAYS)
    ->Arg(EFFECT_PATH_LITERAL)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

static void BM_UpdateParticles(benchmark::State& state) {
    ParticleSystem system{};
    initFountain(system);
    long allocations = 0;
    for (auto _ : state) {
        long before = programAllocationCount();
        updateParticles(system, 0, 0, 0, 1, -1, -1, true, true, true);
        allocations += programAllocationCount() - before;
        benchmark::DoNotOptimize(system.particles.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocs/call"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UpdateParticles)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    TestWindow window;
    window.width = WIDTH;
    window.height = HEIGHT;
    window.culling = false; // as during playback
    openTestWindow(window);
    starTexture = makeGlowTexture();
    warmUp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyGLWindow();
    return 0;
}
