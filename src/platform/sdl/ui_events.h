#pragma once
// The UI's input side, without a window: which widget is where, what the pointer is over, presses and
// clicks, focus and typing, scrolling, and the modal text line. It reads vt::Input, so tests drive it
// by injecting input; the SDL window feeds the same Input from its events.
#include <vector>

#include "platform/ui.h"
#include "platform/ui_list.h"

namespace vt::ui {

// One drawable UI object in drawing order (later ones lie on top).
struct Element {
    GameObject* object = nullptr;
    RectTransform* rect = nullptr;
    Vector2 min{0.0f}, max{0.0f};        // screen pixels, origin bottom-left
    bool clipped = false;                // inside a scroll view: only clipMin..clipMax shows
    Vector2 clipMin{0.0f}, clipMax{0.0f};
};

// Root canvases take the screen's size, so one canvas unit is one pixel.
void fitCanvasesToScreen();
// Every active UI object under a root canvas, canvases by sorting order, each tree depth first.
std::vector<Element> collectElements();
// The topmost active raycast target under the point, or nullptr.
GameObject* hitTest(Vector2 screenPoint);
// The widget that would take a press on that object: itself or its nearest ancestor with a Button,
// Toggle, InputField or ScrollView.
Component* handlerFor(GameObject* object);

// One frame of UI input. It must run after the engine has applied the frame's input and before the
// updates, so it hangs on the first hook after that: the network-receive phase.
void processInput();
// Adds processInput as that frame hook (again after Engine::reset).
void installEventSystem();
// Wheel notches since the last frame; positive (turned away from the user) scrolls back toward the top.
void addWheel(float notches);

bool isPressed(const GameObject& object);  // held down under the pointer, for the pressed colour
bool isHovered(const GameObject& object);  // under the mouse, for the hover colour
InputField* focusedField();
bool wantsTextInput();  // a field is focused or the text line is open
void resetState();      // forgets presses, focus and drags (tests)

}  // namespace vt::ui
