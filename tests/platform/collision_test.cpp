/*
 * Checks collider and renderer bounds and the pairwise overlap test against values worked out by
 * hand. The fixture's helpers create an object in the engine, place it under an optional parent
 * and return its collider, which the test then measures or passes to overlaps. The engine is
 * global state and owns the objects, so it is reset around each test, and references from the
 * helpers die with the next reset.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"

using namespace vt;
using vt::math::euler;

namespace {

class Collision : public testing::Test {
protected:
    void SetUp() override { Engine::reset(); }
    void TearDown() override { Engine::reset(); }

    // The position is local, so under a scaled or turned parent the sphere ends up elsewhere in
    // the world. The same holds for box.
    static SphereCollider& sphere(Vector3 at, float radius, GameObject* parent = nullptr) {
        auto& o = engine().createObject("S", parent);
        o.transform().setLocalPosition(at);
        auto& c = o.addComponent<SphereCollider>();
        c.radius = radius;
        return c;
    }
    static BoxCollider& box(Vector3 at, Vector3 size, Vector3 eulerDegrees = {0, 0, 0}, GameObject* parent = nullptr) {
        auto& o = engine().createObject("B", parent);
        o.transform().setLocalPosition(at);
        o.transform().setLocalEulerAngles(eulerDegrees);
        auto& c = o.addComponent<BoxCollider>();
        c.size = size;
        return c;
    }
    // Compares within 1e-4 because rotation goes through floating-point sines and cosines.
    static void expectBounds(const Collider& c, Vector3 min, Vector3 max) {
        Vector3 a, b;
        c.worldBounds(a, b);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(a[i], min[i], 1e-4f) << "min axis " << i;
            EXPECT_NEAR(b[i], max[i], 1e-4f) << "max axis " << i;
        }
    }
};

}  // namespace

TEST_F(Collision, SphereBoundsUseTheLargestScaleAxis) {
    auto& parent = engine().createObject("P");
    parent.transform().setLocalPosition({10, 0, 0});
    parent.transform().setLocalScale({1, -3, 2});
    // The centre lands at x = 10 + 1 = 11. The radius takes the largest scale by magnitude, so -3
    // counts as 3 and 0.5 becomes 1.5.
    auto& s = sphere({1, 0, 0}, 0.5f, &parent);
    s.center = {0, 0, 1};  // scaled by the parent: 2 along z
    expectBounds(s, {11 - 1.5f, -1.5f, 2 - 1.5f}, {11 + 1.5f, 1.5f, 2 + 1.5f});
}

TEST_F(Collision, BoxBoundsFollowRotationAndScale) {
    auto& b = box({0, 0, 0}, {2, 2, 2}, {0, 45, 0});
    // A square of half side 1 turned by 45 degrees about y reaches its half diagonal, sqrt(2),
    // along x and z, while y stays at 1.
    const float r = std::sqrt(2.0f);
    expectBounds(b, {-r, -1, -r}, {r, 1, r});

    auto& parent = engine().createObject("P");
    parent.transform().setLocalScale({2, 1, 1});
    auto& scaled = box({1, 0, 0}, {1, 1, 4}, {0, 0, 0}, &parent);
    // The parent doubles x: the object sits at 2, the centre offset adds 1, and the half width is
    // 1, giving 2 to 4. The z half extent of 2 is untouched.
    scaled.center = {0.5f, 0, 0};
    expectBounds(scaled, {2, -0.5f, -2}, {4, 0.5f, 2});
}

TEST_F(Collision, RendererBoundsCoverTheTransformedLocalBox) {
    auto& o = engine().createObject("R");
    o.transform().setLocalPosition({5, 0, 0});
    o.transform().setLocalEulerAngles({0, 90, 0});
    o.transform().setLocalScale({4, 1, 2});
    auto& r = o.addComponent<Renderer>();
    r.localBounds = Bounds{{1, 0, 0}, {1, 1, 1}};
    const Bounds b = r.bounds();
    // +x local (scaled by 4) turns to -z under a +90 yaw.
    EXPECT_NEAR(b.center.x, 5, 1e-4f);
    // The local centre 1 times scale 4, turned to -z.
    EXPECT_NEAR(b.center.z, -4, 1e-4f);
    // The turn swaps the axes: the world x size is the local z size times 2, and the world z size
    // is the local x size times 4.
    EXPECT_NEAR(b.size.x, 2, 1e-4f);
    EXPECT_NEAR(b.size.y, 1, 1e-4f);
    EXPECT_NEAR(b.size.z, 4, 1e-4f);
}

TEST_F(Collision, OverlapTable) {
    struct Case {
        const char* what;
        // A function rather than ready colliders, because the engine is reset before each case and
        // would destroy a pair built along with the table.
        std::function<std::pair<Collider*, Collider*>()> make;
        bool overlap;
    };
    // The cases sit just either side of the limit. A sphere of radius 0.5 at (1.4, 1.4) is 0.4 *
    // sqrt(2) = 0.57 from the corner at (1, 1) and misses; at 1.3 the gap is 0.42 and it hits. The
    // rotated tip is at 1.414, so a sphere at 1.9 is 0.49 away and one at 1.95 is 0.54. Two such
    // tips meet at 2.83, between 2.7 and 2.9.
    const Case cases[] = {
        {"spheres touching", [] { return std::pair<Collider*, Collider*>{&sphere({0, 0, 0}, 1), &sphere({2, 0, 0}, 1)}; }, true},
        {"spheres just apart", [] { return std::pair<Collider*, Collider*>{&sphere({0, 0, 0}, 1), &sphere({2.001f, 0, 0}, 1)}; }, false},
        {"sphere inside sphere", [] { return std::pair<Collider*, Collider*>{&sphere({0, 0, 0}, 3), &sphere({0.5f, 0, 0}, 0.1f)}; }, true},
        {"sphere on box face", [] { return std::pair<Collider*, Collider*>{&sphere({1.5f, 0, 0}, 0.5f), &box({0, 0, 0}, {2, 2, 2})}; }, true},
        {"sphere off box face", [] { return std::pair<Collider*, Collider*>{&sphere({1.51f, 0, 0}, 0.5f), &box({0, 0, 0}, {2, 2, 2})}; }, false},
        // Near a corner the AABB test would say yes; the closest point says no.
        {"sphere near box corner", [] { return std::pair<Collider*, Collider*>{&sphere({1.4f, 1.4f, 0}, 0.5f), &box({0, 0, 0}, {2, 2, 2})}; }, false},
        {"box then sphere", [] { return std::pair<Collider*, Collider*>{&box({0, 0, 0}, {2, 2, 2}), &sphere({1.3f, 1.3f, 0}, 0.5f)}; }, true},
        // A 45 degree box reaches sqrt(2) along x.
        {"sphere by rotated box tip", [] { return std::pair<Collider*, Collider*>{&sphere({1.9f, 0, 0}, 0.5f), &box({0, 0, 0}, {2, 2, 2}, {0, 45, 0})}; }, true},
        {"sphere past rotated box tip", [] { return std::pair<Collider*, Collider*>{&sphere({1.95f, 0, 0}, 0.5f), &box({0, 0, 0}, {2, 2, 2}, {0, 45, 0})}; }, false},
        {"boxes touching faces", [] { return std::pair<Collider*, Collider*>{&box({0, 0, 0}, {2, 2, 2}), &box({2, 0, 0}, {2, 2, 2})}; }, true},
        {"boxes just apart", [] { return std::pair<Collider*, Collider*>{&box({0, 0, 0}, {2, 2, 2}), &box({2.01f, 0, 0}, {2, 2, 2})}; }, false},
        {"rotated box tip into box", [] { return std::pair<Collider*, Collider*>{&box({0, 0, 0}, {2, 2, 2}), &box({2.3f, 0, 0}, {2, 2, 2}, {0, 45, 0})}; }, true},
        {"rotated box tip short of box", [] { return std::pair<Collider*, Collider*>{&box({0, 0, 0}, {2, 2, 2}), &box({2.5f, 0, 0}, {2, 2, 2}, {0, 45, 0})}; }, false},
        // Two 45 degree boxes meeting edge to edge across a diagonal gap: only an edge-cross axis separates them.
        {"edge-on boxes apart", [] { return std::pair<Collider*, Collider*>{&box({0, 0, 0}, {2, 2, 2}, {0, 45, 0}), &box({2.9f, 0, 0}, {2, 2, 2}, {0, 0, 45})}; }, false},
        {"edge-on boxes crossing", [] { return std::pair<Collider*, Collider*>{&box({0, 0, 0}, {2, 2, 2}, {0, 45, 0}), &box({2.7f, 0, 0}, {2, 2, 2}, {0, 0, 45})}; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous pair, so objects do not pile up over the table.
        Engine::reset();
        const auto [a, b] = c.make();
        EXPECT_EQ(overlaps(*a, *b), c.overlap);
        // The answer must not depend on the argument order, which matters most for the mixed
        // sphere and box pairs.
        EXPECT_EQ(overlaps(*b, *a), c.overlap);
    }
}

TEST_F(Collision, ScaledParentsGrowTheVolumes) {
    auto& parent = engine().createObject("P");
    parent.transform().setLocalScale({3, 3, 3});
    auto& small = sphere({0, 0, 0}, 0.5f, &parent);  // radius 1.5 in the world
    // The radii add up to 1.5 + 2 = 3.5, so a distance of 3.4 overlaps and 3.6 does not.
    EXPECT_TRUE(overlaps(small, sphere({3.4f, 0, 0}, 2)));
    EXPECT_FALSE(overlaps(small, sphere({3.6f, 0, 0}, 2)));
    auto& b = box({0, 0, 0}, {1, 1, 1}, {0, 0, 0}, &parent);  // half extent 1.5
    // The box top is at 1.5 and the sphere reaches 0.5 further, so the limit is a height of 2.
    EXPECT_TRUE(overlaps(b, sphere({0, 1.9f, 0}, 0.5f)));
    EXPECT_FALSE(overlaps(b, sphere({0, 2.1f, 0}, 0.5f)));
    // A rotated parent turns the child box with it.
    auto& turned = engine().createObject("T");
    turned.transform().setLocalEulerAngles({0, 0, 90});
    auto& bar = box({0, 0, 0}, {4, 0.2f, 0.2f}, {0, 0, 0}, &turned);  // long along x, turned to y
    // The turned bar reaches 2 along y but just 0.1 along x, so the same distance of 1.9 hits on
    // one axis and misses on the other.
    EXPECT_TRUE(overlaps(bar, sphere({0, 1.9f, 0}, 0.1f)));
    EXPECT_FALSE(overlaps(bar, sphere({1.9f, 0, 0}, 0.1f)));
}
