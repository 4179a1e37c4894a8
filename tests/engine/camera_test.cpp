// Camera tracks: tangents and the spline between keys, clamps, odd key frames, one scene per track.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/scenebuild.h"

namespace {

// A scene whose two tracks are given; tangents prepared as loadScene does.
Scene sceneWithTracks(const std::vector<CameraKey>& position, const std::vector<CameraKey>& target) {
    Scene scene{};
    scene.positionKeys = position;
    scene.targetKeys = target;
    setSceneCounts(scene);
    prepareCameraTracks(scene);
    return scene;
}

const std::vector<CameraKey> WORKED_KEYS = {{0, 0, 0, 0}, {6, 0, 0, 10}, {6, 6, 0, 30}};

void expectVec(Vec3 actual, Vec3 expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

Vec3 positionAt(const Scene& scene, float frame) {
    Vec3 position{}, target{};
    evaluateCameraTrack(position, target, scene, frame);
    return position;
}

TEST(CameraTrack, WorkedExample) {
    Scene scene = sceneWithTracks(WORKED_KEYS, WORKED_KEYS);
    expectVec(scene.positionTangents[0], {1, 0, 0});
    expectVec(scene.positionTangents[1], {1, 1, 0});
    expectVec(scene.positionTangents[2], {0, 1, 0});
    struct Row {
        float frame;
        Vec3 result;
    } rows[] = {
        {-5, {0, 0, 0}}, {0, {0, 0, 0}},  {5, {3, -0.375f, 0}}, {10, {6, 0, 0}},    {20, {6.375f, 3, 0}},
        {30, {6, 6, 0}}, {40, {6, 6, 0}}, {-1e30f, {0, 0, 0}},  {1e30f, {6, 6, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame);
        Vec3 position{}, target{};
        evaluateCameraTrack(position, target, scene, row.frame);
        expectVec(position, row.result);
        expectVec(target, row.result);
    }
}

// The path meets every key at its frame and is continuous on both sides of an inner key.
TEST(CameraTrack, MeetsEachKeyAndIsContinuous) {
    Scene scene = sceneWithTracks(WORKED_KEYS, WORKED_KEYS);
    for (const CameraKey& key : WORKED_KEYS) {
        expectVec(positionAt(scene, static_cast<float>(key.frame)), {key.x, key.y, key.z});
        Vec3 before = positionAt(scene, key.frame - 0.001f);
        Vec3 after = positionAt(scene, key.frame + 0.001f);
        EXPECT_NEAR(before.x, key.x, 0.01f);
        EXPECT_NEAR(before.y, key.y, 0.01f);
        EXPECT_NEAR(after.x, key.x, 0.01f);
        EXPECT_NEAR(after.y, key.y, 0.01f);
    }
}

TEST(CameraTrack, TwoKeysShareOneTangentAndMeetAtTheMidpoint) {
    Scene scene = sceneWithTracks({{0, 0, 0, 100}, {12, -6, 3, 200}}, {{0, 0, 0, 0}});
    expectVec(scene.positionTangents[0], {2, -1, 0.5f});
    expectVec(scene.positionTangents[1], {2, -1, 0.5f});
    expectVec(positionAt(scene, 150), {6, -3, 1.5f});
}

TEST(CameraTrack, OneKeyHasAZeroTangentAndHoldsStill) {
    Scene scene = sceneWithTracks({{4, 5, 6, 50}}, {{1, 2, 3, 0}});
    ASSERT_EQ(scene.positionTangents.size(), 1u);
    expectVec(scene.positionTangents[0], {0, 0, 0});
    for (float frame : {-10.0f, 50.0f, 51.0f, std::numeric_limits<float>::quiet_NaN()})
        expectVec(positionAt(scene, frame), {4, 5, 6});
}

// Keys 1 and 2 share frame 10: the empty segment is never chosen, and the path jumps from key 1
// (approached from below) to key 2 (reached at frame 10).
TEST(CameraTrack, EqualFramesJump) {
    Scene scene =
        sceneWithTracks({{0, 0, 0, 0}, {10, 0, 0, 10}, {20, 0, 0, 10}, {30, 0, 0, 20}}, {{0, 0, 0, 0}});
    EXPECT_NEAR(positionAt(scene, 9.999f).x, 10.0f, 0.01f);
    expectVec(positionAt(scene, 10), {20, 0, 0});
    Vec3 past = positionAt(scene, 15);
    EXPECT_TRUE(std::isfinite(past.x) && past.x > 20 && past.x < 30);
}

// The segment of frames that do not increase: the last pair that encloses the frame.
TEST(CameraTrack, FramesThatDoNotIncrease) {
    std::vector<CameraKey> keys = {{0, 0, 0, 0}, {10, 0, 0, 20}, {20, 8, 0, 10}, {30, 0, 0, 30}};
    Scene scene = sceneWithTracks(keys, keys);
    // Frame 15 lies in pair 0 (0..20) and pair 2 (10..30); pair 2 wins with t = 0.25.
    Vec3 p2 = {20, 8, 0}, p3 = {30, 0, 0};
    Vec3 t2 = scene.positionTangents[2], t3 = scene.positionTangents[3];
    double t = 0.25, s = 0.75;
    double b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
    Vec3 expected = {
        static_cast<float>(b0 * p2.x + b1 * (p2.x + t2.x) + b2 * (p3.x - t3.x) + b3 * p3.x),
        static_cast<float>(b0 * p2.y + b1 * (p2.y + t2.y) + b2 * (p3.y - t3.y) + b3 * p3.y),
        0,
    };
    expectVec(positionAt(scene, 15), expected);

    // A first frame at or after the last: every frame is a clamp to one of the end keys.
    Scene backwards =
        sceneWithTracks({{1, 0, 0, 30}, {2, 0, 0, 10}, {3, 0, 0, 20}, {4, 0, 0, 0}}, {{0, 0, 0, 0}});
    for (float frame : {-1.0f, 0.0f, 15.0f, 30.0f}) expectVec(positionAt(backwards, frame), {1, 0, 0});
    expectVec(positionAt(backwards, 31), {4, 0, 0});
}

TEST(CameraTrack, FarApartFramesDoNotOverflow) {
    Scene scene = sceneWithTracks({{0, 0, 0, INT32_MIN}, {6, 0, 0, INT32_MAX}}, {{0, 0, 0, 0}});
    Vec3 middle = positionAt(scene, 0);
    EXPECT_NEAR(middle.x, 3.0f, 1e-3f);
}

// Each track and each scene is evaluated with its own keys, key count and end frames.
TEST(CameraTrack, TracksAndScenesAreIndependent) {
    Scene first = sceneWithTracks(WORKED_KEYS, {{0, 0, 5, 100}, {0, 0, 15, 200}});
    Scene second = sceneWithTracks({{0, 0, 0, 100}, {12, 0, 0, 200}}, {{7, 7, 7, 0}});
    Vec3 position{}, target{};
    evaluateCameraTrack(position, target, first, 150);
    expectVec(position, {6, 6, 0}); // past the last position key
    expectVec(target, {0, 0, 10});  // between the target keys
    evaluateCameraTrack(position, target, second, 150);
    expectVec(position, {6, 0, 0});
    expectVec(target, {7, 7, 7});
    evaluateCameraTrack(position, target, first, 5);
    expectVec(position, {3, -0.375f, 0});
    expectVec(target, {0, 0, 5});
}

TEST(CameraTrack, EmptyTrackLeavesItsDestination) {
    Scene scene = sceneWithTracks({}, WORKED_KEYS);
    Vec3 position = {9, 9, 9}, target{};
    evaluateCameraTrack(position, target, scene, 20);
    expectVec(position, {9, 9, 9});
    expectVec(target, {6.375f, 3, 0});
}

// Whether a scene's tracks can be evaluated: the tools and the renderer ask the same question.
TEST(CameraTrack, TracksUsableOnlyWithEveryCountedKeyAndTangentHeld) {
    struct Case {
        const char* name;
        void (*spoil)(Scene&);
        bool usable;
    } cases[] = {
        {"both tracks prepared", [](Scene&) {}, true},
        {"single keys",
         [](Scene& s) {
             s = sceneWithTracks({{1, 2, 3, 0}}, {{4, 5, 6, 0}});
         },
         true},
        {"no position keys", [](Scene& s) { s = sceneWithTracks({}, WORKED_KEYS); }, false},
        {"no target keys", [](Scene& s) { s = sceneWithTracks(WORKED_KEYS, {}); }, false},
        {"negative target count", [](Scene& s) { s.targetKeyCount = -1; }, false},
        {"more position keys counted than held", [](Scene& s) { s.positionKeyCount = 4; }, false},
        {"fewer keys counted than held", [](Scene& s) { s.targetKeyCount = 2; }, true},
        {"target tangents never prepared", [](Scene& s) { s.targetTangents.clear(); }, false},
        {"keys freed, counts kept", [](Scene& s) { s.positionKeys.clear(); }, false},
    };
    for (const Case& c : cases) {
        Scene scene = sceneWithTracks(WORKED_KEYS, WORKED_KEYS);
        c.spoil(scene);
        EXPECT_EQ(cameraTracksUsable(scene), c.usable) << c.name;
    }
    EXPECT_EQ(usableTrackKeys(5, WORKED_KEYS), 3u);
    EXPECT_EQ(usableTrackKeys(2, WORKED_KEYS), 2u);
    EXPECT_EQ(usableTrackKeys(-2, WORKED_KEYS), 0u);
}

} // namespace
