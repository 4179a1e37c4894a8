// Scene building: what every program that makes a scene in memory needs (counts taken from the
// arrays, materials), and the one rule of which faces of an object can be drawn, which the renderer
// and the tools that write scenes into other formats share.
// Depends on: engine/scene.h. No OpenGL.
#pragma once

#include <cstddef>
#include <string>

#include "engine/scene.h"

// Sets every count of object from its array: vertexCount, faceCount, colorVertexCount,
// colorFaceCount, textureVertexCount and textureFaceCount. The flags stay as they are.
void setCountsFromArrays(SceneObject& object);

// Sets objectCount, materialCount, positionKeyCount and targetKeyCount from the scene's arrays.
// The objects' own counts stay as they are (setCountsFromArrays sets those).
void setSceneCounts(Scene& scene);

// A material with this texture name (Windows-1250, cut at 255 bytes; empty for none), drawn
// opaque (additiveIntensity 0) or additive, hasAlpha 0, its texture repeated uvScale times in both
// directions; every other field zero.
Material makeMaterial(const std::string& textureName, float additiveIntensity = 0.0f, float uvScale = 1.0f);

// The faces of object that can be looked at: the face arrays walked in step, each cut at its count
// (heldCount), the colour faces only with hasFaceColor and the texture faces only with hasTexture,
// and the walk cut at the shortest of those in use. A face past it is never read.
size_t walkableFaceCount(const SceneObject& object);

// Whether face f (below walkableFaceCount) can be drawn: every corner of each face array it uses
// (faces, and colorFaces and textureFaces as the flags say) indexes an entry that its array holds
// within its count. The renderer draws exactly these faces, and the exported files hold exactly
// these.
bool faceUsable(const SceneObject& object, size_t f);
