// Key fitting for camera tracks. The spline's tangents take no account of how far apart keys lie in
// frames, so even motion needs evenly spaced keys, while a path that turns sharply (or changes speed
// at once, as a spline with unevenly spaced keys does at its keys) needs a key right there. Three
// fits are tried: the widest even spacing that keeps every sample within the tolerance, and two
// greedy ones that start with the two end samples and keep adding keys where the spline misses most,
// one splitting that interval at its middle, the other keying the worst sample itself. Each is then
// pruned (a key whose removal keeps every sample within the tolerance goes) and the one with the
// fewest keys is kept. Every fit ends: with every sample a key the spline meets each one exactly.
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
    track.positionKeys.assign(keys.begin() + static_cast<long>(first),
                              keys.begin() + static_cast<long>(last) + 1);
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
        if (distanceOf(splineAt(keys, firstFrame + static_cast<int>(i)), samples[i]) > tolerance)
            return false;
    return true;
}

// Keys every step samples from the first, and the last sample.
std::set<int> evenKeys(int count, int step) {
    std::set<int> chosen;
    for (int i = 0; i < count - 1; i += step) chosen.insert(i);
    chosen.insert(count - 1);
    return chosen;
}

// The sample range whose spline depends on the key at position: from the second key before it to
// the second key after it (a key shapes its own tangent and its neighbours').
std::pair<int, int> affected(const std::set<int>& chosen, std::set<int>::const_iterator at) {
    auto low = at, high = at;
    for (int step = 0; step < 2 && low != chosen.begin(); ++step) --low;
    for (int step = 0; step < 2 && std::next(high) != chosen.end(); ++step) ++high;
    return {*low, *high};
}

std::set<int> greedyFit(const std::vector<Vec3>& samples, int firstFrame, float tolerance, bool split) {
    const int count = static_cast<int>(samples.size());
    std::set<int> chosen = {0, count - 1};
    std::vector<CameraKey> keys = keysAt(samples, firstFrame, chosen);
    std::vector<float> miss(samples.size(), 0.0f);
    auto measure = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            miss[static_cast<size_t>(i)] =
                distanceOf(splineAt(keys, firstFrame + i), samples[static_cast<size_t>(i)]);
    };
    measure(0, count - 1);
    for (;;) {
        auto worst = std::max_element(miss.begin(), miss.end());
        if (!(*worst > tolerance)) break;
        const int missed = static_cast<int>(worst - miss.begin());
        const auto after = chosen.upper_bound(missed);
        const int added = split ? (*std::prev(after) + *after) / 2 : missed;
        chosen.insert(added);
        keys = keysAt(samples, firstFrame, chosen);
        const auto range = affected(chosen, chosen.find(added));
        measure(range.first, range.second);
    }
    return chosen;
}

// Drops every inner key whose removal keeps the samples it shaped within tolerance.
std::set<int> prune(std::set<int> chosen, const std::vector<Vec3>& samples, int firstFrame, float tolerance) {
    for (auto at = std::next(chosen.begin()); at != chosen.end() && std::next(at) != chosen.end();) {
        const int key = *at;
        at = chosen.erase(at);
        const std::vector<CameraKey> keys = keysAt(samples, firstFrame, chosen);
        const auto range = affected(chosen, std::prev(at));
        bool kept = true;
        for (int i = range.first; i <= range.second && kept; ++i)
            kept = !(distanceOf(splineAt(keys, firstFrame + i), samples[static_cast<size_t>(i)]) > tolerance);
        if (!kept) at = std::next(chosen.insert(key).first);
    }
    return chosen;
}

} // namespace

std::vector<CameraKey> fitCameraTrack(const std::vector<Vec3>& samples, int firstFrame, int lastFrame,
                                      float tolerance) {
    if (samples.empty()) return {};
    if (samples.size() == 1) {
        const Vec3& p = samples[0];
        return {CameraKey{p.x, p.y, p.z, firstFrame},
                CameraKey{p.x, p.y, p.z, std::max(lastFrame, firstFrame + 1)}};
    }
    const int count = static_cast<int>(samples.size());
    std::set<int> even;
    for (int step = count - 1; step >= 1; --step) {
        even = evenKeys(count, step);
        if (withinTolerance(keysAt(samples, firstFrame, even), samples, firstFrame, tolerance)) break;
    }
    std::set<int> best;
    for (const std::set<int>& fit : {even, greedyFit(samples, firstFrame, tolerance, true),
                                     greedyFit(samples, firstFrame, tolerance, false)}) {
        std::set<int> pruned = prune(fit, samples, firstFrame, tolerance);
        if (best.empty() || pruned.size() < best.size()) best = std::move(pruned);
    }
    return keysAt(samples, firstFrame, best);
}
