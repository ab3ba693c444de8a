// Kill credit (three roads), knock-back, slow and the death of a player's storm.
#include <algorithm>
#include <cmath>

#include "common/audio_fx.h"
#include "common/filtered_log.h"
#include "common/globle_declaration.h"
#include "match/hud_widgets.h"
#include "match/main_manager.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "storm/robot_update.h"
#include "storm/storm_internal.h"
#include "storm/vorl_update.h"

using namespace vt;
using namespace storm_internal;

namespace {

// For a bot only isGameOver counts; for a player's storm any one of the three signs is enough. An
// object without a storm is never dead.
bool victimIsDead(GameObject* victim) {
    const VorlUpdate* s = victim ? victim->getComponent<VorlUpdate>() : nullptr;
    if (!s) return false;
    if (dynamic_cast<const RobotUpdate*>(s)) return s->isGameOver;
    return s->isGameOver || !s->IsAlive.get() || s->windSpeed <= VorlUpdate::VORL_WINDS_GONE;
}

}  // namespace

// The road that recorded a victim first keeps it: after a Local credit, Reported and Award are
// refused for the same storm. Unrecorded victims and null pass.
bool VorlUpdate::mayCredit(GameObject* victim, KillRoad road) const {
    if (!victim) return true;
    const Handle h = victim->handle();
    for (const auto& [handle, by] : creditedVictims)
        if (handle == h) return by == road;
    return true;
}

void VorlUpdate::recordCredit(GameObject* victim, KillRoad road) {
    // Victims that are gone can no longer be reported by any road.
    creditedVictims.erase(std::remove_if(creditedVictims.begin(), creditedVictims.end(),
                                         [](const auto& e) { return detail::resolve(e.first).object == nullptr; }),
                          creditedVictims.end());
    // A victim that still looks alive here leaves no record, and an existing record is never moved
    // to another road.
    if (!victim || !victimIsDead(victim)) return;
    const Handle h = victim->handle();
    for (const auto& e : creditedVictims)
        if (e.first == h) return;
    creditedVictims.emplace_back(h, road);
}

void VorlUpdate::killAddScore(int addScore, GameObject* go) { killAddScoreBy(KillRoad::Local, addScore, go); }

void VorlUpdate::killAddScoreBy(KillRoad road, int addScore, GameObject* go) {
    // Compares only with the latest victim, which is stored at the very end; older ones are left
    // to mayCredit.
    if (go && lastKilled.handle() == go->handle()) return;
    if (!mayCredit(go, road)) return;
    MainManager* mm = manager();
    if (!mm) return;
    mm->addKilled(1);
    mm->addScore(addScore);
    // Bots bring 5 coins; anything else, a null victim included, brings 25.
    const int coins = go && go->getComponent<RobotUpdate>() ? 5 : 25;
    mm->addCoin(coins);
    recordCredit(go, road);
    // Score and credit are already booked by now. Only the floating label and lastKilled need an
    // object that still exists.
    if (!go || go->isDestroyed()) return;

    if (GameObject* label = engine().instantiate(mm->preLabelScore, go->transform().position(), math::IDENTITY)) {
        if (Text* t = label->getComponentInChildren<Text>(true)) {
            t->text = "Score + " + std::to_string(addScore) + "\nCoins + " + std::to_string(coins);
            t->fontSize = 20;
        }
        const VorlUpdate* victim = go->getComponent<VorlUpdate>();
        if (auto* rise = label->getComponent<LabelScoreUpdate>(); rise && victim) rise->setTextColor(victim->myColor.get());
    }
    lastKilled = go;
}

void VorlUpdate::onKilledByOther(const RpcInfo& info, RpcReader& r) {
    uint32_t otherID = 0;
    if (!r.u32(otherID)) return;
    if (!fromStateAuthority(info, "killedByOtherRpc")) return;
    MainManager* mm = manager();
    // The call arrives on the victim's storm, so the credit goes to this device's own storm, and
    // only if its network id is the one named as the killer. An id of 0 never matches.
    VorlUpdate* mine = mm ? stormOf(mm->mineVorl.get()) : nullptr;
    if (!mine || otherID == 0 || mine->networkId() != otherID) return;
    mine->killAddScoreBy(KillRoad::Reported, 500, &gameObject());
}

void VorlUpdate::onAwardKill(const RpcInfo& info, RpcReader& r) {
    uint32_t killedViewID = 0, ownerViewID = 0;
    if (!r.u32(killedViewID) || !r.u32(ownerViewID)) return;
    NetworkRunner* net = runner();
    NetworkObject* killed = net && killedViewID != 0 ? net->findObject(killedViewID) : nullptr;
    // Only the victim's own device sees its death; nobody else may report it.
    if (!killed || info.source == NO_PLAYER || info.source != killed->stateAuthority()) {
        logWarning("[VorlUpdate] AwardKillRpc from player " + std::to_string(info.source) + " for storm " +
                   std::to_string(killedViewID) + " refused: not sent by the victim's owner");
        return;
    }
    // Here the call arrives on the killer's storm and carries the victim's id, the reverse of
    // onKilledByOther.
    if (ownerViewID != networkId()) return;
    const float now = Time::time();
    const auto it = awardedKills.find(killedViewID);
    // Repeats for the same victim are ignored for 10 seconds: an award at 100 s blocks the next
    // until the clock is past 110 s. The time is stored only when the award is paid, so a refused
    // call doesn't start the wait.
    if (it != awardedKills.end() && !(it->second + 10.0f < now)) return;
    GameObject* victim = &killed->gameObject();
    if (!mayCredit(victim, KillRoad::Award)) return;
    MainManager* mm = manager();
    if (!mm) return;
    awardedKills[killedViewID] = now;
    mm->addKilled(1);
    mm->addScore(500);
    mm->addCoin(25);
    recordCredit(victim, KillRoad::Award);
}

// Replaces a push that is still running; the two are not added.
void VorlUpdate::Push(const Vector3& directionAndSpeed) {
    pushVelocity = directionAndSpeed;
    beingPushed = true;
    FilteredLog::DebugLogByFilter(displayName.get() + " pushVelocity : " + std::to_string(directionAndSpeed.x) + ", " +
                                      std::to_string(directionAndSpeed.y) + ", " + std::to_string(directionAndSpeed.z),
                                  "vorl");
}

void VorlUpdate::onPush(const RpcInfo& info, RpcReader& r) {
    Vector3 v{0.0f};
    // The finite test has to come before the length limit: a NaN length compares false with
    // MAX_PUSH_SPEED and would pass unlimited.
    if (!r.vec3(v) || !finite(v)) {
        logWarning("[VorlUpdate] PushRpc from player " + std::to_string(info.source) + " refused: not a finite vector");
        return;
    }
    const float len = math::magnitude(v);
    // Shortens the vector but keeps its direction; one of twice the limit is halved.
    if (len > MAX_PUSH_SPEED) v *= MAX_PUSH_SPEED / len;
    Push(v);
}

void VorlUpdate::Slow(float percentage) {
    // A scale of 1 means not slowed. While a slow runs, another neither stacks nor extends it;
    // slowEnd restores 1 after two seconds.
    if (slowedScale != 1.0f) return;
    slowedScale = percentage;
    slowRoutine_ = startRoutine(slowEnd());
}

Routine VorlUpdate::slowEnd() {
    co_await waitSeconds(2.0f);
    slowedScale = 1.0f;
}

void VorlUpdate::onSlow(const RpcInfo& info, RpcReader& r) {
    float p = 1.0f;
    // 1 is refused as well as larger values, because Slow reads a scale of 1 as no slow running.
    if (!r.f32(p) || !std::isfinite(p) || p < MIN_SLOW_FACTOR || p >= 1.0f) {
        logWarning("[VorlUpdate] SlowRpc from player " + std::to_string(info.source) + " refused: factor out of range");
        return;
    }
    Slow(p);
}

void VorlUpdate::onPlayerGameOver(const RpcInfo& info, RpcReader&) {
    const NetworkRunner* net = runner();
    // The sender, this device's player and the storm's authority must all be the same player, so
    // no one can end another player's storm.
    const bool fromOwnerItself = net && hasStateAuthority() && info.source != NO_PLAYER &&
                                 info.source == net->localPlayer() && info.source == object()->stateAuthority();
    if (!fromOwnerItself) {
        logWarning("[VorlUpdate] playerGameOverRpc from player " + std::to_string(info.source) + " refused");
        return;
    }
    // A repeated call stops here, so the death effects and the delayed exit run once.
    if (isGameOver) return;
    gameOver();
}

void VorlUpdate::gameOver() {
    // Set before anything else, because addWindSpeed, addVorlProperty and greenTip stop on it.
    isGameOver = true;
    IsAlive = false;
    if (GameObject* label = labelName.get()) label->setActive(false);
    if (GameObject* body = symbolBody.get())
        if (Renderer* r = body->getComponentInChildren<Renderer>(true)) r->setEnabled(false);
    // Relies on the order of the storm's children: the sign must stay at index 6.
    if (Transform* sign = transform().child(6))
        if (Renderer* r = sign->gameObject().getComponent<Renderer>()) r->setEnabled(false);
    if (Renderer* r = stormRenderer()) r->setEnabled(false);
    if (ParticleSystem* w = wavePS.get()) w->emissionEnabled = false;
    if (ParticleSystem* burst = childParticles(gameObject(), 1)) burst->play();

    if (MainManager* mm = manager()) {
        // Survivor mode reports an elimination instead of ending the match flag at once; the
        // delayed exit below follows in both cases.
        if (GlobleDeclaration::vorlMode == VorlMode::Survivor)
            mm->OnSurvivorEliminated();
        else
            mm->isGameOver = true;
    }
    if (!AudioFX::soundMuted) AudioFX::playerDie();
    startRoutine(exitAfterDeath());
}

Routine VorlUpdate::exitAfterDeath() {
    co_await waitSeconds(2.0f);
    // Looked up after the wait, since the manager may have gone during the two seconds.
    MainManager* mm = manager();
    if (mm) {
        mm->GameOver();
        mm->needReConnect = true;
    }
    // The shared pointer is copied so that the runner outlives the shutdown call even if
    // ActiveRunner is cleared meanwhile.
    const std::shared_ptr<NetworkRunner> net = MainManager::ActiveRunner;
    if (!net || !net->isRunning()) co_return;
    if (net->isSinglePlayer()) {
        // The shutdown takes this storm along; nothing of it is touched afterwards.
        net->shutdown(ShutdownReason::Ok);
        co_return;
    }
    // With other players in the session only this storm is removed and the runner keeps going.
    if (NetworkObject* o = object()) net->despawn(o);
}
