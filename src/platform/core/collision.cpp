#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace vt {
namespace {

struct Sphere {
    Vector3 center;
    float radius;
};

// An oriented box: centre, unit axes (world rotation) and half extents along them.
struct Box {
    Vector3 center;
    glm::mat3 axes;
    Vector3 half;
};

Vector3 worldCenter(const Collider& c) {
    const Transform& t = c.transform();
    return t.position() + t.rotation() * (t.lossyScale() * c.center);
}

Sphere sphereOf(const SphereCollider& s) {
    const Vector3 scale = glm::abs(s.transform().lossyScale());
    return {worldCenter(s), std::fabs(s.radius) * std::max({scale.x, scale.y, scale.z})};
}

Box boxOf(const BoxCollider& b) {
    const Transform& t = b.transform();
    return {worldCenter(b), glm::mat3_cast(glm::normalize(t.rotation())), glm::abs(t.lossyScale() * b.size) * 0.5f};
}

bool sphereSphere(const Sphere& a, const Sphere& b) {
    const Vector3 d = a.center - b.center;
    const float r = a.radius + b.radius;
    return glm::dot(d, d) <= r * r;
}

bool sphereBox(const Sphere& s, const Box& b) {
    // The closest point of the box to the sphere's centre, found in the box's frame.
    const Vector3 local = glm::transpose(b.axes) * (s.center - b.center);
    const Vector3 closest = glm::clamp(local, -b.half, b.half);
    const Vector3 d = local - closest;
    return glm::dot(d, d) <= s.radius * s.radius;
}

bool boxBox(const Box& a, const Box& b) {
    // Separating axes: the 3 face normals of each box and the 9 cross products of their edges.
    const Vector3 t = b.center - a.center;
    auto separated = [&](const Vector3& axis) {
        const float len2 = glm::dot(axis, axis);
        if (len2 < 1e-10f) return false;  // parallel edges give no axis; the face normals cover them
        float ra = 0.0f, rb = 0.0f;
        for (int i = 0; i < 3; ++i) {
            ra += a.half[i] * std::fabs(glm::dot(a.axes[i], axis));
            rb += b.half[i] * std::fabs(glm::dot(b.axes[i], axis));
        }
        // Compared unnormalised; a small relative slack keeps exactly touching faces touching.
        const float gap = std::fabs(glm::dot(t, axis)) - (ra + rb);
        return gap > 1e-6f * (ra + rb);
    };
    for (int i = 0; i < 3; ++i) {
        if (separated(a.axes[i]) || separated(b.axes[i])) return false;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (separated(glm::cross(a.axes[i], b.axes[j]))) return false;
    return true;
}

}  // namespace

void SphereCollider::worldBounds(Vector3& min, Vector3& max) const {
    const Sphere s = sphereOf(*this);
    min = s.center - Vector3{s.radius};
    max = s.center + Vector3{s.radius};
}

void BoxCollider::worldBounds(Vector3& min, Vector3& max) const {
    const Box b = boxOf(*this);
    // Each world axis gets the box's half extents projected onto it.
    Vector3 extent{0.0f};
    for (int i = 0; i < 3; ++i) extent += glm::abs(b.axes[i]) * b.half[i];
    min = b.center - extent;
    max = b.center + extent;
}

Bounds Renderer::bounds() const {
    const glm::mat4 m = transform().localToWorld();
    const Vector3 center = Vector3{m * Vector4{localBounds.center, 1.0f}};
    const Vector3 half = glm::abs(localBounds.size) * 0.5f;
    Vector3 extent{0.0f};
    for (int i = 0; i < 3; ++i) extent += glm::abs(Vector3{m[i]}) * half[i];
    return Bounds{center, extent * 2.0f};
}

bool overlaps(const Collider& a, const Collider& b) {
    const auto* sa = dynamic_cast<const SphereCollider*>(&a);
    const auto* sb = dynamic_cast<const SphereCollider*>(&b);
    const auto* ba = dynamic_cast<const BoxCollider*>(&a);
    const auto* bb = dynamic_cast<const BoxCollider*>(&b);
    if (sa && sb) return sphereSphere(sphereOf(*sa), sphereOf(*sb));
    if (sa && bb) return sphereBox(sphereOf(*sa), boxOf(*bb));
    if (ba && sb) return sphereBox(sphereOf(*sb), boxOf(*ba));
    if (ba && bb) return boxBox(boxOf(*ba), boxOf(*bb));
    return false;
}

}  // namespace vt
