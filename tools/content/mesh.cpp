// Mesh building for the content generator.
#include "tools/content/mesh.h"

#include <cmath>
#include <map>
#include <tuple>

#include "engine/scenebuild.h"

// Builds triangle meshes in memory and turns them into scene objects. The shape makers add corners
// through addCorner, which keeps positions, colours and texture coordinates at equal length, and
// then join the returned indexes into faces. appendMesh merges finished parts, and shadeMesh
// multiplies light into the corner colours, so it has to run before makeObject copies them. The
// random functions hold no state of their own: the caller's ContentRandom carries it, so equal
// seeds and equal call orders give equal results.
uint32_t nextRandom(ContentRandom& random) {
    // Only this addition changes the state, wrapping modulo 2^64. The mixing below works on the
    // copy z and never feeds back.
    uint64_t z = (random.state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

// Keeps the top 24 of the 32 bits, as many as a float holds exactly, and divides by 2^24. A draw
// of 0x80000000 becomes 8388608 / 16777216 = 0.5, so the range 7 to 18 gives 12.5. Each call uses
// up one draw, even when low equals high, so adding or removing a call shifts every later value of
// that generator.
float randomFloat(ContentRandom& random, float low, float high) {
    return low + (high - low) * static_cast<float>(nextRandom(random) >> 8) * (1.0f / 16777216.0f);
}

// The index is valid for all three arrays, because each grows by one here. Pushing to one of them
// alone would break that for every later corner.
int32_t addCorner(MeshBuilder& mesh, Vec3 position, Vec3 color, TexCoord uv) {
    mesh.positions.push_back(position);
    mesh.colors.push_back(color);
    mesh.uvs.push_back(uv);
    return static_cast<int32_t>(mesh.positions.size() - 1);
}

void addTriangle(MeshBuilder& mesh, int32_t a, int32_t b, int32_t c) {
    mesh.faces.push_back({a, b, c});
}

// Splits along the diagonal a-c. Both triangles keep the winding of the quad, so they face the
// same way.
void addQuad(MeshBuilder& mesh, int32_t a, int32_t b, int32_t c, int32_t d) {
    addTriangle(mesh, a, b, c);
    addTriangle(mesh, a, c, d);
}

// part must be another object than mesh, since a vector cannot insert a range of its own elements.
void appendMesh(MeshBuilder& mesh, const MeshBuilder& part) {
    // Has to be read before the insert below: it is the number of corners already there. With 24
    // corners in mesh, face {0, 1, 2} of part becomes {24, 25, 26}.
    const int32_t base = static_cast<int32_t>(mesh.positions.size());
    mesh.positions.insert(mesh.positions.end(), part.positions.begin(), part.positions.end());
    mesh.colors.insert(mesh.colors.end(), part.colors.begin(), part.colors.end());
    mesh.uvs.insert(mesh.uvs.end(), part.uvs.begin(), part.uvs.end());
    for (const Face& f : part.faces) mesh.faces.push_back({f.a + base, f.b + base, f.c + base});
}

// Copies the arrays, so later changes to mesh do not reach the object. center is only stored; the
// vertices are not moved by it.
SceneObject makeObject(const std::string& name, const MeshBuilder& mesh, int32_t materialIndex,
                       bool withColor, bool withTexture, Vec3 center) {
    SceneObject object{};
    setName(object.name, name);
    object.center = center;
    object.materialIndex = materialIndex;
    object.visible = 1;
    object.vertices = mesh.positions;
    object.faces = mesh.faces;
    // Colour and texture corners are the vertices themselves: their faces are the same faces.
    if (withColor) {
        object.hasFaceColor = 1;
        object.colorVertices = mesh.colors;
        object.colorFaces = mesh.faces;
    }
    if (withTexture) {
        object.hasTexture = 1;
        object.textureVertices = mesh.uvs;
        object.textureFaces = mesh.faces;
    }
    // Comes last, after the optional arrays have been filled.
    setCountsFromArrays(object);
    return object;
}

// Changes the colours in place, so a second call darkens the mesh again. Face indexes must be
// valid, as they are used unchecked.
void shadeMesh(MeshBuilder& mesh, Vec3 towardsLight, float ambient) {
    // With unit vectors the dot product further down is the cosine of the angle to the light.
    towardsLight = vecNormalize(towardsLight);
    // Each corner's own normal (the sum over its faces), then the mean of those normals over all
    // corners at the same position.
    using Key = std::tuple<float, float, float>;
    // The key compares floats exactly: corners share a sum only if their coordinates are equal,
    // not merely close.
    std::map<Key, Vec3> sums;
    std::vector<Vec3> cornerNormals(mesh.positions.size(), Vec3{0, 0, 0});
    for (const Face& f : mesh.faces) {
        // The cross product is left at its full length, twice the triangle's area, so larger faces
        // weigh more in a corner's own normal.
        const Vec3 n = vecCross(vecSub(mesh.positions[f.b], mesh.positions[f.a]),
                                vecSub(mesh.positions[f.c], mesh.positions[f.a]));
        for (int32_t corner : {f.a, f.b, f.c}) cornerNormals[corner] = vecAdd(cornerNormals[corner], n);
    }
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3 p = mesh.positions[i];
        Vec3& sum = sums[Key{p.x, p.y, p.z}];
        // Normalised first, so that each corner counts equally in the shared sum, whatever the
        // area of its faces.
        sum = vecAdd(sum, vecNormalize(cornerNormals[i]));
    }
    // A corner takes the shared normal when it lies within 60 degrees of its own: the seam and pole
    // corners of a sphere agree, while the corners of a box's sides keep their sides' normals.
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
        const Vec3 p = mesh.positions[i], own = vecNormalize(cornerNormals[i]);
        const Vec3 shared = vecNormalize(sums[Key{p.x, p.y, p.z}]);
        const Vec3 n = vecDot(own, shared) > 0.5f ? shared : own;
        // Surfaces turned away from the light stay at ambient instead of going below it. With
        // ambient 0.45 and a cosine of 0.5 the factor is 0.45 + 0.55 * 0.5 = 0.725; facing the
        // light fully it is 1.
        const float lit = ambient + (1 - ambient) * std::fmax(0.0f, vecDot(n, towardsLight));
        mesh.colors[i] = vecScale(mesh.colors[i], lit);
    }
}

// v may have any length, but axis must be a unit vector, or the result is scaled and skewed.
Vec3 rotateAbout(Vec3 v, Vec3 axis, float angle) {
    // Rodrigues: v cos + (k x v) sin + k (k . v)(1 - cos)
    const float c = std::cos(angle), s = std::sin(angle);
    // Turning (1, 0, 0) about z by a quarter turn leaves only the sine term, (0, 1, 0):
    // counter-clockwise when seen from the tip of the axis.
    return vecAdd(vecAdd(vecScale(v, c), vecScale(vecCross(axis, v), s)),
                  vecScale(axis, vecDot(axis, v) * (1 - c)));
}

// One face of a box: corners p0..p3 counter-clockwise seen from outside, texture from two extents.
static void boxSide(MeshBuilder& mesh, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, Vec3 c0, Vec3 c1, Vec3 c2, Vec3 c3,
                    float width, float height, float uvUnit) {
    // A side 320 wide with uvUnit 160 gets u = 2, so the texture repeats twice. uvUnit must not be
    // 0.
    const float u = width / uvUnit, v = height / uvUnit;
    // Every side gets four corners of its own, because neighbouring sides need different texture
    // coordinates at the same position.
    const int32_t a = addCorner(mesh, p0, c0, {0, 0}), b = addCorner(mesh, p1, c1, {u, 0});
    const int32_t c = addCorner(mesh, p2, c2, {u, v}), d = addCorner(mesh, p3, c3, {0, v});
    addQuad(mesh, a, b, c, d);
}

// l must be below h on each axis; swapping a single axis would turn all fronts inward. The result
// has 24 corners and 12 triangles.
MeshBuilder makeShadedBox(Vec3 l, Vec3 h, Vec3 top, Vec3 bottom, float uvUnit) {
    MeshBuilder mesh;
    const float dx = h.x - l.x, dy = h.y - l.y, dz = h.z - l.z;
    // Sides: bottom edge first, counter-clockwise from outside, v up the wall.
    boxSide(mesh, {l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, l.y, h.z}, {l.x, l.y, h.z}, bottom, bottom, top,
            top, dx, dz, uvUnit);
    boxSide(mesh, {h.x, l.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z}, {h.x, l.y, h.z}, bottom, bottom, top,
            top, dy, dz, uvUnit);
    boxSide(mesh, {h.x, h.y, l.z}, {l.x, h.y, l.z}, {l.x, h.y, h.z}, {h.x, h.y, h.z}, bottom, bottom, top,
            top, dx, dz, uvUnit);
    boxSide(mesh, {l.x, h.y, l.z}, {l.x, l.y, l.z}, {l.x, l.y, h.z}, {l.x, h.y, h.z}, bottom, bottom, top,
            top, dy, dz, uvUnit);
    boxSide(mesh, {l.x, l.y, h.z}, {h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z}, top, top, top, top, dx,
            dy, uvUnit);
    // Starts at the high y edge, the reverse of the top side, so that the front faces down.
    boxSide(mesh, {l.x, h.y, l.z}, {h.x, h.y, l.z}, {h.x, l.y, l.z}, {l.x, l.y, l.z}, bottom, bottom, bottom,
            bottom, dx, dy, uvUnit);
    return mesh;
}

MeshBuilder makeBox(Vec3 low, Vec3 high, Vec3 color, float uvUnit) {
    return makeShadedBox(low, high, color, color, uvUnit);
}

MeshBuilder makeSphere(Vec3 center, float radius, int slices, int stacks, Vec3 color, bool inward) {
    MeshBuilder mesh;
    const float pi = 3.14159265358979f;
    // Rows of slices + 1 corners (the seam repeats with u = 1) from the south pole up.
    for (int j = 0; j <= stacks; ++j) {
        // phi is the latitude, from -pi/2 at j = 0 to pi/2 at j = stacks.
        const float phi = -pi / 2 + pi * j / stacks;
        for (int i = 0; i <= slices; ++i) {
            const float theta = 2 * pi * i / slices;
            const Vec3 n = {std::cos(phi) * std::cos(theta), std::cos(phi) * std::sin(theta), std::sin(phi)};
            addCorner(mesh, vecAdd(center, vecScale(n, radius)), color,
                      {static_cast<float>(i) / slices, static_cast<float>(j) / stacks});
        }
    }
    const int row = slices + 1;
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            const int32_t a = j * row + i, b = a + 1, c = a + row + 1, d = a + row;
            // Outward fronts: a (south-west), b (south-east), c, d counter-clockwise from outside.
            if (j > 0) inward ? addTriangle(mesh, a, c, b) : addTriangle(mesh, a, b, c);
            // In the last row c and d both lie on the north pole, so this triangle would have no
            // area; the line above leaves out a, b, c in the first row for the same reason.
            // Swapping the last two corners turns the front inward. 64 slices and 32 stacks give 2
            // * 64 * 31 = 3968 triangles.
            if (j < stacks - 1) inward ? addTriangle(mesh, a, d, c) : addTriangle(mesh, a, c, d);
        }
    return mesh;
}

MeshBuilder makeTorus(Vec3 center, Vec3 axis, float R, float r, int segments, int sides, Vec3 color) {
    MeshBuilder mesh;
    const float pi = 3.14159265358979f;
    // Turn z onto axis: about z x axis by the angle between them.
    const Vec3 z = {0, 0, 1};
    Vec3 turnAxis = vecCross(z, axis);
    // Rounding can push the dot product just past 1, where acos returns NaN, hence the clamp.
    const float turnAngle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, vecDot(z, vecNormalize(axis)))));
    // Tested before the normalising below, while the length still shows whether axis is parallel
    // to z. In that case there is no turning axis, and none is needed: the torus looks the same
    // either way up.
    const bool turn = vecLength(turnAxis) > 1e-6f;
    turnAxis = vecNormalize(turnAxis);
    for (int i = 0; i <= segments; ++i) {
        const float theta = 2 * pi * i / segments;
        for (int j = 0; j <= sides; ++j) {
            const float phi = 2 * pi * j / sides;
            Vec3 p = {(R + r * std::cos(phi)) * std::cos(theta), (R + r * std::cos(phi)) * std::sin(theta),
                      r * std::sin(phi)};
            if (turn) p = rotateAbout(p, turnAxis, turnAngle);
            // u runs from 0 to 8 round the ring whatever its radius, and v once round the tube.
            addCorner(mesh, vecAdd(center, p), color,
                      {static_cast<float>(i) / segments * 8, static_cast<float>(j) / sides});
        }
    }
    // Each ring step holds sides + 1 corners, the last repeating the first position with v = 1.
    const int row = sides + 1;
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            const int32_t a = i * row + j, b = a + row, c = b + 1, d = a + 1;
            addQuad(mesh, a, b, c, d);
        }
    return mesh;
}

MeshBuilder makePrism(Vec3 base, float bottomRadius, float topRadius, float height, int sides,
                      Vec3 bottomColor, Vec3 topColor, float uvUnit, float turn) {
    MeshBuilder mesh;
    const float pi = 3.14159265358979f;
    // Texture widths follow the bottom ring even where the sides taper, so u is the same at both
    // ends of an edge.
    const float perimeter = 2 * pi * bottomRadius;
    std::vector<Vec3> ring0, ring1;
    // One point more than sides, so that ring[i + 1] also exists for the last side.
    for (int i = 0; i <= sides; ++i) {
        const float a = turn + 2 * pi * i / sides;
        ring0.push_back({base.x + bottomRadius * std::cos(a), base.y + bottomRadius * std::sin(a), base.z});
        ring1.push_back(
            {base.x + topRadius * std::cos(a), base.y + topRadius * std::sin(a), base.z + height});
    }
    for (int i = 0; i < sides; ++i) {
        const float u0 = perimeter * i / sides / uvUnit, u1 = perimeter * (i + 1) / sides / uvUnit,
                    v = height / uvUnit;
        const int32_t a = addCorner(mesh, ring0[i], bottomColor, {u0, 0}),
                      b = addCorner(mesh, ring0[i + 1], bottomColor, {u1, 0});
        // With radius 0 the upper two corners would coincide, so the side becomes one triangle,
        // its tip halfway between u0 and u1.
        if (topRadius > 0) {
            const int32_t c = addCorner(mesh, ring1[i + 1], topColor, {u1, v}),
                          d = addCorner(mesh, ring1[i], topColor, {u0, v});
            addQuad(mesh, a, b, c, d);
        } else {
            const int32_t apex =
                addCorner(mesh, {base.x, base.y, base.z + height}, topColor, {(u0 + u1) / 2, v});
            addTriangle(mesh, a, b, apex);
        }
    }
    // Caps: a fan round the centre; the top one faces up, the bottom one down.
    const int32_t bottomCenter = addCorner(mesh, base, bottomColor, {0, 0});
    for (int i = 0; i < sides; ++i) {
        const int32_t a = addCorner(mesh, ring0[i], bottomColor, {0, 0}),
                      b = addCorner(mesh, ring0[i + 1], bottomColor, {0, 0});
        // b comes before a to make the cap face down; the top cap uses the opposite order.
        addTriangle(mesh, bottomCenter, b, a);
    }
    // A spire ends in a point and has nothing to close.
    if (topRadius > 0) {
        const int32_t topCenter = addCorner(mesh, {base.x, base.y, base.z + height}, topColor, {0, 0});
        for (int i = 0; i < sides; ++i) {
            const int32_t a = addCorner(mesh, ring1[i], topColor, {0, 0}),
                          b = addCorner(mesh, ring1[i + 1], topColor, {0, 0});
            addTriangle(mesh, topCenter, a, b);
        }
    }
    return mesh;
}
