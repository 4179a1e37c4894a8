// ksf end to end: scene files written with saveScene, the built tool run on them, its standard
// output, standard error and exit code compared.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/listing.h"
#include "engine/scene.h"
#include "engine/scenebuild.h"
#include "tests/support/process_support.h"

namespace {

// Runs ksf with args; its standard output goes to stdoutPath when given (e.g. /dev/full).
ProgramRun runKsf(const std::vector<std::string>& args, const char* stdoutPath = nullptr) {
    return runProgram(KSF_PATH, args, stdoutPath);
}

// Runs printSceneInfo inside the test process and returns what it printed, so the expected text
// comes from the engine itself instead of a stored copy. The one flag all is passed for each of
// the six array switches, so a case here shows every array or none.
std::string listing(const Scene& scene, int32_t objectIndex, bool all, int32_t elementIndex) {
    // Google Test permits one standard output capture at a time, so each CaptureStdout must be
    // closed by GetCapturedStdout before the next one starts.
    testing::internal::CaptureStdout();
    printSceneInfo(scene, objectIndex, all, all, all, all, all, all, elementIndex);
    return testing::internal::GetCapturedStdout();
}

SceneObject makeObject(const char* name, int vertexCount) {
    SceneObject object{};
    setName(object.name, name);
    object.visible = 1;
    object.center = {0.0f, 0.0f, 1.5f};
    object.vertexCount = vertexCount;
    object.faceCount = vertexCount;
    // Faces wrap round the vertex list so that their indices stay in range: with 3 vertices they
    // are (0,1,2), (1,2,0) and (2,0,1). With a count of 0 the loop never runs, so the modulo never
    // divides by zero.
    for (int i = 0; i < vertexCount; ++i) {
        object.vertices.push_back({i * 0.1f, -1.0f, 2.0f});
        object.faces.push_back({i, (i + 1) % vertexCount, (i + 2) % vertexCount});
    }
    return object;
}

// Two objects (the second coloured and textured) and two materials. Position keys (0, 0, 0) at
// frame 0, (6, 0, 0) at 10, (6, 6, 0) at 30; one target key (1, 2, 3).
Scene makeScene(bool withCamera) {
    Scene scene{};
    scene.versionMajor = 1;
    scene.versionMinor = 0;
    // A hex escape takes in every hex digit that follows it; \xF6 ends where it should because n
    // is not one.
    setName(scene.name, "K\xF6nny\xFB"); // Windows-1250 "Könnyű"
    scene.hasMaterials = 1;
    scene.materialCount = 2;
    scene.materials.resize(2);
    setName(scene.materials[0].textureName, "fa.tga");
    scene.objects.push_back(makeObject("Talaj", 3));
    SceneObject box = makeObject("Box", 4);
    box.materialIndex = 1;
    box.hasFaceColor = 1;
    // The counts here are written by hand and must equal the array sizes. Colour faces index the
    // two colour vertices (0 or 1), and texture faces can only use index 0, the single texture
    // vertex.
    box.colorVertexCount = 2;
    box.colorVertices = {{1.0f, 0.0f, 0.5f}, {0.1f, 0.2f, 0.3f}};
    box.colorFaceCount = 4;
    box.colorFaces = {{0, 1, 0}, {1, 1, 1}, {0, 0, 0}, {1, 0, 1}};
    box.hasTexture = 1;
    box.textureVertexCount = 1;
    box.textureVertices = {{0.25f, 1.5f}};
    box.textureFaceCount = 4;
    box.textureFaces = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // The object is copied into the scene, so changes to box after this line would not reach it.
    scene.objects.push_back(box);
    scene.objectCount = 2;
    scene.frameCount = 100;
    scene.fieldOfView = 1.0f;
    scene.nearPlane = 0.1f;
    scene.farPlane = 100.0f;
    if (withCamera) {
        scene.positionKeys = {{0, 0, 0, 0}, {6, 0, 0, 10}, {6, 6, 0, 30}};
        scene.targetKeys = {{1, 2, 3, 0}};
    }
    setSceneCounts(scene);
    return scene;
}

// A scene file in the temporary folder, named after this process so that parallel runs never meet;
// removed when the test ends.
struct SceneFile {
    std::string path;
    SceneFile(const Scene& scene, const char* name) : path(processTempPath(std::string("ksf_") + name)) {
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor; a failed save is recorded and the test carries on.
        EXPECT_TRUE(saveScene(scene, path.c_str())) << path;
    }
    ~SceneFile() { std::remove(path.c_str()); }
};

TEST(Ksf, InfoPrintsTheListingOfTheFile) {
    SceneFile pathFile(makeScene(true), "info.ksf");
    const std::string& path = pathFile.path;
    // The expected listing is made from the scene read back from the file, so both sides of the
    // comparison start from the same stored data.
    Scene loaded{};
    loadScene(loaded, path.c_str());
    struct {
        std::vector<std::string> options;
        // -1 is what the listing gets when --object or --element is absent. The cases also show
        // that -1 may be given outright and that an index past the last object, 2 here, still ends
        // with exit code 0.
        int32_t objectIndex;
        bool all;
        int32_t elementIndex;
    } cases[] = {
        {{}, -1, false, -1},
        {{"--show", "all"}, -1, true, -1},
        {{"--object", "1", "--show", "all"}, 1, true, -1},
        {{"--object=1", "--element=0", "--show=all"}, 1, true, 0},
        {{"--element", "3", "--object", "1", "--show",
          "vertices,faces,color-vertices,color-faces,"
          "texture-vertices,texture-faces"},
         1,
         true,
         3},
        {{"--object", "-1", "--element", "7"}, -1, false, 7},
        {{"--object", "2"}, 2, false, -1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"info", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProgramRun run = runKsf(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, listing(loaded, c.objectIndex, c.all, c.elementIndex)) << args.size();
    }

    // A few lines as they stand: UTF-8 names, CRLF line ends, the fixed and scientific forms.
    ProgramRun run = runKsf({"info", "--show", "texture-vertices", path, "--object", "1", "--element", "0"});
    EXPECT_NE(run.out.find("SCENENAME   : Könnyű\r\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\tOBJCENTER: x:0.0000000000 y:0.0000000000 z:1.5000000000\r\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("TEXTURE VERTEX\t0\t u: 2.500000000E-01 v: 1.500000000E+00\r\n"),
              std::string::npos);
    // The two tabs matter: the texture line holds VERTEX, one tab and the index, so only a plain
    // vertex heading could match this text.
    EXPECT_EQ(run.out.find("VERTEX\t\t"), std::string::npos);
}

TEST(Ksf, ShowFlagsSelectTheirArraysOnly) {
    SceneFile pathFile(makeScene(true), "show.ksf");
    const std::string& path = pathFile.path;
    Scene loaded{};
    loadScene(loaded, path.c_str());
    testing::internal::CaptureStdout();
    // The second, fourth and sixth switches are the face arrays: faces, colour faces and texture
    // faces. Mixing true and false catches switches that are swapped, which the all-or-none cases
    // cannot.
    printSceneInfo(loaded, 1, false, true, false, true, false, true, 1);
    std::string expected = testing::internal::GetCapturedStdout();
    ProgramRun run = runKsf(
        {"info", path, "--object", "1", "--element", "1", "--show", "faces,color-faces,texture-faces"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, expected);
}

TEST(Ksf, CameraPrintsPositionAndTargetPerFrame) {
    SceneFile pathFile(makeScene(true), "camera.ksf");
    const std::string& path = pathFile.path;
    // A negative number is taken as a frame, not an option, and each frame is echoed as typed, so
    // 20.0 and 1e1 keep their spelling. Frames need not be in order, and those outside 0 to 30
    // give the first or last key.
    ProgramRun run = runKsf({"camera", path, "-5", "0", "5", "10", "20.0", "30", "40", "1e1"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The numbers fit a cubic Hermite curve whose tangents are half the difference of the
    // neighbouring keys, an end key standing in for its missing neighbour. At frame 5, halfway
    // through the first span, y has both ends at 0 and an end tangent of (6 - 0) / 2 = 3, giving
    // -0.125 * 3 = -0.375.
    EXPECT_EQ(run.out, "-5 0 0 0 1 2 3\n"
                       "0 0 0 0 1 2 3\n"
                       "5 3 -0.375 0 1 2 3\n"
                       "10 6 0 0 1 2 3\n"
                       "20.0 6.375 3 0 1 2 3\n"
                       "30 6 6 0 1 2 3\n"
                       "40 6 6 0 1 2 3\n"
                       "1e1 6 0 0 1 2 3\n");

    // Frames between keys, nine significant digits of what the engine computes.
    Scene loaded{};
    loadScene(loaded, path.c_str());
    std::string expected;
    for (const char* frame : {"1", "2.5", "17.25", "29.99"}) {
        Vec3 position{}, target{};
        evaluateCameraTrack(position, target, loaded, std::strtof(frame, nullptr));
        char line[256];
        // Nine significant digits are enough to tell any two float values apart, so a difference
        // in the last bit shows up.
        std::snprintf(line, sizeof line, "%s %.9g %.9g %.9g %.9g %.9g %.9g\n", frame, position.x, position.y,
                      position.z, target.x, target.y, target.z);
        expected += line;
    }
    run = runKsf({"camera", path, "1", "2.5", "17.25", "29.99"});
    EXPECT_EQ(run.out, expected);
    // A fixed number, so that the test does not rest on the engine alone. At a tenth of the first
    // span x is 0.028 * 6 + 0.081 * 3 - 0.009 * 3 = 0.384.
    EXPECT_NE(run.out.find("1 0.384"), std::string::npos) << run.out;
}

TEST(Ksf, CameraOfASceneWithoutKeysFails) {
    Scene scene = makeScene(false);
    SceneFile noKeysFile(scene, "nokeys.ksf");
    const std::string& noKeys = noKeysFile.path;
    scene.positionKeys = {{0, 0, 0, 0}};
    // makeScene has already set the counts, so the key added afterwards needs its count set by
    // hand. The second file thus has a position key but no target key, and the first, saved
    // earlier, has neither.
    scene.positionKeyCount = 1;
    SceneFile noTargetFile(scene, "notarget.ksf");
    const std::string& noTarget = noTargetFile.path;
    for (const std::string& path : {noKeys, noTarget}) {
        ProgramRun run = runKsf({"camera", path, "0"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "ksf: " + path + ": scene has no camera animation\n");
    }
}

TEST(Ksf, UnreadableFileEndsWithTheRunTimeErrorReport) {
    std::string missing = processTempPath("ksf_missing.ksf");
    // Clears a leftover of that name; the result is ignored because normally there is nothing to
    // remove.
    std::remove(missing.c_str());
    SceneFile shortFile(makeScene(true), "short.ksf");
    // ASSERT, since without the cut the last case would read a whole file and its failure would
    // mislead.
    ASSERT_EQ(truncate(shortFile.path.c_str(), SCENE_HEADER_BYTES + 100), 0); // ends inside the materials
    struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"info", missing}, "File not found"},
        {{"camera", missing, "0"}, "File not found"},
        {{"info", shortFile.path}, "Read past end of file"},
    };
    for (const auto& c : cases) {
        ProgramRun run = runKsf(c.args);
        EXPECT_EQ(run.exitCode, 217) << c.args[0];
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. The address after 0x is left out of the comparison, and the report is expected on
        // standard output, not standard error.
        EXPECT_EQ(run.out.rfind("An unhandled exception occurred at 0x", 0), 0u) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    }
}

// A full standard output is reported on standard error, whether the output fails while the listing
// is written (a long one) or only when it is flushed at the end (a short one).
TEST(Ksf, FailedOutputIsAFailure) {
    SceneFile small(makeScene(true), "full.ksf");
    Scene longScene = makeScene(true);
    // Replacing an object leaves objectCount at 2. Its 2000 vertices and 2000 faces make the
    // listing long enough to fail while it is still being written.
    longScene.objects[0] = makeObject("Talaj", 2000);
    SceneFile large(longScene, "full_long.ksf");
    const std::vector<std::vector<std::string>> cases = {
        {"info", small.path},
        {"info", large.path, "--object", "0", "--show", "all"},
        {"camera", small.path, "0"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        // /dev/full refuses every write with the error for a full device, which is where the
        // message below comes from.
        ProgramRun run = runKsf(args, "/dev/full");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "ksf: standard output: No space left on device\n");
    }
}

TEST(Ksf, UsageErrorsExitWithCode2) {
    SceneFile pathFile(makeScene(true), "usage.ksf");
    const std::string& path = pathFile.path;
    // Among the cases: 99999999999 does not fit in 32 bits, a trailing comma leaves an empty array
    // name, names are case sensitive, nan and inf are refused although strtof would parse them,
    // and camera does not take --object.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"--frobnicate"},
        {"info"},
        {"info", path, "extra"},
        {"info", path, "--object"},
        {"info", path, "--object", "one"},
        {"info", path, "--object", "1.5"},
        {"info", path, "--element", "99999999999"},
        {"info", path, "--show", "vertices,normals"},
        {"info", path, "--show", "vertices,"},
        {"info", path, "--show", "Vertices"},
        {"info", path, "--colour"},
        {"camera"},
        {"camera", path},
        {"camera", path, "ten"},
        {"camera", path, "5", "nan"},
        {"camera", path, "inf"},
        {"camera", path, "--object", "1", "5"},
    };
    for (const auto& args : cases) {
        ProgramRun run = runKsf(args);
        // The empty case is tested first because args[0] would be undefined there. A longer one is
        // shown by its first and last words, such as "camera ...ten".
        std::string shown = args.empty() ? "(none)" : args[0] + (args.size() > 1 ? " ..." + args.back() : "");
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(run.err.rfind("ksf: ", 0), 0u) << shown << ": " << run.err;
        EXPECT_NE(run.err.find("usage: ksf"), std::string::npos) << shown;
    }
}

TEST(Ksf, HelpAndVersion) {
    // The first element names its type in full because the loop's list type is deduced from it;
    // the bare braces after it could not supply one.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"info", "--help"}, {"camera", "--help"}}) {
        ProgramRun run = runKsf(args);
        EXPECT_EQ(run.exitCode, 0) << args[0];
        EXPECT_EQ(run.err, "");
        // Requested help goes to standard output with exit code 0, whereas the usage text after an
        // error goes to standard error.
        EXPECT_EQ(run.out.rfind("usage: ksf", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("ksf info FILE [--object N] [--element N] [--show LIST]"), std::string::npos);
        EXPECT_NE(run.out.find("ksf camera FILE FRAME..."), std::string::npos);
    }
    ProgramRun run = runKsf({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("ksf ") + KSF_VERSION + "\n");
}

} // namespace
