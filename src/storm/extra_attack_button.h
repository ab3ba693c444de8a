#pragma once
// The extra-attack button of the symbol panel: shown while the local storm's symbol action runs, it fills
// at the pace the action sets, twinkles when full and fires the extra attack when pressed.
#include "platform/engine.h"

namespace vt {
class Image;
class Button;
}  // namespace vt
class MainManager;
class VorlUpdate;
class CameraFollow;

class ExtraAttackButton : public vt::Component {
public:
    static constexpr float SKILL_ACTION_READY = 34.0f;

    bool isFull = false;
    float currentVal = 0.0f;
    vt::Ref<MainManager> mainManager;
    bool whiteAnim = false;
    vt::Color normalColor{1.0f};
    vt::Ref<vt::Image> bgImg;    // child 0 of child 0
    vt::Ref<vt::Image> ringImg;  // the button's own image
    vt::Ref<VorlUpdate> mineVorl;
    vt::Ref<CameraFollow> cam;
    vt::Ref<vt::Image> imag;  // the fill bar's tint (set in the scene)
    vt::Ref<vt::Button> uiButton;

    void initSymact(int index);
    void addVal(float num);
    void updateIcon();
    void buttonPress();

protected:
    void start() override;
    void update() override;

private:
    bool findMineVorl();
    void showParts(bool on);
};
