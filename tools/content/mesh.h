// Meshes of the content generator: a builder that collects corners with a position, a colour and
// a texture coordinate and turns them into a scene object, shape makers for closed solids with
// counter-clockwise front faces, and a seeded random generator.
// Depends on: engine/scene.h, engine/vecmath.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene.h"
#include "engine/vecmath.h"

// A small deterministic generator (SplitMix64) for one asset; every asset seeds its own.
struct ContentRandom {
    uint64_t state;
};
uint32_t nextRandom(ContentRandom& random);
float randomFloat(ContentRandom& random, float low, float high); // uniform in [low, high)

struct MeshBuilder {
    std::vector<Vec3> positions;
    std::vector<Vec3> colors;
    std::vector<TexCoord> uvs;
    std::vector<Face> faces; // corners index all three arrays alike
};

// Adds a corner and returns its index.
int32_t addCorner(MeshBuilder& mesh, Vec3 position, Vec3 color, TexCoord uv = {0, 0});
void addTriangle(MeshBuilder& mesh, int32_t a, int32_t b, int32_t c);
// A quad a, b, c, d counter-clockwise as seen from the front, as two triangles.
void addQuad(MeshBuilder& mesh, int32_t a, int32_t b, int32_t c, int32_t d);
// Appends every corner and face of part to mesh.
void appendMesh(MeshBuilder& mesh, const MeshBuilder& part);

// The scene object of a mesh: vertices, faces and, as asked, colour and texture arrays that share
// the face indexes. center is the object's pivot.
SceneObject makeObject(const std::string& name, const MeshBuilder& mesh, int32_t materialIndex,
                       bool withColor, bool withTexture, Vec3 center);

// Closed solids, fronts counter-clockwise seen from outside. Texture coordinates run in scene units
// divided by uvUnit (so a texture repeats every uvUnit units), colours are the given colour.
// An axis-aligned box from low to high.
MeshBuilder makeBox(Vec3 low, Vec3 high, Vec3 color, float uvUnit);
// A box that is lighter on top and darker at the bottom (top colour, bottom colour).
MeshBuilder makeShadedBox(Vec3 low, Vec3 high, Vec3 top, Vec3 bottom, float uvUnit);
// A UV sphere (slices around z, stacks from pole to pole), u around, v from the south pole.
MeshBuilder makeSphere(Vec3 center, float radius, int slices, int stacks, Vec3 color, bool inward = false);
// A torus around the z axis through center (major radius R, tube radius r), then turned so that
// its axis is `axis`.
MeshBuilder makeTorus(Vec3 center, Vec3 axis, float majorRadius, float minorRadius, int segments, int sides,
                      Vec3 color);
// A regular prism or pyramid along z: sides-gon of radius bottomRadius at z0 and topRadius at z1
// (topRadius 0 makes a pointed spire), capped.
MeshBuilder makePrism(Vec3 base, float bottomRadius, float topRadius, float height, int sides,
                      Vec3 bottomColor, Vec3 topColor, float uvUnit, float turn = 0.0f);

// Bakes light into the corner colours: each colour is multiplied by ambient + (1 - ambient) times
// max(0, n . towardsLight), n the corner's normal. Corners at one position share a normal where
// their faces meet at less than 60 degrees (a sphere shades smoothly across its seam), and keep
// their own across sharper edges (a box's sides stay flat). The scenes have no lighting of their own.
void shadeMesh(MeshBuilder& mesh, Vec3 towardsLight, float ambient);

// Rotates v about the unit axis by angle radians.
Vec3 rotateAbout(Vec3 v, Vec3 axis, float angle);
