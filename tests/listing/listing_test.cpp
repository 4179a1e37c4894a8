// printSceneInfo: the header, the summary, one object in full, one element, and the guards.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "engine/listing.h"
#include "engine/scene.h"

namespace {

// Compares what printSceneInfo writes to standard output, byte for byte or by key fragments, with
// expected text. listing() makes one captured call, spreading a Show over the six flag arguments,
// and makeBoxScene() builds the common three-object scene through makeObject(), addColors() and
// addTexture(). BOX_HEADER is the text that scene produces before the first object, so it holds
// only while a test leaves the scene's header fields alone. Each test builds its own scene and may
// change it freely. The death test calls printSceneInfo directly, because it needs standard output
// sent to a failing device in a child process.
struct Show {
    bool vertices, faces, colorVertices, colorFaces, textureVertices, textureFaces;
};
// The initializers are positional, in the order the fields of Show are declared. Tests wanting a
// few arrays copy this one and switch on single flags.
const Show SHOW_NONE{false, false, false, false, false, false};
const Show SHOW_ALL{true, true, true, true, true, true};

// Object index -1 asks for a summary of every object, and element index -1 for whole arrays
// instead of one entry. Captures cannot nest, so each call opens and closes its own before the
// result is compared.
std::string listing(const Scene& scene, int32_t objectIndex, Show show, int32_t elementIndex) {
    testing::internal::CaptureStdout();
    printSceneInfo(scene, objectIndex, show.vertices, show.faces, show.colorVertices, show.colorFaces,
                   show.textureVertices, show.textureFaces, elementIndex);
    return testing::internal::GetCapturedStdout();
}

// The stored counts and the arrays are separate data; here they agree, and tests that need a
// mismatch change a count afterwards. Flags, centre and material index stay zero from the
// value-initialization.
SceneObject makeObject(const char* name, int vertexCount, int faceCount) {
    SceneObject object{};
    setName(object.name, name);
    object.visible = 1;
    object.vertexCount = vertexCount;
    object.faceCount = faceCount;
    // Vertex i is (i, -i, 0.5), so swapped coordinates show from vertex 1 on. The minus is applied
    // to the int before the conversion, which keeps y of vertex 0 a plain 0 and not a negative
    // zero.
    for (int i = 0; i < vertexCount; ++i)
        object.vertices.push_back({static_cast<float>(i), static_cast<float>(-i), 0.5f});
    // Faces may name vertices the object does not have: with 3 vertices and 2 faces, face 1 is (1,
    // 2, 3). That suits a listing test, where the numbers are only printed.
    for (int i = 0; i < faceCount; ++i) object.faces.push_back({i, i + 1, i + 2});
    return object;
}

// Appends to the colour arrays but overwrites the counts, so a second call on the same object
// would leave the arrays longer than the counts. The three channels differ, which exposes a
// mixed-up order.
void addColors(SceneObject& object, int vertexCount, int faceCount) {
    object.hasFaceColor = 1;
    object.colorVertexCount = vertexCount;
    object.colorFaceCount = faceCount;
    for (int i = 0; i < vertexCount; ++i) object.colorVertices.push_back({1.0f, 0.5f, 0.25f});
    for (int i = 0; i < faceCount; ++i) object.colorFaces.push_back({i, i, i});
}

// Texture face i is (2i, 2i+1, 7), giving (0, 1, 7) and (2, 3, 7). The pattern differs from that
// of the plain and colour faces, so a listing that read the wrong array would not match.
void addTexture(SceneObject& object, int vertexCount, int faceCount) {
    object.hasTexture = 1;
    object.textureVertexCount = vertexCount;
    object.textureFaceCount = faceCount;
    for (int i = 0; i < vertexCount; ++i) object.textureVertices.push_back({1.5f, 0.25f});
    for (int i = 0; i < faceCount; ++i) object.textureFaces.push_back({2 * i, 2 * i + 1, 7});
}

// Three objects; object 2 is the Box: 8 vertices, 12 faces, colours, no texture, centre (0, 0, 1.5),
// material 0, vertex 0 (-1, -1, 0) and face 0 (0, 1, 2). Object 1 has a texture and colours.
Scene makeBoxScene() {
    Scene scene{};
    scene.versionMajor = 1;
    scene.versionMinor = 2;
    setName(scene.name, "Fixture");
    scene.hasMaterials = 1;
    scene.materialCount = 2;
    scene.materials.resize(2);
    setName(scene.materials[0].textureName, "box.tga");
    setName(scene.materials[1].textureName, "");
    scene.objects.push_back(makeObject("Plain", 2, 1));
    // Object 1 has different lengths for its arrays: 3 vertices and 4 texture vertices, but 2 of
    // everything else. One element index can thus be valid for some arrays and past the end of
    // others. The object is completed before push_back, which stores a copy.
    SceneObject textured = makeObject("Textured", 3, 2);
    addColors(textured, 2, 2);
    addTexture(textured, 4, 2);
    textured.materialIndex = 1;
    // Chosen for the ten decimals of the fixed form: 0.1f is really about 0.1000000015 and prints
    // so, while 1e-11 is too small to show and prints as 0.0000000000.
    textured.center = {0.1f, -2.0f, 1e-11f};
    scene.objects.push_back(textured);
    SceneObject box = makeObject("Box", 8, 12);
    box.vertices[0] = {-1.0f, -1.0f, 0.0f};
    box.faces[0] = {0, 1, 2};
    box.center = {0.0f, 0.0f, 1.5f};
    addColors(box, 8, 12);
    scene.objects.push_back(box);
    // The count is stored apart from the vector and has to follow it by hand when an object is
    // added to this scene.
    scene.objectCount = 3;
    return scene;
}

// Repeats values set in makeBoxScene(): version, name, both counts and the material names. A
// change there has to be made here too. Lines end in CR LF, and the closing blank line separates
// the header from the first object.
const std::string BOX_HEADER = "\r\n"
                               "\r\n"
                               "VERSIO      : 1.2\r\n"
                               "SCENENAME   : Fixture\r\n"
                               "NUMOBJECTS  : 3\r\n"
                               "NUMMATERIAL : 2\r\n"
                               "BMATERIAL   : TRUE\r\n"
                               "0 TEXTURENAME: box.tga\r\n"
                               "1 TEXTURENAME: \r\n"
                               "\r\n";

TEST(Listing, BoxElementExample) {
    Scene scene = makeBoxScene();
    // With the colour flags off, the Box's colour counts are left out of the expected text
    // although its FACECOLOR line still says TRUE.
    Show show = SHOW_NONE;
    show.vertices = show.faces = true;
    EXPECT_EQ(listing(scene, 2, show, 0),
              BOX_HEADER + "2 : Box\r\n"
                           "\tNUMVERTEX:8\r\n"
                           "\tNUMFACES:12\r\n"
                           "\tFACECOLOR:TRUE\r\n"
                           "\tTEXTURE:FALSE\r\n"
                           "\tOBJCENTER: x:0.0000000000 y:0.0000000000 z:1.5000000000\r\n"
                           "\tMATERIAL INDEX:0\r\n"
                           "\r\n"
                           "VERTEX\t\t0\t x:-1.0000000000 y:-1.0000000000 z:0.0000000000\r\n"
                           "FACES\t\t0\t A:0 B:1 C:2\r\n");
}

TEST(Listing, SummaryOfEveryObjectWhateverTheElementIndex) {
    // A count line needs both its show flag and, for colours and textures, the object's own flag:
    // Plain has no colour counts even with everything shown. The summary also leaves out centre,
    // material index and array contents.
    Scene scene = makeBoxScene();
    const std::string expected = BOX_HEADER + "0 : Plain\r\n"
                                              "\tNUMVERTEX:2\r\n"
                                              "\tNUMFACES:1\r\n"
                                              "\tFACECOLOR:FALSE\r\n"
                                              "\tTEXTURE:FALSE\r\n"
                                              "\r\n"
                                              "1 : Textured\r\n"
                                              "\tNUMVERTEX:3\r\n"
                                              "\tNUMFACES:2\r\n"
                                              "\tFACECOLOR:TRUE\r\n"
                                              "\tNUMCOLORVERTEX:2\r\n"
                                              "\tNUMCOLORFACES:2\r\n"
                                              "\tTEXTURE:TRUE\r\n"
                                              "\tNUMTEXTUREVERTEX:4\r\n"
                                              "\tNUMTEXTUREFACES:2\r\n"
                                              "\r\n"
                                              "2 : Box\r\n"
                                              "\tNUMVERTEX:8\r\n"
                                              "\tNUMFACES:12\r\n"
                                              "\tFACECOLOR:TRUE\r\n"
                                              "\tNUMCOLORVERTEX:8\r\n"
                                              "\tNUMCOLORFACES:12\r\n"
                                              "\tTEXTURE:FALSE\r\n"
                                              "\r\n";
    // In a summary the element index is not even range-checked: -7 gives the full text here,
    // whereas an element index below -1 with a single object leaves just the header.
    for (int32_t element : {-1, 0, 5, -7}) EXPECT_EQ(listing(scene, -1, SHOW_ALL, element), expected);

    // Without flags only the names and the two flags are left.
    EXPECT_EQ(listing(scene, -1, SHOW_NONE, -1), BOX_HEADER + "0 : Plain\r\n"
                                                              "\tFACECOLOR:FALSE\r\n"
                                                              "\tTEXTURE:FALSE\r\n"
                                                              "\r\n"
                                                              "1 : Textured\r\n"
                                                              "\tFACECOLOR:TRUE\r\n"
                                                              "\tTEXTURE:TRUE\r\n"
                                                              "\r\n"
                                                              "2 : Box\r\n"
                                                              "\tFACECOLOR:TRUE\r\n"
                                                              "\tTEXTURE:FALSE\r\n"
                                                              "\r\n");
}

TEST(Listing, ObjectInFull) {
    Scene scene = makeBoxScene();
    // Whole arrays come in a fixed order: vertices, faces, colour vertices, colour faces, texture
    // vertices, texture faces. The rows carry an index but no array label, so this order is what
    // tells them apart.
    EXPECT_EQ(listing(scene, 1, SHOW_ALL, -1),
              BOX_HEADER + "1 : Textured\r\n"
                           "\tNUMVERTEX:3\r\n"
                           "\tNUMFACES:2\r\n"
                           "\tFACECOLOR:TRUE\r\n"
                           "\tNUMCOLORVERTEX:2\r\n"
                           "\tNUMCOLORFACES:2\r\n"
                           "\tTEXTURE:TRUE\r\n"
                           "\tNUMTEXTUREVERTEX:4\r\n"
                           "\tNUMTEXTUREFACES:2\r\n"
                           "\tOBJCENTER: x:0.1000000015 y:-2.0000000000 z:0.0000000000\r\n"
                           "\tMATERIAL INDEX:1\r\n"
                           "\r\n"
                           "0\t x:0.0000000000 y:0.0000000000 z:0.5000000000\r\n"
                           "1\t x:1.0000000000 y:-1.0000000000 z:0.5000000000\r\n"
                           "2\t x:2.0000000000 y:-2.0000000000 z:0.5000000000\r\n"
                           "0\t A:0 B:1 C:2\r\n"
                           "1\t A:1 B:2 C:3\r\n"
                           "0\t R:1.0000000000 G:0.5000000000 B:0.2500000000\r\n"
                           "1\t R:1.0000000000 G:0.5000000000 B:0.2500000000\r\n"
                           "0\t A:0 B:0 C:0\r\n"
                           "1\t A:1 B:1 C:1\r\n"
                           "0\t u:1.5000000000 v:0.2500000000\r\n"
                           "1\t u:1.5000000000 v:0.2500000000\r\n"
                           "2\t u:1.5000000000 v:0.2500000000\r\n"
                           "3\t u:1.5000000000 v:0.2500000000\r\n"
                           "0\t A:0 B:1 C:7\r\n"
                           "1\t A:2 B:3 C:7\r\n");
}

TEST(Listing, SingleElementOfEveryArray) {
    Scene scene = makeBoxScene();
    // The object block is the same for any element index from -1 up; only the lines after it
    // depend on the element.
    const std::string block = BOX_HEADER + "1 : Textured\r\n"
                                           "\tNUMVERTEX:3\r\n"
                                           "\tNUMFACES:2\r\n"
                                           "\tFACECOLOR:TRUE\r\n"
                                           "\tNUMCOLORVERTEX:2\r\n"
                                           "\tNUMCOLORFACES:2\r\n"
                                           "\tTEXTURE:TRUE\r\n"
                                           "\tNUMTEXTUREVERTEX:4\r\n"
                                           "\tNUMTEXTUREFACES:2\r\n"
                                           "\tOBJCENTER: x:0.1000000015 y:-2.0000000000 z:0.0000000000\r\n"
                                           "\tMATERIAL INDEX:1\r\n"
                                           "\r\n";
    // Index 1 exists in all six arrays, so each gives one labelled line. Texture coordinates
    // switch to the scientific form here, 0.25 becoming 2.500000000E-01 after a space, while the
    // whole-array listing writes them in the fixed form.
    EXPECT_EQ(listing(scene, 1, SHOW_ALL, 1),
              block + "VERTEX\t\t1\t x:1.0000000000 y:-1.0000000000 z:0.5000000000\r\n"
                      "FACES\t\t1\t A:1 B:2 C:3\r\n"
                      "COLOR VERTEX\t1\t R:1.0000000000 G:0.5000000000 B:0.2500000000\r\n"
                      "COLOR FACES\t1\t A:1 B:1 C:1\r\n"
                      "TEXTURE VERTEX\t1\t u: 1.500000000E+00 v: 2.500000000E-01\r\n"
                      "TEXTURE FACES\t1\t A:2 B:3 C:7\r\n");
    // Element 2 lies past the two faces, colour vertices and colour faces and the two texture faces:
    // only those lines go, the object block stays.
    EXPECT_EQ(listing(scene, 1, SHOW_ALL, 2),
              block + "VERTEX\t\t2\t x:2.0000000000 y:-2.0000000000 z:0.5000000000\r\n"
                      "TEXTURE VERTEX\t2\t u: 1.500000000E+00 v: 2.500000000E-01\r\n");
    // Index 4 is past even the longest array, the texture vertices 0 to 3, so no element line is
    // left.
    EXPECT_EQ(listing(scene, 1, SHOW_ALL, 4), block);
}

TEST(Listing, OutOfRangeIndexesWriteOnlyTheHeader) {
    Scene scene = makeBoxScene();
    // Index 3 is the first past the three objects and -2 the first below the special value -1. The
    // last two cases pair a valid object with an element index below -1, which also suppresses the
    // object block.
    struct {
        int32_t objectIndex, elementIndex;
    } cases[] = {{3, -1}, {3, 0}, {-2, -1}, {-2, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}, {0, -2}, {2, INT32_MIN}};
    for (auto c : cases)
        EXPECT_EQ(listing(scene, c.objectIndex, SHOW_ALL, c.elementIndex), BOX_HEADER)
            << "object " << c.objectIndex << " element " << c.elementIndex;
}

TEST(Listing, ColourLinesNeedFaceColourAndTextureLinesNeedTexture) {
    Scene scene{};
    setName(scene.name, "Flags");
    // Counts set, flags clear, no arrays: as the reader leaves such an object.
    SceneObject object = makeObject("Bare", 1, 1);
    // With no colour or texture entries behind these counts, a listing that trusted them without
    // looking at the flags would print the 7s and 3s or read past empty arrays.
    object.colorVertexCount = 7;
    object.colorFaceCount = 7;
    object.textureVertexCount = 3;
    object.textureFaceCount = 3;
    scene.objects.push_back(object);
    scene.objectCount = 1;
    const std::string header = "\r\n\r\nVERSIO      : 0.0\r\nSCENENAME   : Flags\r\nNUMOBJECTS  : 1\r\n"
                               "NUMMATERIAL : 0\r\nBMATERIAL   : FALSE\r\n\r\n";
    const std::string counts = "0 : Bare\r\n"
                               "\tNUMVERTEX:1\r\n"
                               "\tNUMFACES:1\r\n"
                               "\tFACECOLOR:FALSE\r\n"
                               "\tTEXTURE:FALSE\r\n";
    // No MATERIAL INDEX line follows the centre, because this scene has no material table. The
    // blank line closing the block is included here but not in counts, since the summary ends its
    // block right after the counts.
    const std::string block = counts + "\tOBJCENTER: x:0.0000000000 y:0.0000000000 z:0.0000000000\r\n\r\n";
    EXPECT_EQ(listing(scene, -1, SHOW_ALL, -1), header + counts + "\r\n");
    EXPECT_EQ(listing(scene, 0, SHOW_ALL, -1),
              header + block + "0\t x:0.0000000000 y:0.0000000000 z:0.5000000000\r\n0\t A:0 B:1 C:2\r\n");
    EXPECT_EQ(listing(scene, 0, SHOW_ALL, 0),
              header + block +
                  "VERTEX\t\t0\t x:0.0000000000 y:0.0000000000 z:0.5000000000\r\n"
                  "FACES\t\t0\t A:0 B:1 C:2\r\n");
}

TEST(Listing, MaterialTableOnlyWithMaterials) {
    Scene scene = makeBoxScene();
    // Clearing the flag drops the TEXTURENAME rows and the object's MATERIAL INDEX line, though
    // the two materials are still held. The stored count is printed regardless.
    scene.hasMaterials = 0;
    scene.materialCount = 5; // ignored without a table
    std::string out = listing(scene, 2, SHOW_NONE, -1);
    EXPECT_EQ(out,
              "\r\n\r\nVERSIO      : 1.2\r\nSCENENAME   : Fixture\r\nNUMOBJECTS  : 3\r\nNUMMATERIAL : 5\r\n"
              "BMATERIAL   : FALSE\r\n\r\n"
              "2 : Box\r\n"
              "\tFACECOLOR:TRUE\r\n"
              "\tTEXTURE:FALSE\r\n"
              "\tOBJCENTER: x:0.0000000000 y:0.0000000000 z:1.5000000000\r\n"
              "\r\n");

    // The reverse case: the flag is set but the count is 0, so no rows appear despite the two
    // names held. The searched text runs on into the first object to prove nothing stands between.
    scene.hasMaterials = 1;
    scene.materialCount = 0;
    out = listing(scene, -1, SHOW_NONE, -1);
    EXPECT_NE(out.find("NUMMATERIAL : 0\r\nBMATERIAL   : TRUE\r\n\r\n0 : Plain\r\n"), std::string::npos)
        << out;
}

TEST(Listing, NamesAreWrittenAsUtf8) {
    Scene scene{};
    // A hex escape takes in every hex digit that follows, so a letter from a to f right after one
    // would change the byte. The expected text needs this source read as UTF-8, where byte E1
    // becomes the two bytes C3 A1.
    setName(scene.name, "J\xE1t\xE9k \xF5"); // Windows-1250: Játék ő
    scene.objectCount = 1;
    scene.objects.push_back(makeObject("Kocka \x8A", 0, 0)); // Š
    std::string out = listing(scene, -1, SHOW_NONE, -1);
    EXPECT_NE(out.find("SCENENAME   : Játék ő\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("0 : Kocka Š\r\n"), std::string::npos) << out;
}

TEST(Listing, CountsBeyondTheArraysAreNotRead) {
    // Stored counts are printed as they are, but rows stop at whichever is smaller, the count or
    // the entries held.
    Scene scene = makeBoxScene();
    scene.objectCount = 5;              // two objects more than held
    scene.objects[0].vertexCount = 100; // 2 held
    scene.materialCount = 9;            // 2 held
    std::string out = listing(scene, 0, SHOW_ALL, -1);
    EXPECT_NE(out.find("NUMOBJECTS  : 5\r\n"), std::string::npos);
    EXPECT_NE(out.find("\tNUMVERTEX:100\r\n"), std::string::npos);
    EXPECT_NE(out.find("1\t x:1.0000000000"), std::string::npos);
    // Plain holds vertices 0 and 1, so a row for index 2 would mean the loop followed the stored
    // 100.
    EXPECT_EQ(out.find("2\t x:"), std::string::npos);
    EXPECT_EQ(out.find("2 TEXTURENAME"), std::string::npos);
    // Index 3 is below the stored count of 5 but has no object behind it, so the index must be
    // checked against the vector too.
    EXPECT_EQ(listing(scene, 3, SHOW_ALL, -1).find("3 : "), std::string::npos);
}

TEST(ListingDeathTest, FailedConsoleWriteEndsWithCode217) {
    Scene scene = makeBoxScene();
    // The statement runs in a child process, leaving this program's standard output alone. Writes
    // to /dev/full fail once the buffer is flushed, and _Exit flushes nothing, so the failure has
    // to surface inside printSceneInfo. Exit code 3 means the device could not be opened, and 0
    // that the call returned as if all was written. The empty pattern accepts any error text.
    EXPECT_EXIT(
        {
            if (!std::freopen("/dev/full", "w", stdout)) std::_Exit(3);
            printSceneInfo(scene, -1, true, true, true, true, true, true, -1);
            std::_Exit(0);
        },
        testing::ExitedWithCode(217), "");
}

} // namespace
