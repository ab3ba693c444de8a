/*
 * Turns touches, keys and mouse drags into the moveDirection and moveSpeedScale of the VorlUpdate
 * on the same object. Each frame update first settles whether this storm is the local one, then
 * takes either the touch path or the keyboard and mouse path; hot keys follow only the latter.
 * Both paths share the ring and the dot, whose world positions hold the joystick's state: a press
 * puts both at ctrlVorlBasePos, placeDot moves the dot, and steerFromJoystick reads the gap back.
 * start has to find the ring and measure its radius before a drag gives any strength.
 */
#include "storm/vorl_controls.h"

#include <cmath>

#include "match/main_manager.h"
#include "platform/app.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "match/main_button_click.h"
#include "storm/vorl_update.h"

using namespace vt;

namespace {

Vector3 toWorld(Vector2 p) { return Vector3{p.x, p.y, 0.0f}; }

// The steering reads the joystick by world positions; the UI draws it by its rectangle, so the
// rectangle's pivot is moved onto the same screen point.
void placeOnScreen(GameObject* object, Vector2 p) {
    if (!object) return;
    object->transform().setPosition(toWorld(p));
    auto* rect = object->getComponent<RectTransform>();
    if (!rect) return;
    Vector2 min, max;
    rect->worldRect(min, max);
    // The bracket is where the pivot sits now. A rectangle from (100, 100) to (200, 200) with
    // pivot 0.5 has it at (150, 150), so a target of (180, 150) shifts anchoredPosition by (30,
    // 0).
    rect->anchoredPosition += p - (min + (max - min) * rect->pivot);
}

}  // namespace

bool VorlControls::IsPointerOverUIObject(Vector2) { return UiInput::pointerOverUi(); }

void VorlControls::awake() {}  // multi-touch is always on in this engine

void VorlControls::start() {
    mainCanvas = engine().find("/MainCanvas");
    if (GameObject* canvas = mainCanvas.get()) {
        if (Transform* ring = canvas->transform().find("Image_ctrl_vorl")) {
            imageCtrlVorl = &ring->gameObject();
            if (Transform* dot = ring->child(0)) imageCtrlVorlDot = &dot->gameObject();
            float width = 0.0f;
            if (const auto* rect = ring->gameObject().getComponent<RectTransform>()) width = rect->sizeDelta.x;
            // Half the ring's width in world scale: 200 wide at scale 1.5 gives 150. Without a
            // RectTransform the radius is 0, which steerFromJoystick turns into zero strength.
            ctrlCircleRadius = ring->lossyScale().x * width * 0.5f;
        }
    }
    vorlUpdate = getComponent<VorlUpdate>();
    lastFingerId = -1;
    isAuto = prefs().getInt(PREF_AUTO_CONTROL, 0) == 1;
    keySpeedScale = 0.0f;
    mainManager = MainManager::ofMainCamera();
    ctrlVorlBasePos = Vector2{0.0f};
}

bool VorlControls::ringShown() const { return imageCtrlVorl && imageCtrlVorl->activeSelf(); }

void VorlControls::showRing(bool on) {
    if (GameObject* ring = imageCtrlVorl.get()) ring->setActive(on);
}

void VorlControls::update() {
    MainManager* mm = mainManager.get();
    if (!mm) mm = MainManager::ofMainCamera(), mainManager = mm;
    GameObject* local = mm ? mm->mineVorl.get() : nullptr;
    // Decided once, in the first frame that the main manager knows the local storm, and kept from
    // then on. Until then no input is read.
    if (mine == -1) {
        if (!local) return;
        mine = local->getComponent<VorlUpdate>() == vorlUpdate.get() ? 1 : 0;
        // The owner's transform keeps interpolation off (the storm sets it; nothing here clears it).
    }
    if (mine != 1 || !local || !vorlUpdate) return;

    if (Input::touchPathEnabled()) {
        touchSteering();
        return;
    }
    // A mouse press over the UI ends the frame here, so the hot keys are skipped as well.
    if (!keyboardSteering()) return;
    hotKeys();
}

// With zeroTest, a position on the base point stops the storm and leaves the dot and the direction
// as they were. Without it the dot is moved there too, and steerFromJoystick copes with the zero
// length.
void VorlControls::placeDot(Vector2 position, bool zeroTest) {
    VorlUpdate& storm = *vorlUpdate;
    const Vector2 offset = ctrlVorlBasePos - position;
    const float l = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    if (zeroTest && math::approximately(l, 0.0f)) {
        storm.moveSpeedScale = 0.0f;
        return;
    }
    GameObject* dot = imageCtrlVorlDot.get();
    if (dot) {
        // offset points from the finger back to the base, so subtracting it lands on the ring's
        // edge on the finger's side. Base (300, 300), radius 100 and a finger at (500, 300) put
        // the dot at (400, 300).
        const Vector2 at = l <= ctrlCircleRadius || l == 0.0f ? position : ctrlVorlBasePos - offset / l * ctrlCircleRadius;
        placeOnScreen(dot, at);
    }
    steerFromJoystick();
}

void VorlControls::steerFromJoystick() {
    GameObject* dot = imageCtrlVorlDot.get();
    GameObject* ring = imageCtrlVorl.get();
    if (!dot || !ring) return;
    VorlUpdate& storm = *vorlUpdate;
    const Vector3 d = dot->transform().position() - ring->transform().position();
    const float len = math::magnitude(d);
    // Screen y becomes ground z. With the dot exactly on the ring's centre this is 0/0, and the
    // NaN tests below turn the direction into zero before it reaches the movement.
    Vector3 dir{d.x / len, 0.0f, d.y / len};
    if (std::isnan(dir.x)) dir.x = 0.0f;
    if (std::isnan(dir.z)) dir.z = 0.0f;
    storm.moveDirection = dir;
    storm.moveSpeedScale = ctrlCircleRadius > 0.0f ? len / ctrlCircleRadius : 0.0f;
}

void VorlControls::touchSteering() {
    const int n = Input::touchCount();
    if (n == 0) return;
    // Only while the ring is hidden can a new touch become the steering finger; later fingers
    // don't take over a running drag.
    if (!ringShown()) {
        for (int i = 0; i < n; ++i) {
            const Touch t = Input::getTouch(i);
            if (t.phase == TouchPhase::Began && !IsPointerOverUIObject(t.position)) lastFingerId = t.fingerId;
        }
    }
    // The last listed touch is the fallback for when no touch carries lastFingerId.
    Touch steer = Input::getTouch(n - 1);
    for (int i = 0; i < n; ++i)
        if (Input::getTouch(i).fingerId == lastFingerId) steer = Input::getTouch(i);

    if (IsPointerOverUIObject(steer.position)) {
        if (steer.phase == TouchPhase::Ended) showRing(false);
        return;
    }
    VorlUpdate& storm = *vorlUpdate;
    switch (steer.phase) {
        case TouchPhase::Began:
            // The ring goes first: the dot is its child and would be carried along if placed
            // before it.
            placeOnScreen(imageCtrlVorl.get(), steer.position);
            placeOnScreen(imageCtrlVorlDot.get(), steer.position);
            ctrlVorlBasePos = steer.position;
            showRing(true);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            if (ringShown()) placeDot(steer.position, true);
            break;
        case TouchPhase::Ended:
            showRing(false);
            // In automatic control the storm keeps its last direction and strength after the
            // finger lifts.
            if (!isAuto) storm.moveSpeedScale = 0.0f;
            break;
        case TouchPhase::Canceled:
            break;
    }
}

bool VorlControls::keyboardSteering() {
    VorlUpdate& storm = *vorlUpdate;
    // In automatic control the mouse's movement this frame steers (the engine's mouse axes).
    const Vector2 mouse = Input::mousePosition();
    // Without the flag, the first frame would read the distance from the origin as mouse movement
    // and steer by it in automatic control.
    const Vector2 moved = haveLastMouse_ ? mouse - lastMouse_ : Vector2{0.0f};
    lastMouse_ = mouse;
    haveLastMouse_ = true;
    const float h = isAuto ? moved.x : 0.0f;
    const float v = isAuto ? moved.y : 0.0f;
    const bool up = Input::getKey(Key::UpArrow) || Input::getKey(Key::W);
    const bool down = Input::getKey(Key::DownArrow) || Input::getKey(Key::S);
    const bool left = Input::getKey(Key::LeftArrow) || Input::getKey(Key::A);
    const bool right = Input::getKey(Key::RightArrow) || Input::getKey(Key::D);

    if (up || down || left || right || h != 0.0f || v != 0.0f) {
        Vector3 target{0.0f};
        // Later tests win, so up with down gives -1 and left with right gives +1.
        if (up || v > 0.0f) target.z = 1.0f;
        if (down || v < 0.0f) target.z = -1.0f;
        if (left || h < 0.0f) target.x = -1.0f;
        if (right || h > 0.0f) target.x = 1.0f;
        // A NaN direction would survive the interpolation below, so it is replaced outright.
        // Otherwise a frame of 0.02 s closes 10% of the gap.
        if (std::isnan(storm.moveDirection.x) || std::isnan(storm.moveDirection.z)) storm.moveDirection = target;
        const Vector3 gap = storm.moveDirection - target;
        if (glm::dot(gap, gap) >= 1e-4f)
            storm.moveDirection = math::lerp(storm.moveDirection, target, math::clamp01(Time::deltaTime() * 5.0f));
        // The strength ramps up by 0.1 a frame, reaching full after about ten. The counter itself
        // runs on past 1; only the copy is capped.
        keySpeedScale += 0.1f;
        storm.moveSpeedScale = std::min(keySpeedScale, 1.0f);
        return true;
    }
    // Without input, automatic control holds its course; the left button stops it and restarts the
    // ramp.
    if (isAuto) {
        if (Input::getMouseButton(0)) {
            storm.moveSpeedScale = 0.0f;
            keySpeedScale = 0.0f;
        }
        return true;
    }
    if (Input::getMouseButton(0)) {
        const Vector2 position = Input::mousePosition();
        if (IsPointerOverUIObject(position)) return false;
        if (ringShown()) {
            placeDot(position, false);
        } else {
            placeOnScreen(imageCtrlVorl.get(), position);
            placeOnScreen(imageCtrlVorlDot.get(), position);
            ctrlVorlBasePos = position;
            showRing(true);
            steerFromJoystick();
        }
        return true;
    }
    if (ringShown()) showRing(false);
    storm.moveSpeedScale = 0.0f;
    keySpeedScale = 0.0f;
    return true;
}

void VorlControls::hotKeys() {
    GameObject* canvas = mainCanvas.get();
    MainButtonClick* clicks = canvas ? canvas->getComponent<MainButtonClick>() : nullptr;
    if (!clicks) return;
    for (const auto& [key, handler] : MainButtonClick::HOT_KEYS)
        if (Input::getKeyDown(key)) (clicks->*handler)();
}
