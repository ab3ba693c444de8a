// Pictures of the HUD and the menu: the faces of buttons and panels, the first-play tutorial (touch and
// desktop steering) and its mouse hint, whose four cells, left to right, are steer, clouds grow you, land
// shrinks you, hit weaker storms (the scene writes the captions under them); the steering joystick; and
// the icons of the title menu's sound and steering switches.
#include "catalog.h"
#include "image.h"

namespace vt::assetgen {
namespace {

constexpr int TUTORIAL_W = 512;
constexpr int TUTORIAL_H = 320;
constexpr float ASPECT = static_cast<float>(TUTORIAL_W) / TUTORIAL_H;  // q.x spans ±ASPECT
// Centres are 0.8 apart and a card reaches 0.36 to each side, so neighbours keep a gap of 0.08 and
// the outer cards end at 1.56, inside the panel edge at 1.58.
constexpr float CELL_X[4] = {-1.2f, -0.4f, 0.4f, 1.2f};

const Rgba CARD = hex(0x13243d, 0.92f);
const Rgba CARD_EDGE = hex(0x5b8fd6);
const Rgba STORM = hex(0xd9e4f2);
const Rgba GROW = hex(0x3ddc6a);
const Rgba SHRINK = hex(0xf0524a);

// A storm seen from above: a disc with three spiral arms and a dark eye.
Rgba storm(Rgba dst, V2 q, V2 centre, float radius, float px, float fade = 1.0f) {
    // Dividing by radius turns the disc into a unit circle, so arms and eye keep their proportions
    // at every size. The radius must not be zero.
    V2 d = (q - centre) * (1.0f / radius);
    float r = length(d);
    if (r > 1.05f) return dst;
    float theta = std::atan2(d.y, d.x);
    // The factor on theta must stay whole: atan2 jumps from π to -π on the left, and whole turns
    // of the sine hide that seam. The r term bends the arms into spirals.
    float arms = 0.5f + 0.5f * std::sin(3.0f * theta + r * 9.0f);
    float body = smoothstep(1.0f, 0.7f, r);
    Rgba c = withAlpha(scaled(STORM, 0.75f + 0.25f * arms), fade * body * (0.55f + 0.45f * arms));
    dst = over(c, dst);
    // The eye is measured on the unit circle, so its distance is multiplied by radius to return to
    // the units of px.
    return fill(dst, sdCircle(d, 0.13f) * radius, withAlpha(hex(0x33414f), fade), px);
}

// A fat arrow from a to b.
Rgba arrow(Rgba dst, V2 q, V2 a, V2 b, float width, Rgba colour, float px) {
    V2 dir = b - a;
    float len = length(dir);
    // The two ends must differ, or this divides by zero.
    dir = dir * (1.0f / len);
    V2 n{-dir.y, dir.x};
    // The head uses up 2.2 widths, so an arrow has to be longer than that. The shortest one, in
    // hitWeaker, is about 0.163 long with a head of 0.088.
    V2 neck = b - dir * (width * 2.2f);
    float shaft = sdSegment(q, a, neck) - width * 0.5f;
    float head = sdPolygon(q, {b, neck + n * (width * 1.3f), neck - n * (width * 1.3f)});
    // The minimum joins shaft and head into one shape, so a single fill leaves no blended seam
    // between them.
    return fill(dst, std::min(shaft, head), colour, px);
}

Rgba cloudShape(Rgba dst, V2 q, V2 centre, float s, float px) {
    float d = 1e9f;
    const V2 puffs[4] = {{0.0f, 0.1f}, {-0.45f, -0.05f}, {0.45f, -0.05f}, {0.0f, -0.12f}};
    const float radii[4] = {0.42f, 0.3f, 0.32f, 0.36f};
    for (int i = 0; i < 4; ++i) d = opSmoothUnion(d, sdCircle(q - centre - puffs[i] * s, radii[i] * s), 0.05f);
    return fill(dst, d, hex(0xf4f7fb, 0.95f), px);
}

// One key cap with an arrow pointing along dir.
Rgba keyCap(Rgba dst, V2 q, V2 centre, V2 dir, float px) {
    dst = fill(dst, sdBox(q - centre, {0.085f, 0.085f}, 0.025f), hex(0xe8edf4), px);
    // The absolute distance turns the box into a band 0.006 to either side of its edge.
    dst = fill(dst, std::fabs(sdBox(q - centre, {0.085f, 0.085f}, 0.025f)) - 0.006f, hex(0x7a8699), px);
    V2 n{-dir.y, dir.x};
    V2 tip = centre + dir * 0.05f, base = centre - dir * 0.035f;
    return fill(dst, sdPolygon(q, {tip, base + n * 0.045f, base - n * 0.045f}), hex(0x26364d), px);
}

Rgba steerDesktop(Rgba c, V2 q, V2 o, float px) {
    c = keyCap(c, q, o + V2{0.0f, 0.38f}, {0, 1}, px);
    c = keyCap(c, q, o + V2{-0.19f, 0.19f}, {-1, 0}, px);
    c = keyCap(c, q, o + V2{0.0f, 0.19f}, {0, -1}, px);
    c = keyCap(c, q, o + V2{0.19f, 0.19f}, {1, 0}, px);
    c = storm(c, q, o + V2{-0.08f, -0.28f}, 0.14f, px);
    return arrow(c, q, o + V2{0.02f, -0.28f}, o + V2{0.26f, -0.16f}, 0.045f, hex(0xffd54a), px);
}

Rgba steerTouch(Rgba c, V2 q, V2 o, float px) {
    V2 ring = o + V2{0.0f, 0.28f};
    c = fill(c, std::fabs(sdCircle(q - ring, 0.2f)) - 0.012f, hex(0xe8edf4, 0.9f), px);
    // The dot sits about 0.117 from the ring's centre, so with its radius of 0.07 it reaches 0.187
    // and just clears the ring's inner edge at 0.188.
    c = fill(c, sdCircle(q - ring - V2{0.1f, 0.06f}, 0.07f), hex(0xe8edf4), px);
    // A fingertip on the dot.
    c = fill(c, sdEllipse(q - ring - V2{0.14f, 0.0f}, {0.05f, 0.075f}), hex(0xf2c9a0, 0.95f), px);
    c = storm(c, q, o + V2{-0.08f, -0.28f}, 0.14f, px);
    return arrow(c, q, o + V2{0.02f, -0.28f}, o + V2{0.26f, -0.16f}, 0.045f, hex(0xffd54a), px);
}

Rgba cloudsGrow(Rgba c, V2 q, V2 o, float px) {
    c = storm(c, q, o + V2{-0.06f, -0.2f}, 0.2f, px);
    c = cloudShape(c, q, o + V2{-0.02f, 0.3f}, 0.36f, px);
    return arrow(c, q, o + V2{0.24f, -0.34f}, o + V2{0.24f, 0.02f}, 0.06f, GROW, px);
}

Rgba landShrinks(Rgba c, V2 q, V2 o, float px) {
    float land = sdBox(q - o - V2{-0.02f, 0.0f}, {0.26f, 0.36f}, 0.08f);
    c = fill(c, land, hex(0x5f9c45), px);
    c = fill(c, sdBox(q - o - V2{-0.1f, 0.18f}, {0.05f, 0.05f}), hex(0x9aa3ad), px);
    c = fill(c, sdBox(q - o - V2{0.06f, 0.24f}, {0.04f, 0.06f}), hex(0xb7bec6), px);
    // Painted after the land and buildings, because each fill covers what came before; the storm
    // is partly transparent, so they show through it.
    c = storm(c, q, o + V2{-0.06f, -0.12f}, 0.12f, px);
    return arrow(c, q, o + V2{0.24f, 0.02f}, o + V2{0.24f, -0.34f}, 0.06f, SHRINK, px);
}

Rgba hitWeaker(Rgba c, V2 q, V2 o, float px) {
    c = storm(c, q, o + V2{-0.12f, 0.08f}, 0.22f, px);
    c = storm(c, q, o + V2{0.22f, -0.22f}, 0.09f, px, 0.8f);
    // Starts inside the large storm and stops just short of the small one: its tip is about 0.094
    // from a centre whose disc has radius 0.09.
    return arrow(c, q, o + V2{0.02f, -0.06f}, o + V2{0.14f, -0.17f}, 0.04f, hex(0xffd54a), px);
}

Image tutorial(bool touch) {
    Image image(TUTORIAL_W, TUTORIAL_H);
    shade(image, 2, [touch](V2 p, float px) {
        // The shader's y runs from 1 down by the image's height in x units; centre it and scale to ±1.
        V2 q{p.x * ASPECT, (p.y - (1.0f - 1.0f / ASPECT)) * ASPECT};
        // q is p enlarged by ASPECT, so the pixel size must grow with it or edges would be blended
        // over too narrow a band.
        px *= ASPECT;
        Rgba c = fill(TRANSPARENT, sdBox(q, {ASPECT - 0.02f, 0.98f}, 0.08f), hex(0x0b1628, 0.96f), px);
        for (int i = 0; i < 4; ++i) {
            // The drawings are centred above the card's middle. The lowest one ends at y = -0.22
            // while the card runs to -0.9, which leaves the space for captions.
            V2 o{CELL_X[i], 0.2f};
            float card = sdBox(q - V2{o.x, 0.0f}, {0.36f, 0.9f}, 0.06f);
            c = fill(c, card, CARD, px);
            c = fill(c, std::fabs(card) - 0.008f, CARD_EDGE, px);
            if (i == 0) c = touch ? steerTouch(c, q, o, px) : steerDesktop(c, q, o, px);
            if (i == 1) c = cloudsGrow(c, q, o, px);
            if (i == 2) c = landShrinks(c, q, o, px);
            if (i == 3) c = hitWeaker(c, q, o, px);
        }
        return c;
    });
    return image;
}

// A mouse with its left button lit: click to close.
Image mouse() {
    Image image(64, 64);
    shade(image, 2, [](V2 p, float px) {
        float body = sdEllipse(p, {0.5f, 0.78f});
        Rgba c = fill(TRANSPARENT, body, hex(0xe8edf4), px);
        // The maximum intersects three regions: the ellipse shrunk by 0.08, the left half, and
        // everything above y = 0.05.
        c = fill(c, std::max(body + 0.08f, std::max(p.x, 0.05f - p.y)), hex(0xffd54a), px);
        c = fill(c, std::max(std::fabs(p.x) - 0.025f, -p.y), hex(0x26364d), px);
        c = fill(c, std::fabs(body) - 0.05f, hex(0x26364d), px);
        return c;
    });
    return image;
}

// ---- faces of buttons and panels, drawn sliced: their corners keep their size on any rectangle ----

constexpr int FACE_SIZE = 64;

// A button: a rounded box, white so the button's state colour tints it, with a darker lip along its
// bottom and a thin darker edge.
Image buttonFace() {
    Image image(FACE_SIZE, FACE_SIZE);
    shade(image, 3, [](V2 p, float px) {
        const float radius = 14.0f * px, lip = 4.0f * px, edge = 1.5f * px, half = 1.0f - 0.5f * px;
        const float outer = sdBox(p, {half, half}, radius);
        const float face = sdBox(p - V2{0.0f, lip * 0.5f}, {half - edge, half - edge - lip * 0.5f}, radius - edge);
        Rgba c = fill(TRANSPARENT, outer, rgb(0.42f, 0.42f, 0.42f), px);
        c = fill(c, outer + edge, rgb(0.7f, 0.7f, 0.7f), px);
        return fill(c, face, rgb(1.0f, 1.0f, 1.0f), px);
    });
    return image;
}

// A panel: a rounded box whose face is a third of white and whose rim is white, so one tint gives a
// face of the panel's colour and a rim three times as bright.
Image panelFace() {
    Image image(FACE_SIZE, FACE_SIZE);
    shade(image, 3, [](V2 p, float px) {
        const float half = 1.0f - 0.5f * px;
        const float outer = sdBox(p, {half, half}, 16.0f * px);
        Rgba c = fill(TRANSPARENT, outer, rgb(1.0f, 1.0f, 1.0f), px);
        return fill(c, outer + 2.0f * px, rgb(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f), px);
    });
    return image;
}

// ---- the title menu's switches: light shapes that read on the blue button ----

const Rgba ICON = hex(0xf4f7fb);
const Rgba ICON_OFF = hex(0xf0524a);

Image icon(const Shader& draw) {
    Image image(64, 64);
    shade(image, 3, draw);
    return image;
}

// A loudspeaker facing right, with sound waves or a red cross in front of it.
Image volume(bool on) {
    return icon([on](V2 p, float px) {
        float speaker = std::min(sdBox(p - V2{-0.52f, 0.0f}, {0.14f, 0.2f}, 0.03f),
                                 sdPolygon(p, {{-0.42f, 0.2f}, {-0.08f, 0.5f}, {-0.08f, -0.5f}, {-0.42f, -0.2f}}));
        Rgba c = fill(TRANSPARENT, speaker, ICON, px);
        if (on) {
            // Two arcs around the speaker's mouth, cut to the cone in front of it.
            const V2 mouth{-0.08f, 0.0f};
            const float cone = std::fabs(p.y) - (p.x - mouth.x) * 1.2f;
            for (float r : {0.3f, 0.55f}) c = fill(c, std::max(std::fabs(sdCircle(p - mouth, r)) - 0.06f, cone), ICON, px);
            return c;
        }
        const V2 centre{0.42f, 0.0f};
        float cross = std::min(sdSegment(p, centre + V2{-0.24f, -0.24f}, centre + V2{0.24f, 0.24f}),
                               sdSegment(p, centre + V2{-0.24f, 0.24f}, centre + V2{0.24f, -0.24f})) - 0.07f;
        return fill(c, cross, ICON_OFF, px);
    });
}

// Manual: the on-screen joystick, a ring with its dot pulled toward the rim. Automatic: a mouse with the
// four directions its movement steers.
Image controls(bool automatic) {
    return icon([automatic](V2 p, float px) {
        if (!automatic) {
            Rgba c = fill(TRANSPARENT, std::fabs(sdCircle(p, 0.68f)) - 0.07f, ICON, px);
            c = fill(c, sdSegment(p, {0.0f, 0.0f}, {0.3f, 0.26f}) - 0.05f, withAlpha(ICON, 0.6f), px);
            return fill(c, sdCircle(p - V2{0.3f, 0.26f}, 0.24f), ICON, px);
        }
        float body = sdEllipse(p, {0.3f, 0.44f});
        Rgba c = fill(TRANSPARENT, body, ICON, px);
        c = fill(c, std::max(std::fabs(p.x) - 0.03f, std::max(-p.y, p.y - 0.44f)), hex(0x26364d), px);
        for (int i = 0; i < 4; ++i) {
            const V2 dir = rotate({1.0f, 0.0f}, PI * 0.5f * static_cast<float>(i));
            const V2 n{-dir.y, dir.x};
            const V2 tip = dir * 0.95f, base = dir * 0.7f;
            c = fill(c, sdPolygon(p, {tip, base + n * 0.16f, base - n * 0.16f}), ICON, px);
        }
        return c;
    });
}

// The match's steering joystick: a faint ring with a rim, and the dot the pointer pulls.
Image joystickRing() {
    Image image(128, 128);
    shade(image, 2, [](V2 p, float px) {
        Rgba c = fill(TRANSPARENT, sdCircle(p, 0.97f), hex(0x0b1628, 0.28f), px);
        return fill(c, std::fabs(sdCircle(p, 0.93f)) - 0.04f, hex(0xf4f7fb, 0.75f), px);
    });
    return image;
}

Image joystickDot() {
    Image image(64, 64);
    shade(image, 3, [](V2 p, float px) {
        Rgba c = fill(TRANSPARENT, sdCircle(p, 0.95f), hex(0xf4f7fb, 0.9f), px);
        return fill(c, std::fabs(sdCircle(p, 0.9f)) - 0.05f, hex(0x5b8fd6), px);
    });
    return image;
}

}  // namespace

void addUiTextures(std::vector<Job>& jobs) {
    addPng(jobs, "ui/button", buttonFace);
    addPng(jobs, "ui/panel", panelFace);
    addPng(jobs, "ui/tutorial_touch", [] { return tutorial(true); });
    addPng(jobs, "ui/tutorial_desktop", [] { return tutorial(false); });
    addPng(jobs, "ui/tutorial_mouse", mouse);
    addPng(jobs, "ui/volume_on", [] { return volume(true); });
    addPng(jobs, "ui/volume_off", [] { return volume(false); });
    addPng(jobs, "ui/controls_auto", [] { return controls(true); });
    addPng(jobs, "ui/controls_manual", [] { return controls(false); });
    addPng(jobs, "ui/joystick_ring", joystickRing);
    addPng(jobs, "ui/joystick_dot", joystickDot);
}

}  // namespace vt::assetgen
