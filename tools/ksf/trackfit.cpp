// Key fitting for camera tracks. The spline's tangents take no account of how far apart keys lie in
// frames, so even motion needs evenly spaced keys, while a path that turns sharply (or changes speed
// at once, as a spline with unevenly spaced keys does at its keys) needs a key right there. Three
// fits are tried: the widest even spacing found that keeps every sample within the tolerance, and
// two greedy ones that start with the two end samples and keep adding keys where the spline misses
// most, one splitting that segment at its middle, the other keying the worst sample itself. Each is
// then pruned (a key whose removal keeps every sample within the tolerance goes) and the one with
// the fewest keys is kept.
//
// A segment of the spline depends only on its two keys and their neighbours, so every step looks
// at the few segments a key shapes, never at the whole track: the even search costs n log n sample
// evaluations, a greedy fit about n log n (the one that keys the worst sample is given up past a
// budget of that order, which only a path that defeats it reaches), a prune pass n.
//
// Every fit ends: each greedy step adds a key or gives up on a segment for good, and with every
// sample a key the spline meets each one exactly (where frames are whole numbers a float holds).
#include "tools/ksf/trackfit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <queue>
#include <set>
#include <tuple>

#include "engine/camera.h"
#include "engine/scenebuild.h"

namespace {

using KeySet = std::set<int>; // the sample indexes chosen as keys, always the first and the last

struct Fitter {
    const std::vector<Vec3>& samples;
    int firstFrame;
    float tolerance;
    Scene window{};      // up to four keys around one segment, reused for every evaluation
    size_t measured = 0; // samples evaluated, for the budgets
};

// How far a is from b; 0 when either is not a number (such a sample is never missed).
float distanceOf(const Vec3& a, const Vec3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    return std::isnan(d) ? 0.0f : static_cast<float>(d);
}

CameraKey keyOf(const Fitter& fit, int sample) {
    const Vec3& p = fit.samples[static_cast<size_t>(sample)];
    return CameraKey{p.x, p.y, p.z, fit.firstFrame + sample};
}

// The largest miss over the samples from key *from to the next one (both included), the spline
// evaluated as the camera evaluates it on the keys that shape this segment: the one before, its
// own two and the one after. worstSample receives where that miss is.
float segmentMiss(Fitter& fit, const KeySet& chosen, KeySet::const_iterator from,
                  int* worstSample = nullptr) {
    auto to = std::next(from);
    if (to == chosen.end()) to = from;
    std::vector<CameraKey>& keys = fit.window.positionKeys;
    keys.clear();
    if (from != chosen.begin()) keys.push_back(keyOf(fit, *std::prev(from)));
    keys.push_back(keyOf(fit, *from));
    if (to != from) keys.push_back(keyOf(fit, *to));
    if (to != from && std::next(to) != chosen.end()) keys.push_back(keyOf(fit, *std::next(to)));
    setSceneCounts(fit.window); // no target keys: only the position track is evaluated
    prepareCameraTracks(fit.window);

    float worst = 0;
    int worstIndex = *from;
    for (int i = *from; i <= *to; ++i) {
        Vec3 position{}, unused{};
        evaluateCameraTrack(position, unused, fit.window, static_cast<float>(fit.firstFrame + i));
        const float miss = distanceOf(position, fit.samples[static_cast<size_t>(i)]);
        if (miss > worst) worst = miss, worstIndex = i;
    }
    fit.measured += static_cast<size_t>(*to - *from + 1);
    if (worstSample) *worstSample = worstIndex;
    return worst;
}

// Whether every segment from key *from up to (not including) key *until keeps its samples within
// the tolerance; until may be chosen.end().
bool segmentsWithin(Fitter& fit, const KeySet& chosen, KeySet::const_iterator from,
                    KeySet::const_iterator until) {
    for (auto at = from; at != until && std::next(at) != chosen.end(); ++at)
        if (segmentMiss(fit, chosen, at) > fit.tolerance) return false;
    return true;
}

// Steps back (or forward) count keys from at, stopping at the first (or the last) key.
KeySet::const_iterator keysBefore(const KeySet& chosen, KeySet::const_iterator at, int count) {
    for (; count > 0 && at != chosen.begin(); --count) --at;
    return at;
}
KeySet::const_iterator keysAfter(const KeySet& chosen, KeySet::const_iterator at, int count) {
    for (; count > 0 && std::next(at) != chosen.end(); --count) ++at;
    return at;
}

// Keys every step samples from the first, and the last sample.
KeySet evenKeys(int count, int step) {
    KeySet chosen;
    for (int i = 0; i < count - 1; i += step) chosen.insert(i);
    chosen.insert(count - 1);
    return chosen;
}

// The widest even spacing that a search by halving finds to keep every sample within the
// tolerance (every sample a key when none does).
KeySet evenFit(Fitter& fit) {
    const int count = static_cast<int>(fit.samples.size());
    int fits = 1, fails = count; // a step known to fit (1: every sample a key) and one known to fail
    KeySet widest = evenKeys(count, 1);
    for (int step = count - 1; step > fits && step < fails; step = fits + (fails - fits) / 2) {
        KeySet chosen = evenKeys(count, step);
        if (segmentsWithin(fit, chosen, chosen.begin(), chosen.end())) {
            fits = step;
            widest = std::move(chosen);
        } else {
            fails = step;
        }
    }
    return widest;
}

// Adds keys where the spline misses most until every sample is within the tolerance: at the
// middle of the worst segment (split), or at its worst sample. Gives up (returns an empty set)
// once it has evaluated more than budget samples.
KeySet greedyFit(Fitter& fit, bool split, size_t budget) {
    const int count = static_cast<int>(fit.samples.size());
    KeySet chosen = {0, count - 1};
    // Per segment, under the index of the key it starts at: its worst miss and where, and a
    // version that tells the queue's outdated entries from the current one.
    std::vector<float> worst(fit.samples.size(), 0.0f);
    std::vector<int> worstAt(fit.samples.size(), 0);
    std::vector<uint32_t> version(fit.samples.size(), 0);
    using Entry = std::tuple<float, int, uint32_t>; // miss, segment, version
    std::priority_queue<Entry> queue;
    auto measure = [&](KeySet::const_iterator from) {
        const size_t at = static_cast<size_t>(*from);
        worst[at] = segmentMiss(fit, chosen, from, &worstAt[at]);
        queue.emplace(worst[at], *from, ++version[at]);
    };
    measure(chosen.begin());
    const size_t start = fit.measured;
    while (!queue.empty()) {
        const auto [miss, segment, stamp] = queue.top();
        queue.pop();
        const auto from = chosen.find(segment);
        if (from == chosen.end() || stamp != version[static_cast<size_t>(segment)]) continue; // outdated
        if (!(miss > fit.tolerance)) break; // the worst segment is within: so is every other
        if (fit.measured - start > budget) return {};
        const int to = *std::next(from);
        int added = split ? segment + (to - segment) / 2 : worstAt[static_cast<size_t>(segment)];
        if (added == segment || added == to) added = worstAt[static_cast<size_t>(segment)];
        // The worst sample is a key itself: the spline misses its own key, which no further key
        // mends. The segment stays as it is (its entry is gone from the queue) and the fit goes on.
        if (added == segment || added == to) continue;
        const auto inserted = chosen.insert(added).first;
        // The new key shapes the two segments either side of it and the one beyond each: those
        // that start at the second key before it up to the key after it.
        const auto stop = keysAfter(chosen, inserted, 2);
        for (auto at = keysBefore(chosen, inserted, 2); at != stop; ++at) measure(at);
    }
    return chosen;
}

// Drops every inner key whose removal keeps the samples it shaped within the tolerance.
KeySet prune(Fitter& fit, KeySet chosen) {
    for (auto at = std::next(chosen.begin()); at != chosen.end() && std::next(at) != chosen.end();) {
        const int key = *at;
        const auto after = chosen.erase(at);
        // Without it, the segments from the second key before to the second key after change.
        const auto before = std::prev(after);
        if (segmentsWithin(fit, chosen, keysBefore(chosen, before, 1), keysAfter(chosen, after, 1)))
            at = after;
        else
            at = std::next(chosen.insert(key).first);
    }
    return chosen;
}

std::vector<CameraKey> keysAt(const Fitter& fit, const KeySet& chosen) {
    std::vector<CameraKey> keys;
    keys.reserve(chosen.size());
    for (int i : chosen) keys.push_back(keyOf(fit, i));
    return keys;
}

} // namespace

std::vector<CameraKey> fitCameraTrack(const std::vector<Vec3>& samples, int firstFrame, int lastFrame,
                                      float tolerance) {
    if (samples.empty()) return {};
    if (samples.size() == 1) {
        const Vec3& p = samples[0];
        const int last =
            lastFrame > firstFrame ? lastFrame : (firstFrame < INT32_MAX ? firstFrame + 1 : firstFrame);
        return {CameraKey{p.x, p.y, p.z, firstFrame}, CameraKey{p.x, p.y, p.z, last}};
    }
    if (samples.size() > static_cast<size_t>(INT32_MAX) ||
        static_cast<int64_t>(firstFrame) + static_cast<int64_t>(samples.size()) - 1 > INT32_MAX)
        return {};
    Fitter fit{samples, firstFrame, tolerance};
    const size_t count = samples.size();
    const size_t budget = 16 * count * (static_cast<size_t>(std::log2(static_cast<double>(count))) + 2);
    KeySet best;
    for (int candidate = 0; candidate < 3; ++candidate) {
        KeySet chosen = candidate == 0 ? evenFit(fit) : greedyFit(fit, candidate == 1, budget);
        if (chosen.empty()) continue; // over its budget
        chosen = prune(fit, std::move(chosen));
        if (best.empty() || chosen.size() < best.size()) best = std::move(chosen);
    }
    return keysAt(fit, best);
}
