// Models in the formats of 3D tools, written by the tests: glTF 2.0 as JSON with its buffer inline,
// OBJ with its MTL, and the pictures they use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/vecmath.h"

// The corner colours of the test quad, corner order (0,0,0), (2,0,0), (2,0,1), (0,0,1) in scene
// coordinates; close to white so that the texture shows through when drawn.
extern const float TEST_GLTF_COLOURS[4][3];
const float TEST_GLTF_YFOV = 0.8f;
const double TEST_GLTF_SECONDS = 2.0; // length of the camera animation

// FOLDER/model.gltf and FOLDER/textures/{quadrants,glass}.png: the quad "Panel őű" (2 x 1, textured
// with four quadrants red, blue / green, white, coloured corners, opaque), the triangle "Glass"
// under a mirroring, hidden node (blended, emissive 0.5, a picture with alpha 0x40) and the camera
// "Eye" (yfov 0.8, 16:9, near 0.5, far 50) with a translation and rotation animation of two
// seconds. Returns the model's path.
std::string writeTestGltf(const std::string& folder);

// Where the test camera is and where it looks (unit vector), in scene coordinates, at seconds.
void testGltfCamera(double seconds, Vec3& position, Vec3& direction);

// FOLDER/model.obj with model.mtl and quadrants.png: the object "Panel", the same quad with the same
// corner colours, texture coordinates (0,0) .. (1,1), material "Glow" with emission 0.75. No camera.
std::string writeTestObj(const std::string& folder);

// FOLDER/one.gltf: one textured triangle whose material's image has the uri given (written as is).
std::string writeOneTextureGltf(const std::string& folder, const std::string& uri);

// FOLDER/named.gltf: one untextured triangle in a mesh called name (UTF-8).
std::string writeNamedMeshGltf(const std::string& folder, const std::string& name);

std::string emptySceneGltf(); // a camera node and no mesh
std::string pointsOnlyGltf(); // the mesh "Dots": three points and no triangle

std::vector<uint8_t> bytesOf(const std::string& text);

// writeFile that first makes the folders of path that do not exist.
bool writeFileAt(const std::string& path, const std::vector<uint8_t>& bytes);

// The vertex positions of the triangle (0,0,0), (1,0,0), (0,1,0) as a glTF buffer holds them.
std::vector<uint8_t> triangleBuffer();

// FOLDER/NAME: one triangle whose buffer (triangleBuffer's bytes) is read from bufferUri, written
// as it is; the buffer file itself is not written. Returns the model's path.
std::string writeBufferGltf(const std::string& folder, const std::string& name, const std::string& bufferUri);

// A glTF of one triangle at the end of a chain of depth nodes, each the only child of the one
// before.
std::string deepGltf(int depth);

// FOLDER/long.gltf: a triangle and the camera "Eye", whose translation is animated from 0 to the
// time given (seconds).
std::string writeLongCameraGltf(const std::string& folder, double seconds);
