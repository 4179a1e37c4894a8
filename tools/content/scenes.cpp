// The two scenes of the demo.
#include "tools/content/scenes.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/scenebuild.h"
#include "tools/content/mesh.h"

namespace {

const float PI = 3.14159265358979f;

// A value that passes through values[i] at times[i] with a velocity that is continuous in time
// (a Hermite spline whose tangents are the mean of the neighbouring slopes; zero at both ends, so
// the motion eases in and out).
float smoothTrack(const std::vector<float>& times, const std::vector<float>& values, float t) {
    const size_t n = times.size();
    if (t <= times.front()) return values.front();
    if (t >= times.back()) return values.back();
    size_t i = 0;
    while (i + 2 < n && t >= times[i + 1]) ++i;
    auto slope = [&](size_t k) {
        if (k == 0 || k + 1 >= n) return 0.0f;
        return 0.5f * ((values[k + 1] - values[k]) / (times[k + 1] - times[k]) +
                       (values[k] - values[k - 1]) / (times[k] - times[k - 1]));
    };
    const float h = times[i + 1] - times[i], s = (t - times[i]) / h;
    const float h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
    const float h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
    return h00 * values[i] + h10 * h * slope(i) + h01 * values[i + 1] + h11 * h * slope(i + 1);
}

// A camera waypoint of the first scene: cylindrical position around the origin, and a target near
// the origin moved sideways (along the camera's right) by `side` units.
struct OrbitPoint {
    float frame, angleDegrees, radius, height, side, targetHeight;
};

// A waypoint of the second scene: position and target given directly.
struct FlightPoint {
    float frame;
    Vec3 position, target;
};

Scene makeSceneShell(const std::string& name, int32_t frames, float fov, float nearPlane, float farPlane) {
    Scene scene{};
    scene.versionMajor = 1;
    scene.versionMinor = 2;
    setName(scene.name, name);
    scene.frameCount = frames;
    scene.frameDivisor = 1;
    scene.hasMaterials = 1;
    scene.fieldOfView = fov;
    scene.nearPlane = nearPlane;
    scene.farPlane = farPlane;
    return scene;
}

void finishScene(Scene& scene) {
    setSceneCounts(scene);
    prepareCameraTracks(scene);
}

// Keys every `spacing` frames from 0 to frames (frames a multiple of spacing), so the spline's
// speed follows the sampled motion without jumps at the keys.
template <typename At>
void sampleKeys(Scene& scene, int32_t frames, int32_t spacing, At at) {
    for (int32_t f = 0; f <= frames; f += spacing) {
        Vec3 position, target;
        at(static_cast<float>(f), position, target);
        scene.positionKeys.push_back({position.x, position.y, position.z, f});
        scene.targetKeys.push_back({target.x, target.y, target.z, f});
    }
}

// How close the camera path comes to p, over every fifth of its points.
float distanceToPath(const std::vector<Vec3>& path, Vec3 p) {
    float closest = INFINITY;
    for (size_t i = 0; i < path.size(); i += 5) closest = std::fmin(closest, vecLength(vecSub(path[i], p)));
    return closest;
}

bool nearPath(const std::vector<Vec3>& path, Vec3 p, float distance) {
    return distanceToPath(path, p) < distance;
}

// Small glowing triangles scattered by place(random) -> position, each at least clearance away
// from the camera path; colour from tint(random).
template <typename Place, typename Tint>
MeshBuilder makeShards(uint64_t seed, int count, float minSize, float maxSize, const std::vector<Vec3>& path,
                       float clearance, Place place, Tint tint) {
    ContentRandom random{seed};
    MeshBuilder mesh;
    for (int made = 0; made < count;) {
        const Vec3 p = place(random);
        const float size = randomFloat(random, minSize, maxSize);
        const Vec3 color = tint(random);
        if (nearPath(path, p, clearance)) continue;
        // A small equilateral triangle in a random orientation, dimmer towards two corners.
        Vec3 a = vecNormalize(
            {randomFloat(random, -1, 1), randomFloat(random, -1, 1), randomFloat(random, -1, 1)});
        Vec3 b = vecNormalize(vecCross(a, {0.3f, 0.5f, 0.8f}));
        Vec3 c = vecCross(a, b);
        const int32_t i0 = addCorner(mesh, vecAdd(p, vecScale(b, size)), color);
        const int32_t i1 =
            addCorner(mesh, vecAdd(p, vecScale(vecAdd(vecScale(b, -0.5f), vecScale(c, 0.87f)), size)),
                      vecScale(color, 0.7f));
        const int32_t i2 =
            addCorner(mesh, vecAdd(p, vecScale(vecAdd(vecScale(b, -0.5f), vecScale(c, -0.87f)), size)),
                      vecScale(color, 0.5f));
        addTriangle(mesh, i0, i1, i2);
        ++made;
    }
    return mesh;
}

// A flat ring band in the plane through the origin with the given normal: rings of corners from
// inner to outer radius, colours from inner to outer.
MeshBuilder makeRingBand(Vec3 normal, float inner, float outer, int segments, int rings, Vec3 innerColor,
                         Vec3 outerColor, float uRepeat = 1.0f) {
    MeshBuilder mesh;
    normal = vecNormalize(normal);
    const Vec3 e1 =
        vecNormalize(std::fabs(normal.z) < 0.9f ? vecCross(normal, {0, 0, 1}) : vecCross(normal, {1, 0, 0}));
    const Vec3 e2 = vecCross(normal, e1);
    for (int r = 0; r <= rings; ++r) {
        const float f = static_cast<float>(r) / rings, radius = inner + (outer - inner) * f;
        const Vec3 color = vecLerp(innerColor, outerColor, f);
        for (int i = 0; i <= segments; ++i) {
            const float a = 2 * PI * i / segments;
            const Vec3 p = vecAdd(vecScale(e1, radius * std::cos(a)), vecScale(e2, radius * std::sin(a)));
            addCorner(mesh, p, color, {f, uRepeat * i / segments});
        }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; ++r)
        for (int i = 0; i < segments; ++i)
            addQuad(mesh, r * row + i, r * row + i + 1, (r + 1) * row + i + 1, (r + 1) * row + i);
    return mesh;
}

// Gives every upward-facing face one texture coordinate, so that roofs show the plain wall colour
// of the facade texture instead of windows. Box sides have corners of their own, so only roofs move.
void plainRoofs(MeshBuilder& mesh, TexCoord plain) {
    for (const Face& f : mesh.faces) {
        const Vec3 n = vecCross(vecSub(mesh.positions[f.b], mesh.positions[f.a]),
                                vecSub(mesh.positions[f.c], mesh.positions[f.a]));
        if (n.z > 0 && std::fabs(n.x) + std::fabs(n.y) < 1e-3f * n.z)
            for (int32_t corner : {f.a, f.b, f.c}) mesh.uvs[corner] = plain;
    }
}

MeshBuilder translated(MeshBuilder mesh, Vec3 offset) {
    for (Vec3& p : mesh.positions) p = vecAdd(p, offset);
    return mesh;
}

} // namespace

std::vector<std::string> materialTextureNames(const Scene& scene) {
    std::vector<std::string> names;
    for (const Material& material : scene.materials) {
        const std::string name = nameToString(material.textureName);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

std::vector<Vec3> sampleCameraPath(const Scene& scene) {
    std::vector<Vec3> path;
    for (int32_t f = 0; f <= scene.frameCount; ++f) {
        Vec3 position{}, target{};
        evaluateCameraTrack(position, target, scene, static_cast<float>(f));
        path.push_back(position);
    }
    return path;
}

// The first scene: a gyroscope gate of three rings round a small white core at the origin, two
// halo rings, clouds of glowing shards, a ringed planet, and two nebula shells. The camera circles
// the origin at two to six thousand units, so the fountain that later bursts from the core is
// always in view and never too close.
Scene makePart1Scene() {
    Scene scene =
        makeSceneShell("kavrios part one: the gate", PART1_FRAMES, 60.0f * PI / 180.0f, 8.0f, 40000.0f);
    scene.materials = {
        makeMaterial("", 0.0f),              // 0 plain vertex colours
        makeMaterial("nebula.jpg", 1.0f, 4), // 1 blue nebula, additive, tiled
        makeMaterial("embers.jpg", 1.0f, 4), // 2 red wisps, additive, tiled
        makeMaterial("gate.tga", 1.0f),      // 3 gate plating, glowing
        makeMaterial("planet.jpg", 0.0f),    // 4 planet surface
        makeMaterial("rings.tga", 0.0f),     // 5 planet rings, with alpha
        makeMaterial("", 1.0f),              // 6 glowing vertex colours
    };

    // Camera: waypoints in cylindrical coordinates around the origin.
    const std::vector<OrbitPoint> orbit = {
        {0, -70, 6200, 1900, 0, 0},         {400, -52, 4600, 1300, 0, 0},     {800, -20, 3900, 900, 0, 60},
        {1100, 15, 3400, 600, 0, 80},       {1400, 55, 2900, 700, -250, 40},  {1700, 95, 2500, 900, -800, 0},
        {2000, 140, 2700, 600, -1150, -40}, {2300, 190, 3300, 1000, -500, 0}, {2610, 235, 4200, 1500, 0, 0},
    };
    std::vector<float> times, angle, radius, height, side, targetHeight;
    for (const OrbitPoint& p : orbit) {
        times.push_back(p.frame), angle.push_back(p.angleDegrees * PI / 180), radius.push_back(p.radius);
        height.push_back(p.height), side.push_back(p.side), targetHeight.push_back(p.targetHeight);
    }
    sampleKeys(scene, PART1_FRAMES, 45, [&](float f, Vec3& position, Vec3& target) {
        const float a = smoothTrack(times, angle, f), r = smoothTrack(times, radius, f);
        position = {r * std::cos(a), r * std::sin(a), smoothTrack(times, height, f)};
        const Vec3 forward = vecNormalize(vecScale(position, -1));
        const Vec3 right = vecNormalize(vecCross(forward, {0, 0, 1}));
        target =
            vecAdd({0, 0, smoothTrack(times, targetHeight, f)}, vecScale(right, smoothTrack(times, side, f)));
    });
    finishScene(scene);
    const std::vector<Vec3> path = sampleCameraPath(scene);

    auto disc = [](float inner, float outer, float thickness) {
        return [=](ContentRandom& random) {
            const float a = randomFloat(random, 0, 2 * PI);
            const float r = std::sqrt(randomFloat(random, inner * inner, outer * outer));
            const float z = (randomFloat(random, -1, 1) + randomFloat(random, -1, 1)) * thickness * 0.5f;
            return Vec3{r * std::cos(a), r * std::sin(a), z};
        };
    };
    auto ball = [](Vec3 center, float inner, float outer) {
        return [=](ContentRandom& random) {
            Vec3 d;
            do d = {randomFloat(random, -1, 1), randomFloat(random, -1, 1), randomFloat(random, -1, 1)};
            while (vecLength(d) > 1 || vecLength(d) < 0.05f);
            return vecAdd(center, vecScale(vecNormalize(d),
                                           inner + (outer - inner) * std::cbrt(randomFloat(random, 0, 1))));
        };
    };
    auto blueish = [](ContentRandom& random) {
        const float w = randomFloat(random, 0, 1);
        return Vec3{0.45f + 0.5f * w, 0.65f + 0.35f * w, 1.0f};
    };
    auto reddish = [](ContentRandom& random) {
        const float w = randomFloat(random, 0, 1);
        return Vec3{1.0f, 0.35f + 0.45f * w, 0.15f + 0.25f * w};
    };

    // 0: blue shards in a thick disc round the gate.
    scene.objects.push_back(makeObject("shards blue",
                                       makeShards(11, 800, 7, 18, path, 260, disc(700, 3600, 700), blueish),
                                       6, true, false, {0, 0, 0}));
    // 1: the blue halo, two thin bands tilted against the orbit.
    MeshBuilder halo =
        makeRingBand({0, -0.42f, 0.91f}, 1480, 1540, 160, 1, {0.25f, 0.55f, 1.0f}, {0.6f, 0.85f, 1.0f});
    appendMesh(halo,
               makeRingBand({0, -0.42f, 0.91f}, 1600, 1615, 160, 1, {0.4f, 0.7f, 1.0f}, {0.2f, 0.4f, 0.9f}));
    scene.objects.push_back(makeObject("halo blue", halo, 6, true, false, {0, 0, 0}));
    // 2: the gate, three nested rings of light at different angles, brighter on top. Light, not
    // solid, so that its wireframe copy is not cut up by the depth of the filled one.
    MeshBuilder gate = makeTorus({0, 0, 0}, {1, 0, 0}, 560, 40, 80, 12, {1.0f, 1.0f, 1.0f});
    appendMesh(gate,
               makeTorus({0, 0, 0}, vecNormalize({0.3f, 1, 0.2f}), 460, 32, 72, 10, {1.0f, 0.9f, 0.75f}));
    appendMesh(gate,
               makeTorus({0, 0, 0}, vecNormalize({0.2f, -0.3f, 1}), 370, 24, 64, 10, {0.85f, 0.95f, 1.0f}));
    shadeMesh(gate, {0.4f, -0.5f, 0.8f}, 0.45f);
    scene.objects.push_back(makeObject("gate", gate, 3, true, true, {0, 0, 0}));
    // 3: the planet, on the far side: left of the gate, between the title bands, at the start; lit
    // from the side so that it shows its night half.
    const Vec3 planetCenter = {-7200, 1800, 850};
    MeshBuilder planet = makeSphere(planetCenter, 1150, 64, 32, {1, 1, 1});
    shadeMesh(planet, {0.55f, -0.1f, 0.45f}, 0.1f);
    scene.objects.push_back(makeObject("planet", planet, 4, true, true, planetCenter));
    // 4: blue dust along two spiral arms, far out.
    {
        auto spiral = [](ContentRandom& r) {
            const float t = randomFloat(r, 0, 1), arm = (nextRandom(r) & 1) ? PI : 0.0f;
            const float rad = 4200 + 6000 * t, a = arm + 2.6f * t * PI + randomFloat(r, -0.25f, 0.25f);
            return Vec3{rad * std::cos(a), rad * std::sin(a), randomFloat(r, -400, 400) - 900};
        };
        scene.objects.push_back(makeObject(
            "dust blue", makeShards(45, 900, 30, 70, path, 300, spiral, blueish), 6, true, false, {0, 0, 0}));
    }
    // 5: red embers close round the gate.
    scene.objects.push_back(
        makeObject("embers red", makeShards(55, 420, 6, 14, path, 260, ball({0, 0, 0}, 600, 2200), reddish),
                   6, true, false, {0, 0, 0}));
    // 6: the red halo, steeper than the blue one.
    scene.objects.push_back(makeObject(
        "halo red",
        makeRingBand({0.55f, 0.3f, 0.78f}, 1040, 1075, 140, 1, {1.0f, 0.45f, 0.2f}, {1.0f, 0.75f, 0.4f}), 6,
        true, false, {0, 0, 0}));
    // 7: a red star cluster above the gate, close to the camera's path when the stars grow.
    const Vec3 clusterCenter = {-1300, 1700, 1500};
    scene.objects.push_back(
        makeObject("cluster red", makeShards(77, 380, 5, 12, path, 260, ball(clusterCenter, 0, 900), reddish),
                   6, true, false, clusterCenter));
    // 8: the sky, a blue nebula shell.
    scene.objects.push_back(
        makeObject("sky", makeSphere({0, 0, 0}, 18000, 48, 24, {1, 1, 1}), 1, false, true, {0, 0, 0}));
    // 9: the planet's rings, textured with gaps (alpha).
    scene.objects.push_back(
        makeObject("planet rings",
                   translated(makeRingBand({0.45f, -0.3f, 0.84f}, 1450, 2400, 96, 1, {1, 1, 1}, {1, 1, 1}),
                              planetCenter),
                   5, false, true, planetCenter));
    // 10: the white core the fountain later bursts from.
    scene.objects.push_back(makeObject("core", makeSphere({0, 0, 0}, 95, 20, 10, {1.0f, 0.95f, 0.85f}), 6,
                                       true, false, {0, 0, 0}));
    // 11: a red veil between the planet and the sky.
    scene.objects.push_back(
        makeObject("veil", makeSphere({0, 0, 0}, 11000, 40, 20, {1, 1, 1}), 2, false, true, {0, 0, 0}));
    finishScene(scene);
    return scene;
}

// The second scene: a city on a plain under a dome of sky, with an avenue along the x axis and a
// plaza with a monument at the origin. The camera comes down into the avenue, circles the
// monument, backs away east along the avenue with the monument in view, and climbs for the
// closing view.
Scene makePart4Scene() {
    Scene scene =
        makeSceneShell("kavrios part two: the city", PART4_FRAMES, 55.0f * PI / 180.0f, 4.0f, 20000.0f);
    scene.materials = {
        makeMaterial("ground.tga", 0.0f),  // 0 plaza stones with light lines
        makeMaterial("windows.tga", 0.0f), // 1 tower facades
        makeMaterial("stone.tga", 0.0f),   // 2 monument and hills
        makeMaterial("sky.jpg", 0.0f),     // 3 sky dome
        makeMaterial("glow.jpg", 1.0f),    // 4 light: rings, beacons, avenue lines
        makeMaterial("", 0.0f),            // 5 plain vertex colours
    };

    const std::vector<FlightPoint> flight = {
        {0, {-5200, -900, 1500}, {-1500, 0, 200}},   {300, {-4300, -200, 600}, {-1500, 700, 250}},
        {600, {-3000, 0, 160}, {0, 1000, 300}},      {900, {-1500, 40, 130}, {0, 500, 350}},
        {1100, {-500, -800, 220}, {425, -265, 350}}, {1300, {700, -550, 300}, {310, 395, 400}},
        {1500, {850, 120, 260}, {0, 0, 350}},        {1700, {1900, 0, 220}, {0, 0, 380}},
        {1900, {3000, 0, 300}, {0, 0, 380}},         {2100, {3900, -100, 1150}, {0, 0, 300}},
        {2350, {3800, -1700, 1800}, {300, 0, 300}},  {2580, {3000, -2700, 2700}, {0, 0, 250}},
    };
    std::vector<float> times, px, py, pz, tx, ty, tz;
    for (const FlightPoint& p : flight) {
        times.push_back(p.frame);
        px.push_back(p.position.x), py.push_back(p.position.y), pz.push_back(p.position.z);
        tx.push_back(p.target.x), ty.push_back(p.target.y), tz.push_back(p.target.z);
    }
    sampleKeys(scene, PART4_FRAMES, 60, [&](float f, Vec3& position, Vec3& target) {
        position = {smoothTrack(times, px, f), smoothTrack(times, py, f), smoothTrack(times, pz, f)};
        target = {smoothTrack(times, tx, f), smoothTrack(times, ty, f), smoothTrack(times, tz, f)};
    });

    // Objects are drawn in index order: the near, tall ones first, so that the depth test spares
    // the ground and the sky most of their pixels.
    // 0: towers on a grid, leaving the avenue (|y| < 300), the cross street (|x| < 260) and the
    // plaza (1100 round the origin) open; the tallest carry beacons (in the light object).
    // Each tower with how close the camera's flight comes to its middle, for the drawing order below.
    finishScene(scene);
    const std::vector<Vec3> path = sampleCameraPath(scene);
    std::vector<std::pair<float, MeshBuilder>> towerList;
    MeshBuilder towers, beacons;
    ContentRandom random{404};
    for (int gx = -11; gx <= 11; ++gx)
        for (int gy = -11; gy <= 11; ++gy) {
            const float cx = gx * 440.0f, cy = gy * 440.0f;
            if (std::fabs(cy) < 400 || std::fabs(cx) < 400 || std::hypot(cx, cy) < 1250 ||
                std::hypot(cx, cy) > 5200) {
                (void)nextRandom(random);
                continue;
            }
            const float half = randomFloat(random, 100, 165);
            const float centreFactor = 1.0f - std::hypot(cx, cy) / 6500.0f;
            const float height = randomFloat(random, 180, 520) + 900 * centreFactor * centreFactor;
            const float hue = randomFloat(random, 0, 1);
            const Vec3 lit = {0.9f + 0.1f * hue, 0.92f, 1.0f - 0.1f * hue}, base = {0.45f, 0.5f, 0.65f};
            MeshBuilder tower =
                makeShadedBox({cx - half, cy - half, -5}, {cx + half, cy + half, height}, lit, base, 160);
            float top = height, inset = half;
            if (nextRandom(random) % 3 == 0) {
                top = height + randomFloat(random, 120, 300), inset = half * 0.6f;
                appendMesh(tower, makeShadedBox({cx - inset, cy - inset, height - 3},
                                                {cx + inset, cy + inset, top}, lit, lit, 160));
            }
            shadeMesh(tower, {-0.55f, -0.35f, 0.75f}, 0.55f);
            towerList.push_back({distanceToPath(path, {cx, cy, height * 0.5f}), std::move(tower)});
            if (top > 800) {
                const Vec3 color = (gx + gy) % 2 ? Vec3{1.0f, 0.35f, 0.3f} : Vec3{0.4f, 0.7f, 1.0f};
                appendMesh(beacons,
                           makeBox({cx - 9, cy - 9, top + 4}, {cx + 9, cy + 9, top + 22}, color, 100));
            }
        }
    // The towers the camera comes closest to first, so that they hide the ones behind them from
    // the depth test before those are textured: on a software rasterizer a tower drawn behind a
    // nearer one costs nearly as much as one in view. Depth decides what shows, so the picture is
    // the same in any order; drawn along the grid, the views down the avenue cost half as much again.
    std::stable_sort(towerList.begin(), towerList.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [distance, mesh] : towerList) appendMesh(towers, mesh);
    plainRoofs(towers, {0.01f, 0.01f});
    scene.objects.push_back(makeObject("towers", towers, 1, true, true, {0, 0, 0}));
    // 1: the monument: a stepped base and an obelisk.
    MeshBuilder monument =
        makePrism({0, 0, -5}, 260, 230, 45, 8, {0.7f, 0.7f, 0.75f}, {0.9f, 0.9f, 0.95f}, 80, PI / 8);
    appendMesh(monument,
               makePrism({0, 0, 38}, 170, 150, 50, 8, {0.8f, 0.8f, 0.85f}, {0.95f, 0.95f, 1}, 80, PI / 8));
    appendMesh(monument, makePrism({0, 0, 85}, 60, 36, 520, 4, {0.9f, 0.9f, 0.95f}, {1, 1, 1}, 80, PI / 4));
    appendMesh(monument, makePrism({0, 0, 602}, 36, 0, 70, 4, {1, 1, 1}, {1, 1, 1}, 80, PI / 4));
    shadeMesh(monument, {-0.55f, -0.35f, 0.75f}, 0.6f);
    scene.objects.push_back(makeObject("monument", monument, 2, true, true, {0, 0, 0}));
    // 2: dark hills round the city.
    MeshBuilder hills;
    ContentRandom hillRandom{505};
    for (int i = 0; i < 28; ++i) {
        const float a = 2 * PI * i / 28 + randomFloat(hillRandom, -0.05f, 0.05f),
                    r = randomFloat(hillRandom, 5900, 6500);
        appendMesh(hills, makePrism({r * std::cos(a), r * std::sin(a), -10},
                                    randomFloat(hillRandom, 500, 900), 0, randomFloat(hillRandom, 400, 1100),
                                    5, {0.06f, 0.06f, 0.1f}, {0.22f, 0.2f, 0.32f}, 300, a));
    }
    shadeMesh(hills, {-0.55f, -0.35f, 0.75f}, 0.5f);
    scene.objects.push_back(makeObject("hills", hills, 5, true, false, {0, 0, 0}));
    // 3: the ground slab, its top at z = 0.
    scene.objects.push_back(makeObject(
        "ground", makeBox({-7000, -7000, -60}, {7000, 7000, 0}, {1, 1, 1}, 250), 0, false, true, {0, 0, 0}));
    // 4: sky dome, seen from inside.
    scene.objects.push_back(
        makeObject("sky", makeSphere({0, 0, 0}, 12000, 32, 16, {1, 1, 1}, true), 3, false, true, {0, 0, 0}));
    // 5: light: rings round the obelisk, lines along the avenue, beacons on the tallest towers.
    MeshBuilder light = makeTorus({0, 0, 420}, {0, 0, 1}, 150, 7, 48, 8, {0.5f, 0.8f, 1.0f});
    appendMesh(light, makeTorus({0, 0, 300}, {0.15f, 0, 1}, 190, 6, 48, 8, {0.35f, 0.6f, 1.0f}));
    for (float y : {-270.0f, 270.0f}) {
        appendMesh(light, makeBox({-5200, y - 6, 0.5f}, {-1250, y + 6, 4}, {0.3f, 0.6f, 1.0f}, 100));
        appendMesh(light, makeBox({1250, y - 6, 0.5f}, {5200, y + 6, 4}, {0.3f, 0.6f, 1.0f}, 100));
    }
    appendMesh(light, beacons);
    scene.objects.push_back(makeObject("lights", light, 4, true, true, {0, 0, 0}));
    finishScene(scene);
    return scene;
}
