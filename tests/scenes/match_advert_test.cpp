// The advert on a real match's game-over board, pressed through the UI's event path and played by the
// desktop's test advert: watched to the end it pays 100 coins, closed early it pays nothing. And the
// advert wind bonus that the next storm takes at its start.
#include "app/local_start.h"
#include "menu/menu_fixture.h"
#include "menu/new_ads_manager.h"
#include "platform/ads.h"
#include "storm/vorl_update.h"

namespace {

const std::string BOARD = "/MainCanvas/Panel_gameover";
const std::string ADVERT_BUTTON = BOARD + "/Button_advert";
const std::string CLOSE_ADVERT = "/TestAdvert/Button_close";
constexpr float ADVERT_SECONDS = 1.0f;

// The menu fixture for its clicks through the event path.
class MatchAdvertTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        makeLocalization();
        vt::installAdverts(vt::makeDesktopAdverts(ADVERT_SECONDS));
        signIn("u1");
        User::loggedIn().userid = "u1";
        NewAdsManager::WindSpeedBonus = 0;
    }
    void TearDown() override {
        NewAdsManager::WindSpeedBonus = 0;
        MenuFixture::TearDown();
        vt::installAdverts(nullptr);
    }

    VorlUpdate& startMatch(VorlMode mode) {
        std::string error;
        EXPECT_TRUE(local_start::startSinglePlayerMatch(mode, &error)) << error;
        vt::engine().runFrames(2);
        // The first play's tutorial lies over everything until a click closes it.
        clickOn("/MainCanvas/Panel_tutorial");
        MainManager* manager = MainManager::ofMainCamera();
        VorlUpdate* storm = manager ? VorlUpdate::stormOf(manager->mineVorl.get()) : nullptr;
        EXPECT_NE(storm, nullptr);
        return *storm;
    }
    // The storm dies and the board comes up 2 s later, as in play.
    void dieAndWaitForTheBoard(VorlUpdate& storm) {
        storm.invulnerable = false;
        storm.addWindSpeed(-1000.0f);
        ASSERT_TRUE(runUntil([] { return shown(BOARD); }, 3 * 60));
    }
    static void realSeconds(float seconds) {
        for (float t = 0.0f; t < seconds; t += 0.05f) vt::engine().runFrame(0.05f);
    }
    int serverIncrements() const {
        int sum = 0;
        for (const auto& [path, ops] : docs_->writes)
            if (path == Fire::publicDocument("u1"))
                for (const auto& op : ops)
                    if (op.field == "coins" && op.kind == vt::FieldOp::Kind::Increment) sum += op.value.get<int>();
        return sum;
    }
};

TEST_F(MatchAdvertTest, TheBoardsAdvertPaysNothingWhenClosedEarlyAndOneHundredCoinsWhenWatched) {
    dieAndWaitForTheBoard(startMatch(VorlMode::Offline));
    const int start = User::loggedIn().Coins();
    ASSERT_TRUE(clickOn(ADVERT_BUTTON));
    ASSERT_TRUE(shown("/TestAdvert")) << "the press showed no advert";
    EXPECT_FALSE(vt::engine().find(ADVERT_BUTTON)->getComponent<vt::Button>()->interactable);
    EXPECT_TRUE(shown(BOARD + "/Text_advertGranted"));
    ASSERT_TRUE(clickOn(CLOSE_ADVERT));
    EXPECT_FALSE(shown("/TestAdvert"));
    realSeconds(ADVERT_SECONDS * 2);
    EXPECT_EQ(User::loggedIn().Coins(), start);
    EXPECT_EQ(serverIncrements(), 0);
    clickOn(ADVERT_BUTTON);
    EXPECT_FALSE(shown("/TestAdvert")) << "one advert per board";

    // The next match's board (its own advert manager gives way to the first): watched to the end.
    dieAndWaitForTheBoard(startMatch(VorlMode::Offline));
    EXPECT_EQ(vt::engine().findObjectsOfType<NewAdsManager>().size(), 1u);
    const int before = User::loggedIn().Coins();
    const int beforeServer = serverIncrements();
    ASSERT_TRUE(clickOn(ADVERT_BUTTON));
    ASSERT_TRUE(shown("/TestAdvert"));
    realSeconds(ADVERT_SECONDS / 2);
    EXPECT_EQ(User::loggedIn().Coins(), before) << "paid before the advert ended";
    realSeconds(ADVERT_SECONDS);
    EXPECT_FALSE(shown("/TestAdvert"));
    EXPECT_EQ(User::loggedIn().Coins(), before + NewAdsManager::COIN_REWARD) << "paid once, not doubled";
    EXPECT_EQ(serverIncrements() - beforeServer, NewAdsManager::COIN_REWARD);
}

// A waiting wind bonus goes into the next storm on top of its start speed, once.
TEST_F(MatchAdvertTest, AWaitingWindBonusGoesIntoTheNextStormOnce) {
    const struct {
        VorlMode mode;
        int savedSolo;
        float expected;
    } cases[] = {{VorlMode::Offline, 0, 70.0f}, {VorlMode::Solo, 120, 160.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        if (c.savedSolo) vt::prefs().setInt("SOLO_SAVED_WIND", c.savedSolo);
        NewAdsManager::WindSpeedBonus = 40;
        // Within a little growth: the storm may have started in a cloud.
        EXPECT_NEAR(startMatch(c.mode).windSpeed.get(), c.expected, 0.5f);
        EXPECT_EQ(NewAdsManager::WindSpeedBonus, 0);
        EXPECT_NEAR(startMatch(c.mode).windSpeed.get(), c.expected - 40.0f, 0.5f);
    }
}

}  // namespace
