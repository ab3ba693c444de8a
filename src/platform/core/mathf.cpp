/*
 * Scalar, vector, rotation and colour helpers on top of glm, taking and returning angles in
 * degrees and converting to radians for the trigonometry. The functions keep no state; smoothDamp
 * alone writes to an argument, the caller's velocity. Degenerate input such as a zero-length
 * vector, an empty range or a zero time step returns early, before the division it would spoil.
 * euler and eulerAngles share one turn order, so a change to one must be matched in the other.
 */
#include "platform/mathf.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vt::math {

bool approximately(float a, float b) {
    const float tolerance = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)),
                                     8.0f * std::numeric_limits<float>::denorm_min());
    return std::fabs(b - a) < tolerance;
}

// A NaN v fails both tests and comes back as NaN.
float clamp(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }

float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }

// Also works for a falling range: a = 10, b = 0, v = 7.5 gives -2.5 / -10 = 0.25.
float inverseLerp(float a, float b, float v) {
    if (a == b) return 0.0f;
    return clamp01((v - a) / (b - a));
}

float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

Vector3 moveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
    const Vector3 to = target - current;
    const float dist = glm::length(to);
    // The zero test matters when maxDelta is negative: the first test then fails even at the
    // target, and to / dist would be 0 / 0.
    if (dist <= maxDelta || dist == 0.0f) return target;
    return current + to / dist * maxDelta;
}

Vector3 lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * clamp01(t); }

float repeat(float t, float length) {
    // The negated test also sends a NaN length here.
    if (!(length > 0.0f)) return 0.0f;
    // floor rounds downwards, so negative input wraps up: -90 with length 360 gives -90 + 360 =
    // 270. Rounding can push the result slightly outside the range; after the clamp it may still
    // equal length itself.
    return clamp(t - std::floor(t / length) * length, 0.0f, length);
}

// Signed shortest turn in (-180, 180]: from 350 to 10 the difference -340 wraps to 20, and from 10
// to 350 the wrapped 340 becomes -20.
float deltaAngle(float current, float target) {
    float d = repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

// velocity is the spring's memory between calls: the caller keeps one variable per smoothed value
// and passes it back unchanged. With no time elapsed, both the value and the velocity stay as they
// are.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
    if (!(deltaTime > 0.0f)) return current;
    // Keeps omega finite when smoothTime is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    // A critically damped spring, integrated with a rational approximation of exp(-omega * dt).
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    // Never pass the target.
    if ((target - current > 0.0f) == (output > target)) {
        // Velocity is cleared along with the snap, or the next call would carry the old speed past
        // the target.
        output = target;
        velocity = 0.0f;
    }
    return output;
}

float magnitude(const Vector3& v) { return glm::length(v); }

Vector3 normalized(const Vector3& v) {
    const float len = glm::length(v);
    if (len <= 1e-5f) return Vector3{0.0f};
    return v / len;
}

float distance(const Vector3& a, const Vector3& b) { return glm::length(a - b); }

float angle(const Vector3& from, const Vector3& to) {
    // The product of two squared lengths leaves float range long before double range, hence the
    // casts before multiplying.
    const double denom = std::sqrt(double(glm::dot(from, from)) * double(glm::dot(to, to)));
    if (denom < 1e-15) return 0.0f;
    // Rounding can put the cosine of parallel vectors just above 1, where acos returns NaN.
    const double c = std::clamp(double(glm::dot(from, to)) / denom, -1.0, 1.0);
    return static_cast<float>(std::acos(c) * (180.0 / 3.14159265358979323846));
}

Quaternion angleAxis(float degrees, const Vector3& axis) {
    const float len = glm::length(axis);
    if (len <= 1e-5f) return IDENTITY;
    return glm::angleAxis(degrees * DEG2RAD, axis / len);
}

// The rightmost factor acts first: a vector is turned about z, then x, then y. eulerAngles takes
// apart this same product.
Quaternion euler(const Vector3& degrees) {
    const Quaternion qx = glm::angleAxis(degrees.x * DEG2RAD, Vector3{1, 0, 0});
    const Quaternion qy = glm::angleAxis(degrees.y * DEG2RAD, Vector3{0, 1, 0});
    const Quaternion qz = glm::angleAxis(degrees.z * DEG2RAD, Vector3{0, 0, 1});
    return qy * qx * qz;
}

namespace {

float wrapDegrees(double radians) {
    // fmod keeps the sign of its input, so -30 stays -30 until the next step makes it 330.
    double d = std::fmod(radians * (180.0 / 3.14159265358979323846), 360.0);
    if (d < 0.0) d += 360.0;
    float f = static_cast<float>(d);
    // A tiny negative angle rounds up to exactly 360 in float.
    if (f >= 360.0f) f = 0.0f;
    return f;
}

}  // namespace

// Inverse of euler up to equivalent angles: x comes from asin, so it lands in 0..90 or 270..360,
// and other x values return as a different triple for the same rotation. A quaternion of almost no
// length gives zero angles; other lengths are normalised first.
Vector3 eulerAngles(const Quaternion& qIn) {
    // Work in double: asin near +-1 loses most of its precision in float.
    double w = qIn.w, x = qIn.x, y = qIn.y, z = qIn.z;
    const double n = std::sqrt(w * w + x * x + y * y + z * z);
    if (n < 1e-12) return Vector3{0.0f};
    w /= n, x /= n, y /= n, z /= n;
    // Matrix entries of R = Ry * Rx * Rz (row, column).
    const double m00 = 1 - 2 * (y * y + z * z);
    const double m01 = 2 * (x * y - w * z);
    const double m02 = 2 * (x * z + w * y);
    const double m10 = 2 * (x * y + w * z);
    const double m11 = 1 - 2 * (x * x + z * z);
    const double m12 = 2 * (y * z - w * x);
    const double m22 = 1 - 2 * (x * x + y * y);
    // m12 = -sin(x); m02 = sin(y)cos(x), m22 = cos(y)cos(x); m10 = cos(x)sin(z), m11 = cos(x)cos(z).
    const double sx = std::clamp(-m12, -1.0, 1.0);
    double ex, ey, ez;
    // This limit is reached within about 0.06 degrees of straight up or down, where m02, m22, m10
    // and m11 all approach zero and atan2 would work on noise.
    if (std::fabs(sx) > 0.9999995) {
        // Gimbal lock: y and z turn about the same axis; put the whole turn into y.
        ex = sx > 0 ? 3.14159265358979323846 / 2 : -3.14159265358979323846 / 2;
        // With x at +90, m00 is cos(y - z) and m01 is sin(y - z); at -90 they are cos(y + z) and
        // -sin(y + z), hence the flipped sign in the second case.
        ez = 0.0;
        ey = sx > 0 ? std::atan2(m01, m00) : std::atan2(-m01, m00);
    } else {
        ex = std::asin(sx);
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    }
    return Vector3{wrapDegrees(ex), wrapDegrees(ey), wrapDegrees(ez)};
}

// Builds a rotation whose +z points along forward and whose +y leans as close to up as that
// allows. The columns r, u, f must stay in this order to form a right-handed basis.
Quaternion lookRotation(const Vector3& forward, const Vector3& up) {
    const float flen = glm::length(forward);
    if (flen <= 1e-5f) return IDENTITY;
    const Vector3 f = forward / flen;
    Vector3 r = glm::cross(up, f);
    float rlen = glm::length(r);
    if (rlen <= 1e-5f) {
        // Forward along up (or no up): take the shortest turn from +z onto forward.
        const float d = f.z;
        if (d > 1.0f - 1e-6f) return IDENTITY;
        // For a forward of almost exactly -z the cross product below vanishes, so a half turn
        // about y is picked instead.
        if (d < -1.0f + 1e-6f) return glm::angleAxis(PI, Vector3{0, 1, 0});
        const Vector3 axis = glm::normalize(glm::cross(Vector3{0, 0, 1}, f));
        return glm::angleAxis(std::acos(clamp(d, -1.0f, 1.0f)), axis);
    }
    r /= rlen;
    const Vector3 u = glm::cross(f, r);
    return glm::normalize(glm::quat_cast(glm::mat3{r, u, f}));
}

// Assumes unit quaternions, since the dot product is read as the cosine of the angle between them.
// b and -b are the same rotation, so flipping the sign changes the path but not the end.
Quaternion slerp(const Quaternion& a, const Quaternion& bIn, float t) {
    t = clamp01(t);
    Quaternion b = bIn;
    float cosTheta = glm::dot(a, b);
    if (cosTheta < 0.0f) {  // the shorter way round
        b = -b;
        cosTheta = -cosTheta;
    }
    // sin(theta) nears zero here and would be divided by; over so small an arc a normalised
    // straight blend is close enough.
    if (cosTheta > 1.0f - 1e-6f) return glm::normalize(a + (b - a) * t);
    const float theta = std::acos(clamp(cosTheta, -1.0f, 1.0f));
    const float s = std::sin(theta);
    return glm::normalize((a * std::sin((1.0f - t) * theta) + b * std::sin(t * theta)) / s);
}

float angle(const Quaternion& a, const Quaternion& b) {
    const float d = std::min(std::fabs(glm::dot(a, b)), 1.0f);
    // Turns below roughly 0.16 degrees are reported as exactly 0, because acos magnifies float
    // rounding this close to 1.
    if (d > 1.0f - 1e-6f) return 0.0f;
    return 2.0f * std::acos(d) * RAD2DEG;
}

Vector3 rotate(const Quaternion& q, const Vector3& v) { return q * v; }

Color hsvToRgb(float hueDegrees, float s, float v) {
    float h = std::fmod(hueDegrees, 360.0f);
    if (h < 0.0f) h += 360.0f;
    const float c = v * s;
    const float hp = h / 60.0f;
    const float x = c * (1.0f - std::fabs(std::fmod(hp, 2.0f) - 1.0f));
    float r = 0.0f, g = 0.0f, b = 0.0f;
    // Hue -60 becomes 300, so hp is 5 and x equals c: red and blue full, magenta. A tiny negative
    // hue can round to 360, making hp 6; default takes that too, and x = 0 yields red.
    switch (static_cast<int>(hp)) {
        case 0: r = c; g = x; break;
        case 1: r = x; g = c; break;
        case 2: g = c; b = x; break;
        case 3: g = x; b = c; break;
        case 4: r = x; b = c; break;
        default: r = c; b = x; break;
    }
    const float m = v - c;
    return Color{r + m, g + m, b + m, 1.0f};
}

// Greys have d = 0 and keep hue 0; black also gets saturation 0 instead of a division by zero.
Vector3 rgbToHsv(const Vector3& rgb) {
    const float mx = std::fmax(rgb.x, std::fmax(rgb.y, rgb.z));
    const float mn = std::fmin(rgb.x, std::fmin(rgb.y, rgb.z));
    const float d = mx - mn;
    float h = 0.0f;
    if (d > 0.0f) {
        if (mx == rgb.x) h = 60.0f * std::fmod((rgb.y - rgb.z) / d, 6.0f);
        else if (mx == rgb.y) h = 60.0f * ((rgb.z - rgb.x) / d + 2.0f);
        else h = 60.0f * ((rgb.x - rgb.y) / d + 4.0f);
    }
    // Only the red branch goes negative: (1, 0, 0.5) gives -30, which becomes 330.
    if (h < 0.0f) h += 360.0f;
    return Vector3{h, mx > 0.0f ? d / mx : 0.0f, mx};
}

}  // namespace vt::math
