#pragma once
// What the scene builders share: the plain centred UI object and the widgets made of it (label, button,
// text input, panel, shade), all in the look of ui_style.h.
#include <string>

#include "platform/ui.h"
#include "scenes/ui_style.h"

namespace scenes::ui {

// An object under parent with a rectangle of size at position from the parent's centre.
inline vt::GameObject& uiObject(vt::GameObject& parent, const std::string& name, vt::Vector2 position, vt::Vector2 size) {
    vt::GameObject& object = vt::engine().createObject(name, &parent);
    auto& rect = object.addComponent<vt::RectTransform>();
    rect.anchoredPosition = position;
    rect.sizeDelta = size;
    return object;
}

// Ties an object's rectangle to a point of its parent's (both anchors there, e.g. {0, 1} the top left).
inline vt::GameObject& anchorAt(vt::GameObject& object, vt::Vector2 anchor) {
    auto* rect = object.getComponent<vt::RectTransform>();
    rect->anchorMin = anchor;
    rect->anchorMax = anchor;
    return object;
}

inline vt::Text& addLabel(vt::GameObject& parent, const std::string& name, const std::string& text, vt::Vector2 position, vt::Vector2 size,
                   int fontSize, vt::Color color = WHITE) {
    vt::GameObject& object = uiObject(parent, name, position, size);
    auto& label = object.addComponent<vt::Text>();
    label.text = text;
    label.fontSize = fontSize;
    label.color = color;
    label.raycastTarget = false;
    return label;
}

// A dark halo round a text, for text over art or bright faces.
inline void addShadow(vt::Text& text) {
    auto& outline = text.gameObject().addComponent<vt::Outline>();
    outline.effectColor = TEXT_SHADOW;
    outline.effectDistance = vt::Vector2{1.0f, -1.0f};
}

// The colours of every state of a button whose face has this colour.
inline void setFaceColours(vt::Button& button, vt::Color face) {
    button.normalColor = face;
    button.hoverColor = hoverOf(face);
    button.pressedColor = pressedOf(face);
    button.disabledColor = DISABLED;
}

// The caption size that fits a button of that height.
inline int captionSize(float height) {
    if (height >= BUTTON_LARGE - GRID) return FONT_HEADING;
    if (height >= BUTTON_HEIGHT) return FONT_BUTTON;
    if (height >= BUTTON_SMALL + GRID) return FONT_BODY;
    return FONT_CAPTION;
}

// The rounded button face on an object; its Button's colours tint it.
inline void addButtonFace(vt::GameObject& object) {
    auto& image = object.addComponent<vt::Image>();  // white: the button's colours tint it
    image.sprite = BUTTON_SPRITE;
    image.sliceBorder = BUTTON_SLICE;
}

// The caption "Text" of a button: inside its padding, and drawn smaller when it would not fit.
inline vt::Text& addCaption(vt::GameObject& button, const std::string& text, vt::Vector2 size) {
    vt::Text& label = addLabel(button, "Text", text, vt::Vector2{0.0f},
                               vt::Vector2{size.x - 2.0f * LABEL_PAD_X, size.y - 2.0f * LABEL_PAD_Y}, captionSize(size.y));
    label.shrinkToFit = true;
    addShadow(label);
    return label;
}

inline vt::Button& addButton(vt::GameObject& parent, const std::string& name, const std::string& text, vt::Vector2 position,
                      vt::Vector2 size = BUTTON_SIZE, vt::Color color = BUTTON) {
    vt::GameObject& object = uiObject(parent, name, position, size);
    addButtonFace(object);
    auto& button = object.addComponent<vt::Button>();
    setFaceColours(button, color);
    addCaption(object, text, size);
    return button;
}

// The caption addButton puts on a button.
inline vt::Text& buttonLabel(vt::Button& button) {
    return *button.gameObject().transform().find("Text")->gameObject().getComponent<vt::Text>();
}

// Keeps a button's label `inset` inside the button's edges, drawn at fontSize or smaller to fit there.
inline vt::Text& insetLabel(vt::Button& button, vt::Vector2 inset, int fontSize) {
    vt::Text& label = buttonLabel(button);
    label.getComponent<vt::RectTransform>()->sizeDelta = button.getComponent<vt::RectTransform>()->sizeDelta - 2.0f * inset;
    label.fontSize = fontSize;
    label.shrinkToFit = true;
    return label;
}

inline vt::InputField& addInput(vt::GameObject& parent, const std::string& name, const std::string& placeholder, vt::Vector2 position,
                         vt::Vector2 size) {
    vt::GameObject& object = uiObject(parent, name, position, size);
    auto& image = object.addComponent<vt::Image>();
    image.color = vt::Color{0.93f, 0.95f, 0.98f, 1.0f};
    image.sprite = BUTTON_SPRITE;
    image.sliceBorder = BUTTON_SLICE;
    auto& field = object.addComponent<vt::InputField>();
    field.placeholder = placeholder;
    return field;
}

// The rounded, rimmed panel face on an object, in that colour.
inline vt::Image& addPanelFace(vt::GameObject& object, vt::Color color = PANEL) {
    auto& image = object.addComponent<vt::Image>();
    image.color = panelTint(color);
    image.sprite = PANEL_SPRITE;
    image.sliceBorder = PANEL_SLICE;
    return image;
}

inline vt::GameObject& addPanel(vt::GameObject& parent, const std::string& name, vt::Vector2 size, vt::Color color = PANEL) {
    vt::GameObject& panel = uiObject(parent, name, vt::Vector2{0.0f}, size);
    addPanelFace(panel, color);
    return panel;
}

// A full-screen shade that dims what lies under a popup.
inline vt::GameObject& addShade(vt::GameObject& parent, const std::string& name) {
    vt::GameObject& shade = uiObject(parent, name, vt::Vector2{0.0f}, vt::Vector2{1280.0f, 720.0f});
    shade.addComponent<vt::Image>().color = SHADE;
    return shade;
}

}  // namespace scenes::ui
