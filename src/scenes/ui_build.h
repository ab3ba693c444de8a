#pragma once
// What the menu scenes' builders share: their colours and the plain centred UI object.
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

}  // namespace scenes::ui
