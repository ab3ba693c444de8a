/*
 * Renders float pictures from shader functions, adds glows to them and writes them as 8-bit PNG
 * files. The shade function overwrites the whole image, so glows have to be added after it and
 * before savePng. Inside a shader, the distance functions measure a point against a shape, and
 * fillShaded and dropShadow turn that distance into colour laid over what is already there, so a
 * shadow goes down before its shape. Colours pass between functions with straight alpha and are
 * weighted by alpha only while being summed.
 */
#include "image.h"

#include <SDL.h>
#include <SDL_image.h>

#include "platform/mathf.h"

namespace vt::assetgen {

Rgba hsv(float hueDegrees, float s, float v, float a) {
    const vt::Color c = vt::math::hsvToRgb(hueDegrees, s, v);
    return {c.r, c.g, c.b, a};
}

Rgba over(Rgba top, Rgba bottom) {
    // Half-transparent white over opaque black gives a = 0.5 + 1 * 0.5 = 1 and channels of 0.5.
    // The check below avoids dividing by zero when both layers are clear.
    float a = top.a + bottom.a * (1.0f - top.a);
    if (a <= 1e-6f) return TRANSPARENT;
    auto ch = [&](float t, float b) { return (t * top.a + b * bottom.a * (1.0f - top.a)) / a; };
    return {ch(top.r, bottom.r), ch(top.g, bottom.g), ch(top.b, bottom.b), a};
}

void shade(Image& image, int samples, const Shader& f) {
    const float px = 2.0f / static_cast<float>(image.width);
    const float inv = 1.0f / static_cast<float>(samples * samples);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    // Samples sit at the centres of their sub-cells. With width 4 and samples 2,
                    // the first is at u = 0.25 * 0.5 - 1 = -0.875. The next line subtracts from 1
                    // because row 0 is the top while v points up.
                    float u = (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / samples) * px - 1.0f;
                    float v = 1.0f - (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / samples) * px;
                    Rgba c = f({u, v}, px);
                    float ca = clamp01(c.a);
                    r += c.r * ca;
                    g += c.g * ca;
                    b += c.b * ca;
                    a += ca;
                }
            }
            Rgba& out = image.at(x, y);
            if (a <= 1e-6f) {
                out = TRANSPARENT;
            } else {
                // Colour is divided by the summed alpha and alpha by the sample count. Two opaque
                // red samples and two clear ones give pure red at alpha 0.5, with no dark fringe.
                out = {r / a, g / a, b / a, a * inv};
            }
        }
    }
}

namespace {

// Pixel centre of image coordinates p in [-1, 1]², y up.
V2 toPixel(const Image& image, V2 p) {
    return {(p.x + 1.0f) * 0.5f * image.width, (1.0f - p.y) * 0.5f * image.height};
}

void addLight(Rgba& px, Rgba colour, float k) {
    // Premultiplied sums, so light on transparent pixels reads as the light itself.
    float w = colour.a * k;
    // Alpha grows as in over, but the colours below are summed without dimming the pixel: 0.5 grey
    // that is opaque, lit by white at w = 0.25, becomes 0.75.
    float a = clamp01(px.a + w * (1.0f - px.a));
    if (a <= 1e-6f) return;
    float r = px.r * px.a + colour.r * w, g = px.g * px.a + colour.g * w, b = px.b * px.a + colour.b * w;
    px = {clamp01(r / a), clamp01(g / a), clamp01(b / a), a};
}

}  // namespace

void addGlow(Image& image, V2 centre, float radius, Rgba colour) {
    addGlowSegment(image, centre, centre, radius, colour);
}

// The end points are in image coordinates, but radius is in pixels, so distances are measured
// after toPixel.
void addGlowSegment(Image& image, V2 a, V2 b, float radius, Rgba colour) {
    V2 pa = toPixel(image, a), pb = toPixel(image, b);
    // The box reaches three radii, where the falloff is exp(-9), about 0.0001. The 0.002 cut-off
    // already ends the glow near 2.5 radii, so the box edge never shows. Clamping to the image
    // leaves the loops empty for a glow far outside.
    int x0 = std::max(0, static_cast<int>(std::floor(std::min(pa.x, pb.x) - radius * 3)));
    int x1 = std::min(image.width - 1, static_cast<int>(std::ceil(std::max(pa.x, pb.x) + radius * 3)));
    int y0 = std::max(0, static_cast<int>(std::floor(std::min(pa.y, pb.y) - radius * 3)));
    int y1 = std::min(image.height - 1, static_cast<int>(std::ceil(std::max(pa.y, pb.y) + radius * 3)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float d = sdSegment({x + 0.5f, y + 0.5f}, pa, pb);
            float k = std::exp(-(d * d) / (radius * radius));
            if (k > 0.002f) addLight(image.at(x, y), colour, k);
        }
    }
}

std::string savePng(const Image& image, const std::filesystem::path& file) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return std::string("cannot make a surface: ") + SDL_GetError();
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); };
    for (int y = 0; y < image.height; ++y) {
        auto* row = static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch;
        for (int x = 0; x < image.width; ++x) {
            const Rgba& c = image.at(x, y);
            // Such an alpha rounds to 0, so the colour is zeroed too and no invisible colour ends
            // up in the file.
            bool clear = c.a < 0.5f / 255.0f;
            row[x * 4 + 0] = clear ? 0 : byte(c.r);
            row[x * 4 + 1] = clear ? 0 : byte(c.g);
            row[x * 4 + 2] = clear ? 0 : byte(c.b);
            row[x * 4 + 3] = byte(c.a);
        }
    }
    int rc = IMG_SavePNG(surface, file.string().c_str());
    SDL_FreeSurface(surface);
    if (rc != 0) return "cannot write " + file.string() + ": " + IMG_GetError();
    return {};
}

float sdBox(V2 p, V2 halfSize, float rounding) {
    // Rounding is taken off the half size here and given back at the end, so rounded corners stay
    // within halfSize.
    V2 q{std::fabs(p.x) - halfSize.x + rounding, std::fabs(p.y) - halfSize.y + rounding};
    V2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
    return length(outside) + std::min(std::max(q.x, q.y), 0.0f) - rounding;
}

float sdSegment(V2 p, V2 a, V2 b) {
    V2 pa = p - a, ba = b - a;
    float len2 = dot(ba, ba);
    // Clamping h makes the ends round caps. A segment of zero length counts as a point, which
    // addGlow relies on.
    float h = len2 > 0.0f ? clamp01(dot(pa, ba) / len2) : 0.0f;
    return length(pa - ba * h);
}

// Needs at least three vertices, with neighbours that differ, because each edge divides by its
// squared length. Either winding works.
float sdPolygon(V2 p, const std::vector<V2>& v) {
    float d = dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        V2 e = v[j] - v[i], w = p - v[i];
        V2 b = w - e * clamp01(dot(w, e) / dot(e, e));
        d = std::min(d, dot(b, b));
        // The half-open test on y counts a vertex shared by two edges once. Each crossing flips
        // the sign, so an odd number means inside.
        bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

float sdPolyline(V2 p, const std::vector<V2>& pts) {
    // Fewer than two points leave this huge distance, so nothing is painted.
    float d = 1e9f;
    for (size_t i = 1; i < pts.size(); ++i) d = std::min(d, sdSegment(p, pts[i - 1], pts[i]));
    return d;
}

float sdEllipse(V2 p, V2 r) {
    float k0 = length({p.x / r.x, p.y / r.y});
    float k1 = length({p.x / (r.x * r.x), p.y / (r.y * r.y)});
    // At the centre k1 is 0, so the smaller radius is returned as the depth.
    return k1 > 0.0f ? k0 * (k0 - 1.0f) / k1 : -std::min(r.x, r.y);
}

Rgba fillShaded(Rgba dst, const std::function<float(V2)>& sdf, V2 p, Rgba colour, float px, float bevel) {
    float d = sdf(p);
    if (d > px) return dst;
    const float e = 0.004f;
    // The difference is not divided by the step, since only its direction is kept. Where it is
    // zero, the light term drops out.
    V2 n{sdf({p.x + e, p.y}) - sdf({p.x - e, p.y}), sdf({p.x, p.y + e}) - sdf({p.x, p.y - e})};
    float nl = length(n);
    if (nl > 0.0f) n = n * (1.0f / nl);
    float rim = 1.0f - smoothstep(0.0f, bevel, -d);  // 1 at the edge, 0 inside the bevel
    float light = dot(n, {-0.7071f, 0.7071f});       // outward normal facing the light
    // At the edge k runs from 1.33 facing the light to 0.43 facing away, and it is 1 past the
    // bevel.
    float k = 1.0f + rim * (0.45f * light - 0.12f);
    Rgba c = {clamp01(colour.r * k), clamp01(colour.g * k), clamp01(colour.b * k), colour.a};
    // Thin dark outline keeps small shapes readable on any background.
    float outline = 1.0f - smoothstep(0.0f, 1.5f * px, -d);
    c = mix(c, {colour.r * 0.35f, colour.g * 0.35f, colour.b * 0.35f, colour.a}, outline * 0.7f);
    return over(withAlpha(c, c.a * coverage(d, px)), dst);
}

Rgba dropShadow(Rgba dst, const std::function<float(V2)>& sdf, V2 p, float softness, float strength) {
    // Looking up the shape to the upper left of p moves its shadow to the lower right.
    float d = sdf({p.x - 0.04f, p.y + 0.05f});
    float a = strength * (1.0f - smoothstep(-softness, softness, d));
    return over({0.0f, 0.02f, 0.06f, a}, dst);
}

}  // namespace vt::assetgen
