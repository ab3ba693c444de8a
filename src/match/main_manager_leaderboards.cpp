// Leaderboard reports and season play time: the score baseline that lets a match's points add to the
// board's value, the once-per-match report, and the minutes of play committed to the season.
#include <string>

#include "account/fire.h"
#include "common/user.h"
#include "match/main_manager.h"
#include "menu/main_menu_buttons.h"
#include "platform/game_services.h"
#include "platform/log.h"
#include "platform/prefs.h"

// The season is half-open: a moment equal to SeasonStart is inside it, one equal to SeasonEnd is
// outside.
bool MainManager::inSeason(std::chrono::sys_seconds moment) { return moment >= SeasonStart && moment < SeasonEnd; }

std::chrono::sys_seconds MainManager::nowUtc() {
    // A set seasonClock replaces the system clock, so each season check in this class that goes
    // through nowUtc follows it.
    if (seasonClock) return seasonClock();
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// Points gained since the session began, on top of the board's own value once that is known. With
// a board value of 500, a starting score of 200 and a current score of 260 the result is 560;
// before the baseline arrives it is 60. The flag must be tested because the unfetched baseline is
// -1, not 0.
int64_t MainManager::matchScoreValue() const {
    const int64_t points = scoreNum - _sessionStartPlayerScore;
    return _leaderboardBaselineFetched ? _sessionStartLeaderboardScore + points : points;
}

int MainManager::commitSeasonMinutes() {
    if (!inSeason(nowUtc())) return 0;
    // Only whole minutes are committed, and only those not yet committed: at 150 s with 1 minute
    // already saved, the division gives 2 and the preference grows by 1. The remaining 30 s stay
    // in the counter for a later call.
    const int minutes = static_cast<int>(_foregroundPlaySeconds / 60.0f);
    const int diff = minutes - _committedSessionMinutes;
    if (diff <= 0) return 0;
    _committedSessionMinutes = minutes;
    const char* key = MainMenuButtons::PrefKeyTimePlayed;
    vt::prefs().setInt(key, vt::prefs().getInt(key, 0) + diff);
    return diff;
}

void MainManager::EnsureScoreLeaderboardBaseline() {
    // Keeps at most one load running and stops asking after a success. Callers may therefore call
    // this as often as they like.
    if (_leaderboardBaselineFetched || _leaderboardBaselineFetchInProgress) return;
    const vt::GameServices* services = vt::gameServices();
    if (!services || !services->isAuthenticated()) return;
    _leaderboardBaselineFetchInProgress = true;
    InitScoreLeaderboardBaseline();
}

void MainManager::InitScoreLeaderboardBaseline() {
    vt::GameServices* services = vt::gameServices();
    const auto task = services ? services->loadOwnEntry(MainMenuButtons::LeaderboardIdScore)
                               : vt::Task<std::optional<vt::LeaderboardEntry>>::fromError("no game services");
    // A load that has already failed here clears the progress flag but leaves the baseline
    // unfetched, so the next periodic call tries again.
    if (task.isFaulted() || task.isCanceled()) {
        _leaderboardBaselineFetchInProgress = false;
        vt::logWarning("[ScoreBaseline] InitScoreLeaderboardBaseline threw (non-fatal): " + task.error());
        return;
    }
    // The load can finish after the scene is gone, so the callback holds a Ref and tests it
    // instead of capturing this.
    const vt::Ref<MainManager> self(this);
    task.then([self](const vt::Task<std::optional<vt::LeaderboardEntry>>& t) {
        MainManager* m = self.get();
        if (!m) return;
        int64_t baseline = 0;
        if (t.isCompletedSuccessfully() && t.result()) {
            baseline = t.result()->score;
            vt::log("[ScoreBaseline] Leaderboard score at session start: " + std::to_string(baseline));
        } else {
            const std::string error = t.isCompletedSuccessfully() ? std::string() : t.error();
            vt::log("[ScoreBaseline] No existing leaderboard score found, defaulting to 0. Error: " + error);
        }
        // Both values must be set before the report below, since matchScoreValue reads them. That
        // report also catches up on points scored during the load, which addScore did not send.
        m->_sessionStartLeaderboardScore = baseline;
        m->_leaderboardBaselineFetched = true;
        m->_leaderboardBaselineFetchInProgress = false;
        MainMenuButtons::ReportScoreLeaderboard(m->matchScoreValue());
    });
}

vt::Routine MainManager::reportLeaderboardsPeriodically() {
    if (isGameOver) co_return;
    while (true) {
        co_await vt::waitSeconds(60.0f);
        // The match may have ended during the wait, in which case OnGameClosed commits the
        // remaining minutes.
        if (isGameOver) co_return;
        if (const int diff = commitSeasonMinutes(); diff > 0) {
            vt::log("[TimePlayed] Periodic +" + std::to_string(diff) + " min. Season total: " +
                    std::to_string(vt::prefs().getInt(MainMenuButtons::PrefKeyTimePlayed, 0)) + " min.");
            MainMenuButtons::ReportTimePlayedLeaderboard();
        }
        // Covers a player who signs in during the match.
        EnsureScoreLeaderboardBaseline();
    }
}

void MainManager::OnGameClosed() {
    const float now = vt::Time::realtimeSinceStartup();
    // Calls within a second of the last accepted one skip this block, but still pass the score on
    // below.
    if (now > OnGameClosedCallTimer) {
        OnGameClosedCallTimer = now + 1.0f;
        vt::prefs().setInt("last-coins-earned", coinsEarned);
        if (!_timeCommitted) {
            _timeCommitted = true;
            if (const int diff = commitSeasonMinutes(); diff > 0)
                vt::log("[TimePlayed] +" + std::to_string(diff) + " min this session. Season total: " +
                        std::to_string(vt::prefs().getInt(MainMenuButtons::PrefKeyTimePlayed, 0)) + " min.");
        }
    }
    User::loggedIn().totalScore = scoreNum;
    Fire::UpdateScore(scoreNum);
}

void MainManager::TryReportLeaderboardsSafe(const std::string& /*source*/) {
    if (_leaderboardsSubmittedThisMatch) return;
    // Set before the report, so a second GameOver in the same match submits nothing.
    _leaderboardsSubmittedThisMatch = true;
    MainMenuButtons::ReportScores(matchScoreValue());
}
