/*
 * Builds the menu's basic widgets to one pattern: uiObject makes a child of the given parent, the
 * component goes onto it, and a reference comes back for the caller to wire callbacks or adjust
 * the look. Buttons get their caption through addLabel. Nothing is hidden here, so a panel that
 * should start closed has to be switched off by its caller.
 */
#pragma once
// The title menu's labels, buttons, inputs and panels, shared by the title scene and its shop.
#include <string>

#include "scenes/ui_build.h"

namespace scenes::ui {

inline vt::Text& addLabel(vt::GameObject& parent, const std::string& name, const std::string& text, vt::Vector2 position, vt::Vector2 size,
                   int fontSize, vt::Color color = WHITE) {
    vt::GameObject& object = uiObject(parent, name, position, size);
    auto& label = object.addComponent<vt::Text>();
    label.text = text;
    label.fontSize = fontSize;
    label.color = color;
    // Labels take no pointer hits, so a press on a button's caption reaches the button beneath it.
    label.raycastTarget = false;
    return label;
}

inline vt::Button& addButton(vt::GameObject& parent, const std::string& name, const std::string& text, vt::Vector2 position,
                      vt::Vector2 size = vt::Vector2{220.0f, 64.0f}, vt::Color color = BUTTON) {
    vt::GameObject& object = uiObject(parent, name, position, size);
    object.addComponent<vt::Image>();  // white: the button's colours tint it
    auto& button = object.addComponent<vt::Button>();
    button.normalColor = color;
    // The caption's box is the button's own: 220 by 64 at the default size, centred on it. An
    // empty text still creates the "Text" child.
    addLabel(object, "Text", text, vt::Vector2{0.0f}, size, 26);
    return button;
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
