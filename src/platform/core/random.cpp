#include "platform/random.h"

#include <algorithm>
#include <mutex>
#include <random>

namespace vt::Random {
namespace {

// Backend worker threads may draw too, so the generator is guarded.
std::mutex gMutex;
std::mt19937& generator() {
    static std::mt19937 gen{std::random_device{}()};
    return gen;
}

uint32_t next() {
    std::lock_guard lock(gMutex);
    return generator()();
}

// Uniform in 0..span-1; rejection keeps it unbiased for spans that do not divide 2^32.
uint32_t below(uint64_t span) {
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t r;
    do {
        r = next();
    } while (r >= limit);
    return static_cast<uint32_t>(r % span);
}

// Uniform in [0, 1) from the top 24 bits: every value exact in float, no rounding up to 1.
float unitHalfOpen() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }

}  // namespace

void seed(uint32_t s) {
    std::lock_guard lock(gMutex);
    generator().seed(s);
}

float value() {
    // 2^24 + 1 evenly spaced values so both 0 and 1 can come out.
    return static_cast<float>(below(16777217u)) * (1.0f / 16777216.0f);
}

float range(float a, float b) {
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    // Rounding of lo + (hi - lo) * t can land a hair outside; clamp it back.
    return std::clamp(lo + (hi - lo) * value(), lo, hi);
}

int range(int a, int b) {
    if (a >= b) return a;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
    return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(below(span)));
}

Vector2 insideUnitCircle() {
    for (;;) {
        const Vector2 p{unitHalfOpen() * 2.0f - 1.0f, unitHalfOpen() * 2.0f - 1.0f};
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vector3 insideUnitSphere() {
    for (;;) {
        const Vector3 p{unitHalfOpen() * 2.0f - 1.0f, unitHalfOpen() * 2.0f - 1.0f, unitHalfOpen() * 2.0f - 1.0f};
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

}  // namespace vt::Random
