// Storm skins: seen from above, each skin is a spiralling vortex of its own palette and shape. The
// mesh spins in play, so the arms only need to read as a spiral, not to move.
#include <array>

#include "catalog.h"
#include "image.h"
#include "noise.h"

namespace vt::assetgen {
namespace {

constexpr int SKIN_SIZE = 256;
// Alpha of the see-through twin, used while the storm hides.
constexpr float SEE_THROUGH_ALPHA = 0.28f;

struct SkinStyle {
    uint32_t core, mid, edge, arm;  // colours from the eye outward, and of the arm crests
    int arms;
    float twist;      // how tightly the logarithmic arms wind
    float sharpness;  // higher: thin arms with clear gaps
    float eye;        // radius of the calm eye
    bool stars;
    bool lightning;
    bool bands;      // concentric cloud bands over the arms
    bool rainbow;    // arm hue follows the angle
};

// Skins 1..20; skin 1 is everyone's default, a plain grey-blue storm.
constexpr std::array<SkinStyle, 20> SKINS{{
    {0xf4f8ff, 0x9fb3c8, 0x4a5d75, 0xffffff, 3, 2.6f, 2.0f, 0.08f, false, false, false, false},
    {0xe8fffb, 0x3fc9c1, 0x0d4f63, 0xb6fff6, 4, 2.2f, 2.5f, 0.07f, false, false, true, false},
    {0xfff2b0, 0xff7a1a, 0x7a1406, 0xffd060, 3, 2.9f, 2.2f, 0.09f, false, true, false, false},
    {0xffe6ff, 0xc04dd8, 0x3a0d5c, 0xff9cf5, 5, 2.0f, 3.0f, 0.06f, true, false, false, false},
    {0xf2ffd0, 0x7ddc2a, 0x1f4a0c, 0xd4ff6a, 2, 3.4f, 1.8f, 0.10f, false, true, false, false},
    {0xfffbe0, 0xf2c230, 0x7a4b06, 0xfff08a, 4, 2.4f, 2.4f, 0.07f, true, false, true, false},
    {0xeaf6ff, 0x3b7de0, 0x0a1a52, 0xa8d8ff, 3, 3.0f, 2.8f, 0.08f, true, false, false, false},
    {0xfff0f7, 0xff7fb8, 0x7a1a4f, 0xffd0e8, 6, 1.8f, 2.0f, 0.06f, false, false, true, false},
    {0xffe0e0, 0xc01030, 0x220208, 0xff6a6a, 2, 2.8f, 3.5f, 0.09f, false, true, false, false},
    {0xf0fff4, 0x2fd6a0, 0x064a3c, 0xc8ff9a, 3, 2.3f, 2.0f, 0.07f, false, false, true, false},
    {0xf4eaff, 0x6a3fd8, 0x12063a, 0xd2b8ff, 4, 2.6f, 3.2f, 0.08f, true, true, false, false},
    {0xfff1c8, 0xff6f4a, 0x4a1660, 0xffc080, 3, 2.5f, 2.2f, 0.07f, false, false, true, false},
    {0xffffff, 0xbfefff, 0x3a7fa6, 0xffffff, 5, 2.1f, 2.6f, 0.07f, true, false, false, false},
    {0xffe49a, 0xe2360c, 0x1a0602, 0xffa020, 3, 3.2f, 3.0f, 0.10f, false, true, true, false},
    {0xf8ffe8, 0x1ea860, 0x0a3020, 0xf2d050, 4, 2.7f, 2.4f, 0.08f, false, false, false, false},
    {0xf2fbff, 0x2a8fd0, 0x08305a, 0xe8fbff, 2, 2.4f, 1.6f, 0.08f, false, false, true, false},
    {0xfbe8ff, 0x9a4ae0, 0x1a0838, 0xff8ad8, 3, 2.2f, 2.8f, 0.06f, true, false, false, false},
    {0xfff2d8, 0xc89a5a, 0x503418, 0xf6dcaa, 4, 2.0f, 1.7f, 0.09f, false, false, true, false},
    {0xf0ffff, 0x20d8f0, 0x3a0850, 0xff40d0, 4, 2.9f, 3.4f, 0.07f, false, true, false, false},
    {0xffffff, 0xb0a0ff, 0x202040, 0xffffff, 6, 2.4f, 2.6f, 0.07f, true, false, false, true},
}};


// Gradient from the eye (t = 0) to the rim (t = 1) through three colours.
Rgba radialPalette(const SkinStyle& s, float t) {
    Rgba core = hex(s.core), mid = hex(s.mid), edge = hex(s.edge);
    return t < 0.45f ? mix(core, mid, smoothstep(0.0f, 0.45f, t)) : mix(mid, edge, smoothstep(0.45f, 1.0f, t));
}

Image renderVortex(const SkinStyle& s, uint32_t seed) {
    Image image(SKIN_SIZE, SKIN_SIZE);
    shade(image, 2, [&](V2 p, float) -> Rgba {
        float r = length(p);
        if (r > 1.0f) return TRANSPARENT;
        float theta = std::atan2(p.y, p.x);
        float lr = std::log(std::max(r, 0.004f));
        // Coordinates that follow the arms: spin is constant along a logarithmic spiral.
        float spin = theta + s.twist * lr;
        float cx = std::cos(spin), cy = std::sin(spin);
        float warp = fbm(cx * 1.6f + 3.0f, cy * 1.6f, lr * 1.2f, seed, 3) - 0.5f;
        float wave = 0.5f + 0.5f * std::cos(s.arms * spin + warp * 4.0f);
        float arm = std::pow(wave, s.sharpness);
        float detail = smoothstep(0.15f, 0.85f, fbm(cx * 3.0f, cy * 3.0f, lr * 2.5f + 7.0f, seed + 17u, 5));
        float streak = fbm(std::cos(theta) * 2.0f + lr * 6.0f, std::sin(theta) * 2.0f, spin * 0.5f, seed + 31u, 3);

        Rgba base = radialPalette(s, r);
        Rgba crest = s.rainbow ? hsv(theta * 180.0f / PI + r * 120.0f, 0.75f, 1.0f) : hex(s.arm);
        Rgba c = mix(scaled(base, 0.55f + 0.35f * detail), crest, clamp01(arm * (0.55f + 0.5f * detail)));
        if (s.bands) {
            float band = 0.5f + 0.5f * std::sin(lr * 9.0f + detail * 5.0f);
            c = mix(c, scaled(base, 1.15f), 0.25f * band * (1.0f - arm));
        }
        c = mix(c, scaled(c, 1.25f), 0.4f * smoothstep(0.55f, 0.8f, streak));

        // The eye: a calm, lighter centre with a bright eyewall around it.
        float eyeMask = 1.0f - smoothstep(s.eye * 0.6f, s.eye * 1.3f, r);
        float eyewall = std::exp(-std::pow((r - s.eye * 1.4f) / (s.eye * 0.6f), 2.0f));
        c = mix(c, scaled(hex(s.core), 0.8f), eyeMask * 0.7f);
        c = mix(c, hex(s.core), eyewall * 0.6f);

        float density = 0.30f + 0.70f * clamp01(arm * (0.7f + 0.6f * detail));
        float inner = 1.0f - smoothstep(0.15f, 0.55f, r);  // the centre is thick cloud
        float rim = 1.0f - smoothstep(0.78f, 0.99f, r + 0.08f * (detail - 0.5f));
        float alpha = rim * mix(density, 1.0f, inner) * (0.85f + 0.15f * detail);
        alpha *= 1.0f - 0.45f * eyeMask;  // see a little through the eye
        c.r = clamp01(c.r);
        c.g = clamp01(c.g);
        c.b = clamp01(c.b);
        c.a = clamp01(alpha);
        return c;
    });
    return image;
}

void addStars(Image& image, Rng& rng, int count, float maxRadius, Rgba tint) {
    for (int i = 0; i < count; ++i) {
        float r = std::sqrt(rng.value()) * maxRadius, a = rng.range(0.0f, 2.0f * PI);
        V2 at{r * std::cos(a), r * std::sin(a)};
        float size = rng.value() < 0.12f ? rng.range(1.4f, 2.4f) : rng.range(0.5f, 1.0f);
        Rgba c = mix(rgb(1, 1, 1), tint, rng.range(0.0f, 0.6f));
        addGlow(image, at, size, withAlpha(c, rng.range(0.6f, 1.0f)));
        if (size > 1.3f) {  // twinkle cross on the bright ones
            float len = size * 5.0f / SKIN_SIZE;
            addGlowSegment(image, {at.x - len, at.y}, {at.x + len, at.y}, 0.6f, withAlpha(c, 0.7f));
            addGlowSegment(image, {at.x, at.y - len}, {at.x, at.y + len}, 0.6f, withAlpha(c, 0.7f));
        }
    }
}

// Jagged bolts that run outward along the arms, drawn as a white core in a coloured halo.
void addLightning(Image& image, Rng& rng, const SkinStyle& s, int bolts) {
    for (int b = 0; b < bolts; ++b) {
        float r0 = rng.range(0.25f, 0.4f), r1 = rng.range(0.6f, 0.85f);
        float start = rng.range(0.0f, 2.0f * PI);
        std::vector<V2> pts;
        const int steps = 14;
        for (int i = 0; i <= steps; ++i) {
            float r = mix(r0, r1, static_cast<float>(i) / steps) + rng.range(-0.02f, 0.02f);
            float theta = start - s.twist * std::log(r) + ((i % 2) ? 0.09f : -0.09f) + rng.range(-0.06f, 0.06f);
            pts.push_back({r * std::cos(theta), r * std::sin(theta)});
        }
        Rgba halo = withAlpha(hex(s.arm), 0.55f);
        for (size_t i = 1; i < pts.size(); ++i) {
            addGlowSegment(image, pts[i - 1], pts[i], 3.2f, halo);
            addGlowSegment(image, pts[i - 1], pts[i], 0.9f, rgb(1, 1, 1, 0.95f));
        }
        // One fork from the middle.
        V2 mid = pts[steps / 2];
        V2 end = mid + rotate(pts[steps / 2 + 1] - mid, rng.range(-0.9f, 0.9f)) * 2.0f;
        if (length(end) > 0.88f) end = end * (0.88f / length(end));
        addGlowSegment(image, mid, end, 2.4f, halo);
        addGlowSegment(image, mid, end, 0.7f, rgb(1, 1, 1, 0.85f));
    }
}

Image renderSkin(int number) {
    const SkinStyle& s = SKINS[static_cast<size_t>(number - 1)];
    uint32_t seed = 0x5EED0000u + static_cast<uint32_t>(number) * 7919u;
    Image image = renderVortex(s, seed);
    Rng rng(seed);
    if (s.stars) addStars(image, rng, 70, 0.85f, hex(s.arm));
    if (s.lightning) addLightning(image, rng, s, 3);
    return image;
}

// A spiral galaxy: bright bulge, two thin star-studded arms, dust lanes beside them.
Image renderGalaxy() {
    const uint32_t seed = 0x6A1A4Eu;
    Image image(SKIN_SIZE, SKIN_SIZE);
    shade(image, 2, [&](V2 p, float) -> Rgba {
        float r = length(p);
        if (r > 1.0f) return TRANSPARENT;
        float theta = std::atan2(p.y, p.x);
        float lr = std::log(std::max(r, 0.004f));
        float spin = theta + 3.2f * lr;
        float warp = fbm(std::cos(spin) * 2.0f, std::sin(spin) * 2.0f, lr, seed, 3) - 0.5f;
        float arm = std::pow(0.5f + 0.5f * std::cos(2.0f * spin + warp * 3.0f), 5.0f);
        float dust = std::pow(0.5f + 0.5f * std::cos(2.0f * spin - 0.7f + warp * 3.0f), 14.0f);
        float clumps = fbm(p.x * 9.0f, p.y * 9.0f, 2.0f, seed + 5u, 4);
        float bulge = std::exp(-r * r / 0.035f);
        float halo = std::exp(-r * r / 0.35f);

        Rgba armColour = mix(hex(0x7fb0ff), hex(0xe0c0ff), clumps);
        Rgba c = mix(hex(0x2a1850), armColour, clamp01(arm * (0.6f + 0.8f * clumps)));
        c = mix(c, hex(0x1a0c10), dust * 0.7f * (1.0f - bulge));
        c = mix(c, hex(0xfff2c8), clamp01(bulge * 1.4f));
        float rim = 1.0f - smoothstep(0.75f, 1.0f, r);
        float alpha = rim * clamp01(0.18f * halo + 0.85f * arm * (0.5f + clumps) + bulge + 0.25f * halo);
        alpha *= 1.0f - 0.5f * dust * (1.0f - bulge);
        return {clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(alpha)};
    });
    Rng rng(seed);
    addStars(image, rng, 220, 0.9f, hex(0xa8c8ff));
    addGlow(image, {0.0f, 0.0f}, 10.0f, rgb(1.0f, 0.95f, 0.8f, 0.8f));
    return image;
}

Image seeThrough(Image image) {
    for (auto& px : image.pixels) px.a *= SEE_THROUGH_ALPHA;
    return image;
}

void addPair(std::vector<Job>& jobs, const std::string& name, std::function<Image()> render) {
    // Each job renders on its own so the pair stays independent; the render is cheap enough to do twice.
    addPng(jobs, name, render);
    jobs.push_back({name + "_st", ".png", [render](const std::filesystem::path& f) { return savePng(seeThrough(render()), f); }});
}

}  // namespace

void addStormSkins(std::vector<Job>& jobs) {
    for (int n = 1; n <= static_cast<int>(SKINS.size()); ++n)
        addPair(jobs, "vor_" + std::to_string(n), [n] { return renderSkin(n); });
    addPair(jobs, "gal_1", renderGalaxy);
}

}  // namespace vt::assetgen
