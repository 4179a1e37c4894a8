// The model record and what ksf import does with it, in-process: the model's files kept to its
// folder, the record's bytes checked on the way in, and scenes made from records that a reader
// could hand over (deep trees, long and broken animations).
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "tests/support/process_support.h"
#include "tools/ksf/model.h"
#include "tools/ksf/modelfiles.h"
#include "tools/ksf/modelimport.h"

namespace {

// Writes a file under folder, making the folders on its way.
void put(const TempFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder.path + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(writeFile(path, bytes));
}

TEST(ModelFiles, NormalPaths) {
    const struct {
        const char* path;
        const char* normal;
    } cases[] = {
        {"a/b.png", "a/b.png"},
        {"./a//b.png", "a/b.png"},
        {"a\\b.png", "a/b.png"},
        {"a/../b", "b"},
        {"a/../../b", "../b"},
        {"../../x", "../../x"},
        {"/a/../b", "/b"},
        {"/../x", "/x"},
        {".", ""},
        {"a/..", ""},
        {"", ""},
        {"sub/./../x", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalModelPath(c.path), c.normal) << c.path;
}

// Paths as a model file names them, and as assimp builds them from the model's own path.
TEST(ModelFiles, PathsResolveInsideTheFolderOnly) {
    const std::map<std::string, std::vector<uint8_t>> memory = {
        {"model.gltf", {1}}, {"beside.png", {2}}, {"sub/a.bin", {3}}};
    const ModelFiles files{".", &memory};
    const struct {
        const char* path;
        bool reader; // a path as assimp builds it rather than as the file names it
        bool found;
        const char* relative;
        const char* warning; // what the warning holds ("" for none)
    } cases[] = {
        {"sub/a.bin", false, true, "sub/a.bin", ""},
        {"sub\\a.bin", false, true, "sub/a.bin", ""},
        {"missing.png", false, true, "missing.png", ""}, // inside: its read says that it is missing
        {"../beside.png", false, true, "beside.png", "using 'beside.png' beside the model"},
        {"/home/me/beside.png", false, true, "beside.png", "using 'beside.png'"},
        {"C:\\textures\\beside.png", false, true, "beside.png", "using 'beside.png'"},
        {"../../secret.txt", false, false, "", "leads out of the model's folder; not followed"},
        {"/etc/passwd", false, false, "", "not followed"},
        {"..", false, false, "", "not followed"},
        {"./model.gltf", true, true, "model.gltf", ""},
        {"./sub/../sub/a.bin", true, true, "sub/a.bin", ""},
        {"./../secret.txt", true, false, "", "leads out of the model's folder; not followed"},
        {"/etc/passwd", true, false, "", "not followed"},
        {"/elsewhere/beside.png", true, true, "beside.png", "using 'beside.png'"},
    };
    for (const auto& c : cases) {
        std::string relative, warning;
        const bool found = c.reader ? resolveReaderPath(files, c.path, relative, warning)
                                    : resolveModelPath(files, c.path, relative, warning);
        EXPECT_EQ(found, c.found) << c.path;
        if (found) {
            EXPECT_EQ(relative, c.relative) << c.path;
        }
        if (*c.warning) {
            EXPECT_NE(warning.find(c.warning), std::string::npos) << c.path << ": " << warning;
        } else {
            EXPECT_EQ(warning, "") << c.path;
        }
    }
}

// On disk: a model's folder named relative to the working directory or absolutely, and assimp's
// paths in either form.
TEST(ModelFiles, ReaderPathsOnDisk) {
    TempFolder folder;
    put(folder, "m/model.obj", {1});
    put(folder, "secret.txt", {2});
    const struct {
        std::string folder, path;
        bool found;
        const char* relative;
    } cases[] = {
        {folder.path + "/m", folder.path + "/m/model.obj", true, "model.obj"},
        {folder.path + "/m", folder.path + "/m/../secret.txt", false, ""},
        {folder.path + "/m/", folder.path + "//m/./model.obj", true, "model.obj"},
        {"/", "/etc/hostname", true, "etc/hostname"},
    };
    for (const auto& c : cases) {
        const ModelFiles files{c.folder, nullptr};
        std::string relative, warning;
        EXPECT_EQ(resolveReaderPath(files, c.path, relative, warning), c.found) << c.path;
        if (c.found) {
            EXPECT_EQ(relative, c.relative) << c.path;
        }
    }
}

// Only regular files inside the folder are read, and none of them waits: a FIFO, a device, a
// folder or a link that leads out are refused at once.
TEST(ModelFiles, OnlyRegularFilesInsideAreRead) {
    TempFolder folder;
    const std::string root = folder.path + "/model";
    put(folder, "model/plain.bin", {1, 2, 3});
    put(folder, "model/sub/deep.bin", {4});
    put(folder, "secret.bin", {9, 9});
    ASSERT_EQ(symlink("plain.bin", (root + "/inside-link.bin").c_str()), 0);
    ASSERT_EQ(symlink("../secret.bin", (root + "/outside-link.bin").c_str()), 0);
    ASSERT_EQ(symlink((folder.path + "/secret.bin").c_str(), (root + "/absolute-link.bin").c_str()), 0);
    ASSERT_EQ(symlink("..", (root + "/up").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (root + "/zero-link.bin").c_str()), 0);
    FifoGuard fifo(root + "/fifo.bin");
    const bool rootUser = geteuid() == 0; // only root makes device nodes
    if (rootUser) {
        ASSERT_EQ(mknod((root + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    }
    const ModelFiles files{root, nullptr};
    const struct {
        const char* relative;
        std::vector<uint8_t> bytes; // what is read; empty: refused
        const char* error;
    } cases[] = {
        {"plain.bin", {1, 2, 3}, ""},
        {"sub/deep.bin", {4}, ""},
        {"inside-link.bin", {1, 2, 3}, ""},
        {"outside-link.bin", {}, "leads out of the model's folder"},
        {"absolute-link.bin", {}, "leads out of the model's folder"},
        {"up/secret.bin", {}, "leads out of the model's folder"},
        {"zero-link.bin", {}, "leads out of the model's folder"},
        {"fifo.bin", {}, "not a regular file"},
        {"sub", {}, "Is a directory"},
        {"", {}, "Is a directory"},
        {"missing.bin", {}, "No such file or directory"},
        {"null", {}, rootUser ? "not a regular file" : "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        const bool read = readModelFile(files, c.relative, bytes, error);
        EXPECT_EQ(read, !c.bytes.empty()) << c.relative << ": " << error;
        EXPECT_EQ(bytes, c.bytes) << c.relative;
        if (!read) {
            EXPECT_EQ(error, c.error) << c.relative;
        }
        EXPECT_EQ(modelFileExists(files, c.relative), read) << c.relative;
    }
    EXPECT_FALSE(fifo.released) << "a read waited for a writer of the FIFO";
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(readModelFile(files, "plain.bin", bytes, error, 2));
    EXPECT_EQ(error, "larger than 2 bytes");
}

float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

ModelNode nodeOf(const std::string& name, int32_t parent, std::vector<uint32_t> meshes = {}) {
    ModelNode node{};
    node.name = name;
    std::memcpy(node.transform, identity, sizeof identity);
    node.parent = parent;
    node.meshes = std::move(meshes);
    node.visible = -1;
    return node;
}

ModelMesh triangleMesh(const std::string& name) {
    ModelMesh mesh{};
    mesh.name = name;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.triangles = {0, 1, 2};
    mesh.colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    mesh.textureCoords = {{0, 0}, {1, 0}, {0, 1}};
    return mesh;
}

// A model of every record: a triangle under a root, a material with an embedded image, a camera
// with an animation.
Model sampleModel() {
    Model model{};
    model.isGltf = 1;
    model.nodes = {nodeOf("root", -1), nodeOf("mesh", 0, {0}), nodeOf("Eye", 0)};
    model.meshes = {triangleMesh("T")};
    ModelMaterial material{};
    material.opacity = 1;
    material.emissiveStrength = 1;
    material.texture = "*0";
    material.embedded = 0;
    model.materials = {material};
    model.images = {ModelImage{"tex.png", 1, 1, {255, 255, 255, 255}}};
    model.cameras = {ModelCamera{"Eye", 1.4f, 1.78f, 0.1f, 100, {0, 0, 0}, {0, 0, -1}}};
    ModelChannel channel;
    channel.node = "Eye";
    channel.positions = {{0, {0, 0, 5}}, {25, {3, 0, 5}}};
    model.animations = {ModelAnimation{25, 25, {channel}}};
    model.warnings = {"a warning"};
    return model;
}

TEST(ModelRecord, BytesRoundTrip) {
    const Model model = sampleModel();
    std::vector<uint8_t> bytes, again;
    encodeModel(model, bytes);
    Model decoded{};
    std::string error;
    ASSERT_TRUE(decodeModel(bytes.data(), bytes.size(), decoded, error)) << error;
    encodeModel(decoded, again);
    EXPECT_EQ(again, bytes);
    EXPECT_EQ(decoded.nodes[2].name, "Eye");
    EXPECT_EQ(decoded.animations[0].channels[0].positions[1].value[0], 3.0f);
    EXPECT_EQ(decoded.warnings, std::vector<std::string>{"a warning"});
}

// Every shortened record, and records that break a rule, are refused (and nothing is read
// outside the bytes: the sanitizer builds would say).
TEST(ModelRecord, DamagedRecordsAreRefused) {
    std::vector<uint8_t> bytes;
    encodeModel(sampleModel(), bytes);
    for (size_t size = 0; size < bytes.size(); ++size) {
        Model decoded{};
        std::string error;
        EXPECT_FALSE(decodeModel(bytes.data(), size, decoded, error)) << size;
        EXPECT_FALSE(error.empty()) << size;
    }
    using Damage = void (*)(Model&);
    const struct {
        const char* what;
        Damage damage;
        const char* error;
    } cases[] = {
        {"no nodes", [](Model& m) { m.nodes.clear(); }, "no root node"},
        {"a parent after its child", [](Model& m) { m.nodes[1].parent = 2; },
         "node 1 has no parent before it"},
        {"a second root", [](Model& m) { m.nodes[2].parent = -1; }, "node 2 has no parent before it"},
        {"a mesh out of range", [](Model& m) { m.nodes[1].meshes = {1}; }, "node 1 names mesh 1 of 1"},
        {"a vertex out of range", [](Model& m) { m.meshes[0].triangles[2] = 3; },
         "a face names vertex 3 of 3"},
        {"a face cut short", [](Model& m) { m.meshes[0].triangles.pop_back(); }, "without its three corners"},
        {"colours short", [](Model& m) { m.meshes[0].colors.pop_back(); }, "do not match its vertices"},
        {"uvs long", [](Model& m) { m.meshes[0].textureCoords.push_back({}); }, "do not match its vertices"},
        {"a material out of range", [](Model& m) { m.meshes[0].material = 2; }, "material 2 of 1"},
        {"an image out of range", [](Model& m) { m.materials[0].embedded = 1; }, "names image 1 of 1"},
        {"an image below -1", [](Model& m) { m.materials[0].embedded = -2; }, "names image -2 of 1"},
        {"texels short", [](Model& m) { m.images[0].pixels.pop_back(); }, "do not fill it"},
    };
    for (const auto& c : cases) {
        Model model = sampleModel();
        c.damage(model);
        encodeModel(model, bytes);
        Model decoded{};
        std::string error;
        EXPECT_FALSE(decodeModel(bytes.data(), bytes.size(), decoded, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
    // A count that the bytes cannot hold is refused before anything is allocated.
    encodeModel(sampleModel(), bytes);
    const size_t nodeCount = 8 + 4 + 1; // after the magic, the version and the glTF flag
    for (int i = 0; i < 8; ++i) bytes[nodeCount + i] = 0xFF;
    Model decoded{};
    std::string error;
    EXPECT_FALSE(decodeModel(bytes.data(), bytes.size(), decoded, error));
    EXPECT_EQ(error, "a count larger than the data");
    bytes.push_back(0);
    encodeModel(sampleModel(), bytes);
    bytes.push_back(0);
    EXPECT_FALSE(decodeModel(bytes.data(), bytes.size(), decoded, error));
    EXPECT_EQ(error, "bytes after the end of the record");
}

bool importOf(const Model& model, ImportResult& result, std::string& error, ImportOptions options = {}) {
    static const std::map<std::string, std::vector<uint8_t>> noFiles;
    const ModelFiles files{".", &noFiles};
    return importModel(model, files, "model.gltf", options, result, error);
}

// A node tree far deeper than a stack would take if it were walked by recursion.
TEST(ModelImport, DeepTreesAreWalked) {
    Model model = sampleModel();
    model.nodes.resize(1);
    const int depth = 200000;
    for (int i = 1; i <= depth; ++i) {
        model.nodes.push_back(nodeOf("n" + std::to_string(i), i - 1));
        model.nodes.back().transform[3] = 0.001f; // each one a little further along x
    }
    model.nodes.back().meshes = {0};
    model.nodes.push_back(nodeOf("Eye", depth));
    ImportResult result;
    std::string error;
    ASSERT_TRUE(importOf(model, result, error)) << error;
    ASSERT_EQ(result.scene.objects.size(), 1u);
    EXPECT_NEAR(result.scene.objects[0].vertices[0].x, depth * 0.001f, 1.0f);
    EXPECT_GE(result.scene.positionKeyCount, 2);
}

// Camera animations of every length and kind: sampled when they can be, refused with a reason
// when they cannot, never a scene without camera keys.
TEST(ModelImport, CameraAnimationsAreSampledOrRefused) {
    const struct {
        const char* what;
        double duration, ticksPerSecond;
        int32_t frames;    // --frames, 0: none
        const char* error; // nullptr: imported
        int32_t frameCount;
    } cases[] = {
        {"one second", 25, 25, 0, nullptr, 30},
        {"no ticks per second", 25, 0, 0, nullptr, 30},
        {"nothing long", 0, 25, 0, nullptr, 1},
        {"a billion seconds", 1e9, 1, 0, "the camera animation lasts 1e+09 s: more than the 1000000 frames",
         0},
        {"a billion seconds, its start", 1e9, 1, 300, nullptr, 300},
        {"ten hours", 36000, 1, 0, "more than the 1000000 frames", 0},
        {"not a number", NAN, 25, 0, "is not a time that can be sampled", 0},
        {"infinite", INFINITY, 25, 0, "is not a time that can be sampled", 0},
        {"backwards", -50, 25, 0, "is not a time that can be sampled", 0},
        {"infinite ticks per second", 25, INFINITY, 0, nullptr, 30},
    };
    for (const auto& c : cases) {
        Model model = sampleModel();
        model.animations[0].duration = c.duration;
        model.animations[0].ticksPerSecond = c.ticksPerSecond;
        ImportOptions options;
        options.frames = c.frames;
        ImportResult result;
        std::string error;
        const bool imported = importOf(model, result, error, options);
        if (!c.error) {
            ASSERT_TRUE(imported) << c.what << ": " << error;
            EXPECT_EQ(result.scene.frameCount, c.frameCount) << c.what;
            EXPECT_GE(result.scene.positionKeyCount, 2) << c.what;
            EXPECT_GE(result.scene.targetKeyCount, 2) << c.what;
            EXPECT_EQ(result.scene.positionKeys.back().frame, c.frameCount) << c.what;
        } else {
            EXPECT_FALSE(imported) << c.what;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        }
    }
}

// Keys as files hold them: out of time order, not numbers, thousands of them.
TEST(ModelImport, CameraKeysOfEveryKind) {
    Model model = sampleModel();
    ModelChannel& channel = model.animations[0].channels[0];
    // A 261 s flight keyed 24 times a second, in order: sampled with keys found by halving.
    model.animations[0].duration = 261.3 * 24;
    model.animations[0].ticksPerSecond = 24;
    channel.positions.clear();
    for (int k = 0; k <= 6271; ++k)
        channel.positions.push_back(
            {static_cast<double>(k),
             {static_cast<float>(std::cos(k / 300.0) * 10), 2, static_cast<float>(k / 600.0)}});
    ImportResult result;
    std::string error;
    ASSERT_TRUE(importOf(model, result, error)) << error;
    EXPECT_NEAR(result.scene.frameCount, 7800, 1);
    prepareCameraTracks(result.scene);
    Vec3 position{}, target{};
    evaluateCameraTrack(position, target, result.scene, 3900);
    const double k = 3900 * 0.0335 * 24; // the key time at frame 3900; glTF y up becomes z up
    EXPECT_NEAR(position.x, std::cos(k / 300.0) * 10, 0.05);
    EXPECT_NEAR(position.z, 2, 0.05);
    EXPECT_NEAR(position.y, -k / 600.0, 0.05);

    // Out of order and not-a-number times are read one by one, as the file gives them.
    std::swap(channel.positions[10], channel.positions[20]);
    channel.positions[30].time = NAN;
    ASSERT_TRUE(importOf(model, result, error)) << error;

    // A camera at a point that is not one is refused.
    channel.positions[0].value[1] = INFINITY;
    EXPECT_FALSE(importOf(model, result, error));
    EXPECT_EQ(error, "the camera's path is not a finite point at frame 0");
}

// Records as a careless reader may leave them: a mesh with no material, a material without an
// image, an image that is not one, a node named twice.
TEST(ModelImport, LooseEndsOfARecord) {
    Model model = sampleModel();
    model.meshes.push_back(triangleMesh("No material"));
    model.meshes.back().material = 1; // one past the materials: none
    model.nodes[1].meshes = {0, 1};
    model.images[0] = ModelImage{"broken.png", 0, 0, {1, 2, 3}};
    model.nodes.push_back(nodeOf("Eye", 0));
    ImportResult result;
    std::string error;
    ASSERT_TRUE(importOf(model, result, error)) << error;
    ASSERT_EQ(result.scene.objects.size(), 2u);
    EXPECT_EQ(result.scene.materials.size(), 2u);
    EXPECT_EQ(result.scene.objects[0].hasTexture, 0);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0], "texture '*0' is not an image that can be read");
    EXPECT_TRUE(result.textures.empty());

    model.meshes[0].triangles.clear();
    EXPECT_FALSE(importOf(model, result, error));
    EXPECT_EQ(error, "mesh 'T' has no faces");
    model.nodes[1].meshes.clear();
    model.meshes.clear();
    EXPECT_FALSE(importOf(model, result, error));
    EXPECT_EQ(error, "the file holds no meshes");
}

} // namespace
