// Figures for the scene listing: the two float forms and a whole object listed to /dev/null.
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "engine/listing.h"
#include "engine/scene.h"

namespace {

void BM_FormatFixed(benchmark::State& state) {
    float value = 0.1f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatFixed(value));
        value += 1.37f;
    }
}
BENCHMARK(BM_FormatFixed);

void BM_FormatScientific(benchmark::State& state) {
    float value = 0.1f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(formatScientific(value));
        value += 1.37f;
    }
}
BENCHMARK(BM_FormatScientific);

// One object of state.range(0) vertices and as many faces, every array listed.
void BM_PrintObject(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    Scene scene{};
    SceneObject object{};
    object.vertexCount = object.faceCount = count;
    for (int i = 0; i < count; ++i) {
        object.vertices.push_back({i * 0.5f, -i * 0.25f, 1.0f / (i + 1)});
        object.faces.push_back({i, i + 1, i + 2});
    }
    scene.objects.push_back(object);
    scene.objectCount = 1;
    // The listing goes to /dev/null while it runs; the figures still reach the console afterwards.
    std::fflush(stdout);
    int console = dup(1);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    for (auto _ : state) printSceneInfo(scene, 0, true, true, false, false, false, false, -1);
    std::fflush(stdout);
    dup2(console, 1);
    close(console);
    close(devNull);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PrintObject)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
