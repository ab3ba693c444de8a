// Score, kills and coins, the backend writes they make, the game-over board and the survivor outcome.
#include "account/fire.h"
#include "fakes/fake_auth.h"
#include "fakes/fake_docs.h"
#include "match/world_fixture.h"
#include "platform/auth.h"
#include "platform/docs.h"

namespace {

using vt::Vector3;

// Adds a fake document store and a fake sign-in to the world, so that tests can compare local
// totals with what would be sent to the backend.
class ScoreTest : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        // The store is shared with the platform layer and can be read directly through store_,
        // while the sign-in fake is handed over and only watched through auth_.
        store_ = std::make_shared<vt::FakeDocumentStore>();
        vt::installDocs(store_);
        auto auth = std::make_unique<vt::FakeAuthService>();
        auth_ = auth.get();
        vt::installAuth(std::move(auth));
    }
    void TearDown() override {
        // After these two calls auth_ must not be used until the next SetUp installs a new fake.
        vt::installDocs(nullptr);
        vt::installAuth(nullptr);
        WorldFixture::TearDown();
    }

    // Sets only the signed-in user. The game's own record, User::loggedIn(), is separate, and
    // tests that expect writes must set both to the same id.
    void signIn(const std::string& uid) { auth_->user = vt::AuthUser{uid, "", "P"}; }

    // An online match: Party mode with a runner that counts as connected.
    MainManager& match() {
        auto fake = std::make_shared<vt::FakeNetworkRunner>();
        fake->connected = true;
        return loadIn(VorlMode::Party, fake);
    }

    std::string textAt(const std::string& path) {
        vt::GameObject* o = vt::engine().findIncludingInactive(path);
        auto* t = o ? o->getComponent<vt::Text>() : nullptr;
        return t ? t->text : "<none>";
    }

    std::shared_ptr<vt::FakeDocumentStore> store_;
    vt::FakeAuthService* auth_ = nullptr;
};

TEST_F(ScoreTest, AddCoinAppliesTheMultipliersShowsTheLabelAndSendsTheIncrement) {
    // A gain is credited twice over and then multiplied: 10 at multiplier 3 gives 10 * 2 * 3 = 60.
    // A charge of -15 stays -15 and shows no label.
    struct Case {
        int val;
        int multiplier;
        int credited;
        const char* label;  // nullptr: no label
    };
    const Case cases[] = {
        {10, 1, 20, "+20 Coins"},
        {10, 3, 60, "+60 Coins"},
        {-15, 1, -15, nullptr},
        {-15, 3, -15, nullptr},  // a charge is never multiplied
    };
    for (const auto& c : cases) {
        // Packs both inputs into one number for the failure message: 10 with multiplier 3 reads
        // 103.
        SCOPED_TRACE(c.val * 10 + c.multiplier);
        // Each case gets its own SetUp and TearDown inside the pair that the test framework runs.
        // Both functions must therefore stand being called twice in a row.
        SetUp();
        User::loggedIn().userid = "u1";
        signIn("u1");
        User::loggedIn().setCoins(100);
        MainManager& m = match();
        MainManager::coinMultiplier = c.multiplier;
        VorlUpdate& mine = makeStorm("mine", Vector3{0.0f, 0.3f, 0.0f}, 40.0f);
        makeLocal(m, mine);
        // Drops whatever loading the match wrote, so that exactly one write can be expected from
        // addCoin.
        store_->writes.clear();
        m.addCoin(c.val);
        EXPECT_EQ(m.coinNum(), 100 + c.credited);
        EXPECT_EQ(m.coinsEarned, c.credited);
        EXPECT_EQ(m.textCoin->getComponent<vt::Text>()->text, std::to_string(100 + c.credited));
        const auto labels = all<LabelScoreUpdate>();
        if (c.label) {
            ASSERT_EQ(labels.size(), 1u);
            EXPECT_EQ(labels[0]->getComponent<vt::Text>()->text, c.label);
            EXPECT_EQ(labels[0]->textColor(), vt::Color(1.0f, 0.92156863f, 0.015686275f, 1.0f));
        } else {
            EXPECT_TRUE(labels.empty());
        }
        ASSERT_EQ(store_->writes.size(), 1u);
        EXPECT_EQ(store_->writes[0].first, "users/u1/public/data");
        ASSERT_EQ(store_->writes[0].second.size(), 1u);
        EXPECT_EQ(store_->writes[0].second[0].kind, vt::FieldOp::Kind::Increment);
        EXPECT_EQ(store_->writes[0].second[0].field, "coins");
        // The change is sent and not the new balance, so a charge goes out as an increment of -15.
        EXPECT_EQ(store_->writes[0].second[0].value, c.credited);
        // GameFixture does not reset this static, so a 3 left here could double as the start value
        // of a later test.
        MainManager::coinMultiplier = 1;
        TearDown();
    }
}

TEST_F(ScoreTest, BackendWritesOnlyForTheSignedInOwnerOfTheRecord) {
    // A write needs a signed-in user whose id equals the record's id, and "guest" is refused even
    // when the two match.
    struct Case {
        const char* recordId;
        const char* signedIn;  // nullptr: nobody
        bool written;
    };
    const Case cases[] = {
        {"u1", "u1", true},
        {"guest", "guest", false},  // never under "guest"
        {"guest", nullptr, false},
        {"u1", nullptr, false},     // a remembered record without a sign-in
        {"u1", "u2", false},        // someone else is signed in
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.recordId) + "/" + (c.signedIn ? c.signedIn : "-"));
        SetUp();
        User::loggedIn().userid = c.recordId;
        if (c.signedIn) signIn(c.signedIn);
        MainManager& m = match();
        store_->writes.clear();
        m.addCoin(5);
        m.scoreNum = 77;
        m.OnGameClosed();
        if (c.written) {
            // The first write is the coin increment from addCoin, the second the total score that
            // OnGameClosed sends.
            ASSERT_EQ(store_->writes.size(), 2u);
            EXPECT_EQ(store_->writes[1].second[0].field, "totalScore");
            EXPECT_EQ(store_->writes[1].second[0].value, 77);
        } else {
            EXPECT_TRUE(store_->writes.empty());
        }
        // The balance starts at 50, and addCoin(5) credits 10 at multiplier 1.
        EXPECT_EQ(m.coinNum(), 50 + 10);  // the local balance keeps the change either way
        TearDown();
    }
}

TEST_F(ScoreTest, ScoreAndKillsCountAndOnlyOnlineKillsAreStored) {
    struct Case {
        bool singlePlayer;
        bool killsStored;
    };
    // Both modes count the kill in memory; only the online match also stores it.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.singlePlayer);
        SetUp();
        MainManager& m = c.singlePlayer ? loadIn(VorlMode::Offline) : match();
        const int killsBefore = m.killedNum;
        m.addScore(12);
        m.addScore(3);
        m.addKilled(1);
        EXPECT_EQ(m.roundScore, 15);
        EXPECT_EQ(m.scoreNum, 15);
        // The default of -1 tells a value that was never stored from a stored 0.
        EXPECT_EQ(vt::prefs().getInt("vorl_prefs_score", -1), 15);
        EXPECT_EQ(User::loggedIn().totalScore, 15);
        EXPECT_EQ(m.textScore->getComponent<vt::Text>()->text, "15");
        EXPECT_EQ(m.killedNum, killsBefore + 1);
        EXPECT_EQ(m.roundKilled, 1);
        // Preferences start empty for each case, so the key exists only if this match stored it.
        EXPECT_EQ(vt::prefs().hasKey("vorl_prefs_totalkilled"), c.killsStored);
        TearDown();
    }
}

TEST_F(ScoreTest, GameOverBoardShowsTheRoundTotals) {
    MainManager& m = match();
    vt::engine().runFrames(2);
    // 299.9 shows as 299: the board cuts off the fraction and does not round.
    m.setRoundWinds(299.9f);
    m.addScore(41);
    m.addKilled(2);
    m.GameOver();
    EXPECT_TRUE(vt::engine().findIncludingInactive("/MainCanvas/Panel_gameover")->activeSelf());
    EXPECT_EQ(textAt("/MainCanvas/Panel_gameover/Panel_board/Text_valwinds"), "299 mph");
    EXPECT_EQ(textAt("/MainCanvas/Panel_gameover/Panel_board/Text_valkilled"), "2");
    EXPECT_EQ(textAt("/MainCanvas/Panel_gameover/Panel_board/Text_valscore"), "41");
    // No coins were earned, and the stored 0 shows that GameOver still records the round.
    EXPECT_EQ(vt::prefs().getInt("last-coins-earned", -1), 0);
    EXPECT_TRUE(vt::engine().findIncludingInactive("/MainCanvas/Panel_gameover/Button_continue")->activeSelf());
}

TEST_F(ScoreTest, SurvivorPlacementsGiveTitlePrizeAndSounds) {
    // The prize text shows the plain amount, while the balance gains double because credits are
    // doubled: "+100" adds 200.
    struct Case {
        int place;
        const char* title;
        vt::Color color;
        const char* prize;
        int credited;
        int sounds;
    };
    const Case cases[] = {
        {1, "🏆 WINNER! 🏆", {1.0f, 0.92156863f, 0.015686275f, 1.0f}, "+100", 200, 2},
        {2, "2nd Place!", {0.75f, 0.75f, 0.75f, 1.0f}, "+50", 100, 1},
        {3, "3rd Place!", {0.8f, 0.5f, 0.2f, 1.0f}, "+20", 40, 1},
        {5, "Eliminated", {1.0f, 1.0f, 1.0f, 1.0f}, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        SetUp();
        auto fake = std::make_shared<vt::FakeNetworkRunner>();
        fake->connected = true;
        // SetUp emptied the resources and the engine, so the clips and the AudioFX object are put
        // in place by hand before the match loads.
        for (const char* clip : {"audio/audio_06", "audio/audio_23"}) vt::Resources::registerAsset(clip);
        vt::engine().build([] { vt::engine().createObject("Sound").addComponent<AudioFX>(); });
        MainManager& m = loadIn(VorlMode::Survivor, fake);
        const int coins = m.coinNum();
        // Sounds made while loading are dropped, so only those of the placement count: two for the
        // winner, none for fifth place.
        audio_->calls.clear();
        m.TriggerSurvivorWin(c.place);
        EXPECT_TRUE(m.isGameOver);
        EXPECT_TRUE(m.needReConnect);
        EXPECT_EQ(m.gameOverText->text, c.title);
        EXPECT_EQ(m.gameOverText->color, c.color);
        // The prize object is shown even for fifth place, where its text is empty.
        EXPECT_TRUE(m.coinTextObj->activeSelf());
        EXPECT_EQ(m.coinTextObj->getComponent<vt::Text>()->text, c.prize);
        EXPECT_EQ(m.coinNum(), coins + c.credited);
        EXPECT_EQ(static_cast<int>(audio_->calls.size()), c.sounds);
        EXPECT_EQ(vt::prefs().getInt("vorl_prefs_survivor", 0), 1);
        // The ordinary game-over board offers this button; a survivor round ends without it.
        EXPECT_FALSE(vt::engine().findIncludingInactive("/MainCanvas/Panel_gameover/Button_continue")->activeSelf());
        TearDown();
    }
}

TEST_F(ScoreTest, EliminatedPlacementCountsTheLivingHumanStorms) {
    auto fake = std::make_shared<vt::FakeNetworkRunner>();
    fake->connected = true;
    MainManager& m = loadIn(VorlMode::Survivor, fake);
    VorlUpdate& mine = makeStorm("mine", Vector3{0.0f, 0.3f, 0.0f}, 40.0f);
    makeLocal(m, mine);
    // Four storms still live when the local one falls, so its placement is 4 + 1 = 5, which falls
    // under the "Eliminated" title.
    for (int i = 0; i < 4; ++i) m.vorlList.emplace_back(&makeStorm("p" + std::to_string(i), Vector3{5.0f * i, 0.3f, 9.0f}, 40.0f).gameObject());
    // Must be set before the call, so that the player's own storm is not among the living.
    mine.isGameOver = true;
    m.OnSurvivorEliminated();
    EXPECT_EQ(m.gameOverText->text, "Eliminated");
    EXPECT_TRUE(logged("[Survivor] Player eliminated. Placement: 5 (aliveCount: 4)"));
    // Once over, a second call changes nothing.
    m.gameOverText->text = "kept";
    m.OnSurvivorEliminated();
    EXPECT_EQ(m.gameOverText->text, "kept");
}

}  // namespace
