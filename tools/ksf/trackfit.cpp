// Key fitting for camera tracks. The spline's tangents take no account of how far apart keys lie in
// frames, so even motion needs evenly spaced keys: the fit first looks for the widest even spacing
// that keeps every sample within the tolerance, then tries a greedy fit for paths that are smooth in
// places and sharp in others (start with the two end samples, then keep splitting, at its middle, the
// interval that holds the worst-missed sample), and keeps whichever needs fewer keys. Either way the
// fit ends: with every sample a key the spline meets each one exactly.
#include "tools/ksf/trackfit.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

#include "engine/camera.h"

namespace {

float distanceOf(const Vec3& a, const Vec3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The track through keys (frames increasing) at frame, as the camera code evaluates it. A segment
// depends only on its two keys and their neighbours, so the camera code is run on those four keys
// alone: the same tangents and the same arithmetic, in constant time.
Vec3 splineAt(const std::vector<CameraKey>& keys, int frame) {
    auto after = std::upper_bound(keys.begin(), keys.end(), frame,
                                  [](int f, const CameraKey& key) { return f < key.frame; });
    const size_t segment = after == keys.begin() ? 0 : static_cast<size_t>(after - keys.begin()) - 1;
    const size_t first = segment > 0 ? segment - 1 : 0;
    const size_t last = std::min(segment + 2, keys.size() - 1);
    Scene track{};
    track.positionKeys.assign(keys.begin() + static_cast<long>(first), keys.begin() + static_cast<long>(last) + 1);
    track.targetKeys = {keys.front()};
    track.positionKeyCount = static_cast<int32_t>(track.positionKeys.size());
    track.targetKeyCount = 1;
    prepareCameraTracks(track);
    Vec3 position{}, unused{};
    evaluateCameraTrack(position, unused, track, static_cast<float>(frame));
    return position;
}

std::vector<CameraKey> keysAt(const std::vector<Vec3>& samples, int firstFrame, const std::set<int>& chosen) {
    std::vector<CameraKey> keys;
    for (int i : chosen) {
        const Vec3& p = samples[static_cast<size_t>(i)];
        keys.push_back(CameraKey{p.x, p.y, p.z, firstFrame + i});
    }
    return keys;
}

// Whether the keys keep every sample within tolerance (a NaN sample is never missed).
bool withinTolerance(const std::vector<CameraKey>& keys, const std::vector<Vec3>& samples, int firstFrame,
                     float tolerance) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (distanceOf(splineAt(keys, firstFrame + static_cast<int>(i)), samples[i]) > tolerance) return false;
    return true;
}

// Keys every step samples from the first, and the last sample.
std::set<int> evenKeys(int count, int step) {
    std::set<int> chosen;
    for (int i = 0; i < count - 1; i += step) chosen.insert(i);
    chosen.insert(count - 1);
    return chosen;
}

std::vector<CameraKey> greedyFit(const std::vector<Vec3>& samples, int firstFrame, float tolerance) {
    const int count = static_cast<int>(samples.size());
    std::set<int> chosen = {0, count - 1};
    std::vector<CameraKey> keys = keysAt(samples, firstFrame, chosen);
    std::vector<float> miss(samples.size(), 0.0f);
    auto measure = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            miss[static_cast<size_t>(i)] = distanceOf(splineAt(keys, firstFrame + i), samples[static_cast<size_t>(i)]);
    };
    measure(0, count - 1);
    for (;;) {
        auto worst = std::max_element(miss.begin(), miss.end());
        if (!(*worst > tolerance)) break;
        const int missed = static_cast<int>(worst - miss.begin());
        const auto after = chosen.upper_bound(missed);
        const int added = (*std::prev(after) + *after) / 2;
        chosen.insert(added);
        keys = keysAt(samples, firstFrame, chosen);
        // A new key changes its own tangent and its neighbours': the segments from the second key
        // before it to the second key after it.
        auto at = chosen.find(added), low = at, high = at;
        for (int step = 0; step < 2 && low != chosen.begin(); ++step) --low;
        for (int step = 0; step < 2 && std::next(high) != chosen.end(); ++step) ++high;
        measure(*low, *high);
    }
    return keys;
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
    std::vector<CameraKey> even;
    for (int step = count - 1; step >= 1; --step) {
        even = keysAt(samples, firstFrame, evenKeys(count, step));
        if (withinTolerance(even, samples, firstFrame, tolerance)) break;
    }
    std::vector<CameraKey> greedy = greedyFit(samples, firstFrame, tolerance);
    return greedy.size() < even.size() ? greedy : even;
}
