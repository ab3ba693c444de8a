#pragma once
// RGBA float images, signed-distance shapes and the PNG writer shared by every texture generator.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalog.h"

namespace vt::assetgen {

constexpr float PI = 3.14159265358979f;

struct V2 {
    float x = 0.0f;
    float y = 0.0f;
};
inline V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 operator*(V2 a, float s) { return {a.x * s, a.y * s}; }
inline float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline float length(V2 a) { return std::sqrt(dot(a, a)); }
inline V2 rotate(V2 p, float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}

// Straight (not premultiplied) colour.
struct Rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};
constexpr Rgba TRANSPARENT{0.0f, 0.0f, 0.0f, 0.0f};

inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
inline float smoothstep(float e0, float e1, float x) {
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
inline Rgba mix(Rgba a, Rgba b, float t) {
    return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
inline Rgba rgb(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
inline Rgba hex(uint32_t c, float a = 1.0f) {
    return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, a};
}
inline Rgba scaled(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
inline Rgba withAlpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }
Rgba hsv(float hueDegrees, float s, float v, float a = 1.0f);

// Porter-Duff "over" for straight colours.
Rgba over(Rgba top, Rgba bottom);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;

    Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
    Rgba& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgba& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Fills every pixel from f(p, px): p in [-1, 1]² with y up, px the width of one pixel in those units.
// Samples are averaged in premultiplied space, samples² per pixel.
using Shader = std::function<Rgba(V2 p, float px)>;
void shade(Image& image, int samples, const Shader& f);

// Adds light around a point (pixels of glow radius) or a segment; colours add, alpha takes the max.
void addGlow(Image& image, V2 centre, float radius, Rgba colour);
void addGlowSegment(Image& image, V2 a, V2 b, float radius, Rgba colour);

// Empty string on success, else what went wrong.
std::string savePng(const Image& image, const std::filesystem::path& file);

// The job that renders one picture and writes it as path + ".png".
inline void addPng(std::vector<Job>& jobs, const std::string& path, std::function<Image()> render) {
    jobs.push_back({path, ".png", [render](const std::filesystem::path& f) { return savePng(render(), f); }});
}

// ---- signed distances (negative inside) ----

inline float sdCircle(V2 p, float r) { return length(p) - r; }
float sdBox(V2 p, V2 halfSize, float rounding = 0.0f);
float sdSegment(V2 p, V2 a, V2 b);
float sdPolygon(V2 p, const std::vector<V2>& poly);
float sdPolyline(V2 p, const std::vector<V2>& pts);
float sdEllipse(V2 p, V2 radii);  // approximate, good near the edge
inline float opSmoothUnion(float a, float b, float k) {
    float h = clamp01(0.5f + 0.5f * (b - a) / k);
    return mix(b, a, h) - k * h * (1.0f - h);
}

// Coverage of a shape for anti-aliasing: 1 inside, 0 outside, a one-pixel ramp at the edge.
inline float coverage(float d, float px) { return clamp01(0.5f - d / px); }

// Paints colour over dst where the shape d covers.
inline Rgba fill(Rgba dst, float d, Rgba colour, float px) {
    return over(withAlpha(colour, colour.a * coverage(d, px)), dst);
}

// A raised look for flat shapes: lit from the upper left, darker rim and a thin outline.
Rgba fillShaded(Rgba dst, const std::function<float(V2)>& sdf, V2 p, Rgba colour, float px, float bevel = 0.08f);

// A soft shadow under a shape, offset down and right.
Rgba dropShadow(Rgba dst, const std::function<float(V2)>& sdf, V2 p, float softness = 0.08f, float strength = 0.35f);

}  // namespace vt::assetgen
