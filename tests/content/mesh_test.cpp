// The scenes' geometry: closed meshes with counter-clockwise fronts where faces are culled, and a
// camera that keeps clear of every surface (no near-plane cuts, no flying through a wall).
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/scene.h"
#include "tools/content/mesh.h"
#include "tools/content/scenes.h"

namespace {

using Point = std::tuple<long, long, long>;

Point quantize(Vec3 p) {
    return {std::lround(p.x * 100), std::lround(p.y * 100), std::lround(p.z * 100)};
}

// Directed edges (by position) that have no partner running the other way, or that occur twice.
int unpairedEdges(const std::vector<Vec3>& vertices, const std::vector<Face>& faces) {
    std::map<std::pair<Point, Point>, int> edges;
    for (const Face& f : faces) {
        const int32_t corners[3] = {f.a, f.b, f.c};
        for (int k = 0; k < 3; ++k)
            ++edges[{quantize(vertices[corners[k]]), quantize(vertices[corners[(k + 1) % 3]])}];
    }
    int bad = 0;
    for (const auto& [edge, count] : edges) {
        const auto reverse = edges.find({edge.second, edge.first});
        if (count != 1 || reverse == edges.end() || reverse->second != 1) ++bad;
    }
    return bad;
}

// Six times the volume the faces enclose: positive when the fronts face outwards.
double signedVolume(const SceneObject& o) {
    double sum = 0;
    for (const Face& f : o.faces) sum += vecDot(o.vertices[f.a], vecCross(o.vertices[f.b], o.vertices[f.c]));
    return sum;
}

// Closest distance from p to the triangle abc.
float distanceToTriangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 ab = vecSub(b, a), ac = vecSub(c, a), ap = vecSub(p, a);
    const float d1 = vecDot(ab, ap), d2 = vecDot(ac, ap);
    auto to = [&](Vec3 q) { return vecLength(vecSub(p, q)); };
    if (d1 <= 0 && d2 <= 0) return to(a);
    const Vec3 bp = vecSub(p, b);
    const float d3 = vecDot(ab, bp), d4 = vecDot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return to(b);
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return to(vecAdd(a, vecScale(ab, d1 / (d1 - d3))));
    const Vec3 cp = vecSub(p, c);
    const float d5 = vecDot(ab, cp), d6 = vecDot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return to(c);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return to(vecAdd(a, vecScale(ac, d2 / (d2 - d6))));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return to(vecAdd(b, vecScale(vecSub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)))));
    const float denominator = 1 / (va + vb + vc);
    return to(vecAdd(a, vecAdd(vecScale(ab, vb * denominator), vecScale(ac, vc * denominator))));
}

// Whether the ray from origin along direction passes through triangle abc.
bool rayHits(Vec3 origin, Vec3 direction, Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 e1 = vecSub(b, a), e2 = vecSub(c, a), h = vecCross(direction, e2);
    const float det = vecDot(e1, h);
    if (std::fabs(det) < 1e-9f) return false;
    const Vec3 s = vecSub(origin, a);
    const float u = vecDot(s, h) / det;
    if (u < 0 || u > 1) return false;
    const Vec3 q = vecCross(s, e1);
    const float v = vecDot(direction, q) / det;
    if (v < 0 || u + v > 1) return false;
    return vecDot(e2, q) / det > 0;
}

bool inside(const SceneObject& o, Vec3 p) {
    const Vec3 direction = {0.0137f, 0.0291f, 1.0f}; // off every axis, so no ray runs along an edge
    int crossings = 0;
    for (const Face& f : o.faces)
        crossings += rayHits(p, direction, o.vertices[f.a], o.vertices[f.b], o.vertices[f.c]);
    return crossings % 2 == 1;
}

TEST(ContentMeshes, ShapesAreClosedWithOutwardFronts) {
    struct Case {
        const char* name;
        MeshBuilder mesh;
    } cases[] = {
        {"box", makeBox({-1, -2, -3}, {4, 5, 6}, {1, 1, 1}, 1)},
        {"sphere", makeSphere({1, 2, 3}, 5, 12, 6, {1, 1, 1})},
        {"torus", makeTorus({0, 0, 0}, vecNormalize({1, 1, 0}), 10, 2, 16, 8, {1, 1, 1})},
        {"prism", makePrism({0, 0, 0}, 3, 2, 4, 6, {1, 1, 1}, {1, 1, 1}, 1)},
        {"pyramid", makePrism({0, 0, 0}, 3, 0, 4, 4, {1, 1, 1}, {1, 1, 1}, 1)},
    };
    for (const Case& c : cases) {
        const SceneObject o = makeObject(c.name, c.mesh, 0, true, true, {0, 0, 0});
        EXPECT_EQ(unpairedEdges(o.vertices, o.faces), 0) << c.name;
        EXPECT_GT(signedVolume(o), 0) << c.name;
    }
    const SceneObject dome =
        makeObject("dome", makeSphere({0, 0, 0}, 5, 12, 6, {1, 1, 1}, true), 0, false, false, {0, 0, 0});
    EXPECT_EQ(unpairedEdges(dome.vertices, dome.faces), 0);
    EXPECT_LT(signedVolume(dome), 0);
}

TEST(ContentMeshes, SecondSceneIsClosedAndSeenFromTheFront) {
    // Faces are culled in the second scene: every mesh must be closed, and the camera must always be
    // outside the solids whose fronts face out and inside those whose fronts face in (the sky).
    const Scene scene = makePart4Scene();
    const std::vector<Vec3> path = sampleCameraPath(scene);
    for (const SceneObject& o : scene.objects) {
        SCOPED_TRACE(nameToString(o.name));
        EXPECT_EQ(unpairedEdges(o.vertices, o.faces), 0);
        const bool outward = signedVolume(o) > 0;
        for (size_t frame = 0; frame < path.size(); frame += 10)
            ASSERT_EQ(inside(o, path[frame]), !outward) << "frame " << frame;
    }
}

// The camera keeps at least `clearance` from every face at every frame.
void expectClearance(const Scene& scene, float clearance) {
    const std::vector<Vec3> path = sampleCameraPath(scene);
    for (const SceneObject& o : scene.objects) {
        float nearest = 1e30f;
        size_t nearestFrame = 0;
        for (size_t frame = 0; frame < path.size(); ++frame)
            for (const Face& f : o.faces) {
                const float d =
                    distanceToTriangle(path[frame], o.vertices[f.a], o.vertices[f.b], o.vertices[f.c]);
                if (d < nearest) nearest = d, nearestFrame = frame;
            }
        EXPECT_GE(nearest, clearance) << nameToString(o.name) << " at frame " << nearestFrame;
    }
}

TEST(ContentMeshes, CameraKeepsClearOfEverySurface) {
    // Overlays are depth-tested at mid depth: anything nearer than about twice the near plane would
    // hide them, and anything nearer than the near plane's corners would be cut open.
    for (const Scene& scene : {makePart1Scene(), makePart4Scene()}) {
        SCOPED_TRACE(nameToString(scene.name));
        expectClearance(scene, 3.0f * scene.nearPlane);
    }
}

TEST(ContentMeshes, CameraTurnsNoFasterThanTheEyeFollows) {
    // A demo frame is 33.5 ms: at most a degree a frame is a calm pan of 30 degrees a second.
    for (const Scene& scene : {makePart1Scene(), makePart4Scene()}) {
        SCOPED_TRACE(nameToString(scene.name));
        float fastest = 0;
        int32_t fastestFrame = 0;
        Vec3 previous{};
        for (int32_t frame = 0; frame <= scene.frameCount; ++frame) {
            Vec3 eye{}, target{};
            evaluateCameraTrack(eye, target, scene, static_cast<float>(frame));
            const Vec3 direction = vecNormalize(vecSub(target, eye));
            if (frame > 0) {
                const float degrees = std::acos(std::fmin(1.0f, vecDot(direction, previous))) * 57.2958f;
                if (degrees > fastest) fastest = degrees, fastestFrame = frame;
            }
            previous = direction;
        }
        EXPECT_LE(fastest, 1.0f) << "at frame " << fastestFrame;
    }
}

} // namespace
