// Textures of the world and the UI: ground, sea, roofs, trees, clouds, coins, drops, missile, mark.
// Tiles wrap seamlessly; anything tinted by a material colour is drawn in light greys.
#include "catalog.h"
#include "image.h"
#include "noise.h"

namespace vt::assetgen {
namespace {

using Sdf = std::function<float(V2)>;

// Tile coordinates: u, v in [0, 1) across the image so periodic noise wraps at the edges.
V2 uv(V2 p) { return {(p.x + 1.0f) * 0.5f, (p.y + 1.0f) * 0.5f}; }

// Each noise multiplier equals the period passed last (8 and 8, 4 and 4, 128 and 128). Change them
// together, or the left and right edges of the tile stop matching.
Image ground() {
    Image image(256, 256);
    shade(image, 1, [](V2 p, float) {
        V2 t = uv(p);
        float n = fbm(t.x * 8, t.y * 8, 0, 301u, 5, 8);
        float patches = fbm(t.x * 4, t.y * 4, 5, 302u, 3, 4);
        // 128 noise cells over 256 pixels make each cell two pixels wide, fine enough to read as
        // blades.
        float blades = valueNoise(t.x * 128, t.y * 128, 0, 303u, 128);
        Rgba grass = mix(hex(0x4f8f33), hex(0x7cb446), n);
        Rgba dry = mix(hex(0x8f9a48), hex(0xa8a060), n);
        // Below 0.55 the patch noise leaves pure grass, above 0.75 pure dry ground; the range
        // between blends the two.
        Rgba c = mix(grass, dry, smoothstep(0.55f, 0.75f, patches));
        c = scaled(c, 0.9f + 0.2f * blades);
        c.a = 1.0f;
        return c;
    });
    return image;
}

Image sea() {
    Image image(256, 256);
    shade(image, 1, [](V2 p, float) {
        V2 t = uv(p);
        float n = fbm(t.x * 4, t.y * 4, 0, 401u, 4, 4);
        // Warp is added to the wave's phase in whole cycles, so a value of 0.5 shifts a crest by
        // 0.8 of a wave. Its period of 8 keeps that shift equal on opposite edges.
        float warp = fbm(t.x * 8, t.y * 8, 3, 402u, 3, 8);
        // Wave crests: bands across the tile bent by noise, whole periods so the tile wraps.
        float crest = std::sin((t.y * 8.0f + warp * 1.6f) * 2.0f * PI + std::sin(t.x * 2.0f * PI * 2.0f) * 0.8f);
        // Foam needs both a wave near its peak and a high value of the broad noise, so it breaks
        // into stretches instead of lining each crest.
        float foam = smoothstep(0.82f, 0.98f, crest) * smoothstep(0.35f, 0.65f, n);
        Rgba c = mix(hex(0x1b5f9e), hex(0x2f86c4), n);
        c = mix(c, hex(0x5fb2e6), 0.35f * smoothstep(0.2f, 0.9f, crest));
        // Comes after the crest tint so that foam lies on top of it.
        c = mix(c, hex(0xe8f6ff), foam * 0.8f);
        c.a = 1.0f;
        return c;
    });
    return image;
}

// Roofs seen from above; greys so the block materials can colour them.
Image roof(int kind) {
    // Kinds 1 to 3 have their own case; 4, like any other value, falls to the default. The base
    // and parapet below are shared by them all.
    Image image(128, 128);
    shade(image, 2, [kind](V2 p, float px) {
        V2 t = uv(p);
        // The kind selects both the noise slice and the seed, so no two roofs share the same
        // grain.
        float grain = fbm(t.x * 16, t.y * 16, static_cast<float>(kind), 500u + kind, 3, 16);
        Rgba c = scaled(hex(0xa8a8a8), 0.95f + 0.05f * grain);  // parapet round the edge
        c = fill(c, sdBox(p, {0.86f, 0.86f}, 0.02f), scaled(hex(0xd8d8d8), 0.88f + 0.12f * grain), px);
        switch (kind) {
            case 1: {  // flat roof with vents and a hatch
                // The shape is passed as a function with p beside it, so it can be evaluated at
                // points other than p. The lambda must therefore work from its own q.
                c = fillShaded(c, [](V2 q) { return sdBox(q - V2{-0.4f, 0.35f}, {0.22f, 0.16f}, 0.02f); }, p, hex(0xf0f0f0), px);
                c = fillShaded(c, [](V2 q) { return sdCircle(q - V2{0.45f, -0.4f}, 0.14f); }, p, hex(0xc8c8c8), px);
                c = fillShaded(c, [](V2 q) { return sdCircle(q - V2{0.1f, -0.45f}, 0.09f); }, p, hex(0xc8c8c8), px);
                c = fillShaded(c, [](V2 q) { return sdBox(q - V2{0.35f, 0.4f}, {0.12f, 0.12f}, 0.01f); }, p, hex(0x9a9a9a), px);
                break;
            }
            case 2: {  // tiled pitched roof
                float rows = std::fmod(t.y * 10.0f, 1.0f);
                // Odd rows shift by half a tile. At t.y = 0.35 the row is 3, so t.x = 0.12 gives
                // 1.2 + 0.5 = 1.7 and a position of 0.7 within its tile.
                float cols = std::fmod(t.x * 10.0f + (static_cast<int>(t.y * 10.0f) % 2) * 0.5f, 1.0f);
                float tileShade = 0.8f + 0.2f * rows;
                // Stays at 1 across the middle of a tile and drops to 0 within 8% of either side,
                // which darkens the joints.
                float gap = smoothstep(0.0f, 0.08f, cols) * smoothstep(1.0f, 0.92f, cols);
                Rgba tiles = scaled(hex(0xe0e0e0), tileShade * (0.75f + 0.25f * gap));
                c = fill(c, sdBox(p, {0.86f, 0.86f}), tiles, px);
                c = fill(c, sdBox(p, {0.86f, 0.025f}), hex(0xa0a0a0), px);  // ridge
                break;
            }
            case 3: {  // panels in rows
                for (int i = 0; i < 3; ++i) {
                    for (int j = 0; j < 2; ++j) {
                        V2 at{-0.42f + 0.84f * j, -0.5f + 0.5f * i};
                        c = fillShaded(c, [at](V2 q) { return sdBox(q - at, {0.34f, 0.18f}, 0.01f); }, p, hex(0x6a7280), px, 0.03f);
                        // Adding 10 keeps the argument positive, since fmod takes the sign of its
                        // dividend and would misplace lines left of or below the panel's centre.
                        // The result is the distance to the nearest grid line, spaced 0.17 across
                        // and 0.12 up.
                        float grid = std::min(std::fabs(std::fmod(p.x - at.x + 10.0f, 0.17f) - 0.085f),
                                              std::fabs(std::fmod(p.y - at.y + 10.0f, 0.12f) - 0.06f));
                        if (sdBox(p - at, {0.32f, 0.16f}) < 0.0f && grid < 0.006f) c = scaled(c, 1.3f);
                    }
                }
                break;
            }
            default: {  // roof garden: planters and paths
                float plant = fbm(t.x * 12, t.y * 12, 9, 560u, 4, 12);
                Rgba green = scaled(hex(0xbcbcbc), 0.7f + 0.4f * plant);
                c = fill(c, sdBox(p, {0.78f, 0.78f}, 0.06f), green, px);
                // Two long thin boxes joined by the minimum form a cross that divides the planting
                // into four beds.
                c = fill(c, std::min(sdBox(p, {0.8f, 0.07f}), sdBox(p, {0.07f, 0.8f})), hex(0xeaeaea), px);
                c = fillShaded(c, [](V2 q) { return sdCircle(q - V2{0.42f, 0.42f}, 0.16f); }, p, scaled(hex(0xb0b0b0), 0.9f), px);
                c = fillShaded(c, [](V2 q) { return sdCircle(q - V2{-0.42f, -0.42f}, 0.2f); }, p, scaled(hex(0xa8a8a8), 0.9f), px);
                break;
            }
        }
        c.a = 1.0f;
        return c;
    });
    return image;
}

// A round leafy crown from above, light grey-green so the tree materials set the final colour.
Image treeCrown() {
    Image image(128, 128);
    shade(image, 2, [](V2 p, float px) {
        // This picture is not a tile, so the noise takes plain p coordinates and no period.
        float n = fbm(p.x * 5, p.y * 5, 0, 601u, 4);
        Sdf crown = [](V2 q) {
            // The lobe counts 7 and 13 must be whole for the outline to close where atan2 wraps.
            // The radius stays between 0.67 and 0.89, inside the image.
            float a = std::atan2(q.y, q.x);
            return length(q) - (0.78f + 0.07f * std::sin(a * 7.0f) + 0.04f * std::sin(a * 13.0f + 1.0f));
        };
        Rgba c = dropShadow(TRANSPARENT, crown, p, 0.1f, 0.3f);
        // Light comes from the upper left: (-0.5, 0.5) gives 0.6 + 0.5 * 0.6 = 0.9, and the
        // opposite point gives 0.3.
        float light = clamp01(0.6f + 0.5f * dot(p, {-0.6f, 0.6f}));
        float clumps = fbm(p.x * 10, p.y * 10, 2, 602u, 3);
        Rgba leaf = scaled(hex(0xd8e8d0), (0.6f + 0.35f * light) * (0.75f + 0.35f * clumps) * (0.9f + 0.1f * n));
        c = fill(c, crown(p), leaf, px);
        return c;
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

void add(std::vector<Job>& jobs, const std::string& path, std::function<Image()> render) {
    jobs.push_back({path, ".png", [render](const std::filesystem::path& f) { return savePng(render(), f); }});
}

}  // namespace

void addWorldTextures(std::vector<Job>& jobs) {
    add(jobs, "world/ground", ground);
    add(jobs, "world/sea", sea);
    // k is captured by value because the job runs after the loop variable is gone.
    for (int k = 1; k <= 4; ++k) add(jobs, "world/roof_" + std::to_string(k), [k] { return roof(k); });
    add(jobs, "world/tree", treeCrown);
    add(jobs, "world/cloud", cloud);
    add(jobs, "world/coin", [] { return coin(false); });
    add(jobs, "world/coin_valuable", [] { return coin(true); });
    add(jobs, "world/drop", drop);
    add(jobs, "world/missile", missile);
    add(jobs, "world/mark", markPoint);
    add(jobs, "world/particle", particle);
    add(jobs, "ui/white", whiteSquare);
    // Draws the plain coin again under its own path, so the icon and the world coin are separate
    // files.
    add(jobs, "ui/icon_coin", [] { return coin(false); });
}

}  // namespace vt::assetgen
