#pragma once
// Small widgets that follow the sign-in state: a user is signed in when the authentication service has a
// current user.
#include "platform/engine.h"

namespace vt {
class Text;
}

// Hides its own object for a signed-in player (once at start, or every frame when onlyOnce is false).
// A hidden object stays hidden.
class DisableIfSignedIn : public vt::Component {
public:
    bool onlyOnce = true;

protected:
    void start() override;
    void update() override;
};

// Shows the profile's display name on the label of its own object.
class DisplayNamePull : public vt::Component {
public:
    vt::Ref<vt::Text> text;
    void UpdateText();

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void start() override;

private:
    uint64_t listener_ = 0;
    bool listening_ = false;
};

// Shows the guest-conversion button exactly when nobody is signed in or the account is anonymous.
class ConvertGuestGreen : public vt::Component {
public:
    vt::Ref<vt::GameObject> convertButton;
    void OnLoginStateChanged();

protected:
    void onEnable() override;
    void onDisable() override;

private:
    uint64_t listener_ = 0;
    bool listening_ = false;
};

// Whether the authentication service has a current user (no service: nobody).
bool isSignedIn();
