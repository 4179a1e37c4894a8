// scatterVertices: ranges, the order of random draws, accumulation, amplitude 0, index checks. No GL.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "effects/spritefield.h"
#include "engine/random.h"
#include "tests/support/scene_builder.h"

namespace {

// The scatter tests predict random offsets by replaying the generator: reset it, scatter, reset it
// again, then draw the same numbers in the same order and compare. This works only while the draws
// run x, y, z per vertex, through the vertices of each object in turn. Tests that check only
// ranges or object selection skip the resets and compare against a copy taken beforehand. This
// scene gives them one object with an offset centre and one centred at the origin.
Scene twoObjectScene() {
    Scene scene{};
    addPointObject(scene, {{1, 2, 3}, {4, 5, 6}}, {10, 10, 10});
    addPointObject(scene, {{-1, -2, -3}}, {0, 0, 0});
    return scene;
}

TEST(ScatterVertices, OffsetsComeFromTheRangeInDrawOrder) {
    Scene scene = twoObjectScene();
    Scene before = scene;
    resetRandom();
    scatterVertices(scene, -1, 3, 2);
    resetRandom();
    for (size_t o = 0; o < scene.objects.size(); ++o) {
        const SceneObject& object = scene.objects[o];
        for (size_t i = 0; i < object.vertices.size(); ++i) {
            // The offset is added relative to the centre: vertex (1, 2, 3) with centre (10, 10,
            // 10) starts from (-9, -8, -7).
            Vec3 r = vecSub(before.objects[o].vertices[i], object.center);
            r.x += static_cast<float>(randomInt(6) - 3) / 2.0f;
            r.y += static_cast<float>(randomInt(6) - 3) / 2.0f;
            r.z += static_cast<float>(randomInt(6) - 3) / 2.0f;
            EXPECT_TRUE(vecEquals(object.vertices[i], vecAdd(object.center, r)));
        }
        EXPECT_TRUE(vecEquals(object.center, before.objects[o].center));
    }
}

TEST(ScatterVertices, EveryOffsetOfTheRangeOccursAndNoOther) {
    Scene scene{};
    // 400 vertices make 1200 draws for six possible values, so a value that never turns up points
    // to a wrong range.
    addPointObject(scene, std::vector<Vec3>(400, Vec3{0, 0, 0}));
    scatterVertices(scene, 0, 3, 2);
    std::set<float> seen;
    for (const Vec3& v : scene.objects[0].vertices) seen.insert({v.x, v.y, v.z});
    // The range is lopsided: 0..5 minus 3 gives -3..2, halved to -1.5..1.0, so +1.5 never occurs.
    EXPECT_EQ(seen, (std::set<float>{-1.5f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f}));
}

TEST(ScatterVertices, OffsetsAccumulateOverCalls) {
    Scene scene{};
    addPointObject(scene, std::vector<Vec3>(50, Vec3{0, 0, 0}));
    resetRandom();
    scatterVertices(scene, 0, 4, 1);
    scatterVertices(scene, 0, 4, 1);
    resetRandom();
    std::vector<Vec3> first(50), second(50);
    // The first call's draws for all 50 vertices come before any of the second's, hence two
    // separate loops. Braces evaluate left to right, which fixes the order x, y, z.
    for (Vec3& v : first) v = {float(randomInt(8) - 4), float(randomInt(8) - 4), float(randomInt(8) - 4)};
    for (Vec3& v : second) v = {float(randomInt(8) - 4), float(randomInt(8) - 4), float(randomInt(8) - 4)};
    bool beyondOneCall = false;
    for (size_t i = 0; i < 50; ++i) {
        EXPECT_TRUE(vecEquals(scene.objects[0].vertices[i], vecAdd(first[i], second[i])));
        const Vec3& v = scene.objects[0].vertices[i];
        // One call shifts by -4..3, so a magnitude above 4 proves that the second call built on
        // the first.
        beyondOneCall |= std::fabs(v.x) > 4 || std::fabs(v.y) > 4 || std::fabs(v.z) > 4;
    }
    EXPECT_TRUE(beyondOneCall);
}

TEST(ScatterVertices, AmplitudeZeroKeepsVertices) {
    Scene scene = twoObjectScene();
    Scene before = scene;
    scatterVertices(scene, -1, 0, 7);
    for (size_t o = 0; o < scene.objects.size(); ++o)
        for (size_t i = 0; i < scene.objects[o].vertices.size(); ++i)
            EXPECT_TRUE(vecEquals(scene.objects[o].vertices[i], before.objects[o].vertices[i]));
}

TEST(ScatterVertices, SelectsOneObjectAndIgnoresIndexesBeyondTheCount) {
    Scene scene = twoObjectScene();
    Scene before = scene;
    // Offsets of -100..99 make it very unlikely that all three draws are zero and leave the vertex
    // in place.
    scatterVertices(scene, 1, 100, 1);
    EXPECT_TRUE(vecEquals(scene.objects[0].vertices[0], before.objects[0].vertices[0]));
    EXPECT_FALSE(vecEquals(scene.objects[1].vertices[0], before.objects[1].vertices[0]));

    // Object 1 has just moved, so the reference copy is taken again.
    before = scene;
    for (int32_t index : {2, 1000}) scatterVertices(scene, index, 100, 1);
    for (size_t o = 0; o < scene.objects.size(); ++o)
        EXPECT_TRUE(vecEquals(scene.objects[o].vertices[0], before.objects[o].vertices[0]));

    // With no objects, even index 0 is beyond the count.
    Scene empty{};
    scatterVertices(empty, -1, 5, 1);
    scatterVertices(empty, 0, 5, 1);
    EXPECT_TRUE(empty.objects.empty());
}

} // namespace
