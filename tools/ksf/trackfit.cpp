// Greedy key fitting: start with the two end samples, then keep adding the sample that the spline
// misses by most until none is missed by more than the tolerance. With every sample a key the
// spline meets each one exactly, so the loop ends. Adding a key changes the tangents of it and its
// two neighbours only, so only the samples of the four segments around it are evaluated again.
#include "tools/ksf/trackfit.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/camera.h"

namespace {

float distanceOf(const Vec3& a, const Vec3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

} // namespace

std::vector<CameraKey> fitCameraTrack(const std::vector<Vec3>& samples, int firstFrame, int lastFrame,
                                      float tolerance) {
    if (samples.empty()) return {};
    if (samples.size() == 1) {
        const Vec3& p = samples[0];
        return {CameraKey{p.x, p.y, p.z, firstFrame}, CameraKey{p.x, p.y, p.z, std::max(lastFrame, firstFrame + 1)}};
    }
    const int count = static_cast<int>(samples.size());
    std::set<int> chosen = {0, count - 1}; // sample indexes that are keys
    std::vector<float> miss(samples.size(), 0.0f);

    Scene track{};
    auto rebuild = [&]() {
        track.positionKeys.clear();
        for (int i : chosen) {
            const Vec3& p = samples[static_cast<size_t>(i)];
            track.positionKeys.push_back(CameraKey{p.x, p.y, p.z, firstFrame + i});
        }
        track.targetKeys = {track.positionKeys.front()};
        track.positionKeyCount = static_cast<int32_t>(track.positionKeys.size());
        track.targetKeyCount = 1;
        prepareCameraTracks(track);
    };
    auto measure = [&](int from, int to) {
        for (int i = from; i <= to; ++i) {
            Vec3 position{}, unused{};
            evaluateCameraTrack(position, unused, track, static_cast<float>(firstFrame + i));
            miss[static_cast<size_t>(i)] = distanceOf(position, samples[static_cast<size_t>(i)]);
        }
    };

    rebuild();
    measure(0, count - 1);
    for (;;) {
        auto worst = std::max_element(miss.begin(), miss.end());
        if (!(*worst > tolerance)) break;
        const int added = static_cast<int>(worst - miss.begin());
        chosen.insert(added);
        rebuild();
        // The samples between the second key before and the second key after the new one.
        auto at = chosen.find(added);
        auto low = at, high = at;
        for (int step = 0; step < 2 && low != chosen.begin(); ++step) --low;
        for (int step = 0; step < 2 && std::next(high) != chosen.end(); ++step) ++high;
        measure(*low, *high);
    }
    return track.positionKeys;
}
