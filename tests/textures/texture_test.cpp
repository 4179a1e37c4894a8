// Texture loading on a real Mesa context: uploads read back with glGetTexImage, sampling of a
// rescaled image, the boxes of missing and broken files, and the material fields of a scene.
#include "textures/texture.h"

#include <GL/gl.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures.h"
#include "platform/headless/headless.h"
#include "platform/messagebox.h"
#include "platform/window.h"
#include "tests/support/gl_support.h"
#include "tests/support/process_support.h"

namespace {

// Loads image files through a live GL context and checks the result by reading back the bound
// texture, the rendered frame and the recorded message boxes. One window serves the suite, so GL
// state such as the binding, the enable flags and the blend settings carries over from test to
// test, and a test sets the state it relies on. Each test runs in its own temporary folder, writes
// encoded pictures there, and passes relative names to loadTexture or loadSceneTextures. Box
// records are cleared just before the load under test, because the fixture does not clear them
// itself.
const char* const LOADER_CAPTION = "Texture Loader Error Message";
const char* const SCENE_CAPTION = "Figyelmeztetős Dialog Ablak a Textura Betőltés Hibájáról";
const int VIEW = 64; // window side, pixels

// Equality lets whole vectors of boxes be compared in one EXPECT_EQ, so order and count are
// checked along with the text; the stream operator makes a mismatch readable in the test output.
struct Box {
    std::string caption, text;
    bool operator==(const Box& other) const { return caption == other.caption && text == other.text; }
};
std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << box.caption << ": " << box.text;
}

class Textures : public testing::Test {
  protected:
    // An ASSERT macro returns from the enclosing function, which therefore has to return void.
    static void SetUpTestSuite() { ASSERT_NE(createGLWindow(VIEW, VIEW, 32, false, false), nullptr); }
    static void TearDownTestSuite() { destroyGLWindow(); }

    // Works in a fresh folder with a "texture" folder in it, so that names are relative as the
    // demo gives them.
    void SetUp() override {
        // The old folder is stored before chdir, because TearDown has to go back to it before the
        // temporary one is removed.
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        dir = makeTempDir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        mkdir("texture", 0755);
        // The viewport covers the whole window, which drawFullQuad and the pixel positions in the
        // tests count on.
        glViewport(0, 0, VIEW, VIEW);
    }
    void TearDown() override {
        // Reading the error also clears it, so a GL error is reported in the test that raised it
        // and does not leak into the next one.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        if (chdir(oldDir.c_str()) != 0) ADD_FAILURE() << "chdir back";
        removeTempDir(dir);
    }

    // The headless back-end answers every box at once and records it.
    void startBoxes() { resetHeadlessRecords(); }
    // Returns the boxes in the order they were shown since the last startBoxes. The records are
    // only read here, so a second call would give the same boxes again.
    std::vector<Box> boxesShown() {
        std::vector<Box> boxes;
        for (const HeadlessMessageBox& box : headlessMessageBoxes) {
            EXPECT_EQ(box.style, MB_OK);
            boxes.push_back({box.caption, box.text});
        }
        return boxes;
    }

    std::string oldDir, dir;
};

GLint boundTexture() {
    // Signed because glGetIntegerv writes a GLint; callers cast their TextureId to match.
    GLint id = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &id);
    return id;
}

// Level 0 of the bound texture, RGBA.
std::vector<uint8_t> levelZero(int& width, int& height) {
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // The cast comes first so that the product is computed in size_t. A 16 x 8 level takes 16 * 8
    // * 4 = 512 bytes.
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    // Rows are packed without padding, as the buffer size assumes; with an alignment of 8, rows of
    // an odd width would be padded and run past its end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL returns the row at t = 0 first, which is why the expected data goes through rowsBottomUp.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texels;
}

// Draws the bound texture over the whole viewport, texture coordinate (0, 0) at the lower left.
void drawFullQuad() {
    // With both matrices at identity, vertex coordinates from -1 to 1 span the viewport exactly.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // White leaves texels unchanged under GL_MODULATE, the default texture environment, which
    // multiplies them by the current colour.
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(-1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(-1, 1);
    glEnd();
}

// 16 x 8, every texel different, alpha varying: a power of two, so level 0 is the image itself.
Picture makeSmallPicture() {
    Picture picture{16, 8, std::vector<uint8_t>(16 * 8 * 4)};
    for (int i = 0; i < 16 * 8; ++i) {
        // Red alone tells the texels apart: i runs from 0 to 127, giving 0, 2, ... 254 with no
        // wrap. Blue and alpha do wrap; alpha is 253 at i = 84 and 256, stored as 0, at i = 85.
        picture.rgba[i * 4 + 0] = uint8_t(i * 2);
        picture.rgba[i * 4 + 1] = uint8_t(255 - i);
        picture.rgba[i * 4 + 2] = uint8_t(i * 5);
        picture.rgba[i * 4 + 3] = uint8_t(i * 3 + 1);
    }
    return picture;
}

// The texture that a failed load leaves: one transparent black texel, bound, texturing on.
void expectEmptyTexture(TextureId id) {
    // The texel check reads whatever is bound, so id has to be the bound texture on entry: either
    // the load has just left it so, or the caller binds it first.
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(glIsTexture(id));
    EXPECT_EQ(boundTexture(), GLint(id));
    int width = 0, height = 0;
    const std::vector<uint8_t> texels = levelZero(width, height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(texels, std::vector<uint8_t>(4, 0));
}

TEST_F(Textures, LoadTextureUploadsEveryFormatRowsBottomUp) {
    const Picture picture = makeSmallPicture();
    const std::vector<uint8_t> bottomUp = rowsBottomUp(picture);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> expected; // empty: lossy, only opaque texels checked
    };
    const Case cases[] = {
        {"texture/a.tga", encodeTga(picture, {32, true, true, false}), bottomUp},
        {"texture/b.tga", encodeTga(picture, {24, false, false, false}), opaque(bottomUp)},
        {"texture/c.png", encodePng(picture, 4), bottomUp},
        {"texture/d.jpg", encodeJpeg(picture, 90), {}},
    };
    std::vector<TextureId> ids;
    startBoxes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(writeFile(c.name, c.bytes));
        // Texturing is switched off before each load so that the later check proves loadTexture
        // turned it on.
        glDisable(GL_TEXTURE_2D);
        const TextureId id = loadTexture(c.name);
        ids.push_back(id);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(boundTexture(), GLint(id));
        int width = 0, height = 0;
        const std::vector<uint8_t> texels = levelZero(width, height);
        EXPECT_EQ(width, 16);
        EXPECT_EQ(height, 8);
        if (!c.expected.empty()) {
            EXPECT_EQ(texels, c.expected);
        }
        // Runs only for the JPEG, whose expected data is empty. Starting at 3 in steps of 4 visits
        // just the alpha bytes, which are 255 because the format has no alpha.
        for (size_t i = 3; c.expected.empty() && i < texels.size(); i += 4) ASSERT_EQ(texels[i], 255) << i;

        GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0, smallestLevel = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        // Widths go 16, 8, 4, 2, 1, so level 4 is the last one. A level that was never defined
        // reports width 0, so a chain that stops early fails the check.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 4, GL_TEXTURE_WIDTH, &smallestLevel);
        EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
        EXPECT_EQ(wrapS, GL_REPEAT);
        EXPECT_EQ(wrapT, GL_REPEAT);
        EXPECT_EQ(smallestLevel, 1) << "full mipmap chain down to 1 x 1";
    }
    EXPECT_EQ(boxesShown(), std::vector<Box>{});
    // Compares neighbours only: a load must not hand back the texture of the load before it.
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_NE(ids[i], ids[i - 1]);
}

// 300 x 200 is rescaled by GLU; drawn over the viewport, each quadrant keeps its colour and place.
TEST_F(Textures, NonPowerOfTwoImageIsRescaledAndSampledUpright) {
    // Written as 32-bit values whose lowest byte is red on a little-endian machine: 0xff0000ff is
    // stored as ff 00 00 ff, opaque red, matching the RGBA bytes read back.
    const uint32_t red = 0xff0000ff, green = 0xff00ff00, blue = 0xffff0000, white = 0xffffffff;
    EXPECT_TRUE(
        writeFile("texture/npot.tga", encodeTga(makeQuadrantPicture(300, 200, red, green, blue, white),
                                                {24, true, false, false})));
    const TextureId id = loadTexture("texture/npot.tga");
    int width = 0, height = 0;
    levelZero(width, height);
    // Zero would pass the power-of-two test below, so it is ruled out first.
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    // A power of two shares no bit with the number below it: 256 & 255 is 0, while an unscaled 300
    // & 299 would give 296.
    EXPECT_EQ(width & (width - 1), 0) << width;
    EXPECT_EQ(height & (height - 1), 0) << height;

    // The clear colour differs from the four quadrant colours, so a quad that was not drawn cannot
    // pass.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, id);
    drawFullQuad();
    const Pixels shot = readPixels();
    savePngIfAsked(shot, "texture_npot_quadrants");
    const std::vector<uint8_t>& frame = shot.rgba;
    // For (16, 48) the offset is (48 * 64 + 16) * 4 = 12352. Copying with memcpy avoids reading
    // the byte buffer through a uint32_t pointer.
    auto pixel = [&](int x, int y) { // y from the bottom, as glReadPixels gives rows
        uint32_t value;
        std::memcpy(&value, &frame[(size_t(y) * VIEW + x) * 4], 4);
        return value;
    };
    // The points are the centres of the four 32 x 32 quadrants, far enough from the seams that
    // filtering does not mix colours. Row 48 is in the upper half, so an image loaded upside down
    // would show blue where red is expected.
    EXPECT_EQ(pixel(16, 48), red);
    EXPECT_EQ(pixel(48, 48), green);
    EXPECT_EQ(pixel(16, 16), blue);
    EXPECT_EQ(pixel(48, 16), white);
}

TEST_F(Textures, MissingFileShowsBothBoxesAndGivesAHarmlessTexture) {
    startBoxes();
    const TextureId id = loadTexture("texture/star.jpg");
    const std::vector<Box> expected = {{LOADER_CAPTION, "File not found : texture/star.jpg"},
                                       {LOADER_CAPTION, "Error occoured !"}};
    EXPECT_EQ(boxesShown(), expected);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    expectEmptyTexture(id);

    // Drawn blended, additive or alpha-tested, it leaves the frame as it was.
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<uint8_t> before = readPixels().rgba;
    glEnable(GL_BLEND);
    // With source alpha 0 the source adds nothing, and the destination factor is 1 in both cases:
    // 1 - 0 for normal blending, GL_ONE for additive.
    for (GLenum destination : {GLenum(GL_ONE_MINUS_SRC_ALPHA), GLenum(GL_ONE)}) {
        glBlendFunc(GL_SRC_ALPHA, destination);
        drawFullQuad();
    }
    glDisable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    // Alpha 0 is not greater than 0.03, so the fragments are discarded even with blending off.
    glAlphaFunc(GL_GREATER, 0.03f);
    drawFullQuad();
    glDisable(GL_ALPHA_TEST);
    EXPECT_EQ(readPixels().rgba, before);
}

TEST_F(Textures, BrokenFileShowsOnlyTheFailureBox) {
    std::vector<uint8_t> truncated = encodeTga(makeSmallPicture(), {32, false, false, false});
    // The header stays whole but promises more pixel data than is left. stb_image would read zeros
    // for the rest, so tgaDataComplete is what refuses such a file.
    truncated.resize(truncated.size() - 5);
    EXPECT_TRUE(writeFile("texture/cut.tga", truncated));
    // The extension does not matter to formatFromSignature, which looks only at the leading bytes;
    // plain text matches neither signature.
    EXPECT_TRUE(writeFile("texture/text.jpg", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}));
    for (const char* name : {"texture/cut.tga", "texture/text.jpg"}) {
        SCOPED_TRACE(name);
        // Cleared on each pass, so that the second file is not compared against the first one's
        // box as well.
        startBoxes();
        const TextureId id = loadTexture(name);
        const std::vector<Box> expected = {{LOADER_CAPTION, "Error occoured !"}};
        EXPECT_EQ(boxesShown(), expected);
        expectEmptyTexture(id);
    }
}

// Material is packed: its textureId is read by value, never bound to a reference.
TextureId textureIdOf(const Material& material) {
    return material.textureId;
}

// The id and alpha passed in are starting values; tests pick ones that differ from the expected
// result, or marker ids, to tell a field that was written from one left alone.
Material namedMaterial(const std::string& cp1250Name, TextureId id, uint8_t hasAlpha) {
    Material material{};
    setName(material.textureName, cp1250Name);
    material.textureId = id;
    material.hasAlpha = hasAlpha;
    return material;
}

TEST_F(Textures, SceneWithoutMaterialTableIsNotTouched) {
    EXPECT_TRUE(writeFile("texture/a.tga", encodeTga(makeSmallPicture(), {32, false, false, false})));
    // The count and the table are filled in although hasMaterials is 0, so the flag alone has to
    // stop the load. One named file exists and the other does not: touching either would show up
    // as a changed field, a binding or a box.
    Scene scene{};
    scene.hasMaterials = 0;
    scene.materialCount = 2;
    scene.materials = {namedMaterial("a.tga", 5, 0), namedMaterial("missing.tga", 6, 1)};
    glBindTexture(GL_TEXTURE_2D, 0);
    startBoxes();
    loadSceneTextures(scene, "texture");
    EXPECT_EQ(boxesShown(), std::vector<Box>{});
    EXPECT_EQ(textureIdOf(scene.materials[0]), 5u);
    EXPECT_EQ(scene.materials[0].hasAlpha, 0);
    EXPECT_EQ(textureIdOf(scene.materials[1]), 6u);
    EXPECT_EQ(scene.materials[1].hasAlpha, 1);
    EXPECT_EQ(boundTexture(), 0);
}

TEST_F(Textures, SceneMaterialsGetTexturesAlphaAndBoxesInOrder) {
    const Picture picture = makeSmallPicture();
    EXPECT_TRUE(writeFile("texture/alpha.tga", encodeTga(picture, {32, false, false, false})));
    EXPECT_TRUE(writeFile("texture/solid.jpg", encodeJpeg(picture, 90)));
    EXPECT_TRUE(writeFile("texture/tégla.png", encodePng(picture, 3))); // on disk in UTF-8
    std::vector<uint8_t> truncated = encodePng(picture, 4);
    // Half the file still carries the PNG signature, so it is recognised as a PNG and fails only
    // in decoding.
    truncated.resize(truncated.size() / 2);
    EXPECT_TRUE(writeFile("texture/broken.png", truncated));

    Scene scene{};
    scene.hasMaterials = 1;
    scene.materials = {
        namedMaterial("", 77, 1),            // no image: keeps the file's values
        namedMaterial("alpha.tga", 0, 0),    // 32-bit TGA: alpha 1
        namedMaterial("solid.jpg", 0, 1),    // JPEG: alpha 0
        namedMaterial("nincs.tga", 0, 1),    // missing
        namedMaterial("t\xe9gla.png", 0, 1), // Windows-1250 name of an existing file, no alpha
        namedMaterial("hi\xe1ny.tga", 0, 1), // Windows-1250 name, missing
        namedMaterial("broken.png", 0, 1),   // exists, cannot be decoded
    };
    scene.materialCount = int32_t(scene.materials.size());
    startBoxes();
    loadSceneTextures(scene, "texture");
    // A missing file gives two boxes, its name and then the failure, while an undecodable one
    // gives only the failure. Names appear in UTF-8 although the material holds Windows-1250
    // bytes, so hi\xe1ny comes out as hiány.
    const std::vector<Box> expected = {
        {SCENE_CAPTION, "Nincs meg a  : nincs.tga"}, {SCENE_CAPTION, "Nem sikerült a betőltés"},
        {SCENE_CAPTION, "Nincs meg a  : hiány.tga"}, {SCENE_CAPTION, "Nem sikerült a betőltés"},
        {SCENE_CAPTION, "Nem sikerült a betőltés"},
    };
    EXPECT_EQ(boxesShown(), expected);

    const std::vector<Material>& m = scene.materials;
    EXPECT_EQ(textureIdOf(m[0]), 77u);
    EXPECT_EQ(m[0].hasAlpha, 1);
    // What a named material should hold after the load; empty means the one-texel texture of a
    // failed load. Each expected hasAlpha is the opposite of the value the material started with,
    // so a flag left unwritten fails.
    struct Loaded {
        size_t index;
        uint8_t hasAlpha;
        bool empty;
    };
    for (const Loaded& l : {Loaded{1, 1, false}, Loaded{2, 0, false}, Loaded{3, 0, true}, Loaded{4, 0, false},
                            Loaded{5, 0, true}, Loaded{6, 0, true}}) {
        SCOPED_TRACE("material " + std::to_string(l.index));
        EXPECT_EQ(m[l.index].hasAlpha, l.hasAlpha);
        EXPECT_TRUE(glIsTexture(m[l.index].textureId));
        // The scene load leaves only one texture bound, so each one has to be bound before its
        // level can be read.
        glBindTexture(GL_TEXTURE_2D, m[l.index].textureId);
        if (l.empty) {
            expectEmptyTexture(m[l.index].textureId);
            continue;
        }
        int width = 0, height = 0;
        const std::vector<uint8_t> texels = levelZero(width, height);
        EXPECT_EQ(width, 16);
        // Exact texels are compared only for the lossless files. The JPEG at index 2 is checked by
        // width alone, and the three-channel PNG at index 4 must come back with alpha 255.
        if (l.index == 1) {
            EXPECT_EQ(texels, rowsBottomUp(picture));
        }
        if (l.index == 4) {
            EXPECT_EQ(texels, opaque(rowsBottomUp(picture)));
        }
    }
    // Starts at 2 because material 0 holds the marker 77 and no loaded texture. Failed materials
    // are included, so two neighbours do not share one empty texture.
    for (size_t i = 2; i < m.size(); ++i) EXPECT_NE(textureIdOf(m[i]), textureIdOf(m[i - 1]));
}

// Scene files are shared: their texture names reach only files inside the texture folder. A name
// that is absolute or climbs out is a file that cannot be read, though the file exists.
TEST_F(Textures, SceneTextureNamesStayInsideTheirFolder) {
    const Picture picture = makeSmallPicture();
    const std::vector<uint8_t> tga = encodeTga(picture, {32, false, false, false});
    // The same valid image lies on both sides of the folder boundary, so a refusal can come only
    // from the path.
    EXPECT_TRUE(writeFile("outside.tga", tga));
    EXPECT_TRUE(writeFile("texture/inside.tga", tga));
    // The folder has to exist for names that pass through sub/.. to resolve on disk.
    mkdir("texture/sub", 0755);
    struct Case {
        const char* name;
        bool loads;
    };
    // Kept in a named string because the table below stores only its c_str pointer, which must
    // stay valid through the loop.
    const std::string absolute = dir + "/outside.tga";
    // Where a name ends up decides, not whether it contains "..": sub/../inside.tga stays in the
    // folder and loads, while sub/../../outside.tga climbs one level too far.
    const Case cases[] = {
        {"../outside.tga", false}, {"sub/../../outside.tga", false}, {"./../outside.tga", false},
        {absolute.c_str(), false}, {"//outside.tga", false},         {"sub/../inside.tga", true},
        {"./inside.tga", true},    {"sub//..//inside.tga", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene{};
        scene.hasMaterials = 1;
        scene.materials = {namedMaterial(c.name, 0, 0)};
        scene.materialCount = 1;
        startBoxes();
        loadSceneTextures(scene, "texture");
        if (c.loads) {
            EXPECT_EQ(boxesShown(), std::vector<Box>{});
            EXPECT_EQ(scene.materials[0].hasAlpha, 1);
        } else {
            // Only the failure box is expected, without the "Nincs meg a" box that a missing file
            // also gets.
            EXPECT_EQ(boxesShown(), (std::vector<Box>{{SCENE_CAPTION, "Nem sikerült a betőltés"}}));
            EXPECT_EQ(scene.materials[0].hasAlpha, 0);
            expectEmptyTexture(scene.materials[0].textureId);
        }
    }
}

TEST_F(Textures, SceneTexturesLeaveTheLastTextureBound) {
    EXPECT_TRUE(writeFile("texture/a.tga", encodeTga(makeSmallPicture(), {32, false, false, false})));
    Scene scene{};
    scene.hasMaterials = 1;
    // The last material has no image and is skipped, so the binding must still be that of material
    // 1 and not its marker id 9.
    scene.materials = {namedMaterial("a.tga", 0, 0), namedMaterial("a.tga", 0, 0), namedMaterial("", 9, 0)};
    scene.materialCount = 3;
    glDisable(GL_TEXTURE_2D);
    loadSceneTextures(scene, "texture");
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(boundTexture(), GLint(scene.materials[1].textureId));
}

// The count is trusted only as far as the table goes: a larger count loads what exists, a smaller
// one stops early.
TEST_F(Textures, SceneMaterialCountBeyondTheTableStopsAtItsEnd) {
    EXPECT_TRUE(writeFile("texture/a.tga", encodeTga(makeSmallPicture(), {32, false, false, false})));
    struct Case {
        int32_t count;
        size_t loaded;
    };
    // With a table of two, a count of 5 loads 2 and a count of 1 loads 1; zero and negative counts
    // load nothing.
    for (const Case& c : {Case{5, 2}, Case{1, 1}, Case{0, 0}, Case{-3, 0}}) {
        SCOPED_TRACE("materialCount " + std::to_string(c.count));
        Scene scene{};
        scene.hasMaterials = 1;
        scene.materialCount = c.count;
        scene.materials = {namedMaterial("a.tga", 0, 0), namedMaterial("a.tga", 0, 0)};
        startBoxes();
        loadSceneTextures(scene, "texture");
        EXPECT_EQ(boxesShown(), std::vector<Box>{});
        // Alpha starts at 0 and becomes 1 for a loaded 32-bit TGA, so the flag shows which entries
        // were reached.
        for (size_t i = 0; i < scene.materials.size(); ++i)
            EXPECT_EQ(scene.materials[i].hasAlpha, i < c.loaded ? 1 : 0) << i;
    }
}

TEST_F(Textures, FreeImageReleasesAndClearsProgramOwnedRecords) {
    freeImage(nullptr);
    // Owner flag 0 marks a record the program owns, here on the stack, so only its malloc'd pixels
    // (4 * 2 * 4 = 32 bytes) can be released. The other fields start nonzero to make the clearing
    // visible.
    TxImage owned{4, 2, 99, 32, static_cast<uint8_t*>(std::malloc(32)), 1, 0};
    freeImage(&owned);
    TxImage noPixels{4, 2, 99, 32, nullptr, 1, 0};
    freeImage(&noPixels);
    for (const TxImage* image : {&owned, &noPixels}) {
        EXPECT_EQ(image->width, 0);
        EXPECT_EQ(image->height, 0);
        EXPECT_EQ(image->unused, 0);
        EXPECT_EQ(image->dataSize, 0u);
        EXPECT_EQ(image->pixels, nullptr);
        EXPECT_EQ(image->alpha, 0);
        EXPECT_EQ(image->ownerFlag, 0);
    }
    EXPECT_TRUE(writeFile("texture/a.tga", encodeTga(makeSmallPicture(), {32, false, false, false})));
    freeImage(txLoad(0, "texture/a.tga", 0)); // a library record goes back to the library
    // txFree sets TX_ERROR_BAD_ARGUMENT for a record whose owner flag is not 1, so a refused
    // record would show here.
    EXPECT_EQ(txGetErrorCode(), TX_OK);
}

TEST_F(Textures, ImageHasAlphaReadsTheAlphaIndication) {
    // The record has no pixels, so the answer has to come from the alpha field, which decodeImage
    // sets to 1 for images of two or four channels.
    TxImage image{};
    EXPECT_FALSE(imageHasAlpha(nullptr));
    EXPECT_FALSE(imageHasAlpha(&image));
    image.alpha = 1;
    EXPECT_TRUE(imageHasAlpha(&image));
}

} // namespace
