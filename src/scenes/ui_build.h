#pragma once
// What the menu scenes' builders share: their colours, the plain centred UI object and the widgets
// made of it (label, button, text input, panel).
#include <string>

#include "platform/ui.h"

namespace scenes::ui {

// Panels are opaque: what they cover must not show through them.
inline const vt::Color PANEL{0.08f, 0.10f, 0.16f, 1.0f};
inline const vt::Color SHADE{0.0f, 0.0f, 0.0f, 0.6f};
inline const vt::Color BUTTON{0.20f, 0.45f, 0.85f, 1.0f};
inline const vt::Color WHITE{1.0f};

// An object under parent with a rectangle of size at position from the parent's centre.
inline vt::GameObject& uiObject(vt::GameObject& parent, const std::string& name, vt::Vector2 position, vt::Vector2 size) {
    vt::GameObject& object = vt::engine().createObject(name, &parent);
    auto& rect = object.addComponent<vt::RectTransform>();
    rect.anchoredPosition = position;
    rect.sizeDelta = size;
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

inline vt::Button& addButton(vt::GameObject& parent, const std::string& name, const std::string& text, vt::Vector2 position,
                      vt::Vector2 size = vt::Vector2{220.0f, 64.0f}, vt::Color color = BUTTON) {
    vt::GameObject& object = uiObject(parent, name, position, size);
    object.addComponent<vt::Image>();  // white: the button's colours tint it
    auto& button = object.addComponent<vt::Button>();
    button.normalColor = color;
    addLabel(object, "Text", text, vt::Vector2{0.0f}, size, 26);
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
    object.addComponent<vt::Image>().color = vt::Color{1.0f, 1.0f, 1.0f, 0.9f};
    auto& field = object.addComponent<vt::InputField>();
    field.placeholder = placeholder;
    return field;
}

inline vt::GameObject& addPanel(vt::GameObject& parent, const std::string& name, vt::Vector2 size, vt::Color color = PANEL) {
    vt::GameObject& panel = uiObject(parent, name, vt::Vector2{0.0f}, size);
    panel.addComponent<vt::Image>().color = color;
    return panel;
}

}  // namespace scenes::ui
