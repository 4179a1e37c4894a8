// ksf demo-scene: writes a small example scene to try the other commands on: a textured ground, a
// cube with a colour per corner, an additive pyramid, and a camera that flies once around them.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "engine/scenebuild.h"
#include "tools/common/args.h"
#include "tools/common/imagewrite.h"
#include "tools/ksf/commands.h"

namespace {

const int32_t FLIGHT_FRAMES = 300; // the scene's length in demo frames
const int32_t FLIGHT_KEYS = 7;     // position keys, the last where the first was
const float FLIGHT_RADIUS = 9.0f;  // scene units from the z axis
const char* const GROUND_TEXTURE = "checker.png";
const int CHECKER_SIZE = 64; // pixels a side, 8 x 8 squares

SceneObject makeObject(const char* name, Vec3 center, int32_t materialIndex, std::vector<Vec3> vertices,
                       std::vector<Face> faces) {
    SceneObject object{};
    setName(object.name, name);
    object.center = center;
    object.materialIndex = materialIndex;
    object.visible = 1;
    object.vertices = std::move(vertices);
    object.faces = std::move(faces);
    setCountsFromArrays(object);
    return object;
}

// Colours per corner through a colour face for every face, the same corners as the face itself.
void colorCorners(SceneObject& object, std::vector<Vec3> colors) {
    object.hasFaceColor = 1;
    object.colorVertices = std::move(colors);
    object.colorFaces = object.faces;
    setCountsFromArrays(object);
}

// A square of 12 x 12 units on the plane z = 0, front face up, textured 0..1 (the material repeats
// the texture).
SceneObject makeGround() {
    SceneObject ground = makeObject("Ground", {0, 0, 0}, 1, {{-6, -6, 0}, {6, -6, 0}, {6, 6, 0}, {-6, 6, 0}},
                                    {{0, 1, 2}, {0, 2, 3}});
    ground.hasTexture = 1;
    ground.textureVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ground.textureFaces = ground.faces;
    setCountsFromArrays(ground);
    return ground;
}

// A closed cube of side 2 standing on the ground, fronts counter-clockwise seen from outside; each
// corner's colour is its position in the cube as red, green, blue.
SceneObject makeCube() {
    std::vector<Vec3> corners, colors;
    for (int i = 0; i < 8; ++i) {
        float x = (i & 1) ? 1.0f : 0.0f, y = (i & 2) ? 1.0f : 0.0f, z = (i & 4) ? 1.0f : 0.0f;
        corners.push_back({2 * x - 1, 2 * y - 1, 2 * z});
        colors.push_back({0.2f + 0.8f * x, 0.2f + 0.8f * y, 0.2f + 0.8f * z});
    }
    SceneObject cube = makeObject("Cube", {0, 0, 1}, 0, corners,
                                  {{0, 2, 3},
                                   {0, 3, 1}, // bottom (z = 0), facing down
                                   {4, 5, 7},
                                   {4, 7, 6}, // top
                                   {0, 1, 5},
                                   {0, 5, 4}, // y = -1
                                   {2, 6, 7},
                                   {2, 7, 3}, // y = +1
                                   {0, 4, 6},
                                   {0, 6, 2}, // x = -1
                                   {1, 3, 7},
                                   {1, 7, 5}}); // x = +1
    colorCorners(cube, colors);
    return cube;
}

// A four-sided pyramid beside the cube, drawn in the additive pass: it glows over what is behind.
SceneObject makePyramid() {
    SceneObject pyramid =
        makeObject("Pyramid", {3, 3, 0}, 2, {{2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}, {3, 3, 2.5f}},
                   {{0, 3, 2}, {0, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
    colorCorners(
        pyramid,
        {{1.0f, 0.6f, 0.1f}, {1.0f, 0.6f, 0.1f}, {1.0f, 0.6f, 0.1f}, {1.0f, 0.6f, 0.1f}, {1.0f, 0.9f, 0.5f}});
    return pyramid;
}

Scene makeDemoScene() {
    Scene scene{};
    scene.versionMajor = 1;
    setName(scene.name, "Example flight");
    scene.frameDivisor = 1;
    scene.backgroundColor = {0.05f, 0.07f, 0.15f};
    scene.hasMaterials = 1;
    scene.materials = {makeMaterial("", 0.0f, 1.0f), makeMaterial(GROUND_TEXTURE, 0.0f, 6.0f),
                       makeMaterial("", 0.8f, 1.0f)};
    scene.objects = {makeGround(), makeCube(), makePyramid()};
    scene.frameCount = FLIGHT_FRAMES;
    scene.fieldOfView = 0.9f; // radians, about 52 degrees
    scene.nearPlane = 0.1f;
    scene.farPlane = 100.0f;

    // Once around the z axis, rising and sinking, looking at the cube and then past it.
    for (int32_t i = 0; i < FLIGHT_KEYS; ++i) {
        double angle = 2.0 * M_PI * i / (FLIGHT_KEYS - 1);
        float height = i % 2 == 0 ? 4.0f : 2.5f;
        int32_t frame = FLIGHT_FRAMES * i / (FLIGHT_KEYS - 1);
        scene.positionKeys.push_back({static_cast<float>(FLIGHT_RADIUS * std::cos(angle)),
                                      static_cast<float>(FLIGHT_RADIUS * std::sin(angle)), height, frame});
    }
    scene.targetKeys = {{0, 0, 1, 0}, {1.5f, 1.5f, 1, FLIGHT_FRAMES / 2}, {0, 0, 1, FLIGHT_FRAMES}};
    setSceneCounts(scene);
    return scene;
}

// The ground's texture: 8 x 8 squares of two greys, RGB.
std::vector<uint8_t> makeChecker() {
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(CHECKER_SIZE) * CHECKER_SIZE * 3);
    for (int y = 0; y < CHECKER_SIZE; ++y)
        for (int x = 0; x < CHECKER_SIZE; ++x) {
            bool light = ((x / 8) + (y / 8)) % 2 == 0;
            uint8_t v = light ? 200 : 70;
            rgb.insert(rgb.end(), {v, v, static_cast<uint8_t>(light ? 210 : 90)});
        }
    return rgb;
}

} // namespace

int runDemoScene(int argc, char** argv) {
    ParsedArgs args{};
    int exitCode = 0;
    if (!startCommand(argc, argv, commandOptions("demo-scene"), {"output file"}, false, args, exitCode))
        return exitCode;
    const char* output = args.positional[0];
    const char* textureFolder = nullptr;
    for (const auto& option : args.options)
        if (option.first == "textures") textureFolder = option.second;
    if (textureFolder && !*textureFolder) return usageError("demo-scene: --textures needs a folder");

    if (!saveScene(makeDemoScene(), output))
        return toolError(std::string(output) + ": " + std::strerror(errno));
    if (textureFolder) {
        if (mkdir(textureFolder, 0777) != 0 && errno != EEXIST)
            return toolError(std::string(textureFolder) + ": " + std::strerror(errno));
        std::string path = std::string(textureFolder) + "/" + GROUND_TEXTURE;
        std::vector<uint8_t> checker = makeChecker();
        std::string error;
        if (!writePng(path.c_str(), CHECKER_SIZE, CHECKER_SIZE, 3, checker.data(), false, &error))
            return toolError(path + ": " + error);
    }
    return 0;
}
