// Scene fixtures for the engine tests: scene files assembled byte by byte from the file layout
// (independent of the writer), a sample scene built in code, and a field-by-field comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene.h"

// Little-endian bytes appended in file order.
struct SceneBytes {
    std::vector<uint8_t> bytes;

    void u8(uint8_t value) { bytes.push_back(value); }
    void i32(int32_t value) { raw(&value, 4); }
    void f32(float value) { raw(&value, 4); }
    void vec(float x, float y, float z) { f32(x), f32(y), f32(z); }
    void fill(size_t count, uint8_t value = 0) { bytes.insert(bytes.end(), count, value); }
    void raw(const void* data, size_t count);
    void name(const std::string& text, uint8_t tail = 0); // length byte, text, tail up to 256 bytes
};

// The header fields that the tests vary; the rest get recognisable values.
struct HeaderFields {
    uint8_t hasMaterials = 0;
    int32_t objectCount = 0;
    int32_t materialCount = 0;
    int32_t positionKeyCount = 0;
    int32_t targetKeyCount = 0;
};
void appendSceneHeader(SceneBytes& out, const HeaderFields& fields);

struct ObjectFields {
    std::string name = "object";
    uint8_t visible = 1;
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    int32_t colorVertexCount = 0;
    int32_t colorFaceCount = 0;
    int32_t textureVertexCount = 0;
    int32_t textureFaceCount = 0;
    uint8_t hasTexture = 0;
    int32_t materialIndex = 0;
    uint8_t hasFaceColor = 0;
};
void appendObjectHeader(SceneBytes& out, const ObjectFields& fields);
void appendKey(SceneBytes& out, float x, float y, float z, int32_t frame);
// count elements of elementBytes bytes, each byte the element's index plus seed
void appendArray(SceneBytes& out, int32_t count, size_t elementBytes, uint8_t seed);

// A scene with two materials, three objects (colour only, texture only, both), three position keys
// and two target keys; reserved bytes and name tails are not zero.
Scene makeSampleScene();

// Empty when every field of a and b is equal (arrays and name fields byte for byte), otherwise
// the first field that differs.
std::string sceneDifference(const Scene& a, const Scene& b);

// A fresh empty folder for the current test, removed by the test process at exit.
std::string testFolder();
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
