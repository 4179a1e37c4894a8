// Camera tracks: tangents once per loaded scene, evaluation once per drawn frame.
#include "engine/camera.h"

#include <algorithm>
#include <cstdint>

// Turns camera keys into a smooth path in two stages. prepareCameraTracks derives a tangent for
// each usable key and stores it in the scene; evaluateCameraTrack later blends two neighbouring
// keys with their tangents for the requested frame. After a change to keys or key counts the
// tangents must be prepared again, because evaluation trusts the stored ones. Position and target
// share the code but are evaluated separately, so their keys may lie on different frames.
void trackTangent(Vec3& tangent, const CameraKey& a, const CameraKey& b) {
    tangent.x = static_cast<float>((static_cast<double>(b.x) - a.x) / TANGENT_DIVISOR);
    tangent.y = static_cast<float>((static_cast<double>(b.y) - a.y) / TANGENT_DIVISOR);
    tangent.z = static_cast<float>((static_cast<double>(b.z) - a.z) / TANGENT_DIVISOR);
}

size_t usableTrackKeys(int32_t keyCount, const std::vector<CameraKey>& keys) {
    return heldCount(keyCount, keys);
}

static bool trackUsable(int32_t keyCount, const std::vector<CameraKey>& keys,
                        const std::vector<Vec3>& tangents) {
    // The sign is tested first, so the casts to size_t only ever see a positive count.
    return keyCount > 0 && usableTrackKeys(keyCount, keys) == static_cast<size_t>(keyCount) &&
           tangents.size() >= static_cast<size_t>(keyCount);
}

bool cameraTracksUsable(const Scene& scene) {
    return trackUsable(scene.positionKeyCount, scene.positionKeys, scene.positionTangents) &&
           trackUsable(scene.targetKeyCount, scene.targetKeys, scene.targetTangents);
}

static void prepareTrack(std::vector<Vec3>& tangents, const std::vector<CameraKey>& keys, int32_t count) {
    size_t n = usableTrackKeys(count, keys);
    // Replaces tangents of an earlier call, and leaves the zero tangent in place for a single key.
    tangents.assign(n, Vec3{0.0f, 0.0f, 0.0f});
    if (n < 2) return;
    trackTangent(tangents[0], keys[0], keys[1]);
    // With two keys both ends get the same tangent: x values 0 and 6 give 1 and 1, and the loop
    // below does not run.
    trackTangent(tangents[n - 1], keys[n - 2], keys[n - 1]);
    for (size_t i = 1; i + 1 < n; i++) trackTangent(tangents[i], keys[i - 1], keys[i + 1]);
}

void prepareCameraTracks(Scene& scene) {
    prepareTrack(scene.positionTangents, scene.positionKeys, scene.positionKeyCount);
    prepareTrack(scene.targetTangents, scene.targetKeys, scene.targetKeyCount);
}

static Vec3 keyPoint(const CameraKey& key) {
    return {key.x, key.y, key.z};
}

static void evaluateTrack(Vec3& result, const std::vector<CameraKey>& keys, const std::vector<Vec3>& tangents,
                          int32_t count, float frame) {
    // Capping by the tangents as well keeps the indexing below in bounds; an unprepared track
    // counts as empty and leaves result untouched.
    size_t n = std::min(usableTrackKeys(count, keys), tangents.size());
    if (n == 0) return;
    float firstFrame = static_cast<float>(keys[0].frame);
    float lastFrame = static_cast<float>(keys[n - 1].frame);
    // With a single key the first and last frame coincide, so these two clamps catch every frame
    // except NaN.
    if (frame <= firstFrame) {
        result = keyPoint(keys[0]);
        return;
    }
    if (frame >= lastFrame) {
        result = keyPoint(keys[n - 1]);
        return;
    }

    // The last segment that encloses the frame; every pair is looked at.
    size_t segment = n;
    // Key frames need not ascend, so the loop does not stop at the first hit: for frames 0, 10, 5,
    // 20 and frame 7, segments 0 and 2 both match and 2 wins.
    for (size_t i = 0; i + 1 < n; i++) {
        // The half-open test gives a frame that lies on a key to the segment starting there. It
        // never picks a pair with equal or falling frames, so span below is above zero.
        if (static_cast<float>(keys[i].frame) <= frame && frame < static_cast<float>(keys[i + 1].frame))
            segment = i;
    }
    if (segment == n) { // only for a NaN frame, which no comparison above lets through
        result = keyPoint(keys[0]);
        return;
    }

    const CameraKey& from = keys[segment];
    const CameraKey& to = keys[segment + 1];
    const Vec3& fromTangent = tangents[segment];
    const Vec3& toTangent = tangents[segment + 1];
    // The frame difference in 64 bits: frames far apart must not overflow.
    int64_t span = static_cast<int64_t>(to.frame) - from.frame;
    float t = static_cast<float>((static_cast<double>(frame) - from.frame) / static_cast<double>(span));
    double s = 1.0 - t;
    float b0 = static_cast<float>(s * s * s);
    float b1 = static_cast<float>(BEZIER_COEFFICIENT * s * s * t);
    float b2 = static_cast<float>(BEZIER_COEFFICIENT * s * t * t);
    float b3 = static_cast<float>(static_cast<double>(t) * t * t);
    // The Bezier points are p0, p0 + t0, p1 - t1 and p1. At t = 0.5 the weights are 0.125, 0.375,
    // 0.375, 0.125; p0 = 0, p1 = 6 and both tangents 1 give 0.375 + 1.875 + 0.75 = 3.
    auto blend = [&](float p0, float t0, float p1, float t1) {
        double a = p0, b = p1;
        return static_cast<float>(b0 * a + b1 * (a + t0) + b2 * (b - t1) + b3 * b);
    };
    result.x = blend(from.x, fromTangent.x, to.x, toTangent.x);
    result.y = blend(from.y, fromTangent.y, to.y, toTangent.y);
    result.z = blend(from.z, fromTangent.z, to.z, toTangent.z);
}

void evaluateCameraTrack(Vec3& position, Vec3& target, const Scene& scene, float frame) {
    evaluateTrack(position, scene.positionKeys, scene.positionTangents, scene.positionKeyCount, frame);
    evaluateTrack(target, scene.targetKeys, scene.targetTangents, scene.targetKeyCount, frame);
}
