// The coin-priced sprint and hide skills, and what a missile does to the own storm.
#include <cmath>

#include "common/audio_fx.h"
#include "common/localization_manager.h"
#include "match/main_manager.h"
#include "match/missile_update.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "storm/storm_internal.h"
#include "storm/vorl_update.h"

using namespace vt;
using namespace storm_internal;

// The fail sound is played for any refusal, but the tip appears only when coins are the reason.
// Without a localization manager the text key itself is shown.
void VorlUpdate::refuseSkill(bool coinsShort) {
    if (!AudioFX::soundMuted) AudioFX::actionFail();
    if (!coinsShort) return;
    if (MainManager* mm = manager()) {
        const LocalizationManager* texts = LocalizationManager::instance();
        mm->showTips(texts ? texts->GetLocalizedValue("tips_nocoins") : "tips_nocoins", 0.2f);
    }
}

void VorlUpdate::setSkillButtonColor(GameObject* button, bool active) {
    // A missing button or one without an Image is passed over, so callers need not check.
    if (Image* img = button ? button->getComponent<Image>() : nullptr) img->color = active ? buttonSkillActiveColor : buttonSkillNormalColor;
}

// ---- sprint ----------------------------------------------------------------------------------------------

void VorlUpdate::skillSprint() {
    MainManager* mm = manager();
    // A missing manager counts as too few coins, which keeps the later uses of mm from being
    // reached with null.
    const bool coinsShort = !mm || mm->coinNum() < MainManager::SKILL_COIN_SPRINT;
    if (!isOwner() || isGameOver || isSkillSprint || coinsShort) {
        refuseSkill(coinsShort);
        return;
    }
    if (!AudioFX::soundMuted) AudioFX::actionSprint();
    setSkillButtonColor(buttonSkillSprint.get(), true);
    mm->addCoin(-MainManager::SKILL_COIN_SPRINT);
    // Stays set through the sprint, the slowdown and the cooldown, so a new sprint is refused
    // until sprintWait clears it.
    isSkillSprint = true;
    skillSprintScale = SPRINT_SCALE;
    log("[Skill] sprint: -" + std::to_string(MainManager::SKILL_COIN_SPRINT) + " coins, speed x" +
        std::to_string(static_cast<int>(skillSprintScale)));
    startRoutine(sprintEnd());
}

Routine VorlUpdate::sprintEnd() {
    co_await waitSeconds(SPRINT_SECONDS);
    int steps = 0;
    while (skillSprintScale > 1.0f) {
        co_await waitSeconds(Time::deltaTime());
        // Speed fades by 0.1 per turn instead of dropping at once; from a scale of 3 that is about
        // 20 turns.
        skillSprintScale -= 0.1f;
        ++steps;
    }
    // Repeated float subtraction can end slightly below 1, so the exact value is restored.
    skillSprintScale = 1.0f;
    log("[Skill] sprint: speed x1 again after " + std::to_string(steps) + " steps");
    startRoutine(sprintWait());
}

Routine VorlUpdate::sprintWait() {
    // The cooldown starts only after the slowdown has finished.
    co_await waitSeconds(SPRINT_COOLDOWN);
    isSkillSprint = false;
    setSkillButtonColor(buttonSkillSprint.get(), false);
}

// ---- hide ------------------------------------------------------------------------------------------------

void VorlUpdate::skillHide() {
    MainManager* mm = manager();
    const bool coinsShort = !mm || mm->coinNum() < MainManager::SKILL_COIN_HIDE;
    if (!isOwner() || isGameOver || isSkillHide || coinsShort) {
        refuseSkill(coinsShort);
        return;
    }
    if (!AudioFX::soundMuted) AudioFX::actionHide();
    mm->addCoin(-MainManager::SKILL_COIN_HIDE);
    setSkillButtonColor(buttonSkillHide.get(), true);
    // Set before the procedure runs, so a second press in the same frame is refused.
    isSkillHide = true;
    log("[Skill] hide: -" + std::to_string(MainManager::SKILL_COIN_HIDE) + " coins");
    skillHideRpc();
}

// Receiving side of skillHideRpc. hideAnimBegin does the hiding and then starts hideAnimEnd, which
// waits and restores.
void VorlUpdate::onSkillHide() { startRoutine(hideAnimBegin()); }

// What other players stop seeing of a hidden storm.
void VorlUpdate::showHiddenParts(bool shown) {
    if (Renderer* r = stormRenderer()) r->setEnabled(shown);
    const bool withSymbol = symType.get() != 0 || !symbol.isNeutral();
    if (GameObject* body = symbolBody.get()) {
        if (Renderer* r = body->getComponent<MeshRenderer>()) r->setEnabled(shown);
        for (ParticleSystem* ps : body->getComponentsInChildren<ParticleSystem>(true)) {
            if (shown) ps->play();
            else ps->stop(true);
        }
    }
    // The sign is only switched on here; hideAnimBegin has already turned it off for both owner
    // and others. It returns only for a storm that has a symbol.
    if (shown && withSymbol)
        if (GameObject* sign = propertyE.get())
            if (Renderer* r = sign->getComponent<Renderer>()) r->setEnabled(true);
    if (ParticleSystem* w = wavePS.get()) w->emissionEnabled = shown;
    for (ParticleSystem* ps : {propertyPSA.get(), propertyPSB.get(), propertyPSC.get()}) {
        if (!ps) continue;
        // Emission is switched instead of just stopping the system, because updateVorlProperty may
        // call play on it during the hide. Clearing removes particles already in the air.
        ps->emissionEnabled = shown;
        if (!shown) ps->clear();
    }
    if (GameObject* l = labelName.get()) l->setActive(shown);
}

// Flips the renderer each time, so its final state depends on where it started and on whether
// HIDE_BLINKS is even. Callers therefore set the state they need afterwards.
Routine VorlUpdate::blink() {
    for (int i = 0; i < HIDE_BLINKS; ++i) {
        co_await waitSeconds(HIDE_BLINK_STEP);
        if (Renderer* r = stormRenderer()) r->setEnabled(!r->enabled());
    }
}

Routine VorlUpdate::hideAnimBegin() {
    // Also set here because skillHide sets it only on the device where the button was pressed.
    isSkillHide = true;
    if (GameObject* sign = propertyE.get())
        if (Renderer* r = sign->getComponent<Renderer>()) r->setEnabled(false);
    co_await blink();
    const bool owner = hasStateAuthority();
    if (!owner) {
        showHiddenParts(false);
        log("[Skill] " + displayName.get() + " is hidden from this player");
    }
    if (Renderer* r = stormRenderer()) {
        // The owner keeps seeing its storm, with the other texture as a sign that it is hidden.
        r->texture = textureString + "_st";
        if (owner) r->setEnabled(true);
    }
    startRoutine(hideAnimEnd());
}

Routine VorlUpdate::hideAnimEnd() {
    co_await waitSeconds(HIDE_SECONDS);
    const bool owner = hasStateAuthority();
    // After a game over the visuals are left alone; only the flag and the owner's button are
    // reset.
    if (!isGameOver) {
        co_await blink();
        // Cleared after the blinking, so missileStay still ignores the storm while it flickers
        // back.
        isSkillHide = false;
        if (Renderer* r = stormRenderer()) r->texture = textureString;
        if (!owner) {
            showHiddenParts(true);
            log("[Skill] " + displayName.get() + " is shown again to this player");
        } else {
            // The owner's other parts were never hidden, so just the renderer and the sign need
            // restoring.
            if (Renderer* r = stormRenderer()) r->setEnabled(true);
            if (!symbol.isNeutral())
                if (GameObject* sign = propertyE.get())
                    if (Renderer* r = sign->getComponent<Renderer>()) r->setEnabled(true);
        }
    } else {
        isSkillHide = false;
    }
    if (owner) setSkillButtonColor(buttonSkillHide.get(), false);
}

// ---- missiles --------------------------------------------------------------------------------------------

void VorlUpdate::missileStay(Collider& other) {
    if (isSkillHide) return;
    MissileUpdate* missile = other.gameObject().getComponent<MissileUpdate>();
    if (!missile || !missile->isActivate) return;
    // The missile has two colliders: touching the inner one sets it off once the storm is within
    // HIT_DISTANCE, and the range collider drains wind for as long as contact lasts.
    if (&other == missile->colliderBomb.get()) {
        if (math::distance(transform().position(), missile->transform().position()) <= MissileUpdate::HIT_DISTANCE) missile->bomb();
        return;
    }
    if (&other != missile->colliderBombRange.get()) return;
    // Keeps the speed from before the loss for the comparison with VORL_WINDS_OVER below.
    const float w = windSpeed;
    // The loss is a share of the current speed scaled by frame time, and the y property softens
    // it: 200 mph at 0.02 s a frame with y = 1 loses 0.6 mph.
    const float loss = 0.3f * w * Time::deltaTime() / (vorlProperty.get().y + 1.0f);
    addWindSpeed(-loss);
    missileLoss_ += loss;
    // Losses are summed and logged at most every half second, not on each contact frame.
    if (Time::time() - missileLossLogged_ >= 0.5f) {
        log("[Missile] blast takes " + std::to_string(missileLoss_) + " mph from " + displayName.get() + " (now " +
            std::to_string(static_cast<int>(windSpeed)) + " mph)");
        missileLossLogged_ = Time::time();
        missileLoss_ = 0.0f;
    }
    // Limits the hit sound and the particle stop to once per roughly 0.06 s of contact.
    if (timeCountVorl > 0.06f) {
        if (!AudioFX::soundMuted) AudioFX::vorlColl();
        timeCountVorl = 0.0f;
        if (w < VORL_WINDS_OVER)
            for (ParticleSystem* ps : {propertyPSA.get(), propertyPSB.get(), propertyPSC.get()})
                if (ps) ps->stop(true);
    } else {
        timeCountVorl += Time::deltaTime();
    }
}
