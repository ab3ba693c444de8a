/*
 * Stateless inline helpers: a finite check for vectors, particle lookup on a child by index, and a
 * wave and a colour blend for animated colours.
 */
#pragma once
// Small helpers the storm's files share.
#include <cmath>

#include "platform/engine.h"
#include "platform/render.h"

namespace storm_internal {

inline bool finite(const vt::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

using vt::math::hsvToRgb;
using vt::math::rgbToHsv;

inline vt::ParticleSystem* childParticles(vt::GameObject& object, int index) {
    vt::Transform* child = object.transform().child(index);
    return child ? child->gameObject().getComponent<vt::ParticleSystem>() : nullptr;
}

// 0 -> 1 -> 0 every 2 s.
inline float triangleWave(float t) {
    // At t = 2.5, m is 0.5 and so is the result; a negative t gives a negative m, which the clamp
    // turns into 0.
    const float m = std::fmod(t, 2.0f);
    return 1.0f - std::fabs(std::fmin(std::fmax(m, 0.0f), 2.0f) - 1.0f);
}

inline vt::Color lerpColor(const vt::Color& a, const vt::Color& b, float t) {
    t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    return a + (b - a) * t;
}

}  // namespace storm_internal
