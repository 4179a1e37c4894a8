// What ksf import and ksf export share: the change of axes between the y-up files of 3D tools and
// the z-up scene world, the camera's node names, and pieces of file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/vecmath.h"

// glTF, OBJ and what assimp hands over are right-handed with y up; scenes are right-handed with
// z up. A quarter turn about x maps one onto the other (no mirroring, so windings stay).
inline Vec3 fromYUp(float x, float y, float z) {
    return Vec3{x, 0.0f - z, y};
} // no -0
inline void toYUp(const Vec3& v, float out[3]) {
    out[0] = v.x;
    out[1] = v.z;
    out[2] = 0.0f - v.y; // no -0
}

// The camera ksf export writes, and the empty node at the point it looks at: a node named after the
// camera with this suffix gives ksf import the camera's target track.
const char* const CAMERA_NODE = "Camera";
const char* const CAMERA_TARGET_SUFFIX = " target";

std::string folderOf(const std::string& path);         // "a/b/c.obj" -> "a/b", "c.obj" -> "."
std::string fileNameOf(const std::string& path);       // "a/b/c.obj" -> "c.obj"
std::string stemOf(const std::string& path);           // "a/b/c.obj" -> "c"
std::string lowerExtensionOf(const std::string& path); // "a/B.GLTF" -> ".gltf", "" without one
std::string joinPath(const std::string& folder, const std::string& name);
