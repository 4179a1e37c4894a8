// The sprite field: a glowing point cloud made of the vertices of scene objects, one additive,
// camera-facing textured quad per vertex; and scatterVertices, which shakes an object's vertices
// into an irregular cloud.
// Depends on: engine/scene.h, engine/vecmath.h, engine/random.h (the program-wide generator),
// effects/billboard.h. Main thread.
#pragma once

#include <cstdint>

#include "engine/scene.h"

// Draws a quad of half-diagonal size facing scene.cameraPosition at every vertex of object
// objectIndex (every object, in index order, when negative), coloured (red, green, blue) and moved
// by (offsetX, offsetY, offsetZ); the orientation comes from the unmoved vertex. Visibility flags
// are not looked at; an index at or beyond the object count draws nothing. Blends additively
// (GL_SRC_ALPHA, GL_ONE) with depth writes off, polygon mode GL_FILL, texturing on and texture
// bound; the depth test and matrices are used as they are (the camera of the last renderScene).
// Afterwards, even when nothing was drawn: GL_TEXTURE_2D off, depth writes on, GL_BLEND off.
void drawSpriteField(const Scene& scene, int32_t objectIndex, TextureId texture, float size, float red,
                     float green, float blue, float offsetX, float offsetY, float offsetZ);

// Moves every vertex of object objectIndex (every object when negative) by an independent offset
// per axis, (randomInt(2 amplitude) - amplitude) / divisor, drawn x, y, z per vertex in index order
// and added to the vertex relative to the object's center. Offsets accumulate over calls; faces,
// colours, texture coordinates and center stay. An index at or beyond the object count changes nothing.
void scatterVertices(Scene& scene, int32_t objectIndex, int32_t amplitude, int32_t divisor);
