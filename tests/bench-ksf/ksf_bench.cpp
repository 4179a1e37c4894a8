// Figures for ksf: fitting camera keys to long sampled flights, and importing a large model and a
// long camera flight, with assimp in a reading process of its own (as ksf import does) and in this
// one. Prints CPU seconds (user + system of this process and its children, steadier than wall
// time on a shared machine) and the wall time.
//   bench_ksf [fit | import [FOLDER]]     (import: the models are written into FOLDER and kept)
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/process_support.h"
#include "tools/common/base64.h"
#include "tools/ksf/modelimport.h"
#include "tools/ksf/modelread.h"
#include "tools/ksf/trackfit.h"

namespace {

double cpuSeconds() {
    double seconds = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        seconds += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                   usage.ru_stime.tv_usec / 1e6;
    }
    return seconds;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A camera flight of the kind a 3D tool animates over seconds: loops and climbs around a scene of
// about 60 units at changing speed.
Vec3 flightAt(double seconds) {
    const double a = seconds * 0.15;
    return Vec3{static_cast<float>(30 * std::cos(a) + 5 * std::sin(3.1 * a)),
                static_cast<float>(30 * std::sin(a * 1.3)), static_cast<float>(8 + 4 * std::sin(a * 0.37))};
}

Vec3 lineAt(double seconds) {
    return Vec3{static_cast<float>(-30 + seconds * 0.06), static_cast<float>(seconds * 0.01), 3};
}

// Fits a path sampled fps times a second for seconds, in a scene whose diagonal is sceneSize
// (the tolerance is 0.1% of it): a path that is small beside its scene needs few keys, but every
// candidate spacing nearly fits, which is what makes a fit that looks at every sample slow.
void benchFit(const char* what, double seconds, double fps, Vec3 (*path)(double), float sceneSize) {
    std::vector<Vec3> samples;
    const int count = static_cast<int>(seconds * fps) + 1;
    for (int i = 0; i < count; ++i) samples.push_back(path(i / fps));
    const float tolerance = 0.001f * sceneSize;
    const double start = cpuSeconds();
    const std::vector<CameraKey> keys = fitCameraTrack(samples, 0, 0, tolerance);
    std::printf("fit %-44s %7d samples %6zu keys %9.3f CPU s\n", what, count, keys.size(),
                cpuSeconds() - start);
    std::fflush(stdout);
}

// An OBJ of a side x side grid of quads with texture coordinates: about 54 MB for side 740.
std::string writeGridObj(const std::string& folder, int side) {
    const std::string path = folder + "/grid.obj";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return "";
    std::fprintf(file, "o Grid\n");
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::fprintf(file, "v %.4f %.4f %.4f\n", x * 0.1, std::sin(x * 0.05) * std::cos(y * 0.07),
                         y * 0.1);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::fprintf(file, "vt %.5f %.5f\n", x / (side - 1.0), y / (side - 1.0));
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x + 1, b = a + 1, c = a + side + 1, d = a + side;
            std::fprintf(file, "f %d/%d %d/%d %d/%d %d/%d\n", a, a, b, b, c, c, d, d);
        }
    std::fclose(file);
    return path;
}

// A glTF of a ground and the camera "Eye", whose translation and rotation are keyed fps times a
// second for seconds, as a 3D tool bakes a flight.
std::string writeFlightGltf(const std::string& folder, double seconds, int fps) {
    std::vector<float> times, translations, rotations;
    const int keys = static_cast<int>(seconds * fps) + 1;
    for (int k = 0; k < keys; ++k) {
        const double t = static_cast<double>(k) / fps;
        const Vec3 p = flightAt(t);
        times.push_back(static_cast<float>(t));
        translations.insert(translations.end(), {p.x, p.z, -p.y}); // glTF's y up
        const double half = 0.5 * std::atan2(p.y, p.x);
        rotations.insert(rotations.end(),
                         {0, static_cast<float>(std::sin(half)), 0, static_cast<float>(std::cos(half))});
    }
    const float ground[] = {-40, 0, -40, 40, 0, -40, 40, 0, 40, -40, 0, 40};
    const uint16_t corners[] = {0, 1, 2, 0, 2, 3};
    std::vector<uint8_t> buffer;
    auto add = [&](const void* data, size_t bytes) {
        const size_t offset = buffer.size();
        buffer.insert(buffer.end(), static_cast<const uint8_t*>(data),
                      static_cast<const uint8_t*>(data) + bytes);
        while (buffer.size() % 4) buffer.push_back(0);
        return offset;
    };
    const size_t g = add(ground, sizeof ground), c = add(corners, sizeof corners);
    const size_t ti = add(times.data(), times.size() * 4),
                 tr = add(translations.data(), translations.size() * 4),
                 ro = add(rotations.data(), rotations.size() * 4);
    auto view = [](size_t offset, size_t bytes) {
        return "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
               ",\"byteLength\":" + std::to_string(bytes) + "}";
    };
    const std::string n = std::to_string(keys);
    const std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,1]}],"
        "\"nodes\":[{\"mesh\":0},{\"name\":\"Eye\",\"camera\":0}],"
        "\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":0.8,\"znear\":0.1,\"zfar\":500}}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
        "\"animations\":[{\"channels\":[{\"sampler\":0,\"target\":{\"node\":1,\"path\":\"translation\"}},"
        "{\"sampler\":1,\"target\":{\"node\":1,\"path\":\"rotation\"}}],"
        "\"samplers\":[{\"input\":2,\"output\":3},{\"input\":2,\"output\":4}]}],"
        "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":4,\"type\":\"VEC3\","
        "\"min\":[-40,0,-40],\"max\":[40,0,40]},"
        "{\"bufferView\":1,\"componentType\":5123,\"count\":6,\"type\":\"SCALAR\"},"
        "{\"bufferView\":2,\"componentType\":5126,\"count\":" +
        n + ",\"type\":\"SCALAR\",\"min\":[0],\"max\":[" + std::to_string(times.back()) +
        "]},"
        "{\"bufferView\":3,\"componentType\":5126,\"count\":" +
        n +
        ",\"type\":\"VEC3\"},"
        "{\"bufferView\":4,\"componentType\":5126,\"count\":" +
        n +
        ",\"type\":\"VEC4\"}],"
        "\"bufferViews\":[" +
        view(g, sizeof ground) + "," + view(c, sizeof corners) + "," + view(ti, times.size() * 4) + "," +
        view(tr, translations.size() * 4) + "," + view(ro, rotations.size() * 4) +
        "],"
        "\"buffers\":[{\"byteLength\":" +
        std::to_string(buffer.size()) + ",\"uri\":\"data:application/octet-stream;base64," +
        encodeBase64(buffer) + "\"}]}";
    const std::string path = folder + "/flight.gltf";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return "";
    std::fwrite(json.data(), 1, json.size(), file);
    std::fclose(file);
    return path;
}

// Reads and imports path, assimp contained or here; prints the figures.
void benchImport(const char* what, const std::string& path, bool contained) {
    const ModelFiles files{path.substr(0, path.find_last_of('/')), nullptr};
    const double cpu = cpuSeconds(), wall = wallSeconds();
    Model model{};
    std::string error;
    const bool read = contained ? readModel(files, path, defaultModelReadLimits(), model, error)
                                : readModelHere(files, path, model, error);
    const double readCpu = cpuSeconds() - cpu;
    ImportResult result;
    if (!read || !importModel(model, files, path, ImportOptions{}, result, error)) {
        std::printf("import %s: %s\n", what, error.c_str());
        return;
    }
    struct stat info {};
    stat(path.c_str(), &info);
    std::printf("import %-44s %6.1f MB %8.3f CPU s (read %7.3f) %7.3f s wall, %zu faces, %d + %d keys\n",
                what, info.st_size / 1e6, cpuSeconds() - cpu, readCpu, wallSeconds() - wall,
                result.scene.objects.empty() ? size_t{0} : result.scene.objects[0].faces.size(),
                result.scene.positionKeyCount, result.scene.targetKeyCount);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const bool all = argc < 2;
    if (!all && std::strcmp(argv[1], "import") == 0) {
        TempFolder temporary;
        const std::string folder = argc > 2 ? argv[2] : temporary.path;
        const std::string grid = writeGridObj(folder, 740), flight = writeFlightGltf(folder, 261.3, 24);
        if (grid.empty() || flight.empty()) {
            std::fprintf(stderr, "bench_ksf: %s: cannot write the models\n", folder.c_str());
            return 1;
        }
        benchImport("54 MB OBJ, assimp in its reading process", grid, true);
        benchImport("54 MB OBJ, assimp in this process", grid, false);
        benchImport("261 s flight at 24 fps, its reading process", flight, true);
        benchImport("261 s flight at 24 fps, in this process", flight, false);
        return 0;
    }
    if (all || std::strcmp(argv[1], "fit") == 0) {
        benchFit("261 s flight at 24 fps", 261.3, 24, flightAt, 100);
        benchFit("261 s flight, every demo frame", 261.3, 1 / 0.0335, flightAt, 100);
        benchFit("261 s flight at 24 fps, a scene 20x its size", 261.3, 24, flightAt, 2000);
        benchFit("1,000 s straight line, demo frames", 1000, 1 / 0.0335, lineAt, 100);
        benchFit("1,000 s straight line, a scene 20x its size", 1000, 1 / 0.0335, lineAt, 2000);
        benchFit("10,000 s flight, demo frames", 10000, 1 / 0.0335, flightAt, 100);
        benchFit("10,000 s flight, a scene 20x its size", 10000, 1 / 0.0335, flightAt, 2000);
    }
    return 0;
}
