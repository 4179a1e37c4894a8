// What the import fuzzers share (see import_fuzz_support.h).
#include "tests/fuzz/import_fuzz_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/camera.h"
#include "engine/scene.h"
#include "tools/ksf/modelfiles.h"

namespace {

const char SEPARATOR[] = "\n%%%% ";
// The terminating zero is not part of the separator, which leaves six bytes: the newline, four
// percent signs and the space.
const size_t SEPARATOR_BYTES = sizeof SEPARATOR - 1;

void keep(const std::string& name, const uint8_t* begin, const uint8_t* end, ModelArchiveFiles& files) {
    const std::string normal = normalModelPath(name);
    // The tests look at the normal form, not the name as given. Only ".." itself or a leading
    // "../" is refused, so a file called "..data" is kept.
    if (normal.empty() || normal[0] == '/' || normal == ".." || normal.rfind("../", 0) == 0) return;
    // emplace leaves an existing entry alone. The model is stored first, so no later file can
    // replace it.
    files.emplace(normal, std::vector<uint8_t>(begin, end));
}

} // namespace

void unpackModelArchive(const uint8_t* data, size_t size, std::string& modelName, ModelArchiveFiles& files) {
    files.clear();
    const uint8_t* end = data + size;
    // Without a newline the whole input is the name, and the model's content is empty.
    const uint8_t* line = std::find(data, end, '\n');
    modelName = normalModelPath(std::string(data, line));
    if (modelName.empty() || modelName[0] == '/' || modelName.rfind("..", 0) == 0) modelName = "model.gltf";
    const uint8_t* at = line == end ? end : line + 1;
    std::string name = modelName;
    for (;;) {
        const uint8_t* next = std::search(at, end, SEPARATOR, SEPARATOR + SEPARATOR_BYTES);
        // The first pass stores the model, later ones the files after it: "m.obj\nAB\n%%%%
        // t.mtl\nC" gives m.obj the bytes "AB" and t.mtl the byte "C".
        keep(name, at, next, files);
        if (next == end) break;
        const uint8_t* nameStart = next + SEPARATOR_BYTES;
        const uint8_t* nameEnd = std::find(nameStart, end, '\n');
        name.assign(nameStart, nameEnd);
        at = nameEnd == end ? end : nameEnd + 1;
    }
}

std::vector<uint8_t> packModelArchive(const std::string& modelName, const ModelArchiveFiles& files) {
    std::vector<uint8_t> bytes(modelName.begin(), modelName.end());
    bytes.push_back('\n');
    const auto model = files.find(modelName);
    // The model's bytes must directly follow the first line, where unpackModelArchive expects
    // them, whatever its place in the map's order.
    if (model != files.end()) bytes.insert(bytes.end(), model->second.begin(), model->second.end());
    for (const auto& [name, content] : files) {
        if (name == modelName) continue;
        // Contents are not escaped, so one that holds the separator is split there when unpacked.
        bytes.insert(bytes.end(), SEPARATOR, SEPARATOR + SEPARATOR_BYTES);
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back('\n');
        bytes.insert(bytes.end(), content.begin(), content.end());
    }
    return bytes;
}

void checkImportedScene(const ImportResult& result) {
    std::vector<uint8_t> bytes;
    if (!writeSceneToMemory(result.scene, bytes)) std::abort();
    Scene scene{};
    SceneReadError readError{};
    if (!readSceneFromMemory(scene, bytes.data(), bytes.size(), readError) || !cameraTracksUsable(scene))
        std::abort();
    Vec3 position{}, target{};
    // The cast comes before the division, so 25 frames are evaluated at 12.5, between two whole
    // frames. The call only has to finish; its results are not compared.
    evaluateCameraTrack(position, target, scene, static_cast<float>(scene.frameCount) / 2);
}
