#pragma once
// Maths on GLM in the game's conventions: y up, ground on x-z, left-handed, angles in degrees,
// Euler angles composed z, then x, then y and read back in 0..360.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace vt {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Color = glm::vec4;  // r, g, b, a in 0..1

namespace math {

constexpr float PI = 3.14159265358979f;
constexpr float DEG2RAD = PI / 180.0f;
constexpr float RAD2DEG = 180.0f / PI;

// |a-b| < max(1e-6 * max(|a|,|b|), 8 * denorm_min)
bool approximately(float a, float b);
float clamp(float v, float lo, float hi);
float clamp01(float v);
float lerp(float a, float b, float t);  // t clamped to 0..1
float inverseLerp(float a, float b, float v);
float moveTowards(float current, float target, float maxDelta);
Vector3 moveTowards(const Vector3& current, const Vector3& target, float maxDelta);
Vector3 lerp(const Vector3& a, const Vector3& b, float t);  // t clamped
float repeat(float t, float length);
float deltaAngle(float current, float target);  // shortest signed difference in degrees, -180..180
float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);
float magnitude(const Vector3& v);
Vector3 normalized(const Vector3& v);  // zero vector when the length is at or below 1e-5
float distance(const Vector3& a, const Vector3& b);
float angle(const Vector3& from, const Vector3& to);  // unsigned, degrees

const Quaternion IDENTITY{1.0f, 0.0f, 0.0f, 0.0f};
Quaternion euler(const Vector3& degrees);  // rotate about z, then x, then y
inline Quaternion euler(float x, float y, float z) { return euler(Vector3{x, y, z}); }
Vector3 eulerAngles(const Quaternion& q);  // each component in [0, 360)
Quaternion angleAxis(float degrees, const Vector3& axis);
// Rotation whose +z looks along forward with +y as close to up as possible; identity for a zero forward.
Quaternion lookRotation(const Vector3& forward, const Vector3& up = Vector3{0, 1, 0});
Quaternion slerp(const Quaternion& a, const Quaternion& b, float t);  // t clamped
float angle(const Quaternion& a, const Quaternion& b);                // degrees
Vector3 rotate(const Quaternion& q, const Vector3& v);

// The six-sector conversion; hue in degrees (wrapped into 0..360), saturation and value in 0..1, alpha 1.
Color hsvToRgb(float hueDegrees, float s, float v);
// Of an RGB triple in 0..1: hue in degrees 0..360, saturation and value in 0..1.
Vector3 rgbToHsv(const Vector3& rgb);

}  // namespace math
}  // namespace vt
