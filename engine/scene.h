// Scene model and scene files: the records every part of the demo reads and changes directly,
// the reader loadScene, the writer saveScene and freeScene.
// Depends on: engine/vecmath.h, engine/camera.h (loadScene prepares the camera tracks),
// engine/runerror.h (a file that cannot be read ends the program with the run-time error report),
// engine/files.h (scene files are opened as regular files only).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/runerror.h"
#include "engine/vecmath.h"

// A name as stored in scene files: a length byte and up to 255 Windows-1250 characters, of which
// only the first `length` count. Keeps the file's 256-byte form, trailing bytes included.
struct NameField {
    uint8_t length;
    char chars[255];
};
static_assert(sizeof(NameField) == 256, "NameField is 256 bytes");

std::string nameToString(const NameField& name);         // the counted bytes, still Windows-1250
void setName(NameField& name, const std::string& bytes); // at most 255 bytes are kept; the rest zeroed

struct Face {
    int32_t a, b, c; // indexes of the triangle's corners into the array the face belongs to
};
static_assert(sizeof(Face) == 12, "Face is 12 bytes");

struct TexCoord {
    float u, v;
};
static_assert(sizeof(TexCoord) == 8, "TexCoord is 8 bytes");

struct CameraKey {
    float x, y, z; // a point of the track, in scene units
    int32_t frame; // demo frame at which the track passes through it
};
static_assert(sizeof(CameraKey) == 16 && offsetof(CameraKey, frame) == 12, "CameraKey is 16 bytes");

using TextureId = uint32_t; // an OpenGL texture name

#pragma pack(push, 1)
// One material; the same 310 bytes in the file and in memory (the table is read as one block).
struct Material {
    NameField textureName;   // image file relative to the texture folder; empty = no image
    TextureId textureId;     // replaced by loadSceneTextures when textureName is not empty
    uint8_t hasAlpha;        // 1 = alpha-tested blended pass, 0 = opaque or additive pass
    uint8_t padding;         // not interpreted
    float additiveIntensity; // 0 = opaque pass; > 0 = additive pass with this colour scale
    float uScale;            // multiplies every u texture coordinate of the material's objects
    float vScale;            // multiplies every v texture coordinate
    uint8_t reserved[36];    // kept, never interpreted
};
#pragma pack(pop)
static_assert(sizeof(Material) == 310, "Material is 310 bytes");
static_assert(offsetof(Material, textureId) == 256 && offsetof(Material, hasAlpha) == 260 &&
                  offsetof(Material, additiveIntensity) == 262 && offsetof(Material, uScale) == 266 &&
                  offsetof(Material, vScale) == 270 && offsetof(Material, reserved) == 274,
              "Material field offsets");

// Booleans are bytes as in the file: 0 = false, anything else = true.
struct SceneObject {
    NameField name;
    Vec3 center;           // pivot of rotation and of vertex scattering
    int32_t materialIndex; // index into the scene's materials
    uint8_t visible;       // drawn by renderScene; changed by showObject and hideObject
    uint8_t hasFaceColor;  // colorVertices and colorFaces exist
    uint8_t hasTexture;    // textureVertices and textureFaces exist; drawn textured
    int32_t vertexCount;
    int32_t faceCount;
    int32_t colorVertexCount;   // as in the file, whatever hasFaceColor says
    int32_t colorFaceCount;     // likewise
    int32_t textureVertexCount; // as in the file, whatever hasTexture says
    int32_t textureFaceCount;   // likewise
    std::vector<Vec3> vertices;
    std::vector<Face> faces;               // corners index vertices
    std::vector<Vec3> colorVertices;       // red, green, blue; only with hasFaceColor
    std::vector<Face> colorFaces;          // parallel to faces, index colorVertices; only with hasFaceColor
    std::vector<TexCoord> textureVertices; // only with hasTexture
    std::vector<Face> textureFaces;        // parallel to faces, index textureVertices; only with hasTexture
};

struct Scene {
    uint8_t versionMajor; // kept, never interpreted
    uint8_t versionMinor;
    NameField name;
    uint8_t reserved1[4];
    int32_t frameDivisor; // divides a frame in stepSceneTimer with a negative speed
    uint8_t reserved2[4];
    Vec3 backgroundColor; // red, green, blue
    uint8_t reserved3[12];
    int32_t objectCount;
    uint8_t hasMaterials; // the file holds a material table
    int32_t materialCount;
    std::vector<SceneObject> objects; // objectCount entries
    std::vector<Material> materials;  // materialCount entries; empty unless hasMaterials
    int32_t frameCount;               // length of the scene in demo frames
    float fieldOfView;                // vertical, radians
    float nearPlane;
    float farPlane;
    int32_t positionKeyCount;
    int32_t targetKeyCount;
    std::vector<CameraKey> positionKeys;
    std::vector<CameraKey> targetKeys;
    std::vector<Vec3> positionTangents; // one per position key, from prepareCameraTracks
    std::vector<Vec3> targetTangents;   // one per target key
    Vec3 cameraPosition;                // last result of evaluateCameraTrack; written by renderScene
    Vec3 cameraTarget;                  // likewise
};

// The entries of array that a stored count may use: the count, never more than the array holds,
// and 0 for a negative count. Operations that walk a count through its array go through this, so a
// record whose arrays are shorter than its counts (built in code, or freed) is never read past.
template <typename T>
size_t heldCount(int32_t count, const std::vector<T>& array) {
    return count > 0 ? std::min(static_cast<size_t>(count), array.size()) : 0;
}

// The objects an operation picks by index, as the half-open range [first, end) of scene.objects:
// every object held (heldCount of objectCount) for a negative index, where -1 means all objects;
// that one object; or none for an index past the objects held.
struct ObjectRange {
    size_t first, end;
};
ObjectRange selectObjects(const Scene& scene, int32_t objectIndex);

// Sizes of the fixed parts of a scene file.
const int SCENE_HEADER_BYTES = 327;
const int OBJECT_HEADER_BYTES = 299;
const int MATERIAL_BYTES = 310;
const int CAMERA_KEY_BYTES = 16;

// Reads a scene file into scene (every file field overwritten, every array made anew; the camera
// fields keep their values), then prepares its camera tracks when both have keys. Does not return
// on failure: the run-time error report is printed and the program ends with exit code 217.
void loadScene(Scene& scene, const char* fileName);

// Why a scene could not be read: the kind of failure (errno in systemError for RunError::System)
// and the code address of the failing step, for the run-time error report.
struct SceneReadError {
    RunError error;
    int systemError;
    const void* codeAddress;
};

// loadScene without the ending: reads the file into scene and returns true, or leaves scene as it
// was and returns false with the reason in error. Only a regular file is read, and opening it never
// waits: a folder is RunError::System with EISDIR, anything else that is not a regular file (a FIFO,
// a device, also behind a symbolic link) RunError::System with EINVAL, at once. No count can make it
// allocate more than the file holds: a count larger than the bytes left is RunError::ReadPastEnd before
// anything is allocated for it, a negative count of an array that is read is RunError::InvalidPointer, and an
// allocation that fails is RunError::OutOfMemory. loadScene is this plus raiseRunError.
bool readSceneFile(Scene& scene, const char* fileName, SceneReadError& error);

// The same reader over size bytes in memory (the bytes of a scene file).
bool readSceneFromMemory(Scene& scene, const void* data, size_t size, SceneReadError& error);

// Releases the material table, every object's arrays and the object array. Counts, flags,
// camera keys and tangents stay; the scene must be loaded again before its objects are used.
void freeScene(Scene& scene);

// Writes scene as a scene file, the exact inverse of loadScene: arrays that the flags leave out
// are not written, the counts are written as they stand and that many entries of each array follow.
// Returns false (and sets errno) when the file cannot be written, or (EINVAL) when an array that is
// written holds fewer entries than its count or a count is negative.
bool saveScene(const Scene& scene, const char* fileName);

// saveScene into memory: bytes becomes the scene file. Returns false (bytes emptied) for the same
// inconsistent scenes that saveScene refuses with EINVAL.
bool writeSceneToMemory(const Scene& scene, std::vector<uint8_t>& bytes);
