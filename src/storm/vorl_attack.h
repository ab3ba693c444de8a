#pragma once
// The component of every symbol attack object (the Lightning aura, the Earth and Shield blasts, the Wind
// and Fire projectiles). Every peer runs its own copy of each object; the damage it does goes through the
// victims' own wind-speed operation, so a player's storm is hurt only on its owner's device.
#include <string>
#include <vector>

#include "platform/engine.h"

class VorlUpdate;
class Symbol;

// A sound of the object: a clip, its volume and how long it counts as playing.
struct AttackSound {
    std::string clip;
    float volume = 1.0f;
    float length = 0.5f;
    float playingUntil = -1.0f;
    void play();
    bool isPlaying() const;
};

class VorlAttack : public vt::Component {
public:
    float dieAfterTime = 0.0f;  // life in seconds; 0 or less lives until destroyed otherwise
    float deathTimer = 0.0f;
    float scale = 1.0f;  // applied at start to a moving object only
    bool dieOnVorlCollision = false;
    float damageOncePercentage = 0.0f;
    float damagePerSecondPercentage = 0.0f;
    std::vector<vt::Ref<VorlUpdate>> touching;
    float throwPower = 0.0f;
    float slowPercentage = 1.0f;
    vt::Vector3 velocity{0.0f};  // drift per second
    vt::Ref<VorlUpdate> owner;
    AttackSound damageAudio;
    AttackSound extraAudio;

    // The values every object of a symbol action takes from the owner's symbol.
    void takeSymbol(const Symbol& symbol, VorlUpdate& by, const vt::Vector3& direction);

protected:
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onTriggerEnter(vt::Collider& other) override;
    void onTriggerExit(vt::Collider& other) override;

private:
    bool moving() const;
    // Credits the owner when the victim has just been brought to 25 mph.
    void creditIfKilled(VorlUpdate& victim) const;
};
