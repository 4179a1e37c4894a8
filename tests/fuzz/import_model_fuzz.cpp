// libFuzzer target for ksf import over assimp, on an in-memory file system: the input is a model
// and the files beside it (model_archive.h). assimp reads it in a child process under limits, as
// ksf does; the record check, the node walk, the camera sampling and fit, the texture resolver and
// decoder and the scene writer run in this process on what comes back. A reading process that
// crashes or outruns its limits is assimp's fault, contained as ksf contains it: it is counted
// and, when IMPORT_FUZZ_CONTAINED names a folder, its input kept there, never a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/import_fuzz_support.h"
#include "tools/ksf/modelimport.h"
#include "tools/ksf/modelread.h"

namespace {

// A second of processor time and half a GiB: fuzzed files are small, and most crashes come at once.
ContainedLimits fuzzLimits() {
    ContainedLimits limits{};
    limits.memoryBytes = uint64_t{512} << 20;
    limits.cpuSeconds = 1;
    limits.stackBytes = uint64_t{8} << 20;
    limits.wallSeconds = 3;
    limits.resultBytes = uint64_t{256} << 20;
    return limits;
}

void keepContained(const uint8_t* data, size_t size, const std::string& reason) {
    static unsigned count = 0;
    ++count;
    const char* folder = std::getenv("IMPORT_FUZZ_CONTAINED");
    if (!folder || count > 200) return; // a few hundred examples say enough
    const std::string base = std::string(folder) + "/contained-" + std::to_string(count);
    if (FILE* file = std::fopen((base + ".input").c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    if (FILE* file = std::fopen((base + ".reason").c_str(), "w")) {
        std::fprintf(file, "%s\n", reason.c_str());
        std::fclose(file);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name;
    ModelArchiveFiles memory;
    unpackModelArchive(data, size, name, memory);
    const ModelFiles files{".", &memory};
    Model model{};
    std::string error;
    if (!readModel(files, name, fuzzLimits(), model, error)) {
        if (error.rfind("the model could not be read (assimp", 0) == 0 &&
            error.find("ran out of memory") == std::string::npos)
            keepContained(data, size, error);
        return 0;
    }
    ImportOptions options;
    options.frames = 2000; // a long animation is sampled as far as this; the refusal of longer ones is tested
    ImportResult result;
    if (!importModel(model, files, name, options, result, error)) return 0;
    // What the importer made is a scene the engine writes, reads back and draws the camera of.
    checkImportedScene(result);
    return 0;
}
