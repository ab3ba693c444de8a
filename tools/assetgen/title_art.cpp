// The title menu's art: the world seen from high above (sea, islands with beaches, forests and towns,
// clouds and a few far storms), darkened toward the edges so the menu reads over it, and the big storm
// that spins over it.
#include "catalog.h"
#include "image.h"
#include "noise.h"

namespace vt::assetgen {
namespace {

constexpr int WORLD_W = 800;
constexpr int WORLD_H = 450;
constexpr float ASPECT = static_cast<float>(WORLD_W) / WORLD_H;  // q.x spans ±ASPECT, q.y ±1
constexpr uint32_t SEED = 0x7e11a;
constexpr float COAST = 0.55f;

// Land height in [0, 1]: more land toward the left and right edges, open sea in the middle.
float height(V2 q) {
    float h = fbm(q.x * 1.1f + 10.0f, q.y * 1.1f + 3.0f, 0.5f, SEED, 5);
    return h + 0.2f * smoothstep(0.7f, 1.6f, std::fabs(q.x)) - 0.07f;
}

float cloudDensity(V2 q) { return smoothstep(0.58f, 0.78f, fbm(q.x * 1.8f + 40.0f, q.y * 2.4f, 2.0f, SEED + 7u, 5)); }

Rgba sea(V2 q, float h) {
    float waves = fbm(q.x * 14.0f, q.y * 14.0f, 1.0f, SEED + 3u, 3);
    Rgba c = mix(hex(0x0f3f73), hex(0x1b5f9e), smoothstep(0.2f, 0.5f, h) * 0.8f + 0.2f * waves);
    c = mix(c, hex(0x2f86c4), smoothstep(COAST - 0.06f, COAST, h));
    return mix(c, hex(0xe8f6ff), 0.7f * smoothstep(COAST - 0.008f, COAST, h));  // surf on the shore
}

// Blocks of a town on a grid: roofs of a few colours with streets between, on flat land only.
Rgba town(Rgba ground, V2 q, float h, float px) {
    const float spread = fbm(q.x * 4.0f, q.y * 4.0f, 5.0f, SEED + 11u, 3) - 2.5f * std::max(0.0f, h - 0.62f);
    if (spread < 0.6f) return ground;
    constexpr float CELL = 0.022f;
    const float gx = std::floor(q.x / CELL), gy = std::floor(q.y / CELL);
    const V2 local{q.x - (gx + 0.5f) * CELL, q.y - (gy + 0.5f) * CELL};
    const int ix = static_cast<int>(gx), iy = static_cast<int>(gy);
    const Rgba street = hex(0x6d6a66);
    Rgba c = mix(ground, street, 0.55f);
    // Fewer blocks toward the town's edge; the gaps are squares and parks.
    if (hashUnit(ix, iy, 0, SEED) < 0.3f + 4.0f * (0.66f - spread)) return mix(ground, street, 0.2f);
    const Rgba roofs[4] = {hex(0xcfc8bb), hex(0xb35a3c), hex(0x8c9aa8), hex(0xe3d9c2)};
    const Rgba roof = roofs[hash3(ix, iy, 1, SEED) % 4];
    const float half = CELL * (0.3f + 0.12f * hashUnit(ix, iy, 2, SEED));
    c = fill(c, sdBox(local - V2{0.004f, -0.004f}, {half, half}), hex(0x1e1e22, 0.6f), px);  // shadow
    return fill(c, sdBox(local, {half, half}, 0.002f), roof, px);
}

Rgba land(V2 q, float h, float px) {
    const float n = fbm(q.x * 9.0f, q.y * 9.0f, 3.0f, SEED + 5u, 4);
    Rgba c = mix(hex(0x4f8f33), hex(0x7cb446), n);
    c = mix(c, hex(0x2f6b2a), smoothstep(0.62f, 0.72f, h + 0.1f * n));  // forest
    c = mix(c, hex(0x8a7f5a), smoothstep(0.76f, 0.84f, h));             // hills
    c = mix(c, hex(0xb9b4aa), smoothstep(0.84f, 0.9f, h));              // rock
    c = mix(hex(0xdccb8f), c, smoothstep(COAST + 0.004f, COAST + 0.016f, h));  // beach
    return town(c, q, h, px);
}

// A far storm seen from above: three spiral arms round a dark eye.
Rgba farStorm(Rgba dst, V2 q, V2 centre, float radius, float turn) {
    V2 d = (q - centre) * (1.0f / radius);
    float r = length(d);
    if (r > 1.0f) return dst;
    float spin = std::atan2(d.y, d.x) + turn + 2.6f * std::log(std::max(r, 0.01f));
    float arms = 0.5f + 0.5f * std::cos(3.0f * spin);
    float body = smoothstep(1.0f, 0.45f, r) * (0.45f + 0.55f * arms);
    Rgba c = over(withAlpha(mix(hex(0xaebdd0), hex(0xffffff), arms), body * 0.85f), dst);
    return mix(c, hex(0x3a4a5e), smoothstep(0.12f, 0.06f, r));
}

Image titleWorld() {
    Image image(WORLD_W, WORLD_H);
    shade(image, 2, [](V2 p, float px) {
        // The shader's y runs from 1 down by the image's height in x units; centre it and scale to ±1.
        const V2 q{p.x * ASPECT, (p.y - (1.0f - 1.0f / ASPECT)) * ASPECT};
        px *= ASPECT;
        const float h = height(q);
        Rgba c = h < COAST ? sea(q, h) : land(q, h, px);
        // Cloud shadows fall a little south-east of their clouds.
        c = scaled(c, 1.0f - 0.28f * cloudDensity(q + V2{-0.05f, 0.06f}));
        c = farStorm(c, q, {-0.35f, 0.05f}, 0.13f, 0.0f);
        c = farStorm(c, q, {0.62f, 0.55f}, 0.1f, 1.7f);
        c = mix(c, hex(0xf4f7fb), 0.92f * cloudDensity(q));
        // Darker toward the edges and under the top row of the menu, so its widgets stand out.
        const float edge = length(V2{q.x / ASPECT, q.y});
        c = scaled(c, (1.0f - 0.5f * smoothstep(0.55f, 1.35f, edge)) * (1.0f - 0.25f * smoothstep(0.6f, 1.0f, q.y)));
        return withAlpha(c, 1.0f);
    });
    return image;
}

// The title storm: a wide vortex with a clear eye, soft at its rim so the world shows through there.
Image titleStorm() {
    Image image(384, 384);
    shade(image, 2, [](V2 p, float) {
        const float r = length(p);
        if (r > 1.0f) return TRANSPARENT;
        const float lr = std::log(std::max(r, 0.004f));
        const float spin = std::atan2(p.y, p.x) + 2.3f * lr;
        const float warp = fbm(std::cos(spin) * 1.5f + 2.0f, std::sin(spin) * 1.5f, lr, SEED + 21u, 3) - 0.5f;
        const float arms = std::pow(0.5f + 0.5f * std::cos(3.0f * spin + 4.0f * warp), 1.6f);
        const float detail = fbm(p.x * 6.0f, p.y * 6.0f, lr * 2.0f, SEED + 23u, 4);
        Rgba c = mix(hex(0x3e5270), hex(0xf4f8ff), clamp01(arms * (0.6f + 0.6f * detail)));
        c = mix(c, hex(0xffffff), smoothstep(0.2f, 0.12f, r) * smoothstep(0.06f, 0.11f, r));  // the eye wall
        c = mix(c, hex(0x1c2a3d), smoothstep(0.08f, 0.04f, r));                              // the eye
        const float body = smoothstep(1.0f, 0.6f, r) * (0.5f + 0.5f * arms) + smoothstep(0.7f, 0.3f, r);
        return withAlpha(c, clamp01(body));
    });
    return image;
}

}  // namespace

void addTitleArt(std::vector<Job>& jobs) {
    addPng(jobs, "ui/title_world", titleWorld);
    addPng(jobs, "ui/title_storm", titleStorm);
}

}  // namespace vt::assetgen
