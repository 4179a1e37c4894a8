// A model as ksf import reads it: what the model reader (assimp) made of a file, flattened into
// plain records that cross from the reading process to the importer as bytes. encodeModel and
// decodeModel are exact inverses; decodeModel trusts nothing it is given: every count, index and
// size is checked, so a reader that went wrong can never make the importer read out of bounds.
// Depends on engine/vecmath.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/vecmath.h"

struct ModelNode {
    std::string name;
    float transform[16];          // relative to the parent, row-major (as aiMatrix4x4), y up
    int32_t parent;               // index of the parent node, -1 for the root
    std::vector<uint32_t> meshes; // indexes into Model::meshes
    int8_t visible;               // 1 or 0 as the file says ("visible" in its extras), -1 unsaid
};

struct ModelColor {
    float r, g, b, a;
};

struct ModelTexCoord {
    float u, v;
};

struct ModelMesh {
    std::string name;
    std::vector<Vec3> vertices;               // in the node's coordinates, y up
    std::vector<uint32_t> triangles;          // three vertex indexes each
    uint32_t otherFaces;                      // points and lines, left out
    std::vector<ModelColor> colors;           // the first colour set, one per vertex, or none
    std::vector<ModelTexCoord> textureCoords; // the first UV set, one per vertex, or none
    uint32_t material;                        // index into Model::materials (one past them: none)
};

struct ModelMaterial {
    std::string alphaMode;  // glTF's "OPAQUE", "BLEND", "MASK"; "" when the file has none
    float opacity;          // 1 when the file says nothing
    int8_t opacityImage;    // 1 when an opacity image is given
    float emissive[3];      // emission colour
    float emissiveStrength; // 1 when the file says nothing
    std::string texture;    // the base colour (or diffuse) image as the file names it; "" for none
    int32_t embedded;       // the image held in the file that texture names (index into
                            // Model::images), -1 when it names a file
};

struct ModelImage {              // an image held in the model file itself
    std::string fileName;        // the name the file gives it, may be empty
    uint32_t width, height;      // height 0: pixels holds an image file (PNG, JPEG, ...)
    std::vector<uint8_t> pixels; // that file, or width x height RGBA texels, top row first
};

struct ModelCamera {
    std::string name;            // the node that carries it
    float horizontalFieldOfView; // radians, as assimp gives it
    float aspect;                // 0 when unknown
    float nearPlane, farPlane;
    float position[3], lookAt[3]; // relative to the node
};

struct ModelVectorKey {
    double time; // ticks
    float value[3];
};
struct ModelRotationKey {
    double time;
    float w, x, y, z;
};

struct ModelChannel {
    std::string node;
    std::vector<ModelVectorKey> positions, scalings;
    std::vector<ModelRotationKey> rotations;
};

struct ModelAnimation {
    double duration, ticksPerSecond; // as the file gives them (ticks per second 0: unknown)
    std::vector<ModelChannel> channels;
};

struct Model {
    int8_t isGltf;                // assimp's glTF readers have camera conventions of their own
    std::vector<ModelNode> nodes; // depth first, each node after its parent; nodes[0] is the root
    std::vector<ModelMesh> meshes;
    std::vector<ModelMaterial> materials;
    std::vector<ModelImage> images;
    std::vector<ModelCamera> cameras;
    std::vector<ModelAnimation> animations;
    std::vector<std::string> warnings; // what the reader had to say about the model's files
};

// The model as bytes: a header, then every record with its counts.
void encodeModel(const Model& model, std::vector<uint8_t>& bytes);

// The model from bytes that encodeModel wrote. False with the reason in error when they are cut
// short, hold more than they can, or break a rule of the records above (a parent after its child,
// a mesh, vertex, material or image index out of range, a colour or UV set that does not match the
// vertices, texels that do not fill their image); model is then unspecified.
bool decodeModel(const uint8_t* data, size_t size, Model& model, std::string& error);
