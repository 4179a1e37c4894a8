// ksf import end to end: glTF and OBJ models written by the test, imported with the built tool, the
// scene files read back and drawn with ksf render.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/scene.h"
#include "tests/ksf/model_fixtures.h"
#include "tests/support/process_support.h"
#include "tests/textures/fixtures.h"
#include "textures/imagelib.h"

namespace {

ProgramRun runKsf(const std::vector<std::string>& args) {
    return runProgram(KSF_PATH, args);
}

Vec3 normalOf(const SceneObject& object, const Face& f) {
    const Vec3 &a = object.vertices[f.a], &b = object.vertices[f.b], &c = object.vertices[f.c];
    const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    return Vec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

float length(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
Vec3 minus(const Vec3& a, const Vec3& b) {
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// The corner positions of every face, in face order: what the object looks like, whatever its indexes.
std::vector<Vec3> faceCorners(const SceneObject& object) {
    std::vector<Vec3> corners;
    for (const Face& f : object.faces)
        for (int32_t i : {f.a, f.b, f.c}) corners.push_back(object.vertices[static_cast<size_t>(i)]);
    return corners;
}

const SceneObject* findObject(const Scene& scene, const std::string& name) {
    for (const SceneObject& object : scene.objects)
        if (nameToString(object.name) == name) return &object;
    return nullptr;
}

// The PNG that ksf render wrote, rows top-down.
struct Frame {
    TxImage* image = nullptr;
    explicit Frame(const std::string& path) {
        txHFlip(0);
        image = txLoad(0, path.c_str(), 0);
    }
    ~Frame() { txFree(image); }
    const uint8_t* at(int x, int yFromTop) const {
        return image->pixels + (static_cast<size_t>(yFromTop) * image->width + x) * 4;
    }
};

void expectColour(const Frame& frame, int x, int y, int r, int g, int b, const char* what) {
    const uint8_t* p = frame.at(x, y);
    const int tolerance = 24; // JPEG and filtering
    EXPECT_NEAR(p[0], r, tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(p[1], g, tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(p[2], b, tolerance) << what << " at " << x << "," << y;
}

TEST(KsfImport, GltfMeshesMaterialsAndCamera) {
    TempFolder folder;
    const std::string model = writeTestGltf(folder.path);
    const std::string textures = folder.path + "/texture", output = folder.path + "/scene.ksf";
    ASSERT_TRUE(writeFileAt(textures + "/.keep", {}));
    ProgramRun run = runKsf({"import", model, "-o", output, "--texture-dir", textures});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");

    Scene scene{};
    SceneReadError error{};
    ASSERT_TRUE(readSceneFile(scene, output.c_str(), error));
    ASSERT_EQ(scene.objectCount, 2);
    EXPECT_EQ(nameToString(scene.name), "model");

    // The quad: its node's translation applied, y up turned into z up, faces towards the camera.
    const SceneObject* quad = findObject(scene, "Panel \xF5\xFB"); // "Panel őű" in Windows-1250
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->visible, 1);
    ASSERT_EQ(quad->faceCount, 2);
    const std::vector<Vec3> expectedCorners = {{0, 0, 0}, {2, 0, 0}, {2, 0, 1},
                                               {0, 0, 0}, {2, 0, 1}, {0, 0, 1}};
    const std::vector<Vec3> corners = faceCorners(*quad);
    ASSERT_EQ(corners.size(), expectedCorners.size());
    for (size_t i = 0; i < corners.size(); ++i)
        EXPECT_LT(length(minus(corners[i], expectedCorners[i])), 1e-6f) << "corner " << i;
    for (const Face& f : quad->faces) EXPECT_LT(normalOf(*quad, f).y, 0.0f) << "quad faces -y";
    EXPECT_NEAR(quad->center.x, 1.0f, 1e-6f);
    EXPECT_NEAR(quad->center.z, 0.5f, 1e-6f);

    // Colours and texture coordinates per corner; glTF's v runs down the image, ours up.
    ASSERT_EQ(quad->hasFaceColor, 1);
    ASSERT_EQ(quad->hasTexture, 1);
    const float expectedUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}; // (0,0,0), (2,0,0), (2,0,1), (0,0,1)
    for (size_t f = 0; f < 2; ++f) {
        const int32_t* corner = &quad->faces[f].a;
        const int32_t* colour = &quad->colorFaces[f].a;
        const int32_t* uv = &quad->textureFaces[f].a;
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = quad->vertices[static_cast<size_t>(corner[k])];
            const int which = p.x < 1 ? (p.z < 0.5f ? 0 : 3) : (p.z < 0.5f ? 1 : 2);
            const Vec3& c = quad->colorVertices[static_cast<size_t>(colour[k])];
            EXPECT_NEAR(c.x, TEST_GLTF_COLOURS[which][0], 1e-6f);
            EXPECT_NEAR(c.y, TEST_GLTF_COLOURS[which][1], 1e-6f);
            EXPECT_NEAR(c.z, TEST_GLTF_COLOURS[which][2], 1e-6f);
            const TexCoord& t = quad->textureVertices[static_cast<size_t>(uv[k])];
            EXPECT_NEAR(t.u, expectedUv[which][0], 1e-6f);
            EXPECT_NEAR(t.v, expectedUv[which][1], 1e-6f);
        }
    }

    // The triangle sits under a mirroring node: its face still turns counter-clockwise to the front.
    const SceneObject* glass = findObject(scene, "Glass");
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->visible, 0);
    ASSERT_EQ(glass->faceCount, 1);
    EXPECT_LT(normalOf(*glass, glass->faces[0]).y, 0.0f);
    EXPECT_NEAR(glass->center.x, -5.5f, 1e-6f);

    // Materials: the opaque quadrant image becomes a JPEG, the blended one with alpha a TGA.
    ASSERT_EQ(scene.hasMaterials, 1);
    ASSERT_EQ(scene.materialCount, 2);
    const Material& panel = scene.materials[static_cast<size_t>(quad->materialIndex)];
    const Material& glassMaterial = scene.materials[static_cast<size_t>(glass->materialIndex)];
    EXPECT_EQ(nameToString(panel.textureName), "quadrants.jpg");
    EXPECT_EQ(panel.hasAlpha, 0);
    EXPECT_EQ(+panel.additiveIntensity, 0.0f); // "+": a value, not a reference into the packed record
    EXPECT_EQ(+panel.uScale, 1.0f);
    EXPECT_EQ(+panel.vScale, 1.0f);
    EXPECT_EQ(nameToString(glassMaterial.textureName), "glass.tga");
    EXPECT_EQ(glassMaterial.hasAlpha, 1);
    EXPECT_FLOAT_EQ(+glassMaterial.additiveIntensity, 0.5f);
    EXPECT_EQ(namesIn(textures), (std::vector<std::string>{".keep", "glass.tga", "quadrants.jpg"}));
    txHFlip(0);
    TxImage* tga = txLoad(0, (textures + "/glass.tga").c_str(), 0);
    ASSERT_NE(tga, nullptr);
    EXPECT_EQ(tga->alpha, 1);
    EXPECT_EQ(tga->pixels[3], 0x40); // the glass picture's alpha survives
    txFree(tga);

    // Projection from the camera; the path within a small error of the animated one, on few keys.
    EXPECT_NEAR(scene.fieldOfView, TEST_GLTF_YFOV, 1e-6f);
    EXPECT_FLOAT_EQ(scene.nearPlane, 0.5f);
    EXPECT_FLOAT_EQ(scene.farPlane, 50.0f);
    const int frames = static_cast<int>(std::ceil(TEST_GLTF_SECONDS / 0.0335));
    EXPECT_EQ(scene.frameCount, frames);
    EXPECT_LT(scene.positionKeyCount, frames / 3);
    EXPECT_LT(scene.targetKeyCount, frames / 3);
    EXPECT_EQ(scene.positionKeys.front().frame, 0);
    EXPECT_EQ(scene.positionKeys.back().frame, frames);
    prepareCameraTracks(scene);
    for (int frame = 0; frame <= frames + 5; ++frame) {
        Vec3 position{}, target{}, expectedPosition{}, expectedDirection{};
        testGltfCamera(frame * 0.0335, expectedPosition, expectedDirection);
        evaluateCameraTrack(position, target, scene, static_cast<float>(frame));
        EXPECT_LT(length(minus(position, expectedPosition)), 0.009f) << "frame " << frame;
        const Vec3 look = minus(target, position);
        const float l = length(look);
        const Vec3 direction{look.x / l, look.y / l, look.z / l};
        EXPECT_LT(length(minus(direction, expectedDirection)), 0.003f) << "frame " << frame;
    }

    // Drawn as the demo draws it (culling on): the quadrants where the camera sees them.
    const std::string picture = folder.path + "/frame.png";
    ProgramRun render =
        runKsf({"render", output, "0", "-o", picture, "--size", "320x180", "--cull", "--textures", textures});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    Frame frame(picture);
    ASSERT_NE(frame.image, nullptr);
    // From (1, -3, 0.5) with a vertical field of 0.8 rad the quad spans x 89..231, y 55..125.
    expectColour(frame, 110, 70, 255, 0, 0, "top left, red");
    expectColour(frame, 210, 70, 0, 0, 255, "top right, blue");
    expectColour(frame, 110, 110, 0, 255, 0, "bottom left, green");
    expectColour(frame, 210, 110, 255, 255, 255, "bottom right, white");
    expectColour(frame, 40, 90, 0, 0, 0, "left of the quad");
    expectColour(frame, 160, 20, 0, 0, 0, "above the quad");
}

TEST(KsfImport, ObjWithMtlAndVertexColours) {
    TempFolder folder;
    const std::string model = writeTestObj(folder.path);
    const std::string textures = folder.path + "/texture", output = folder.path + "/obj.ksf";
    ASSERT_TRUE(writeFileAt(textures + "/.keep", {}));
    ProgramRun run = runKsf({"import", model, "-o", output, "--texture-dir", textures, "--scale", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    Scene scene{};
    SceneReadError error{};
    ASSERT_TRUE(readSceneFile(scene, output.c_str(), error));
    ASSERT_EQ(scene.objectCount, 1);
    const SceneObject& panel = scene.objects[0];
    EXPECT_EQ(nameToString(panel.name), "Panel");
    ASSERT_EQ(panel.faceCount, 2); // the quad, in two triangles
    for (const Face& f : panel.faces) EXPECT_LT(normalOf(panel, f).y, 0.0f);
    ASSERT_EQ(panel.hasFaceColor, 1);
    ASSERT_EQ(panel.hasTexture, 1);
    for (size_t f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = panel.vertices[static_cast<size_t>((&panel.faces[f].a)[k])];
            const Vec3& c = panel.colorVertices[static_cast<size_t>((&panel.colorFaces[f].a)[k])];
            const TexCoord& t = panel.textureVertices[static_cast<size_t>((&panel.textureFaces[f].a)[k])];
            // --scale 2: the quad is 4 x 2; OBJ's (u, v) come through unchanged.
            const int which = p.x < 2 ? (p.z < 1 ? 0 : 3) : (p.z < 1 ? 1 : 2);
            EXPECT_NEAR(c.x, TEST_GLTF_COLOURS[which][0], 1e-6f) << which;
            EXPECT_NEAR(c.y, TEST_GLTF_COLOURS[which][1], 1e-6f) << which;
            EXPECT_NEAR(c.z, TEST_GLTF_COLOURS[which][2], 1e-6f) << which;
            EXPECT_NEAR(t.u, which == 1 || which == 2 ? 1 : 0, 1e-6f);
            EXPECT_NEAR(t.v, which >= 2 ? 1 : 0, 1e-6f);
        }
    const Material& material = scene.materials[static_cast<size_t>(panel.materialIndex)];
    EXPECT_EQ(nameToString(material.textureName), "quadrants.jpg");
    EXPECT_FLOAT_EQ(+material.additiveIntensity, 0.75f);
    EXPECT_EQ(material.hasAlpha, 0);

    // No camera in the file: a still one that frames the scene, two keys a track.
    ASSERT_EQ(scene.positionKeyCount, 2);
    ASSERT_EQ(scene.targetKeyCount, 2);
    EXPECT_EQ(scene.positionKeys[0].x, scene.positionKeys[1].x);
    EXPECT_NEAR(scene.targetKeys[0].x, 2.0f, 1e-5f);
    EXPECT_NEAR(scene.targetKeys[0].z, 1.0f, 1e-5f);
    const std::string picture = folder.path + "/frame.png";
    ProgramRun render =
        runKsf({"render", output, "0", "-o", picture, "--size", "320x180", "--textures", textures});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    Frame frame(picture);
    ASSERT_NE(frame.image, nullptr);
    EXPECT_GT(frame.at(160, 90)[0] + frame.at(160, 90)[1] + frame.at(160, 90)[2], 60)
        << "the panel in the middle";
    expectColour(frame, 2, 2, 0, 0, 0, "corner");
    expectColour(frame, 317, 177, 0, 0, 0, "corner");
}

// Camera options: the frame time, the scene's length and the camera's scale.
TEST(KsfImport, CameraSamplingOptions) {
    TempFolder folder;
    const std::string model = writeTestGltf(folder.path);
    const std::string output = folder.path + "/scene.ksf";
    const struct {
        std::vector<std::string> options;
        int frameCount, lastKeyFrame;
        double frameSeconds;
        float scale;
    } cases[] = {
        {{"--fps", "60"}, 120, 120, 1.0 / 60, 1.0f},
        {{"--frames", "30"}, 30, 30, 0.0335, 1.0f},   // cut short: the camera stops where it is at 30
        {{"--frames", "500"}, 500, 60, 0.0335, 1.0f}, // longer: it rests after the animation
        {{"--scale", "0.5"}, 60, 60, 0.0335, 0.5f},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"import", model, "-o", output};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProgramRun run = runKsf(args);
        ASSERT_EQ(run.exitCode, 0) << c.options[0] << ": " << run.err;
        Scene scene{};
        SceneReadError error{};
        ASSERT_TRUE(readSceneFile(scene, output.c_str(), error));
        EXPECT_EQ(scene.frameCount, c.frameCount) << c.options[0];
        EXPECT_EQ(scene.positionKeys.back().frame, c.lastKeyFrame) << c.options[0];
        EXPECT_FLOAT_EQ(scene.nearPlane, 0.5f * c.scale) << c.options[0];
        prepareCameraTracks(scene);
        for (int frame = 0; frame <= c.lastKeyFrame; frame += 7) {
            Vec3 position{}, target{}, expected{}, direction{};
            testGltfCamera(frame * c.frameSeconds, expected, direction);
            evaluateCameraTrack(position, target, scene, static_cast<float>(frame));
            const Vec3 scaled{expected.x * c.scale, expected.y * c.scale, expected.z * c.scale};
            EXPECT_LT(length(minus(position, scaled)), 0.009f * c.scale)
                << c.options[0] << " frame " << frame;
        }
    }
}

// Texture paths in the file may point anywhere; only the model's own folder is read.
TEST(KsfImport, TexturePathsStayInTheModelsFolder) {
    TempFolder folder;
    const std::string modelFolder = folder.path + "/model";
    const Picture secret = makeQuadrantPicture(4, 4, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF);
    ASSERT_TRUE(writeFileAt(folder.path + "/secret.png", encodePng(secret, 3)));
    ASSERT_TRUE(writeFileAt(modelFolder + "/beside.png", encodePng(secret, 3)));
    const struct {
        std::string uri;
        std::string textureName; // "" = none
        const char* warning;
    } cases[] = {
        {"../secret.png", "", "leads out of the model's folder; not followed"},
        {"sub/../../secret.png", "", "leads out of the model's folder; not followed"},
        {folder.path + "/secret.png", "", "leads out of the model's folder; not followed"},
        {"/elsewhere/beside.png", "beside.jpg", "leads out of the model's folder; using 'beside.png'"},
        {"..\\\\beside.png", "beside.jpg", "using 'beside.png'"},
        {"missing.png", "", "cannot be read"},
        {"sub/./../beside.png", "beside.jpg", nullptr},
    };
    for (const auto& c : cases) {
        const std::string model = writeOneTextureGltf(modelFolder, c.uri);
        const std::string textures = folder.path + "/texture-" + std::to_string(&c - cases);
        ASSERT_TRUE(writeFileAt(textures + "/.keep", {}));
        const std::string output = folder.path + "/t.ksf";
        ProgramRun run = runKsf({"import", model, "-o", output, "--texture-dir", textures});
        ASSERT_EQ(run.exitCode, 0) << c.uri << ": " << run.err;
        if (c.warning) {
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << c.uri << ": " << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        } else {
            EXPECT_EQ(run.err, "") << c.uri;
        }
        Scene scene{};
        SceneReadError error{};
        ASSERT_TRUE(readSceneFile(scene, output.c_str(), error));
        EXPECT_EQ(nameToString(scene.materials[0].textureName), c.textureName) << c.uri;
        EXPECT_EQ(scene.objects[0].hasTexture, c.textureName.empty() ? 0 : 1) << c.uri;
        std::vector<std::string> expected = {".keep"};
        if (!c.textureName.empty()) expected.push_back(c.textureName);
        EXPECT_EQ(namesIn(textures), expected) << c.uri;
    }
}

// Names: UTF-8 into Windows-1250, "?" for what it lacks, 255 bytes at most, a warning for each.
TEST(KsfImport, NamesBecomeWindows1250) {
    TempFolder folder;
    const std::string longName(300, 'x');
    const struct {
        std::string name, stored;
        const char* warning;
    } cases[] = {
        {"T\xC3\xBCk\xC3\xB6r", "T\xFCk\xF6r", nullptr}, // "Tükör"
        {"Box \xE6\x97\xA5", "Box ?", "characters that Windows-1250 lacks"},
        {longName, std::string(255, 'x'), "cut to 255 bytes"},
    };
    for (const auto& c : cases) {
        const std::string model = writeNamedMeshGltf(folder.path, c.name);
        const std::string output = folder.path + "/n.ksf";
        ProgramRun run = runKsf({"import", model, "-o", output});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        if (c.warning)
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err, "");
        Scene scene{};
        SceneReadError error{};
        ASSERT_TRUE(readSceneFile(scene, output.c_str(), error));
        EXPECT_EQ(nameToString(scene.objects[0].name), c.stored);
    }
}

// Failures: one line naming the file, exit code 1, and nothing written.
TEST(KsfImport, FailuresLeaveNoFiles) {
    TempFolder folder;
    const std::string good = writeTestGltf(folder.path);
    const std::string garbage = folder.path + "/broken.gltf", empty = folder.path + "/empty.gltf",
                      points = folder.path + "/points.gltf", missing = folder.path + "/missing.gltf";
    ASSERT_TRUE(writeFileAt(garbage, {'{', '"', 'a', 's'}));
    ASSERT_TRUE(writeFileAt(empty, bytesOf(emptySceneGltf())));
    ASSERT_TRUE(writeFileAt(points, bytesOf(pointsOnlyGltf())));
    const std::string out = folder.path + "/out/scene.ksf";
    const std::string textures = folder.path + "/out/texture";
    ASSERT_TRUE(writeFileAt(folder.path + "/out/.keep", {}));
    const struct {
        std::vector<std::string> args;
        std::string file, reason; // the line is "ksf: FILE: ..." and holds reason
    } cases[] = {
        {{missing, "-o", out}, missing, ""},
        {{garbage, "-o", out}, garbage, ""},
        {{empty, "-o", out}, empty, "the file holds no meshes"},
        {{points, "-o", out}, points, "mesh 'Dots' has no faces"},
        {{good, "-o", folder.path + "/nowhere/scene.ksf"},
         folder.path + "/nowhere/scene.ksf",
         "cannot write the scene file: No such file or directory"},
        {{good, "-o", out, "--texture-dir", textures},
         textures + "/quadrants.jpg",
         "cannot write the texture"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"import"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runKsf(args);
        EXPECT_EQ(run.exitCode, 1) << c.file;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("ksf: " + c.file + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(namesIn(folder.path + "/out"), std::vector<std::string>{".keep"}) << c.file;
    }
    const std::vector<std::string> top = namesIn(folder.path);
    EXPECT_EQ(std::count(top.begin(), top.end(), "nowhere"), 0);

    for (const std::vector<std::string>& usage :
         std::vector<std::vector<std::string>>{{"import"},
                                               {"import", good},
                                               {"import", good, "-o", out, "--fps", "0"},
                                               {"import", good, "-o", out, "--frames", "-3"},
                                               {"import", good, "-o", out, "--scale", "0"},
                                               {"import", good, "-o", out, "extra"}}) {
        ProgramRun run = runKsf(usage);
        EXPECT_EQ(run.exitCode, 2) << usage.back();
        EXPECT_NE(run.err.find("usage: ksf"), std::string::npos);
    }
}

} // namespace
