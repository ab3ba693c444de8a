// The title menu's board button and screen: the sign-in it waits for, and the boards it lists.
#include "fakes/fake_game_services.h"
#include "menu/leaderboard_screen.h"
#include "menu/menu_fixture.h"
#include "platform/game_services.h"

namespace {

// Drives the title scene's rank button and its panel against a scripted service, then reads
// widgets, log lines and recorded calls back. Tests call signIn() before loadTitle(), because
// loading the scene sets off the silent authentication. Whatever the fake should refuse, hold or
// fail has to be scripted before the step it affects. Frames are run after a press, so the panel
// is read once it has settled.
class LeaderboardScreenTest : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        auto services = std::make_unique<vt::FakeGameServices>();
        // Taken before the move, which empties the unique_ptr; tests script the fake through this
        // borrowed pointer.
        services_ = services.get();
        vt::installGameServices(std::move(services));
        // These flags are static and outlive a scene, so a test that ends during a sign-in would
        // otherwise pass its state on.
        MainMenuButtons::_isAuthenticating = false;
        MainMenuButtons::_pendingShowLeaderboards = false;
        // Seeded lowest first, so the 9100 row can only come out as rank 1 if the ranking sorts.
        services_->boards["2026_score"] = {{"me", 5300}, {"gale", 9100}};
        services_->boards["2026_kills"] = {{"me", 7}};
    }
    void TearDown() override {
        MenuFixture::TearDown();
        vt::installGameServices(nullptr);
    }
    static std::string rows(const std::string& column) {
        vt::GameObject* o = at("/menu_canvas/Panel_leaderboards/Panel/" + column + "/Text_rows");
        auto* t = o ? o->getComponent<vt::Text>() : nullptr;
        return t ? t->text : "<none>";
    }
    // Clicks the component directly, so an object drawn on top cannot take the press as it could
    // with clickOn(). A failed ASSERT leaves this helper only; the calling test goes on.
    static void pressButton(const std::string& path) {
        vt::GameObject* o = at(path);
        ASSERT_NE(o, nullptr) << path;
        o->getComponent<vt::Button>()->click();
        vt::engine().runFrames(3);
    }
    static constexpr const char* PANEL = "/menu_canvas/Panel_leaderboards";
    vt::FakeGameServices* services_ = nullptr;
};

TEST_F(LeaderboardScreenTest, TheMenuSignsInSilentlyAtStartAndHearsTheStatus) {
    signIn();
    loadTitle();
    EXPECT_EQ(services_->script.calls.front(), "authenticate");
    EXPECT_FALSE(MainMenuButtons::_isAuthenticating) << "the status event clears it";
    EXPECT_TRUE(logged("[GameServices] Auth status changed: authenticated."));
}

TEST_F(LeaderboardScreenTest, RankPressedTwiceWhileSignedOutStartsOneSignInAndOpensOnceItSucceeds) {
    services_->allowSignIn = false;
    signIn();
    MainMenuButtons& menu = loadTitle();  // the silent sign-in is refused
    EXPECT_TRUE(logged("[GameServices] Auth status changed: not authenticated."));
    services_->allowSignIn = true;
    // Holding the replies keeps the first sign-in running while the second press arrives.
    services_->script.holdAll = true;
    services_->script.calls.clear();
    menu.BtnRank();
    menu.BtnRank();
    EXPECT_EQ(std::count(services_->script.calls.begin(), services_->script.calls.end(), "authenticate"), 1);
    EXPECT_TRUE(logged("[GameServices] Sign-in already in progress \xEF\xBF\xBD leaderboards will open on completion."));
    EXPECT_FALSE(shown(PANEL));
    services_->script.holdAll = false;
    services_->script.release();
    vt::engine().runFrames(3);
    EXPECT_TRUE(shown(PANEL));
    EXPECT_FALSE(MainMenuButtons::_pendingShowLeaderboards);
}

TEST_F(LeaderboardScreenTest, TheBoardScreenListsEachBoardAndClosesWithItsButton) {
    signIn();
    loadTitle();
    pressButton("/menu_canvas/Button_rank");
    ASSERT_TRUE(shown(PANEL));
    EXPECT_EQ(rows("Column_score"), "1. gale  9100\n2. me  5300");
    EXPECT_EQ(rows("Column_kills"), "1. me  7");
    EXPECT_EQ(rows("Column_time"), LeaderboardScreen::EMPTY);
    pressButton(std::string(PANEL) + "/Panel/Button_close");
    EXPECT_FALSE(shown(PANEL));
    EXPECT_TRUE(logged("[GameServices] Leaderboards UI closed."));
}

TEST_F(LeaderboardScreenTest, ABoardThatFailsToLoadSaysSoAndNamesWithMarkupShowAsTyped) {
    services_->script.failOps["loadTop"] = "boards are down";
    signIn();
    loadTitle();
    pressButton("/menu_canvas/Button_rank");
    EXPECT_EQ(rows("Column_score"), LeaderboardScreen::FAILED);
    // Built without the service: the opening tag must not survive as one run of characters, yet
    // the visible name must.
    const std::string line = LeaderboardScreen::columnText({{"x", "<color=#FF0000FF>Red</color>", 3, 1}});
    EXPECT_EQ(line.find("<color="), std::string::npos);
    EXPECT_NE(line.find("Red"), std::string::npos);
}

}  // namespace
