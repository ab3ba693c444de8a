// Clouds, coins and drops: the world objects that feed the storms.
#include <cmath>

#include "common/audio_fx.h"
#include "match/main_manager.h"
#include "storm/vorl_update.h"
#include "match/world_objects.h"
#include "platform/net.h"
#include "platform/random.h"
#include "platform/render.h"

namespace {

using vt::Vector3;

// Saves the square root, so thresholds are squared too: a limit of 0.001 means a distance of about
// 0.032.
float squared(const Vector3& v) { return glm::dot(v, v); }

vt::Renderer* rendererOf(vt::GameObject& object) { return object.getComponent<vt::MeshRenderer>(); }

}  // namespace

// Missing entries are left out of both the sum and the count: live storms at x 2 and 6 beside a
// missing third give 4. With no live entry the result is own, so a caller moving towards it stays
// where it is.
Vector3 findCenterPoint(const TouchList& list, const Vector3& own) {
    if (list.empty()) return own;
    if (list.size() == 1) return list.entries.front() ? list.entries.front()->transform().position() : own;
    Vector3 sum{0.0f};
    int n = 0;
    for (const auto& s : list.entries)
        if (s) {
            sum += s->transform().position();
            ++n;
        }
    return n > 0 ? sum / static_cast<float>(n) : own;
}

// ---- local cloud -------------------------------------------------------------------------------------

void MycloudUpdate::awake() {
    if (vt::Renderer* r = rendererOf(gameObject())) r->sortingLayer = "Cloud";
}

void MycloudUpdate::start() {
    needDestroy = updateFinish = cloudReady = false;
    const Vector3 s = transform().localScale();
    // Read from the initial scale before it is set to zero below. Shrinking x by scaleRate times
    // the loss in z keeps the proportions: a scale of x 2, z 1 gives 2, so x loses 0.0064 while z
    // loses 0.0032.
    scaleRate = s.z != 0.0f ? s.x / s.z : 1.0f;
    takeMainManager();
    moveSpeed = vt::Random::range(0.001f, 0.01f);
    const Vector3 p = MainManager::randomMapPoint();
    const float f = static_cast<float>(vt::Random::range(2, 16));
    randScale = Vector3{s.x * f, s.y, s.z * f};
    initPosX = p.x;
    joinGroundCopy(p.x);
    transform().setLocalPosition(Vector3{p.x, 0.2f, p.z});
    transform().setLocalScale(Vector3{0.0f});
    transform().setLocalRotation(vt::math::angleAxis(static_cast<float>(vt::Random::range(0, 360)), Vector3{0, 1, 0}));
    if (MainManager* m = manager()) ++m->countObjMycloud;
}

// Runs in stages: grow to randScale, then drift with the wind or be pulled and worn down by
// touching storms, then shrink to nothing. While growing it returns early, so the cloud neither
// moves nor wraps.
void MycloudUpdate::update() {
    if (updateFinish) return;
    const float dt = vt::Time::deltaTime();
    vt::Transform& t = transform();
    if (!cloudReady) {
        const Vector3 s = t.localScale();
        // Closes a share of the remaining gap, 10% for a frame of 0.02 s. The clamp keeps a frame
        // longer than 0.2 s from overshooting the target.
        t.setLocalScale(s + (randScale - s) * vt::math::clamp01(5.0f * dt));
        if (squared(randScale - t.localScale()) < 0.001f) cloudReady = true;
        return;
    }
    if (needDestroy) {
        t.setLocalScale(vt::math::moveTowards(t.localScale(), Vector3{0.0f}, 0.72f * dt));
        if (vt::math::approximately(t.localScale().x, 0.0f)) {
            // Gives back the count taken in start(). updateFinish then blocks later updates, so it
            // cannot be given back twice.
            if (MainManager* m = manager()) --m->countObjMycloud;
            vt::engine().destroy(&gameObject());
            updateFinish = true;
            return;
        }
    } else if (vorlList.empty()) {
        // Speeds here are per frame at 60 frames a second; dt * 60 is 1 at that rate and keeps the
        // motion equal at others.
        t.translate(MainManager::WindyDirection * moveSpeed * dt * 60.0f);
    } else {
        t.setPosition(vt::math::moveTowards(t.position(), findCenterPoint(vorlList, t.position()), 0.6f * dt));
        const float n = static_cast<float>(vorlList.size());
        Vector3 s = t.localScale();
        // The loss grows with the number of storms: two of them take 0.0064 off z in a frame of
        // 1/60 s.
        s.x -= scaleRate * 0.0032f * n * dt * 60.0f;
        s.z -= 0.0032f * n * dt * 60.0f;
        t.setLocalScale(s);
        const vt::Renderer* r = rendererOf(gameObject());
        // The scale test also ends the cloud when it has no renderer to measure.
        if ((r && r->bounds().size.x < 1.0f) || s.x < 1.0f) {
            vorlList.entries.clear();
            needDestroy = true;
        }
    }
    wrapAtEdges();
    // Runs after the pull, so a storm that vanished since the last frame still counts in n once,
    // though findCenterPoint skips it.
    vorlList.dropMissing();
    changeGroundCopy();
}

// ---- networked cloud ---------------------------------------------------------------------------------

bool CloudUpdate::actsAsMaster() {
    const auto& runner = MainManager::ActiveRunner;
    return runner && !runner->isSinglePlayer() && runner->isMasterClient();
}

void CloudUpdate::awake() {
    if (vt::Renderer* r = rendererOf(gameObject())) r->sortingLayer = "Cloud";
}

void CloudUpdate::start() {
    needDestroy = updateFinish = false;
    const Vector3 s = transform().localScale();
    scaleRate = s.z != 0.0f ? s.x / s.z : 1.0f;
    takeMainManager();
    const Vector3 p = MainManager::randomMapPoint();
    const float f = static_cast<float>(vt::Random::range(5, 6));
    initPosX = p.x;
    joinGroundCopy(p.x);
    transform().setLocalPosition(Vector3{p.x, 0.2f, p.z});
    transform().setLocalScale(Vector3{s.x * f, s.y, s.z * f});
}

void CloudUpdate::update() {
    if (updateFinish) return;
    vt::Transform& t = transform();
    // Movement, shrinking and removal run on the master client alone; elsewhere update() just
    // tidies the list and handles the ground copy.
    if (actsAsMaster()) {
        if (needDestroy) {
            t.setLocalScale(vt::math::moveTowards(t.localScale(), Vector3{0.0f}, 0.012f));
            if (vt::math::approximately(t.localScale().x, 0.0f)) {
                // actsAsMaster() has already required a runner, so the local destroy serves clouds
                // without a NetworkObject.
                if (auto* object = getComponent<vt::NetworkObject>(); object && MainManager::ActiveRunner)
                    MainManager::ActiveRunner->despawn(object);
                else
                    vt::engine().destroy(&gameObject());
                updateFinish = true;
                return;
            }
        } else if (vorlList.empty()) {
            t.translate(MainManager::WindyDirection * moveSpeed * vt::Time::deltaTime());
        } else {
            t.setPosition(vt::math::moveTowards(t.position(), findCenterPoint(vorlList, t.position()), 0.006f));
            const float n = static_cast<float>(vorlList.size());
            Vector3 s = t.localScale();
            s.x -= scaleRate * 0.001f * n;
            s.z -= 0.001f * n;
            t.setLocalScale(s);
            const vt::Renderer* r = rendererOf(gameObject());
            if (r && r->bounds().size.x < 1.0f) {
                vorlList.entries.clear();
                needDestroy = true;
            }
        }
        wrapAtEdges();
    }
    vorlList.dropMissing();
    changeGroundCopy();
}

// ---- coin --------------------------------------------------------------------------------------------

void CoinUpdate::start() {
    takeMainManager();
    mesh = getComponent<vt::MeshRenderer>();
    coinEffect = gameObject().getComponentInChildren<vt::ParticleSystem>(true);
    if (MainManager* m = manager()) {
        ++m->countObjCoin;
        // Remembers that start() really counted this coin, so one destroyed before that, or
        // without a manager, takes nothing off in onDestroy().
        counted_ = true;
    }
    initPosX = transform().position().x;
    // The upper bound is excluded, so the draw is 1 to 6 and about one coin in six is worth 10.
    const bool valuable = vt::Random::range(1, 7) == 6;
    coinValue = valuable ? 10 : 2;
    if (vt::MeshRenderer* renderer = mesh.get())
        vt::setMaterial(*renderer, vt::Materials::get(valuable ? valuableCoinMaterial : coinMaterial));
    joinGroundCopy(initPosX);
}

void CoinUpdate::onDestroy() {
    if (MainManager* m = manager(); m && counted_) --m->countObjCoin;
}

void CoinUpdate::onTriggerEnter(vt::Collider& other) {
    if (pickedUp || !other.gameObject().compareTag("TAG_VORL")) return;
    MainManager* m = manager();
    // Any storm's touch sends the coin away through reappear(), but only the player's own storm is
    // paid. pickedUp then blocks further entries until the coin is back.
    if (m && m->mineVorl && m->mineVorl.get() == &other.gameObject()) {
        if (!AudioFX::soundMuted) AudioFX::gotCoin();
        m->addCoin(coinValue);
        pickedUp = true;
    }
    startRoutine(reappear());
}

// Every entry runs its own: the coin may move more than once, and the count comes back each time.
vt::Routine CoinUpdate::reappear() {
    if (MainManager* m = manager()) --m->countObjCoin;
    if (vt::ParticleSystem* effect = coinEffect.get()) effect->play();
    if (vt::MeshRenderer* renderer = mesh.get()) renderer->setEnabled(false);
    co_await vt::waitSeconds(2.0f);
    const Vector3 p = MainManager::randomMapPoint();
    // The manager and renderer are looked up again after the wait, since either may have gone in
    // those two seconds. The parent is set before the position because p is applied in the
    // parent's local space.
    if (MainManager* m = manager()) {
        vt::GameObject* copy = p.x < 0.0f ? m->earthWest.get() : m->earthEast.get();
        if (copy) transform().setParent(&copy->transform(), false);
    }
    transform().setLocalPosition(Vector3{p.x, 0.3f, p.z});
    if (vt::MeshRenderer* renderer = mesh.get()) renderer->setEnabled(true);
    pickedUp = false;
    if (MainManager* m = manager()) ++m->countObjCoin;
}

// ---- drop --------------------------------------------------------------------------------------------

void DropUpdate::awake() {
    const float s = vt::Random::range(0.1f, 0.5f);
    // One size for all axes; it also sets the reward in onTriggerEnter(), so bigger drops give
    // more.
    randomScale = Vector3{s};
    // Whole-number draws: each component is -1 or 0.
    moveDirection = Vector3{static_cast<float>(vt::Random::range(-1, 1)), 0.0f, static_cast<float>(vt::Random::range(-1, 1))};
}

void DropUpdate::start() {
    isFarFromMe = false;
    // Indexes MATERIALS here and the x, y or z component of the storm's property later, so the
    // colour order and the component order must stay in step.
    dropKind = vt::Random::range(0, 3);
    static const char* MATERIALS[3] = {"Materials/mat_drop_red", "Materials/mat_drop_green", "Materials/mat_drop_blue"};
    if (auto* renderer = getComponent<vt::MeshRenderer>()) vt::setMaterial(*renderer, vt::Materials::get(MATERIALS[dropKind]));
    takeMainManager();
    transform().setLocalScale(Vector3{0.0f});
    const Vector3 p = MainManager::randomMapPoint();
    initPosX = p.x;
    joinGroundCopy(p.x);
    transform().setLocalPosition(Vector3{p.x, randomScale.y / 2.0f, p.z});
    if (MainManager* m = manager()) ++m->countObjDrop;
}

void DropUpdate::update() {
    const float dt = vt::Time::deltaTime();
    vt::Transform& t = transform();
    const Vector3 s = t.localScale();
    // Eases towards the full size and stops once each axis is within about 0.018 of it. Unlike the
    // local cloud, a drop already moves while it grows.
    if (squared(s - randomScale) >= 0.001f) t.setLocalScale(s + (randomScale - s) * vt::math::clamp01(dt));
    const float r = vt::Random::range(0.01f, 0.03f);
    // When both components of moveDirection were drawn as 0, about one drop in four, it stays in
    // place.
    t.translate(moveDirection * r * dt * 60.0f);
    wrapAtEdges();
    changeGroundCopy();
}

void DropUpdate::fixedUpdate() { hideByDistance(MainManager::FAR_FROM_ME_DIST_STUFF); }

// Renderer and collider switch together, so a hidden drop cannot be collected unseen.
void DropUpdate::setShown(bool shown) {
    if (auto* renderer = getComponent<vt::MeshRenderer>()) renderer->setEnabled(shown);
    if (auto* collider = getComponent<vt::SphereCollider>()) collider->setEnabled(shown);
}

void DropUpdate::onTriggerEnter(vt::Collider& other) {
    if (taken || !other.gameObject().compareTag("TAG_VORL")) return;
    // Set before anything else, so a second storm entering before the object is gone neither earns
    // a reward nor lowers the count again.
    taken = true;
    MainManager* m = manager();
    VorlUpdate* storm = VorlUpdate::stormOf(&other.gameObject());
    if (m && storm && m->mineVorl.get() == &other.gameObject()) {
        if (!AudioFX::soundMuted) AudioFX::sucking();
        const Vector3 p = storm->vorlProperty.get();
        // The comparison is exact: at precisely 1 the drop adds wind speed, at any other value it
        // raises that one component by a twelfth of its size. A drop of size 0.3 adds 0.025.
        if (p[dropKind] == 1.0f) {
            storm->addWindSpeed(randomScale.x);
            storm->addWindHudColorTip();
        } else {
            Vector3 raise{0.0f};
            raise[dropKind] = randomScale.x / 12.0f;
            storm->addVorlProperty(raise);
        }
        m->addScore(1);
    }
    // Outside the reward branch, because another storm's touch uses up the drop as well.
    if (m) --m->countObjDrop;
    vt::engine().destroy(&gameObject());
}
