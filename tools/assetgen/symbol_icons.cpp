// Symbol icons: white glyphs on transparent, tinted by the HUD that shows them. A dark outline and
// shadow keep them readable over the white storm skins.
#include "catalog.h"
#include "image.h"

namespace vt::assetgen {
namespace {

// Draws five glyphs from signed distances, negative inside a shape, and queues one PNG job for
// each. An icon function builds point lists with y pointing up, wraps them in a glyph function and
// usually a detail function, and hands both to renderIcon, which alone decides colours and
// layering. The icon functions share no changing state, so they can run in any order.
constexpr int ICON_SIZE = 128;
using Sdf = std::function<float(V2)>;

// Both ends are included, so the default 24 steps give 25 points. Angles run anticlockwise from
// the right; a toDeg below fromDeg walks the arc clockwise.
std::vector<V2> arc(V2 centre, float radius, float fromDeg, float toDeg, int steps = 24) {
    std::vector<V2> pts;
    for (int i = 0; i <= steps; ++i) {
        float a = (fromDeg + (toDeg - fromDeg) * static_cast<float>(i) / steps) * PI / 180.0f;
        pts.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    return pts;
}

// Quadratic curve that starts exactly at a and ends exactly at b. The control point only pulls it:
// the shield's top edge has its control at y = 0.58 but dips just to 0.65 halfway.
std::vector<V2> bezier(V2 a, V2 control, V2 b, int steps = 12) {
    std::vector<V2> pts;
    for (int i = 0; i <= steps; ++i) {
        float t = static_cast<float>(i) / steps, u = 1.0f - t;
        pts.push_back(a * (u * u) + control * (2 * u * t) + b * (t * t));
    }
    return pts;
}

void append(std::vector<V2>& to, const std::vector<V2>& more) { to.insert(to.end(), more.begin(), more.end()); }

// glyph: the outline shape; detail: darker marks inside it (positive outside the marks).
Image renderIcon(const Sdf& glyph, const Sdf& detail) {
    Image image(ICON_SIZE, ICON_SIZE);
    shade(image, 2, [&](V2 p, float px) {
        Rgba c = dropShadow(TRANSPARENT, glyph, p, 0.1f, 0.45f);
        float d = glyph(p);
        // Grown by 0.05 and painted before the body, which then covers all but a thin ring outside
        // the glyph.
        c = fill(c, d - 0.05f, rgb(0.05f, 0.08f, 0.16f, 0.75f), px);  // outline
        Rgba body = mix(hex(0xd2dbe8), hex(0xffffff), smoothstep(-0.8f, 0.6f, p.y));
        c = fill(c, d, body, px);
        // An empty function means no marks. The max clips the marks to the glyph, so a detail
        // shape may spill past the edge.
        if (detail) c = fill(c, std::max(detail(p), d), hex(0x9eabc0, 0.9f), px);
        // A glint along the upper-left edge.
        float edge = std::exp(-std::pow((d + 0.04f) / 0.025f, 2.0f)) * clamp01(dot(p, {-0.6f, 0.8f}) + 0.4f);
        // The glint peaks 0.04 inside the edge and fades to nothing where the dot product is -0.4
        // or less, towards the lower right.
        c = over(rgb(1, 1, 1, 0.5f * edge * coverage(d, px)), c);
        return c;
    });
    return image;
}

Image earth() {
    std::vector<V2> mountain{{-0.88f, -0.62f}, {-0.36f, 0.3f}, {-0.16f, 0.02f}, {0.2f, 0.72f}, {0.88f, -0.62f}};
    std::vector<V2> snowBig{{0.2f, 0.72f}, {0.02f, 0.37f}, {0.12f, 0.42f}, {0.2f, 0.32f}, {0.29f, 0.44f}, {0.37f, 0.39f}};
    std::vector<V2> snowSmall{{-0.36f, 0.3f}, {-0.48f, 0.09f}, {-0.38f, 0.14f}, {-0.3f, 0.05f}, {-0.24f, 0.12f}};
    Sdf glyph = [=](V2 p) { return sdPolygon(p, mountain); };
    // The shaded faces: right-hand slopes of both peaks, left of the snow.
    std::vector<V2> faceBig{{0.2f, 0.32f}, {0.29f, 0.44f}, {0.37f, 0.39f}, {0.88f, -0.62f}, {0.3f, -0.62f}, {0.26f, 0.0f}};
    std::vector<V2> faceSmall{{-0.3f, 0.05f}, {-0.24f, 0.12f}, {-0.16f, 0.02f}, {-0.3f, -0.2f}};
    Sdf detail = [=](V2 p) {
        float snow = std::min(sdPolygon(p, snowBig), sdPolygon(p, snowSmall));
        float faces = std::min(sdPolygon(p, faceBig), sdPolygon(p, faceSmall));
        // Cuts the snow out of the faces, so the caps keep the bright body colour.
        return std::max(faces, -snow);
    };
    return renderIcon(glyph, detail);
}

Image shield() {
    std::vector<V2> outline;
    // Each curve starts where the last one ended, which closes the outline.
    append(outline, bezier({-0.66f, 0.72f}, {0.0f, 0.58f}, {0.66f, 0.72f}));
    append(outline, bezier({0.66f, 0.72f}, {0.7f, -0.25f}, {0.0f, -0.88f}));
    append(outline, bezier({0.0f, -0.88f}, {-0.7f, -0.25f}, {-0.66f, 0.72f}));
    Sdf glyph = [=](V2 p) { return sdPolygon(p, outline); };
    Sdf detail = [=](V2 p) {
        float d = sdPolygon(p, outline);
        float band = std::max(d + 0.16f, -(d + 0.1f));  // an inner border
        float cross = std::min(sdBox(p - V2{0.0f, 0.02f}, {0.05f, 0.45f}), sdBox(p - V2{0.0f, 0.2f}, {0.32f, 0.05f}));
        return std::min(band, cross);
    };
    return renderIcon(glyph, detail);
}

Image wind() {
    std::vector<V2> a{{-0.82f, 0.36f}, {0.28f, 0.36f}};
    // The arc must begin at the line's end: 0.2 below its centre at y = 0.56 is y = 0.36. Moving
    // one means moving the other.
    append(a, arc({0.28f, 0.56f}, 0.2f, -90.0f, 190.0f));
    std::vector<V2> b{{-0.88f, 0.0f}, {0.46f, 0.0f}};
    append(b, arc({0.46f, -0.24f}, 0.24f, 90.0f, -200.0f));
    std::vector<V2> c{{-0.62f, -0.4f}, {0.0f, -0.4f}};
    append(c, arc({0.0f, -0.56f}, 0.16f, 90.0f, -180.0f));
    Sdf glyph = [=](V2 p) {
        return std::min({sdPolyline(p, a) - 0.085f, sdPolyline(p, b) - 0.095f, sdPolyline(p, c) - 0.075f});
    };
    return renderIcon(glyph, nullptr);
}

Image fire() {
    std::vector<V2> tongues{{-0.46f, -0.3f}, {-0.6f, 0.28f}, {-0.32f, 0.1f}, {-0.22f, 0.52f}, {0.02f, 0.94f},
                            {0.12f, 0.46f}, {0.32f, 0.64f}, {0.52f, 0.14f}, {0.46f, -0.3f}};
    std::vector<V2> inner{{-0.22f, -0.4f}, {-0.06f, 0.28f}, {0.06f, 0.06f}, {0.22f, -0.4f}};
    // The polygon's flat base has its corners just inside the circle, so only the tongues show
    // above a round bottom.
    Sdf glyph = [=](V2 p) { return opSmoothUnion(sdCircle(p - V2{0.0f, -0.36f}, 0.47f), sdPolygon(p, tongues), 0.18f); };
    Sdf detail = [=](V2 p) { return opSmoothUnion(sdCircle(p - V2{0.0f, -0.46f}, 0.24f), sdPolygon(p, inner), 0.1f); };
    return renderIcon(glyph, detail);
}

Image lightning() {
    std::vector<V2> bolt{{0.02f, 0.92f}, {0.5f, 0.92f}, {0.14f, 0.22f}, {0.48f, 0.22f},
                         {-0.28f, -0.94f}, {-0.04f, -0.1f}, {-0.4f, -0.1f}};
    Sdf glyph = [=](V2 p) { return sdPolygon(p, bolt) - 0.02f; };
    // Negative wherever the bolt's edge is less than 0.1 away, and everywhere outside;
    // renderIcon's clipping leaves just the rim. At a depth of 0.3 it is 0.2, so the middle stays
    // light.
    Sdf detail = [=](V2 p) { return -(sdPolygon(p, bolt) + 0.1f); };  // a darker rim inside the edge
    return renderIcon(glyph, detail);
}

}  // namespace

void addSymbolIcons(std::vector<Job>& jobs) {
    // Numbered as the symbol types: 1 Earth, 2 Shield, 3 Wind, 4 Fire, 5 Lightning.
    const std::vector<std::function<Image()>> icons{earth, shield, wind, fire, lightning};
    for (size_t i = 0; i < icons.size(); ++i) {
        addPng(jobs, "symbol/new/sb_" + std::to_string(i + 1) + "_w", icons[i]);
    }
}

}  // namespace vt::assetgen
