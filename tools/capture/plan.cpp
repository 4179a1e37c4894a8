// Frame costs by size and the segment plan.
#include "tools/capture/plan.h"

#include <algorithm>
#include <cmath>

#include "demo/demoloop.h"
#include "tools/capture/costtables.h"

double demoFrameAtVideoFrame(int64_t frame, int fps) {
    return static_cast<double>(frame) * 1000.0 / fps / DEMO_FRAME_MS;
}

int costWindowOf(int64_t frame, int fps) {
    int window = static_cast<int>(demoFrameAtVideoFrame(frame, fps) / COST_WINDOW_FRAMES);
    return std::clamp(window, 0, COST_WINDOWS - 1);
}

FrameCosts frameCostsForSize(int width, int height) {
    const CostTable& a = MEASURED_COST_TABLES[0];
    const CostTable& b = MEASURED_COST_TABLES[1];
    double pa = static_cast<double>(a.width) * a.height, pb = static_cast<double>(b.width) * b.height;
    double u = (static_cast<double>(width) * height - pa) / (pb - pa);
    auto mix = [u](double x, double y) { return std::max(0.1 * std::min(x, y), x + (y - x) * u); };
    FrameCosts costs{};
    costs.startMs = mix(a.startMs, b.startMs);
    costs.skippedPassMs = mix(a.skippedPassMs, b.skippedPassMs);
    for (int w = 0; w < COST_WINDOWS; ++w) costs.frameMs[w] = mix(a.frameMs[w], b.frameMs[w]);
    return costs;
}

double segmentCostMs(const Segment& segment, int fps, const FrameCosts& costs) {
    double total = costs.startMs + costs.skippedPassMs * static_cast<double>(segment.first);
    for (int64_t f = segment.first; f < segment.end; ++f) total += costs.frameMs[costWindowOf(f, fps)];
    return total;
}

namespace {

// Cuts [first, end) into weights.size() consecutive segments, segment i costing at most weights[i]
// times a ceiling, with the least ceiling for which they cover the range; empty when even one
// frame a segment does not fit.
std::vector<Segment> cutByWeights(int64_t first, int64_t end, int fps, const std::vector<double>& weights,
                                  const FrameCosts& costs) {
    std::vector<Segment> plan;
    // Prefix sums of the kept frames' costs from the range's start.
    std::vector<double> kept(static_cast<size_t>(end - first) + 1, 0.0);
    for (int64_t f = first; f < end; ++f)
        kept[f - first + 1] = kept[f - first] + costs.frameMs[costWindowOf(f, fps)];
    auto cost = [&](int64_t a, int64_t b) {
        return costs.startMs + costs.skippedPassMs * static_cast<double>(a) + kept[b - first] -
               kept[a - first];
    };
    // Greedy cut for a ceiling: each segment as long as it stays under its share of it.
    auto cut = [&](double ceiling, std::vector<Segment>* out) {
        int64_t at = first;
        for (size_t i = 0; i < weights.size() && at < end; ++i) {
            double most = ceiling * weights[i];
            if (cost(at, at + 1) > most) return false;
            int64_t low = at + 1, high = end; // the last end that fits
            while (low < high) {
                int64_t mid = (low + high + 1) / 2;
                if (cost(at, mid) <= most)
                    low = mid;
                else
                    high = mid - 1;
            }
            if (out) out->push_back(Segment{at, low});
            at = low;
        }
        return at == end;
    };
    double smallest = *std::min_element(weights.begin(), weights.end());
    double low = 0.0, high = cost(first, end) / smallest;
    for (int i = 0; i < 60; ++i) {
        double mid = (low + high) / 2;
        if (cut(mid, nullptr))
            high = mid;
        else
            low = mid;
    }
    cut(high, &plan);
    return plan;
}

// The rounds' weights, first to last: 2^(rounds-2) ... 4, 2, 1, 1 (one round: 1).
std::vector<double> roundWeights(int rounds, int workers) {
    std::vector<double> weights;
    for (int r = 0; r < rounds; ++r) {
        double w = r + 1 < rounds ? std::ldexp(1.0, rounds - 2 - r) : 1.0;
        weights.insert(weights.end(), static_cast<size_t>(workers), w);
    }
    return weights;
}

} // namespace

std::vector<Segment> planSegments(int64_t first, int64_t end, int fps, int jobs, const FrameCosts& costs) {
    std::vector<Segment> plan;
    if (end <= first || jobs < 1) return plan;
    jobs = static_cast<int>(std::min<int64_t>(jobs, end - first));
    plan = cutByWeights(first, end, fps, std::vector<double>(static_cast<size_t>(jobs), 1.0), costs);
    // The greedy cut may use fewer segments than asked; split the longest until there are `jobs`.
    while (static_cast<int>(plan.size()) < jobs) {
        auto longest = std::max_element(plan.begin(), plan.end(), [](const Segment& x, const Segment& y) {
            return x.end - x.first < y.end - y.first;
        });
        if (longest->end - longest->first < 2) break;
        Segment tail{(longest->first + longest->end) / 2, longest->end};
        longest->end = tail.first;
        plan.insert(longest + 1, tail);
    }
    return plan;
}

std::vector<Segment> planShrinkingSegments(int64_t first, int64_t end, int fps, int count, int workers,
                                           const FrameCosts& costs) {
    if (workers <= 0 || workers >= count || count % workers != 0 || end - first < count)
        return planSegments(first, end, fps, count, costs);
    std::vector<Segment> plan = cutByWeights(first, end, fps, roundWeights(count / workers, workers), costs);
    // Every segment must hold a frame; a range too short for the rounds is cut evenly.
    if (static_cast<int>(plan.size()) != count) return planSegments(first, end, fps, count, costs);
    return plan;
}

int segmentsForWorkers(int64_t first, int64_t end, int fps, int workers, const FrameCosts& costs) {
    for (int rounds = MAX_SEGMENT_ROUNDS; rounds > 1; --rounds) {
        int count = rounds * workers;
        std::vector<Segment> plan = planShrinkingSegments(first, end, fps, count, workers, costs);
        bool worthIt = static_cast<int>(plan.size()) == count;
        for (size_t i = plan.size() - static_cast<size_t>(workers); worthIt && i < plan.size(); ++i)
            worthIt = segmentCostMs(plan[i], fps, costs) >= 10.0 * costs.startMs;
        if (worthIt) return count;
    }
    return workers;
}
