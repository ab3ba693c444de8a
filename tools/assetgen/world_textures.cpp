// Textures of the things on the map and a few of the UI: roofs, trees, clouds, coins, drops, missile,
// mark. Anything tinted by a material colour is drawn in light greys.
#include "catalog.h"
#include "image.h"
#include "noise.h"

namespace vt::assetgen {
namespace {

using Sdf = std::function<float(V2)>;

// Tile coordinates: u, v in [0, 1) across the image so periodic noise wraps at the edges.
V2 uv(V2 p) { return {(p.x + 1.0f) * 0.5f, (p.y + 1.0f) * 0.5f}; }

// Roofs seen from above, drawn bold so they read at a dozen pixels across; greys so the block materials
// colour them. On a box's top the picture's top edge is the south side and the sun stands south-east,
// so faces and lit sides turn towards the lower right here.
constexpr V2 ROOF_SUN{0.53f, 0.85f};

Rgba parapet(V2 p, float px, float grain, Rgba inner) {
    Rgba c = scaled(hex(0xb4b4b4), 0.96f + 0.04f * grain);
    c = fill(c, sdBox(p, {0.8f, 0.8f}), inner, px);
    // The rim's inner edge throws a thin shadow onto the roof on the side away from the sun.
    const float lip = sdBox(p - ROOF_SUN * 0.05f, {0.8f, 0.8f});
    return mix(c, scaled(c, 0.7f), (1.0f - coverage(-lip, px)) * coverage(sdBox(p, {0.8f, 0.8f}), px));
}

// A raised block on a roof with its shadow to the north-west.
Rgba rooftopBox(Rgba c, V2 p, float px, V2 at, V2 half, float shade) {
    c = fill(c, sdBox(p - at + ROOF_SUN * 0.09f, half), withAlpha(rgb(0, 0, 0), 0.35f), px);
    return fill(c, sdBox(p - at, half, 0.01f), scaled(hex(0xf2f2f2), shade), px);
}

Image roof(int kind) {
    Image image(128, 128);
    shade(image, 2, [kind](V2 p, float px) {
        V2 t = uv(p);
        const float grain = fbm(t.x * 16, t.y * 16, static_cast<float>(kind), 500u + kind, 3, 16);
        Rgba c;
        switch (kind) {
            case 1: {  // flat roof: gravel, a stair house and two vents
                c = parapet(p, px, grain, scaled(hex(0xf0f0f0), 0.9f + 0.1f * grain));
                c = rooftopBox(c, p, px, {-0.3f, -0.25f}, {0.26f, 0.2f}, 1.0f);
                c = rooftopBox(c, p, px, {0.4f, 0.42f}, {0.1f, 0.1f}, 0.8f);
                c = fill(c, sdCircle(p - V2{0.42f, -0.35f}, 0.11f), hex(0x5a5a5a), px);
                break;
            }
            case 2: {  // gable roof: a ridge east to west, the sunny south slope bright
                const bool south = p.y > 0.0f;
                const float rows = std::fmod(std::fabs(p.y) * 7.0f, 1.0f);
                c = scaled(hex(0xf4f4f4), (south ? 1.0f : 0.7f) * (0.84f + 0.16f * smoothstep(0.0f, 0.8f, rows)));
                c = fill(c, std::fabs(p.y) - 0.035f, hex(0xf8f8f8), px);  // ridge
                break;
            }
            case 3: {  // solar panels in rows on a pale roof
                c = parapet(p, px, grain, hex(0xeeeeee));
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 2; ++j) {
                        const V2 at{-0.36f + 0.72f * j, -0.48f + 0.48f * i};
                        c = fill(c, sdBox(p - at - ROOF_SUN * 0.04f, {0.3f, 0.17f}), withAlpha(rgb(0, 0, 0), 0.3f), px);
                        const float grid = std::min(std::fabs(std::fmod(p.x - at.x + 10.15f, 0.15f) - 0.075f),
                                                    std::fabs(std::fmod(p.y - at.y + 10.17f, 0.17f) - 0.085f));
                        c = fill(c, sdBox(p - at, {0.3f, 0.17f}), grid < 0.012f ? hex(0x7d8896) : hex(0x3e4654), px);
                    }
                break;
            }
            case 4: {  // roof garden: beds, a cross of paths and round shrubs
                const float plant = fbm(t.x * 12, t.y * 12, 9, 560u, 4, 12);
                c = parapet(p, px, grain, scaled(hex(0xbcbcbc), 0.65f + 0.45f * plant));
                c = fill(c, std::min(sdBox(p, {0.8f, 0.08f}), sdBox(p, {0.08f, 0.8f})), hex(0xeeeeee), px);
                for (V2 at : {V2{0.42f, 0.42f}, V2{-0.42f, -0.42f}, V2{-0.45f, 0.4f}}) {
                    c = fill(c, sdCircle(p - at + ROOF_SUN * 0.06f, 0.19f), withAlpha(rgb(0, 0, 0), 0.35f), px);
                    c = fillShaded(c, [at](V2 q) { return sdCircle(q - at, 0.19f); }, p, hex(0x9a9a9a), px, 0.12f);
                }
                break;
            }
            default: {  // hip roof: four slopes round a short ridge, each lit by how it faces the sun
                constexpr float RIDGE = 0.35f;
                float light;
                if (p.x - RIDGE > (1.0f - RIDGE) * std::fabs(p.y)) light = 0.86f;        // east
                else if (-p.x - RIDGE > (1.0f - RIDGE) * std::fabs(p.y)) light = 0.6f;   // west
                else light = p.y > 0.0f ? 1.0f : 0.64f;                                  // south, north
                c = scaled(hex(0xf6f6f6), light * (0.93f + 0.07f * grain));
                const float hips = std::min({sdSegment(p, {-RIDGE, 0}, {RIDGE, 0}), sdSegment(p, {RIDGE, 0}, {1, 1}),
                                             sdSegment(p, {RIDGE, 0}, {1, -1}), sdSegment(p, {-RIDGE, 0}, {-1, 1}),
                                             sdSegment(p, {-RIDGE, 0}, {-1, -1})});
                c = fill(c, hips - 0.02f, hex(0xf6f6f6), px);
                break;
            }
        }
        // A dark eave round every roof parts it from its neighbours and the ground.
        c = mix(c, scaled(c, 0.45f), smoothstep(0.9f, 0.96f, std::max(std::fabs(p.x), std::fabs(p.y))));
        c.a = 1.0f;
        return c;
    });
    return image;
}

// A round leafy crown from above, light grey-green so the tree materials set the final colour. Trees
// stand at any turn, so the light is round too: bright clumps in the middle, a dark rim and a soft
// shadow all round on the ground.
Image treeCrown() {
    Image image(128, 128);
    shade(image, 2, [](V2 p, float px) {
        Sdf crown = [](V2 q) {
            float a = std::atan2(q.y, q.x);
            return length(q) - (0.74f + 0.07f * std::sin(a * 7.0f) + 0.04f * std::sin(a * 13.0f + 1.0f));
        };
        const float d = crown(p);
        Rgba c = over(rgb(0.0f, 0.03f, 0.0f, 0.45f * (1.0f - smoothstep(-0.05f, 0.2f, d))), TRANSPARENT);
        const float clumps = fbm(p.x * 7, p.y * 7, 2, 602u, 3);
        const float depth = smoothstep(0.0f, 0.5f, -d);
        Rgba leaf = scaled(hex(0xdcecd4), (0.5f + 0.4f * depth) * (0.78f + 0.4f * clumps));
        c = fill(c, d, leaf, px);
        return fill(c, std::fabs(d + 0.01f) - 0.015f, scaled(hex(0xdcecd4), 0.35f), px);
    });
    return image;
}

Image cloud() {
    Image image(256, 256);
    const std::vector<std::pair<V2, float>> puffs{{{0.0f, 0.05f}, 0.6f}, {{-0.5f, -0.08f}, 0.42f}, {{0.5f, -0.04f}, 0.44f},
                                                   {{-0.22f, 0.38f}, 0.4f}, {{0.26f, 0.36f}, 0.42f}, {{0.05f, -0.36f}, 0.4f}};
    shade(image, 1, [&](V2 p, float) {
        float density = 0.0f;
        for (const auto& [at, r] : puffs) {
            float d = length(p - at) / r;
            // Each puff adds a soft bell that has fallen to about 0.2 at its nominal radius.
            // Summing them merges neighbours without visible borders.
            density += std::exp(-d * d * 1.6f);
        }
        float n = fbm(p.x * 3 + 5, p.y * 3, 1, 701u, 5);
        density *= 0.6f + 0.8f * n;
        // The second factor brings alpha to 0 by distance 1 from the centre, so the cloud cannot
        // end in a straight cut at the image border.
        float alpha = smoothstep(0.2f, 0.8f, density) * (1.0f - smoothstep(0.85f, 1.0f, length(p)));
        float lightSide = clamp01(0.75f + 0.3f * p.y + 0.25f * (n - 0.5f));
        return rgb(lightSide, lightSide, std::min(1.0f, lightSide + 0.03f), alpha);
    });
    return image;
}

// Built from the bottom up: shadow, rim, dark ring, face, emblem, shine. The flag changes the
// colours and swaps the star for a gem.
Image coin(bool valuable) {
    Image image(128, 128);
    shade(image, 2, [valuable](V2 p, float px) {
        Sdf disc = [](V2 q) { return sdCircle(q, 0.86f); };
        Rgba c = dropShadow(TRANSPARENT, disc, p, 0.06f, 0.35f);
        Rgba rim = valuable ? hex(0xffc83a) : hex(0xe0a526);
        Rgba face = valuable ? hex(0xffe070) : hex(0xf6c945);
        c = fillShaded(c, disc, p, rim, px, 0.12f);
        // Inner face with a light sweep across it.
        float sweep = 0.85f + 0.3f * smoothstep(-0.6f, 0.8f, dot(p, {-0.6f, 0.8f}));
        // The face painted next has radius 0.64, so 0.04 of this darker disc remains visible as a
        // groove.
        c = fill(c, sdCircle(p, 0.68f), scaled(hex(0xb07a14), 1.0f), px);
        c = fill(c, sdCircle(p, 0.64f), scaled(face, sweep), px);
        // Embossed star (a gem on the valuable coin).
        std::vector<V2> star;
        for (int i = 0; i < 10; ++i) {
            // Ten points 36 degrees apart, starting straight up, alternate between radius 0.46 and
            // 0.2 to give five tips.
            float a = PI / 2.0f + i * PI / 5.0f, r = (i % 2) ? 0.2f : 0.46f;
            star.push_back({r * std::cos(a), r * std::sin(a) - 0.02f});
        }
        Sdf starSdf = [star](V2 q) { return sdPolygon(q, star); };
        if (valuable) {
            Sdf gem = [](V2 q) { return sdPolygon(q, {{0.0f, 0.42f}, {0.34f, 0.05f}, {0.0f, -0.42f}, {-0.34f, 0.05f}}); };
            c = fillShaded(c, gem, p, hex(0xe8304a), px, 0.14f);
            // A translucent triangle over the gem's upper right quarter reads as a lit facet.
            c = fill(c, sdPolygon(p, {{0.0f, 0.42f}, {0.34f, 0.05f}, {0.0f, 0.05f}}), hex(0xff8090, 0.6f), px);
        } else {
            c = fillShaded(c, starSdf, p, hex(0xffe27a), px, 0.1f);
        }
        // Shine on the upper left.
        float shine = std::exp(-std::pow(length(p - V2{-0.35f, 0.42f}) / 0.16f, 2.0f));
        // Multiplying by the disc's coverage keeps the shine from spilling over the rim onto the
        // shadow.
        c = over(rgb(1, 1, 0.95f, 0.6f * shine * coverage(sdCircle(p, 0.86f), px)), c);
        return c;
    });
    return image;
}

// White and grey so the drop materials tint it red, green or blue.
Image drop() {
    Image image(128, 128);
    shade(image, 2, [](V2 p, float px) {
        Sdf body = [](V2 q) { return opSmoothUnion(sdCircle(q - V2{0.0f, -0.2f}, 0.6f),
                                                   sdPolygon(q, {{0.0f, 0.9f}, {-0.42f, 0.0f}, {0.42f, 0.0f}}), 0.2f); };
        Rgba c = dropShadow(TRANSPARENT, body, p, 0.08f, 0.3f);
        float d = body(p);
        // Grows from 0 at the outline to 1 at 0.45 inside it, so the middle of the drop is
        // brighter.
        float depth = smoothstep(0.0f, 0.45f, -d);
        float light = clamp01(0.55f + 0.45f * dot(p - V2{0.0f, -0.2f}, {-0.6f, 0.7f}));
        // The weights add up to 1, so brightness runs from 0.55 to 1 and never overflows.
        Rgba base = scaled(rgb(1, 1, 1), 0.55f + 0.35f * light + 0.1f * depth);
        c = fill(c, d, base, px);
        float highlight = std::exp(-std::pow(length(p - V2{-0.22f, 0.05f}) / 0.14f, 2.0f));
        // Peaks 0.06 inside the outline and acts only below y = -0.3, growing towards the bottom;
        // at y = -0.7 its factor is 0.4.
        float rimLight = std::exp(-std::pow((d + 0.06f) / 0.04f, 2.0f)) * clamp01(-p.y - 0.3f);
        c = over(rgb(1, 1, 1, clamp01(highlight + 0.5f * rimLight) * coverage(d, px)), c);
        return c;
    });
    return image;
}

Image missile() {
    Image image(128, 128);
    shade(image, 2, [](V2 p, float px) {
        Sdf body = [](V2 q) { return sdBox(q - V2{0.0f, -0.05f}, {0.12f, 0.6f}, 0.1f); };
        // Keeps the part of the ellipse above y = 0.5. The body reaches 0.55, so the two overlap
        // and leave no gap.
        Sdf nose = [](V2 q) { return std::max(sdEllipse(q - V2{0.0f, 0.5f}, {0.12f, 0.38f}), 0.5f - q.y); };
        Sdf fins = [](V2 q) {
            float f1 = sdPolygon(q, {{-0.12f, -0.3f}, {-0.36f, -0.68f}, {-0.36f, -0.8f}, {-0.12f, -0.62f}});
            // Negating x reuses the left fin's points for the right one, so both must be edited
            // alike to stay symmetric.
            float f2 = sdPolygon({-q.x, q.y}, {{-0.12f, -0.3f}, {-0.36f, -0.68f}, {-0.36f, -0.8f}, {-0.12f, -0.62f}});
            return std::min(f1, f2);
        };
        // The joined outline casts one shadow; separate shadows would darken where the parts
        // overlap.
        Sdf whole = [=](V2 q) { return std::min({body(q), nose(q), fins(q)}); };
        Rgba c = dropShadow(TRANSPARENT, whole, p, 0.06f, 0.35f);
        // Fins go first so that the body hides their roots, and the nose then covers the body's
        // top.
        c = fillShaded(c, fins, p, hex(0xc0392b), px, 0.05f);
        c = fillShaded(c, body, p, hex(0xe8eaed), px, 0.1f);
        c = fillShaded(c, nose, p, hex(0xd0402e), px, 0.1f);
        c = fill(c, std::max(body(p), std::fabs(p.y + 0.15f) - 0.04f), hex(0x2a2e34), px);  // band
        c = fill(c, sdBox(p - V2{0.0f, -0.68f}, {0.07f, 0.03f}), hex(0x50545a), px);        // nozzle
        return c;
    });
    return image;
}

// A target marker; white so the storm's colour can tint it.
Image markPoint() {
    Image image(128, 128);
    shade(image, 2, [](V2 p, float px) {
        Rgba c = TRANSPARENT;
        float r = length(p);
        c = over(rgb(1, 1, 1, 0.35f * std::exp(-std::pow((r - 0.62f) / 0.2f, 2.0f))), c);  // glow
        c = fill(c, std::fabs(r - 0.62f) - 0.07f, rgb(1, 1, 1), px);
        c = fill(c, sdCircle(p, 0.16f), rgb(1, 1, 1), px);
        float ticks = 1e9f;
        for (int i = 0; i < 4; ++i) {
            V2 dir = rotate({0.0f, 1.0f}, i * PI / 2.0f);
            // Each quarter turn adds a bar from 0.3 to 0.92 that crosses the ring at 0.62. The
            // minimum gathers all four for a single fill.
            ticks = std::min(ticks, sdSegment(p, dir * 0.3f, dir * 0.92f) - 0.045f);
        }
        c = fill(c, ticks, rgb(0.92f, 0.94f, 1.0f), px);
        return c;
    });
    return image;
}

Image particle() {
    Image image(64, 64);
    shade(image, 2, [](V2 p, float) {
        float r = length(p);
        // The bell alone would still be about 0.018 at r = 1, so the second factor takes it to 0
        // and hides the sprite's square border.
        return rgb(1, 1, 1, std::exp(-r * r * 4.0f) * (1.0f - smoothstep(0.85f, 1.0f, r)));
    });
    return image;
}

Image whiteSquare() {
    Image image(16, 16);
    // Nothing varies across the image, so the pixels are written directly without shade.
    for (auto& px : image.pixels) px = rgb(1, 1, 1);
    return image;
}

}  // namespace

void addWorldTextures(std::vector<Job>& jobs) {
    for (int k = 1; k <= 5; ++k) addPng(jobs, "world/roof_" + std::to_string(k), [k] { return roof(k); });
    addPng(jobs, "world/tree", treeCrown);
    addPng(jobs, "world/cloud", cloud);
    addPng(jobs, "world/coin", [] { return coin(false); });
    addPng(jobs, "world/coin_valuable", [] { return coin(true); });
    addPng(jobs, "world/drop", drop);
    addPng(jobs, "world/missile", missile);
    addPng(jobs, "world/mark", markPoint);
    addPng(jobs, "world/particle", particle);
    addPng(jobs, "ui/white", whiteSquare);
    addPng(jobs, "ui/icon_coin", [] { return coin(false); });
}

}  // namespace vt::assetgen
