/*
 * Runs a missile that waits for a storm to enter its trigger, then climbs, chases the nearest
 * visible storm and bursts close to it. One client decides: the local one offline, the master
 * client in a shared session. It keeps vorlList, steers, and announces launch and bomb by RPC,
 * whose handlers set the flags and play sound and particles. A launch leads through update, fly
 * and home to onBomb, then blast, then removal. isActivate, isBomb and updateFinish mark these
 * stages and are reset in start. Hiding by distance runs apart from this in fixedUpdate.
 */
#include "match/missile_update.h"

#include <algorithm>
#include <cmath>

#include "common/audio_fx.h"
#include "common/globle_declaration.h"
#include "match/main_manager.h"
#include "match/world_objects.h"
#include "menu/menu_net.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/render.h"
#include "storm/vorl_update.h"

using vt::Vector3;

namespace {

bool offline() { return MenuNet::VorlMode == static_cast<int>(VorlMode::Offline); }

}  // namespace

MissileUpdate::MissileUpdate() {
    declareRpc(RPC_BOMB, vt::RpcTarget::All, vt::RpcSource::Any, [this](const vt::RpcInfo&, vt::RpcReader&) { onBomb(); });
    declareRpc(RPC_LAUNCH, vt::RpcTarget::All, vt::RpcSource::Any, [this](const vt::RpcInfo&, vt::RpcReader&) { onLaunch(); });
}

// Dead references compare as equal to everything, which is no consistent order when mixed with
// live ones. home therefore removes them before it sorts.
bool MissileUpdate::DistComparerClass::operator()(const vt::Ref<vt::GameObject>& a, const vt::Ref<vt::GameObject>& b) const {
    const vt::GameObject* x = a.get();
    const vt::GameObject* y = b.get();
    if (!x || !y || !missileUpdate) return false;
    const Vector3 at = missileUpdate->transform().position();
    return vt::math::distance(x->transform().position(), at) < vt::math::distance(y->transform().position(), at);
}

bool MissileUpdate::isFlyingClient() const {
    if (offline()) return true;
    const vt::NetworkRunner* net = runner();
    return net && !net->isSinglePlayer() && net->isMasterClient();
}

bool MissileUpdate::bombRpc() { return rpc(RPC_BOMB); }
bool MissileUpdate::launchRpc() { return rpc(RPC_LAUNCH); }

void MissileUpdate::bomb() {
    // The flag makes sure the RPC is sent once. onBomb tests updateFinish instead, so having set
    // isBomb here does not stop the sender's own blast.
    if (isBomb) return;
    isBomb = true;
    bombRpc();
}

// Child 0 is the flame; 1 and 2 are played by the blast. Null when the child or its particle
// system is missing.
vt::ParticleSystem* MissileUpdate::childParticles(int index) const {
    vt::Transform* child = transform().child(index);
    return child ? child->gameObject().getComponent<vt::ParticleSystem>() : nullptr;
}

void MissileUpdate::start() {
    isActivate = isDown = isBomb = updateFinish = isFarFromMe = false;
    angleX = 0.0f;
    activateTime = vt::Time::time();
    moveDirection = Vector3{0.0f};
    mainManager = MainManager::ofMainCamera();
    initPosX = transform().position().x;
    ground::joinCopy(transform(), mainManager.get(), initPosX);
    if (MainManager* m = mainManager.get()) {
        m->countObjMissile += 1;
        // Remembers that this missile was counted, so onDestroy takes off only what start added
        // and checkMissile sees a balanced count.
        counted_ = true;
    }
    if (offline())
        if (auto* nt = getComponent<vt::NetworkTransform>()) nt->setEnabled(false);
}

void MissileUpdate::onDestroy() {
    if (!counted_) return;
    if (MainManager* m = mainManager.get()) m->countObjMissile -= 1;
}

// ---- the sensor ----------------------------------------------------------------------------------------

void MissileUpdate::onTriggerEnter(vt::Collider& other) {
    if (!isFlyingClient()) return;
    const vt::NetworkRunner* net = runner();
    if (!net || !net->isRunning()) return;
    // activateTime is set in start and again at launch, so contacts are ignored for a while after
    // each.
    if (vt::Time::time() - activateTime < IGNORE_SECONDS) return;
    if (!other.gameObject().compareTag("TAG_VORL")) return;
    const MainManager* m = mainManager.get();
    if (!m || m->isGameOver) return;
    const VorlUpdate* storm = other.gameObject().getComponent<VorlUpdate>();
    if (!storm || storm->isSkillHide || storm->isFirstNetUpdate) return;
    // Storms entering after the launch are added too, as further targets for home.
    vorlList.emplace_back(&other.gameObject());
    if (!isActivate) {
        launchRpc();
        countDownCor = startRoutine(lifeCountdown());
    }
}

void MissileUpdate::onTriggerExit(vt::Collider& other) {
    if (!isFlyingClient() || !other.gameObject().compareTag("TAG_VORL")) return;
    const vt::Ref<vt::GameObject> storm(&other.gameObject());
    const auto it = std::find(vorlList.begin(), vorlList.end(), storm);
    if (it != vorlList.end()) vorlList.erase(it);
}

// ---- procedures ----------------------------------------------------------------------------------------

void MissileUpdate::onLaunch() {
    // Restarts the clock: the climb in fly and the turning rules in home are timed from the
    // launch.
    activateTime = vt::Time::time();
    if (!isFarFromMe && !AudioFX::soundMuted) AudioFX::missilea();
    if (vt::ParticleSystem* flame = childParticles(0)) flame->play();
    isActivate = true;
    vt::log("[Missile] " + std::to_string(object() ? object()->id() : 0) + " launched");
}

void MissileUpdate::onBomb() {
    if (updateFinish) return;
    isBomb = true;
    if (!isFarFromMe && !AudioFX::soundMuted) AudioFX::missileb();
    if (vt::ParticleSystem* flame = childParticles(0)) flame->stop();
    startRoutine(blast());
}

vt::Routine MissileUpdate::blast() {
    co_await vt::waitSeconds(BLAST_DELAY);
    // Ends the flight in update, and tells setShown to keep the mesh hidden from now on.
    updateFinish = true;
    // The bomb range is enabled only from here until removal switches it off BLAST_SECONDS later.
    if (vt::SphereCollider* range = colliderBombRange.get()) range->setEnabled(true);
    if (auto* mesh = getComponent<vt::MeshRenderer>()) mesh->setEnabled(false);
    for (int i : {1, 2})
        if (vt::ParticleSystem* ps = childParticles(i)) ps->play();
    vt::log("[Missile] " + std::to_string(object() ? object()->id() : 0) + " blast at " +
            std::to_string(transform().position().x) + ", " + std::to_string(transform().position().z));
    startRoutine(removal());
}

vt::Routine MissileUpdate::lifeCountdown() {
    co_await vt::waitSeconds(vt::Random::range(30.0f, 50.0f));
    // Makes fly sink the missile while removal waits; a missile that hits nothing ends this way,
    // without a blast.
    isDown = true;
    startRoutine(removal());
}

vt::Routine MissileUpdate::removal() {
    co_await vt::waitSeconds(BLAST_SECONDS);
    if (vt::SphereCollider* range = colliderBombRange.get()) range->setEnabled(false);
    vt::NetworkRunner* net = runner();
    if (offline()) {
        vt::engine().destroy(&gameObject());
    } else if (net && !net->isSinglePlayer() && net->isMasterClient()) {
        net->despawn(object());
    }
}

// ---- every frame -----------------------------------------------------------------------------------------

void MissileUpdate::update() {
    const bool flying = isFlyingClient();
    if (!isActivate || updateFinish) {
        // Other clients also learn of a launch by the tilt the network transform brings.
        if (!flying && !isActivate && !vt::math::approximately(transform().eulerAngles().x, 0.0f)) {
            activateTime = vt::Time::time();
            isActivate = true;
        }
        return;
    }
    // Also starts the flame on a client that learned of the launch by the tilt, where onLaunch did
    // not play it.
    if (vt::ParticleSystem* flame = childParticles(0); flame && !flame->isPlaying() && !isBomb) flame->play();
    ground::changeCopy(transform(), mainManager.get(), initPosX);
    if (!flying) return;
    fly(vt::Time::deltaTime());
}

void MissileUpdate::home(float dt) {
    const Vector3 at = transform().position();
    const float sinceLaunch = vt::Time::time() - activateTime;
    std::erase_if(vorlList, [](const vt::Ref<vt::GameObject>& s) { return !s; });
    std::sort(vorlList.begin(), vorlList.end(), DistComparerClass{this});
    for (size_t i = 0; i < vorlList.size();) {
        const VorlUpdate* storm = vorlList[i]->getComponent<VorlUpdate>();
        // Storms that are out of the game leave the list. The index stays put because the erase
        // moves the next entry into its place; hiding storms are skipped but kept.
        if (!storm || storm->isGameOver) {
            vorlList.erase(vorlList.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (storm->isSkillHide) {
            ++i;
            continue;
        }
        const Vector3 toTarget = vorlList[i]->transform().position() - at;
        const float d = vt::math::magnitude(toTarget);
        // Right on top of the target there is no direction to divide out, so the previous one
        // stays.
        if (d > 1e-5f) moveDirection = toTarget / d;
        // Replaces the vertical part after normalising: full climb below FLY_HEIGHT, level above
        // it. During the climb the vector can be longer than 1, so the missile moves faster than
        // SPEED.
        moveDirection.y = at.y < FLY_HEIGHT ? 1.0f : 0.0f;
        // It turns toward the first entry, which is the target unless hiding storms come before it.
        Vector3 look = vt::math::eulerAngles(vt::math::lookRotation(vorlList.front()->transform().position() - at));
        const Vector3 cur = transform().eulerAngles();
        const float turn = std::fabs(look.y - cur.y);
        // Differences between 10 and 180 degrees are eased once 3 seconds have passed: 90 degrees
        // at dt 0.02 turns by 5.76. The subtraction does not wrap at 360, so 350 against 5 counts
        // as 345 and is set at once.
        if (turn > 10.0f && turn < 180.0f && sinceLaunch > 3.0f)
            look.y = cur.y + (look.y - cur.y) * std::min(1.0f, 3.2f * dt);
        transform().setRotation(vt::math::euler(sinceLaunch > 2.0f ? 90.0f : look.x, look.y, look.z));
        return;
    }
}

void MissileUpdate::fly(float dt) {
    // Covers a client that flies the missile without having started the countdown in
    // onTriggerEnter, for example a new master.
    if (!countDownCor) countDownCor = startRoutine(lifeCountdown());
    if (!vorlList.empty()) home(dt);

    if (vt::Time::time() - activateTime < IGNORE_SECONDS) {
        const Vector3 e = transform().eulerAngles();
        float tilt = 90.0f;
        if (angleX < 90.0f) {
            // Tilts by 8 degrees per frame, whatever the frame time: 8, 16, up to 96 on the
            // twelfth, then 90. It runs after home and so overrides the pitch set there.
            angleX += 8.0f;
            tilt = angleX;
        }
        transform().setRotation(vt::math::euler(tilt, e.y, e.z));
    }
    // Comes after home, whose climb or level flight it has to override.
    if (isDown || isBomb) moveDirection.y = -0.1f;

    const MainManager* m = mainManager.get();
    const vt::GameObject* mine = m ? m->mineVorl.get() : nullptr;
    // No direction yet means no storm has been chased, so the missile heads for mineVorl, flat
    // along the ground.
    if (vt::math::magnitude(moveDirection) < 0.00001f) {
        if (mine) {
            const Vector3 d = mine->transform().position() - transform().position();
            const float len = vt::math::magnitude(d);
            if (len > 1e-5f) {
                moveDirection = Vector3{d.x / len, 0.0f, d.z / len};
                const Vector3 look = vt::math::eulerAngles(vt::math::lookRotation(d));
                transform().setRotation(vt::math::euler(90.0f, look.y, look.z));
            }
        }
    } else if (transform().position().y > FLY_HEIGHT) {
        Vector3 p = transform().position();
        p.y = FLY_HEIGHT;
        transform().setPosition(p);
        moveDirection.y = 0.0f;
    }
    transform().translate(moveDirection * SPEED * dt);

    // Distance is measured to the first list entry, or to mineVorl when the list is empty.
    const vt::GameObject* reference = vorlList.empty() ? mine : vorlList.front().get();
    if (reference && !isBomb && vt::math::distance(reference->transform().position(), transform().position()) <= HIT_DISTANCE) {
        // Set at once rather than on the RPC's arrival, so the next frame does not send it again.
        isBomb = true;
        bombRpc();
    }
    ground::wrapAtEdges(transform());
}

// ---- hiding by distance ----------------------------------------------------------------------------------

void MissileUpdate::setShown(bool shown) {
    // The updateFinish test keeps a burst missile from reappearing when the player comes near
    // again.
    if (auto* mesh = getComponent<vt::MeshRenderer>()) mesh->setEnabled(shown && !updateFinish);
    for (int i : {0, 1, 2})
        if (vt::Transform* child = transform().child(i)) child->gameObject().setActive(shown);
}

void MissileUpdate::fixedUpdate() {
    const MainManager* m = mainManager.get();
    const vt::GameObject* mine = m ? m->mineVorl.get() : nullptr;
    if (!mine) return;
    const bool far = vt::math::distance(transform().position(), mine->transform().position()) > MainManager::FAR_FROM_ME_DIST_VORL;
    // Acts only when the state changes. isFarFromMe also silences the launch and blast sounds.
    if (far == isFarFromMe) return;
    isFarFromMe = far;
    setShown(!far);
}
