/*
 * Holds a charge from 0 to SKILL_ACTION_READY and turns it into one extra attack. initSymact
 * empties the charge and takes the symbol's colour and icon, addVal fills it, and buttonPress
 * spends it. update runs each frame to show or hide the parts and to decide whether the button can
 * be pressed. The local storm is reached through the camera's CameraFollow, and pressing stays off
 * until that has one.
 */
#include "storm/extra_attack_button.h"

#include <algorithm>

#include "common/audio_fx.h"
#include "match/main_manager.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "storm/camera_follow.h"
#include "storm/storm_internal.h"
#include "storm/symact_update.h"
#include "storm/vorl_update.h"

using namespace vt;

void ExtraAttackButton::start() {
    whiteAnim = false;
    currentVal = 0.0f;
    ringImg = getComponent<Image>();
    if (Image* ring = ringImg.get()) ring->setEnabled(false);
    showParts(false);
    if (Camera* main = engine().mainCamera()) cam = main->getComponent<CameraFollow>();
    uiButton = getComponent<Button>();
    updateIcon();
}

void ExtraAttackButton::showParts(bool on) {
    if (Image* ring = ringImg.get()) ring->setEnabled(on);
    for (int i = 0; i < 3; ++i)
        if (Transform* child = transform().child(i)) child->gameObject().setActive(on);
}

void ExtraAttackButton::initSymact(int index) {
    // An index without a bar colour leaves charge, colours and icon as they were.
    const auto color = SymactUpdate::barColor(index);
    if (!color) return;
    isFull = false;
    currentVal = 0.0f;
    mainManager = MainManager::ofMainCamera();
    if (Transform* fill = transform().child(0))
        if (Transform* image = fill->child(0)) bgImg = image->gameObject().getComponent<Image>();
    normalColor = *color;
    if (Transform* icon = transform().child(1))
        if (Image* img = icon->gameObject().getComponent<Image>()) {
            if (mainManager) img->sprite = mainManager->mainSymbolSprite;
            img->setEnabled(true);
        }
    updateIcon();
}

// Looks the storm up when first needed and keeps it, since the camera may get its storm after
// start has run.
bool ExtraAttackButton::findMineVorl() {
    if (mineVorl) return true;
    if (!cam)
        if (Camera* main = engine().mainCamera()) cam = main->getComponent<CameraFollow>();
    if (CameraFollow* follow = cam.get()) mineVorl = follow->vorlUpdate;
    return bool(mineVorl);
}

// Charge past the cap is dropped: 30 plus 5 gives 34, not 35. Once full, further calls return at
// the top, so the full sound plays once per charge.
void ExtraAttackButton::addVal(float num) {
    if (isFull) return;
    currentVal = std::min(currentVal + num, SKILL_ACTION_READY);
    isFull = currentVal >= SKILL_ACTION_READY;
    if (isFull) AudioFX::symfull();
    findMineVorl();
    updateIcon();
}

// The fill width is proportional to the charge: 17 of 34 gives half of FILL_WIDTH.
void ExtraAttackButton::updateIcon() {
    if (Transform* fill = transform().child(0))
        if (auto* rect = fill->gameObject().getComponent<RectTransform>())
            rect->sizeDelta.x = isFull ? SymactUpdate::FILL_WIDTH : currentVal / SKILL_ACTION_READY * SymactUpdate::FILL_WIDTH;
    if (Image* tint = imag.get()) tint->color = isFull ? Color{1.0f, 0.92f, 0.016f, 0.75f} : Color{1.0f, 1.0f, 1.0f, 0.75f};
    whiteAnim = true;
}

void ExtraAttackButton::update() {
    Button* button = uiButton.get();
    if (!findMineVorl()) {
        if (button) button->interactable = false;
        return;
    }
    const VorlUpdate& storm = *mineVorl;
    if (!storm.isSkillSymact) {
        showParts(false);
        if (button) button->interactable = false;
        return;
    }
    showParts(true);
    if (Image* bg = bgImg.get()) {
        if (isFull) {
            bg->color = SymactUpdate::twinkle(Time::realtimeSinceStartup());
        } else if (whiteAnim) {
            bg->color = storm_internal::lerpColor(bg->color, normalColor, math::clamp01(Time::deltaTime()));
            if (math::approximately(bg->color.r, normalColor.r)) whiteAnim = false;
        }
    }
    // An Earth storm can fire only over land, so even a full button stays disabled while it is
    // elsewhere.
    if (button) button->interactable = isFull && (storm.symbol.Type != SymbolType::Earth || storm.isOnLand);
    updateIcon();
}

void ExtraAttackButton::buttonPress() {
    if (!findMineVorl() || !isFull) return;
    VorlUpdate& storm = *mineVorl;
    if (storm.symbol.Type == SymbolType::Earth) {
        // Refused before the charge is spent, so an Earth storm off land keeps its full bar for
        // later.
        if (!storm.isOnLand) {
            log("Earth storm tried extra attack but was not on land");
            return;
        }
        log("Earth storm did an extra attack on land");
    }
    storm.ExtraSymbolAttack();
    currentVal = 0.0f;
    isFull = false;
    if (Button* button = uiButton.get()) button->interactable = false;
    updateIcon();
}
