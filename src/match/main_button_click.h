#pragma once
// The match HUD's button handler on "/MainCanvas": every button of the match and the desktop hot keys
// call it. Handlers only check their guard and forward: prices, cool-downs and refusals belong to the
// storm's skills and the follow camera; the ways out go through the session manager.
#include <array>
#include <string>

#include "platform/engine.h"

namespace vt {
class Text;
}
class VorlUpdate;

class MainButtonClick : public vt::Component {
public:
    // The handler of the current match scene, or nullptr once that scene is gone.
    static MainButtonClick* instance() { return instance_.get(); }

    static constexpr const char* PREF_SOLO_SAVED_WIND = "SOLO_SAVED_WIND";
    static constexpr int UNSAVED_SOLO_SPEED = 36;  // one above the title menu's threshold

    bool touchScreenKeyboard = false;  // the chat keyboard is open
    std::string inputText;             // the unsent chat text
    vt::Ref<VorlUpdate> vorlUpdate;    // the storm the save button found last
    vt::Ref<vt::Text> savedSpeedText;  // the Solo scene's label; may be absent
    bool shareButtonRuning = false;

    void switchRank();
    void skillHide();
    void skillSprint();
    void skillMark();
    void skillMarkAction();
    void skillMarkCancel();
    void skillSatcam();
    // The pressed charge bar is the one on b or its parents; without a button (the hot key) bar 0.
    void skillSymact(vt::GameObject* b = nullptr);
    void skillSymactByKey() { skillSymact(nullptr); }
    void skillExtraAttack();
    void chatShow();
    void chatHide();
    void continueGameOver();
    void exitGame();
    void exitGameOver();
    void hideTutorial();
    void showAdReward();
    void shareButtonClick();
    void SetSavedSoloSpeed();
    void UpdateSavedSpeedText();

    // The desktop hot keys, in the order they are tested.
    struct HotKey {
        vt::Key key;
        void (MainButtonClick::*handler)();
    };
    static constexpr std::array<HotKey, 7> HOT_KEYS{{
        {vt::Key::Alpha3, &MainButtonClick::skillSprint},
        {vt::Key::Alpha4, &MainButtonClick::skillHide},
        {vt::Key::Alpha2, &MainButtonClick::skillSatcam},
        {vt::Key::Alpha1, &MainButtonClick::skillMark},
        {vt::Key::E, &MainButtonClick::skillMarkCancel},
        {vt::Key::Q, &MainButtonClick::skillMarkAction},
        {vt::Key::F, &MainButtonClick::skillSymactByKey},
    }};

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    bool noReconnectPending() const;
    VorlUpdate* localStorm() const;
    void pollKeyboard();
    vt::Routine captureScreenshot();
    vt::Routine gotScreenshot();
    void shareAction();

    bool continuing_ = false;  // a continue is under way until the rejoin clears the reconnect
    bool exiting_ = false;
    static inline vt::Ref<MainButtonClick> instance_;
};
