// The ground the match is played on: meadow tiles with patches of fields, scrub and heath, polar snow,
// the shores that give the rectangular land areas natural edges, and the frames of the moving sea.
//
// Shore pieces are laid along a land area's edges: `world/shore_N` is a straight piece, 8 units along
// the edge and SHORE_IN + SHORE_OUT across, its top row out at sea; `world/shore_corner_N` is the square
// piece round a corner whose land lies to the lower left. The waterline wanders around the area's edge
// but sits exactly on it at every piece's ends, so any pieces join.
#include "catalog.h"
#include "image.h"
#include "noise.h"
#include "scenes/world_ground.h"

namespace vt::assetgen {
namespace {

using scenes::SHORE_IN;
using scenes::SHORE_OUT;
constexpr float SHORE_ACROSS = SHORE_IN + SHORE_OUT;

constexpr int TILE = 256;
constexpr int SHORE_PX_PER_UNIT = 32;
constexpr int SEA_FRAMES = 8;
constexpr float WANDER = 0.7f;  // how far the waterline strays from the land area's edge, either way
constexpr int SEA_TILE = 512;
// The sea's usual colour, under water that covers a land tile's edge.
const Rgba SEA_MEAN = hex(0x1a5992);

// Fills every pixel from f(x, y) with x and y in [0, 1) from the top-left, one sample at each centre.
void paint(Image& image, const std::function<Rgba(float, float)>& f) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.at(x, y) = f((x + 0.5f) / image.width, (y + 0.5f) / image.height);
}

// ---- land --------------------------------------------------------------------------------------------

// Meadow at a point measured in tile widths; a period above 0 makes it tile at that many tiles.
Rgba meadow(float x, float y, int period) {
    const float big = fbm(x * 3, y * 3, 0, 311u, 4, 3 * period);
    const float mid = fbm(x * 9, y * 9, 1, 312u, 3, 9 * period);
    const float blades = valueNoise(x * 160, y * 160, 0, 313u, 160 * period);
    Rgba c = mix(hex(0x4e8c34), hex(0x6aa843), smoothstep(0.25f, 0.75f, big));
    c = mix(c, hex(0x86ab4c), 0.45f * smoothstep(0.58f, 0.8f, mid));  // sun-dried swathes
    c = mix(c, hex(0x3f7a2e), 0.35f * smoothstep(0.62f, 0.3f, mid));  // lusher hollows
    c = scaled(c, 0.92f + 0.16f * blades);
    c.a = 1.0f;
    return c;
}

// Patches lie on the meadow at any turn and size: fields, scrub and heath. Each is opaque inside an
// irregular outline and fades out over its rim, so it sits in the grass without a seam.
float outline(float x, float y, uint32_t seed) {
    const float n = fbm(x * 3.0f + 7.0f, y * 3.0f, 0, seed, 3);
    return 1.0f - smoothstep(0.3f, 0.46f, std::hypot(x - 0.5f, y - 0.5f) + 0.22f * (n - 0.5f));
}

// Fields in a patchwork, rows ploughed along each field, hedges between them.
Rgba fields(float x, float y, uint32_t seed) {
    const float gx = x * 5.0f + 10.0f, gy = y * 4.0f + 10.0f;
    const int fx = static_cast<int>(gx), fy = static_cast<int>(gy);
    const float cellX = gx - fx, cellY = gy - fy;
    const Rgba crops[5] = {hex(0xc9b45a), hex(0x98c15a), hex(0x8f6d44), hex(0xb5c865), hex(0x7fae4c)};
    const uint32_t h = hash3(fx, fy, 0, seed);
    Rgba c = crops[h % 5];
    const float rows = std::sin(((h >> 4) % 2 ? cellX : cellY) * 2.0f * PI * 7.0f);
    c = scaled(c, 0.9f + 0.1f * rows);
    const float hedge = std::min({cellX, 1.0f - cellX, cellY, 1.0f - cellY});
    c = mix(hex(0x3d6b2a), c, smoothstep(0.03f, 0.06f, hedge));
    return withAlpha(c, outline(x, y, seed));
}

// Bushes and scrub: dark clumps, each with a soft shadow to the north-west.
Rgba scrub(float x, float y, uint32_t seed) {
    const float shadow = fbm((x + 0.012f) * 18, (y + 0.016f) * 18, 0, seed, 3);
    const float bush = fbm(x * 18, y * 18, 0, seed, 3);
    const Rgba grass = meadow(x, y, 0);
    Rgba c = mix(grass, scaled(grass, 0.62f), smoothstep(0.5f, 0.6f, shadow));
    const Rgba leaf = scaled(hex(0x2f6a2a), 0.85f + 0.3f * fbm(x * 60, y * 60, 1, seed + 1u, 2));
    c = mix(c, leaf, smoothstep(0.52f, 0.58f, bush));
    return withAlpha(c, outline(x, y, seed) * (0.35f + 0.65f * smoothstep(0.45f, 0.6f, shadow)));
}

// A dry heath with grey stones.
Rgba heath(float x, float y, uint32_t seed) {
    Rgba c = scaled(hex(0xa79a5a), 0.9f + 0.2f * fbm(x * 30, y * 30, 0, seed, 2));
    const float stone = fbm(x * 24, y * 24, 3, seed + 1u, 2);
    c = mix(c, scaled(hex(0x9a9890), 0.8f + 1.5f * (stone - 0.66f)), smoothstep(0.66f, 0.69f, stone));
    return withAlpha(c, 0.85f * outline(x, y, seed));
}

Image ground() {
    Image image(TILE, TILE);
    paint(image, [](float x, float y) { return meadow(x, y, 1); });
    return image;
}

Image patchOf(int kind) {
    Image image(TILE, TILE);
    paint(image, [kind](float x, float y) {
        switch (kind) {
            case 1: return fields(x, y, 331u);
            case 2: return fields(x, y, 337u);
            case 3: return scrub(x, y, 341u);
            default: return heath(x, y, 351u);
        }
    });
    return image;
}

Rgba snowAt(float x, float y, int period) {
    const float n = fbm(x * 4, y * 4, 0, 361u, 4, 4 * period);
    const float ridges = std::sin((y * 22.0f + fbm(x * 6, y * 6, 1, 362u, 3, 6 * period) * 3.0f) * 2.0f * PI);
    Rgba c = mix(hex(0xdfe9f2), hex(0xf7fbff), n);
    c = scaled(c, 0.97f + 0.03f * ridges);
    c = mix(c, hex(0xc3d6e6), 0.3f * smoothstep(0.6f, 0.8f, fbm(x * 10, y * 10, 2, 363u, 2, 10 * period)));
    c.a = 1.0f;
    return c;
}

Image snow() {
    Image image(TILE, TILE);
    paint(image, [](float x, float y) { return snowAt(x, y, 1); });
    return image;
}

// ---- shores ------------------------------------------------------------------------------------------

// A wandering line along a piece, 0 at both ends: noise with its straight line between the ends taken off.
float pinned(float along, float length, uint32_t seed, float amplitude) {
    auto n = [&](float s) { return fbm(s * 0.9f, 0.5f, 0.0f, seed, 3) - 0.5f; };
    const float t = along / length;
    return amplitude * 2.0f * (n(along) - mix(n(0.0f), n(length), t));
}

// What a shore looks like at `out` units beyond the land area's edge (negative on the land), `along`
// units along it.
struct Shore {
    uint32_t seed;
    float length;  // units along the piece

    // insideLand: the point lies on the land area's own tiles, which must not show through the water.
    Rgba operator()(float along, float out, bool insideLand) const {
        const float waterline = pinned(along, length, seed, WANDER);
        const float beach = 0.34f + pinned(along, length, seed + 7u, 0.1f);
        const float e = out - waterline;  // > 0 at sea
        const float grain = valueNoise(along * 48.0f, out * 48.0f, 0, seed + 11u);
        if (e > 0.0f) {
            // Shallow water fading into the sea, a line of surf and a fainter wave further out.
            const float depth = 1.0f - smoothstep(0.0f, 1.8f, e);
            Rgba c = withAlpha(mix(hex(0x2f8fb8), hex(0x5ec9c9), depth), 0.8f * depth * depth);
            const float broken = fbm(along * 3.0f, out * 3.0f, 1, seed + 13u, 3);
            const float surf = 1.0f - smoothstep(0.04f, 0.12f + 0.06f * broken, e);
            const float wave = std::exp(-std::pow((e - 0.38f - 0.12f * broken) / 0.04f, 2.0f)) * smoothstep(0.45f, 0.7f, broken);
            if (insideLand) c = over(c, SEA_MEAN);
            c = over(rgb(0.95f, 0.98f, 1.0f, 0.9f * surf), c);
            return over(rgb(0.9f, 0.96f, 1.0f, 0.45f * wave), c);
        }
        if (e > -beach) {
            Rgba sand = mix(hex(0xe9d6a0), hex(0xdcc489), grain);
            return mix(sand, hex(0xbfa36c), 1.0f - smoothstep(0.0f, 0.07f, -e));  // wet at the water
        }
        // Grass: opaque where the land area's own tiles stop, fading into them further in.
        Rgba c = meadow(along / 8.0f, out / 8.0f, 0);
        c = mix(c, scaled(c, 0.72f), 1.0f - smoothstep(0.0f, 0.06f, -e - beach));  // the edge of the turf
        return withAlpha(c, smoothstep(-0.3f, 0.0f, out));
    }
};

constexpr int SHORE_W = 8 * SHORE_PX_PER_UNIT;
const int SHORE_H = static_cast<int>(SHORE_ACROSS * SHORE_PX_PER_UNIT);

Image shore(int variant) {
    Image image(SHORE_W, SHORE_H);
    const Shore look{370u + 10u * variant, 8.0f};
    paint(image, [&](float x, float y) {
        const float out = SHORE_OUT - y * SHORE_ACROSS;
        return look(x * 8.0f, out, out < 0.0f);
    });
    return image;
}

// The corner piece: the land area's corner SHORE_IN from the lower-left, rounded with that radius.
Image shoreCorner(int variant) {
    Image image(SHORE_H, SHORE_H);
    const float arc = SHORE_IN * PI / 2.0f;  // units along the rounded corner
    const Shore look{470u + 10u * variant, arc};
    paint(image, [&](float x, float y) {
        const float px = x * SHORE_ACROSS, pz = (1.0f - y) * SHORE_ACROSS;  // from the corner's centre of rounding
        const float angle = std::atan2(px, pz);  // 0 on the west side, pi/2 on the south side
        return look(arc - angle * SHORE_IN, std::hypot(px, pz) - SHORE_IN, px < SHORE_IN && pz < SHORE_IN);
    });
    return image;
}

// The polar shore: a low ice cliff, and a few floes in cold water that thin out away from it.
Image iceShore(int variant) {
    Image image(SHORE_W, SHORE_H);
    const uint32_t seed = 381u + 10u * variant;
    paint(image, [seed](float x, float y) {
        const float along = x * 8.0f, out = SHORE_OUT - y * SHORE_ACROSS;
        const float e = out - pinned(along, 8.0f, seed, 0.5f);
        if (e <= 0.0f) {
            Rgba c = snowAt(along / 8.0f, out / 8.0f, 0);
            c = mix(c, hex(0x9cc3dc), 1.0f - smoothstep(0.0f, 0.08f, -e));  // the cliff's blue face
            return withAlpha(c, smoothstep(-0.3f, 0.0f, out));
        }
        const float depth = 1.0f - smoothstep(0.0f, 1.8f, e);
        Rgba c = withAlpha(hex(0x8fc6dd), 0.7f * depth * depth);
        if (out < 0.0f) c = over(c, SEA_MEAN);
        const float floe = fbm(along * 3.5f, out * 3.5f, 0, seed + 1u, 3) - 0.12f * e;
        c = over(rgb(0.1f, 0.2f, 0.3f, 0.3f * smoothstep(0.56f, 0.6f, floe + 0.015f)), c);  // each floe's waterline
        c = over(withAlpha(scaled(hex(0xeef6fb), 0.9f + 0.1f * depth), smoothstep(0.6f, 0.62f, floe)), c);
        return over(rgb(0.1f, 0.2f, 0.3f, 0.35f * (1.0f - smoothstep(0.0f, 0.1f, e))), c);
    });
    return image;
}

// ---- sea ---------------------------------------------------------------------------------------------

// One frame of the sea, 16 units across: two sets of crests take turns, so the light on the water
// shifts in place and the frames loop; a few caps break where the crests meet.
Image seaFrame(int frame) {
    Image image(SEA_TILE, SEA_TILE);
    const float phase = 2.0f * PI * static_cast<float>(frame) / SEA_FRAMES;
    paint(image, [phase](float x, float y) {
        const float tone = fbm(x * 4, y * 4, 0, 401u, 4, 4);
        const float warp = fbm(x * 8, y * 8, 3, 402u, 3, 8);
        const float a = std::sin((y * 13.0f + warp * 1.6f) * 2.0f * PI + std::sin(x * 2.0f * PI * 3.0f) * 0.8f);
        const float b = std::sin((x * 5.0f + y * 9.0f + warp * 1.3f) * 2.0f * PI);
        const float crest = a * std::cos(phase) + b * std::sin(phase);
        const float caps = fbm(x * 24, y * 24, 0, 403u, 3, 24);
        Rgba c = mix(hex(0x154c82), hex(0x1f649f), tone);
        c = mix(c, hex(0x2c78b6), 0.35f * smoothstep(0.6f, 1.3f, crest));
        c = mix(c, hex(0x113c69), 0.2f * smoothstep(-0.6f, -1.3f, crest));
        c = mix(c, hex(0xcfe6f7), 0.6f * smoothstep(1.15f, 1.35f, crest) * smoothstep(0.64f, 0.72f, caps));
        c.a = 1.0f;
        return c;
    });
    return image;
}

}  // namespace

void addTerrainTextures(std::vector<Job>& jobs) {
    addPng(jobs, "world/ground", ground);
    for (int k = 1; k <= 4; ++k) addPng(jobs, "world/patch_" + std::to_string(k), [k] { return patchOf(k); });
    addPng(jobs, "world/snow", snow);
    for (int v = 1; v <= 4; ++v) addPng(jobs, "world/shore_" + std::to_string(v), [v] { return shore(v); });
    for (int v = 1; v <= 2; ++v) addPng(jobs, "world/shore_corner_" + std::to_string(v), [v] { return shoreCorner(v); });
    for (int v = 1; v <= 2; ++v) addPng(jobs, "world/ice_shore_" + std::to_string(v), [v] { return iceShore(v); });
    for (int f = 0; f < SEA_FRAMES; ++f) addPng(jobs, "world/sea_" + std::to_string(f), [f] { return seaFrame(f); });
}

}  // namespace vt::assetgen
