// ksf import end to end: glTF and OBJ models written by the test, imported with the built tool, the
// scene files read back and drawn with ksf render.
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/scene.h"
#include "tests/ksf/model_fixtures.h"
#include "tests/support/process_support.h"
#include "tests/textures/fixtures.h"
#include "textures/imagelib.h"

namespace {

// Each test goes through this call, so ksf runs as a process of its own. The result carries its
// exit code and what it wrote to its output and error streams. The tests expect 0 for success, 1
// for an import that fails and 2 for wrong arguments.
ProgramRun runKsf(const std::vector<std::string>& args) {
    return runProgram(KSF_PATH, args);
}

// Cross product of the edges a to b and a to c, not normalised, so callers use only its direction.
// It points to the side from which a, b, c turn counter-clockwise. For (0,0,0), (2,0,0), (2,0,1)
// the edges are (2,0,0) and (2,0,1) and the result is (0,-2,0): the face looks towards -y.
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

// Compares the name as the scene file stores it, so a caller must pass Windows-1250 bytes. The
// first match wins. The result points into scene.objects and is good only while that scene lives
// unchanged; a name that isn't there gives null, which callers assert on before use.
const SceneObject* findObject(const Scene& scene, const std::string& name) {
    for (const SceneObject& object : scene.objects)
        if (nameToString(object.name) == name) return &object;
    return nullptr;
}

// The PNG that ksf render wrote, rows top-down.
struct Frame {
    TxImage* image = nullptr;
    // The flip setting takes no image, so it has to be set before the load; at() relies on the
    // first row in memory being the top one. A failed load leaves image null, and each test
    // asserts on that before it asks for a pixel. Frame owns the image, so it is handed on by
    // reference: a copy would free it a second time.
    explicit Frame(const std::string& path) {
        txHFlip(0);
        image = txLoad(0, path.c_str(), 0);
    }
    ~Frame() { txFree(image); }
    // Four bytes a pixel and no bounds check: x and yFromTop must lie within the picture. In a
    // frame 320 wide, (110, 70) is at byte (70 * 320 + 110) * 4 = 90040.
    const uint8_t* at(int x, int yFromTop) const {
        return image->pixels + (static_cast<size_t>(yFromTop) * image->width + x) * 4;
    }
};

// Compares red, green and blue and leaves the fourth byte alone. With a tolerance of 24 an
// expected 255 accepts 231 and up, and an expected 0 accepts up to 24. EXPECT rather than ASSERT
// lets one run report each channel and point that is off.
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
    // The empty file brings the texture folder into being before the import, which is why the
    // listing further down expects .keep beside the images.
    ASSERT_TRUE(writeFileAt(textures + "/.keep", {}));
    ProgramRun run = runKsf({"import", model, "-o", output, "--texture-dir", textures});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // An empty error stream means no warning either: the model's names fit Windows-1250 and its
    // images are found and take their own names.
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
    // Two triangles that share the diagonal from (0,0,0) to (2,0,1). Comparing positions lets the
    // import share or repeat vertices as it likes, but the order of the faces and the corner each
    // one starts with are fixed here.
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
        // Reads a, b and c as an array of three, which holds only while they stay neighbouring
        // int32_t fields in this order. Corner k of face f has an entry in each of the three face
        // lists, and each entry indexes a vertex list of its own: positions, colours or texture
        // coordinates.
        const int32_t* corner = &quad->faces[f].a;
        const int32_t* colour = &quad->colorFaces[f].a;
        const int32_t* uv = &quad->textureFaces[f].a;
        for (int k = 0; k < 3; ++k) {
            const Vec3& p = quad->vertices[static_cast<size_t>(corner[k])];
            // Finds the corner from its position, since the order of the stored vertices isn't
            // fixed. The limits 1 and 0.5 are the middle of the 2 x 1 quad, far from rounding
            // errors. (2,0,1) fails both tests and gives 2, the index of its row in both
            // TEST_GLTF_COLOURS and expectedUv.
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
    // Mirroring reverses the way a triangle turns. An import that moved the vertices but kept
    // their order would give a normal with positive y here, and culling would then drop the face.
    EXPECT_LT(normalOf(*glass, glass->faces[0]).y, 0.0f);
    EXPECT_NEAR(glass->center.x, -5.5f, 1e-6f);

    // Materials: the opaque quadrant image becomes a JPEG, the blended one with alpha a TGA.
    ASSERT_EQ(scene.hasMaterials, 1);
    ASSERT_EQ(scene.materialCount, 2);
    // Materials are reached through the objects that use them, so the checks don't depend on the
    // order in which the file stores them.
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
    // The list is complete and in byte order, where '.' comes before the letters. A leftover
    // temporary file or a second copy of an image would make it differ.
    EXPECT_EQ(namesIn(textures), (std::vector<std::string>{".keep", "glass.tga", "quadrants.jpg"}));
    txHFlip(0);
    TxImage* tga = txLoad(0, (textures + "/glass.tga").c_str(), 0);
    ASSERT_NE(tga, nullptr);
    // Only EXPECT is used between the load and txFree: a failing ASSERT would leave the test at
    // once and skip the release.
    EXPECT_EQ(tga->alpha, 1);
    EXPECT_EQ(tga->pixels[3], 0x40); // the glass picture's alpha survives
    txFree(tga);

    // Projection from the camera; the path within a small error of the animated one, on few keys.
    EXPECT_NEAR(scene.fieldOfView, TEST_GLTF_YFOV, 1e-6f);
    EXPECT_FLOAT_EQ(scene.nearPlane, 0.5f);
    EXPECT_FLOAT_EQ(scene.farPlane, 50.0f);
    // Rounded up so that the last frame reaches the animation's end: 2 seconds at 0.0335 s a frame
    // are 59.7, so 60 frames, the last at 2.01 s.
    const int frames = static_cast<int>(std::ceil(TEST_GLTF_SECONDS / 0.0335));
    EXPECT_EQ(scene.frameCount, frames);
    // Works together with the error bounds in the loop below. A key on each frame would follow the
    // path closely and a handful of keys could miss it, so the import has to pass both: for 60
    // frames, fewer than 20 keys a track.
    EXPECT_LT(scene.positionKeyCount, frames / 3);
    EXPECT_LT(scene.targetKeyCount, frames / 3);
    EXPECT_EQ(scene.positionKeys.front().frame, 0);
    EXPECT_EQ(scene.positionKeys.back().frame, frames);
    // Done before the first evaluateCameraTrack, and after the key checks above, which look at the
    // tracks as the file holds them.
    prepareCameraTracks(scene);
    // Goes five frames past the last key, where the camera has to rest in its final place.
    for (int frame = 0; frame <= frames + 5; ++frame) {
        Vec3 position{}, target{}, expectedPosition{}, expectedDirection{};
        testGltfCamera(frame * 0.0335, expectedPosition, expectedDirection);
        evaluateCameraTrack(position, target, scene, static_cast<float>(frame));
        EXPECT_LT(length(minus(position, expectedPosition)), 0.009f) << "frame " << frame;
        // How far away the target lies is up to the import, so only the direction towards it is
        // compared, at unit length. A difference of 0.003 is about 0.17 degrees. A target that
        // fell on the position would give NaN, which fails the comparison too.
        const Vec3 look = minus(target, position);
        const float l = length(look);
        const Vec3 direction{look.x / l, look.y / l, look.z / l};
        EXPECT_LT(length(minus(direction, expectedDirection)), 0.003f) << "frame " << frame;
    }

    // Drawn as the demo draws it (culling on): the quadrants where the camera sees them.
    const std::string picture = folder.path + "/frame.png";
    // With --cull a face that turns the wrong way isn't drawn, so the colour checks below also
    // prove the winding through the renderer and not just through normalOf.
    ProgramRun render =
        runKsf({"render", output, "0", "-o", picture, "--size", "320x180", "--cull", "--textures", textures});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    Frame frame(picture);
    ASSERT_NE(frame.image, nullptr);
    // From (1, -3, 0.5) with a vertical field of 0.8 rad the quad spans x 89..231, y 55..125.
    expectColour(frame, 110, 70, 255, 0, 0, "top left, red");
    // The span given above comes from the distance of 3: half the picture's height shows 3 *
    // tan(0.4) = 1.27 units in 90 rows, about 71 pixels a unit. The quad, 2 wide and 1 high, thus
    // reaches 71 pixels to each side of column 160 and 35 above and below row 90. The four points
    // keep about 15 pixels or more from its edges and from the lines between the colours, so
    // filtering can't mix in a neighbour.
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
            // The same walk over a, b and c as for the glTF quad, with the same need for adjacent
            // fields.
            const Vec3& p = panel.vertices[static_cast<size_t>((&panel.faces[f].a)[k])];
            const Vec3& c = panel.colorVertices[static_cast<size_t>((&panel.colorFaces[f].a)[k])];
            const TexCoord& t = panel.textureVertices[static_cast<size_t>((&panel.textureFaces[f].a)[k])];
            // --scale 2: the quad is 4 x 2; OBJ's (u, v) come through unchanged.
            const int which = p.x < 2 ? (p.z < 1 ? 0 : 3) : (p.z < 1 ? 1 : 2);
            EXPECT_NEAR(c.x, TEST_GLTF_COLOURS[which][0], 1e-6f) << which;
            EXPECT_NEAR(c.y, TEST_GLTF_COLOURS[which][1], 1e-6f) << which;
            EXPECT_NEAR(c.z, TEST_GLTF_COLOURS[which][2], 1e-6f) << which;
            // The corners count round from the lower left: 1 and 2 are the right-hand ones with u
            // = 1, 2 and 3 the upper ones with v = 1. The corner at (4, 2) is number 2 and has
            // both.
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
    // Exact equality, with no tolerance: a camera that stands still has the same number in both
    // keys.
    EXPECT_EQ(scene.positionKeys[0].x, scene.positionKeys[1].x);
    // The target is the middle of the scaled quad: half of 4 in x and half of 2 in z.
    EXPECT_NEAR(scene.targetKeys[0].x, 2.0f, 1e-5f);
    EXPECT_NEAR(scene.targetKeys[0].z, 1.0f, 1e-5f);
    const std::string picture = folder.path + "/frame.png";
    ProgramRun render =
        runKsf({"render", output, "0", "-o", picture, "--size", "320x180", "--textures", textures});
    ASSERT_EQ(render.exitCode, 0) << render.err;
    Frame frame(picture);
    ASSERT_NE(frame.image, nullptr);
    // The centre of the picture shows the middle of the panel, where the four colours meet, so no
    // single colour can be expected. A sum over 60 only says that it isn't background; pure red
    // alone gives 255.
    EXPECT_GT(frame.at(160, 90)[0] + frame.at(160, 90)[1] + frame.at(160, 90)[2], 60)
        << "the panel in the middle";
    // Two pixels in from opposite corners of the 320 x 180 picture. Black there means that the
    // camera stands back far enough to leave a margin round the panel.
    expectColour(frame, 2, 2, 0, 0, 0, "corner");
    expectColour(frame, 317, 177, 0, 0, 0, "corner");
}

// Camera options: the frame time, the scene's length and the camera's scale.
TEST(KsfImport, CameraSamplingOptions) {
    TempFolder folder;
    const std::string model = writeTestGltf(folder.path);
    const std::string output = folder.path + "/scene.ksf";
    // frameCount is the scene's length and lastKeyFrame the end of the camera's movement. At 60
    // frames a second the animation fills 120 frames, so it lasts 2 seconds, which makes 60 frames
    // at the default 0.0335 s. Asking for 30 cuts both values to 30; asking for 500 lengthens the
    // scene and leaves the last key at 60.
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
        // The first option also labels the failures below, so a case can't have an empty list.
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProgramRun run = runKsf(args);
        ASSERT_EQ(run.exitCode, 0) << c.options[0] << ": " << run.err;
        Scene scene{};
        SceneReadError error{};
        ASSERT_TRUE(readSceneFile(scene, output.c_str(), error));
        EXPECT_EQ(scene.frameCount, c.frameCount) << c.options[0];
        EXPECT_EQ(scene.positionKeys.back().frame, c.lastKeyFrame) << c.options[0];
        // The scale applies to the clipping distances as well as to the path: at 0.5 the near
        // plane moves from 0.5 to 0.25.
        EXPECT_FLOAT_EQ(scene.nearPlane, 0.5f * c.scale) << c.options[0];
        prepareCameraTracks(scene);
        // Each seventh frame is enough here, and the loop must end at the last key: with --frames
        // 30 the imported camera stops there while the model's animation goes on.
        for (int frame = 0; frame <= c.lastKeyFrame; frame += 7) {
            Vec3 position{}, target{}, expected{}, direction{};
            testGltfCamera(frame * c.frameSeconds, expected, direction);
            evaluateCameraTrack(position, target, scene, static_cast<float>(frame));
            // The tolerance shrinks with the path, to 0.0045 at scale 0.5, so a smaller scene is
            // held to the same relative precision.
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
    // A readable image really lies where the outward paths lead. A case that ends without a
    // texture therefore shows a refusal and not a missing file.
    ASSERT_TRUE(writeFileAt(folder.path + "/secret.png", encodePng(secret, 3)));
    ASSERT_TRUE(writeFileAt(modelFolder + "/beside.png", encodePng(secret, 3)));
    // A path that leads out is cut to its last part, which is then looked for beside the model.
    // beside.png is there and gets used with a warning; secret.png isn't, so the material stays
    // without a texture. The last path has ".." in it but never leaves the folder, so it passes
    // without a word.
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
        // The distance from the start of the array is the case's number, which works because c is
        // a reference into cases and not a copy. Each case gets a texture folder of its own, so
        // the listing below shows only what this import wrote.
        const std::string textures = folder.path + "/texture-" + std::to_string(&c - cases);
        ASSERT_TRUE(writeFileAt(textures + "/.keep", {}));
        const std::string output = folder.path + "/t.ksf";
        ProgramRun run = runKsf({"import", model, "-o", output, "--texture-dir", textures});
        ASSERT_EQ(run.exitCode, 0) << c.uri << ": " << run.err;
        if (c.warning) {
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << c.uri << ": " << run.err;
            // The first line break must also be the last character. On an empty string both sides
            // would be npos and the comparison would hold, so it counts only together with the
            // check for the warning before it.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        } else {
            EXPECT_EQ(run.err, "") << c.uri;
        }
        Scene scene{};
        SceneReadError error{};
        ASSERT_TRUE(readSceneFile(scene, output.c_str(), error));
        EXPECT_EQ(nameToString(scene.materials[0].textureName), c.textureName) << c.uri;
        // Without a usable image the object loses its texture coordinates too, while its material
        // stays, with an empty texture name.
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
    // The limit of 255 counts stored bytes. In the second case three bytes of UTF-8 are one
    // character and become a single "?". When adding names, mind that C++ takes each hex digit
    // that follows \x into the escape: the k and r here end it, but an a or e would not.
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
    // JSON that breaks off inside a string.
    ASSERT_TRUE(writeFileAt(garbage, {'{', '"', 'a', 's'}));
    ASSERT_TRUE(writeFileAt(empty, bytesOf(emptySceneGltf())));
    ASSERT_TRUE(writeFileAt(points, bytesOf(pointsOnlyGltf())));
    const std::string out = folder.path + "/out/scene.ksf";
    ASSERT_TRUE(writeFileAt(folder.path + "/out/.keep", {}));
    // An empty reason is found in any text, so the first two cases fix only the form of the line
    // and not its wording. In the last three the model is good and the output path is at fault:
    // .keep is a regular file and can't serve as a folder. The file named is then the folder that
    // couldn't be made, not the scene below it.
    const struct {
        std::vector<std::string> args;
        std::string file, reason; // the line is "ksf: FILE: ..." and holds reason
    } cases[] = {
        {{missing, "-o", out}, missing, ""},
        {{garbage, "-o", out}, garbage, ""},
        {{empty, "-o", out}, empty, "the file holds no meshes"},
        {{points, "-o", out}, points, "mesh 'Dots' has no faces"},
        // A file or a folder in the way of what is written.
        {{good, "-o", folder.path + "/out/.keep/scene.ksf"},
         folder.path + "/out/.keep",
         "cannot make the scene file's folder: Not a directory"},
        {{good, "-o", out, "--texture-dir", folder.path + "/out/.keep/texture"},
         folder.path + "/out/.keep/texture",
         "cannot make the texture folder: Not a directory"},
        {{good, "-o", folder.path + "/out"},
         folder.path + "/out",
         "cannot write the scene file: Is a directory"},
    };
    // Taken after the models and the out folder are written, so that the same listing after the
    // loop shows whether any import left something behind.
    const std::vector<std::string> before = namesIn(folder.path);
    for (const auto& c : cases) {
        std::vector<std::string> args = {"import"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runKsf(args);
        EXPECT_EQ(run.exitCode, 1) << c.file;
        EXPECT_EQ(run.out, "");
        // rfind with position 0 can match only at the start, so this asks whether the line begins
        // with the prefix.
        EXPECT_EQ(run.err.rfind("ksf: " + c.file + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_EQ(namesIn(folder.path + "/out"), std::vector<std::string>{".keep"}) << c.file;
    }
    EXPECT_EQ(namesIn(folder.path), before);

    // Wrong arguments are told apart from failed imports by exit code 2 and the usage text. Where
    // a model is given it is the good one, so only the arguments can be the cause.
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

// Nothing outside the model's folder is read: not a buffer, not a material library, whatever
// path the file gives and whatever link lies on the way.
TEST(KsfImport, NothingOutsideTheModelsFolderIsRead) {
    TempFolder folder;
    const std::string model = folder.path + "/model", out = folder.path + "/out/scene.ksf";
    ASSERT_TRUE(writeFileAt(folder.path + "/secret.bin", triangleBuffer())); // would import fine
    ASSERT_TRUE(writeFileAt(folder.path + "/secret.mtl", bytesOf("newmtl Glow\nKe 0.5 0.5 0.5\n")));
    ASSERT_TRUE(writeFileAt(model + "/buffer.bin", triangleBuffer()));
    ASSERT_TRUE(writeFileAt(folder.path + "/out/.keep", {}));
    // The target of a link is resolved from the link's own folder, so this leads to secret.bin one
    // level up. The name link.bin itself looks harmless; only following the link shows that it
    // leaves the folder.
    ASSERT_EQ(symlink("../secret.bin", (model + "/link.bin").c_str()), 0);
    // The geometry is complete without the library, so the import succeeds with a warning. Had
    // secret.mtl been read, the glow of its material would show as an additive intensity above 0
    // in the check at the end.
    ASSERT_TRUE(
        writeFileAt(model + "/outside.obj",
                    bytesOf("mtllib ../secret.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Glow\nf 1 2 3\n")));
    // The models are written while this table is built, so all of them exist before the first
    // import. A mesh can't do without its buffer, hence exit code 1, but it can do without a
    // material library. A null warning means here that the message isn't checked, not that there
    // must be none.
    const struct {
        std::string model;
        int exitCode;
        const char* warning;
    } cases[] = {
        {writeBufferGltf(model, "beside.gltf", "buffer.bin"), 0, nullptr},
        {writeBufferGltf(model + "/sub", "m.gltf", "../../secret.bin"), 1,
         "leads out of the model's folder; not followed"},
        {writeBufferGltf(model, "up.gltf", "../secret.bin"), 1,
         "leads out of the model's folder; not followed"},
        {writeBufferGltf(model, "link.gltf", "link.bin"), 1,
         "cannot be read: leads out of the model's folder"},
        {writeBufferGltf(model, "absolute.gltf", folder.path + "/secret.bin"), 1, nullptr},
        {model + "/outside.obj", 0, "leads out of the model's folder; not followed"},
    };
    for (const auto& c : cases) {
        // Clears the scene of an earlier case, so that a failing import can be held to an empty
        // folder and a successful one is read from its own output. Nothing is there the first
        // time, and the result is ignored.
        std::remove(out.c_str());
        ProgramRun run = runKsf({"import", c.model, "-o", out});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.model << ": " << run.err;
        if (c.warning) {
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << c.model << ": " << run.err;
        }
        if (c.exitCode != 0) {
            EXPECT_EQ(namesIn(folder.path + "/out"), std::vector<std::string>{".keep"}) << c.model;
            continue;
        }
        Scene scene{};
        SceneReadError error{};
        ASSERT_TRUE(readSceneFile(scene, out.c_str(), error)) << c.model;
        for (const Material& material : scene.materials)
            EXPECT_EQ(+material.additiveIntensity, 0.0f) << c.model << ": the material came from outside";
    }
}

// A FIFO where the model, a buffer, a material library or an image should be is refused at
// once: the import ends (the guard releases a reader that waits and the case fails).
TEST(KsfImport, FifosNeverHang) {
    TempFolder folder;
    const std::string out = folder.path + "/scene.ksf";
    // Opening a FIFO to read waits until someone opens it to write, so an import that simply
    // opened one of these would never end. The guards stay alive for the whole test and each
    // covers one kind of input.
    FifoGuard model(folder.path + "/fifo.gltf"), buffer(folder.path + "/fifo.bin"),
        library(folder.path + "/fifo.mtl"), image(folder.path + "/fifo.png");
    ASSERT_TRUE(writeFileAt(folder.path + "/fifo-mtl.obj",
                            bytesOf("mtllib fifo.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")));
    const struct {
        std::string model;
        // A reference, so that the loop sees the state of the live guard after the import and not
        // a copy made with the table.
        const FifoGuard& fifo;
        int exitCode;
        const char* message;
    } cases[] = {
        {model.path, model, 1, "cannot read the model: not a regular file"},
        {writeBufferGltf(folder.path, "buffer.gltf", "fifo.bin"), buffer, 1,
         "cannot be read: not a regular file"},
        {folder.path + "/fifo-mtl.obj", library, 0, "cannot be read: not a regular file"},
        {writeOneTextureGltf(folder.path, "fifo.png"), image, 0,
         "texture 'fifo.png' cannot be read: not a regular file"},
    };
    for (const auto& c : cases) {
        ProgramRun run = runKsf({"import", c.model, "-o", out});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.model << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.model << ": " << run.err;
        // The exit code alone isn't enough: an import that waited and was then released could
        // still end with the expected one.
        EXPECT_FALSE(c.fifo.released) << c.model << ": the import waited for a writer";
    }
}

// Models that crash assimp or exhaust it fail with a reason, exit code 1 and nothing written;
// one that assimp reads with a null node in its tree imports.
TEST(KsfImport, ModelsThatBreakTheReader) {
    TempFolder folder;
    const std::string out = folder.path + "/out/scene.ksf", textures = folder.path + "/out/texture";
    ASSERT_TRUE(writeFileAt(folder.path + "/out/.keep", {}));
    ASSERT_TRUE(writeFileAt(folder.path + "/deep.gltf", bytesOf(deepGltf(18000))));
    // The second line promises 353535235358 vertices and only two follow, so room made by that
    // count is more than there is memory for.
    ASSERT_TRUE(writeFileAt(folder.path + "/huge.off",
                            bytesOf("OFF\n353535235358 6 0\n-0.5 -0.5 0.5\n0.5 -0.5 0.5\n")));
    ASSERT_TRUE(writeFileAt(folder.path + "/groups.raw",
                            bytesOf("Left\n1 0 0 0 0 0 2 0 0 0 2 0\n0 1 0 0 0 1 2 0 1 0 2 1\n\n\nRight\n"
                                    "0 0 1 5 0 0 7 0 0 5 2 0\n")));
    // What follows "assimp crashed: " is left open. Reading happens in a child process, as
    // SignalsWhileTheModelIsRead relies on, so ksf outlives a crash there and can still report it
    // and exit with 1.
    const struct {
        std::string model;
        int exitCode;
        const char* message;
    } cases[] = {
        {folder.path + "/deep.gltf", 1, "the model could not be read (assimp crashed: "},
        {folder.path + "/huge.off", 1, "the model could not be read (assimp ran out of memory)"},
        {folder.path + "/groups.raw", 0, "A node of the scene-graph is nullptr; read without it"},
    };
    for (const auto& c : cases) {
        ProgramRun run = runKsf({"import", c.model, "-o", out, "--texture-dir", textures});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.model << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.model << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        // Only the successful case writes a scene and a texture folder. Both are checked and then
        // removed, so the listing after this block can expect the same for each case.
        if (c.exitCode == 0) {
            Scene scene{};
            SceneReadError error{};
            ASSERT_TRUE(readSceneFile(scene, out.c_str(), error)) << c.model;
            EXPECT_GE(scene.objectCount, 1) << c.model;
            std::remove(out.c_str());
            removeTempDir(textures); // made for the import, which has no images to write into it
        }
        EXPECT_EQ(namesIn(folder.path + "/out"), std::vector<std::string>{".keep"}) << c.model;
    }
}

// A camera animation longer than can be sampled is refused unless --frames takes its start.
TEST(KsfImport, LongCameraAnimations) {
    TempFolder folder;
    const std::string out = folder.path + "/scene.ksf";
    // 100 seconds at 0.0335 s a frame are 2985.07, rounded up to 2986. A billion seconds would be
    // almost 30 thousand million frames, far over the limit of 1000000, but with --frames only the
    // first 500 are sampled.
    const struct {
        double seconds;
        std::vector<std::string> options;
        int exitCode, frameCount;
    } cases[] = {
        {100, {}, 0, 2986},
        {1e9, {}, 1, 0},
        {1e9, {"--frames", "500"}, 0, 500},
    };
    for (const auto& c : cases) {
        // The refused case expects the model alone in the folder, so the scene of the case before
        // it has to go first.
        std::remove(out.c_str());
        std::vector<std::string> args = {"import", writeLongCameraGltf(folder.path, c.seconds), "-o", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProgramRun run = runKsf(args);
        ASSERT_EQ(run.exitCode, c.exitCode) << c.seconds << ": " << run.err;
        if (c.exitCode != 0) {
            EXPECT_NE(run.err.find("s: more than the 1000000 frames that are sampled"), std::string::npos)
                << run.err;
            EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"long.gltf"});
            continue;
        }
        Scene scene{};
        SceneReadError error{};
        ASSERT_TRUE(readSceneFile(scene, out.c_str(), error));
        EXPECT_EQ(scene.frameCount, c.frameCount) << c.seconds;
        EXPECT_GE(scene.positionKeyCount, 2) << c.seconds;
        EXPECT_TRUE(cameraTracksUsable(scene)) << c.seconds;
    }
}

// The process ids of pid's children.
std::vector<pid_t> childrenOf(pid_t pid) {
    // Linux lists here the children started by the process's main thread, as ids with a space
    // after each; no children give an empty list.
    std::vector<pid_t> children;
    const std::string list =
        readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    // For "812 815 " the pieces 0..3 and 4..7 give 812 and 815, then at is 8, the length, and the
    // loop ends. Empty pieces are skipped, and an id without a space after it runs to the end of
    // the text.
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find(' ', at);
        if (end == std::string::npos) end = list.size();
        if (end > at) children.push_back(static_cast<pid_t>(std::stoi(list.substr(at, end - at))));
        at = end + 1;
    }
    return children;
}

// A stop signal while assimp reads: ksf ends by it at once, its reading process with it, and
// nothing is written.
TEST(KsfImport, SignalsWhileTheModelIsRead) {
    TempFolder folder;
    // An OBJ that takes assimp a few seconds.
    std::string obj;
    const int side = 500;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) obj += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            // OBJ counts vertices from 1, so the cell at x = 0, y = 0 starts with 1 and goes round
            // 1, 2, 502, 501. The loops stop one short of the side, which makes the last index
            // used 250000, exactly the number of vertices.
            const int a = y * side + x + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                   std::to_string(a + side + 1) + " " + std::to_string(a + side) + "\n";
        }
    ASSERT_TRUE(writeFileAt(folder.path + "/big.obj", bytesOf(obj)));
    const std::string out = folder.path + "/scene.ksf";
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const pid_t ksf = startProgram(KSF_PATH, {"import", folder.path + "/big.obj", "-o", out});
        // Must stop the test on failure: given 0 or -1, the kill below would reach the test's own
        // process group or every process it may signal.
        ASSERT_GT(ksf, 0);
        std::vector<pid_t> reader;
        // Waits up to 2.5 seconds for the reading process to appear, since a signal sent earlier
        // would not test an import in the middle of reading. The model has to be large enough to
        // be still in work when the child is seen.
        for (int i = 0; i < 500 && reader.empty(); ++i) {
            reader = childrenOf(ksf);
            if (reader.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(reader.size(), 1u) << "no reading process";
        // Goes to ksf alone and not to its child, so the end of the reading process has to be
        // ksf's doing.
        kill(ksf, signal);
        const int status = waitForProgram(ksf, 5);
        EXPECT_NE(status, -1) << strsignal(signal) << ": ksf did not end";
        // ksf must die by the signal itself. An ordinary exit, whatever its code, fails here,
        // because whoever started ksf could not tell from it that a signal ended it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal) << ": " << status;
        // Signal 0 sends nothing and only asks whether the process exists. One that has ended but
        // hasn't been waited for still counts as existing, so the reader has to be collected too
        // by the time ksf is gone.
        EXPECT_NE(kill(reader[0], 0), 0) << strsignal(signal) << ": the reading process lives on";
        EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"big.obj"}) << strsignal(signal);
    }
}

// What the import writes never costs a file that was there: an image of the same name with other
// bytes stays and the new one takes the next free name (the scene names it so, one line says so),
// a full disk leaves every file as it was and no folder behind, folders are made when missing, a
// device stays a device, and a name near the 255-byte limit is written.
TEST(KsfImport, OutputsNeverLoseAFile) {
    TempFolder folder;
    const std::string model = writeTestGltf(folder.path + "/model");
    const std::string textures = folder.path + "/texture", scene = folder.path + "/scene.ksf";
    const std::vector<uint8_t> mine = bytesOf("an image of my own"), oldScene = bytesOf("an older scene");
    // Sorted, so the order of the materials doesn't matter. An ASSERT can't be used in a function
    // that returns a value; a scene that can't be read gives an empty list instead, which fails
    // each check made on the result.
    auto materialTextures = [](const std::string& path) {
        Scene read{};
        SceneReadError error{};
        std::vector<std::string> names;
        if (readSceneFile(read, path.c_str(), error))
            for (const Material& m : read.materials) names.push_back(nameToString(m.textureName));
        std::sort(names.begin(), names.end());
        return names;
    };

    // An image of the same name with other bytes: kept, the new one is quadrants-2.jpg.
    ASSERT_TRUE(writeFileAt(textures + "/quadrants.jpg", mine));
    ProgramRun run = runKsf({"import", model, "-o", scene, "--texture-dir", textures});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "ksf: " + model + ": warning: " + textures +
                           "/quadrants.jpg holds another image: the scene's is " + textures +
                           "/quadrants-2.jpg\n");
    EXPECT_EQ(readFile(textures + "/quadrants.jpg"), "an image of my own");
    EXPECT_EQ(namesIn(textures), (std::vector<std::string>{"glass.tga", "quadrants-2.jpg", "quadrants.jpg"}));
    EXPECT_EQ(materialTextures(scene), (std::vector<std::string>{"glass.tga", "quadrants-2.jpg"}));
    // The same import again finds its own images there: nothing new is written.
    const std::string said = run.err;
    // The second import meets both its own images and the foreign one. It has to recognise
    // quadrants-2.jpg by its bytes instead of moving on to a third name, and to repeat the same
    // single warning.
    run = runKsf({"import", model, "-o", scene, "--texture-dir", textures});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, said);
    EXPECT_EQ(namesIn(textures), (std::vector<std::string>{"glass.tga", "quadrants-2.jpg", "quadrants.jpg"}));

    // A full disk (a file size limit the scene file passes) keeps every file as it was and makes
    // no folder.
    const std::string fresh = folder.path + "/fresh";
    ASSERT_TRUE(writeFileAt(fresh + "/texture/quadrants.jpg", mine));
    ASSERT_TRUE(writeFileAt(fresh + "/scene.ksf", oldScene));
    // The first output would replace an older scene, the second needs two folders that don't exist
    // yet; neither may appear in the listing after the failure.
    for (const std::string& output : {fresh + "/scene.ksf", fresh + "/nodir/deeper/x.ksf"}) {
        {
            // The inner block confines the limit to this one run, so the checks and the later
            // imports are free of it.
            FileSizeLimit limit(1000);
            run = runKsf({"import", model, "-o", output, "--texture-dir", fresh + "/texture"});
        }
        EXPECT_EQ(run.exitCode, 1) << output << ": " << run.err;
        // The text stops before the name of the output, since it doesn't matter here which file
        // meets the limit first.
        EXPECT_NE(run.err.find("cannot write the"), std::string::npos) << run.err;
        EXPECT_EQ(namesIn(fresh), (std::vector<std::string>{"scene.ksf", "texture"})) << output;
        // Neither glass.tga nor quadrants-2.jpg may remain, so an import that fails at one file
        // must not leave the others it meant to write.
        EXPECT_EQ(namesIn(fresh + "/texture"), std::vector<std::string>{"quadrants.jpg"}) << output;
        EXPECT_EQ(readFile(fresh + "/texture/quadrants.jpg"), "an image of my own") << output;
        EXPECT_EQ(readFile(fresh + "/scene.ksf"), "an older scene") << output;
    }

    // Missing folders are made, for the scene and for the images.
    const std::string made = folder.path + "/new/a/b/scene.ksf", madeTextures = folder.path + "/new/images/c";
    run = runKsf({"import", model, "-o", made, "--texture-dir", madeTextures});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(materialTextures(made), (std::vector<std::string>{"glass.tga", "quadrants.jpg"}));
    EXPECT_EQ(namesIn(madeTextures), (std::vector<std::string>{"glass.tga", "quadrants.jpg"}));

    // A name of 250 bytes, and a device, which is written to and stays a device.
    const std::string longName = folder.path + "/" + std::string(246, 'n') + ".ksf";
    run = runKsf({"import", model, "-o", longName});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(materialTextures(longName).empty());
    // Leaves the test here for ordinary users, so checks that don't need root belong above this
    // line. The test then counts as skipped even though everything before it has run.
    if (geteuid() != 0) GTEST_SKIP() << "a device node needs root to be made";
    const std::string device = folder.path + "/null";
    // Major 1, minor 3 is the null device on Linux. It swallows the scene, so there is nothing to
    // read back and only the exit code and the node's type can be checked.
    ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    run = runKsf({"import", model, "-o", device});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    struct stat info {};
    // lstat looks at the entry itself and would not follow a link put in its place. Renaming a
    // finished temporary file over the path would leave a regular file here.
    ASSERT_EQ(lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device was replaced";
}

} // namespace
