// Scenes built in code for the tests: a camera scene with quads and materials for the renderers,
// point objects for the effects, a sample scene using every field, scene files assembled byte by
// byte from the file layout (independent of the writer), and a field-by-field comparison.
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

// A scene with one position key at (0, -10, 0) and one target key at the origin, vertical field of
// view 90 degrees, near 1, far 100, 100 frames, camera tracks prepared, and no objects or materials.
// In a 160 x 90 window, 1 world unit at y = 0 is 4.5 pixels.
Scene makeTestScene();

// Appends a material and returns its index.
int32_t addMaterial(Scene& scene, uint8_t hasAlpha, float additiveIntensity, TextureId texture = 0,
                    float uScale = 1.0f, float vScale = 1.0f);

// Appends a visible axis-aligned quad in the plane y = depth, from (x0, z0) to (x1, z1), with its
// centre in the middle: four vertices, two faces (0, 1, 2) and (0, 2, 3) facing the camera on -y
// (counter-clockwise on screen), or (0, 2, 1) and (0, 3, 2) when backFacing. With `color`, one
// colour vertex per corner (all the same colour); with `textured`, texture coordinates (0, 0) at
// (x0, z0) to (1, 1) at (x1, z1). Returns the object index.
int32_t addQuad(Scene& scene, int32_t materialIndex, float x0, float z0, float x1, float z1, float depth,
                const Vec3* color = nullptr, bool textured = false, bool backFacing = false);

// Appends a visible object with these vertices (no faces) and the given centre.
void addPointObject(Scene& scene, std::vector<Vec3> vertices, Vec3 center = {0, 0, 0});
