// The UI: every canvas in sorting order, each tree depth first, so later siblings lie on top.
#include <cmath>

#include "platform/keyboard.h"
#include "platform/render.h"
#include "platform/sdl/sdl_context.h"
#include "platform/sdl/ui_events.h"

namespace vt::sdl {

namespace {

struct ScreenRect {
    float x, y, w, h;  // SDL's top-left origin
};

// Canvas y grows upward and SDL's grows downward, so the top edge comes from max.y. At a height of
// 720, min (100, 50) and max (300, 150) give x 100, y 570, w 200, h 100.
ScreenRect toSdlRect(const Context& ctx, Vector2 min, Vector2 max) {
    return ScreenRect{min.x, static_cast<float>(ctx.height) - max.y, max.x - min.x, max.y - min.y};
}

// Corners run clockwise from the top left. u1 is the share of the texture's width to show, so a
// partly filled image is cropped, not squeezed. An empty or inverted rectangle, or a fully
// transparent colour, adds nothing to the batch.
void fillRect(Context& ctx, const ScreenRect& r, const Color& c, SDL_Texture* tex = nullptr, float u1 = 1.0f) {
    if (r.w <= 0.0f || r.h <= 0.0f || c.a <= 0.0f) return;
    const SDL_Color sc = toSdl(c);
    const SDL_Vertex q[4] = {
        {{r.x, r.y}, sc, {0, 0}},
        {{r.x + r.w, r.y}, sc, {u1, 0}},
        {{r.x + r.w, r.y + r.h}, sc, {u1, 1}},
        {{r.x, r.y + r.h}, sc, {0, 1}},
    };
    ctx.batch.quad(tex, q);
}

// The outline: the shape drawn four times, shifted by the effect distance, under the original.
const Vector2 OUTLINE_SHIFTS[4] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

void drawTextIn(Context& ctx, const std::string& text, bool rich, int fontSize, Color color, Text::Align align,
                Vector2 min, Vector2 max, const Outline* outline, float padding = 0.0f) {
    if (text.empty() || color.a <= 0.0f) return;
    const TextLayout& l = ctx.text.layout(text, fontSize, rich);
    if (l.pieces.empty()) return;
    float x;
    switch (align) {
    case Text::Align::Left: x = min.x + padding; break;
    case Text::Align::Right: x = max.x - padding - static_cast<float>(l.width); break;
    default: x = (min.x + max.x - static_cast<float>(l.width)) * 0.5f; break;
    }
    // Text is centred vertically whatever its alignment. At height 720, a rectangle from y 50 to
    // 150 and a layout 20 high give 720 - 100 - 10 = 610, ten pixels above the centre line at 620.
    const float top = static_cast<float>(ctx.height) - (min.y + max.y) * 0.5f - static_cast<float>(l.height) * 0.5f;
    // Whole pixels keep the text textures from being resampled and blurred.
    x = std::round(x);
    const float y = std::round(top);
    // The pieces go straight to the renderer, past the batch, so quads queued earlier must be
    // drawn first or they would end up over the text.
    ctx.batch.flush();
    auto drawPieces = [&](float dx, float dy, const Color* override) {
        for (const TextPiece& p : l.pieces) {
            // The outline's colour replaces tag colours too. Without it a tagged piece keeps its
            // own colour and takes just the fade from the text's alpha.
            Color c = override ? *override : (p.tagged ? Color{p.color.r, p.color.g, p.color.b, p.color.a * color.a} : color);
            const SDL_Color sc = toSdl(c);
            SDL_SetTextureColorMod(p.texture, sc.r, sc.g, sc.b);
            SDL_SetTextureAlphaMod(p.texture, sc.a);
            const SDL_FRect dst{x + static_cast<float>(p.x) + dx, y + static_cast<float>(p.y) + dy,
                                static_cast<float>(p.w), static_cast<float>(p.h)};
            SDL_RenderCopyF(ctx.renderer, p.texture, nullptr, &dst);
            ++ctx.stats.primitives;
        }
    };
    if (outline) {
        Color oc = outline->effectColor;
        oc.a *= color.a;
        // The y shift is negated because effect distances point up and SDL's y points down.
        for (const Vector2& s : OUTLINE_SHIFTS)
            drawPieces(s.x * outline->effectDistance.x, -s.y * outline->effectDistance.y, &oc);
    }
    drawPieces(0, 0, nullptr);
}

// Skips UTF-8 continuation bytes, which have the form 10xxxxxx, so the two bytes C3 A9 count as
// one. A password is masked with one star per code point, not per byte.
size_t codePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

// clipOn, clipMin and clipMax carry the clip in force from one element to the next, so neighbours
// that share a clip can stay in one batch.
void setClip(Context& ctx, const ui::Element& e, bool& clipOn, Vector2& clipMin, Vector2& clipMax) {
    if (e.clipped == clipOn && (!clipOn || (clipMin == e.clipMin && clipMax == e.clipMax))) return;
    // Quads already queued belong to the old clip and must be drawn under it.
    ctx.batch.flush();
    clipOn = e.clipped;
    clipMin = e.clipMin;
    clipMax = e.clipMax;
    if (!clipOn) {
        ctx.batch.setClip(nullptr);
        return;
    }
    const ScreenRect r = toSdlRect(ctx, clipMin, clipMax);
    const SDL_Rect rect{static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
                        std::max(0, static_cast<int>(std::ceil(r.w))), std::max(0, static_cast<int>(std::ceil(r.h)))};
    ctx.batch.setClip(&rect);
}

void drawElement(Context& ctx, const ui::Element& e) {
    GameObject& o = *e.object;
    const ScreenRect r = toSdlRect(ctx, e.min, e.max);
    const Outline* outline = o.getComponent<Outline>();
    if (outline && !outline->enabled()) outline = nullptr;

    Color tint{1.0f};
    // A button that is not interactable shows its disabled colour even while pressed. The tint
    // reaches the Image but not the Text.
    if (auto* b = o.getComponent<Button>(); b && b->enabled())
        tint = !b->interactable ? b->disabledColor : ui::isPressed(o) ? b->pressedColor : b->normalColor;

    auto* img = o.getComponent<Image>();
    if (img && img->enabled()) {
        const Color c = img->color * tint;
        SDL_Texture* tex = ctx.textures.get(img->sprite);
        const float fill = std::clamp(img->fillAmount, 0.0f, 1.0f);
        ScreenRect fr = r;
        // Fill runs from the left: 0.25 of a 200 pixel image draws 50 pixels and, through u1, the
        // left quarter of the sprite.
        fr.w *= fill;
        if (outline) {
            Color oc = outline->effectColor;
            oc.a *= c.a;
            for (const Vector2& s : OUTLINE_SHIFTS)
                fillRect(ctx, {fr.x + s.x * outline->effectDistance.x, fr.y - s.y * outline->effectDistance.y, fr.w, fr.h},
                         oc);
        }
        fillRect(ctx, fr, c, tex, fill);
        ++ctx.stats.primitives;
    }

    if (auto* tg = o.getComponent<Toggle>(); tg && tg->enabled()) {
        // A check box on the left of the rectangle; filled when on.
        const float side = std::min(r.w, r.h);
        const ScreenRect box{r.x, r.y + (r.h - side) * 0.5f, side, side};
        const Color frame = tg->interactable ? Color{0.15f, 0.15f, 0.15f, 1.0f} : Color{0.5f, 0.5f, 0.5f, 1.0f};
        // An enabled Image on the same object serves as the background; otherwise the box gets a
        // white one.
        if (!img || !img->enabled()) fillRect(ctx, box, Color{1.0f});
        // A box 40 pixels wide gets a 3.2 pixel border and, when on, a 20 pixel square inset by
        // 10.
        const float b = std::max(1.0f, side * 0.08f);
        fillRect(ctx, {box.x, box.y, box.w, b}, frame);
        fillRect(ctx, {box.x, box.y + box.h - b, box.w, b}, frame);
        fillRect(ctx, {box.x, box.y, b, box.h}, frame);
        fillRect(ctx, {box.x + box.w - b, box.y, b, box.h}, frame);
        if (tg->isOn()) {
            const float in = side * 0.25f;
            fillRect(ctx, {box.x + in, box.y + in, side - 2 * in, side - 2 * in}, frame);
        }
        ++ctx.stats.primitives;
    }

    auto* text = o.getComponent<Text>();
    if (text && !text->enabled()) text = nullptr;
    // The field draws its line here and returns, so the object's own Text is not drawn a second
    // time over it.
    if (auto* field = o.getComponent<InputField>(); field && field->enabled()) {
        // The field's own Text, when it has one, gives the size and colour of what is typed.
        const int size = text ? text->fontSize : std::max(8, static_cast<int>(r.h * 0.55f));
        Color c = text ? text->color : Color{0.1f, 0.1f, 0.1f, 1.0f};
        std::string shown = field->password ? std::string(codePoints(field->text()), '*') : field->text();
        // Typed text shows as typed (no markup), the placeholder dimmed while the field is empty.
        if (shown.empty() && !field->focused) {
            shown = field->placeholder;
            c.a *= 0.5f;
        }
        // Added after the placeholder test, so a focused empty field shows just the caret, lit for
        // 0.6 of each second.
        if (field->focused && std::fmod(Time::realtimeSinceStartup(), 1.0f) < 0.6f) shown += "|";
        drawTextIn(ctx, shown, false, size, c, Text::Align::Left, e.min, e.max, outline, 6.0f);
        return;
    }
    if (text) drawTextIn(ctx, text->text, text->richText, text->fontSize, text->color, text->align, e.min, e.max, outline);
}

void drawKeyboardLine(Context& ctx) {
    const float w = static_cast<float>(ctx.width), h = static_cast<float>(ctx.height);
    fillRect(ctx, {0, 0, w, h}, Color{0, 0, 0, 0.45f});
    // At height 720 a fifth would be 144, so the cap of 64 holds; at 200 the bar is 40. The fills
    // take SDL's coordinates and the text call canvas ones, so h - barH there and 0 to barH here
    // name the same strip.
    const float barH = std::min(64.0f, h * 0.2f);
    fillRect(ctx, {0, h - barH, w, barH}, Color{0.96f, 0.96f, 0.96f, 1.0f});
    std::string shown = Keyboard::text();
    if (std::fmod(Time::realtimeSinceStartup(), 1.0f) < 0.6f) shown += "|";
    drawTextIn(ctx, shown, false, static_cast<int>(barH * 0.45f), Color{0.1f, 0.1f, 0.1f, 1.0f}, Text::Align::Left,
               Vector2{0, 0}, Vector2{w, barH}, nullptr, 12.0f);
}

}  // namespace

void drawUi(Context& ctx) {
    ui::fitCanvasesToScreen();
    bool clipOn = false;
    Vector2 clipMin{0.0f}, clipMax{0.0f};
    for (const ui::Element& e : ui::collectElements()) {
        setClip(ctx, e, clipOn, clipMin, clipMax);
        drawElement(ctx, e);
    }
    // The last elements must be drawn before their clip is lifted. The keyboard line comes after
    // that, so it covers the UI unclipped.
    ctx.batch.flush();
    if (clipOn) ctx.batch.setClip(nullptr);
    if (Keyboard::isOpen()) drawKeyboardLine(ctx);
    ctx.batch.flush();
}

}  // namespace vt::sdl
