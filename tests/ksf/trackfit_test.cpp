// fitCameraTrack: keys for sampled paths of every kind, checked with the camera's own evaluation;
// every fit must end, and soon (a fit that runs on fails the program at once, not at CTest's timeout).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/scene.h"
#include "tools/ksf/trackfit.h"

namespace {

const double FIT_TIME_LIMIT_SECONDS = 120; // far above what any case here takes, even sanitized

// fitCameraTrack on a thread of its own, waited for at most FIT_TIME_LIMIT_SECONDS: past that the
// test program ends with a failure (the thread cannot be stopped, so nothing else could follow).
std::vector<CameraKey> fitWithin(const std::string& what, const std::vector<Vec3>& samples, int firstFrame,
                                 int lastFrame, float tolerance) {
    std::future<std::vector<CameraKey>> fit = std::async(
        std::launch::async, [&] { return fitCameraTrack(samples, firstFrame, lastFrame, tolerance); });
    if (fit.wait_for(std::chrono::duration<double>(FIT_TIME_LIMIT_SECONDS)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: fitting '%s' (%zu samples) did not end within %.0f s\n", what.c_str(),
                     samples.size(), FIT_TIME_LIMIT_SECONDS);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return fit.get();
}

float distanceOf(const Vec3& a, const Vec3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// How far the track through keys, as the camera evaluates it, misses the farthest of the samples
// (every stride-th one), sample i being at frame firstFrame + i.
float worstMiss(const std::vector<CameraKey>& keys, const std::vector<Vec3>& samples, int firstFrame,
                size_t stride = 1) {
    Scene scene{};
    scene.positionKeys = keys;
    scene.targetKeys = keys;
    scene.positionKeyCount = scene.targetKeyCount = static_cast<int32_t>(keys.size());
    prepareCameraTracks(scene);
    float worst = 0;
    for (size_t i = 0; i < samples.size(); i += stride) {
        Vec3 position{}, target{};
        evaluateCameraTrack(position, target, scene, static_cast<float>(firstFrame + static_cast<int>(i)));
        worst = std::max(worst, distanceOf(position, samples[i]));
    }
    return worst;
}

std::vector<Vec3> sampled(int count, const std::function<Vec3(double)>& at) {
    std::vector<Vec3> samples;
    for (int i = 0; i < count; ++i)
        samples.push_back(at(count > 1 ? static_cast<double>(i) / (count - 1) : 0));
    return samples;
}

// A camera flight of the kind a 3D tool animates: loops and climbs at changing speed, with a
// sharp turn in the middle.
Vec3 flight(double t) {
    const double a = t * 40, turn = t < 0.5 ? 0 : (t - 0.5) * 60;
    return Vec3{static_cast<float>(30 * std::cos(a) + 5 * std::sin(3.1 * a) + turn),
                static_cast<float>(30 * std::sin(a * 1.3) - turn * 0.5),
                static_cast<float>(8 + 4 * std::sin(a * 0.37) + t * 10)};
}

TEST(FitCameraTrack, KeysStayWithinTheToleranceOfEverySample) {
    const struct {
        const char* what;
        std::vector<Vec3> samples;
        int firstFrame;
        float tolerance;
        size_t maxKeys; // what a sensible fit needs at most
    } cases[] = {
        {"still",
         sampled(300,
                 [](double) {
                     return Vec3{1, 2, 3};
                 }),
         0, 0.01f, 2},
        {"two samples", {{0, 0, 0}, {5, 1, 2}}, 10, 0.01f, 2},
        {"straight line at even speed",
         sampled(500,
                 [](double t) {
                     return Vec3{float(100 * t), 0, 1};
                 }),
         0, 0.1f, 52},
        {"straight line, speeding up",
         sampled(500,
                 [](double t) {
                     return Vec3{float(100 * t * t), float(50 * t * t), 1};
                 }),
         0, 0.1f, 70},
        {"circle",
         sampled(600,
                 [](double t) {
                     return Vec3{float(10 * std::cos(6.2832 * t)), float(10 * std::sin(6.2832 * t)), 2};
                 }),
         -40, 0.02f, 165},
        {"corner",
         sampled(400,
                 [](double t) {
                     return t < 0.5 ? Vec3{float(40 * t), 0, 0} : Vec3{20, float(40 * (t - 0.5)), 0};
                 }),
         5, 0.02f, 120},
        {"flight", sampled(2000, flight), 0, 0.05f, 1240},
        {"flight, tolerance 0", sampled(300, flight), 0, 0.0f, 300},
        {"jitter",
         sampled(400,
                 [](double t) {
                     return Vec3{float(int(t * 400) % 2), 0, 0};
                 }),
         0, 0.1f, 400},
    };
    for (const auto& c : cases) {
        const std::vector<CameraKey> keys = fitWithin(c.what, c.samples, c.firstFrame, 0, c.tolerance);
        ASSERT_GE(keys.size(), 2u) << c.what;
        EXPECT_LE(keys.size(), c.maxKeys) << c.what;
        EXPECT_EQ(keys.front().frame, c.firstFrame) << c.what;
        EXPECT_EQ(keys.back().frame, c.firstFrame + static_cast<int>(c.samples.size()) - 1) << c.what;
        for (size_t i = 1; i < keys.size(); ++i) ASSERT_LT(keys[i - 1].frame, keys[i].frame) << c.what;
        for (const CameraKey& key : keys) {
            const Vec3& sample = c.samples[static_cast<size_t>(key.frame - c.firstFrame)];
            EXPECT_EQ(distanceOf(Vec3{key.x, key.y, key.z}, sample), 0.0f) << c.what << ": keys are samples";
        }
        EXPECT_LE(worstMiss(keys, c.samples, c.firstFrame), c.tolerance) << c.what;
    }
}

TEST(FitCameraTrack, ASingleSampleRestsUntilTheLastFrame) {
    const struct {
        int firstFrame, lastFrame, expectedLast;
    } cases[] = {{0, 300, 300}, {7, 7, 8}, {10, 3, 11}};
    for (const auto& c : cases) {
        const std::vector<CameraKey> keys =
            fitWithin("one sample", {{4, 5, 6}}, c.firstFrame, c.lastFrame, 0.1f);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0].frame, c.firstFrame);
        EXPECT_EQ(keys[1].frame, c.expectedLast);
        EXPECT_EQ(keys[1].x, 4.0f);
    }
    EXPECT_TRUE(fitCameraTrack({}, 0, 10, 0.1f).empty());
}

// A tighter tolerance never needs fewer keys, and the misses follow it down.
TEST(FitCameraTrack, TheToleranceDecidesTheKeys) {
    const std::vector<Vec3> samples = sampled(1500, flight);
    size_t previous = 0;
    for (float tolerance : {1.0f, 0.3f, 0.1f, 0.03f, 0.01f}) {
        const std::vector<CameraKey> keys = fitWithin("flight", samples, 0, 0, tolerance);
        EXPECT_LE(worstMiss(keys, samples, 0), tolerance) << tolerance;
        EXPECT_GE(keys.size(), previous) << tolerance;
        previous = keys.size();
    }
}

// Long flights: 10,000 s of demo frames (a quarter of a million samples) and a straight line of
// 1,000 s, each fitted within the bound and within the tolerance.
TEST(FitCameraTrack, LongFlightsEnd) {
    const int tenThousandSeconds = 298508, thousandSeconds = 29851;
    const struct {
        const char* what;
        std::vector<Vec3> samples;
        float tolerance;
    } cases[] = {
        {"10,000 s flight", sampled(tenThousandSeconds, flight), 0.05f},
        {"1,000 s straight line",
         sampled(thousandSeconds,
                 [](double t) {
                     return Vec3{float(-50 + 100 * t), float(20 * t), 3};
                 }),
         0.2f},
    };
    for (const auto& c : cases) {
        const std::vector<CameraKey> keys = fitWithin(c.what, c.samples, 0, 0, c.tolerance);
        ASSERT_GE(keys.size(), 2u) << c.what;
        EXPECT_LT(keys.size(), c.samples.size() / 4) << c.what;
        EXPECT_LE(worstMiss(keys, c.samples, 0, 101), c.tolerance) << c.what;
    }
}

// Inputs where the spline cannot meet its keys: frames beyond a float's whole numbers (the camera
// evaluates frames as floats, so neighbouring frames fall together) and samples that are not
// numbers. The fit may miss there, but it ends.
TEST(FitCameraTrack, EveryFitEnds) {
    const std::vector<Vec3> curve = sampled(200, flight);
    std::vector<Vec3> holes = curve;
    for (size_t i = 0; i < holes.size(); i += 7) holes[i] = Vec3{NAN, 0, INFINITY};
    const struct {
        const char* what;
        const std::vector<Vec3>& samples;
        int firstFrame;
    } cases[] = {
        {"frames past 2^24", curve, 100000000},
        {"frames up to the largest", curve, 2147483647 - 199},
        {"not-a-number samples", holes, 0},
    };
    for (const auto& c : cases) {
        const std::vector<CameraKey> keys = fitWithin(c.what, c.samples, c.firstFrame, 0, 0.01f);
        ASSERT_GE(keys.size(), 2u) << c.what;
        EXPECT_EQ(keys.front().frame, c.firstFrame) << c.what;
        EXPECT_EQ(keys.back().frame, c.firstFrame + 199) << c.what;
    }
}

} // namespace
