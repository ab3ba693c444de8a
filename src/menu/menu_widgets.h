#pragma once
// The menu's small widgets: labels that follow a value, pulsing and spinning decorations and one-line
// button handlers. Their settings come from the scene.
#include <string>

#include "platform/engine.h"
#include "platform/ui.h"

// The coin multiplier badge: hidden at 1, "Nx Coins Right Now!!" above, pulsing.
class CoinMultiplier : public vt::Component {
public:
    float startW = 1.0f, startH = 1.0f;

protected:
    void start() override;
    void fixedUpdate() override;
};

// A label that shows the live coin balance.
class CoinsPull : public vt::Component {
public:
    vt::Ref<vt::Text> text;
    void UpdateCoinDisplay();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    uint64_t listener_ = 0;
    bool listening_ = false;
};

// Hides (or destroys) its object `seconds` after each time it is enabled.
class DisableAfterSeconds : public vt::Component {
public:
    float seconds = 1.0f;
    bool destroy = false;
    float timer = 0.0f;

protected:
    void onEnable() override;

private:
    vt::Routine countDown();
};

class MenuButtonClick : public vt::Component {};

// The title screen's storm model turns 10 degrees a second about the up axis.
class MenuVorlUpdate : public vt::Component {
protected:
    void update() override;
};

// The loading image turns 80 degrees a second about the forward axis.
class MenuLoadingUpdate : public vt::Component {
protected:
    void update() override;
};

// A button that opens a link (http, https and the store only; no shell).
class OpenURL : public vt::Component {
public:
    std::string url;
    void DoIt();
};

class PanelToggle : public vt::Component {
public:
    void TogglePanel(vt::GameObject* panel);
};

// Hides its object on the platforms flagged; only the Android flag is read, as the game runs there.
class PlatformDisable : public vt::Component {
public:
    bool disableOnAndroid = false, disableOnIos = false, disableOnWeb = false, disableOnStandalone = false;

protected:
    void start() override;
};

class ShowPassword : public vt::Component {
public:
    vt::Ref<vt::InputField> inputField;
    void HideShowPassword(bool show);
};

class SpinningUI : public vt::Component {
public:
    float speed = 1.0f;  // degrees per second

protected:
    void fixedUpdate() override;
};

// "Version X" of the application; keeps Fire::versionNumber equal to it while shown.
class VersionNumberPull : public vt::Component {
public:
    vt::Ref<vt::Text> text;

protected:
    void start() override;
    void update() override;
};

// An icon that pulses between smallScale and bigScale over 2 s.
class VideoIconUpdate : public vt::Component {
public:
    vt::Vector3 smallScale{1.0f, 1.0f, 1.0f};
    vt::Vector3 bigScale{1.3f, 1.3f, 1.0f};

protected:
    void start() override;
    void update() override;
};
