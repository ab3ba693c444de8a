// Time as the frame driver keeps it, and input as injected by the window layer or by tests.
#include <cmath>

#include "platform/core/engine_internal.h"

namespace vt {

namespace detail {
// Built on first use and shared by the Time functions and the routine scheduler.
Clock& clock() {
    static Clock c;
    return c;
}

InputState& input() {
    static InputState s;
    return s;
}

// Called once per frame in the input phase: this frame's presses and releases, then the queued state.
void InputState::apply() {
    // These flags mark changes and hold for one frame, while the held arrays carry over.
    down.fill(false);
    up.fill(false);
    mouseDown.fill(false);
    mouseUp.fill(false);
    // Only a real change of state raises a flag, so a repeated press of a held key does nothing. A
    // press and release queued in the same frame set both the down and up flags and leave the key
    // not held, so a quick tap is not lost.
    auto press = [](auto& heldA, auto& downA, auto& upA, const Press& p) {
        const auto i = static_cast<size_t>(p.code);
        if (p.pressed && !heldA[i]) {
            heldA[i] = true;
            downA[i] = true;
        } else if (!p.pressed && heldA[i]) {
            heldA[i] = false;
            upA[i] = true;
        }
    };
    for (const auto& p : keyQueue) press(held, down, up, p);
    for (const auto& p : mouseQueue) press(mouseHeld, mouseDown, mouseUp, p);
    keyQueue.clear();
    mouseQueue.clear();
    // Saved before the queued position is taken, so mouse - lastMouse is this frame's movement,
    // and zero when nothing was queued.
    lastMouse = mouse;
    if (mouseQueued) mouse = *mouseQueued;
    mouseQueued.reset();
    // The swap hands over this frame's text; what comes back is the previous frame's, which is
    // then dropped.
    text.swap(textQueued);
    textQueued.clear();

    touches.clear();
    // A queued but empty list counts as real touches too, and keeps the mouse from standing in.
    if (touchesQueued) {
        touches = std::move(*touchesQueued);
        // The up flag is needed because held is already false in the frame of the release, and the
        // Ended touch would be missed. The button queue must therefore be applied before this
        // point.
        touchesQueued.reset();
    } else if (touchPath && (mouseHeld[0] || mouseDown[0] || mouseUp[0])) {
        // With the touch path on and no real touches, the left button stands in for one finger.
        Touch t;
        t.fingerId = 0;
        t.position = mouse;
        t.deltaPosition = mouse - lastMouse;
        if (mouseDown[0]) {
            t.phase = TouchPhase::Began;
            // Movement before the finger landed is not a drag: a cursor going from 100 to 130 in
            // the press frame reports 0, not 30.
            t.deltaPosition = Vector2{0.0f};
        } else if (mouseUp[0]) {
            t.phase = TouchPhase::Ended;
        } else {
            t.phase = t.deltaPosition == Vector2{0.0f} ? TouchPhase::Stationary : TouchPhase::Moved;
        }
        touches.push_back(t);
    }
}
}  // namespace detail

namespace Time {
// Code shared by update and fixedUpdate can call this in both and get the step that applies.
float deltaTime() {
    const auto& k = detail::clock();
    return k.inFixed ? detail::FIXED_DELTA : k.delta;
}
float unscaledDeltaTime() { return detail::clock().unscaledDelta; }
float fixedDeltaTime() { return detail::FIXED_DELTA; }
float time() { return static_cast<float>(detail::clock().time); }
float realtimeSinceStartup() { return static_cast<float>(detail::clock().realTime); }
float timeScale() { return detail::clock().scale; }
// NaN and infinity leave the old scale in place; a negative value becomes 0, so game time can stop
// but not run backwards.
void setTimeScale(float scale) {
    if (!std::isfinite(scale)) return;
    detail::clock().scale = scale < 0.0f ? 0.0f : scale;
}
uint64_t frameCount() { return detail::clock().frame; }
bool inFixedStep() { return detail::clock().inFixed; }
}  // namespace Time

namespace Input {
namespace {
// Key 0, None, is rejected along with values past the arrays. Queries and injection both check
// here, which is why apply() can index with queued codes unchecked.
bool validKey(Key k) { return static_cast<int>(k) > 0 && static_cast<int>(k) < detail::KEY_COUNT; }
bool validButton(int b) { return b >= 0 && b < detail::MOUSE_BUTTONS; }
}  // namespace

bool getKey(Key key) { return validKey(key) && detail::input().held[static_cast<size_t>(key)]; }
bool getKeyDown(Key key) { return validKey(key) && detail::input().down[static_cast<size_t>(key)]; }
bool getKeyUp(Key key) { return validKey(key) && detail::input().up[static_cast<size_t>(key)]; }
Vector2 mousePosition() { return detail::input().mouse; }
bool getMouseButton(int b) { return validButton(b) && detail::input().mouseHeld[static_cast<size_t>(b)]; }
bool getMouseButtonDown(int b) { return validButton(b) && detail::input().mouseDown[static_cast<size_t>(b)]; }
bool getMouseButtonUp(int b) { return validButton(b) && detail::input().mouseUp[static_cast<size_t>(b)]; }
int touchCount() { return static_cast<int>(detail::input().touches.size()); }
// The default touch has phase Began, so compare the index with touchCount() first rather than
// judging by the phase.
Touch getTouch(int index) {
    const auto& t = detail::input().touches;
    if (index < 0 || index >= static_cast<int>(t.size())) return Touch{};
    return t[static_cast<size_t>(index)];
}
bool touchPathEnabled() { return detail::input().touchPath; }
void setTouchPathEnabled(bool on) { detail::input().touchPath = on; }
std::string inputString() { return detail::input().text; }

// Only queued: getKey() does not change until apply() runs.
void pressKey(Key key) {
    if (validKey(key)) detail::input().keyQueue.push_back({static_cast<int>(key), true});
}
void releaseKey(Key key) {
    if (validKey(key)) detail::input().keyQueue.push_back({static_cast<int>(key), false});
}
// Only one position is kept, so the last call before the next input phase wins, unlike presses,
// which are all replayed in order.
void setMousePosition(Vector2 position) { detail::input().mouseQueued = position; }
void pressMouseButton(int button) {
    if (validButton(button)) detail::input().mouseQueue.push_back({button, true});
}
void releaseMouseButton(int button) {
    if (validButton(button)) detail::input().mouseQueue.push_back({button, false});
}
void setTouches(std::vector<Touch> touches) { detail::input().touchesQueued = std::move(touches); }
// Appends, so "a" then "b" before the same input phase reads as "ab".
void typeText(const std::string& utf8) { detail::input().textQueued += utf8; }
// Drops held keys without an up flag, along with everything queued. The touch path is a setting
// rather than input, so it is carried over.
void clear() {
    const bool touchPath = detail::input().touchPath;
    detail::input() = detail::InputState{};
    detail::input().touchPath = touchPath;
}
}  // namespace Input

}  // namespace vt
