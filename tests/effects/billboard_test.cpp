// The camera-facing quad construction shared by particles and sprites. No GL.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/billboard.h"

namespace {

// The size is the distance from the centre to a corner, not a side: 2.5 gives sides of 2.5 *
// sqrt(2), about 3.54. The three views include cameras off every axis, so the checks don't lean on
// one easy direction.
TEST(Billboard, SquareAroundThePointFacingTheCamera) {
    struct Case {
        Vec3 camera, p;
    } cases[] = {{{0, 0, 10}, {0, 0, 0}}, {{3, -40, 12}, {1, 2, 3}}, {{-5, 7, -9}, {20, 1, 4}}};
    for (const Case& c : cases) {
        Vec3 corners[4];
        const float size = 2.5f;
        billboardCorners(c.camera, c.p, size, {0, 0, 0}, corners);
        Vec3 d = vecNormalize(vecSub(c.camera, c.p));
        for (int k = 0; k < 4; ++k) {
            Vec3 r = vecSub(corners[k], c.p);
            EXPECT_NEAR(vecLength(r), size, 1e-4f); // half-diagonal
            EXPECT_NEAR(vecDot(r, d), 0.0f, 1e-4f); // perpendicular to the line of sight
        }
        // Opposite corners: the diagonals cross at p.
        EXPECT_NEAR(vecLength(vecAdd(vecSub(corners[0], c.p), vecSub(corners[2], c.p))), 0.0f, 1e-5f);
        // Counter-clockwise seen from the camera: the face normal points at it.
        Vec3 n = vecCross(vecSub(corners[1], corners[0]), vecSub(corners[2], corners[0]));
        // The normal isn't unit length, so only the sign counts. With the opposite winding,
        // back-face culling would drop the quad.
        EXPECT_GT(vecDot(n, d), 0.0f);
    }
}

TEST(Billboard, ShiftMovesTheCornersNotTheOrientation) {
    Vec3 plain[4], shifted[4];
    billboardCorners({0, 0, 10}, {0, 0, 0}, 1.0f, {0, 0, 0}, plain);
    billboardCorners({0, 0, 10}, {0, 0, 0}, 1.0f, {0, 0, 5}, shifted);
    for (int k = 0; k < 4; ++k) {
        // Exact equality is intended: the shift is added to the finished corner, so x and y keep
        // their bits and z is the same float sum.
        EXPECT_EQ(shifted[k].x, plain[k].x);
        EXPECT_EQ(shifted[k].y, plain[k].y);
        EXPECT_EQ(shifted[k].z, plain[k].z + 5.0f);
    }
}

// In the first two cases the camera is straight above or below the point, in the third it is at
// the point, and in the fourth the size is zero. All four corners must then land on the point,
// giving a quad without area.
TEST(Billboard, CollapsesAlongTheYAxisAndForSizeZero) {
    struct Case {
        Vec3 camera, p;
        float size;
    } cases[] = {{{1, 50, 2}, {1, 2, 2}, 3.0f},
                 {{1, -50, 2}, {1, 2, 2}, 3.0f},
                 {{1, 2, 2}, {1, 2, 2}, 3.0f},
                 {{0, 0, 10}, {1, 2, 2}, 0.0f}};
    for (const Case& c : cases) {
        Vec3 corners[4];
        billboardCorners(c.camera, c.p, c.size, {0, 0, 0}, corners);
        for (const Vec3& corner : corners) EXPECT_TRUE(vecEquals(corner, c.p));
    }
}

} // namespace
