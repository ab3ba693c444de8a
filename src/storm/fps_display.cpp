/*
 * Keeps a running average of the frame time and writes it into a text object under /MainCanvas.
 * onEnable creates that object, onDisable destroys it, and update refreshes its size and text in
 * between.
 */
#include "storm/fps_display.h"

#include <cstdio>

#include "platform/render.h"
#include "platform/ui.h"

using namespace vt;

std::string FPSDisplay::label(float dt) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms (%.0f fps)", static_cast<double>(dt) * 1000.0, dt > 0.0f ? 1.0 / dt : 0.0);
    return text;
}

void FPSDisplay::onEnable() {
    GameObject* canvas = engine().find("/MainCanvas");
    // The label_ check keeps a repeated enable from making a second text.
    if (!canvas || label_) return;
    GameObject& object = engine().createObject("Text_fps", canvas);
    auto& rect = object.addComponent<RectTransform>();
    rect.anchorMin = rect.anchorMax = Vector2{0.0f, 1.0f};
    rect.pivot = Vector2{0.0f, 1.0f};
    auto& text = object.addComponent<Text>();
    text.align = Text::Align::Left;
    text.color = Color{1.0f, 1.0f, 1.0f, 1.0f};
    text.raycastTarget = false;
    label_ = &object;
}

void FPSDisplay::onDisable() {
    if (GameObject* object = label_.get()) engine().destroy(object);
    label_.reset();
}

void FPSDisplay::update() {
    // Each frame moves the average a tenth of the way: from 0, steady 20 ms frames give 2 ms, then
    // 3.8 ms. Unscaled time keeps it independent of the game's time scale.
    deltaTime += (Time::unscaledDeltaTime() - deltaTime) * 0.1f;
    GameObject* object = label_.get();
    if (!object) return;
    // A box of the screen's width and a fiftieth of its height, in whole pixels.
    const int h = Screen::height() * 2 / 100;
    if (auto* rect = object->getComponent<RectTransform>()) {
        rect->anchoredPosition = Vector2{0.0f};
        rect->sizeDelta = Vector2{static_cast<float>(Screen::width()), static_cast<float>(h)};
    }
    if (auto* text = object->getComponent<Text>()) {
        text->fontSize = h;
        text->text = label(deltaTime);
    }
}
