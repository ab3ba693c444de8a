/*
 * Applies a symbol attack's effects to the storms it touches. takeSymbol copies the numbers and
 * sets the velocity, which decides in start whether the object is scaled and in fixedUpdate
 * whether it drifts. Entering a storm applies the one-time damage, throw and slow at once and
 * lists the storm for lasting damage, which fixedUpdate takes in each physics step until the storm
 * leaves, dies or vanishes. Both kinds of damage report through creditIfKilled.
 */
#include "storm/vorl_attack.h"

#include <algorithm>

#include "common/audio_fx.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "storm/robot_update.h"
#include "storm/symbol.h"
#include "storm/vorl_update.h"

using namespace vt;

namespace {

float resistanceOf(const VorlUpdate& s) { return s.isSkillSymact ? s.symbol.DamageResistance : 0.0f; }

// Destroyed or despawned storms read missing; a dead one is over, or for another peer's storm no
// longer alive in its owner's state.
bool gone(const Ref<VorlUpdate>& ref) {
    const VorlUpdate* s = ref.get();
    // IsAlive is read for spawned storms only; a bot is never spawned and is judged by isGameOver.
    return !s || s->isGameOver || (s->isSpawned() && !s->IsAlive.get());
}

}  // namespace

void AttackSound::play() {
    if (clip.empty()) return;
    // The time is set even when muted, so isPlaying holds back repeats in the same way with or
    // without sound.
    playingUntil = Time::time() + length;
    if (!AudioFX::soundMuted) audio().playOneShot(clip, volume);
}

bool AttackSound::isPlaying() const { return Time::time() < playingUntil; }

void VorlAttack::takeSymbol(const Symbol& symbol, VorlUpdate& by, const Vector3& direction) {
    owner = &by;
    damageOncePercentage = symbol.PowerDamageOnce;
    damagePerSecondPercentage = symbol.PowerDamagePerSecond;
    dieOnVorlCollision = symbol.PowerDieOnCollision;
    throwPower = symbol.ThrowPower;
    slowPercentage = symbol.SlowPercentage;
    scale = symbol.PowerScale;
    // The length of direction carries into the speed, so a unit vector gives PowerSpeed * 7 per
    // second.
    velocity = direction * symbol.PowerSpeed * 7.0f;
}

// Compares the squared length, so the limit of 1e-10 means a speed of 1e-5.
bool VorlAttack::moving() const { return glm::dot(velocity, velocity) >= 1e-10f; }

void VorlAttack::start() {
    if (moving()) transform().setLocalScale(Vector3{scale});
}

void VorlAttack::update() {
    if (dieAfterTime <= 0.0f) return;
    deathTimer += Time::deltaTime();
    if (deathTimer > dieAfterTime) engine().destroy(&gameObject());
}

void VorlAttack::fixedUpdate() {
    const float step = Time::fixedDeltaTime();
    if (moving()) {
        if (math::magnitude(velocity) > 0.05f) {
            transform().translate(velocity * step);
            // The drift decays per step, not per second: a speed of 7 falls to 0.05 after about
            // 245 steps. From then on the object stands still, or is destroyed if it is of the
            // kind that dies on a hit.
            velocity *= 0.98f;
        } else if (dieOnVorlCollision) {
            engine().destroy(&gameObject());
            return;
        }
    }
    // Storms that went away or died since the last step take no more damage; the step walks a copy, since
    // a kill report may change the list.
    std::erase_if(touching, gone);
    const std::vector<Ref<VorlUpdate>> snapshot = touching;
    for (const Ref<VorlUpdate>& ref : snapshot) {
        VorlUpdate* s = ref.get();
        if (!s) continue;
        const float w = s->windSpeed;
        // The loss is a share of the current wind: at 200 mph, resistance 0.25, a 0.02 s step and
        // 0.5 per second, it is 200 * 0.75 * 0.02 * 0.5 = 1.5 mph.
        s->addWindSpeed(-w * (1.0f - resistanceOf(*s)) * step * damagePerSecondPercentage);
        if (s->windSpeed <= VorlUpdate::VORL_WINDS_GONE) {
            creditIfKilled(*s);
            // Taken off the list at once, so the next step does not credit the same kill again.
            std::erase(touching, ref);
        }
    }
}

void VorlAttack::creditIfKilled(VorlUpdate& victim) const {
    VorlUpdate* by = owner.get();
    if (!by || victim.windSpeed > VorlUpdate::VORL_WINDS_GONE) return;
    if (auto* bot = dynamic_cast<RobotUpdate*>(&victim)) {
        // Bots are each device's own: another player's attack object killing one here earns this device
        // nothing.
        if (by->isOwner()) by->killAddScore(bot->isBigBoss ? 1000 : 100, &bot->gameObject());
        return;
    }
    by->AwardKillRpc(victim.networkId(), by->networkId());
}

void VorlAttack::onTriggerEnter(Collider& other) {
    if (!other.gameObject().compareTag("TAG_VORL")) return;
    VorlUpdate* s = other.gameObject().getComponent<VorlUpdate>();
    if (!s) return;
    const VorlUpdate* by = owner.get();
    // An id of 0 means no network identity, as with bots, so two zeros must not count as the same
    // storm.
    if (s == by || (by && s->networkId() != 0 && s->networkId() == by->networkId())) return;
    const float r = resistanceOf(*s);
    log("[Symbol] attack of " + (by ? by->displayName.get() : std::string("a storm")) + " hits " + s->displayName.get() + " at " +
        std::to_string(static_cast<int>(s->windSpeed)) + " mph");
    if (damageOncePercentage > 0.0f) {
        s->addWindSpeed(-s->windSpeed * damageOncePercentage * (1.0f - r));
        creditIfKilled(*s);
        damageOncePercentage = 0.0f;  // the first storm hit takes it alone
        damageAudio.play();
    }
    if (damagePerSecondPercentage > 0.0f) {
        touching.emplace_back(s);
        if (!damageAudio.isPlaying()) damageAudio.play();
    }
    if (throwPower != 0.0f) {
        const float len = math::magnitude(velocity);
        // A velocity near zero gives a zero push instead of a division by zero. Otherwise only the
        // direction counts: a throwPower of 2 pushes with length 6 at whatever speed.
        const Vector3 push = (len > 1e-5f ? velocity / len : Vector3{0.0f}) * throwPower * 3.0f;
        // A bot exists on this device alone and is pushed directly; a player's storm is reached by
        // RPC.
        if (auto* bot = dynamic_cast<RobotUpdate*>(s))
            bot->Push(push);
        else
            s->PushRpc(push);
        if (!damageAudio.isPlaying()) damageAudio.play();
    }
    if (slowPercentage != 1.0f) {
        if (auto* bot = dynamic_cast<RobotUpdate*>(s))
            bot->Slow(slowPercentage);
        else
            s->SlowRpc(slowPercentage);
        if (!damageAudio.isPlaying()) damageAudio.play();
    }
    // Comes last, so a projectile that dies on its hit has already applied its effects.
    if (dieOnVorlCollision) engine().destroy(&gameObject());
}

void VorlAttack::onTriggerExit(Collider& other) {
    if (!other.gameObject().compareTag("TAG_VORL") || damagePerSecondPercentage <= 0.0f) return;
    VorlUpdate* s = other.gameObject().getComponent<VorlUpdate>();
    if (!s || s == owner.get()) return;
    // One entry leaves per exit, matching the one added per enter.
    const auto it = std::find_if(touching.begin(), touching.end(), [s](const Ref<VorlUpdate>& r) { return r.get() == s; });
    if (it != touching.end()) touching.erase(it);
}
