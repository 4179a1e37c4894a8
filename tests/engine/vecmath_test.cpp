// Vector math: the zero-length rules, exact comparisons, aliasing, and the console line.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/vecmath.h"

namespace {

// EXPECT_FLOAT_EQ accepts a difference of up to four units in the last place, so the rounding in
// results such as 0.6f passes. Checks that must be exact use EXPECT_EQ or vecEquals instead.
void expectVec(Vec3 actual, Vec3 expected) {
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

TEST(VecMath, ComponentOperations) {
    Vec3 a = {1, -2, 3}, b = {4, 5, -6};
    expectVec(vecAdd(a, b), {5, 3, -3});
    expectVec(vecSub(a, b), {-3, -7, 9});
    expectVec(vecMul(a, b), {4, -10, -18});
    expectVec(vecScale(a, -2), {-2, 4, -6});
    expectVec(vecNegate(a), {-1, 2, -3});
    expectVec(vecMidpoint(a, b), {2.5f, 1.5f, -1.5f});
    // The two weights are 2 and -1, so x is 2*1 - 4 = -2, y is 2*-2 - 5 = -9 and z is 2*3 + 6 =
    // 12.
    expectVec(vecCombine(a, b, 2, -1), {-2, -9, 12});
    expectVec(vecCopy(a), a);
    EXPECT_FLOAT_EQ(vecDot(a, b), 4 - 10 - 18);
    expectVec(vecCross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    expectVec(vecCross({0, 1, 0}, {1, 0, 0}), {0, 0, -1});
    expectVec(vecCross(a, b), {-3, 18, 13});
    Vec3 v;
    vecSet(v, 7, 8, 9);
    expectVec(v, {7, 8, 9});
    vecZero(v);
    expectVec(v, {0, 0, 0});
}

TEST(VecMath, LengthsAndTheZeroVector) {
    Vec3 zero = {0, 0, 0};
    EXPECT_EQ(vecLength({3, 4, 12}), 13.0f);
    expectVec(vecNormalize(zero), zero);
    expectVec(vecNormalize({0, 3, 4}), {0, 0.6f, 0.8f});
    expectVec(vecSetLength(zero, 5), zero);
    expectVec(vecSetLength({0, 3, 4}, 10), {0, 6, 8});
    EXPECT_EQ(vecSafeLength(zero), 1.0f);
    EXPECT_EQ(vecSafeLength({0, 0, -2}), 2.0f);
    // Coincident points give 1, not 0, the same rule as vecSafeLength: the result can be divided
    // by, but it cannot show that two points are equal.
    EXPECT_EQ(vecDistance({1, 2, 3}, {1, 2, 3}), 1.0f);
    EXPECT_EQ(vecDistance(zero, {3, 4, 0}), 5.0f);
    EXPECT_EQ(vecCosAngle({1, 0, 0}, zero), 0.0f);
    EXPECT_EQ(vecCosAngle({2, 0, 0}, {3, 0, 0}), 1.0f);
    EXPECT_FLOAT_EQ(vecCosAngle({1, 1, 0}, {0, 1, 0}), std::sqrt(0.5f));
    // No epsilon: a tiny vector is scaled like any other.
    Vec3 tiny = {1e-20f, 0, 0};
    expectVec(vecNormalize(tiny), {1, 0, 0});
    // The square, 1e-40, lies below float's normal range, where digits are lost, so this exact
    // match depends on how the length is calculated inside.
    EXPECT_EQ(vecSafeLength(tiny), 1e-20f);
}

TEST(VecMath, ExactEquality) {
    EXPECT_TRUE(vecEquals({0, 0, 0}, {0, 0, -0.0f}));
    float z = 1.0f;
    // The next float above 1 differs only in the last bit, so even a very small tolerance in
    // vecEquals would fail the check below.
    float nextZ = std::nextafter(z, 2.0f);
    EXPECT_FALSE(vecEquals({1, 2, z}, {1, 2, nextZ}));
    EXPECT_TRUE(vecEquals({1, 2, z}, {1, 2, z}));
}

TEST(VecMath, LerpDoesNotClamp) {
    Vec3 a = {1, 2, 3}, b = {3, 2, -1};
    expectVec(vecLerp(a, b, 0), a);
    expectVec(vecLerp(a, b, 1), b);
    expectVec(vecLerp(a, b, 2), {5, 2, -5});
    expectVec(vecLerp(a, b, -1), {-1, 2, 7});
}

TEST(VecMath, ResultMayOverwriteItsInput) {
    Vec3 v = {0, 3, 4};
    Vec3 fresh = vecNormalize(v);
    v = vecNormalize(v);
    EXPECT_TRUE(vecEquals(v, fresh));
    Vec3 w = {1, 2, 3};
    // If the product were written into w while still being read, y would use the new x: 3*0 - 2*1
    // = -2 instead of -1.
    w = vecCross(w, {0, 0, 1});
    expectVec(w, {2, -1, 0});
}

// Captures what fn writes to standard output.
template <typename Fn>
std::string captureStdout(Fn fn) {
    // Text buffered before the capture has to leave now, or it would end up in the pipe and in the
    // result.
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int ends[2];
    if (pipe(ends) != 0) return "pipe failed";
    dup2(ends[1], STDOUT_FILENO);
    // Descriptor 1 is now the write end. This second one must go, or the read loop below would
    // never see the end of the data.
    close(ends[1]);
    fn();
    // The flush has to come before standard output is restored, or the text of fn would miss the
    // pipe. Nothing reads until fn is done, so its output must fit in the pipe's buffer.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(ends[0], buffer, sizeof(buffer))) > 0) text.append(buffer, n);
    close(ends[0]);
    return text;
}

TEST(VecMath, PrintWritesOneConsoleLine) {
    EXPECT_EQ(captureStdout([] { vecPrint({1, -2.5f, 0}); }), "x:1.0000\ty:-2.5000\tz:0.0000\r\n");
    EXPECT_EQ(captureStdout([] {
                  vecPrint({123.45678f, 0.00004f, -1000});
              }),
              "x:123.4568\ty:0.0000\tz:-1000.0000\r\n");
}

} // namespace
