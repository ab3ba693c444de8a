/*
 * Checks the math functions against small tables worked out by hand. Angles are in degrees, +y is
 * up and +z is forward. Rotations are mostly compared by the angle between them or by what they do
 * to a vector, because a quaternion and its negative, or two different Euler triples, can stand
 * for the same rotation. The functions keep no state of their own; smoothDamp stores its velocity
 * in the caller's variable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/mathf.h"

using namespace vt;
using namespace vt::math;

namespace {

// The tolerance is absolute and per axis; 0 demands an exact match.
void expectNear(const Vector3& actual, const Vector3& expected, float tol = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// Angles compared on the circle, so 359.9999 and 0 count as equal.
void expectSameAngles(const Vector3& actual, const Vector3& expected, float tol = 2e-3f) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(deltaAngle(actual[i], expected[i]), 0.0f, tol) << "axis " << i;
}

}  // namespace

TEST(Math, ApproximatelyUsesRelativeAndTinyAbsoluteTolerance) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    struct Case { float a, b; bool same; };
    // The tolerance grows with the values: at 1e6 a gap of 0.5 is equal and 2 is not, while at 1 a
    // gap of 1e-5 is already too much. Next to zero a relative tolerance shrinks to nothing, so a
    // few of the smallest floats are allowed: 7 pass, 8 don't.
    const Case cases[] = {
        {1.0f, 1.0f, true},
        {1.0f, 1.0f + 1e-7f, true},
        {1.0f, 1.00001f, false},
        {1e6f, 1e6f + 0.5f, true},
        {1e6f, 1e6f + 2.0f, false},
        {0.0f, 7 * tiny, true},
        {0.0f, 8 * tiny, false},
        {0.0f, 1e-30f, false},
        {-1.0f, 1.0f, false},
    };
    for (const auto& c : cases) EXPECT_EQ(approximately(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(Math, EulerReadsBackTheAnglesItWasBuiltFrom) {
    // x stays within 90 degrees of level, written as 0..90 or 270..360. A pitch beyond that has a
    // second triple for the same rotation and would read back as that one.
    const Vector3 table[] = {
        {0, 0, 0},     {0, 90, 0},    {90, 0, 0},    {0, 0, 90},     {30, 45, 60},
        {10, 200, 300}, {350, 10, 5}, {45, 270, 180}, {80, 135, 225}, {300, 359, 1},
        // gimbal lock: the whole turn reads back in y
        {90, 30, 0},   {270, 120, 0}, {89.9f, 10, 20},
    };
    for (const auto& e : table) {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
        const Vector3 back = eulerAngles(euler(e));
        for (int i = 0; i < 3; ++i) {
            // The range is half open: a full turn must read back as 0, never as 360.
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
        expectSameAngles(back, e, 0.05f);
        // and the rotation itself is the same
        EXPECT_NEAR(angle(euler(back), euler(e)), 0.0f, 0.05f);
    }
}

TEST(Math, EulerAtGimbalLockKeepsTheRotation) {
    // y and z are the same turn at x = 90: any split must still rotate vectors the same way.
    for (const Vector3 e : {Vector3{90, 30, 20}, Vector3{-90, 10, 70}}) {
        // Only x and the rotation as a whole are compared, since y and z may come back split
        // differently. For example (90, 30, 20) is the same rotation as (90, 10, 0), and (-90, 10,
        // 70) the same as (-90, 80, 0).
        const Quaternion q = euler(e);
        const Vector3 back = eulerAngles(q);
        EXPECT_NEAR(deltaAngle(back.x, e.x), 0.0f, 0.01f);
        EXPECT_NEAR(angle(euler(back), q), 0.0f, 0.05f);
    }
}

TEST(Math, EulerComposesZThenXThenYLeftHanded) {
    // A positive turn about y takes forward to the right, and one about x takes forward down.
    expectNear(rotate(euler(0, 90, 0), {0, 0, 1}), {1, 0, 0});
    expectNear(rotate(euler(90, 0, 0), {0, 0, 1}), {0, -1, 0});
    expectNear(rotate(euler(0, 0, 90), {1, 0, 0}), {0, 1, 0});
    // z first, then x: rolling (1,0,0) up to y, then pitching y to +z.
    expectNear(rotate(euler(90, 0, 90), {1, 0, 0}), {0, 0, 1});
    // x first would leave (1,0,0) alone before the roll; the order matters.
    expectNear(rotate(euler(0, 90, 90), {1, 0, 0}), {0, 1, 0});
    const Quaternion q = euler(10, 20, 30);
    // In a quaternion product the rightmost factor acts first, so this reads z, then x, then y.
    const Quaternion manual = angleAxis(20, {0, 1, 0}) * angleAxis(10, {1, 0, 0}) * angleAxis(30, {0, 0, 1});
    EXPECT_NEAR(angle(q, manual), 0.0f, 1e-3f);
}

TEST(Math, LookRotationPointsZAlongForwardAndYUp) {
    struct Case { Vector3 forward, up; };
    const Case cases[] = {
        {{0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}},
        {{1, 1, 1}, {0, 1, 0}}, {{3, -2, 0.5f}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        const Quaternion q = lookRotation(c.forward, c.up);
        expectNear(rotate(q, {0, 0, 1}), glm::normalize(c.forward));
        const Vector3 up = rotate(q, {0, 1, 0});
        // The given up need not be at right angles to forward, as with (1, 1, 1) and (0, 1, 0).
        // The result can then only lean toward it, while staying perpendicular to forward.
        EXPECT_GT(glm::dot(up, c.up), 0.0f);  // toward up
        EXPECT_NEAR(glm::dot(up, glm::normalize(c.forward)), 0.0f, 1e-4f);
    }
    // A zero forward has no direction; the answer is no rotation.
    EXPECT_NEAR(angle(lookRotation({0, 0, 0}), IDENTITY), 0.0f, 1e-4f);
    // Forward along up still looks along forward, with a proper rotation.
    for (const Vector3 f : {Vector3{0, 1, 0}, Vector3{0, -2, 0}}) {
        // With forward parallel to up their cross product is zero, and normalizing that would give
        // NaN. The length check also rules out a quaternion that is finite but not a rotation.
        const Quaternion q = lookRotation(f);
        EXPECT_FALSE(std::isnan(q.w));
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
        expectNear(rotate(q, {0, 0, 1}), glm::normalize(f));
    }
    // Half a turn: forward exactly opposite +z with up parallel.
    expectNear(rotate(lookRotation({0, 0, -1}, {0, 0, 1}), {0, 0, 1}), {0, 0, -1});
}

TEST(Math, SlerpTakesTheShortWayAndClampsT) {
    const Quaternion a = euler(0, 10, 0);
    const Quaternion b = euler(0, 350, 0);  // 20 degrees away the short way
    // Halfway from 10 to 350 is 0 by the short way; the long way would give 180.
    EXPECT_NEAR(angle(slerp(a, b, 0.5f), euler(0, 0, 0)), 0.0f, 1e-3f);
    // The same rotation written with the opposite sign must not send it the long way round.
    EXPECT_NEAR(angle(slerp(a, -b, 0.5f), euler(0, 0, 0)), 0.0f, 1e-3f);
    // t below 0 stays at the start and t above 1 stays at the end.
    EXPECT_NEAR(angle(slerp(a, b, -1.0f), a), 0.0f, 1e-3f);
    EXPECT_NEAR(angle(slerp(a, b, 2.0f), b), 0.0f, 1e-3f);
    // Equal rotations have no angle between them, where the plain slerp formula would divide by a
    // sine of zero.
    EXPECT_NEAR(angle(slerp(a, a, 0.3f), a), 0.0f, 1e-3f);
    EXPECT_NEAR(angle(euler(0, 0, 0), euler(0, 90, 0)), 90.0f, 1e-3f);
}

TEST(Math, MoveTowardsNeverOvershoots) {
    struct Case { float current, target, step, expected; };
    const Case cases[] = {
        {0, 10, 3, 3}, {9, 10, 3, 10}, {10, 10, 3, 10}, {0, -10, 4, -4}, {-9, -10, 4, -10}, {5, 5, 0, 5},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(moveTowards(c.current, c.target, c.step), c.expected);
    // The target is 5 away (3-4-5), so a step of 2.5 goes exactly half the way and a step of 6
    // lands on it. With no distance left there is no direction to divide out, and the point stays
    // put.
    expectNear(moveTowards(Vector3{0, 0, 0}, Vector3{3, 4, 0}, 2.5f), {1.5f, 2, 0});
    expectNear(moveTowards(Vector3{0, 0, 0}, Vector3{3, 4, 0}, 6), {3, 4, 0});
    expectNear(moveTowards(Vector3{1, 1, 1}, Vector3{1, 1, 1}, 1), {1, 1, 1});
}

TEST(Math, AnglesWrapRepeatAndDelta) {
    struct Case { float current, target, delta; };
    // The result is the shortest signed turn from current to target: 350 to 10 is +20 and back is
    // -20. Whole turns drop out, so 720 to 30 is 30, and exactly half a turn comes out as +180.
    const Case cases[] = {{0, 90, 90}, {350, 10, 20}, {10, 350, -20}, {0, 180, 180}, {720, 30, 30}, {-30, 30, 60}};
    for (const auto& c : cases) EXPECT_NEAR(deltaAngle(c.current, c.target), c.delta, 1e-4f);
    EXPECT_FLOAT_EQ(repeat(7, 5), 2);
    // Negative input wraps up into the range, where fmod would leave -1. The length itself is
    // outside the range, so repeat(5, 5) is 0.
    EXPECT_FLOAT_EQ(repeat(-1, 5), 4);
    EXPECT_FLOAT_EQ(repeat(5, 5), 0);
    EXPECT_FLOAT_EQ(repeat(3, 0), 0);  // no division by zero
    EXPECT_NEAR(angle(Vector3{1, 0, 0}, Vector3{0, 0, 1}), 90.0f, 1e-4f);
    EXPECT_NEAR(angle(Vector3{1, 0, 0}, Vector3{-2, 0, 0}), 180.0f, 1e-3f);
    // A zero vector has no direction, so the angle is defined as 0 and not NaN.
    EXPECT_FLOAT_EQ(angle(Vector3{0, 0, 0}, Vector3{1, 0, 0}), 0.0f);
}

TEST(Math, NormalizedGivesZeroForTinyVectors) {
    expectNear(normalized({3, 0, 4}), {0.6f, 0, 0.8f});
    // The cutoff lies between the two tiny inputs: a length of 1e-5 gives exactly zero, while 2e-5
    // still gives a unit vector.
    expectNear(normalized({1e-5f, 0, 0}), {0, 0, 0}, 0.0f);
    expectNear(normalized({0, 0, 0}), {0, 0, 0}, 0.0f);
    expectNear(normalized({2e-5f, 0, 0}), {1, 0, 0});
}

TEST(Math, SmoothDampArrivesWithoutPassingTheTarget) {
    // v carries the speed from one call to the next, so the caller must keep it for the whole
    // motion. 300 steps of 1/60 s make 5 s, long against a smooth time of 0.3 s.
    float v = 0.0f, x = 0.0f;
    for (int i = 0; i < 300; ++i) {
        x = smoothDamp(x, 10.0f, v, 0.3f, 1.0f / 60.0f);
        ASSERT_LE(x, 10.0f);
    }
    EXPECT_NEAR(x, 10.0f, 1e-3f);
    // A huge step lands on the target instead of overshooting.
    v = 0.0f;
    const float landed = smoothDamp(0.0f, 1.0f, v, 0.01f, 10.0f);
    EXPECT_LE(landed, 1.0f);
    EXPECT_NEAR(landed, 1.0f, 1e-5f);
    // Coming from above with a high speed toward it: clamped at the target.
    v = -1000.0f;
    // At -1000 a step of 0.1 s would go far past the target. Coming from above, the clamp has to
    // hold from the other side, so the result may not fall below 1.
    EXPECT_GE(smoothDamp(1.1f, 1.0f, v, 0.3f, 0.1f), 1.0f);
    v = 1.0f;
    // Holds even though v is not zero.
    EXPECT_FLOAT_EQ(smoothDamp(2.0f, 5.0f, v, 0.3f, 0.0f), 2.0f);  // no time, no move
}

TEST(Math, LerpAndInverseLerpClamp) {
    EXPECT_FLOAT_EQ(lerp(2, 4, 0.5f), 3);
    EXPECT_FLOAT_EQ(lerp(2, 4, 2), 4);
    EXPECT_FLOAT_EQ(lerp(2, 4, -1), 2);
    EXPECT_FLOAT_EQ(inverseLerp(2, 4, 3), 0.5f);
    EXPECT_FLOAT_EQ(inverseLerp(2, 4, 9), 1);
    // An empty range has no width to divide by; the answer is 0.
    EXPECT_FLOAT_EQ(inverseLerp(2, 2, 9), 0);
    expectNear(lerp(Vector3{0}, Vector3{2, 4, 6}, 1.5f), {2, 4, 6});
}

TEST(Math, HsvConvertsBothWaysAndWrapsTheHue) {
    struct Case { float h, s, v; Vector3 rgb; };
    // The lowest channel is v * (1 - s): {300, 0.5, 1} gives green 1 * 0.5 = 0.5 with red and blue
    // at 1. With s = 0 the three channels are equal whatever the hue.
    const Case cases[] = {
        {0.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.0f}},    {120.0f, 1.0f, 1.0f, {0.0f, 1.0f, 0.0f}},
        {240.0f, 1.0f, 1.0f, {0.0f, 0.0f, 1.0f}},  {60.0f, 1.0f, 0.5f, {0.5f, 0.5f, 0.0f}},
        {300.0f, 0.5f, 1.0f, {1.0f, 0.5f, 1.0f}},  {200.0f, 0.0f, 0.3f, {0.3f, 0.3f, 0.3f}},
    };
    for (const Case& c : cases) {
        const Color rgb = hsvToRgb(c.h, c.s, c.v);
        expectNear(Vector3{rgb.r, rgb.g, rgb.b}, c.rgb);
        EXPECT_EQ(rgb.a, 1.0f);
        const Vector3 back = rgbToHsv(c.rgb);
        // A grey has no hue to recover, so the 200 of the last case can't come back.
        if (c.s > 0.0f) {
            EXPECT_NEAR(back.x, c.h, 1e-3f) << c.h;
        }
        EXPECT_NEAR(back.y, c.s, 1e-5f);
        EXPECT_NEAR(back.z, c.v, 1e-5f);
    }
    // A hue outside 0..360 lands on the same colour.
    for (float h : {-120.0f, 600.0f}) {
        // -120 + 360 and 600 - 360 are both 240, pure blue.
        const Color wrapped = hsvToRgb(h, 1.0f, 1.0f);
        const Color same = hsvToRgb(240.0f, 1.0f, 1.0f);
        expectNear(Vector3{wrapped.r, wrapped.g, wrapped.b}, Vector3{same.r, same.g, same.b});
    }
}
