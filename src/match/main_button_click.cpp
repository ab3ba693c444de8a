/*
 * Handles the ways out of a match, continuing after a game over or leaving for the title, and
 * keeps the static handle to the current handler. Both ways set a flag before anything else, so a
 * repeated press does nothing, and then hand over to the session manager.
 */
#include "match/main_button_click.h"

#include "common/audio_fx.h"
#include "common/filtered_log.h"
#include "common/scene_ids.h"
#include "match/main_manager.h"
#include "menu/menu_net.h"
#include "platform/log.h"
#include "session/session_networking.h"

namespace {
void tapSound() {
    if (!AudioFX::soundMuted) AudioFX::buttonTap();
}
}  // namespace

void MainButtonClick::awake() { instance_ = this; }

void MainButtonClick::onDestroy() {
    // The next scene's handler may have registered itself before this one is destroyed; its entry
    // must survive.
    if (instance_.get() == this) instance_.reset();
}

void MainButtonClick::continueGameOver() {
    if (continuing_) return;
    continuing_ = true;
    FilteredLog::DebugLogByFilter("ContinueGameOver", "MainButtonClick");
    if (MenuNet::VorlMode != 2)
        if (vt::GameObject* panel = vt::engine().findIncludingInactive("/MainCanvas/loadingPanel")) panel->setActive(true);
    tapSound();
    if (SessionNetworking* session = SessionNetworking::Instance())
        session->ReConnect();
    else
        vt::logError("[MainButtonClick] continue without a session manager");
}

void MainButtonClick::exitGame() {
    if (exiting_) return;
    exiting_ = true;
    tapSound();
    if (MainManager* manager = MainManager::ofMainCamera()) {
        // The closing work and the report come first, while ActiveRunner is still set.
        manager->OnGameClosed();
        if (MainManager::ActiveRunner && MainManager::ActiveRunner->isRunning()) manager->TryReportLeaderboardsSafe("exitGame");
    }
    if (SessionNetworking* session = SessionNetworking::Instance()) {
        session->StartExitGame();
        return;
    }
    // Without a session manager nothing can lead back: go home directly so the match is not a dead end.
    vt::logError("[MainButtonClick] exit without a session manager");
    // The static is emptied before the shutdown, so code that runs during it finds no active
    // runner.
    if (const auto runner = std::exchange(MainManager::ActiveRunner, nullptr)) runner->shutdown(vt::ShutdownReason::Ok);
    vt::engine().loadScene(scenes::TITLE_SCENE_INDEX);
}

void MainButtonClick::exitGameOver() {
    tapSound();
    exitGame();
}

void MainButtonClick::hideTutorial() {
    tapSound();
    if (vt::GameObject* panel = vt::engine().findIncludingInactive("/MainCanvas/Panel_tutorial")) panel->setActive(false);
}
