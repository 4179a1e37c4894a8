// ksf render end to end: scene files written with saveScene, the built tool run on them, the PNG
// it writes decoded and looked at (black bars, the band, orientation, tint, style, culling,
// textures) and its errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/camera.h"
#include "engine/scene.h"
#include "tests/support/gl_support.h"
#include "tests/support/process_support.h"
#include "tests/support/scene_builder.h"

namespace {

// Runs ksf render with args.
ProgramRun runKsf(const std::vector<std::string>& args) {
    std::vector<std::string> all{"render"};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(KSF_PATH, all);
}

std::string tempPath(const std::string& name) {
    return processTempPath("ksf_render_" + name);
}

// Camera on -y looking at the origin, 90 degrees vertically: at y = 0 the band spans z from -10
// to 10. A red quad above the middle, a textured white quad below it, a back-facing blue quad to
// the right.
Scene testScene() {
    Scene scene = makeTestScene();
    scene.frameCount = 10;
    scene.hasMaterials = 1;
    scene.materials.resize(2);
    for (Material& m : scene.materials) m.uScale = m.vScale = 1;
    setName(scene.materials[1].textureName, "green.tga");
    scene.materialCount = 2;
    const Vec3 red = {1, 0, 0}, white = {1, 1, 1}, blue = {0, 0, 1};
    addQuad(scene, 0, -4, 2, 4, 6, 0, &red);
    addQuad(scene, 1, -4, -6, 4, -2, 0, &white, true);
    addQuad(scene, 0, 6, -1, 9, 1, 0, &blue, false, true);
    return scene;
}

// An uncompressed 24-bit TGA of 4 x 4 texels of one colour.
void writeTga(const std::string& path, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    for (int i = 0; i < 16; ++i)
        out.put(static_cast<char>(b)).put(static_cast<char>(g)).put(static_cast<char>(r));
}

::testing::AssertionResult rgbIs(const uint8_t* p, int r, int g, int b) {
    if (std::abs(p[0] - r) <= 1 && std::abs(p[1] - g) <= 1 && std::abs(p[2] - b) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2])
                                         << "), expected (" << r << ", " << g << ", " << b << ")";
}

class KsfRenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scenePath = tempPath("scene.ksf");
        pngPath = tempPath("out.png");
        Scene scene = testScene();
        ASSERT_TRUE(saveScene(scene, scenePath.c_str()));
        std::remove(pngPath.c_str());
    }
    void TearDown() override {
        std::remove(scenePath.c_str());
        std::remove(pngPath.c_str());
    }
    std::string scenePath, pngPath;
};

// Rows of a band of a window width x height that lie outside the band are black, inside it the
// picture sits where the camera puts it: z = 4 at y = 0 is 0.4 of the half band above the middle.
TEST_F(KsfRenderTest, DrawsTheSceneInTheBandBetweenBlackBars) {
    struct Case {
        std::vector<std::string> options;
        int width, height;
        int red; // expected red of the upper quad
    } cases[] = {{{}, 640, 480, 255},
                 {{"--size", "320x240"}, 320, 240, 255},
                 {{"--tint", "0.5"}, 640, 480, 128},
                 {{"--size=256x256", "--style", "1"}, 256, 256, 255}};
    for (const Case& c : cases) {
        std::vector<std::string> args = {scenePath, "0", "-o", pngPath};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", red " +
                     std::to_string(c.red));
        ProgramRun run = runKsf(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Png png;
        ASSERT_TRUE(decodePng(pngPath, png));
        EXPECT_EQ(png.channels, 3);
        ASSERT_EQ(png.width, c.width);
        ASSERT_EQ(png.height, c.height);

        const int band = static_cast<int>(std::nearbyint(c.width * 0.5625));
        const int top = (c.height - band) / 2; // rows above the band (top row first)
        for (int row = 0; row < c.height; ++row) {
            if (row >= top && row < top + band) continue;
            for (int x = 0; x < c.width; ++x)
                ASSERT_TRUE(rgbIs(png.at(x, row), 0, 0, 0)) << "bar row " << row;
        }
        const int middle = top + band / 2;
        const int upper = middle - static_cast<int>(0.4f * band / 2);
        EXPECT_TRUE(rgbIs(png.at(c.width / 2, upper), c.red, 0, 0)) << "the red quad is above the middle";
        EXPECT_TRUE(rgbIs(png.at(c.width / 2, middle), 0, 0, 0));
    }
}

TEST_F(KsfRenderTest, StyleCullingAndTexturesChangeThePicture) {
    const std::string folder = tempPath("textures");
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    writeTga(folder + "/green.tga", 0, 200, 0);
    // Sample points in the 640 x 480 default (18 pixels per unit at y = 0), one in each quad, away
    // from its edges and its diagonal: upper (-2, 5), lower (-2, -3), right (8.25, -0.5).
    struct Case {
        std::vector<std::string> options;
        std::vector<int> upper, lower, right; // expected colours at the three quads
    } cases[] = {
        {{}, {255, 0, 0}, {255, 255, 255}, {0, 0, 255}},
        {{"--style", "0"}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, // wireframe: the insides stay empty
        {{"--cull"}, {255, 0, 0}, {255, 255, 255}, {0, 0, 0}},
        {{"--textures", folder}, {255, 0, 0}, {0, 200, 0}, {0, 0, 255}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {scenePath, "0", "-o", pngPath};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(c.options.empty() ? "defaults" : c.options[0]);
        ProgramRun run = runKsf(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        Png png;
        ASSERT_TRUE(decodePng(pngPath, png));
        EXPECT_TRUE(rgbIs(png.at(284, 150), c.upper[0], c.upper[1], c.upper[2])) << "upper quad";
        EXPECT_TRUE(rgbIs(png.at(284, 294), c.lower[0], c.lower[1], c.lower[2])) << "lower quad";
        EXPECT_TRUE(rgbIs(png.at(468, 249), c.right[0], c.right[1], c.right[2])) << "back-facing quad";
    }
    std::remove((folder + "/green.tga").c_str());
    rmdir(folder.c_str());
}

TEST_F(KsfRenderTest, SceneWithoutCameraTrackIsAFailure) {
    for (bool noTarget : {true, false}) {
        SCOPED_TRACE(noTarget ? "no target keys" : "no position keys");
        Scene scene = testScene();
        if (noTarget) {
            scene.targetKeys.clear();
            scene.targetKeyCount = 0;
        } else {
            scene.positionKeys.clear();
            scene.positionKeyCount = 0;
        }
        ASSERT_TRUE(saveScene(scene, scenePath.c_str()));
        ProgramRun run = runKsf({scenePath, "0", "-o", pngPath});
        EXPECT_EQ(run.exitCode, 1) << "no picture is not a success";
        EXPECT_NE(run.err.find(scenePath + ": scene has no camera animation"), std::string::npos) << run.err;
        EXPECT_FALSE(std::ifstream(pngPath).good()) << "no picture is written";
    }
}

TEST_F(KsfRenderTest, RefusesBadArgumentsAndReportsFailures) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"SCENE", "0"}, 2, "no output file"},
        {{"SCENE"}, 2, "no frame"},
        {{"SCENE", "zero", "-o", "PNG"}, 2, "finite number"},
        {{"SCENE", "0", "-o", "PNG", "--size", "0x480"}, 2, "--size"},
        {{"SCENE", "0", "-o", "PNG", "--size", "640"}, 2, "--size"},
        {{"SCENE", "0", "-o", "PNG", "--size", "640x480x2"}, 2, "--size"},
        {{"SCENE", "0", "-o", "PNG", "--style", "256"}, 2, "--style"},
        {{"SCENE", "0", "-o", "PNG", "--tint", "nan"}, 2, "--tint"},
        {{"SCENE", "0", "-o", "PNG", "--shade"}, 2, "shade"},
        {{"SCENE", "0", "extra", "-o", "PNG"}, 2, "unexpected argument"},
        {{"SCENE", "0", "-o", "/nonexistent-folder/out.png"},
         1,
         "ksf: /nonexistent-folder/out.png: No such file or directory\n"},
        {{"SCENE", "0", "-o", "/dev/full"}, 1, "ksf: /dev/full: No space left on device\n"},
        {{"/nonexistent-folder/scene.ksf", "0", "-o", "PNG"}, 217, "File not found"}, // on standard output
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(a == "SCENE" ? scenePath : a == "PNG" ? pngPath : a);
        SCOPED_TRACE(c.message);
        ProgramRun run = runKsf(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE((run.err + run.out).find(c.message), std::string::npos) << run.err << run.out;
        EXPECT_FALSE(std::ifstream(pngPath).good());
    }
}

// The example scene that the README's ksf commands are tried on: every command takes it.
TEST(KsfDemoScene, EveryCommandTakesTheExampleScene) {
    TempFolder folder;
    const std::string scene = folder.path + "/example.ksf", textures = folder.path + "/texture",
                      png = folder.path + "/frame.png", plain = folder.path + "/plain.png";
    ProgramRun made = runProgram(KSF_PATH, {"demo-scene", scene, "--textures", textures});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out + made.err, "");
    Png checker;
    ASSERT_TRUE(decodePng(textures + "/checker.png", checker));
    EXPECT_EQ(checker.width, 64);

    // A scene the engine loads as it is: camera tracks usable, the flight ending where it began.
    Scene loaded{};
    SceneReadError error{};
    ASSERT_TRUE(readSceneFile(loaded, scene.c_str(), error));
    EXPECT_EQ(loaded.objectCount, 3);
    EXPECT_EQ(loaded.materialCount, 3);
    EXPECT_EQ(loaded.frameCount, 300);
    prepareCameraTracks(loaded);
    ASSERT_TRUE(cameraTracksUsable(loaded));
    Vec3 start{}, end{}, target{};
    evaluateCameraTrack(start, target, loaded, 0);
    evaluateCameraTrack(end, target, loaded, 300);
    EXPECT_NEAR(start.x, end.x, 1e-4f);
    EXPECT_NEAR(start.y, end.y, 1e-4f);

    ProgramRun info = runProgram(KSF_PATH, {"info", scene, "--object", "1", "--show", "all"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Cube"), std::string::npos) << info.out;
    ProgramRun camera = runProgram(KSF_PATH, {"camera", scene, "0", "150", "300"});
    EXPECT_EQ(camera.exitCode, 0) << camera.err;
    EXPECT_EQ(std::count(camera.out.begin(), camera.out.end(), '\n'), 3) << camera.out;

    // Frame 0 at the default 640 x 480: the cube in the middle of the band, the ground below it
    // textured from the folder (grey squares), and drawn differently without the textures.
    ProgramRun render = runProgram(KSF_PATH, {"render", scene, "0", "-o", png, "--textures", textures});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    ProgramRun untextured = runProgram(KSF_PATH, {"render", scene, "0", "-o", plain});
    ASSERT_EQ(untextured.exitCode, 0) << untextured.err;
    Png frame, plainFrame;
    ASSERT_TRUE(decodePng(png, frame));
    ASSERT_TRUE(decodePng(plain, plainFrame));
    const uint8_t* cube = frame.at(320, 245);
    EXPECT_GT(cube[0] + cube[1] + cube[2], 200) << "the cube";
    const uint8_t* ground = frame.at(320, 400);
    EXPECT_GT(ground[0], 40);
    EXPECT_NEAR(ground[0], ground[1], 2) << "a grey square";
    EXPECT_NE(std::vector<uint8_t>(ground, ground + 3),
              std::vector<uint8_t>(plainFrame.at(320, 400), plainFrame.at(320, 400) + 3));
}

TEST(KsfDemoScene, RefusesBadArgumentsAndReportsFailures) {
    TempFolder folder;
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"demo-scene"}, 2, "no output file"},
        {{"demo-scene", "a.ksf", "b.ksf"}, 2, "demo-scene: unexpected argument 'b.ksf'"},
        {{"demo-scene", "a.ksf", "--textures"}, 2, "--textures"},
        {{"demo-scene", "a.ksf", "--size", "1x1"}, 2, "size"},
        {{"demo-scene", "/nonexistent-folder/a.ksf"},
         1,
         "ksf: /nonexistent-folder/a.ksf: No such file or directory\n"},
        {{"demo-scene", "DIR/a.ksf", "--textures", "/nonexistent-folder/texture"},
         1,
         "ksf: /nonexistent-folder/texture: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(a.rfind("DIR/", 0) == 0 ? folder.path + a.substr(3) : a);
        SCOPED_TRACE(c.message);
        ProgramRun run = runProgram(KSF_PATH, args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace
