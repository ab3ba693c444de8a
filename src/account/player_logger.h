#pragma once
// The speed watcher on storm objects. A storm seen above the speed limit is reported once per enable;
// when it is this device's own storm, the device is banned first and the player is ejected once the
// report is written, or after three more seconds above the limit, whichever comes first. The server
// takes the reporter from the caller's token and derives the report's key from the reported name.
#include "platform/engine.h"

class VorlUpdate;

class PlayerLogger : public vt::Component {
public:
    static constexpr float SPEED_LIMIT = 5100.0f;  // mph; the legal cap is 5000
    static constexpr float EXIT_SUSTAINED_SECONDS = 3.0f;

    vt::Ref<VorlUpdate> playerVorlComponent;
    float checkInterval = 2.0f;
    float timeElapsed = 0.0f;
    bool reported = false;
    float overLimitTimer = 0.0f;

    bool IsLocalPlayer() const;
    vt::Routine ReportPlayer();
    vt::Routine BlacklistDevice();
    // A test report of the signed-in player at 9999 mph; nothing in the game calls it.
    void DebugReport();

protected:
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    void eject();
    bool ejected_ = false;
};
