#include "platform/ui.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace vt {
namespace {

// Decodes one code point at s[i] and advances i; a malformed byte counts as one character of its own.
uint32_t nextCodePoint(const std::string& s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xe ? 3 : (b0 >> 3) == 0x1e ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return b0;
    }
    uint32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1f) : len == 3 ? (b0 & 0x0f) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xc0) != 0x80) {
            ++i;
            return b0;
        }
        cp = (cp << 6) | (b & 0x3f);
    }
    i += len;
    return cp;
}

// East Asian wide characters: CJK, kana, hangul and full-width forms.
bool isWide(uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115f) || (cp >= 0x2e80 && cp <= 0xa4cf) || (cp >= 0xac00 && cp <= 0xd7a3) ||
           (cp >= 0xf900 && cp <= 0xfaff) || (cp >= 0xfe30 && cp <= 0xfe4f) || (cp >= 0xff00 && cp <= 0xff60) ||
           (cp >= 0xffe0 && cp <= 0xffe6) || (cp >= 0x20000 && cp <= 0x3fffd);
}

// Length of a colour tag starting at i ("<color=...>" or "</color>"), 0 when there is none.
size_t colorTagLength(const std::string& s, size_t i) {
    if (s.compare(i, 8, "</color>") == 0) return 8;
    if (s.compare(i, 7, "<color=") == 0) {
        const size_t end = s.find('>', i);
        if (end != std::string::npos) return end - i + 1;
    }
    return 0;
}

RectTransform* parentRect(const RectTransform& rt) {
    for (Transform* t = rt.transform().parent(); t; t = t->parent())
        if (auto* r = t->gameObject().getComponent<RectTransform>()) return r;
    return nullptr;
}

// The rectangle in the object's own frame: canvas units from the bottom-left for a root canvas, around
// the pivot for everything else.
void localRect(const RectTransform& rt, const RectTransform* parent, Vector2& min, Vector2& max) {
    if (!parent) {
        if (const auto* canvas = rt.getComponent<Canvas>()) {
            min = Vector2{0.0f};
            max = canvas->referenceSize;
            return;
        }
    }
    Vector2 size = rt.sizeDelta;
    if (parent) {
        Vector2 pmin, pmax;
        localRect(*parent, parentRect(*parent), pmin, pmax);
        size += (rt.anchorMax - rt.anchorMin) * (pmax - pmin);
    }
    min = -size * rt.pivot;
    max = min + size;
}

// Maps a point of the object's own frame into its parent's frame.
Vector2 toParent(const RectTransform& rt, const RectTransform* parent, Vector2 p) {
    if (!parent && rt.getComponent<Canvas>()) return p;
    // Without a parent rectangle the anchors hang on a zero-size rectangle at the origin.
    Vector2 pmin{0.0f}, pmax{0.0f};
    if (parent) localRect(*parent, parentRect(*parent), pmin, pmax);
    const Vector2 amin = pmin + rt.anchorMin * (pmax - pmin);
    const Vector2 amax = pmin + rt.anchorMax * (pmax - pmin);
    const Vector2 pivotPos = amin + (amax - amin) * rt.pivot + rt.anchoredPosition;
    const Vector3 s = rt.transform().localScale();
    return pivotPos + Vector2{s.x, s.y} * p;
}

std::atomic<bool> gPointerOverUi{false};
std::atomic<bool> gTextInputActive{false};

}  // namespace

void RectTransform::worldRect(Vector2& min, Vector2& max) const {
    const RectTransform* parent = parentRect(*this);
    localRect(*this, parent, min, max);
    Vector2 a = min, b = max;
    for (const RectTransform* rt = this; rt;) {
        const RectTransform* p = parentRect(*rt);
        a = toParent(*rt, p, a);
        b = toParent(*rt, p, b);
        if (!p) break;
        rt = p;
    }
    // A negative scale flips the corners.
    min = glm::min(a, b);
    max = glm::max(a, b);
}

float Text::preferredWidth() const {
    if (const auto& measure = detail::textMeasurer()) return measure(*this);
    float width = 0.0f;
    for (size_t i = 0; i < text.size();) {
        if (richText && text[i] == '<') {
            if (const size_t tag = colorTagLength(text, i)) {
                i += tag;
                continue;
            }
        }
        width += (isWide(nextCodePoint(text, i)) ? 1.0f : 0.5f) * static_cast<float>(fontSize);
    }
    return width;
}

void Button::click() {
    if (interactable && isActiveAndEnabled()) onClick.invoke();
}

void Toggle::setIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    onValueChanged.invoke(on);
}

void InputField::setText(const std::string& value) {
    std::string limited = value;
    if (characterLimit > 0) {
        size_t i = 0;
        for (int n = 0; n < characterLimit && i < value.size(); ++n) nextCodePoint(value, i);
        limited.resize(i);
    }
    if (limited == text_) return;
    text_ = std::move(limited);
    onValueChanged.invoke(text_);
}

namespace UiInput {
bool pointerOverUi() { return gPointerOverUi.load(); }
void setPointerOverUi(bool over) { gPointerOverUi.store(over); }
bool textInputActive() { return gTextInputActive.load(); }
void setTextInputActive(bool active) { gTextInputActive.store(active); }
}  // namespace UiInput

}  // namespace vt
