// Vector math: the engine's three-component vector and value operations on it.
// Depends on nothing. Every operation reads its inputs completely before it writes its result,
// so the same variable may be passed as input and as destination.
#pragma once

#include <cstddef>

struct Vec3 {
    float x, y, z; // 12 bytes, the layout of every vector in scene files and records
};
static_assert(sizeof(Vec3) == 12 && offsetof(Vec3, y) == 4 && offsetof(Vec3, z) == 8, "Vec3 layout");

void vecSet(Vec3& v, float x, float y, float z);
void vecZero(Vec3& v);
Vec3 vecCopy(Vec3 a);
float vecLength(Vec3 a);
void vecPrint(Vec3 a); // one console line: "x:%2.4f\ty:%2.4f\tz:%2.4f" and a line end
Vec3 vecAdd(Vec3 a, Vec3 b);
Vec3 vecSub(Vec3 a, Vec3 b);
Vec3 vecMul(Vec3 a, Vec3 b);
Vec3 vecScale(Vec3 a, float s);
Vec3 vecSetLength(Vec3 a, float len); // (0, 0, 0) for a zero vector
Vec3 vecNegate(Vec3 a);
bool vecEquals(Vec3 a, Vec3 b);    // exact comparison: 0 equals -0
float vecSafeLength(Vec3 a);       // |a|, but 1 for a zero vector
float vecDistance(Vec3 a, Vec3 b); // vecSafeLength(a - b): 1 for identical points
float vecDot(Vec3 a, Vec3 b);
float vecCosAngle(Vec3 a, Vec3 b); // uses safe lengths, so 0 against a zero vector
Vec3 vecCross(Vec3 a, Vec3 b);     // right-handed: x cross y = z
Vec3 vecMidpoint(Vec3 a, Vec3 b);
Vec3 vecLerp(Vec3 a, Vec3 b, float t);             // t is not clamped
Vec3 vecCombine(Vec3 a, Vec3 b, float s, float t); // a*s + b*t
Vec3 vecNormalize(Vec3 a);                         // (0, 0, 0) for a zero vector
