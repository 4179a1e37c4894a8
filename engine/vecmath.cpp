// Vector math: value operations on Vec3. The component-wise vecAdd, vecSub and vecMul are one
// float operation per component; the operations that combine several terms or a factor (lengths,
// dot and cross products, scaling, interpolation) form them in double, and every result is stored
// as a 32-bit float.
#include "engine/vecmath.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "engine/runerror.h"

void vecSet(Vec3& v, float x, float y, float z) {
    v.x = x;
    v.y = y;
    v.z = z;
}

void vecZero(Vec3& v) {
    vecSet(v, 0.0f, 0.0f, 0.0f);
}

Vec3 vecCopy(Vec3 a) {
    return a;
}

float vecLength(Vec3 a) {
    double x = a.x, y = a.y, z = a.z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

void vecPrint(Vec3 a) {
    // Flushed like every console line; a console write that fails ends the program like a scene
    // file that cannot be read.
    if (std::printf("x:%2.4f\ty:%2.4f\tz:%2.4f\r\n", a.x, a.y, a.z) < 0 || std::fflush(stdout) != 0)
        raiseRunError(RunError::System, RUN_ERROR_ADDRESS, errno);
}

Vec3 vecAdd(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 vecSub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 vecMul(Vec3 a, Vec3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

static Vec3 scaleByFactor(Vec3 a, double factor) {
    return {static_cast<float>(a.x * factor), static_cast<float>(a.y * factor),
            static_cast<float>(a.z * factor)};
}

Vec3 vecScale(Vec3 a, float s) {
    return scaleByFactor(a, s);
}

Vec3 vecSetLength(Vec3 a, float len) {
    float length = vecLength(a);
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return scaleByFactor(a, static_cast<double>(len) / length);
}

Vec3 vecNegate(Vec3 a) {
    return {-a.x, -a.y, -a.z};
}

bool vecEquals(Vec3 a, Vec3 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

float vecSafeLength(Vec3 a) {
    float length = vecLength(a);
    return length == 0.0f ? 1.0f : length;
}

float vecDistance(Vec3 a, Vec3 b) {
    return vecSafeLength(vecSub(a, b));
}

float vecDot(Vec3 a, Vec3 b) {
    return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                              static_cast<double>(a.z) * b.z);
}

float vecCosAngle(Vec3 a, Vec3 b) {
    double dot = vecDot(a, b);
    return static_cast<float>(dot / (static_cast<double>(vecSafeLength(a)) * vecSafeLength(b)));
}

Vec3 vecCross(Vec3 a, Vec3 b) {
    double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    return {static_cast<float>(ay * bz - az * by), static_cast<float>(az * bx - ax * bz),
            static_cast<float>(ax * by - ay * bx)};
}

Vec3 vecMidpoint(Vec3 a, Vec3 b) {
    return vecScale(vecAdd(a, b), 0.5f);
}

Vec3 vecLerp(Vec3 a, Vec3 b, float t) {
    auto lerp = [t](float from, float to) {
        return static_cast<float>((static_cast<double>(to) - from) * t + from);
    };
    return {lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z)};
}

Vec3 vecCombine(Vec3 a, Vec3 b, float s, float t) {
    auto combine = [s, t](float p, float q) {
        return static_cast<float>(static_cast<double>(p) * s + static_cast<double>(q) * t);
    };
    return {combine(a.x, b.x), combine(a.y, b.y), combine(a.z, b.z)};
}

Vec3 vecNormalize(Vec3 a) {
    float length = vecLength(a);
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return scaleByFactor(a, 1.0 / length);
}
