// ksf export end to end: a scene built in code exported to glTF, binary glTF and OBJ, imported back
// and compared; the glTF files checked by the Khronos validator when node is installed.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/scene.h"
#include "engine/scenebuild.h"
#include "tests/ksf/model_fixtures.h"
#include "tests/support/gl_support.h"
#include "tests/support/process_support.h"
#include "tests/support/scene_builder.h"
#include "tests/textures/fixtures.h"

namespace {

ProgramRun runKsf(const std::vector<std::string>& args) {
    return runProgram(KSF_PATH, args);
}

float distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// What one corner of a face shows: position, colour (or white) and texture coordinate as drawn
// (scaled by the material).
struct DrawnCorner {
    Vec3 position, colour;
    TexCoord uv;
};

std::vector<DrawnCorner> drawnCorners(const Scene& scene, const SceneObject& object) {
    std::vector<DrawnCorner> corners;
    const Material& material = scene.materials[static_cast<size_t>(object.materialIndex)];
    for (size_t f = 0; f < object.faces.size(); ++f)
        for (int k = 0; k < 3; ++k) {
            DrawnCorner c{object.vertices[static_cast<size_t>((&object.faces[f].a)[k])], {1, 1, 1}, {0, 0}};
            if (object.hasFaceColor)
                c.colour = object.colorVertices[static_cast<size_t>((&object.colorFaces[f].a)[k])];
            if (object.hasTexture) {
                const TexCoord& t =
                    object.textureVertices[static_cast<size_t>((&object.textureFaces[f].a)[k])];
                c.uv = TexCoord{t.u * material.uScale, t.v * material.vScale};
            }
            corners.push_back(c);
        }
    return corners;
}

SceneObject makeObject(const char* name, std::vector<Vec3> vertices, std::vector<Face> faces,
                       int32_t material) {
    SceneObject object{};
    setName(object.name, name);
    object.visible = 1;
    object.materialIndex = material;
    object.vertices = std::move(vertices);
    object.faces = std::move(faces);
    setCountsFromArrays(object);
    object.center = object.vertices[0];
    return object;
}

// Three objects: "Föld", a textured and coloured box side whose colours and texture coordinates have
// index spaces of their own and whose material repeats the image twice across; "Lamp", hidden and
// additive at 1.5; "Levél", textured with an image that has alpha. Four position keys unevenly spaced, two
// target keys.
Scene makeExportScene() {
    Scene scene{};
    scene.versionMajor = 1;
    setName(scene.name, "Export");
    scene.frameDivisor = 1;
    scene.hasMaterials = 1;
    scene.materials.resize(3);
    setName(scene.materials[0].textureName, "wood.jpg");
    scene.materials[0].uScale = 2.0f;
    scene.materials[0].vScale = 1.0f;
    scene.materials[1].additiveIntensity = 1.5f; // brighter than an emissive colour holds
    scene.materials[1].uScale = scene.materials[1].vScale = 1.0f;
    setName(scene.materials[2].textureName, "leaf.tga");
    scene.materials[2].hasAlpha = 1;
    scene.materials[2].uScale = scene.materials[2].vScale = 1.0f;
    scene.materialCount = 3;

    SceneObject ground =
        makeObject("F\xF6ld", {{-4, -4, 0}, {4, -4, 0}, {4, 4, 0}, {-4, 4, 0}}, {{0, 1, 2}, {0, 2, 3}}, 0);
    ground.hasFaceColor = 1;
    ground.colorVertices = {{1, 0, 0}, {0, 1, 0.5f}};
    ground.colorFaces = {{0, 1, 0}, {0, 0, 1}};
    ground.hasTexture = 1;
    ground.textureVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.25f}};
    ground.textureFaces = {{0, 1, 2}, {0, 4, 3}};
    ground.colorVertexCount = 2, ground.colorFaceCount = 2, ground.textureVertexCount = 5,
    ground.textureFaceCount = 2;
    SceneObject lamp = makeObject("Lamp", {{0, 0, 3}, {1, 0, 3}, {0, 0, 4}}, {{0, 1, 2}}, 1);
    lamp.visible = 0;
    SceneObject leaf = makeObject("Lev\xE9l", {{2, 0, 1}, {3, 0, 1}, {3, 0, 2}}, {{0, 1, 2}}, 2);
    leaf.hasTexture = 1;
    leaf.textureVertices = {{0, 0}, {1, 0}, {1, 1}};
    leaf.textureFaces = {{0, 1, 2}};
    leaf.textureVertexCount = 3, leaf.textureFaceCount = 1;
    scene.objects = {ground, lamp, leaf};
    scene.objectCount = 3;

    scene.frameCount = 160;
    scene.fieldOfView = 0.9f;
    scene.nearPlane = 0.25f;
    scene.farPlane = 300.0f;
    scene.positionKeys = {{0, -10, 2, 0}, {5, -8, 3, 40}, {8, 0, 4, 100}, {0, 8, 2, 160}};
    scene.targetKeys = {{0, 0, 0, 0}, {1, 1, 1, 160}};
    scene.positionKeyCount = 4;
    scene.targetKeyCount = 2;
    return scene;
}

struct ExportFixture {
    TempFolder folder;
    std::string scenePath, textures;
    Scene scene = makeExportScene();
    ExportFixture() {
        scenePath = folder.path + "/export.ksf";
        textures = folder.path + "/texture";
        EXPECT_TRUE(saveScene(scene, scenePath.c_str()));
        const Picture wood = makeQuadrantPicture(8, 8, 0xFF204080, 0xFF4080C0, 0xFF80C0FF, 0xFFC0FFFF);
        const Picture leafPicture = makeQuadrantPicture(4, 4, 0x8000FF00, 0x0000FF00, 0xFF00FF00, 0x4000FF00);
        EXPECT_TRUE(writeFileAt(textures + "/wood.jpg", encodeJpeg(wood, 90)));
        EXPECT_TRUE(
            writeFileAt(textures + "/leaf.tga", encodeTga(leafPicture, TgaOptions{32, true, false, false})));
    }
};

TEST(KsfExport, RoundTripKeepsGeometryColoursUvsAndCamera) {
    ExportFixture fx;
    prepareCameraTracks(fx.scene);
    for (const char* extension : {".gltf", ".glb", ".obj"}) {
        SCOPED_TRACE(extension);
        const std::string exported = fx.folder.path + "/out/scene" + extension;
        ASSERT_TRUE(writeFileAt(fx.folder.path + "/out/.keep", {}));
        ProgramRun run = runKsf({"export", fx.scenePath, "-o", exported, "--textures", fx.textures});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // A texture folder for each: an import never replaces a different image of the same name.
        const std::string back = fx.folder.path + "/back.ksf",
                          backTextures = fx.folder.path + "/back-texture" + extension;
        ASSERT_TRUE(writeFileAt(backTextures + "/.keep", {}));
        run = runKsf({"import", exported, "-o", back, "--texture-dir", backTextures});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Scene imported{};
        SceneReadError error{};
        ASSERT_TRUE(readSceneFile(imported, back.c_str(), error));
        ASSERT_EQ(imported.objectCount, 3);
        const bool gltf = std::string(extension) != ".obj";

        for (size_t o = 0; o < 3; ++o) {
            const SceneObject& original = fx.scene.objects[o];
            const SceneObject& again = imported.objects[o];
            EXPECT_EQ(nameToString(again.name), nameToString(original.name));
            EXPECT_EQ(again.visible, gltf ? original.visible : 1) << "OBJ has no hidden objects";
            const std::vector<DrawnCorner> want = drawnCorners(fx.scene, original),
                                           got = drawnCorners(imported, again);
            ASSERT_EQ(got.size(), want.size()) << o;
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_LT(distance(got[i].position, want[i].position), 1e-5f) << o << " corner " << i;
                EXPECT_LT(distance(got[i].colour, want[i].colour), 1e-6f) << o << " corner " << i;
                EXPECT_NEAR(got[i].uv.u, want[i].uv.u, 1e-6f) << o << " corner " << i;
                EXPECT_NEAR(got[i].uv.v, want[i].uv.v, 1e-6f) << o << " corner " << i;
            }
            const Material& m = imported.materials[static_cast<size_t>(again.materialIndex)];
            EXPECT_EQ(nameToString(m.textureName), nameToString(fx.scene.materials[o].textureName));
            EXPECT_EQ(m.hasAlpha, fx.scene.materials[o].hasAlpha);
            // glTF holds an emission above 1 as a strength (KHR_materials_emissive_strength), which
            // assimp 5.2 does not read: it comes back as 1. OBJ's Ke keeps it.
            const float intensity = fx.scene.materials[o].additiveIntensity;
            EXPECT_NEAR(m.additiveIntensity, gltf ? std::min(intensity, 1.0f) : intensity, 1e-6f);
        }
        if (!gltf) continue; // OBJ holds no camera
        EXPECT_NEAR(imported.fieldOfView, fx.scene.fieldOfView, 1e-6f);
        EXPECT_FLOAT_EQ(imported.nearPlane, fx.scene.nearPlane);
        EXPECT_FLOAT_EQ(imported.farPlane, fx.scene.farPlane);
        prepareCameraTracks(imported);
        for (int frame = -5; frame <= 170; ++frame) {
            Vec3 position{}, target{}, wantPosition{}, wantTarget{};
            evaluateCameraTrack(position, target, imported, static_cast<float>(frame));
            evaluateCameraTrack(wantPosition, wantTarget, fx.scene, static_cast<float>(frame));
            EXPECT_LT(distance(position, wantPosition), 0.015f) << "frame " << frame;
            EXPECT_LT(distance(target, wantTarget), 0.015f) << "frame " << frame; // from the target node
        }
    }
}

// Why the Khronos validator cannot run here, or empty when it can: it needs node, and ./test
// installs the validator into the build tree (cmake/setup.sh) when node and npm are there.
std::string validatorMissing() {
    if (std::system("node --version >/dev/null 2>&1") != 0) return "node is not installed";
    const std::string package = std::string(GLTF_VALIDATOR_DIR) + "/node_modules/gltf-validator/package.json";
    if (access(package.c_str(), R_OK) != 0)
        return "the validator is not installed in " + std::string(GLTF_VALIDATOR_DIR) +
               " (./test installs it)";
    return "";
}

// The Khronos validator finds no error in either glTF form, a scene without camera or images
// included.
TEST(KsfExport, GltfPassesTheKhronosValidator) {
    const std::string missing = validatorMissing();
    if (!missing.empty()) GTEST_SKIP() << missing << ": the glTF validator was not run";
    ExportFixture fx;
    Scene bare = makeExportScene();
    bare.positionKeys.clear(), bare.targetKeys.clear();
    bare.positionKeyCount = bare.targetKeyCount = 0;
    const std::string barePath = fx.folder.path + "/bare.ksf";
    ASSERT_TRUE(saveScene(bare, barePath.c_str()));
    const struct {
        std::string scene, output;
        bool textures;
    } cases[] = {
        {fx.scenePath, "scene.gltf", true},
        {fx.scenePath, "scene.glb", true},
        {barePath, "bare.glb", false},
    };
    for (const auto& c : cases) {
        const std::string output = fx.folder.path + "/" + c.output;
        std::vector<std::string> args = {"export", c.scene, "-o", output};
        if (c.textures) args.insert(args.end(), {"--textures", fx.textures});
        ASSERT_EQ(runKsf(args).exitCode, 0) << c.output;
        ProgramRun check = runProgram("/bin/sh", {"-c", std::string("node '") + VALIDATE_SCRIPT + "' '" +
                                                            GLTF_VALIDATOR_DIR + "' '" + output + "'"});
        EXPECT_EQ(check.exitCode, 0) << c.output << ":\n" << check.out << check.err;
        EXPECT_NE(check.out.find("errors 0"), std::string::npos) << check.out;
    }
}

// One object of two quads side by side, left (x -8..-2) and right (2..8) at y = 0, facing the
// camera of makeTestScene, whose colour faces reach only the left quad's two faces: the renderer
// draws the left quad red and not the right one, and export must write just that.
Scene makePartialColourScene() {
    Scene scene = makeTestScene();
    const int32_t material = addMaterial(scene, 0, 0.0f);
    const Vec3 red{1, 0, 0};
    addQuad(scene, material, -8, -3, -2, 3, 0, &red);
    addQuad(scene, material, 2, -3, 8, 3, 0);
    SceneObject both = scene.objects[0];
    setName(both.name, "Partial");
    for (const Vec3& v : scene.objects[1].vertices) both.vertices.push_back(v);
    for (const Face& f : scene.objects[1].faces) both.faces.push_back({f.a + 4, f.b + 4, f.c + 4});
    setCountsFromArrays(both);
    scene.objects = {both};
    setSceneCounts(scene);
    return scene;
}

// What the demo shows of the scene and what comes back from its export agree: the same red left
// quad and nothing on the right, in ksf render's picture of each (160 x 90: 4.5 pixels a unit).
TEST(KsfExport, WritesTheFacesTheRendererDraws) {
    TempFolder folder;
    const std::string original = folder.path + "/partial.ksf", exported = folder.path + "/partial.glb",
                      back = folder.path + "/back.ksf";
    ASSERT_TRUE(saveScene(makePartialColourScene(), original.c_str()));
    ProgramRun run = runKsf({"export", original, "-o", exported});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("object 'Partial': 2 faces past the end of its colour or texture faces left out"),
              std::string::npos)
        << run.err;
    run = runKsf({"import", exported, "-o", back});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& scene : {original, back}) {
        SCOPED_TRACE(scene);
        const std::string picture = scene + ".png";
        run = runKsf({"render", scene, "0", "-o", picture, "--size", "160x90"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Png png;
        ASSERT_TRUE(decodePng(picture, png));
        const uint8_t* left = png.at(57, 45);
        const uint8_t* right = png.at(102, 45);
        EXPECT_TRUE(left[0] > 250 && left[1] < 5 && left[2] < 5) << int(left[0]) << " " << int(left[1]);
        EXPECT_TRUE(right[0] < 5 && right[1] < 5 && right[2] < 5) << int(right[0]) << " " << int(right[1]);
    }

    // OBJ: the two faces drawn, each corner with its colour.
    const std::string obj = folder.path + "/partial.obj";
    ASSERT_EQ(runKsf({"export", original, "-o", obj}).exitCode, 0);
    const std::string text = readFile(obj);
    size_t faces = 0, redCorners = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        faces += line.rfind("f ", 0) == 0;
        redCorners += line.rfind("v ", 0) == 0 && line.size() > 6 && line.substr(line.size() - 6) == " 1 0 0";
        at = end == std::string::npos ? text.size() : end + 1;
    }
    EXPECT_EQ(faces, 2u) << text;
    EXPECT_EQ(redCorners, 4u) << text;
}

// Failures: one line, exit code 1, no file written; a texture name that leaves the folder is not read.
TEST(KsfExport, FailuresAndUntrustedTextureNames) {
    ExportFixture fx;
    const std::string out = fx.folder.path + "/out";
    ASSERT_TRUE(writeFileAt(out + "/.keep", {}));
    const std::string cut = fx.folder.path + "/cut.ksf", missing = fx.folder.path + "/missing.ksf";
    ASSERT_TRUE(writeFileAt(cut, bytesOf(readFile(fx.scenePath).substr(0, 400))));
    const struct {
        std::string input, output, file, reason;
    } cases[] = {
        {missing, out + "/a.gltf", missing, "cannot read the scene file: File not found"},
        {cut, out + "/a.glb", cut, "cannot read the scene file: Read past end of file"},
        {fx.scenePath, out + "/.keep/a.obj", out + "/.keep: ", "cannot make the folder: Not a directory"},
    };
    for (const auto& c : cases) {
        ProgramRun run = runKsf({"export", c.input, "-o", c.output, "--textures", fx.textures});
        EXPECT_EQ(run.exitCode, 1) << c.output;
        EXPECT_EQ(run.err.rfind("ksf: " + c.file, 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(readFile(out + "/.keep"), "");
        EXPECT_NE(access((out + "/a.gltf").c_str(), F_OK), 0);
        EXPECT_NE(access((out + "/a.glb").c_str(), F_OK), 0);
    }
    for (const std::vector<std::string>& usage : std::vector<std::vector<std::string>>{
             {"export"}, {"export", fx.scenePath}, {"export", fx.scenePath, "-o", out + "/a.fbx"}}) {
        ProgramRun run = runKsf(usage);
        EXPECT_EQ(run.exitCode, 2) << usage.back();
        EXPECT_NE(run.err.find("usage: ksf"), std::string::npos);
    }

    // A scene file from elsewhere may name any path as its texture.
    Scene scene = makeExportScene();
    ASSERT_TRUE(writeFileAt(fx.folder.path + "/secret.jpg", bytesOf(readFile(fx.textures + "/wood.jpg"))));
    setName(scene.materials[0].textureName, "../secret.jpg");
    const std::string climbing = fx.folder.path + "/climbing.ksf", output = out + "/climbing.gltf";
    ASSERT_TRUE(saveScene(scene, climbing.c_str()));
    ProgramRun run = runKsf({"export", climbing, "-o", output, "--textures", fx.textures});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("texture name '../secret.jpg' leads out of the texture folder; left out"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(output).find("image/jpeg"), std::string::npos) << "the climbing image is not embedded";
}

// What a folder holds: each entry's bytes for a regular file, or what else it is.
std::map<std::string, std::string> folderState(const std::string& folder) {
    std::map<std::string, std::string> state;
    for (const std::string& name : namesIn(folder)) {
        struct stat st {};
        const std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &st) != 0)
            state[name] = "gone";
        else if (S_ISREG(st.st_mode))
            state[name] = "file: " + readFile(path);
        else
            state[name] = S_ISDIR(st.st_mode)    ? "folder"
                          : S_ISCHR(st.st_mode)  ? "character device"
                          : S_ISFIFO(st.st_mode) ? "FIFO"
                                                 : "something else";
    }
    return state;
}

// The entries whose state changed from before to after, each with what it was and is (a regular
// file by its size), or empty when none did.
std::string folderChanges(const std::map<std::string, std::string>& before,
                          const std::map<std::string, std::string>& after) {
    auto describe = [](const std::map<std::string, std::string>& state, const std::string& name) {
        auto found = state.find(name);
        if (found == state.end()) return std::string("nothing");
        if (found->second.rfind("file: ", 0) != 0) return found->second;
        return "a file of " + std::to_string(found->second.size() - 6) + " bytes";
    };
    std::map<std::string, std::string> names = before;
    names.insert(after.begin(), after.end());
    std::string changes;
    for (const auto& entry : names) {
        auto was = before.find(entry.first), is = after.find(entry.first);
        if (was != before.end() && is != after.end() && was->second == is->second) continue;
        changes +=
            entry.first + ": " + describe(before, entry.first) + " -> " + describe(after, entry.first) + "\n";
    }
    return changes;
}

// The export scene with a grid of 40 x 40 quads besides: its OBJ, about 150 KB, is much larger
// than the images and the MTL, and the glTF forms larger than a pipe holds.
Scene makeLargeExportScene() {
    Scene scene = makeExportScene();
    std::vector<Vec3> vertices;
    std::vector<Face> faces;
    const int32_t n = 40;
    for (int32_t j = 0; j <= n; ++j)
        for (int32_t i = 0; i <= n; ++i) vertices.push_back({i * 0.25f, j * 0.25f, 0.1f * ((i + j) % 3)});
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
            const int32_t v = j * (n + 1) + i;
            faces.push_back({v, v + 1, v + n + 2});
            faces.push_back({v, v + n + 2, v + n + 1});
        }
    scene.objects.push_back(makeObject("Grid", vertices, faces, 1));
    setSceneCounts(scene);
    return scene;
}

// The folder of the demo's textures, into which an earlier export wrote its files: the images
// the OBJ export copies are the folder's own.
struct TextureFolderFixture : ExportFixture {
    TextureFolderFixture() {
        EXPECT_TRUE(saveScene(makeLargeExportScene(), scenePath.c_str()));
        EXPECT_TRUE(writeFileAt(textures + "/scene.obj", bytesOf("# the user's own OBJ\n")));
        EXPECT_TRUE(writeFileAt(textures + "/scene.mtl", bytesOf("# the user's own MTL\n")));
        EXPECT_TRUE(writeFileAt(textures + "/scene.glb", bytesOf("the user's own glb")));
    }
};

// A failed export leaves every file as it was, byte for byte, and nothing of its own: on a full
// disk (the write failing, or SIGXFSZ ending the program), and with a folder in the way.
TEST(KsfExport, AFailedExportKeepsEveryFileAsItWas) {
    enum Fault { FULL_DISK, FULL_DISK_SIGNAL, FOLDER_IN_THE_WAY };
    const struct {
        const char* what;
        const char* output;
        Fault fault;
        const char* failing; // the file the message names, and the folder in the way
        const char* reason;
    } cases[] = {
        {"a full disk, OBJ", "scene.obj", FULL_DISK, "scene.obj", "File too large"},
        {"a full disk, binary glTF", "scene.glb", FULL_DISK, "scene.glb", "File too large"},
        {"a full disk ending the program", "scene.obj", FULL_DISK_SIGNAL, nullptr, nullptr},
        {"a folder where the MTL goes", "scene.obj", FOLDER_IN_THE_WAY, "scene.mtl", "Is a directory"},
        {"a folder where the glTF goes", "scene.gltf", FOLDER_IN_THE_WAY, "scene.gltf", "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextureFolderFixture fx;
        if (c.fault == FOLDER_IN_THE_WAY) {
            const std::string folder = fx.textures + "/" + c.failing;
            std::remove(folder.c_str());
            ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        }
        const std::map<std::string, std::string> before = folderState(fx.textures);
        const std::string output = fx.textures + "/" + c.output;
        const std::vector<std::string> args = {"export", fx.scenePath, "-o",
                                               output,   "--textures", fx.textures};
        ProgramRun run;
        if (c.fault == FULL_DISK_SIGNAL) {
            // dash counts the limit in 512-byte blocks: 8 KB, more than the images and the MTL.
            std::vector<std::string> shell = {"-c", "ulimit -f 16; exec \"$0\" \"$@\"", KSF_PATH};
            shell.insert(shell.end(), args.begin(), args.end());
            run = runProgram("/bin/sh", shell);
            EXPECT_EQ(run.exitCode, -1) << "ended by SIGXFSZ: " << run.err;
        } else if (c.fault == FULL_DISK) {
            FileSizeLimit limit(8192);
            run = runKsf(args);
        } else {
            run = runKsf(args);
        }
        if (c.reason) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err,
                      "ksf: " + fx.textures + "/" + c.failing + ": cannot write: " + c.reason + "\n");
        }
        EXPECT_EQ(folderChanges(before, folderState(fx.textures)), "");
    }
}

// A device or a FIFO named as the output is written in place and stays what it is; the other
// files of an OBJ export are written beside it as usual.
TEST(KsfExport, DevicesAndFifosAreWrittenInPlace) {
    ExportFixture fx;
    ASSERT_TRUE(saveScene(makeLargeExportScene(), fx.scenePath.c_str()));
    const std::string out = fx.folder.path + "/out";
    ASSERT_EQ(mkdir(out.c_str(), 0777), 0);
    for (const char* output : {"scene.glb", "scene.obj"}) {
        SCOPED_TRACE(output);
        // The same export into a folder of its own, which it makes.
        const std::string reference = fx.folder.path + "/reference/" + output;
        ASSERT_EQ(runKsf({"export", fx.scenePath, "-o", reference}).exitCode, 0);

        // A FIFO: its reader receives exactly the file, which takes more than a pipe holds.
        const std::string fifo = out + "/" + output;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        std::atomic<bool> finished{false};
        ProgramRun run;
        std::thread exporter([&] {
            run = runKsf({"export", fx.scenePath, "-o", fifo});
            finished = true;
        });
        std::string received;
        bool ended = false;
        for (int quiet = 0; !ended && quiet < 20;) { // two seconds without data once ksf has ended
            pollfd poll_{reader, POLLIN, 0};
            if (poll(&poll_, 1, 100) > 0) {
                char chunk[65536];
                const ssize_t n = read(reader, chunk, sizeof chunk);
                if (n > 0) received.append(chunk, static_cast<size_t>(n));
                ended = n == 0 && (poll_.revents & POLLHUP);
            } else if (finished) {
                ++quiet;
            }
        }
        exporter.join();
        close(reader);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(ended) << "the writer never closed the FIFO";
        EXPECT_TRUE(received == readFile(reference)) << received.size() << " bytes received";
        EXPECT_EQ(folderState(out)[output], "FIFO");
        std::remove(fifo.c_str());

        // A device (only root makes one): still the device afterwards.
        if (geteuid() != 0) continue;
        const std::string device = out + "/" + output;
        ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); // the null device
        run = runKsf({"export", fx.scenePath, "-o", device});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(folderState(out)[output], "character device");
        std::remove(device.c_str());
    }
    if (geteuid() != 0) GTEST_SKIP() << "not root: no device made to write to";
}

// A signal while the export waits for the reader of a FIFO it writes (its other files written
// under temporary names by then) ends it by that signal, and nothing of the export is left.
TEST(KsfExport, ASignalMidwayLeavesEveryFileAsItWas) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TextureFolderFixture fx;
        const std::string output = fx.textures + "/scene.obj";
        ASSERT_EQ(std::remove(output.c_str()), 0);
        ASSERT_EQ(mkfifo(output.c_str(), 0666), 0);
        const std::map<std::string, std::string> before = folderState(fx.textures);

        const std::string ksf = KSF_PATH;
        std::vector<std::string> args = {ksf,    "export",     fx.scenePath, "-o",
                                         output, "--textures", fx.textures};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, ksf.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);

        // Waits (at most ten seconds) for the temporaries of the images and the MTL.
        auto temporaries = [&] {
            size_t hidden = 0;
            for (const std::string& name : namesIn(fx.textures)) hidden += before.count(name) == 0;
            return hidden;
        };
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 1000 && temporaries() < 3 && !ended; ++i) {
            ended = waitpid(child, &status, WNOHANG) == child;
            usleep(10000);
        }
        EXPECT_FALSE(ended) << "ksf did not wait for the FIFO's reader";
        EXPECT_GE(temporaries(), 3u);
        if (!ended) {
            kill(child, signal);
            for (int i = 0; i < 500 && !ended; ++i) {
                ended = waitpid(child, &status, WNOHANG) == child;
                if (!ended) usleep(10000);
            }
            if (!ended) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                ADD_FAILURE() << "ksf was still running five seconds after the signal";
            }
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        }
        EXPECT_EQ(folderChanges(before, folderState(fx.textures)), "");
    }
}

} // namespace
