#pragma once
// The follow camera of the match scenes, beside MainManager on the main camera: a fixed height above
// and a little south of the local storm, tilted toward the ground and leaning a few degrees the way the
// player steers. It also carries the satellite-view skill (10 coins: 20 s high above, looking straight
// down, every storm and missile shown).
#include "platform/engine.h"

class VorlUpdate;

class CameraFollow : public vt::Component {
public:
    static constexpr float BEHIND_Z = 4.3f;
    static inline const vt::Vector3 loEuler{68.0f, 0.0f, 0.0f};
    static inline const vt::Vector3 hiEuler{90.0f, 0.0f, 0.0f};
    static constexpr float loPosY = 12.0f;
    static constexpr float hiPosY = 46.0f;
    static constexpr float SATCAM_SECONDS = 20.0f;

    vt::Ref<vt::GameObject> myVorl;
    bool isSkillSatcam = false;
    bool needCameraReset = false;
    vt::Ref<vt::GameObject> buttonSkillSatcam;
    vt::Ref<VorlUpdate> vorlUpdate;
    vt::Vector3 currentEuler{0.0f};
    vt::Ref<vt::Camera> myCamera;
    bool newScene = true;

    // Follows the storm from now on; the camera jumps to its place at once.
    void setMyVorl(vt::GameObject* storm);
    // `follow.MyVorl = storm` sets it as setMyVorl does; reading gives the storm followed.
    struct MyVorlProperty {
        CameraFollow& owner;
        MyVorlProperty& operator=(vt::GameObject* storm) {
            owner.setMyVorl(storm);
            return *this;
        }
        operator vt::GameObject*() const { return owner.myVorl.get(); }
    };
    MyVorlProperty MyVorl{*this};

    void skillSatcam();

protected:
    void awake() override;
    void start() override;
    void update() override;
    void lateUpdate() override;

private:
    vt::Routine cameraReset();
    void setButtonColor(bool active);
};
