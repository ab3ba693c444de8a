/*
 * Each frame lateUpdate places the camera in one of three modes picked by two flags: normal
 * follow, satellite climb and return. skillSatcam takes the coins, sets isSkillSatcam and starts
 * cameraReset, which later does no more than raise needCameraReset; lateUpdate then flies the
 * camera back and clears both. The storm comes in through setMyVorl, and without one the camera
 * stands still. MainManager::FAR_FROM_ME_DIST_VORL is shared with the bots, which hide themselves
 * by it.
 */
#include "storm/camera_follow.h"

#include "common/audio_fx.h"
#include "common/localization_manager.h"
#include "match/main_manager.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "storm/vorl_update.h"

using namespace vt;

void CameraFollow::awake() {
    newScene = true;
    myCamera = getComponent<Camera>();
    app().setTargetFrameRate(60);
}

void CameraFollow::start() { buttonSkillSatcam = engine().find("/MainCanvas/Button_skill_satcam"); }

void CameraFollow::setMyVorl(GameObject* storm) {
    myVorl = storm;
    // Null ends the following: the camera keeps its place and the cached VorlUpdate is dropped
    // with the storm.
    if (!storm) {
        vorlUpdate.reset();
        return;
    }
    const Vector3 p = storm->transform().position();
    transform().setPosition(Vector3{p.x, loPosY, p.z - BEHIND_Z});
    transform().setRotation(math::euler(loEuler));
    vorlUpdate = storm->getComponent<VorlUpdate>();
}

void CameraFollow::update() {
    if (!newScene) return;
    // The clear mode is the camera's (solid colour until a storm exists, sky box after); only the
    // switch is kept here.
    if (myVorl) newScene = false;
}

void CameraFollow::lateUpdate() {
    GameObject* storm = myVorl.get();
    if (!storm) return;
    const Vector3 p = storm->transform().position();
    Transform& t = transform();
    const float dt = Time::deltaTime();

    if (!isSkillSatcam) {
        t.setPosition(math::lerp(t.position(), Vector3{p.x, loPosY, p.z - BEHIND_Z}, math::clamp01(Time::fixedDeltaTime() * 4.0f)));
        // Steering fully to +x with moveSpeedScale at 0.5 yaws the view by 3 degrees; without a
        // VorlUpdate the last lean is kept.
        if (const VorlUpdate* s = vorlUpdate.get()) {
            currentEuler.y = s->moveDirection.x * s->moveSpeedScale * 6.0f;
            currentEuler.x = s->moveDirection.z * s->moveSpeedScale * -6.0f;
        }
        currentEuler.z = 0.0f;
        t.setRotation(math::slerp(t.rotation(), math::euler(loEuler) * math::euler(currentEuler), dt));
        return;
    }
    if (!needCameraReset) {
        t.setRotation(glm::normalize(glm::lerp(t.rotation(), math::euler(hiEuler), math::clamp01(dt))));
        t.setPosition(math::lerp(t.position(), Vector3{p.x, hiPosY, p.z - BEHIND_Z}, math::clamp01(dt)));
        return;
    }
    // The way back is linear: from full height, 34 units at 8 per second and 22 degrees at 5 per
    // second, so roughly four and a half seconds.
    t.setRotation(math::euler(math::moveTowards(t.eulerAngles(), loEuler, dt * 5.0f)));
    t.setPosition(math::moveTowards(t.position(), Vector3{p.x, loPosY, p.z - BEHIND_Z}, dt * 8.0f));
    // Pitch and height alone decide the arrival, since x and z keep changing with a moving storm.
    if (math::approximately(t.eulerAngles().x, loEuler.x) && math::approximately(t.position().y, loPosY)) {
        isSkillSatcam = false;
        needCameraReset = false;
        MainManager* mm = getComponent<MainManager>();
        if (mm && mm->bigBossWinds < 0.0f) MainManager::FAR_FROM_ME_DIST_VORL = 30.0f;
        setButtonColor(false);
    }
}

void CameraFollow::setButtonColor(bool active) {
    GameObject* button = buttonSkillSatcam.get();
    const VorlUpdate* s = vorlUpdate.get();
    if (!button || !s) return;
    if (Image* img = button->getComponent<Image>()) img->color = active ? s->buttonSkillActiveColor : s->buttonSkillNormalColor;
}

void CameraFollow::skillSatcam() {
    MainManager* mm = getComponent<MainManager>();
    if (!mm) return;
    // isSkillSatcam stays set until the camera is back down, so a press in that time cannot pay
    // again or start a second timer; it gets the failure sound, plus the tip when coins are short.
    if (!isSkillSatcam && mm->coinNum() >= MainManager::SKILL_COIN_SATCAM) {
        AudioFX::sat();
        setButtonColor(true);
        mm->addCoin(-MainManager::SKILL_COIN_SATCAM);
        isSkillSatcam = true;
        needCameraReset = false;
        MainManager::FAR_FROM_ME_DIST_VORL = 8888.0f;
        vt::log("[Skill] satellite view: -" + std::to_string(MainManager::SKILL_COIN_SATCAM) + " coins");
        startRoutine(cameraReset());
        return;
    }
    AudioFX::actionFail();
    if (mm->coinNum() < MainManager::SKILL_COIN_SATCAM) {
        const LocalizationManager* texts = LocalizationManager::instance();
        mm->showTips(texts ? texts->GetLocalizedValue("tips_nocoins") : "tips_nocoins", 0.2f);
    }
}

Routine CameraFollow::cameraReset() {
    co_await waitSeconds(SATCAM_SECONDS);
    needCameraReset = true;
}
