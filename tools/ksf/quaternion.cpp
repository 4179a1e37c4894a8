// Camera rotations as quaternions, from a look-at frame.
#include "tools/ksf/quaternion.h"

#include <cmath>

void lookAtRotation(const float eye[3], const float target[3], float q[4]) {
    double f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    // Written as a negation so that a NaN length also returns here with q untouched.
    if (!(fl > 0)) return;
    for (double& c : f) c /= fl;
    // right = f x up(0, 1, 0) = (-f.z, 0, f.x)
    double r[3] = {-f[2], 0, f[0]};
    const double rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    // With f a unit vector, rl is the sine of the angle between the line of sight and the
    // vertical; near 0 there is no usable right direction to divide by.
    if (!(rl > 1e-9)) return;
    r[0] /= rl, r[2] /= rl;
    const double u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    // Columns right, up, -forward.
    const double m[3][3] = {{r[0], u[0], -f[0]}, {r[1], u[1], -f[1]}, {r[2], u[2], -f[2]}};
    const double trace = m[0][0] + m[1][1] + m[2][2];
    double x, y, z, w;
    // Each branch divides by four times a component that is large enough, so s stays well away
    // from 0. Looking along -z gives the identity matrix: trace 3, s = 4, w = 1 and x, y, z = 0.
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        w = s / 4, x = (m[2][1] - m[1][2]) / s, y = (m[0][2] - m[2][0]) / s, z = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2;
        w = (m[2][1] - m[1][2]) / s, x = s / 4, y = (m[0][1] + m[1][0]) / s, z = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2;
        w = (m[0][2] - m[2][0]) / s, x = (m[0][1] + m[1][0]) / s, y = s / 4, z = (m[1][2] + m[2][1]) / s;
    } else {
        const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2;
        w = (m[1][0] - m[0][1]) / s, x = (m[0][2] + m[2][0]) / s, y = (m[1][2] + m[2][1]) / s, z = s / 4;
    }
    const double l = std::sqrt(x * x + y * y + z * z + w * w);
    // A q of all zeros gives 0 and so keeps the sign as computed, which suits a first sample with
    // no predecessor.
    const double dot = x * q[0] + y * q[1] + z * q[2] + w * q[3];
    const double sign = dot < 0 ? -1 : 1; // the nearer of q and -q, so interpolation takes the short way
    q[0] = static_cast<float>(sign * x / l), q[1] = static_cast<float>(sign * y / l);
    q[2] = static_cast<float>(sign * z / l), q[3] = static_cast<float>(sign * w / l);
}
