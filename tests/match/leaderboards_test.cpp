// The match's reports to the season boards: the score baseline, the once-per-match report, kills, the
// sign-in and retry of a report, and the season's play-time count.
#include "account/fire.h"
#include "fakes/fake_auth.h"
#include "fakes/fake_docs.h"
#include "fakes/fake_game_services.h"
#include "match/world_fixture.h"
#include "platform/auth.h"
#include "platform/docs.h"
#include "platform/game_services.h"

namespace {

using namespace std::chrono;

// Board services that also keep every value submitted, in order.
class RecordingGameServices : public vt::FakeGameServices {
public:
    // Holds attempts rather than accepted scores, since each one is stored before the fake decides
    // what to do with it.
    std::vector<std::pair<std::string, int64_t>> submitted;
    int signIns = 0;
    vt::Task<vt::LeaderboardEntry> submitScore(const std::string& board, int64_t score) override {
        submitted.emplace_back(board, score);
        return FakeGameServices::submitScore(board, score);
    }
    vt::Task<bool> authenticate(bool silent) override {
        // Counts silent and interactive sign-ins alike, so a test that cares about one report
        // compares the count before and after it.
        ++signIns;
        return FakeGameServices::authenticate(silent);
    }
    std::vector<int64_t> valuesFor(const std::string& board) const {
        std::vector<int64_t> out;
        for (const auto& [b, v] : submitted)
            if (b == board) out.push_back(v);
        return out;
    }
};

// Runs matches against fake board, document and sign-in services. Several tests call SetUp again
// in their body to start a new case, so everything a case depends on has to be set after that
// call, and services_ then points to the newest recorder.
class LeaderboardTest : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        auto services = std::make_unique<RecordingGameServices>();
        // The raw pointer is taken before ownership moves to the installed service. It stays
        // usable until another service is installed, which both SetUp and TearDown do.
        services_ = services.get();
        vt::installGameServices(std::move(services));
        store_ = std::make_shared<vt::FakeDocumentStore>();
        vt::installDocs(store_);
        auto auth = std::make_unique<vt::FakeAuthService>();
        auth->user = vt::AuthUser{"u1", "", "Gale"};
        vt::installAuth(std::move(auth));
        User::loggedIn().userid = "u1";
        // These flags are static, so a sign-in left pending by one case would otherwise be seen by
        // the next and suppress its own sign-in.
        MainMenuButtons::_isAuthenticating = false;
        MainMenuButtons::_pendingShowLeaderboards = false;
        MainManager::seasonClock = nullptr;
    }
    void TearDown() override {
        MainManager::seasonClock = nullptr;
        // The world goes down while the fakes are still installed, so whatever its teardown calls
        // still finds a service.
        WorldFixture::TearDown();
        vt::installGameServices(nullptr);
        vt::installDocs(nullptr);
        vt::installAuth(nullptr);
    }

    // A Live match for a player whose profile score is `startScore`.
    MainManager& match(int startScore) {
        // Must be set before the load, because the match takes its starting score from the profile
        // at that point.
        User::loggedIn().totalScore = startScore;
        auto fake = std::make_shared<vt::FakeNetworkRunner>();
        fake->connected = true;
        MainManager& m = loadIn(VorlMode::Live, fake);
        // Gives the baseline load time to finish, since tests read its result as soon as this
        // returns.
        vt::engine().runFrames(2);
        return m;
    }

    // Pins the season clock to one moment, which stands still until the next call. The moment is
    // captured by value, so the caller's variable may go away.
    static void at(sys_seconds moment) {
        MainManager::seasonClock = [moment] { return moment; };
    }

    RecordingGameServices* services_ = nullptr;
    std::shared_ptr<vt::FakeDocumentStore> store_;
};

// The board gets its own earlier value plus the points of this match: 5000 + 300 = 5300. The
// profile's 1200 points do not enter the sum.
TEST_F(LeaderboardTest, ScoreGainsAddToTheBoardsValueOnceTheBaselineIsKnown) {
    services_->signedIn = true;
    // The entry has to exist before match(), which already fetches the baseline.
    services_->boards["2026_score"]["me"] = 5000;
    MainManager& m = match(1200);
    ASSERT_TRUE(m._leaderboardBaselineFetched);
    EXPECT_EQ(m._sessionStartLeaderboardScore, 5000);
    EXPECT_EQ(services_->valuesFor("2026_score"), (std::vector<int64_t>{5000}));  // reported as soon as known
    m.addScore(300);
    EXPECT_EQ(services_->valuesFor("2026_score").back(), 5300);
    EXPECT_EQ(services_->boards["2026_score"]["me"], 5300);
    EXPECT_TRUE(logged("[ScoreBaseline] Leaderboard score at session start: 5000"));
}

// With no baseline, a gain is held back during play, and the end of the match reports only the
// difference from the starting score: 1500 - 1200 = 300.
TEST_F(LeaderboardTest, WithoutAKnownBaselineTheMatchReportsOnlyItsOwnPoints) {
    struct Case {
        const char* name;
        bool signedIn;
        const char* failLoad;  // the own-entry load faults
    };
    for (const Case c : {Case{"not signed in", false, nullptr}, Case{"load fails", true, "boards are down"}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        services_->signedIn = c.signedIn;
        // Keeps a sign-in attempted during loading from succeeding and so supplying a baseline
        // after all.
        services_->allowSignIn = false;
        if (c.failLoad) services_->script.failOps["loadOwnEntry"] = c.failLoad;
        MainManager& m = match(1200);
        EXPECT_FALSE(m._leaderboardBaselineFetched);
        m.addScore(300);
        EXPECT_TRUE(services_->valuesFor("2026_score").empty()) << "gains report only with a baseline";
        // Changed only after the gain, so the final report can go out directly while the baseline
        // is still unknown.
        services_->signedIn = true;  // signed in by the end of the match
        m.GameOver();
        EXPECT_EQ(services_->valuesFor("2026_score"), (std::vector<int64_t>{300}));
        if (c.failLoad) {
            EXPECT_TRUE(logged("[ScoreBaseline] InitScoreLeaderboardBaseline threw (non-fatal): boards are down"));
        }
        TearDown();
    }
}

// A board without an entry counts as a known baseline of 0, unlike a failed load, which leaves the
// flag false. Gains are therefore reported at once: 0 + 10 = 10, although the profile stands at
// 50.
TEST_F(LeaderboardTest, AnEmptyBoardStartsTheBaselineAtZero) {
    services_->signedIn = true;
    MainManager& m = match(40);
    EXPECT_TRUE(m._leaderboardBaselineFetched);
    EXPECT_EQ(m._sessionStartLeaderboardScore, 0);
    m.addScore(10);
    EXPECT_EQ(services_->valuesFor("2026_score").back(), 10);
    EXPECT_TRUE(logged("[ScoreBaseline] No existing leaderboard score found, defaulting to 0. Error: "));
}

TEST_F(LeaderboardTest, TheBoardAndTheExitReportScoreAndTimeOncePerMatch) {
    services_->signedIn = true;
    vt::prefs().setInt("vorl_prefs_timeplayed_2026", 42);
    MainManager& m = match(0);
    m.addScore(70);
    // Drops the reports made by the baseline and by addScore, leaving just those of the three
    // calls below.
    services_->submitted.clear();
    m.GameOver();
    m.TryReportLeaderboardsSafe("exitGame");
    m.GameOver();  // a survivor end and the storm's own game over both show the board
    EXPECT_EQ(services_->valuesFor("2026_score"), (std::vector<int64_t>{70}));
    // The stored 42 minutes go out unchanged, as a match of a few frames adds no full minute.
    EXPECT_EQ(services_->valuesFor("2026_time"), (std::vector<int64_t>{42}));
}

// The value sent is the running total, not the single kill: 6 stored plus 1 gives 7.
TEST_F(LeaderboardTest, OnlineKillsReachTheKillsBoardAndOfflineKillsDoNot) {
    services_->signedIn = true;
    vt::prefs().setInt(MainManager::PREF_TOTAL_KILLED, 6);
    MainManager& live = match(0);
    live.addKilled(1);
    EXPECT_EQ(services_->valuesFor("2026_kills"), (std::vector<int64_t>{7}));

    // Installs a new recorder, so the list checked below starts empty and holds nothing from the
    // live match.
    SetUp();
    services_->signedIn = true;
    MainManager& offline = loadIn(VorlMode::Offline);
    offline.addKilled(1);
    EXPECT_TRUE(services_->valuesFor("2026_kills").empty());
}

TEST_F(LeaderboardTest, AReportWithoutSignInStartsOneSignInAndRetriesOnceAfterThreeSeconds) {
    struct Case {
        const char* name;
        bool signInWorks;
        int reports;
        std::vector<int64_t> submitted;
        int abandoned;
    };
    const Case cases[] = {
        {"sign-in works", true, 1, {9}, 0},
        // The second report finds the first one's sign-in still unanswered: no second sign-in.
        {"sign-in refused", false, 2, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        services_->allowSignIn = c.signInWorks;
        match(0);
        // Taken after the match has loaded, so sign-ins made while loading are not charged to the
        // reports.
        const int before = services_->signIns;
        for (int i = 0; i < c.reports; ++i) MainMenuButtons::ReportKillLeaderboard(9);
        EXPECT_EQ(services_->signIns - before, 1);
        EXPECT_TRUE(MainMenuButtons::_isAuthenticating) << "no title menu hears the status in a match";
        // At 60 frames a second this is 2 s, short of the retry. The 70 frames that follow bring
        // the total to 190, about 3.2 s, just past it.
        vt::engine().runFrames(60 * 2);
        EXPECT_TRUE(services_->valuesFor("2026_kills").empty()) << "nothing before the 3 s";
        vt::engine().runFrames(70);
        EXPECT_EQ(services_->valuesFor("2026_kills"), c.submitted);
        // Each report has its own retry, so two refused reports give two abandoned lines even
        // though they shared one sign-in.
        int abandoned = 0;
        for (const auto& line : logLines_)
            if (line.find("[GameServices] Retry abandoned \xEF\xBF\xBD still not authenticated for 2026_kills.") !=
                std::string::npos)
                ++abandoned;
        EXPECT_EQ(abandoned, c.abandoned);
        TearDown();
    }
}

// No match is loaded here, so there is nothing to run the delayed retry and the score is dropped
// rather than queued.
TEST_F(LeaderboardTest, AReportWithNoMatchHandlerIsDroppedWithAWarning) {
    MainMenuButtons::ReportScoreLeaderboard(5);
    EXPECT_TRUE(services_->submitted.empty());
    EXPECT_TRUE(logged("No MainButtonClick to retry the submit to 2026_score"));
}

TEST_F(LeaderboardTest, SeasonMinutesAreCommittedOnlyInsideTheSeason) {
    MainManager& m = match(0);
    const sys_seconds lateNovember = sys_days{2026y / 11 / 30} + 23h + 50min;
    struct Step {
        seconds sinceStart;  // both the clock and the seconds played
        // Counts whole minutes not yet committed. At 185 s three minutes are complete and one is
        // stored, so 2 are added; at 599 s nine are complete, so 6 are added.
        int committed;       // the minutes added by this commit
    };
    // Played from 23:50 on 30 November to 00:20 on 1 December: the minutes after midnight never count.
    const Step steps[] = {{30s, 0}, {60s, 1}, {185s, 2}, {599s, 6}, {610s, 0}, {30min, 0}};
    vt::prefs().setInt("vorl_prefs_timeplayed_2026", 100);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.sinceStart.count());
        at(lateNovember + s.sinceStart);
        // Play time is set by hand to keep it in step with the clock, with no frames run in
        // between.
        m._foregroundPlaySeconds = static_cast<float>(s.sinceStart.count());
        EXPECT_EQ(m.commitSeasonMinutes(), s.committed);
    }
    m.OnGameClosed();
    // The steps add 1 + 2 + 6 = 9 minutes to the stored 100. Closing the game commits again, but
    // the clock is by then past the season's end.
    EXPECT_EQ(vt::prefs().getInt("vorl_prefs_timeplayed_2026"), 109);
    // The season includes the first instant of 1 May and excludes the first instant of 1 December.
    EXPECT_FALSE(MainManager::inSeason(sys_days{2026y / 4 / 30} + 23h + 59min + 59s));
    EXPECT_TRUE(MainManager::inSeason(sys_days{2026y / 5 / 1}));
    EXPECT_FALSE(MainManager::inSeason(sys_days{2026y / 12 / 1}));
}

TEST_F(LeaderboardTest, EveryMinuteThePlayTimeIsCommittedAndTheTimeBoardReported) {
    services_->signedIn = true;
    // The clock stands still for the whole test, so the minute can come only from played frames;
    // the clock just decides whether it counts.
    at(sys_days{2026y / 7 / 1});
    MainManager& m = match(0);
    // Runs 61 s rather than 60, so rounding in the frame times cannot leave the minute incomplete.
    vt::engine().runFrames(60 * 61);
    EXPECT_EQ(vt::prefs().getInt("vorl_prefs_timeplayed_2026"), 1);
    EXPECT_EQ(services_->valuesFor("2026_time"), (std::vector<int64_t>{1}));
    EXPECT_TRUE(logged("[TimePlayed] Periodic +1 min. Season total: 1 min."));
    // The board's own commit adds nothing more for the same minute, and logs nothing.
    m.OnGameClosed();
    EXPECT_EQ(vt::prefs().getInt("vorl_prefs_timeplayed_2026"), 1);
}

// No frame runs between the two closes. The second is too soon to store coins again, so 12 stays
// and 30 is not written, while the score goes to the document store both times.
TEST_F(LeaderboardTest, ClosingTwiceWithinASecondStoresTheCoinsOnceAndTheScoreTwice) {
    MainManager& m = match(0);
    m.coinsEarned = 12;
    m.OnGameClosed();
    m.coinsEarned = 30;
    m.scoreNum = 77;
    m.OnGameClosed();
    EXPECT_EQ(vt::prefs().getInt("last-coins-earned"), 12);
    int scoreWrites = 0;
    // Looks at single fields in every write, because one write can carry several of them.
    for (const auto& [path, ops] : store_->writes)
        for (const auto& op : ops)
            if (op.field == "totalScore") ++scoreWrites;
    EXPECT_EQ(scoreWrites, 2);
}

}  // namespace
