// Figures for ksf: fitting camera keys to long sampled flights. Prints the CPU seconds (user +
// system, steadier than wall time on a shared machine), the samples and the keys of each.
//   bench_ksf [fit]
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/ksf/trackfit.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// A camera flight of the kind a 3D tool animates over seconds: loops and climbs around a scene of
// about 60 units at changing speed.
Vec3 flightAt(double seconds) {
    const double a = seconds * 0.15;
    return Vec3{static_cast<float>(30 * std::cos(a) + 5 * std::sin(3.1 * a)),
                static_cast<float>(30 * std::sin(a * 1.3)), static_cast<float>(8 + 4 * std::sin(a * 0.37))};
}

Vec3 lineAt(double seconds) {
    return Vec3{static_cast<float>(-30 + seconds * 0.06), static_cast<float>(seconds * 0.01), 3};
}

void benchFit(const char* what, double seconds, double fps, Vec3 (*path)(double)) {
    std::vector<Vec3> samples;
    const int count = static_cast<int>(seconds * fps) + 1;
    for (int i = 0; i < count; ++i) samples.push_back(path(i / fps));
    const float tolerance = 0.001f * 100; // 0.1% of the scene's diagonal, about 100 units
    const double start = cpuSeconds();
    const std::vector<CameraKey> keys = fitCameraTrack(samples, 0, 0, tolerance);
    std::printf("fit %-34s %7d samples %6zu keys %9.3f CPU s\n", what, count, keys.size(),
                cpuSeconds() - start);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const bool all = argc < 2;
    if (all || std::strcmp(argv[1], "fit") == 0) {
        benchFit("261 s flight at 24 fps", 261.3, 24, flightAt);
        benchFit("261 s flight, every demo frame", 261.3, 1 / 0.0335, flightAt);
        benchFit("1,000 s straight line, demo frames", 1000, 1 / 0.0335, lineAt);
        benchFit("10,000 s flight, demo frames", 10000, 1 / 0.0335, flightAt);
    }
    return 0;
}
