// Benchmarks of the particle system and the sprite field on the headless back-end at 1024x576:
// frames per second of the literal and the array draw path, update time per call, and heap
// allocations per frame (counted by a replaced operator new). Prints figures; asserts nothing.
//   bench_effects [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "effects/billboard.h"
#include "effects/particles.h"
#include "effects/renderstate.h"
#include "effects/spritefield.h"
#include "engine/random.h"
#include "platform/window.h"

static std::atomic<long> heapAllocations{0}; // operator new calls since the start; any thread

void* operator new(size_t size) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

static const int WIDTH = 1024, HEIGHT = 576;
static const Vec3 EYE = {260, -420, 160}; // about 520 units from the fountain, looking at it

static GLuint starTexture = 0;

// A 64 x 64 mipmapped glow, bright centre fading to black, like the demo's star image.
static GLuint makeStarTexture() {
    std::vector<unsigned char> texels(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            double dx = (x + 0.5 - 32) / 32, dy = (y + 0.5 - 32) / 32, r = std::sqrt(dx * dx + dy * dy);
            double v = r >= 1 ? 0 : std::pow(1 - r, 2.5);
            unsigned char* p = &texels[(y * 64 + x) * 4];
            p[0] = p[1] = p[2] = static_cast<unsigned char>(std::lround(v * 255));
            p[3] = 255;
        }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return id;
}

// The camera as the scene renderer leaves it: perspective x look-at, identity modelview.
static void setCamera(Scene& scene) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, 16.0 / 9.0, 1.0, 5000.0);
    gluLookAt(EYE.x, EYE.y, EYE.z, 0, 0, 0, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    scene.cameraPosition = EYE;
}

// The demo's fountain, 100 steps after its start so that it has spread out.
static void initFountain(ParticleSystem& system) {
    resetRandom();
    initParticles(system, 10000, starTexture, 0, 0, 0, 1, 1, 1, 1.0f, 10000, 200, 100, 200, 100, 200, 100, 50,
                  25.0f);
    for (int k = 0; k < 100; ++k) updateParticles(system, 0, 0, 0, 1, -1, -1, true, true, true);
}

// allocations: heap allocations counted inside the drawing calls of all iterations.
static void reportFrames(benchmark::State& state, long allocations) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs/frame"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

static void BM_DrawParticles(benchmark::State& state) {
    effectsPath = static_cast<EffectPath>(state.range(0));
    Scene scene{};
    ParticleSystem system{};
    initFountain(system);
    glEnable(GL_TEXTURE_2D);
    setCamera(scene);
    drawParticles(system, scene); // the scratch buffer grows here, once
    glFinish();
    long allocations = 0;
    for (auto _ : state) {
        clearFrame();
        long before = heapAllocations.load();
        drawParticles(system, scene);
        allocations += heapAllocations.load() - before;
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
static void BM_DrawSpriteField(benchmark::State& state) {
    effectsPath = static_cast<EffectPath>(state.range(0));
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
    setCamera(scene);
    for (int k = 0; k < 3; ++k) { // warm-up frames, as for the particles
        clearFrame();
        for (int o = 0; o < 6; ++o) drawSpriteField(scene, o, starTexture, 10.0f, 0.5f, 0.5f, 1, 0, 0, 0);
        glFinish();
    }
    long allocations = 0;
    for (auto _ : state) {
        clearFrame();
        long before = heapAllocations.load();
        for (int o = 0; o < 6; ++o) drawSpriteField(scene, o, starTexture, 10.0f, 0.5f, 0.5f, 1, 0, 0, 0);
        allocations += heapAllocations.load() - before;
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
        long before = heapAllocations.load();
        updateParticles(system, 0, 0, 0, 1, -1, -1, true, true, true);
        allocations += heapAllocations.load() - before;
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
    createGLWindow(WIDTH, HEIGHT, 32, false, false);
    Scene blank{};
    initRenderState(blank);
    glDisable(GL_CULL_FACE); // as during playback
    starTexture = makeStarTexture();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    destroyGLWindow();
    return 0;
}
