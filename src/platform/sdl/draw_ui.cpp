// The UI: every canvas in sorting order, each tree depth first, so later siblings lie on top.
#include <cmath>

#include "platform/keyboard.h"
#include "platform/render.h"
#include "platform/sdl/sdl_context.h"
#include "platform/sdl/ui_events.h"

namespace vt::sdl {

namespace {

// Screen-space box in pixels with y growing downward. The Vector2 min/max pairs passed around here
// have a bottom-left origin with y growing upward, so they go through toSdlRect before anything is
// drawn.
struct ScreenRect {
    float x, y, w, h;  // SDL's top-left origin
};

// The top edge in SDL terms is the height minus max.y. With a height of 720, min (10, 20) and max
// (110, 70) become x 10, y 650, w 100, h 50.
ScreenRect toSdlRect(const Context& ctx, Vector2 min, Vector2 max) {
    return ScreenRect{min.x, static_cast<float>(ctx.height) - max.y, max.x - min.x, max.y - min.y};
}

// Queues one quad in the batch, so it reaches the screen at a later flush. Empty or fully
// transparent rectangles are dropped here, which lets callers pass them freely. u1 is the texture
// coordinate of the right edge: below 1 the texture is cut off instead of squeezed.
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

// Where a laid-out text of that width and height starts inside a rectangle: left x and top y in SDL's
// top-left pixels.
SDL_FPoint placeText(const Context& ctx, int width, int height, Text::Align align, Vector2 min, Vector2 max, float padding) {
    float x;
    switch (align) {
    case Text::Align::Left: x = min.x + padding; break;
    case Text::Align::Right: x = max.x - padding - static_cast<float>(width); break;
    // Centring ignores padding: a text 100 wide between x 0 and 300 starts at 100.
    default: x = (min.x + max.x - static_cast<float>(width)) * 0.5f; break;
    }
    const float top = static_cast<float>(ctx.height) - (min.y + max.y) * 0.5f - static_cast<float>(height) * 0.5f;
    // Whole pixels, so that a text's pieces are not blurred by landing between two.
    return SDL_FPoint{std::round(x), std::round(top)};
}

// What a Text draws and at which size: as it is, or, when it shrinks to fit, smaller until it fits its
// rectangle's width and, plain text still too wide at the smallest size, cut short with an ellipsis.
struct Fitted {
    std::string text;
    int size;
};

// Works on UTF-8: continuation bytes (10xxxxxx) go first, then the byte that starts the character,
// so a cut never leaves half a character behind.
void dropLastCharacter(std::string& s) {
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xc0) == 0x80) s.pop_back();
    if (!s.empty()) s.pop_back();
}

Fitted fitText(Context& ctx, const Text& text, float width) {
    Fitted out{text.text, text.fontSize};
    if (!text.shrinkToFit) return out;
    // At least 1 and never above the font size. With minFitSize 20 and fontSize 14 this is 14, and
    // the text is not shrunk at all.
    const int smallest = std::max(1, std::min(text.minFitSize, text.fontSize));
    while (out.size > smallest && ctx.text.measure(out.text, out.size, text.richText).x > width) --out.size;
    // Rich text is returned even if it is still too wide, since cutting characters off its end
    // could split a markup tag.
    if (text.richText || ctx.text.measure(out.text, out.size, false).x <= width) return out;
    std::string kept = out.text;
    // Characters come off kept, not out.text, so the ellipsis added in one pass is not what the
    // next one removes: "Harbour" becomes "Harbou…", then "Harbo…". The loop also ends when kept
    // is empty, leaving the ellipsis alone even where that is too wide.
    do {
        dropLastCharacter(kept);
        out.text = kept + "\u2026";
    } while (!kept.empty() && ctx.text.measure(out.text, out.size, false).x > width);
    return out;
}

void drawTextIn(Context& ctx, const std::string& text, bool rich, int fontSize, Color color, Text::Align align,
                Vector2 min, Vector2 max, const Outline* outline, float padding = 0.0f) {
    if (text.empty() || color.a <= 0.0f) return;
    const TextLayout& l = ctx.text.layout(text, fontSize, rich);
    if (l.pieces.empty()) return;
    const SDL_FPoint at = placeText(ctx, l.width, l.height, align, min, max, padding);
    const float x = at.x, y = at.y;
    // The text pieces are copied straight to the renderer, past the batch. Quads queued earlier
    // must go out first, or they would cover the text they belong under.
    ctx.batch.flush();
    auto drawPieces = [&](float dx, float dy, const Color* override) {
        for (const TextPiece& p : l.pieces) {
            // A piece coloured by markup keeps its own colour but takes on the text's alpha, so
            // the whole text fades together. The outline's override replaces markup colours too.
            Color c = override ? *override : (p.tagged ? Color{p.color.r, p.color.g, p.color.b, p.color.a * color.a} : color);
            const SDL_Color sc = toSdl(c);
            // Colour and alpha mods stay set on a texture, and the same piece is drawn in the
            // outline colour and then in its own, so both are set before every copy.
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
        for (const Vector2& s : OUTLINE_SHIFTS)
            drawPieces(s.x * outline->effectDistance.x, -s.y * outline->effectDistance.y, &oc);
    }
    drawPieces(0, 0, nullptr);
}

// Counts every byte that is not a UTF-8 continuation byte, so a two-byte "é" is one character and
// one star in a password field.
size_t codePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

// Sizes are held at 0 or more, because intersecting two clip areas that do not overlap gives a
// negative width or height.
SDL_Rect pixelRect(const Context& ctx, Vector2 min, Vector2 max) {
    const ScreenRect r = toSdlRect(ctx, min, max);
    return SDL_Rect{static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
                    std::max(0, static_cast<int>(std::ceil(r.w))), std::max(0, static_cast<int>(std::ceil(r.h)))};
}

// clipOn, clipMin and clipMax record the clip now in force and live in drawUi across elements.
// Nothing happens while the clip stays the same, so neighbouring elements can share a batch.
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
    const SDL_Rect rect = pixelRect(ctx, clipMin, clipMax);
    ctx.batch.setClip(&rect);
}

// A text field: what is typed (as typed, no markup) or the dimmed placeholder, clipped to the field's
// rectangle and scrolled so that the caret stays in view.
void drawField(Context& ctx, const ui::Element& e, const InputField& field, const Text* text, const Outline* outline) {
    constexpr float PADDING = 6.0f;
    const ScreenRect r = toSdlRect(ctx, e.min, e.max);
    // The field's own Text, when it has one, gives the size and colour of what is typed.
    const int size = text ? text->fontSize : std::max(8, static_cast<int>(r.h * 0.55f));
    Color c = text ? text->color : Color{0.1f, 0.1f, 0.1f, 1.0f};
    const std::string& typed = field.text();
    // The caret is a byte offset into the text; a position past the end counts as the end.
    const size_t caret = std::min(field.caretPosition, typed.size());
    std::string shown = field.password ? std::string(codePoints(typed), '*') : typed;
    // Measured in stars for a password, so the caret lines up with what is shown and not with the
    // hidden text.
    std::string beforeCaret = field.password ? std::string(codePoints(typed.substr(0, caret)), '*') : typed.substr(0, caret);
    if (shown.empty() && !field.focused) {
        shown = field.placeholder;
        c.a *= 0.5f;
    }
    const float caretX = beforeCaret.empty() ? 0.0f : ctx.text.measure(beforeCaret, size, false).x;
    const float room = std::max(0.0f, r.w - 2.0f * PADDING - 2.0f);
    // Scrolls just far enough to keep the caret inside. A field 200 wide has room 186; a caret at
    // 250 scrolls by 64 and is drawn at 6 + 250 - 64 = 192, two pixels wide, leaving the padding
    // of 6 free.
    const float scroll = field.focused ? std::max(0.0f, caretX - room) : 0.0f;

    Vector2 clipMin = e.min, clipMax = e.max;
    // Inside a clipped parent, the field shows only where both rectangles overlap.
    if (e.clipped) {
        clipMin = glm::max(clipMin, e.clipMin);
        clipMax = glm::min(clipMax, e.clipMax);
    }
    const SDL_Rect clip = pixelRect(ctx, clipMin, clipMax);
    ctx.batch.setClip(&clip);
    drawTextIn(ctx, shown, false, size, c, Text::Align::Left, e.min, e.max, outline, PADDING - scroll);
    // The caret blinks: shown for the first 0.6 of every second.
    if (field.focused && std::fmod(Time::realtimeSinceStartup(), 1.0f) < 0.6f) {
        const float h = std::min(r.h - 4.0f, static_cast<float>(size) * 1.2f);
        fillRect(ctx, {std::round(r.x + PADDING + caretX - scroll), r.y + (r.h - h) * 0.5f, 2.0f, h}, c);
    }
    ctx.batch.flush();
    // Puts back the clip that drawUi's record still describes; otherwise setClip would skip the
    // next element with an equal clip and leave this field's rectangle in force.
    if (e.clipped) {
        const SDL_Rect outer = pixelRect(ctx, e.clipMin, e.clipMax);
        ctx.batch.setClip(&outer);
    } else {
        ctx.batch.setClip(nullptr);
    }
}

void drawElement(Context& ctx, const ui::Element& e) {
    GameObject& o = *e.object;
    const ScreenRect r = toSdlRect(ctx, e.min, e.max);
    const Outline* outline = o.getComponent<Outline>();
    if (outline && !outline->enabled()) outline = nullptr;

    // White leaves the image as it is. Disabled wins over pressed, and pressed over hovered. The
    // tint reaches only the Image, not the Text.
    Color tint{1.0f};
    if (auto* b = o.getComponent<Button>(); b && b->enabled())
        tint = !b->interactable ? b->disabledColor
               : ui::isPressed(o) ? b->pressedColor
               : ui::isHovered(o) ? b->hoverColor
                                  : b->normalColor;

    auto* img = o.getComponent<Image>();
    if (img && img->enabled()) {
        const Color c = img->color * tint;
        SDL_Texture* tex = ctx.textures.get(img->sprite);
        const float fill = std::clamp(img->fillAmount, 0.0f, 1.0f);
        ScreenRect fr = r;
        // A partial fill keeps the left part: at 0.25 a 200 pixel image is 50 wide and shows the
        // left quarter of its texture.
        fr.w *= fill;
        if (outline) {
            Color oc = outline->effectColor;
            oc.a *= c.a;
            for (const Vector2& s : OUTLINE_SHIFTS)
                fillRect(ctx, {fr.x + s.x * outline->effectDistance.x, fr.y - s.y * outline->effectDistance.y, fr.w, fr.h},
                         oc);
        }
        // Sliced borders are used only for a full image; a partial one is drawn as a plain cut
        // quad.
        if (tex && img->sliceBorder > 0.0f && fill >= 1.0f)
            ctx.batch.sliced(tex, SDL_FRect{r.x, r.y, r.w, r.h}, toSdl(c), static_cast<int>(img->sliceBorder));
        else
            fillRect(ctx, fr, c, tex, fill);
        ++ctx.stats.primitives;
    }

    if (auto* tg = o.getComponent<Toggle>(); tg && tg->enabled()) {
        // A check box on the left of the rectangle; filled when on.
        const float side = std::min(r.w, r.h);
        const ScreenRect box{r.x, r.y + (r.h - side) * 0.5f, side, side};
        const Color frame = tg->interactable ? Color{0.15f, 0.15f, 0.15f, 1.0f} : Color{0.5f, 0.5f, 0.5f, 1.0f};
        // An enabled Image has already drawn the background, so the white one is only for toggles
        // without it.
        if (!img || !img->enabled()) fillRect(ctx, box, Color{1.0f});
        // For a side of 50 the frame is 4 thick and the mark is inset by 12.5, making it 25 wide.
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
    // An input field takes over the object's Text for size and colour, hence the return before
    // that Text would be drawn by itself.
    if (auto* field = o.getComponent<InputField>(); field && field->enabled()) {
        drawField(ctx, e, *field, text, outline);
        return;
    }
    if (text) {
        const Fitted fitted = fitText(ctx, *text, e.max.x - e.min.x);
        drawTextIn(ctx, fitted.text, text->richText, fitted.size, text->color, text->align, e.min, e.max, outline);
    }
}

void drawKeyboardLine(Context& ctx) {
    const float w = static_cast<float>(ctx.width), h = static_cast<float>(ctx.height);
    fillRect(ctx, {0, 0, w, h}, Color{0, 0, 0, 0.45f});
    // 64 pixels, or a fifth of the height on windows lower than 320. The text below gets the same
    // strip in bottom-left coordinates, from 0 to barH.
    const float barH = std::min(64.0f, h * 0.2f);
    fillRect(ctx, {0, h - barH, w, barH}, Color{0.96f, 0.96f, 0.96f, 1.0f});
    std::string shown = Keyboard::text();
    if (std::fmod(Time::realtimeSinceStartup(), 1.0f) < 0.6f) shown += "|";
    drawTextIn(ctx, shown, false, static_cast<int>(barH * 0.45f), Color{0.1f, 0.1f, 0.1f, 1.0f}, Text::Align::Left,
               Vector2{0, 0}, Vector2{w, barH}, nullptr, 12.0f);
}

}  // namespace

// Repeats the fitting and placing used for drawing, so the box matches the text on screen, shrunk
// or cut. The result has a bottom-left origin; min and max are left untouched when it returns
// false.
bool drawnTextBox(const Text& text, Vector2& min, Vector2& max) {
    Context* ctx = current();
    const auto* rect = text.getComponent<RectTransform>();
    if (!ctx || !rect || text.text.empty()) return false;
    Vector2 lo, hi;
    rect->worldRect(lo, hi);
    const Fitted fitted = fitText(*ctx, text, hi.x - lo.x);
    const Vector2 size = ctx->text.measure(fitted.text, fitted.size, text.richText);
    const SDL_FPoint at = placeText(*ctx, static_cast<int>(size.x), static_cast<int>(size.y), text.align, lo, hi, 0.0f);
    min = Vector2{at.x, static_cast<float>(ctx->height) - at.y - size.y};
    max = Vector2{at.x + size.x, static_cast<float>(ctx->height) - at.y};
    return true;
}

void drawUi(Context& ctx) {
    // Canvases are fitted before the elements are collected, so that the rectangles match the
    // current screen size.
    ui::fitCanvasesToScreen();
    bool clipOn = false;
    Vector2 clipMin{0.0f}, clipMax{0.0f};
    for (const ui::Element& e : ui::collectElements()) {
        setClip(ctx, e, clipOn, clipMin, clipMax);
        drawElement(ctx, e);
    }
    ctx.batch.flush();
    // The keyboard line spans the whole window, so the last element's clip must be gone before it
    // is drawn.
    if (clipOn) ctx.batch.setClip(nullptr);
    if (Keyboard::isOpen()) drawKeyboardLine(ctx);
    ctx.batch.flush();
}

}  // namespace vt::sdl
