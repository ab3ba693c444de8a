#pragma once
// Steering input of the local storm: the direction (on the ground plane) and strength (0..1) the
// movement reads every frame. Phones drag an on-screen joystick placed where the finger goes down; other
// platforms steer with the arrow keys or W, A, S, D, drag the same joystick with the mouse, and fire the
// skills with hot keys. Every storm carries it; only the local player's acts.
#include "platform/engine.h"

class VorlUpdate;
class MainManager;

class VorlControls : public vt::Component {
public:
    vt::Ref<vt::GameObject> mainCanvas;
    vt::Ref<vt::GameObject> imageCtrlVorl;     // the ring
    vt::Ref<vt::GameObject> imageCtrlVorlDot;  // the dot, child 0 of the ring
    vt::Vector2 ctrlVorlBasePos{0.0f};
    float ctrlCircleRadius = 0.0f;
    vt::Ref<VorlUpdate> vorlUpdate;
    int lastFingerId = -1;
    bool isAuto = false;
    float keySpeedScale = 0.0f;
    vt::Ref<MainManager> mainManager;
    int mine = -1;  // -1 not decided, 0 another storm, 1 the local storm

    static constexpr const char* PREF_AUTO_CONTROL = "vorl_prefs_autocontrol";

    // Whether a screen position is over a UI element.
    static bool IsPointerOverUIObject(vt::Vector2 screenPosition);

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    void touchSteering();
    bool keyboardSteering();  // false when the frame ends early (press over the UI)
    void hotKeys();
    void placeDot(vt::Vector2 position, bool zeroTest);
    void steerFromJoystick();
    void showRing(bool on);
    bool ringShown() const;

    vt::Vector2 lastMouse_{0.0f};
    bool haveLastMouse_ = false;
};
