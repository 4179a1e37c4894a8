// Scene file throughput: loadScene of a generated scene of about 100 MB that sits in the page
// cache, the same bytes read from memory, and saveScene. Figures are bytes per second.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/scene.h"
#include "tests/support/process_support.h"

namespace {

// objectCount objects with colour and texture arrays, about 100 MB in all: 15 objects have arrays
// of 0.6 to 1.8 MB, 3 objects arrays of 3 to 9 MB.
Scene makeLargeScene(int objectCount) {
    Scene scene{};
    setName(scene.name, "benchmark");
    scene.hasMaterials = 1;
    scene.materialCount = 8;
    scene.materials.resize(8);
    scene.objectCount = objectCount;
    scene.objects.resize(objectCount);
    for (int i = 0; i < scene.objectCount; i++) {
        SceneObject& object = scene.objects[i];
        setName(object.name, "object" + std::to_string(i));
        object.visible = 1;
        object.hasFaceColor = 1;
        object.hasTexture = 1;
        // The total is split evenly, so both scene sizes hold the same amount of data: 15 objects
        // get 150,000 vertices each, 3 objects 750,000.
        object.vertexCount = 2250000 / objectCount;
        // A third as many faces as vertices lets each vertex belong to exactly one face: face 2
        // uses 6, 7 and 8.
        object.faceCount = object.vertexCount / 3;
        // The counts are set by hand and each array is sized from its count or copied from one of
        // equal length; change them together.
        object.colorVertexCount = object.vertexCount;
        object.colorFaceCount = object.faceCount;
        object.textureVertexCount = object.vertexCount;
        object.textureFaceCount = object.faceCount;
        object.vertices.resize(object.vertexCount);
        for (int v = 0; v < object.vertexCount; v++) object.vertices[v] = {float(v), float(i), 1.0f};
        object.faces.resize(object.faceCount);
        for (int f = 0; f < object.faceCount; f++) object.faces[f] = {3 * f, 3 * f + 1, 3 * f + 2};
        object.colorVertices.assign(object.colorVertexCount, Vec3{0.5f, 0.25f, 1.0f});
        object.colorFaces = object.faces;
        object.textureVertices.assign(object.textureVertexCount, TexCoord{0.5f, 0.5f});
        object.textureFaces = object.faces;
    }
    // Must equal the number of keys pushed by the loop below.
    scene.positionKeyCount = scene.targetKeyCount = 100;
    for (int k = 0; k < 100; k++) {
        scene.positionKeys.push_back({float(k), 0, 0, 10 * k});
        scene.targetKeys.push_back({0, float(k), 0, 10 * k});
    }
    return scene;
}

// bytes is what the memory benchmark reads, and its size is the basis of the throughput in all
// three benchmarks.
struct LargeSceneFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

// The scene file of objectCount objects, made once in a folder removed at exit.
const LargeSceneFile& largeSceneFile(int objectCount) {
    // Indexed by object count, so only 0 to 15 fit; a benchmark argument above 15 needs a longer
    // vector. Entries are never deleted, which keeps the returned references valid until exit.
    static std::vector<LargeSceneFile*> made(16);
    if (made[objectCount] != nullptr) return *made[objectCount];
    made[objectCount] = new LargeSceneFile([objectCount] {
        LargeSceneFile made;
        Scene scene = makeLargeScene(objectCount);
        // No benchmark can run without the data, so a failure ends the process.
        if (!writeSceneToMemory(scene, made.bytes)) std::abort();
        made.path = testFolder() + "/scene.ksf";
        if (!saveScene(scene, made.path.c_str())) std::abort();
        return made;
    }());
    return *made[objectCount];
}

void bench_scene_load(benchmark::State& state) {
    const LargeSceneFile& file = largeSceneFile(static_cast<int>(state.range(0)));
    {
        // The inner block frees this copy before timing starts, so that it does not add to the
        // memory held during the loop.
        Scene warm{};
        loadScene(warm, file.path.c_str());
    } // into the page cache
    for (auto _ : state) {
        Scene scene{};
        loadScene(scene, file.path.c_str());
        // Makes the result count as used, so the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize(scene.objects.data());
        state.PauseTiming();
        // Frees the arrays while the clock is stopped; left to the end of the loop body, their
        // release would be timed as part of loading.
        scene = Scene{};
        state.ResumeTiming();
    }
    // The library divides this total by the elapsed time to print bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.bytes.size()));
    state.counters["MB"] = static_cast<double>(file.bytes.size()) / 1e6;
}
// Wall time is used so that waiting for the system during file reads counts too.
BENCHMARK(bench_scene_load)->Arg(15)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void bench_scene_read_memory(benchmark::State& state) {
    const LargeSceneFile& file = largeSceneFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Scene scene{};
        SceneReadError error{};
        if (!readSceneFromMemory(scene, file.bytes.data(), file.bytes.size(), error))
            state.SkipWithError("read");
        benchmark::DoNotOptimize(scene.objects.data());
        // As in the load benchmark, releasing the scene is kept out of the timing.
        state.PauseTiming();
        scene = Scene{};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.bytes.size()));
}
BENCHMARK(bench_scene_read_memory)->Arg(15)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void bench_scene_save(benchmark::State& state) {
    const LargeSceneFile& file = largeSceneFile(static_cast<int>(state.range(0)));
    // Loaded once before the loop, so only saving is timed.
    Scene scene{};
    loadScene(scene, file.path.c_str());
    // A separate name keeps the shared input file from being overwritten. Each iteration replaces
    // the same output, so the disk holds just one extra copy.
    std::string path = file.path + ".out";
    for (auto _ : state) {
        if (!saveScene(scene, path.c_str())) state.SkipWithError("save");
    }
    unlink(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(file.bytes.size()));
}
BENCHMARK(bench_scene_save)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
