// The program-wide random generator: range, repeatability, degenerate bounds, spread.
#include <algorithm>
#include <climits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/random.h"

namespace {

TEST(Random, StaysInRange) {
    resetRandom();
    for (int32_t n : {1, 2, 3, 7, 1000, 1 << 30, INT_MAX}) {
        for (int i = 0; i < 2000; i++) {
            int32_t value = randomInt(n);
            ASSERT_GE(value, 0);
            ASSERT_LT(value, n);
        }
    }
}

TEST(Random, NonPositiveBoundsGiveZero) {
    for (int32_t n : {0, -1, INT_MIN}) EXPECT_EQ(randomInt(n), 0);
}

TEST(Random, RepeatsAfterReset) {
    resetRandom();
    std::vector<int32_t> first;
    for (int i = 0; i < 100; i++) first.push_back(randomInt(1000));
    resetRandom();
    std::vector<int32_t> second;
    for (int i = 0; i < 100; i++) second.push_back(randomInt(1000));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, std::vector<int32_t>(100, first[0]));
}

// A chi-square test on 10 bins; with a fixed sequence it either passes or fails for good. The
// bound is the 99.9 % point for 9 degrees of freedom.
TEST(Random, SpreadsEvenly) {
    resetRandom();
    const int bins = 10, draws = 100000;
    std::vector<int> counts(bins);
    for (int i = 0; i < draws; i++) counts[randomInt(bins)]++;
    double expected = double(draws) / bins, chiSquare = 0;
    for (int count : counts) chiSquare += (count - expected) * (count - expected) / expected;
    EXPECT_LT(chiSquare, 27.88);
    // The top of a large range is reached as well (a generator of 15 or 16 bits would not).
    int high = 0;
    for (int i = 0; i < 1000; i++) high += randomInt(1 << 30) >= (1 << 29);
    EXPECT_GT(high, 400);
    EXPECT_LT(high, 600);
}

// The sound library's notifier thread draws in play mode 2 while the main thread draws for the
// particles: every number of the sequence goes to exactly one of them, none twice, none lost.
TEST(Random, TwoThreadsShareOneSequence) {
    const int perThread = 200000;
    resetRandom();
    std::vector<int32_t> alone;
    for (int i = 0; i < 2 * perThread; i++) alone.push_back(randomInt(INT_MAX));

    resetRandom();
    std::vector<int32_t> first, second;
    std::thread other([&] {
        for (int i = 0; i < perThread; i++) second.push_back(randomInt(INT_MAX));
    });
    for (int i = 0; i < perThread; i++) first.push_back(randomInt(INT_MAX));
    other.join();
    first.insert(first.end(), second.begin(), second.end());
    std::sort(first.begin(), first.end());
    std::sort(alone.begin(), alone.end());
    EXPECT_TRUE(first == alone);
}

} // namespace
