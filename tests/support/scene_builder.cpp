// Scenes built in code for the tests: render scenes, point objects, the sample scene, file bytes.
#include "tests/support/scene_builder.h"

#include <cmath>
#include <cstring>

#include "engine/camera.h"
#include "engine/scenebuild.h"

// Builds scene data for tests in two separate ways: as file bytes, through SceneBytes and the
// append functions, and as Scene values in memory. The append functions write exactly the counts
// they are given, so the caller must append sections in file order and keep counts and arrays in
// step unless a mismatch is wanted. makeTestScene gives a scene with only a camera, to which
// addMaterial, addQuad and addPointObject append while refreshing the counts. makeSampleScene
// fills a scene with irregular values, and sceneDifference compares two scenes by their bytes in
// memory.
void SceneBytes::raw(const void* data, size_t count) {
    const uint8_t* first = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), first, first + count);
}

// Takes 256 bytes whatever the text: "head" gives the length byte 4, four letters and 251 tail
// bytes. The text may have at most 255 bytes, or the length byte and the fill count would both
// wrap.
void SceneBytes::name(const std::string& text, uint8_t tail) {
    u8(static_cast<uint8_t>(text.size()));
    raw(text.data(), text.size());
    fill(255 - text.size(), tail);
}

// Appends 327 bytes. The name tail and the reserved blocks have different fillers, so a reader
// that takes one block for another gets visibly wrong bytes.
void appendSceneHeader(SceneBytes& out, const HeaderFields& fields) {
    out.u8(3);                   // versionMajor
    out.u8(7);                   // versionMinor
    out.name("head", 0xEE);      // name
    out.fill(4, 0xA1);           // reserved1
    out.i32(1234);               // frameCount
    out.i32(5);                  // frameDivisor
    out.fill(4, 0xA2);           // reserved2
    out.vec(0.25f, 0.5f, 0.75f); // backgroundColor
    out.fill(12, 0xA3);          // reserved3
    out.u8(fields.hasMaterials);
    out.i32(fields.objectCount);
    out.i32(fields.materialCount);
    out.f32(0.8f);   // fieldOfView
    out.f32(0.5f);   // nearPlane
    out.f32(900.0f); // farPlane
    out.i32(fields.positionKeyCount);
    out.i32(fields.targetKeyCount);
}

// Appends 299 bytes. The counts go out unchecked, so a test can also describe an object with
// negative counts or with counts that its arrays do not match.
void appendObjectHeader(SceneBytes& out, const ObjectFields& fields) {
    out.name(fields.name, 0xCC);
    out.u8(fields.visible);
    out.vec(1.0f, 2.0f, 3.0f); // center
    out.i32(fields.vertexCount);
    out.i32(fields.faceCount);
    out.i32(fields.colorVertexCount);
    out.i32(fields.colorFaceCount);
    out.i32(fields.textureVertexCount);
    out.i32(fields.textureFaceCount);
    out.u8(fields.hasTexture);
    out.i32(fields.materialIndex);
    out.u8(fields.hasFaceColor);
}

void appendKey(SceneBytes& out, float x, float y, float z, int32_t frame) {
    out.vec(x, y, z);
    out.i32(frame);
}

// The sum is cut to a byte: with seed 250, element 5 is filled with 255 and element 6 with 0. A
// zero or negative count appends nothing.
void appendArray(SceneBytes& out, int32_t count, size_t elementBytes, uint8_t seed) {
    for (int32_t i = 0; i < count; i++) out.fill(elementBytes, static_cast<uint8_t>(i + seed));
}

// Fills the chars behind the text with tail, so that losing them shows in sceneDifference, which
// compares the name field whole. The text must fit in chars, or the subtraction wraps.
static void fillNameTail(NameField& name, const std::string& text, char tail) {
    setName(name, text);
    std::memset(name.chars + text.size(), tail, sizeof(name.chars) - text.size());
}

// The counts are set by hand because some of them disagree with their arrays.
Scene makeSampleScene() {
    Scene scene{};
    scene.versionMajor = 1;
    scene.versionMinor = 2;
    fillNameTail(scene.name, "Kavrios \xF5\xFB", 'x');
    std::memcpy(scene.reserved1, "\x01\x02\x03\x04", 4);
    scene.frameDivisor = 3;
    std::memcpy(scene.reserved2, "\x05\x06\x07\x08", 4);
    scene.backgroundColor = {0.1f, 0.2f, 0.3f};
    for (int i = 0; i < 12; i++) scene.reserved3[i] = static_cast<uint8_t>(0x40 + i);
    scene.hasMaterials = 1;
    scene.materialCount = 2;
    scene.materials.resize(2);
    for (int i = 0; i < 2; i++) {
        Material& material = scene.materials[i];
        // Has to come before the fields, which it would otherwise wipe. It gives the bytes not set
        // below, padding included, a known value, 0x55 or 0x56, and sceneDifference compares those
        // too.
        std::memset(&material, 0x55 + i, sizeof(material));
        setName(material.textureName, i == 0 ? "stone.tga" : "");
        material.textureId = 40 + i;
        material.hasAlpha = static_cast<uint8_t>(i);
        material.additiveIntensity = 0.5f * i;
        material.uScale = 2.0f;
        material.vScale = -1.5f;
    }
    scene.objectCount = 3;
    scene.objects.resize(3);
    for (int i = 0; i < 3; i++) {
        SceneObject& object = scene.objects[i];
        fillNameTail(object.name, "object" + std::to_string(i), static_cast<char>('a' + i));
        object.center = {float(i), -float(i), 0.5f};
        object.materialIndex = i % 2;
        // Objects 0 and 2 get 2 rather than 1, so code that reduces the byte to a plain yes or no
        // changes it.
        object.visible = static_cast<uint8_t>(i == 1 ? 0 : 2);
        object.hasFaceColor = i != 1;
        object.hasTexture = i != 0;
        object.vertexCount = 3 + i;
        object.faceCount = 1 + i;
        for (int v = 0; v < object.vertexCount; v++) object.vertices.push_back({float(v), float(i), 1.0f});
        // A fan around vertex 0. The last face ends at index i + 2, which is vertexCount - 1, so
        // the indices stay in range: object 2 has 5 vertices and its third face is 0, 3, 4.
        for (int f = 0; f < object.faceCount; f++) object.faces.push_back({0, f + 1, f + 2});
        if (object.hasFaceColor) {
            object.colorVertexCount = 2;
            object.colorVertices = {{1, 0, 0}, {0, 1, 0}};
            object.colorFaceCount = object.faceCount;
            object.colorFaces.assign(object.faceCount, Face{0, 1, 0});
            // For object 2 the texture branch below replaces this with 3, so only object 0 keeps a
            // count without an array.
            object.textureVertexCount = 9; // no texture arrays: the count is kept, nothing is written
        } else {
            object.colorVertexCount = -4; // likewise for a negative count without colour
        }
        if (object.hasTexture) {
            object.textureVertexCount = 3;
            object.textureVertices = {{0, 0}, {1, 0}, {0.5f, 1}};
            object.textureFaceCount = object.faceCount;
            object.textureFaces.assign(object.faceCount, Face{0, 1, 2});
        }
    }
    scene.frameCount = 900;
    scene.fieldOfView = 0.9f;
    scene.nearPlane = 0.1f;
    scene.farPlane = 500.0f;
    scene.positionKeyCount = 3;
    scene.positionKeys = {{0, 0, 0, 0}, {6, 0, 0, 10}, {6, 6, 0, 30}};
    scene.targetKeyCount = 2;
    scene.targetKeys = {{0, 0, 1, 0}, {0, 0, -1, 20}};
    return scene;
}

template <typename T>
static bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    // The sizes are compared first, so memcmp stays within both arrays; the empty test keeps it
    // from getting the null pointer that an empty vector may give.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

template <typename T>
static bool sameValue(const T& a, const T& b) {
    // Compares bits, not values: a NaN equals an identical NaN, while 0.0f and -0.0f differ.
    // Padding in T counts as well.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

std::string sceneDifference(const Scene& a, const Scene& b) {
// These macros return from the function with the field's spelling as the result, so the order of
// the lines decides which of several differences is named; a differing count comes before its
// array. A field without a line here is not compared.
#define SAME(field)                                                                                          \
    if (!sameValue(a.field, b.field)) return #field
#define SAME_ARRAY(field)                                                                                    \
    if (!sameBytes(a.field, b.field)) return #field
    SAME(versionMajor);
    SAME(versionMinor);
    SAME(name);
    SAME(reserved1);
    SAME(frameDivisor);
    SAME(reserved2);
    SAME(backgroundColor);
    SAME(reserved3);
    SAME(objectCount);
    SAME(hasMaterials);
    SAME(materialCount);
    SAME(frameCount);
    SAME(fieldOfView);
    SAME(nearPlane);
    SAME(farPlane);
    SAME(positionKeyCount);
    SAME(targetKeyCount);
    SAME(cameraPosition);
    SAME(cameraTarget);
    SAME_ARRAY(materials);
    SAME_ARRAY(positionKeys);
    SAME_ARRAY(targetKeys);
    SAME_ARRAY(positionTangents);
    SAME_ARRAY(targetTangents);
    // Must precede the loop, which indexes b.objects by the size of a.objects.
    if (a.objects.size() != b.objects.size()) return "objects";
    for (size_t i = 0; i < a.objects.size(); i++) {
        std::string where = "objects[" + std::to_string(i) + "].";
        const SceneObject& x = a.objects[i];
        const SceneObject& y = b.objects[i];
#define SAME_OBJECT(field)                                                                                   \
    if (!sameValue(x.field, y.field)) return where + #field
#define SAME_OBJECT_ARRAY(field)                                                                             \
    if (!sameBytes(x.field, y.field)) return where + #field
        SAME_OBJECT(name);
        SAME_OBJECT(center);
        SAME_OBJECT(materialIndex);
        SAME_OBJECT(visible);
        SAME_OBJECT(hasFaceColor);
        SAME_OBJECT(hasTexture);
        SAME_OBJECT(vertexCount);
        SAME_OBJECT(faceCount);
        SAME_OBJECT(colorVertexCount);
        SAME_OBJECT(colorFaceCount);
        SAME_OBJECT(textureVertexCount);
        SAME_OBJECT(textureFaceCount);
        SAME_OBJECT_ARRAY(vertices);
        SAME_OBJECT_ARRAY(faces);
        SAME_OBJECT_ARRAY(colorVertices);
        SAME_OBJECT_ARRAY(colorFaces);
        SAME_OBJECT_ARRAY(textureVertices);
        SAME_OBJECT_ARRAY(textureFaces);
#undef SAME_OBJECT
#undef SAME_OBJECT_ARRAY
    }
#undef SAME
#undef SAME_ARRAY
    return "";
}

Scene makeTestScene() {
    Scene scene{};
    // At 90 degrees half the visible height equals the distance. The camera is 10 units from y =
    // 0, so 20 units fill the height, and 90 pixels / 20 units = 4.5 pixels per unit.
    scene.fieldOfView = static_cast<float>(M_PI / 2);
    scene.nearPlane = 1.0f;
    scene.farPlane = 100.0f;
    scene.frameCount = 100;
    scene.positionKeys = {CameraKey{0, -10, 0, 0}};
    scene.targetKeys = {CameraKey{0, 0, 0, 0}};
    scene.positionKeyCount = 1;
    scene.targetKeyCount = 1;
    prepareCameraTracks(scene);
    return scene;
}

int32_t addMaterial(Scene& scene, uint8_t hasAlpha, float additiveIntensity, TextureId texture, float uScale,
                    float vScale) {
    Material m = makeMaterial("", additiveIntensity);
    m.hasAlpha = hasAlpha;
    m.textureId = texture;
    m.uScale = uScale;
    m.vScale = vScale;
    scene.materials.push_back(m);
    scene.hasMaterials = 1;
    // Taken from the array rather than incremented, so a count that was out of step is corrected
    // and the returned index is the new material's.
    scene.materialCount = static_cast<int32_t>(scene.materials.size());
    return scene.materialCount - 1;
}

int32_t addQuad(Scene& scene, int32_t materialIndex, float x0, float z0, float x1, float z1, float depth,
                const Vec3* color, bool textured, bool backFacing) {
    SceneObject o{};
    o.materialIndex = materialIndex;
    o.visible = 1;
    o.center = {(x0 + x1) / 2, depth, (z0 + z1) / 2};
    o.vertices = {{x0, depth, z0}, {x1, depth, z0}, {x1, depth, z1}, {x0, depth, z1}};
    // Seen from -y with x to the right and z up, corners 0, 1, 2 run bottom left, bottom right,
    // top right, which is counter-clockwise. This needs x0 < x1 and z0 < z1; swapping one pair of
    // bounds turns the facing round.
    o.faces = backFacing ? std::vector<Face>{{0, 2, 1}, {0, 3, 2}} : std::vector<Face>{{0, 1, 2}, {0, 2, 3}};
    if (color) {
        o.hasFaceColor = 1;
        o.colorVertices = {*color, *color, *color, *color};
        // The faces can be reused because colours, like the texture coordinates below, are listed
        // one per corner in the order of the vertices.
        o.colorFaces = o.faces;
    }
    if (textured) {
        o.hasTexture = 1;
        o.textureVertices = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        o.textureFaces = o.faces;
    }
    // Comes after the optional arrays are filled, since the counts are read from them.
    setCountsFromArrays(o);
    scene.objects.push_back(o);
    scene.objectCount = static_cast<int32_t>(scene.objects.size());
    return scene.objectCount - 1;
}

void addPointObject(Scene& scene, std::vector<Vec3> vertices, Vec3 center) {
    SceneObject object{};
    object.center = center;
    object.visible = 1;
    object.vertices = std::move(vertices);
    // Must run before the object is moved into the scene, as its arrays go with it.
    setCountsFromArrays(object);
    scene.objects.push_back(std::move(object));
    scene.objectCount = static_cast<int32_t>(scene.objects.size());
}
