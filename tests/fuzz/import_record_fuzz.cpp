// libFuzzer target for what ksf import trusts least: the model record that the reading process
// hands back. Any bytes are refused by decodeModel with a reason, or become a model that the
// importer turns into a scene (or refuses) without reading out of bounds, and every scene it makes
// writes, reads back and has a camera.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/fuzz/import_fuzz_support.h"
#include "tools/ksf/model.h"
#include "tools/ksf/modelimport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Model model{};
    std::string error;
    if (!decodeModel(data, size, model, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    // The record's image files come from an in-memory folder: one readable picture and a broken one.
    static const std::map<std::string, std::vector<uint8_t>> memory = {
        {"broken.png", {0x89, 'P', 'N', 'G', 0}},
        {"one.tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 10, 20, 30, 40}},
    };
    const ModelFiles files{".", &memory};
    ImportOptions options;
    options.frames = 2000;
    ImportResult result;
    if (!importModel(model, files, "model.gltf", options, result, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    checkImportedScene(result);
    return 0;
}
