#pragma once
// The homing missile: it stands on land until a storm comes near, then launches, rises, chases the
// nearest storm at a fixed speed and blows up when it reaches it. The flying client (the master of a
// shared session, or the player's own client Offline) spawns, flies and removes it; the others see its
// pose through its network transform and its launch and blast through its two procedures.
#include <vector>

#include "platform/engine.h"
#include "platform/net.h"

class MainManager;
namespace vt {
class ParticleSystem;
}

class MissileUpdate : public vt::NetworkBehaviour {
public:
    static constexpr const char* TEMPLATE = "pre_missile";
    enum Rpc : int { RPC_BOMB = 1, RPC_LAUNCH = 2 };
    static constexpr float SPEED = 2.6f;         // units a second along a unit direction
    static constexpr float HIT_DISTANCE = 0.6f;  // a storm this near sets it off
    static constexpr float FLY_HEIGHT = 0.6f;
    static constexpr float IGNORE_SECONDS = 2.0f;  // after spawn and after launch, storms are not caught
    static constexpr float BLAST_DELAY = 1.0f, BLAST_SECONDS = 2.0f;

    vt::Ref<vt::BoxCollider> colliderBomb;          // the body
    vt::Ref<vt::SphereCollider> colliderBombRange;  // the blast range, on for the blast only
    bool isActivate = false;  // launched
    bool isDown = false;      // its life is over; sinking away
    bool isBomb = false;      // the blast has been set off
    vt::Vector3 moveDirection{0.0f};
    float angleX = 0.0f;  // launch tilt in degrees
    std::vector<vt::Ref<vt::GameObject>> vorlList;  // storms caught by the sensor
    float activateTime = 0.0f;
    vt::Ref<MainManager> mainManager;
    float initPosX = 0.0f;
    bool updateFinish = false;  // the blast is under way
    bool isFarFromMe = false;
    vt::RoutineId countDownCor;

    // Orders storms by their distance to the missile, nearest first; missing ones count as equal, so the
    // list is cleared of them before it is sorted.
    struct DistComparerClass {
        const MissileUpdate* missileUpdate;
        bool operator()(const vt::Ref<vt::GameObject>& a, const vt::Ref<vt::GameObject>& b) const;
    };

    MissileUpdate();

    // Sets the missile off once; called by a storm's owner or a bot touching its body.
    void bomb();
    bool bombRpc();
    bool launchRpc();
    // The client that flies missiles: the master of a shared session, or any client Offline.
    bool isFlyingClient() const;

protected:
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onDestroy() override;
    void onTriggerEnter(vt::Collider& other) override;
    void onTriggerExit(vt::Collider& other) override;

private:
    void onBomb();
    void onLaunch();
    void fly(float dt);
    void home(float dt);
    vt::Routine lifeCountdown();
    vt::Routine blast();
    vt::Routine removal();
    void setShown(bool shown);
    vt::ParticleSystem* childParticles(int index) const;
    bool counted_ = false;
};
