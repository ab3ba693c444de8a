// The Solo tutorial in the real Solo match scene: the match's coin credits and the storm's wind speed
// reach its two steps, and its reward goes through the match's coin path.
#include "app/local_start.h"
#include "match/world_fixture.h"
#include "menu/tutorials.h"

namespace {

const std::string PANEL = "/MainCanvas/Panel_soloTutorial";

class SoloTutorialTest : public WorldFixture {
protected:
    // A Solo match with the local storm in it; `symbols` levels owned of the first symbol.
    void startSolo(int symbols) {
        User::loggedIn().symbols[1] = symbols;
        std::string error;
        ASSERT_TRUE(local_start::startSinglePlayerMatch(VorlMode::Solo, &error)) << error;
        vt::engine().runFrames(2);
        manager_ = MainManager::ofMainCamera();
        ASSERT_NE(manager_, nullptr);
        ASSERT_TRUE(manager_->tutorialSoloMode) << "the Solo scene holds no tutorial";
        tutorial_ = manager_->tutorialSoloMode->getComponent<TutorialSoloMode>();
        storm_ = VorlUpdate::stormOf(manager_->mineVorl.get());
        ASSERT_NE(storm_, nullptr);
        ASSERT_EQ(tutorial_->coinsEarned, 0);
    }
    static bool shown(const std::string& path) {
        const vt::GameObject* o = vt::engine().findIncludingInactive(PANEL + path);
        return o && o->activeInHierarchy();
    }
    // A step's tick, which stays set once the steps are hidden at the finish.
    static bool ticked(const std::string& path) {
        const vt::GameObject* o = vt::engine().findIncludingInactive(PANEL + "/Panel_steps/" + path);
        return o && o->activeSelf();
    }
    bool coinStep() const { return ticked("Text_coinDone"); }
    bool windStep() const { return ticked("Text_windDone"); }
    bool finished() const { return shown("/Text_final") && !shown("/Panel_steps"); }
    bool stored() const { return vt::prefs().hasKey(Tutorial::PREF_SOLO_TUTORIAL); }
    // The storm's own wind change, up to `mph`.
    void windTo(float mph) { storm_->addWindSpeed(mph - storm_->windSpeed); }

    MainManager* manager_ = nullptr;
    TutorialSoloMode* tutorial_ = nullptr;
    VorlUpdate* storm_ = nullptr;
};

TEST_F(SoloTutorialTest, ANewPlayerFinishesOnCoinsAndWindAndIsPaidThroughTheMatchCoins) {
    startSolo(0);
    ASSERT_TRUE(shown("/Panel_steps"));

    // A coin the storm picks up counts as the match credits it.
    CoinUpdate* coin = vt::engine().findObjectOfType<CoinUpdate>();
    ASSERT_NE(coin, nullptr);
    storm_->transform().setPosition(coin->transform().position());
    vt::engine().runFrames(2);
    const int picked = coin->coinValue * 2;
    ASSERT_EQ(tutorial_->coinsEarned, picked) << "the coin pickup did not reach the tutorial";

    manager_->addCoin((24 - picked) / 2);  // exactly 24 counted: not yet
    EXPECT_EQ(tutorial_->coinsEarned, 24);
    EXPECT_FALSE(coinStep());
    manager_->addCoin(-2);  // a skill's price is not taken off the tutorial's count
    EXPECT_EQ(tutorial_->coinsEarned, 24);
    manager_->addCoin(1);
    EXPECT_EQ(tutorial_->coinsEarned, 26);
    EXPECT_TRUE(coinStep());
    EXPECT_FALSE(stored());

    windTo(199.5f);
    EXPECT_FALSE(windStep());
    const int before = User::loggedIn().Coins();
    windTo(200.0f);
    EXPECT_TRUE(windStep());
    EXPECT_TRUE(finished());
    EXPECT_EQ(vt::prefs().getInt(Tutorial::PREF_SOLO_TUTORIAL), 1);
    EXPECT_EQ(User::loggedIn().Coins(), before + 1000) << "500 coins, doubled by the match";
    EXPECT_EQ(manager_->coinNum(), User::loggedIn().Coins());

    // Finished: more coins and wind pay nothing more.
    manager_->addCoin(20);
    windTo(400.0f);
    EXPECT_EQ(User::loggedIn().Coins(), before + 1000 + 40);
}

TEST_F(SoloTutorialTest, WindFirstThenCoinsFinishesWithoutPayForAPlayerWithASymbol) {
    startSolo(1);
    const int start = User::loggedIn().Coins();
    windTo(6000.0f);  // past the cap: the step counts before the speed is capped
    EXPECT_EQ(storm_->windSpeed.get(), 5000.0f);
    EXPECT_TRUE(windStep());
    EXPECT_FALSE(coinStep());
    EXPECT_FALSE(stored());
    manager_->addCoin(13);
    EXPECT_TRUE(coinStep());
    EXPECT_TRUE(finished());
    EXPECT_EQ(vt::prefs().getInt(Tutorial::PREF_SOLO_TUTORIAL), 1);
    EXPECT_EQ(User::loggedIn().Coins(), start + 26);
}

// Once finished on this device the steps stay hidden; only a player without symbols sees the closing hint.
TEST_F(SoloTutorialTest, AFinishedTutorialShowsOnlyTheFinalHintAndOnlyWithoutSymbols) {
    for (const int symbols : {0, 1}) {
        SCOPED_TRACE(symbols);
        vt::prefs().setInt(Tutorial::PREF_SOLO_TUTORIAL, 1);
        startSolo(symbols);
        EXPECT_FALSE(shown("/Panel_steps"));
        EXPECT_EQ(shown("/Text_final"), symbols == 0);
        const int start = User::loggedIn().Coins();
        manager_->addCoin(13);
        windTo(210.0f);
        EXPECT_FALSE(coinStep());
        EXPECT_FALSE(windStep());
        EXPECT_EQ(User::loggedIn().Coins(), start + 26);
    }
}

// The hints lie apart from the HUD and the tips banner.
TEST_F(SoloTutorialTest, TheHintsStayClearOfTheHudAndTheTips) {
    startSolo(0);
    const auto box = [](const std::string& path, vt::Vector2& lo, vt::Vector2& hi) {
        vt::engine().findIncludingInactive(path)->getComponent<vt::RectTransform>()->worldRect(lo, hi);
    };
    vt::Vector2 lo, hi;
    box(PANEL, lo, hi);
    for (const char* other : {"/MainCanvas/Panel_hud", "/MainCanvas/Panel_tips"}) {
        vt::Vector2 otherLo, otherHi;
        box(other, otherLo, otherHi);
        const bool apart = hi.x <= otherLo.x || otherHi.x <= lo.x || hi.y <= otherLo.y || otherHi.y <= lo.y;
        EXPECT_TRUE(apart) << other;
    }
}

}  // namespace
