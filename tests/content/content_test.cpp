// The content folder end to end: the generator run as a program, its scenes read back with the
// scene reader and its images decoded with the demo's image library.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/scene.h"
#include "platform/resources.h"
#include "tests/support/process_support.h"
#include "textures/imagelib.h"
#include "tools/content/content.h"
#include "tools/content/images.h"
#include "tools/content/picture.h"
#include "tools/content/scenes.h"
#include "tools/content/typeset.h"

namespace {

// One generated folder per test process.
const std::string& generatedFolder() {
    static const std::string folder = [] {
        const std::string dir = testFolder() + "/content";
        const ProgramRun run = runProgram(CONTENT_TOOL_PATH, {dir});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return dir;
    }();
    return folder;
}

Scene loadGenerated(const std::string& name) {
    Scene scene{};
    SceneReadError error{};
    EXPECT_TRUE(readSceneFile(scene, (generatedFolder() + "/scene/" + name).c_str(), error)) << name;
    return scene;
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct DecodedImage {
    int width = 0, height = 0, alpha = -1;
    std::vector<uint8_t> rgba; // top row first
};

DecodedImage decode(const std::string& path) {
    DecodedImage out;
    txHFlip(0);
    TxImage* image = txLoad(0, path.c_str(), 0);
    if (!image) return out;
    out.width = image->width, out.height = image->height, out.alpha = image->alpha;
    out.rgba.assign(image->pixels, image->pixels + image->dataSize);
    txFree(image);
    return out;
}

// ---- scenes ------------------------------------------------------------------------------------

void expectConsistentObjects(const Scene& scene) {
    for (int32_t i = 0; i < scene.objectCount; ++i) {
        const SceneObject& o = scene.objects[i];
        SCOPED_TRACE("object " + std::to_string(i) + " " + nameToString(o.name));
        ASSERT_GE(o.materialIndex, 0);
        ASSERT_LT(o.materialIndex, scene.materialCount);
        EXPECT_TRUE(o.visible);
        EXPECT_GT(o.faceCount, 0);
        for (const Face& f : o.faces)
            for (int32_t corner : {f.a, f.b, f.c}) ASSERT_TRUE(corner >= 0 && corner < o.vertexCount);
        if (o.hasFaceColor) {
            ASSERT_GE(o.colorFaceCount, o.faceCount);
            for (const Face& f : o.colorFaces)
                for (int32_t corner : {f.a, f.b, f.c})
                    ASSERT_TRUE(corner >= 0 && corner < o.colorVertexCount);
        }
        if (o.hasTexture) {
            ASSERT_GE(o.textureFaceCount, o.faceCount);
            EXPECT_FALSE(nameToString(scene.materials[o.materialIndex].textureName).empty())
                << "textured object with an untextured material";
            for (const Face& f : o.textureFaces)
                for (int32_t corner : {f.a, f.b, f.c})
                    ASSERT_TRUE(corner >= 0 && corner < o.textureVertexCount);
        }
    }
}

void expectTrackSpan(const std::vector<CameraKey>& keys, int32_t frames) {
    ASSERT_GE(keys.size(), 2u);
    EXPECT_EQ(keys.front().frame, 0);
    EXPECT_EQ(keys.back().frame, frames);
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_GT(keys[i].frame, keys[i - 1].frame);
}

int32_t triangleCount(const Scene& scene) {
    int32_t count = 0;
    for (const SceneObject& o : scene.objects) count += o.faceCount;
    return count;
}

bool materialUsed(const Scene& scene, int32_t material) {
    for (const SceneObject& o : scene.objects)
        if (o.materialIndex == material) return true;
    return false;
}

// What both scenes need: their length, both camera tracks over all of it, a material table that
// the objects index, and a few thousand to a few tens of thousands of triangles.
void expectPlayableScene(const Scene& scene, int32_t frames, int32_t materials) {
    EXPECT_EQ(scene.frameCount, frames);
    ASSERT_TRUE(scene.hasMaterials);
    ASSERT_GE(scene.materialCount, materials);
    expectTrackSpan(scene.positionKeys, frames);
    expectTrackSpan(scene.targetKeys, frames);
    expectConsistentObjects(scene);
    const int32_t triangles = triangleCount(scene);
    EXPECT_TRUE(triangles >= 2000 && triangles <= 60000) << triangles;
}

TEST(ContentScenes, FirstSceneHoldsWhatTheTimelineAddresses) {
    const Scene scene = loadGenerated("part1.ksf");
    expectPlayableScene(scene, 2610, 3);
    ASSERT_GE(scene.objectCount, 8);
    EXPECT_FLOAT_EQ(scene.farPlane, 40000.0f);

    // Star fields grow on the vertices of objects 0, 1, 4 and 5, 6, 7.
    for (int32_t index : {0, 1, 4, 5, 6, 7}) EXPECT_GE(scene.objects[index].vertexCount, 200) << index;
    // Materials 1 and 2 are drawn additively and tiled: textured, and used by textured objects.
    for (int32_t index : {1, 2}) {
        EXPECT_FALSE(nameToString(scene.materials[index].textureName).empty()) << index;
        EXPECT_TRUE(materialUsed(scene, index)) << index;
    }
    bool colours = false, textures = false;
    for (const SceneObject& o : scene.objects) colours |= o.hasFaceColor != 0, textures |= o.hasTexture != 0;
    EXPECT_TRUE(colours && textures);

    // At least one used material is an image with alpha (the alpha-tested pass).
    bool alphaTested = false;
    for (int32_t m = 0; m < scene.materialCount; ++m) {
        const std::string name = nameToString(scene.materials[m].textureName);
        if (!name.empty() && materialUsed(scene, m) &&
            decode(generatedFolder() + "/texture/" + name).alpha == 1)
            alphaTested = true;
    }
    EXPECT_TRUE(alphaTested);
}

TEST(ContentScenes, FirstFlightKeepsTheOriginInViewForTheFountain) {
    // The particle block replays this flight with every object hidden: the fountain at the origin
    // must stay in the picture, far enough for the software renderer and near enough to read.
    const Scene scene = loadGenerated("part1.ksf");
    const float halfHeight = std::tan(scene.fieldOfView / 2), halfWidth = halfHeight * 16 / 9;
    for (int32_t frame = 0; frame <= scene.frameCount; frame += 5) {
        Vec3 eye{}, target{};
        evaluateCameraTrack(eye, target, scene, static_cast<float>(frame));
        const Vec3 forward = vecNormalize(vecSub(target, eye));
        const Vec3 right = vecNormalize(vecCross(forward, {0, 0, 1})), up = vecCross(right, forward);
        const Vec3 toOrigin = vecScale(eye, -1);
        const float depth = vecDot(toOrigin, forward);
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_GT(depth, 0);
        EXPECT_LT(std::fabs(vecDot(toOrigin, right) / depth), halfWidth * 0.8f);
        EXPECT_LT(std::fabs(vecDot(toOrigin, up) / depth), halfHeight * 0.8f);
        EXPECT_TRUE(vecLength(eye) >= 2000 && vecLength(eye) <= 7000) << vecLength(eye);
    }
}

TEST(ContentScenes, SecondSceneHoldsWhatTheTimelineAddresses) {
    const Scene scene = loadGenerated("part4.ksf");
    expectPlayableScene(scene, 2580, 5);
    // Material 4 is the additive glow: an image, used.
    EXPECT_FALSE(nameToString(scene.materials[4].textureName).empty());
    EXPECT_TRUE(materialUsed(scene, 4));
}

// ---- images ------------------------------------------------------------------------------------

struct ImageCase {
    const char* name;
    int width, height, alpha;
    bool additive; // drawn light-on-black: its border must be black, or the rectangle shows
};

const ImageCase DEMO_IMAGES[] = {
    {"loading.jpg", 1024, 576, 0, false}, {"star.jpg", 64, 64, 0, true},
    {"G1.tga", 1024, 96, 0, true},        {"G2.tga", 1024, 96, 0, true},
    {"G3.tga", 1024, 96, 0, true},        {"G4.tga", 1024, 96, 0, true},
    {"G5.tga", 1024, 96, 0, true},        {"G6.tga", 1024, 96, 0, true},
    {"G7.tga", 1024, 96, 0, true},        {"G8.tga", 1024, 96, 0, true},
    {"M1.tga", 1024, 96, 0, true},        {"M2.tga", 1024, 96, 0, true},
    {"M3.tga", 1024, 96, 0, true},        {"M4.tga", 1024, 96, 0, true},
    {"M5.tga", 1024, 96, 0, true},        {"M6.tga", 1024, 96, 0, true},
    {"M7.tga", 1024, 96, 0, true},        {"WELCOME.tga", 1024, 144, 0, false},
    {"kavrios.tga", 2048, 96, 0, true},   {"KAVRIO.tga", 256, 576, 0, true},
    {"SPECIAL.tga", 1024, 144, 0, true},  {"valdrion.tga", 2048, 96, 0, true},
    {"valdrion.jpg", 1024, 576, 0, true}, {"contact.tga", 1024, 576, 0, true},
};

int brightestBorderValue(const DecodedImage& image) {
    int brightest = 0;
    auto visit = [&](int x, int y) {
        const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
        brightest = std::max({brightest, int(p[0]), int(p[1]), int(p[2])});
    };
    for (int x = 0; x < image.width; ++x) visit(x, 0), visit(x, image.height - 1);
    for (int y = 0; y < image.height; ++y) visit(0, y), visit(image.width - 1, y);
    return brightest;
}

TEST(ContentImages, EveryDemoImageDecodesWithItsShape) {
    for (const ImageCase& c : DEMO_IMAGES) {
        SCOPED_TRACE(c.name);
        const DecodedImage image = decode(generatedFolder() + "/texture/" + c.name);
        ASSERT_EQ(txGetErrorCode(), TX_OK);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.alpha, c.alpha);
        if (c.additive) {
            EXPECT_LE(brightestBorderValue(image), 10);
        }
    }
}

TEST(ContentImages, TextLinesKeepOutOfTheRowsTheLineAboveCovers) {
    // Lines of an overlay table stand 0.2 apart and are 0.25 high, and every quad writes depth at
    // mid depth: the top fifth of each line lies under the line drawn before it and never shows.
    const std::vector<std::string> names = {"G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8",
                                            "M1", "M2", "M3", "M4", "M5", "M6", "M7"};
    for (const std::string& name : names) {
        const DecodedImage image = decode(generatedFolder() + "/texture/" + name + ".tga");
        ASSERT_EQ(image.height, 96) << name;
        int brightest = 0, lit = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
                const int value = std::max({p[0], p[1], p[2]});
                if (y < 96 / 5) brightest = std::max(brightest, value);
                lit += value > 128;
            }
        EXPECT_LE(brightest, 4) << name;
        EXPECT_GT(lit, 500) << name << ": no text";
    }
}

TEST(ContentImages, StarIsARoundGlowBrightestInTheMiddle) {
    const DecodedImage star = decode(generatedFolder() + "/texture/star.jpg");
    ASSERT_EQ(star.width, 64);
    auto grey = [&](int x, int y) { return star.rgba[(static_cast<size_t>(y) * 64 + x) * 4 + 1]; };
    EXPECT_GE(grey(32, 32), 240);
    EXPECT_GT(grey(32, 32), grey(32, 16));
    EXPECT_GT(grey(32, 16), grey(32, 4));
    EXPECT_NEAR(grey(16, 32), grey(32, 16), 6); // round: the same at the same distance
    EXPECT_NEAR(grey(48, 32), grey(32, 48), 6);
}

TEST(ContentImages, EveryMaterialTextureOfBothScenesIsThere) {
    for (const char* sceneName : {"part1.ksf", "part4.ksf"}) {
        const Scene scene = loadGenerated(sceneName);
        for (int32_t m = 0; m < scene.materialCount; ++m) {
            const std::string name = nameToString(scene.materials[m].textureName);
            if (name.empty()) continue;
            SCOPED_TRACE(std::string(sceneName) + " material " + std::to_string(m) + " " + name);
            const DecodedImage image = decode(generatedFolder() + "/texture/" + name);
            ASSERT_EQ(txGetErrorCode(), TX_OK);
            // Sides that are powers of two keep the mipmaps sharp and the tiling seamless.
            EXPECT_EQ(image.width & (image.width - 1), 0) << image.width;
            EXPECT_EQ(image.height & (image.height - 1), 0) << image.height;
        }
    }
}

// Mean difference of the colours of pixel lines a and b (columns when vertical, rows otherwise).
double lineDifference(const DecodedImage& image, int a, int b, bool vertical) {
    const int length = vertical ? image.height : image.width;
    double sum = 0;
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 3; ++c) {
            const size_t pa = vertical ? static_cast<size_t>(i) * image.width + a
                                       : static_cast<size_t>(a) * image.width + i;
            const size_t pb = vertical ? static_cast<size_t>(i) * image.width + b
                                       : static_cast<size_t>(b) * image.width + i;
            sum += std::abs(int(image.rgba[pa * 4 + c]) - int(image.rgba[pb * 4 + c]));
        }
    return sum / (length * 3);
}

TEST(ContentImages, TiledTexturesHaveNoSeams) {
    // Materials repeat their textures (scaled texture coordinates, or coordinates that run round a
    // sphere or a ring): in the smooth ones (noise, clouds, bands) the last column must run on into
    // the first like any two neighbours. The patterned ones (panels, tiles, windows) put their
    // grid lines on the edges on purpose.
    const struct {
        const char* name;
        bool acrossColumns, acrossRows;
    } cases[] = {
        {"nebula.jpg", true, true},  {"embers.jpg", true, true}, {"glow.jpg", true, true},
        {"planet.jpg", true, false}, {"sky.jpg", true, false},   {"rings.tga", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage image = decode(generatedFolder() + "/texture/" + c.name);
        ASSERT_GT(image.width, 2);
        for (bool vertical : {true, false}) {
            if (vertical ? !c.acrossColumns : !c.acrossRows) continue;
            const int last = (vertical ? image.width : image.height) - 1;
            double neighbours = 0;
            for (int i = 0; i < last; ++i) neighbours += lineDifference(image, i, i + 1, vertical);
            neighbours /= last;
            EXPECT_LE(lineDifference(image, last, 0, vertical), 2.5 * neighbours + 3)
                << (vertical ? "columns" : "rows");
        }
    }
}

TEST(ContentImages, CompiledPicturesAreTheGeneratorsOwn) {
    // The programs hold what the generator draws now (not a stale or placeholder copy).
    std::string error;
    ASSERT_TRUE(openFonts(KAVRIOS_FONT_DIR, error)) << error;
    const std::vector<uint8_t> title = pictureBytes(makeDialogTitlePicture(), 3);
    const std::vector<uint8_t> icon = pictureBytes(makeProgramIcon(), 4);
    closeFonts();
    EXPECT_TRUE(std::equal(title.begin(), title.end(), dialogTitlePicture) &&
                title.size() == sizeof dialogTitlePicture);
    EXPECT_TRUE(std::equal(icon.begin(), icon.end(), programIcon) && icon.size() == sizeof programIcon);

    // The icon is round: transparent corners, an opaque middle; the title picture has bright text.
    auto iconAlpha = [](int x, int y) { return programIcon[(y * 32 + x) * 4 + 3]; };
    EXPECT_EQ(iconAlpha(0, 0), 0);
    EXPECT_EQ(iconAlpha(31, 31), 0);
    EXPECT_EQ(iconAlpha(16, 16), 255);
    EXPECT_GT(*std::max_element(dialogTitlePicture, dialogTitlePicture + sizeof dialogTitlePicture), 230);
}

TEST(ContentImages, MenuIconsAreTheProgramIconAtEverySize) {
    // --icons: one PNG per size in the icon theme's layout; the 32-pixel one is the window's icon,
    // and every size is the same round picture (clear corners, an opaque middle).
    const std::string folder = testFolder() + "/icons";
    const ProgramRun run = runProgram(CONTENT_TOOL_PATH, {"--icons", folder});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (int size : ICON_SIZES) {
        SCOPED_TRACE(size);
        const std::string side = std::to_string(size);
        const DecodedImage icon = decode(folder + "/hicolor/" + side + "x" + side + "/apps/kavrios.png");
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        auto alpha = [&](int x, int y) { return icon.rgba[(static_cast<size_t>(y) * size + x) * 4 + 3]; };
        EXPECT_EQ(alpha(0, 0), 0);
        EXPECT_EQ(alpha(size - 1, size - 1), 0);
        EXPECT_EQ(alpha(size / 2, size / 2), 255);
        if (size == 32) {
            EXPECT_TRUE(std::equal(icon.rgba.begin(), icon.rgba.end(), programIcon));
        }
    }
}

// ---- the generator -----------------------------------------------------------------------------

TEST(ContentGenerator, TwoRunsWriteTheSameBytes) {
    const std::string second = testFolder() + "/again";
    const ProgramRun run = runProgram(CONTENT_TOOL_PATH, {second});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* folder : {"scene", "texture"}) {
        const std::vector<std::string> names = listFolder(generatedFolder() + "/" + folder);
        EXPECT_EQ(names, listFolder(second + "/" + folder)) << folder;
        for (const std::string& name : names) {
            const std::string a = readFile(generatedFolder() + "/" + folder + "/" + name);
            EXPECT_FALSE(a.empty()) << name;
            EXPECT_TRUE(a == readFile(second + "/" + folder + "/" + name)) << name << " differs";
        }
    }
}

TEST(ContentGenerator, WritesNothingButTheContent) {
    // No temporary file, hidden or not, is left behind next to the content.
    for (const char* folder : {"scene", "texture"}) {
        const std::string path = generatedFolder() + "/" + folder;
        for (const std::string& name : listFolder(path)) {
            EXPECT_EQ(name.find(".part"), std::string::npos) << name;
        }
        EXPECT_EQ(namesIn(path), listFolder(path));
    }
    EXPECT_EQ(listFolder(generatedFolder() + "/scene"), (std::vector<std::string>{"part1.ksf", "part4.ksf"}));
}

TEST(ContentGenerator, FailuresAreReportedWithTheirFile) {
    const std::string blocked = testFolder() + "/file";
    ASSERT_TRUE(writeFile(blocked, {1}));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{}, 2, "usage: kavrios-content OUTDIR"},
        {{"out", "--resources", "x.cpp"}, 2, "usage"},
        {{"a", "b"}, 2, "usage"},
        {{"--bogus", "x"}, 2, "usage"},
        {{blocked}, 1, "kavrios-content: "},
        {{blocked + "/content"}, 1, "kavrios-content: "},
        {{testFolder() + "/x", "--fonts", "/nonexistent"}, 1, "/nonexistent/DejaVuSans.ttf"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(CONTENT_TOOL_PATH, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Every file under a content folder (hidden ones too) with its bytes.
std::map<std::string, std::string> folderContents(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const char* folder : {"scene", "texture"})
        for (const std::string& name : namesIn(dir + "/" + folder)) {
            const std::string path = std::string(folder) + "/" + name;
            files[path] = readFile(dir + "/" + path);
        }
    return files;
}

// A run that cannot finish (the disk fills up midway, a signal) leaves a folder made before
// exactly as it was: the files are replaced as one set.
TEST(ContentGenerator, AnUnfinishedRunKeepsTheFolderAsItWas) {
    const std::string dir = testFolder() + "/content";
    ASSERT_EQ(runProgram(CONTENT_TOOL_PATH, {dir}).exitCode, 0);
    // The old folder differs from what a run writes in one file, so that a replaced file shows.
    ASSERT_TRUE(writeFile(dir + "/texture/star.jpg", {'o', 'l', 'd'}));
    const std::map<std::string, std::string> before = folderContents(dir);
    {
        // The scenes fit, the large pictures do not.
        FileSizeLimit limit(1024 * 1024);
        const ProgramRun run = runProgram(CONTENT_TOOL_PATH, {dir});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(": File too large"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(folderContents(dir) == before) << "a full disk changed the folder";
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        const pid_t program = startProgram(CONTENT_TOOL_PATH, {dir});
        ASSERT_GT(program, 0);
        EXPECT_TRUE(waitForHiddenName(dir + "/scene", 10));
        kill(program, signalNumber);
        const int status = waitForProgram(program, 10);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
        EXPECT_TRUE(folderContents(dir) == before) << "a signal changed the folder";
    }
}

// The generator once wrote through fixed NAME.part names: a link planted there is left alone. A
// device node named as the resource source (as root) stays a device.
TEST(ContentGenerator, NeverFollowsALinkAtTheOldTemporaryNameAndKeepsADevice) {
    const std::string dir = testFolder() + "/content", victim = testFolder() + "/victim";
    ASSERT_TRUE(writeFile(victim, {'k', 'e', 'e', 'p'}));
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/scene").c_str(), 0755), 0);
    ASSERT_EQ(symlink(victim.c_str(), (dir + "/scene/part1.ksf.part").c_str()), 0);
    ProgramRun run = runProgram(CONTENT_TOOL_PATH, {dir});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile(victim), "keep");
    EXPECT_EQ(namesIn(dir + "/scene"),
              (std::vector<std::string>{"part1.ksf", "part1.ksf.part", "part4.ksf"}));

    if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    const std::string node = testFolder() + "/null";
    ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    run = runProgram(CONTENT_TOOL_PATH, {"--resources", node});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(lstat(node.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device node was replaced";
}

} // namespace
