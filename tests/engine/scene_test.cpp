// The scene reader and writer: the file layout with its quirks, counts that lie, and round trips.
#include <cerrno>
#include <climits>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/scene.h"
#include "tests/support/process_support.h"
#include "tests/support/scene_builder.h"

namespace {

// Passes the exact byte count of the assembled file, so a single byte too few or too many in a
// test's layout shows up as a failed read or as shifted fields.
bool readBytes(Scene& scene, const SceneBytes& file, SceneReadError& error) {
    return readSceneFromMemory(scene, file.bytes.data(), file.bytes.size(), error);
}

// Reads into a zeroed scene and returns it even after a failure. The check is an EXPECT because
// gtest's ASSERT macros work only in functions that return void; after a failed read the caller's
// own checks run on whatever the scene then holds.
Scene readOk(const SceneBytes& file) {
    Scene scene{};
    SceneReadError error{};
    EXPECT_TRUE(readBytes(scene, file, error)) << runErrorMessage(error.error, error.systemError);
    return scene;
}

// Returns only the error kind. A read that succeeds by mistake is recorded here as a failure, and
// the caller then compares the zero-initialised error.
RunError readFails(const SceneBytes& file) {
    Scene scene{};
    SceneReadError error{};
    EXPECT_FALSE(readBytes(scene, file, error));
    return error.error;
}

// With no materials, objects or keys the header is the entire file, so its size is pinned to 327
// bytes before single fields are checked. Each checked field holds a different value, so a field
// read at a wrong offset fails its own line.
TEST(SceneReader, EmptyFileOf327BytesLoadsWithHeaderFieldsInPlace) {
    SceneBytes file;
    appendSceneHeader(file, {});
    ASSERT_EQ(file.bytes.size(), 327u);
    std::string path = testFolder() + "/empty.ksf";
    ASSERT_TRUE(writeFile(path, file.bytes));

    Scene scene{};
    // Set before the load because the file has no bytes for it: a load that reset the whole scene
    // would turn z from 3 into 0.
    scene.cameraPosition = {1, 2, 3};
    loadScene(scene, path.c_str());
    EXPECT_EQ(scene.versionMajor, 3);
    EXPECT_EQ(scene.versionMinor, 7);
    EXPECT_EQ(nameToString(scene.name), "head");
    // The cast makes the byte compare as 238; a signed char with the bits 0xEE would be -18 and
    // never equal it.
    EXPECT_EQ(static_cast<uint8_t>(scene.name.chars[254]), 0xEE); // the tail is kept
    EXPECT_EQ(scene.reserved1[0], 0xA1);
    EXPECT_EQ(scene.frameCount, 1234);
    EXPECT_EQ(scene.frameDivisor, 5);
    EXPECT_EQ(scene.reserved2[3], 0xA2);
    EXPECT_EQ(scene.backgroundColor.z, 0.75f);
    EXPECT_EQ(scene.reserved3[11], 0xA3);
    EXPECT_EQ(scene.fieldOfView, 0.8f);
    EXPECT_EQ(scene.nearPlane, 0.5f);
    EXPECT_EQ(scene.farPlane, 900.0f);
    EXPECT_TRUE(scene.objects.empty());
    EXPECT_TRUE(scene.materials.empty());
    EXPECT_TRUE(scene.positionKeys.empty() && scene.targetKeys.empty());
    EXPECT_TRUE(scene.positionTangents.empty() && scene.targetTangents.empty());
    EXPECT_EQ(scene.cameraPosition.z, 3.0f); // the camera fields keep their values
}

TEST(SceneReader, MaterialTableOnlyWithHasMaterials) {
    SceneBytes without;
    // The initialiser order is hasMaterials, objectCount, materialCount, positionKeyCount,
    // targetKeyCount. So this file declares five materials but clears the flag, and no table bytes
    // follow. A reader that went by the count would take the object header for material data.
    appendSceneHeader(without, {0, 1, 5, 0, 0});
    appendObjectHeader(without, {"first"});
    Scene scene = readOk(without);
    EXPECT_TRUE(scene.materials.empty());
    EXPECT_EQ(scene.materialCount, 5);
    ASSERT_EQ(scene.objects.size(), 1u);
    EXPECT_EQ(nameToString(scene.objects[0].name), "first"); // the object header starts at 327

    SceneBytes with;
    appendSceneHeader(with, {1, 0, 2, 0, 0});
    // Each record is built by hand and takes 310 bytes: 256 for the name, 4 + 1 + 1 for the id and
    // the two bytes after it, 12 for three floats and 36 reserved. The second record checks that
    // stride, since its name and id are found only if the first one ended in the right place.
    for (int i = 0; i < 2; i++) {
        with.name(i == 0 ? "" : "glow.tga", 0x11);
        with.i32(77 + i); // textureId
        with.u8(1);       // hasAlpha
        with.u8(0x99);    // padding
        with.f32(0.5f);   // additiveIntensity
        with.f32(2.0f);   // uScale
        with.f32(3.0f);   // vScale
        with.fill(36, 0x22);
    }
    scene = readOk(with);
    ASSERT_EQ(scene.materials.size(), 2u);
    // Packed fields are copied out: a reference to one may be misaligned.
    const Material& empty = scene.materials[0];
    uint32_t textureId = empty.textureId;
    float additiveIntensity = empty.additiveIntensity, uScale = empty.uScale, vScale = empty.vScale;
    EXPECT_EQ(empty.textureName.length, 0);
    EXPECT_EQ(textureId, 77u); // an empty name keeps what the file holds
    EXPECT_EQ(empty.hasAlpha, 1);
    EXPECT_EQ(empty.padding, 0x99);
    EXPECT_EQ(additiveIntensity, 0.5f);
    EXPECT_EQ(uScale, 2.0f);
    EXPECT_EQ(vScale, 3.0f);
    EXPECT_EQ(empty.reserved[35], 0x22);
    EXPECT_EQ(nameToString(scene.materials[1].textureName), "glow.tga");
    uint32_t secondId = scene.materials[1].textureId;
    EXPECT_EQ(secondId, 78u);
}

// Each flag combination, with counts that the flags leave out set to values that would derail the
// reader if it used them; a second object follows to show where the first one ended.
TEST(SceneReader, ObjectArraysFollowTheirFlagsInFileOrder) {
    // The flags are bytes, not booleans: the pair 5 and 9 checks that a non-zero value other than
    // 1 also means the arrays are present, and that the byte itself is kept as read.
    struct Case {
        uint8_t hasFaceColor, hasTexture;
    } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {5, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "hasFaceColor " << int(c.hasFaceColor) << " hasTexture " << int(c.hasTexture));
        ObjectFields object;
        object.name = "mesh";
        object.visible = 0;
        object.vertexCount = 4;
        object.faceCount = 2;
        // With the flag clear, using the 7 would consume 84 bytes that belong to the next object,
        // and using the -1 below would end the read with InvalidPointer.
        object.colorVertexCount = c.hasFaceColor ? 3 : 7;
        object.colorFaceCount = c.hasFaceColor ? 2 : -1;
        object.textureVertexCount = c.hasTexture ? 5 : 1000;
        object.textureFaceCount = c.hasTexture ? 2 : INT_MIN;
        object.hasTexture = c.hasTexture;
        object.materialIndex = 6;
        object.hasFaceColor = c.hasFaceColor;

        SceneBytes file;
        appendSceneHeader(file, {0, 2, 0, 0, 0});
        appendObjectHeader(file, object);
        // Each array gets its own seed and each element its index on top, so one byte tells both
        // which array and which element was read. Arrays read in the wrong order would show
        // another seed.
        appendArray(file, 4, 12, 0x10);
        appendArray(file, 2, 12, 0x20);
        if (c.hasFaceColor) {
            appendArray(file, 3, 12, 0x30);
            appendArray(file, 2, 12, 0x40);
        }
        if (c.hasTexture) {
            appendArray(file, 5, 8, 0x50);
            appendArray(file, 2, 12, 0x60);
        }
        // Its default counts and flags are zero, so this object is a bare header. Its name is read
        // correctly only if the reader consumed exactly the arrays that the first object's flags
        // call for.
        appendObjectHeader(file, {"next"});

        Scene scene = readOk(file);
        ASSERT_EQ(scene.objects.size(), 2u);
        const SceneObject& mesh = scene.objects[0];
        EXPECT_EQ(mesh.visible, 0);
        EXPECT_EQ(mesh.center.y, 2.0f);
        EXPECT_EQ(mesh.materialIndex, 6);
        EXPECT_EQ(mesh.hasFaceColor, c.hasFaceColor);
        EXPECT_EQ(mesh.hasTexture, c.hasTexture);
        EXPECT_EQ(mesh.colorVertexCount, object.colorVertexCount); // kept whatever the flag says
        EXPECT_EQ(mesh.colorFaceCount, object.colorFaceCount);
        EXPECT_EQ(mesh.textureVertexCount, object.textureVertexCount);
        EXPECT_EQ(mesh.textureFaceCount, object.textureFaceCount);
        ASSERT_EQ(mesh.vertices.size(), 4u);
        ASSERT_EQ(mesh.faces.size(), 2u);
        // Byte 36 starts element 3 of the 12-byte vertices: seed 0x10 plus index 3 gives 0x13. In
        // the same way byte 12 of the faces starts element 1, 0x20 + 1 = 0x21.
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(mesh.vertices.data())[12 * 3], 0x13);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(mesh.faces.data())[12], 0x21);
        EXPECT_EQ(mesh.colorVertices.size(), c.hasFaceColor ? 3u : 0u);
        EXPECT_EQ(mesh.colorFaces.size(), c.hasFaceColor ? 2u : 0u);
        EXPECT_EQ(mesh.textureVertices.size(), c.hasTexture ? 5u : 0u);
        EXPECT_EQ(mesh.textureFaces.size(), c.hasTexture ? 2u : 0u);
        if (c.hasFaceColor) {
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(mesh.colorFaces.data())[0], 0x40);
        }
        if (c.hasTexture) {
            // Texture vertices take 8 bytes, not 12, so byte 8 already belongs to element 1: 0x50
            // + 1 = 0x51.
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(mesh.textureVertices.data())[8], 0x51);
        }
        EXPECT_EQ(nameToString(scene.objects[1].name), "next");
        EXPECT_EQ(scene.objects[1].visible, 1);
    }
}

// The position keys come first in the file, then the target keys. Reading also computes the
// tangents, so a loaded scene needs no separate call to prepareCameraTracks.
TEST(SceneReader, CameraKeysArePreparedAndTrailingBytesIgnored) {
    SceneBytes file;
    appendSceneHeader(file, {0, 0, 0, 3, 2});
    appendKey(file, 0, 0, 0, 0);
    appendKey(file, 6, 0, 0, 10);
    appendKey(file, 6, 6, 0, 30);
    appendKey(file, 1, 1, 1, 0);
    appendKey(file, 1, 1, 7, 50);
    // The counts alone decide where reading ends, so bytes after the last key are no error.
    file.fill(100, 0xFF);
    Scene scene = readOk(file);
    ASSERT_EQ(scene.positionKeys.size(), 3u);
    ASSERT_EQ(scene.targetKeys.size(), 2u);
    EXPECT_EQ(scene.positionKeys[2].frame, 30);
    EXPECT_EQ(scene.targetKeys[1].z, 7.0f);
    ASSERT_EQ(scene.positionTangents.size(), 3u);
    // Matches (6 - 0) / 6 = 1, the y distance between the two neighbours of the middle key divided
    // by 6. The two target keys give (7 - 1) / 6 = 1 in z below.
    EXPECT_EQ(scene.positionTangents[1].y, 1.0f);
    ASSERT_EQ(scene.targetTangents.size(), 2u);
    EXPECT_EQ(scene.targetTangents[0].z, 1.0f);
}

// Preparation needs keys in both tracks. The position tangents still get one entry per key, but
// they stay zero; prepared, the first would have x = (6 - 0) / 6 = 1.
TEST(SceneReader, OneEmptyTrackLeavesBothUnprepared) {
    SceneBytes file;
    appendSceneHeader(file, {0, 0, 0, 2, 0});
    appendKey(file, 0, 0, 0, 0);
    appendKey(file, 6, 0, 0, 10);
    Scene scene = readOk(file);
    ASSERT_EQ(scene.positionTangents.size(), 2u);
    EXPECT_EQ(scene.positionTangents[0].x, 0.0f);
    EXPECT_TRUE(scene.targetTangents.empty());
}

// Every proper prefix of a valid file ends in the middle of some read.
TEST(SceneReader, EveryTruncationIsReadPastEndAndLeavesTheSceneAlone) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writeSceneToMemory(makeSampleScene(), bytes));
    Scene scene{};
    // A marker value: if a failed read had already stored its header in the caller's scene, the
    // -42 would be gone.
    scene.frameCount = -42;
    for (size_t size = 0; size < bytes.size(); size++) {
        SceneReadError error{};
        ASSERT_FALSE(readSceneFromMemory(scene, bytes.data(), size, error)) << size;
        ASSERT_EQ(error.error, RunError::ReadPastEnd) << size;
        ASSERT_EQ(scene.frameCount, -42) << size;
    }
    // The full length must load. This shows that the failures above came from the missing bytes
    // and that the last byte of the file is really needed.
    SceneReadError error{};
    EXPECT_TRUE(readSceneFromMemory(scene, bytes.data(), bytes.size(), error));
}

// Counts are trusted only as far as the file can back them.
TEST(SceneReader, CountsThatCannotBeRead) {
    // When loads is true the error column is not looked at; the ReadPastEnd in those rows only
    // fills the field.
    struct Case {
        const char* what;
        HeaderFields header;
        ObjectFields object;
        bool withObject;
        bool loads;
        RunError error;
    };
    ObjectFields negativeVertices;
    negativeVertices.vertexCount = -1;
    ObjectFields negativeFaces;
    negativeFaces.faceCount = -5;
    ObjectFields negativeColours;
    negativeColours.hasFaceColor = 1;
    negativeColours.colorVertexCount = -2;
    // Both flags stay 0 here, so these negative counts describe arrays that are not in the file
    // and must not be refused.
    ObjectFields negativeUnreadColours;
    negativeUnreadColours.colorVertexCount = -2;
    negativeUnreadColours.textureFaceCount = INT_MIN;
    ObjectFields hugeVertices;
    // Needs 2147483647 * 12 bytes, about 25.8 GB. In 32-bit arithmetic that product wraps to -12,
    // so the comparison with the bytes left has to be made in a wider type or by division.
    hugeVertices.vertexCount = INT_MAX;
    ObjectFields hugeTextureFaces;
    hugeTextureFaces.hasTexture = 1;
    hugeTextureFaces.textureFaceCount = INT_MAX;
    const Case cases[] = {
        {"negative objectCount", {0, -1, 0, 0, 0}, {}, false, false, RunError::InvalidPointer},
        {"negative materialCount with a table", {1, 0, -3, 0, 0}, {}, false, false, RunError::InvalidPointer},
        {"negative materialCount without a table", {0, 0, -3, 0, 0}, {}, false, true, RunError::ReadPastEnd},
        {"negative vertexCount", {0, 1, 0, 0, 0}, negativeVertices, true, false, RunError::InvalidPointer},
        {"negative faceCount", {0, 1, 0, 0, 0}, negativeFaces, true, false, RunError::InvalidPointer},
        {"negative colour count with colours",
         {0, 1, 0, 0, 0},
         negativeColours,
         true,
         false,
         RunError::InvalidPointer},
        {"negative counts of arrays not read",
         {0, 1, 0, 0, 0},
         negativeUnreadColours,
         true,
         true,
         RunError::ReadPastEnd},
        {"negative positionKeyCount", {0, 0, 0, -1, 0}, {}, false, false, RunError::InvalidPointer},
        {"negative targetKeyCount", {0, 0, 0, 0, -7}, {}, false, false, RunError::InvalidPointer},
        {"huge objectCount", {0, INT_MAX, 0, 0, 0}, {}, false, false, RunError::ReadPastEnd},
        {"huge materialCount", {1, 0, INT_MAX, 0, 0}, {}, false, false, RunError::ReadPastEnd},
        {"huge vertexCount", {0, 1, 0, 0, 0}, hugeVertices, true, false, RunError::ReadPastEnd},
        {"huge textureFaceCount", {0, 1, 0, 0, 0}, hugeTextureFaces, true, false, RunError::ReadPastEnd},
        {"huge targetKeyCount", {0, 0, 0, 0, INT_MAX}, {}, false, false, RunError::ReadPastEnd},
    };
    // A negative count that is used gives InvalidPointer; a count larger than the remaining bytes
    // gives ReadPastEnd. Rows with an object put the count in the object header, the others in the
    // scene header.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneBytes file;
        appendSceneHeader(file, c.header);
        if (c.withObject) appendObjectHeader(file, c.object);
        file.fill(64); // a few spare bytes, far fewer than a huge count needs
        if (c.loads) {
            Scene scene = readOk(file);
            // The count is stored as the file gives it, even -3, as long as no table is read with
            // it.
            EXPECT_EQ(scene.materialCount, c.header.materialCount);
        } else {
            EXPECT_EQ(readFails(file), c.error);
        }
    }
}

// Loads an empty file over a full scene. Arrays must be replaced, not appended to, and tangents
// left from the earlier keys must go as well.
TEST(SceneReader, LoadingAgainReplacesEveryArray) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writeSceneToMemory(makeSampleScene(), bytes));
    Scene scene{};
    SceneReadError error{};
    ASSERT_TRUE(readSceneFromMemory(scene, bytes.data(), bytes.size(), error));
    SceneBytes empty;
    appendSceneHeader(empty, {});
    ASSERT_TRUE(readSceneFromMemory(scene, empty.bytes.data(), empty.bytes.size(), error));
    EXPECT_TRUE(scene.materials.empty());
    EXPECT_TRUE(scene.objects.empty());
    EXPECT_TRUE(scene.positionKeys.empty() && scene.positionTangents.empty());
}

TEST(SceneWriter, RoundTripIsFieldForFieldEqual) {
    Scene sample = makeSampleScene();
    std::string path = testFolder() + "/sample.ksf";
    ASSERT_TRUE(saveScene(sample, path.c_str()));

    Scene loaded{};
    loadScene(loaded, path.c_str());
    Scene expected = makeSampleScene();
    // The file holds no tangents; loading computes them. The expected scene therefore needs the
    // same step before the comparison, while the saved sample went without it.
    prepareCameraTracks(expected);
    EXPECT_EQ(sceneDifference(loaded, expected), "");
    EXPECT_EQ(loaded.objects[1].visible, 0);
    // Object 0 has colours only and object 1 a texture only, so 9 and -4 are counts of arrays that
    // were never written. They still survive the round trip.
    EXPECT_EQ(loaded.objects[0].textureVertexCount, 9);
    EXPECT_EQ(loaded.objects[1].colorVertexCount, -4);

    // The file, the memory image and a second generation are the same bytes.
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(writeSceneToMemory(sample, first));
    // The loaded scene has tangents and the sample has none, so equal bytes also show that the
    // writer leaves them out.
    ASSERT_TRUE(writeSceneToMemory(loaded, second));
    EXPECT_EQ(first, second);
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // One byte more than expected, so that a file which is too long is noticed: fread would then
    // fill the extra byte and the sizes would differ.
    std::vector<uint8_t> onDisk(first.size() + 1);
    onDisk.resize(std::fread(onDisk.data(), 1, onDisk.size(), file));
    std::fclose(file);
    EXPECT_EQ(onDisk, first);
}

// The writer requires an array of the declared length for each count it uses, and ignores counts
// that a cleared flag switches off. Each row breaks one such match in a fresh sample.
TEST(SceneWriter, RefusesScenesWhoseArraysDoNotMatchTheirCounts) {
    struct Case {
        const char* what;
        void (*spoil)(Scene&);
        bool writable;
    } cases[] = {
        {"object missing", [](Scene& s) { s.objectCount = 4; }, false},
        {"negative objectCount", [](Scene& s) { s.objectCount = -1; }, false},
        {"material missing", [](Scene& s) { s.materials.pop_back(); }, false},
        {"no table, any materialCount", [](Scene& s) { s.hasMaterials = 0, s.materialCount = -9; }, true},
        {"vertex missing", [](Scene& s) { s.objects[2].vertices.pop_back(); }, false},
        {"negative faceCount", [](Scene& s) { s.objects[0].faceCount = -1; }, false},
        {"colour face missing", [](Scene& s) { s.objects[0].colorFaces.pop_back(); }, false},
        {"colour arrays not written", [](Scene& s) { s.objects[1].colorVertexCount = 99; }, true},
        {"texture vertex missing", [](Scene& s) { s.objects[1].textureVertices.clear(); }, false},
        {"target key missing", [](Scene& s) { s.targetKeyCount = 3; }, false},
        {"negative positionKeyCount", [](Scene& s) { s.positionKeyCount = -1; }, false},
    };
    std::string folder = testFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene = makeSampleScene();
        c.spoil(scene);
        // Each case has its own file name, so a file written by an accepted case cannot be
        // mistaken for output of a refused one.
        std::string path = folder + "/" + c.what + ".ksf";
        errno = 0;
        EXPECT_EQ(saveScene(scene, path.c_str()), c.writable);
        // Starts with one byte so that the emptiness check below proves that a refusal clears the
        // buffer.
        std::vector<uint8_t> bytes{1};
        EXPECT_EQ(writeSceneToMemory(scene, bytes), c.writable);
        if (!c.writable) {
            EXPECT_EQ(errno, EINVAL);
            EXPECT_TRUE(bytes.empty());
            EXPECT_NE(access(path.c_str(), F_OK), 0) << "nothing is written for a refused scene";
        }
    }
}

TEST(SceneWriter, ReportsAFileThatCannotBeWritten) {
    errno = 0;
    EXPECT_FALSE(saveScene(makeSampleScene(), (testFolder() + "/no/such/folder.ksf").c_str()));
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    // Opening /dev/full succeeds and writing to it fails with ENOSPC. With buffered output that
    // error may appear only at the flush or close, so saveScene has to check those results too.
    EXPECT_FALSE(saveScene(makeSampleScene(), "/dev/full"));
    EXPECT_EQ(errno, ENOSPC);
}

TEST(SceneModel, NamesKeepTheirCountedBytes) {
    NameField name;
    // Fills the whole field with letters and leaves no zero byte, so the text can end after three
    // characters only by the length.
    std::memset(&name, 'q', sizeof(name));
    name.length = 3;
    EXPECT_EQ(nameToString(name), "qqq");

    // The length is a single byte, so 300 characters are cut to 255, which fills the field
    // completely.
    setName(name, std::string(300, 'z'));
    EXPECT_EQ(name.length, 255);
    EXPECT_EQ(nameToString(name), std::string(255, 'z'));
    // The explicit length 3 keeps the embedded zero; built from the literal alone the string would
    // end after the a. The checks below also show that setName clears the rest of the field, which
    // still held z.
    setName(name, std::string("a\0b", 3));
    EXPECT_EQ(nameToString(name), std::string("a\0b", 3));
    EXPECT_EQ(name.chars[3], 0);
    EXPECT_EQ(name.chars[254], 0);
}

// After freeScene the counts no longer match the arrays: objectCount is 3 while objects is empty.
// Code that may run on a freed scene must not index by the counts alone. Keys and tangents stay,
// so the camera path can still be evaluated.
TEST(SceneModel, FreeSceneReleasesArraysAndKeepsCountsAndKeys) {
    Scene scene = makeSampleScene();
    prepareCameraTracks(scene);
    freeScene(scene);
    EXPECT_TRUE(scene.materials.empty());
    EXPECT_TRUE(scene.objects.empty());
    EXPECT_EQ(scene.objectCount, 3);
    EXPECT_EQ(scene.materialCount, 2);
    EXPECT_EQ(scene.hasMaterials, 1);
    EXPECT_EQ(scene.positionKeys.size(), 3u);
    EXPECT_EQ(scene.targetTangents.size(), 2u);
}

// Operations that take an object index where -1 means every object pick their objects here.
TEST(SceneModel, SelectObjectsPicksAllOneOrNone) {
    Scene scene{};
    scene.objects.resize(4);
    scene.objectCount = 3; // one object more held than counted: never picked
    // The result is a half-open range, end not included: index 2 gives 2..3, one object. A
    // negative index selects all, and one past the usable objects gives the empty range 0..0.
    struct Case {
        int32_t index;
        size_t first, end;
    } cases[] = {{-1, 0, 3}, {INT32_MIN, 0, 3}, {0, 0, 1}, {2, 2, 3}, {3, 0, 0}, {INT32_MAX, 0, 0}};
    for (const Case& c : cases) {
        ObjectRange picked = selectObjects(scene, c.index);
        EXPECT_EQ(picked.first, c.first) << c.index;
        EXPECT_EQ(picked.end, c.end) << c.index;
    }
    // The limit is the smaller of the count and the objects held, here min(9, 4) = 4. Index 5 is
    // below the count but has no object, so nothing is picked.
    scene.objectCount = 9; // counted past the objects held: only those held
    EXPECT_EQ(selectObjects(scene, -1).end, 4u);
    EXPECT_EQ(selectObjects(scene, 5).end, 0u);
}

} // namespace
