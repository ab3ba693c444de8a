#pragma once
// Buttons whose caption, as the window draws it, touches or leaves the button: every Button under a root
// (hidden ones too, as they would show), its caption being its child "Text". Needs an open window.
#include <string>
#include <vector>

#include "platform/sdl/window.h"
#include "platform/ui.h"

namespace vt::testing {

inline std::vector<std::string> captionsOutsideTheirButtons(GameObject& root, float padX, float padY) {
    std::vector<std::string> out;
    for (Button* button : root.getComponentsInChildren<Button>(true)) {
        Transform* child = button->transform().find("Text");
        Text* caption = child ? child->gameObject().getComponent<Text>() : nullptr;
        if (!caption || caption->text.empty()) continue;
        Vector2 lo, hi, boxMin, boxMax;
        button->getComponent<RectTransform>()->worldRect(lo, hi);
        if (!sdl::drawnTextBox(*caption, boxMin, boxMax)) continue;
        if (boxMin.x < lo.x + padX || boxMax.x > hi.x - padX || boxMin.y < lo.y + padY || boxMax.y > hi.y - padY)
            out.push_back(button->gameObject().path() + ": \"" + caption->text + "\" drawn at x " + std::to_string(boxMin.x) +
                          ".." + std::to_string(boxMax.x) + ", y " + std::to_string(boxMin.y) + ".." + std::to_string(boxMax.y) +
                          " in a button of x " + std::to_string(lo.x) + ".." + std::to_string(hi.x) + ", y " +
                          std::to_string(lo.y) + ".." + std::to_string(hi.y));
    }
    return out;
}

}  // namespace vt::testing
