// Small things floating on the sea, seen from above: boats, barrels, crates, buoys, logs and a ship.
// Their colours follow the break colour of each kind so the debris matches the object.
#include "catalog.h"
#include "image.h"
#include "noise.h"

namespace vt::assetgen {
namespace {

constexpr int STUFF_SIZE = 128;
using Sdf = std::function<float(V2)>;

// One painted layer. The sdf is negative inside the shape and positive outside, which the foam,
// inset and max() clipping below all rely on.
struct Part {
    Sdf sdf;
    Rgba colour;
    // Thin or small details pass a smaller value, such as 0.02 for a mast, in place of this
    // default.
    float bevel = 0.08f;
};

// Paints parts in order over a soft shadow and a thin ring of foam around the first part (the hull).
Image renderParts(const std::vector<Part>& parts, bool foam = true) {
    Image image(STUFF_SIZE, STUFF_SIZE);
    shade(image, 2, [&](V2 p, float px) {
        // The list must not be empty. Foam and shadow follow this part alone, so a later part that
        // reaches past it gets neither.
        const Sdf& hull = parts.front().sdf;
        Rgba c = TRANSPARENT;
        if (foam) {
            float d = hull(p);
            // A bell curve that peaks 0.03 outside the hull edge: at d = 0.03 it is 1, at d = 0.1
            // it has dropped to exp(-4), about 0.02. The noise scales it between 0.6 and 1 so the
            // foam looks uneven.
            float ring = std::exp(-std::pow((d - 0.03f) / 0.035f, 2.0f)) * (0.6f + 0.4f * fbm(p.x * 8, p.y * 8, 0, 9u, 3));
            c = over(rgb(1, 1, 1, 0.45f * ring), c);
        }
        // Drawn after the foam so it darkens it, and before the parts so they cover it.
        c = dropShadow(c, hull, p, 0.07f, 0.3f);
        for (const auto& part : parts) c = fillShaded(c, part.sdf, p, part.colour, px, part.bevel);
        return c;
    });
    return image;
}

Sdf boatHull(float length, float width, float bowSharpness = 0.5f) {
    // Pointed at +y, rounded stern at -y.
    return [=](V2 p) {
        float taper = 1.0f - bowSharpness * smoothstep(-0.2f * length, length, p.y);
        return sdEllipse({p.x / std::max(taper, 0.05f), p.y}, {width, length});
    };
}
// Moves a shape to `by` and turns it about its own centre, by mapping the point back into the
// shape's frame. The shift itself is not turned, so a fitting on a turned hull needs its position
// rotated by the hull's angle as well as the turn.
Sdf offset(Sdf s, V2 by, float turnDeg = 0.0f) {
    return [=](V2 p) { return s(rotate(p - by, -turnDeg * PI / 180.0f)); };
}
// Adding to the distance pulls the edge inwards. An amount larger than the shape's depth leaves
// nothing inside.
Sdf inset(Sdf s, float amount) {
    return [=](V2 p) { return s(p) + amount; };
}
Sdf box(V2 half, float round = 0.02f) {
    return [=](V2 p) { return sdBox(p, half, round); };
}
Sdf circle(float r) {
    return [=](V2 p) { return sdCircle(p, r); };
}
// The radius is that of the ring's middle line and width is half its thickness: (0.34, 0.13)
// covers 0.21 to 0.47.
Sdf ringShape(float r, float width) {
    return [=](V2 p) { return std::fabs(sdCircle(p, r)) - width; };
}
Sdf stripes(Sdf s, float period, float width, bool alongX) {
    return [=](V2 p) {
        // Adding 100 periods keeps fmod's input positive for the small negative coordinates left
        // of or below the centre; otherwise its result would change sign there.
        float u = alongX ? p.x : p.y;
        float m = std::fabs(std::fmod(u + 100.0f * period, period) - period * 0.5f) - width;
        return std::max(s(p), m);
    };
}

Image sailboat(Rgba hull, Rgba deck, Rgba sail) {
    Sdf h = offset(boatHull(0.78f, 0.3f), {0, -0.05f}, -20);
    std::vector<V2> sailPoly{{0.0f, 0.36f}, {0.16f, -0.3f}, {0.0f, -0.34f}};
    Sdf s = offset([=](V2 p) { return sdPolygon(p, sailPoly); }, {0.03f, 0.02f}, -20);
    // Sits on the sail polygon's first corner, turned by the same -20 degrees. A circle needs no
    // turn of its own, only a turned position.
    Sdf mast = offset(circle(0.035f), rotate({0.0f, 0.36f}, -20 * PI / 180));
    return renderParts({{h, hull}, {inset(h, 0.1f), deck, 0.04f}, {s, sail, 0.05f}, {mast, hex(0x6a4a2a), 0.02f}});
}

Image motorboat(Rgba hull, Rgba deck, Rgba cabin) {
    Sdf h = offset(boatHull(0.75f, 0.32f, 0.65f), {0, 0}, 30);
    // Cabin and window get their turn here; the second offset below only shifts them, so the angle
    // is not applied twice.
    Sdf c = offset(box({0.17f, 0.18f}, 0.06f), {0, 0}, 30);
    Sdf w = offset(box({0.15f, 0.05f}, 0.02f), {0.0f, 0.0f}, 30);
    return renderParts({{h, hull}, {inset(h, 0.05f), deck, 0.04f},
                        {offset(c, rotate({0.0f, -0.1f}, 30 * PI / 180)), cabin},
                        {offset(w, rotate({0.0f, 0.02f}, 30 * PI / 180)), hex(0x30506a)}});
}

Image rowboat(Rgba wood) {
    Sdf h = offset(boatHull(0.7f, 0.34f, 0.35f), {0, 0}, 55);
    Rgba dark = scaled(wood, 0.7f);
    auto seat = [&](float y) { return offset(box({0.28f, 0.05f}, 0.01f), rotate({0.0f, y}, 55 * PI / 180), 55); };
    // The long side runs across the boat, 10 degrees off square. Its half length of 0.55 exceeds
    // the hull's 0.34, so the oar sticks out on both sides.
    Sdf oar1 = offset(box({0.55f, 0.025f}, 0.02f), rotate({0.0f, 0.05f}, 55 * PI / 180), 55 + 10);
    return renderParts({{h, wood}, {inset(h, 0.06f), dark, 0.04f}, {seat(-0.3f), wood}, {seat(0.1f), wood},
                        {oar1, scaled(wood, 1.15f), 0.02f}});
}

Image yacht(Rgba hull, Rgba deck) {
    Sdf h = offset(boatHull(0.85f, 0.3f, 0.7f), {0, 0}, -45);
    // Turns a place along the keel into image coordinates; positive y is towards the bow.
    auto at = [](float y) { return rotate({0.0f, y}, -45 * PI / 180); };
    return renderParts({{h, hull}, {inset(h, 0.05f), deck, 0.04f},
                        {offset(box({0.16f, 0.26f}, 0.08f), at(-0.15f), -45), hex(0xf4f6f8)},
                        {offset(box({0.12f, 0.12f}, 0.05f), at(-0.1f), -45), hex(0x3a5a78)},
                        {offset(circle(0.07f), at(0.35f), 0), hex(0xd0d4d8)}});
}

Image raft(Rgba wood) {
    std::vector<Part> parts;
    Sdf base = offset(box({0.5f, 0.5f}, 0.04f), {0, 0}, 15);
    parts.push_back({base, scaled(wood, 0.8f)});
    for (int i = 0; i < 5; ++i) {
        // Centres run from -0.4 to 0.4. Each log is 0.17 wide at a spacing of 0.2, so 0.03 of the
        // darker base shows between them.
        float x = -0.4f + 0.2f * i;
        parts.push_back({offset(box({0.085f, 0.52f}, 0.05f), rotate({x, 0.0f}, 15 * PI / 180), 15),
                         scaled(wood, 0.9f + 0.05f * (i % 3))});
    }
    // The two crossbeams come after the logs so that they lie on top.
    parts.push_back({offset(box({0.5f, 0.04f}, 0.02f), rotate({0.0f, 0.3f}, 15 * PI / 180), 15), scaled(wood, 0.7f)});
    parts.push_back({offset(box({0.5f, 0.04f}, 0.02f), rotate({0.0f, -0.3f}, 15 * PI / 180), 15), scaled(wood, 0.7f)});
    return renderParts(parts);
}

Image canoe(Rgba hull) {
    // A plain ellipse instead of boatHull, so both ends are equally pointed.
    Sdf h = offset([](V2 p) { return sdEllipse(p, {0.16f, 0.85f}); }, {0, 0}, 70);
    return renderParts({{h, hull}, {inset(h, 0.04f), scaled(hull, 0.75f), 0.03f},
                        {offset(box({0.13f, 0.03f}, 0.01f), {0, 0}, 70), hull}});
}

Image barrel(Rgba wood, Rgba band) {
    // Seen end on. The outer band reaches 0.425, just past the wood's edge at 0.42.
    Sdf b = circle(0.42f);
    return renderParts({{b, wood}, {ringShape(0.3f, 0.035f), band, 0.02f}, {ringShape(0.4f, 0.025f), band, 0.02f},
                        {circle(0.06f), scaled(wood, 0.6f), 0.03f}});
}

Image crate(Rgba wood) {
    Sdf c = offset(box({0.46f, 0.46f}, 0.03f), {0, 0}, 20);
    Rgba dark = scaled(wood, 0.75f);
    auto plank = [&](float y) { return offset(box({0.46f, 0.06f}, 0.01f), rotate({0.0f, y}, 20 * PI / 180), 20); };
    Sdf diag = [=](V2 p) {
        // Brings the point into the crate's own axes, so the brace and its clipping box can be
        // written unturned. The box trims the brace's rounded ends at 0.4.
        V2 q = rotate(p, -20 * PI / 180);
        return std::max(sdSegment(q, {-0.38f, -0.38f}, {0.38f, 0.38f}) - 0.05f, sdBox(q, {0.4f, 0.4f}));
    };
    return renderParts({{c, wood}, {inset(c, 0.07f), dark, 0.03f}, {diag, wood, 0.03f}, {plank(0.2f), wood, 0.02f},
                        {plank(-0.2f), wood, 0.02f}});
}

Image cargoShip() {
    Sdf h = offset(boatHull(0.92f, 0.3f, 0.55f), {0, 0}, 0);
    std::vector<Part> parts{{h, hex(0x5b5e63)}, {inset(h, 0.04f), hex(0x7a7d80), 0.03f}};
    const uint32_t colours[] = {0xc0392b, 0x2e6fb0, 0xd4a017, 0x2f8f5b, 0x9a4a2a, 0x3a7fa6};
    for (int i = 0; i < 6; ++i) {
        float y = -0.35f + 0.16f * i;
        parts.push_back({offset(box({0.09f, 0.06f}, 0.01f), {-0.1f, y}), hex(colours[i]), 0.02f});
        // Starting three colours further on gives the two containers of a row different colours:
        // row 0 takes entries 0 and 3, row 4 takes 4 and 1.
        parts.push_back({offset(box({0.09f, 0.06f}, 0.01f), {0.1f, y}), hex(colours[(i + 3) % 6]), 0.02f});
    }
    parts.push_back({offset(box({0.2f, 0.09f}, 0.02f), {0.0f, -0.62f}), hex(0xeceff1)});
    // Lies within the bridge's outline, so it must be added after it to be seen.
    parts.push_back({offset(box({0.16f, 0.03f}, 0.01f), {0.0f, -0.58f}), hex(0x26384a), 0.01f});
    return renderParts(parts);
}

Image tug() {
    Sdf h = offset(boatHull(0.6f, 0.36f, 0.45f), {0, 0}, -30);
    auto at = [](float y) { return rotate({0.0f, y}, -30 * PI / 180); };
    return renderParts({{h, hex(0x4a4c50)}, {inset(h, 0.05f), hex(0x6a6e72), 0.04f},
                        {offset(box({0.2f, 0.2f}, 0.05f), at(-0.05f), -30), hex(0xe8e8e4)},
                        {offset(circle(0.08f), at(-0.05f), 0), hex(0x2a2a2a)}});
}

Image drum(Rgba metal) {
    return renderParts({{circle(0.38f), metal}, {ringShape(0.3f, 0.02f), scaled(metal, 0.7f), 0.02f},
                        {ringShape(0.16f, 0.015f), scaled(metal, 0.75f), 0.02f},
                        {offset(circle(0.05f), {0.18f, 0.12f}), scaled(metal, 0.5f), 0.02f}});
}

Image lifeRing() {
    Sdf ring = ringShape(0.34f, 0.13f);
    Sdf white = [=](V2 p) {
        float a = std::atan2(p.y, p.x);
        // Four patches centred on 0, 90, 180 and 270 degrees, each 0.44 radians or about 25
        // degrees wide. The added 2 PI keeps fmod's input positive, as atan2 starts at -PI.
        float quarter = std::fabs(std::fmod(a + 2.0f * PI + PI / 4.0f, PI / 2.0f) - PI / 4.0f) - 0.22f;
        return std::max(ring(p), quarter);
    };
    return renderParts({{ring, hex(0xf07a1e)}, {white, hex(0xf6f6f0), 0.06f}, {ringShape(0.34f, 0.005f), hex(0xd0c0a0), 0.01f}});
}

Image mossyLog() {
    Sdf log = offset(box({0.7f, 0.17f}, 0.16f), {0, 0}, 25);
    Sdf moss = [=](V2 p) {
        float n = fbm(p.x * 6.0f, p.y * 6.0f, 1.0f, 77u, 3);
        // Moss grows where the noise is above 0.52 and at least 0.03 inside the log: noise 0.6
        // gives -0.08, inside; 0.5 gives 0.02, outside.
        return std::max(log(p) + 0.03f, 0.52f - n);
    };
    Sdf end = offset(circle(0.14f), rotate({0.64f, 0.0f}, 25 * PI / 180));
    return renderParts({{log, hex(0x6a4a2a)}, {stripes(inset(log, 0.02f), 0.09f, 0.012f, false), hex(0x4e341c), 0.02f},
                        {moss, hex(0x5f7a18), 0.04f}, {end, hex(0xb08a5a), 0.04f},
                        {offset(ringShape(0.07f, 0.012f), rotate({0.64f, 0.0f}, 25 * PI / 180)), hex(0x7a5a34), 0.01f}});
}

Image leafyRaft() {
    std::vector<Part> parts{{circle(0.45f), hex(0x3f7a2a)}};
    // The fixed seed repeats the same leaf angles on every run.
    Rng rng(214);
    for (int i = 0; i < 7; ++i) {
        float a = i * 2.0f * PI / 7.0f + rng.range(-0.2f, 0.2f);
        V2 at{0.28f * std::cos(a), 0.28f * std::sin(a)};
        // The leaf's long axis is y, so turning it by its angle less 90 degrees points it
        // outwards. It spans radii 0.04 to 0.52, past the 0.45 disc beneath.
        Sdf leaf = offset([](V2 p) { return sdEllipse(p, {0.1f, 0.24f}); }, at, a * 180.0f / PI - 90.0f);
        parts.push_back({leaf, hsv(100.0f + rng.range(-12.0f, 12.0f), 0.55f, 0.5f + rng.range(0.0f, 0.15f)), 0.05f});
    }
    parts.push_back({circle(0.12f), hex(0xe8d24a), 0.05f});
    return renderParts(parts);
}

Image buoy(Rgba colour) {
    return renderParts({{circle(0.36f), colour}, {ringShape(0.24f, 0.04f), hex(0xf4f4f0), 0.03f},
                        {circle(0.09f), scaled(colour, 0.6f), 0.04f}, {offset(circle(0.035f), {0, 0}), hex(0xfff6a0), 0.02f}});
}

Image beachRing() {
    Sdf ring = ringShape(0.33f, 0.15f);
    Sdf stripesSdf = [=](V2 p) {
        float a = std::atan2(p.y, p.x);
        // Six stripes, one per 60 degree sector and centred in it at 30, 90 and so on. Each is 0.4
        // radians or about 23 degrees wide, leaving about 37 degrees of blue between them.
        float sector = std::fabs(std::fmod(a + 2.0f * PI, PI / 3.0f) - PI / 6.0f) - 0.2f;
        return std::max(ring(p), sector);
    };
    return renderParts({{ring, hex(0x3fc6e0)}, {stripesSdf, hex(0xffffff), 0.06f}});
}

}  // namespace

void addSeaObjects(std::vector<Job>& jobs) {
    const Rgba white = hex(0xeef0f4), grey = hex(0xc2c6cc), wood = hex(0xa8743e);
    // Position sets the number in the file name, so inserting or moving an entry renames those
    // after it. The captures copy the colours, so the painters do not depend on this function's
    // locals.
    const std::vector<std::function<Image()>> kinds{
        [=] { return sailboat(white, hex(0xc9a46e), hex(0xfafafa)); },  // 200
        [=] { return motorboat(white, hex(0xd8dce0), hex(0xf6f6f6)); },  // 201
        [=] { return rowboat(grey); },                                   // 202
        [=] { return yacht(white, hex(0xbf9a68)); },                     // 203
        [=] { return barrel(hex(0xd04a32), hex(0x6a2a20)); },            // 204
        [=] { return crate(wood); },                                     // 205
        [=] { return barrel(hex(0xa06a3a), hex(0x4a4a4a)); },            // 206
        [=] { return raft(hex(0xc4c2c0)); },                             // 207
        [=] { return canoe(hex(0xe4e8ee)); },                            // 208
        [] { return cargoShip(); },                                      // 209
        [] { return tug(); },                                            // 210
        [=] { return drum(hex(0x72767a)); },                             // 211
        [] { return lifeRing(); },                                       // 212
        [] { return mossyLog(); },                                       // 213
        [] { return leafyRaft(); },                                      // 214
        [=] { return buoy(hex(0xe8301e)); },                             // 215
        [] { return beachRing(); },                                      // 216
    };
    for (size_t i = 0; i < kinds.size(); ++i) {
        // Index 4, the red barrel, becomes stuff/stuff_204.
        addPng(jobs, "stuff/stuff_" + std::to_string(200 + i), kinds[i]);
    }
}

}  // namespace vt::assetgen
