// The match HUD's in-match handlers: rank board, skills, symbol action, chat, share and the Solo save.
#include <filesystem>
#include <system_error>

#include "common/audio_fx.h"
#include "match/hud_widgets.h"
#include "match/main_manager.h"
#include "platform/app.h"
#include "platform/keyboard.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/share.h"
#include "platform/ui.h"
#include "match/main_button_click.h"
#include "storm/camera_follow.h"
#include "storm/symact_update.h"
#include "storm/vorl_update.h"

namespace {

void tapSound() {
    if (!AudioFX::soundMuted) AudioFX::buttonTap();
}

// Null when there is no main camera or when it carries no follow component; callers treat both
// alike and do nothing.
CameraFollow* followCamera() {
    vt::Camera* main = vt::engine().mainCamera();
    return main ? main->getComponent<CameraFollow>() : nullptr;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    // A text of blanks alone must leave here, as substr would throw on npos. For "  hi there " the
    // first letter is at 2 and the last at 9, which gives a length of 8.
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// Removing, capturing, waiting and sharing all go through this one path, so they mean the same
// file.
std::filesystem::path screenshotFile() { return vt::app().dataFolder() / vt::share_text::FILE_NAME; }

}  // namespace

// Also false when there is no manager, so a handler that passes this check knows the manager
// exists.
bool MainButtonClick::noReconnectPending() const {
    const MainManager* manager = MainManager::ofMainCamera();
    return manager && !manager->needReConnect;
}

// This is the storm the camera follows, which is looked up separately from the manager's mineVorl.
VorlUpdate* MainButtonClick::localStorm() const {
    const CameraFollow* follow = followCamera();
    return follow ? follow->vorlUpdate.get() : nullptr;
}

void MainButtonClick::start() {
    touchScreenKeyboard = false;
    inputText.clear();
    UpdateSavedSpeedText();
}

void MainButtonClick::update() {
    // A continue is over once the rejoin has cleared the reconnect; the next game over may continue again.
    if (continuing_)
        if (const MainManager* manager = MainManager::ofMainCamera(); manager && !manager->needReConnect) continuing_ = false;
    // The keyboard is polled instead of reporting back, so this has to run every frame; it returns
    // at once while no keyboard is open.
    pollKeyboard();
}

// ---- rank board and skills -----------------------------------------------------------------------------

void MainButtonClick::switchRank() {
    // Checked before the sound, so a refused press stays silent.
    if (!noReconnectPending()) return;
    tapSound();
    if (vt::GameObject* board = vt::engine().find("/MainCanvas/Button_rank"))
        if (auto* rank = board->getComponent<RankUpdate>()) rank->switchRank();
}

void MainButtonClick::skillHide() {
    if (!noReconnectPending()) return;
    if (VorlUpdate* storm = localStorm()) storm->skillHide();
}

void MainButtonClick::skillSprint() {
    if (!noReconnectPending()) return;
    if (VorlUpdate* storm = localStorm()) storm->skillSprint();
}

void MainButtonClick::skillMark() {
    if (!noReconnectPending()) return;
    if (VorlUpdate* storm = localStorm()) storm->skillMark();
}

void MainButtonClick::skillMarkAction() {
    if (!noReconnectPending()) return;
    if (VorlUpdate* storm = localStorm()) storm->skillMarkAction();
}

void MainButtonClick::skillMarkCancel() {
    if (!noReconnectPending()) return;
    if (VorlUpdate* storm = localStorm()) storm->skillMarkCancel();
}

void MainButtonClick::skillSatcam() {
    if (!noReconnectPending()) return;
    // Goes to the camera and not to a storm, so it works even when no storm is followed.
    if (CameraFollow* follow = followCamera()) follow->skillSatcam();
}

void MainButtonClick::skillSymact(vt::GameObject* b) {
    if (!noReconnectPending()) return;
    const MainManager* manager = MainManager::ofMainCamera();
    // SymbolIconSetup sets this panel only for a player with a symbol. Without it, or while it is
    // hidden, neither the bars nor the hot key do anything.
    vt::GameObject* panel = manager ? manager->panelSym.get() : nullptr;
    if (!panel || !panel->activeInHierarchy()) return;
    // The bars are the panel's first three children in order. A missing one stays null and is
    // skipped below.
    SymactUpdate* bars[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i)
        if (vt::Transform* child = panel->transform().child(i)) bars[i] = child->gameObject().getComponent<SymactUpdate>();
    // The press may land on an object inside the bar, so the search climbs from it to its parents.
    SymactUpdate* pressed = b ? b->getComponentInParent<SymactUpdate>() : bars[0];
    if (!pressed || !pressed->isFull) return;
    VorlUpdate* storm = localStorm();
    // The storm decides before any bar is touched, so a refusal costs no charge.
    if (!storm || !storm->skillSymact()) return;
    // The queue moves forward, whichever bar paid.
    for (int i = 0; i < 3; ++i) {
        if (!bars[i]) continue;
        // Going from front to back reads each next bar before it is overwritten. Bars holding 9, 9
        // and 4 end up with 9, 4 and 0; the last one always empties.
        const SymactUpdate* next = i < 2 ? bars[i + 1] : nullptr;
        bars[i]->currentVal = next ? next->currentVal : 0.0f;
        bars[i]->isFull = next ? next->isFull : false;
        bars[i]->updateIcon();
    }
}

void MainButtonClick::skillExtraAttack() {
    VorlUpdate* storm = localStorm();
    if (storm && storm->isSkillSymact) storm->ExtraSymbolAttack();
}

// ---- chat ----------------------------------------------------------------------------------------------

void MainButtonClick::chatShow() {
    tapSound();
    if (!noReconnectPending()) return;
    MainManager* manager = MainManager::ofMainCamera();
    // Needs no null check, because noReconnectPending has just found the manager.
    vt::GameObject* box = manager->chatBox.get();
    // The first press only opens the box. With the box already open, or in a scene without one,
    // the press opens the keyboard.
    if (box && !box->activeSelf()) {
        box->setActive(true);
        if (vt::GameObject* close = manager->chatButtonClose.get()) close->setActive(true);
        return;
    }
    vt::Keyboard::open(inputText, {}, {});
    touchScreenKeyboard = true;
}

void MainButtonClick::chatHide() {
    if (!AudioFX::soundMuted) AudioFX::actionFail();
    const MainManager* manager = MainManager::ofMainCamera();
    if (!manager) return;
    if (vt::GameObject* box = manager->chatBox.get()) box->setActive(false);
    if (vt::GameObject* close = manager->chatButtonClose.get()) close->setActive(false);
}

void MainButtonClick::pollKeyboard() {
    if (!touchScreenKeyboard) return;
    // Copied every frame, also in the one where the keyboard closes, so both endings below see the
    // final text. Trimming first means a message of blanks alone counts as empty and is not sent.
    inputText = trimmed(vt::Keyboard::text());
    const vt::Keyboard::Status status = vt::Keyboard::status();
    if (status == vt::Keyboard::Status::Done) {
        const MainManager* manager = MainManager::ofMainCamera();
        // Chat is sent by the player's own storm, not by the one the camera follows.
        VorlUpdate* mine = manager && manager->mineVorl ? manager->mineVorl->getComponent<VorlUpdate>() : nullptr;
        if (!inputText.empty() && mine) mine->chatToAll(inputText);
        // Cleared whether or not the text could be sent, so Done leaves no draft behind.
        inputText.clear();
        touchScreenKeyboard = false;
    } else if (status != vt::Keyboard::Status::Open) {
        // Cancelled: the unsent text waits for the next keyboard.
        touchScreenKeyboard = false;
    }
}

void MainButtonClick::showAdReward() { tapSound(); }

// ---- screenshot share ----------------------------------------------------------------------------------

void MainButtonClick::shareButtonClick() {
    // The flag covers the whole chain from here through captureScreenshot to gotScreenshot, and
    // only the last of these releases it.
    if (shareButtonRuning) return;
    shareButtonRuning = true;
    tapSound();
    std::error_code ec;
    // The old picture has to go first, because gotScreenshot takes the mere existence of the file
    // as the sign that the new one is ready. The error code form keeps a failed removal from
    // throwing.
    std::filesystem::remove(screenshotFile(), ec);
    startRoutine(captureScreenshot());
}

vt::Routine MainButtonClick::captureScreenshot() {
    co_await vt::waitRealSeconds(1.0f);
    if (!vt::captureScreenshot(screenshotFile())) vt::log("[Share] no screen to capture");
    // Started even after a failed capture: gotScreenshot then runs out of tries and frees the
    // button again.
    startRoutine(gotScreenshot());
}

vt::Routine MainButtonClick::gotScreenshot() {
    // Ten tries 0.2 seconds apart, so the file gets about two seconds to appear.
    for (int i = 0; i < 10; ++i) {
        co_await vt::waitRealSeconds(0.2f);
        std::error_code ec;
        if (std::filesystem::exists(screenshotFile(), ec)) {
            shareAction();
            shareButtonRuning = false;
            co_return;
        }
    }
    // Giving up shows nothing to the player; it only makes the button usable again.
    shareButtonRuning = false;
}

void MainButtonClick::shareAction() {
    vt::shareSheet().share({screenshotFile(), "image", vt::share_text::SUBJECT, vt::share_text::message(), vt::share_text::AUTHORITY});
}

// ---- the Solo save -------------------------------------------------------------------------------------

void MainButtonClick::SetSavedSoloSpeed() {
    // Stored only when neither look-up below finds a storm.
    int speed = UNSAVED_SOLO_SPEED;
    // A storm found by an earlier save is used again. Once it has been destroyed the reference is
    // empty and the search starts anew.
    if (const VorlUpdate* storm = vorlUpdate.get()) {
        speed = storm->GetWindSpeed();
        vt::log("Found vorlUpdate and retrieved speed of " + std::to_string(speed));
    } else {
        // The player's own storm: the first storm-tagged object may be a bot.
        const MainManager* manager = MainManager::ofMainCamera();
        vt::GameObject* mine = manager ? manager->mineVorl.get() : nullptr;
        // The tag search is the last resort, for when the manager knows no own storm.
        if (!mine) mine = vt::engine().findWithTag("TAG_VORL");
        vorlUpdate = mine ? mine->getComponent<VorlUpdate>() : nullptr;
        if (const VorlUpdate* found = vorlUpdate.get()) {
            speed = found->GetWindSpeed();
            vt::log("Found vorlUpdate on second try and retrieved speed of " + std::to_string(speed));
        } else {
            vt::log("MainButtonClick tried find vorlUpdate on player but could not");
        }
    }
    vt::prefs().setInt(PREF_SOLO_SAVED_WIND, speed);
    vt::log("[MainButtonClick] SOLO_SAVED_WIND stored as " + std::to_string(vt::prefs().getInt(PREF_SOLO_SAVED_WIND, 0)));
    // Comes after the store, because the label reads the stored value and not the speed found
    // here.
    UpdateSavedSpeedText();
}

void MainButtonClick::UpdateSavedSpeedText() {
    // Shows "0 mph" while nothing has been saved yet.
    if (vt::Text* label = savedSpeedText.get()) label->text = std::to_string(vt::prefs().getInt(PREF_SOLO_SAVED_WIND, 0)) + " mph";
}
