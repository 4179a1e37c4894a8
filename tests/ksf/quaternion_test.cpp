// The camera rotations ksf export writes: a glTF camera turned by lookAtRotation looks at its
// target with no roll, whichever branch of the matrix-to-quaternion conversion the direction takes.
#include <cmath>

#include <gtest/gtest.h>

#include "tools/ksf/quaternion.h"

namespace {

struct V3 {
    double x, y, z;
};

double dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// v turned by the unit quaternion q (x, y, z, w).
V3 rotate(const float q[4], V3 v) {
    const V3 u{q[0], q[1], q[2]};
    const V3 t = cross(u, v);
    const V3 tt = cross(u, t);
    return {v.x + 2 * (q[3] * t.x + tt.x), v.y + 2 * (q[3] * t.y + tt.y), v.z + 2 * (q[3] * t.z + tt.z)};
}

TEST(KsfQuaternion, CameraLooksAtItsTargetWithoutRoll) {
    const float eye[3] = {1, 2, 3};
    // Directions from the eye: down each axis of the camera's own frame and between them, so that
    // every branch (trace, x, y, z largest) is taken.
    const V3 directions[] = {{0, 0, -5},  {0, 0, 5},    {5, 0, 0},        {-5, 0, 0},        {1, 2, 3},
                             {3, -1, -4}, {-2, 0.5, 7}, {0.01, -3, 0.02}, {-1e-3, 0.2, 1e-3}};
    for (const V3& d : directions) {
        SCOPED_TRACE(testing::Message() << "direction " << d.x << " " << d.y << " " << d.z);
        const float target[3] = {static_cast<float>(eye[0] + d.x), static_cast<float>(eye[1] + d.y),
                                 static_cast<float>(eye[2] + d.z)};
        float q[4] = {0, 0, 0, 1};
        lookAtRotation(eye, target, q);
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-6);
        const double length = std::sqrt(dot(d, d));
        const V3 forward = rotate(q, {0, 0, -1}), up = rotate(q, {0, 1, 0}), right = rotate(q, {1, 0, 0});
        EXPECT_NEAR(dot(forward, d) / length, 1.0, 1e-5) << "looks at the target";
        EXPECT_NEAR(right.y, 0.0, 1e-5) << "no roll: the camera's right stays level";
        EXPECT_GT(up.y, 0.0) << "the camera's up points up";

        // Of q and -q, the one nearer the previous rotation.
        float flipped[4] = {-q[0], -q[1], -q[2], -q[3]};
        lookAtRotation(eye, target, flipped);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(flipped[k], -q[k], 1e-6) << k;
    }
}

TEST(KsfQuaternion, NoLineOfSightKeepsThePreviousRotation) {
    const float eye[3] = {1, 2, 3};
    const float targets[][3] = {{1, 2, 3}, {1, 7, 3}, {1, -4, 3}, {NAN, 2, 3}};
    for (const auto& target : targets) {
        float q[4] = {0.5f, -0.5f, 0.5f, 0.5f};
        lookAtRotation(eye, target, q);
        EXPECT_EQ(q[0], 0.5f);
        EXPECT_EQ(q[1], -0.5f);
        EXPECT_EQ(q[2], 0.5f);
        EXPECT_EQ(q[3], 0.5f);
    }
}

} // namespace
