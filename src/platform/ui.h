#pragma once
// UI widgets as data on objects: the window layer lays them out, draws them and feeds them input.
// Screen and canvas origin bottom-left, y up; the match canvas maps one unit to one pixel.
#include <functional>
#include <string>

#include "platform/engine.h"

namespace vt {

// Placement of a UI object inside its parent's rectangle.
class RectTransform : public Component {
public:
    Vector2 anchorMin{0.5f};
    Vector2 anchorMax{0.5f};
    Vector2 pivot{0.5f};
    Vector2 anchoredPosition{0.0f};
    Vector2 sizeDelta{100.0f};
    // The rectangle in canvas units (origin bottom-left), from the parents up to the canvas.
    void worldRect(Vector2& min, Vector2& max) const;
};

class Canvas : public Component {
public:
    Vector2 referenceSize{1280.0f, 720.0f};
    int sortingOrder = 0;
};

class Text : public Component {
public:
    std::string text;
    Color color{1.0f};
    int fontSize = 24;
    enum class Align { Left, Center, Right } align = Align::Center;
    bool richText = true;  // <color=#RRGGBBAA>..</color> is drawn; other markup shows as typed
    bool raycastTarget = true;  // false: the pointer passes through it
    // Drawn smaller (down to minFitSize) when the text would run past its rectangle's width; plain text
    // that does not fit even then is cut short with an ellipsis.
    bool shrinkToFit = false;
    static constexpr int MIN_FIT_SIZE = 8;
    int minFitSize = MIN_FIT_SIZE;
    float preferredWidth() const;  // measured by the window layer; an estimate when headless
};

// Text shown exactly as given inside rich text: a zero-width space after every '<' keeps the renderer
// from reading a colour tag in it, and nothing visible changes.
inline std::string plainRichText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out += c;
        if (c == '<') out += "\xE2\x80\x8B";
    }
    return out;
}

// The window layer measures text with its real fonts; preferredWidth asks it when one is set.
using TextMeasurer = std::function<float(const Text&)>;
namespace detail {
inline TextMeasurer& textMeasurer() {
    static TextMeasurer measurer;
    return measurer;
}
}  // namespace detail
inline void setTextMeasurer(TextMeasurer measurer) { detail::textMeasurer() = std::move(measurer); }

class Image : public Component {
public:
    Color color{1.0f};
    std::string sprite;  // resource path, empty for a plain rectangle
    float fillAmount = 1.0f;
    bool raycastTarget = true;  // false: the pointer passes through it
    // Above 0: a band of this many sprite pixels round the edge keeps its size when the image is stretched
    // (a rounded box's corners stay round); only the middle stretches. Smaller rectangles shrink the band.
    float sliceBorder = 0.0f;
};

class Button : public Component {
public:
    bool interactable = true;
    Color normalColor{1.0f};
    // While the mouse is over it; values above 1 brighten an image whose own colour is the button's face.
    Color hoverColor{1.1f, 1.1f, 1.1f, 1.0f};
    Color pressedColor{0.8f, 0.8f, 0.8f, 1.0f};
    Color disabledColor{0.6f, 0.6f, 0.6f, 0.5f};
    Event<> onClick;
    void click();  // raises onClick when interactable and active
};

class Toggle : public Component {
public:
    bool interactable = true;
    Event<bool> onValueChanged;
    bool isOn() const { return isOn_; }
    void setIsOn(bool on);  // raises onValueChanged when it changes
    void setIsOnWithoutNotify(bool on) { isOn_ = on; }
private:
    bool isOn_ = false;
};

class InputField : public Component {
public:
    std::string placeholder;
    bool password = false;
    int characterLimit = 0;  // 0 = none; counts characters, not bytes
    bool interactable = true;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    const std::string& text() const { return text_; }
    void setText(const std::string& text);  // raises onValueChanged when it changes
    void setTextWithoutNotify(const std::string& text) { text_ = text; }
    bool focused = false;
    // Where typing goes: a byte offset into text() at a character boundary. The event system puts it at
    // the end when the field takes focus and moves it with the arrow keys.
    size_t caretPosition = 0;
private:
    std::string text_;
};

class Outline : public Component {
public:
    Color effectColor{0.0f, 0.0f, 0.0f, 0.5f};
    Vector2 effectDistance{1.0f, -1.0f};
};

// Whether the pointer is over an active, raycast-target UI element, and whether a text field or the text
// line had the keyboard this frame (both set by the window layer's event system each frame). Keys typed
// into a field belong to it: game shortcuts leave them alone while textInputActive() is true.
namespace UiInput {
bool pointerOverUi();
void setPointerOverUi(bool over);
bool textInputActive();
void setTextInputActive(bool active);
}  // namespace UiInput

}  // namespace vt
