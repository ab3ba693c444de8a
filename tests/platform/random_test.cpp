/*
 * Checks the static Random generator by sampling it many times. Each test seeds it first because
 * its state is shared between calls. Float ranges may return both ends, while int ranges leave out
 * the upper one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#include "platform/random.h"

using namespace vt;

TEST(Random, SameSeedRepeatsTheRun) {
    Random::seed(1234);
    std::vector<float> first;
    for (int i = 0; i < 20; ++i) first.push_back(Random::range(0.0f, 100.0f));
    Random::seed(1234);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Random::range(0.0f, 100.0f), first[i]);
}

TEST(Random, FloatRangeStaysWithinBothEndsInEitherOrder) {
    Random::seed(7);
    struct Case { float a, b; };
    for (const Case c : {Case{-3.0f, 5.0f}, Case{5.0f, -3.0f}, Case{2.0f, 2.0f}, Case{0.0f, 1e-6f}}) {
        const float lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        // The extremes start at the opposite ends, so the first draw already replaces or equals
        // both.
        float seenMin = hi, seenMax = lo;
        for (int i = 0; i < 20000; ++i) {
            const float v = Random::range(c.a, c.b);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
            seenMin = std::min(seenMin, v);
            seenMax = std::max(seenMax, v);
        }
        // Spread over the whole range, not stuck at one end.
        EXPECT_LE(seenMin, lo + (hi - lo) * 0.01f);
        // For -3 to 5 the margin is 0.08, and an even spread would put about 200 of the 20000
        // draws there.
        EXPECT_GE(seenMax, hi - (hi - lo) * 0.01f);
    }
    for (int i = 0; i < 20000; ++i) {
        const float v = Random::value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
    }
}

TEST(Random, IntRangeExcludesTheTopAndReturnsAWhenEmpty) {
    Random::seed(99);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = Random::range(-2, 3);
        ASSERT_GE(v, -2);
        ASSERT_LT(v, 3);
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1, 2}));
    struct Case { int a, b, expected; };
    // When b is not above a, the result is a, so {7, 3} gives 7 and the ends are not swapped as
    // they are for floats. {4, 5} holds just the value 4.
    for (const Case c : {Case{5, 5, 5}, Case{7, 3, 7}, Case{4, 5, 4}, Case{-1, -3, -1}}) {
        for (int i = 0; i < 50; ++i) ASSERT_EQ(Random::range(c.a, c.b), c.expected) << c.a << ".." << c.b;
    }
    // The widest span must not overflow.
    for (int i = 0; i < 100; ++i) {
        // The span is 4294967295, which does not fit in an int.
        const int v = Random::range(INT_MIN, INT_MAX);
        ASSERT_LT(v, INT_MAX);
    }
}

TEST(Random, InsideUnitShapesStayInside) {
    Random::seed(5);
    bool negative = false;
    for (int i = 0; i < 5000; ++i) {
        const Vector2 c = Random::insideUnitCircle();
        ASSERT_LE(glm::length(c), 1.0f + 1e-6f);
        const Vector3 s = Random::insideUnitSphere();
        ASSERT_LE(glm::length(s), 1.0f + 1e-6f);
        // Guards against a sampler that covers only the positive side.
        negative = negative || (c.x < 0 && s.z < 0);
    }
    EXPECT_TRUE(negative);
}
