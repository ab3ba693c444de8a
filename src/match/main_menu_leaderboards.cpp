// The title menu's leaderboard statics: every report to the season boards goes through here, with the
// game services' sign-in and one delayed retry; and the menu's board button.
#include <string>

#include "menu/leaderboard_screen.h"
#include "menu/main_menu_buttons.h"
#include "platform/game_services.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "match/main_button_click.h"

namespace {

// U+FFFD, as the log texts carry it.
const std::string REPLACEMENT = "\xEF\xBF\xBD";

// Missing game services count as not signed in.
bool signedIn() {
    const vt::GameServices* services = vt::gameServices();
    return services && services->isAuthenticated();
}

void startInteractiveSignIn() {
    // Set before the call, so that an authentication callback arriving at once can still clear it.
    MainMenuButtons::_isAuthenticating = true;
    if (vt::GameServices* services = vt::gameServices()) services->authenticate(false);
}

void showBoards() {
    MainMenuButtons* menu = MainMenuButtons::instance();
    LeaderboardScreen* screen = menu ? menu->leaderboardScreen.get() : nullptr;
    if (!screen) {
        vt::logWarning("[GameServices] no board screen in this scene");
        return;
    }
    screen->Show([] { vt::log("[GameServices] Leaderboards UI closed."); });
}

}  // namespace

// Submits at once when signed in. Otherwise it starts a sign-in, unless one is running, and leaves
// the value to a single delayed retry.
void MainMenuButtons::ReportHighScore(int64_t score, const std::string& leaderboardId) {
    if (signedIn()) {
        TryReportScoreSafe(leaderboardId, score, "primary");
        return;
    }
    if (!_isAuthenticating) startInteractiveSignIn();
    // The retry is a coroutine and needs a live object to run on; without a MainButtonClick the
    // value cannot wait and is dropped.
    if (MainButtonClick* host = MainButtonClick::instance()) {
        host->startRoutine(RetrySubmitAfterDelay(leaderboardId, score));
        return;
    }
    vt::logWarning("[GameServices] No MainButtonClick to retry the submit to " + leaderboardId + "; value dropped.");
}

// The id is taken by value because the routine outlives the call, and a reference to the caller's
// string could dangle after the wait.
vt::Routine MainMenuButtons::RetrySubmitAfterDelay(std::string leaderboardId, int64_t score) {
    co_await vt::waitSeconds(3.0f);
    // The sign-in has these 3 seconds to finish. There is no second retry, so a slower one loses
    // this value.
    if (signedIn()) {
        TryReportScoreSafe(leaderboardId, score, "retry");
        co_return;
    }
    vt::logWarning("[GameServices] Retry abandoned " + REPLACEMENT + " still not authenticated for " + leaderboardId + ".");
}

void MainMenuButtons::TryReportScoreSafe(const std::string& leaderboardId, int64_t score, const std::string& context) {
    vt::GameServices* services = vt::gameServices();
    if (!services) {
        vt::logWarning("[GameServices] (" + context + ") score submit threw for " + leaderboardId + ": no game services");
        return;
    }
    const auto task = services->submitScore(leaderboardId, score);
    // A submit refused on the spot is the kit throwing; one that fails later is its completion.
    if (task.isFaulted() || task.isCanceled()) {
        vt::logWarning("[GameServices] (" + context + ") score submit threw for " + leaderboardId + ": " + task.error());
        return;
    }
    // The lambda holds copies, as the completion may run after this function and its arguments are
    // gone.
    task.then([leaderboardId, score, context](const vt::Task<vt::LeaderboardEntry>& t) {
        if (t.isCompletedSuccessfully())
            vt::log("[GameServices] (" + context + ") score " + std::to_string(score) + " submitted to " + leaderboardId + ".");
        else
            vt::logWarning("[GameServices] (" + context + ") score submit failed for " + leaderboardId + ": " + t.error());
    });
}

void MainMenuButtons::ReportScoreLeaderboard(int64_t score) { ReportHighScore(score, LeaderboardIdScore); }

void MainMenuButtons::ReportKillLeaderboard(int64_t totalKills) { ReportHighScore(totalKills, LeaderboardIdKills); }

void MainMenuButtons::ReportTimePlayedLeaderboard() {
    // With no stored time the board is sent 0.
    ReportHighScore(vt::prefs().getInt(PrefKeyTimePlayed, 0), LeaderboardIdTimePlayed);
}

void MainMenuButtons::ReportScores(int64_t leaderboardScoreValue) {
    // A negative value, such as -1, skips the score board, while the time played is still
    // reported.
    if (leaderboardScoreValue >= 0) ReportHighScore(leaderboardScoreValue, LeaderboardIdScore);
    ReportTimePlayedLeaderboard();
}

void MainMenuButtons::OnGameServicesAuthChanged(const std::optional<vt::GameServicesAuthResult>& result,
                                                const std::string& error) {
    // Cleared on every outcome, before the early returns; otherwise a failed sign-in would stop
    // later reports and the board button from starting another.
    _isAuthenticating = false;
    if (!result || !result->localPlayer) {
        vt::log("[GameServices] Auth callback with null LocalPlayer. Error: " + error);
        return;
    }
    if (!result->localPlayer->authenticated) {
        vt::logWarning("[GameServices] Auth status changed: not authenticated. Error: " + error);
        return;
    }
    vt::log("[GameServices] Auth status changed: authenticated.");
    if (_pendingShowLeaderboards) {
        // Cleared first, so the request is served once and a later status change does not open the
        // boards again. After a failed sign-in it stays set, and the next successful one opens
        // them.
        _pendingShowLeaderboards = false;
        showBoards();
    }
    if (OnAuthenticatedCallback) OnAuthenticatedCallback();
}

void MainMenuButtons::BtnRank() { RankShow(LeaderboardIdScorePublic); }

// The category is ignored: every caller gets the same board screen.
void MainMenuButtons::RankShow(const std::string& /*category*/) {
    if (signedIn()) {
        showBoards();
        return;
    }
    // Set before any sign-in starts, so that even an immediate callback finds the request. It also
    // covers a sign-in begun by ReportHighScore.
    _pendingShowLeaderboards = true;
    if (_isAuthenticating) {
        vt::log("[GameServices] Sign-in already in progress " + REPLACEMENT + " leaderboards will open on completion.");
        return;
    }
    vt::log("[GameServices] Not authenticated " + REPLACEMENT + " interactive sign-in requested.");
    startInteractiveSignIn();
}
