#pragma once
// Seeded random numbers and value noise. Everything here is ours so the output never changes with the
// standard library's distribution code.
#include <cmath>
#include <cstdint>

namespace vt::assetgen {

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float value() { return static_cast<float>(next() >> 40) / static_cast<float>(1 << 24); }  // [0, 1)
    float range(float a, float b) { return a + (b - a) * value(); }
    int range(int a, int b) { return a + static_cast<int>(next() % static_cast<uint64_t>(b - a + 1)); }  // a..b

private:
    uint64_t state_;
};

inline uint32_t hash3(int x, int y, int z, uint32_t seed) {
    uint32_t h = seed * 0x27d4eb2du;
    h ^= static_cast<uint32_t>(x) * 0x85ebca6bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xc2b2ae35u;
    h = (h << 15) | (h >> 17);
    h ^= static_cast<uint32_t>(z) * 0x165667b1u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}
inline float hashUnit(int x, int y, int z, uint32_t seed) {
    return static_cast<float>(hash3(x, y, z, seed) >> 8) / static_cast<float>(1 << 24);
}

inline float fade(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise in [0, 1]. A period above 0 makes x and y wrap at that many lattice cells (tileable).
inline float valueNoise(float x, float y, float z, uint32_t seed, int period = 0) {
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y)), z0 = static_cast<int>(std::floor(z));
    float fx = fade(x - x0), fy = fade(y - y0), fz = fade(z - z0);
    auto wrap = [period](int v) { return period > 0 ? ((v % period) + period) % period : v; };
    auto h = [&](int dx, int dy, int dz) { return hashUnit(wrap(x0 + dx), wrap(y0 + dy), z0 + dz, seed); };
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float c00 = lerp(h(0, 0, 0), h(1, 0, 0), fx), c10 = lerp(h(0, 1, 0), h(1, 1, 0), fx);
    float c01 = lerp(h(0, 0, 1), h(1, 0, 1), fx), c11 = lerp(h(0, 1, 1), h(1, 1, 1), fx);
    return lerp(lerp(c00, c10, fy), lerp(c01, c11, fy), fz);
}

// Fractal sum of octaves, normalised to [0, 1]. With a period the result tiles at `period` units.
inline float fbm(float x, float y, float z, uint32_t seed, int octaves = 4, int period = 0) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    int p = period;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * valueNoise(x, y, z, seed + static_cast<uint32_t>(i) * 101u, p);
        norm += amp;
        x *= 2.0f;
        y *= 2.0f;
        z *= 2.0f;
        p *= 2;
        amp *= 0.5f;
    }
    return sum / norm;
}

}  // namespace vt::assetgen
