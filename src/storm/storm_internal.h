#pragma once
// Small helpers the storm's files share.
#include <cmath>

#include "platform/engine.h"
#include "platform/render.h"

namespace storm_internal {

inline bool finite(const vt::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The six-sector conversion; h in degrees, s and v in 0..1, alpha 1.
inline vt::Color hsvToRgb(float h, float s, float v) {
    h = std::fmod(h, 360.0f);
    if (h < 0.0f) h += 360.0f;
    const float c = v * s;
    const float hp = h / 60.0f;
    const float x = c * (1.0f - std::fabs(std::fmod(hp, 2.0f) - 1.0f));
    float r = 0.0f, g = 0.0f, b = 0.0f;
    switch (static_cast<int>(hp)) {
        case 0: r = c; g = x; break;
        case 1: r = x; g = c; break;
        case 2: g = c; b = x; break;
        case 3: g = x; b = c; break;
        case 4: r = x; b = c; break;
        default: r = c; b = x; break;
    }
    const float m = v - c;
    return vt::Color{r + m, g + m, b + m, 1.0f};
}

// Hue in degrees, saturation and value in 0..1.
inline vt::Vector3 rgbToHsv(const vt::Vector3& rgb) {
    const float mx = std::fmax(rgb.x, std::fmax(rgb.y, rgb.z));
    const float mn = std::fmin(rgb.x, std::fmin(rgb.y, rgb.z));
    const float d = mx - mn;
    float h = 0.0f;
    if (d > 0.0f) {
        if (mx == rgb.x) h = 60.0f * std::fmod((rgb.y - rgb.z) / d, 6.0f);
        else if (mx == rgb.y) h = 60.0f * ((rgb.z - rgb.x) / d + 2.0f);
        else h = 60.0f * ((rgb.x - rgb.y) / d + 4.0f);
    }
    if (h < 0.0f) h += 360.0f;
    return vt::Vector3{h, mx > 0.0f ? d / mx : 0.0f, mx};
}

inline vt::ParticleSystem* childParticles(vt::GameObject& object, int index) {
    vt::Transform* child = object.transform().child(index);
    return child ? child->gameObject().getComponent<vt::ParticleSystem>() : nullptr;
}

// 0 -> 1 -> 0 every 2 s.
inline float triangleWave(float t) {
    const float m = std::fmod(t, 2.0f);
    return 1.0f - std::fabs(std::fmin(std::fmax(m, 0.0f), 2.0f) - 1.0f);
}

inline vt::Color lerpColor(const vt::Color& a, const vt::Color& b, float t) {
    t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    return a + (b - a) * t;
}

}  // namespace storm_internal
