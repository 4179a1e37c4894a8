// Frame costs by size and the segment plan.
#include "tools/capture/plan.h"

#include <algorithm>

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

std::vector<Segment> planSegments(int64_t first, int64_t end, int fps, int jobs, const FrameCosts& costs) {
    std::vector<Segment> plan;
    if (end <= first || jobs < 1) return plan;
    jobs = static_cast<int>(std::min<int64_t>(jobs, end - first));
    // Prefix sums of the kept frames' costs from the range's start.
    std::vector<double> kept(static_cast<size_t>(end - first) + 1, 0.0);
    for (int64_t f = first; f < end; ++f)
        kept[f - first + 1] = kept[f - first] + costs.frameMs[costWindowOf(f, fps)];
    auto cost = [&](int64_t a, int64_t b) {
        return costs.startMs + costs.skippedPassMs * static_cast<double>(a) + kept[b - first] -
               kept[a - first];
    };
    // Greedy cut for a cost ceiling: each segment as long as it stays under it.
    auto cut = [&](double ceiling, std::vector<Segment>* out) {
        int64_t at = first;
        for (int i = 0; i < jobs && at < end; ++i) {
            if (cost(at, at + 1) > ceiling) return false;
            int64_t low = at + 1, high = end; // the last end that fits
            while (low < high) {
                int64_t mid = (low + high + 1) / 2;
                if (cost(at, mid) <= ceiling)
                    low = mid;
                else
                    high = mid - 1;
            }
            if (out) out->push_back(Segment{at, low});
            at = low;
        }
        return at == end;
    };
    double low = 0.0, high = cost(first, end);
    for (int i = 0; i < 60; ++i) {
        double mid = (low + high) / 2;
        if (cut(mid, nullptr))
            high = mid;
        else
            low = mid;
    }
    cut(high, &plan);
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
