#pragma once
// A bot: a storm the game steers on each client by itself. Made by plain instantiation of the bot
// template and never network-spawned, so its storm properties stay plain values. It wanders, hunts the
// local player's storm when stronger and flees when weaker, grows on clouds, shrinks on land and in
// fights with stronger storms, wraps around the map and dies at 25 mph.
#include "storm/vorl_update.h"

class RobotUpdate : public VorlUpdate {
public:
    float robotSensitivity = 5.0f;  // reaction distance to the local player's storm
    float robotMaxSpeedScale = 0.8f;
    bool isBigBoss = false;
    bool isHunting = false;
    bool spawned = false;  // the set-up has run

    void setWindSpeed(float winds) override;
    void addWindSpeed(float value) override;

protected:
    void awake() override;
    void start() override {}
    void update() override;
    void fixedUpdate() override;
    void lateUpdate() override {}
    void onDestroy() override;
    void onTriggerEnter(vt::Collider& other) override;
    void onTriggerStay(vt::Collider& other) override;
    void onTriggerExit(vt::Collider& other) override;

private:
    void die();
    void growAndFight();
    vt::Routine autoMove();
    vt::Routine needDisconnect();
};
