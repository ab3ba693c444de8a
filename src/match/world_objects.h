#pragma once
// The small objects that cover the map: destructible scenery (city blocks, trees, sea objects), the
// things that feed storms (local and networked clouds, coins, drops) and a few display components.
//
// Every world object hangs under one of the two spare ground copies (west for x < 0, east otherwise) so
// that it moves with the map when it wraps; it counts itself in the match manager's live counts, and the
// scenery hides beyond the view distance from the local storm. Touch lists hold one entry per trigger
// entry of a storm; a storm that no longer exists is dropped when a pass meets it.
#include <string>
#include <vector>

#include "platform/engine.h"

class MainManager;
namespace vt {
class MeshRenderer;
class ParticleSystem;
class NetworkObject;
}  // namespace vt

// The ground-copy rules of every object that lives on the wrapping map, for components that cannot
// derive from WorldObject (network behaviours such as the missile).
namespace ground {
// Becomes a child of the west copy for x < 0, else of the east copy, keeping its local values.
void joinCopy(vt::Transform& t, const MainManager* m, float x);
// Wraps the local position at the map's edges (the overshoot is dropped).
void wrapAtEdges(vt::Transform& t);
// Moves to the other copy when the local x has changed sign since initPosX, which then follows.
void changeCopy(vt::Transform& t, const MainManager* m, float& initPosX);
}  // namespace ground

// What every world object shares: the match manager, its ground copy and its hidden state.
class WorldObject : public vt::Component {
public:
    vt::Ref<MainManager> mainManager;
    float initPosX = 0.0f;
    bool isFarFromMe = false;

protected:
    MainManager* manager() const;
    void takeMainManager();
    // Becomes a child of the west copy for x < 0, else of the east copy, keeping its local values.
    void joinGroundCopy(float x);
    // Wraps the local position at the map's edges (the overshoot is dropped).
    void wrapAtEdges();
    // Moves to the other copy when the local x has changed sign; at most once a frame.
    void changeGroundCopy();
    // Shows or hides by the distance to the local storm, only when the distance crosses viewDistance.
    void hideByDistance(float viewDistance);
    virtual void setShown(bool /*shown*/) {}
};

// Storms inside a trigger, one entry per entry event.
class TouchList {
public:
    std::vector<vt::Ref<vt::GameObject>> entries;
    void enter(vt::Collider& other);
    void exit(vt::Collider& other);
    void dropMissing();
    bool empty() const { return entries.empty(); }
    size_t size() const { return entries.size(); }
};

// The three destructibles: life, touch list, wear by touching storms, break, points to the strongest
// toucher when that is the local storm.
class Destructible : public WorldObject {
public:
    float stuffLife = 100.0f;
    TouchList vorlList;
    bool updateFinish = false;
    vt::Color crashColor{0.5f, 0.5f, 0.5f, 1.0f};

protected:
    void update() override;
    void fixedUpdate() override { hideByDistance(farDistance()); }
    void onTriggerEnter(vt::Collider& other) override;
    void onTriggerExit(vt::Collider& other) override;

    virtual float wearBy(float windSpeed, const vt::Vector3& property) const = 0;
    virtual bool wearsWhileHidden() const { return false; }
    virtual void breakApart() = 0;
    static float farDistance();
    // Effect, points and label for a block or sea object; true when the local storm was the strongest.
    void breakWithPoints(int points);
};

class CityBlockUpdate : public Destructible {
public:
    vt::Vector3 randomScale{1.0f};
    // Material and crash colour for the city's kind (0 or 1); called right after the block is made.
    void initBlock(int cityMC);
    int points() const;

protected:
    void awake() override;
    void start() override;
    float wearBy(float windSpeed, const vt::Vector3& property) const override;
    void breakApart() override;
    void setShown(bool shown) override;
};

class CityTreeUpdate : public Destructible {
public:
    vt::Vector3 randomScale{1.0f};

protected:
    void awake() override;
    void start() override;
    float wearBy(float windSpeed, const vt::Vector3& property) const override;
    void breakApart() override;
    void setShown(bool shown) override;
};

class StuffUpdate : public Destructible {
public:
    int stuffNO = 200;
    float randScale = 1.0f;
    int points() const;
    // Size and crash colour of a sea object kind (200..216).
    static float drawScale(int stuffNO);
    static vt::Color crashColorOf(int stuffNO);

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;
    float wearBy(float windSpeed, const vt::Vector3& property) const override;
    bool wearsWhileHidden() const override { return true; }
    void breakApart() override;
    void setShown(bool shown) override;
};

// ---- clouds, coins, drops ---------------------------------------------------------------------------

// The mean point of the storms in a cloud (the cloud's own position without any).
vt::Vector3 findCenterPoint(const TouchList& list, const vt::Vector3& own);

class MycloudUpdate : public WorldObject {
public:
    float scaleRate = 1.0f;
    float moveSpeed = 0.0f;
    vt::Vector3 randScale{1.0f};
    bool cloudReady = false;
    bool needDestroy = false;
    bool updateFinish = false;
    TouchList vorlList;

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onTriggerEnter(vt::Collider& other) override { vorlList.enter(other); }
    void onTriggerExit(vt::Collider& other) override { vorlList.exit(other); }
};

class CloudUpdate : public WorldObject {
public:
    float scaleRate = 1.0f;
    float moveSpeed = 0.3f;  // drift of a networked cloud, units per second
    bool needDestroy = false;
    bool updateFinish = false;
    TouchList vorlList;

protected:
    void awake() override;
    void start() override;
    void update() override;
    void onTriggerEnter(vt::Collider& other) override { vorlList.enter(other); }
    void onTriggerExit(vt::Collider& other) override { vorlList.exit(other); }

private:
    static bool actsAsMaster();
};

class CoinUpdate : public WorldObject {
public:
    int coinValue = 1;
    std::string coinMaterial = "Materials/mat_coin";
    std::string valuableCoinMaterial = "Materials/mat_coin_gold";
    bool pickedUp = false;

protected:
    void start() override;
    void onDestroy() override;
    void onTriggerEnter(vt::Collider& other) override;

private:
    vt::Routine reappear();
    vt::Ref<vt::MeshRenderer> mesh;
    vt::Ref<vt::ParticleSystem> coinEffect;
    bool counted_ = false;
};

class DropUpdate : public WorldObject {
public:
    vt::Vector3 randomScale{0.3f};
    vt::Vector3 moveDirection{0.0f};
    int dropKind = 0;  // 0 red, 1 green, 2 blue: property x, y or z
    // Set when the first storm takes it; later entries in the same step find it gone.
    bool taken = false;

protected:
    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onTriggerEnter(vt::Collider& other) override;
    void setShown(bool shown) override;
};

// ---- display components -----------------------------------------------------------------------------

class EarthUpdate : public vt::Component {
protected:
    void start() override;
};

class WaveUpdate : public vt::Component {
protected:
    void start() override;
};

class PrewarmParticle : public vt::Component {
public:
    float secondsToWarm = 2.0f;
    float simulationSpeedScale = 1.0f;

protected:
    void awake() override;
    void start() override;

private:
    vt::Ref<vt::ParticleSystem> system_;
};

class ScaleEven : public vt::Component {
protected:
    void lateUpdate() override;
};

class CopyParentsScale : public vt::Component {
protected:
    void update() override;
};
