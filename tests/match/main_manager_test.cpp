/*
 * Tests what the match manager sets up when its scene loads and how it keeps that state during
 * play: map size, wind, labels, coins, limits, storm ranking, play time and the reaction to a lost
 * connection. Much of the input is static or stored, such as the profile, the preferences, the
 * active runner and the configuration, and the manager reads it while loading. Tests therefore set
 * these first, call loadMatch, and then look at the manager or at scene objects found by path.
 * Loading again gives a new manager, so a reference from before the load must not be used.
 */
#include <cmath>

#include "common/bl_utils.h"
#include "common/localization_table.h"
#include "fakes/fake_network_runner.h"
#include "match/match_fixture.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "session/session_networking.h"
#include "storm/fps_display.h"
#include "storm/symact_update.h"
#include "storm/vorl_update.h"

namespace {

using vt::Vector3;

// Creates the texts before any match is loaded, so the labels have something to show.
class MainManagerTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        makeLocalization();
    }

    // Includes inactive objects, since many panels under test are hidden and an ordinary lookup
    // could miss them.
    vt::GameObject* at(const std::string& path) { return vt::engine().findIncludingInactive(path); }

    std::string textAt(const std::string& path) {
        vt::GameObject* object = at(path);
        const vt::Text* text = object ? object->getComponent<vt::Text>() : nullptr;
        // The marker sets a missing object or component apart from a label whose text is empty.
        return text ? text->text : "<none>";
    }

    // Builds a storm object but does not enter it in the manager's list; a test that ranks storms
    // has to do that itself.
    vt::Ref<vt::GameObject> storm(const std::string& name, float windSpeed) {
        vt::GameObject* object = nullptr;
        vt::engine().build([&] {
            object = &vt::engine().createObject(name);
            object->addComponent<VorlUpdate>().windSpeed = windSpeed;
        });
        return object;
    }
};

TEST_F(MainManagerTest, MapGeometryComesFromTheGround) {
    MainManager& manager = loadMatch();
    const vt::Bounds bounds = at("/earth")->getComponent<vt::Renderer>()->bounds();
    // The ground is 200 wide, which gives a half of 100 and a quarter of 50.
    EXPECT_FLOAT_EQ(MainManager::HalfEarthWidth, bounds.size.x / 2.0f);
    EXPECT_FLOAT_EQ(MainManager::HalfEarthWidth, 100.0f);  // network positions wrap at +-100
    EXPECT_FLOAT_EQ(MainManager::QuarterEarthWidth, 50.0f);
    EXPECT_FLOAT_EQ(MainManager::LimitEarthHeight, 40.0f);
    EXPECT_EQ(MainManager::EarthSize, bounds.size);
    // Only the main ground's land areas, not its two copies'.
    ASSERT_EQ(manager.landBC.size(), static_cast<size_t>(scenes::LAND_AREA_COUNT));
    for (const auto& box : manager.landBC) EXPECT_TRUE(box->transform().isChildOf(at("/earth")->transform()));
    EXPECT_EQ(manager.MAX_MYCLOUDS, 26);
    EXPECT_EQ(manager.bigBossWinds, -1.0f);
}

// The two integers are taken as a direction and scaled to length 1: 500 / sqrt(500² + 500²) =
// 0.7071. A zero pair is a valid setting and stays zero instead of being divided by its length or
// replaced by a random direction.
TEST_F(MainManagerTest, WindComesFromTheSessionProperties) {
    struct Case {
        vt::SessionProperties properties;
        bool fromSession;
        Vector3 want;
    };
    const Case cases[] = {
        {{{"WindDirX", 500}, {"WindDirZ", -500}}, true, {0.70710678f, 0.0f, -0.70710678f}},
        {{{"WindDirX", 0}, {"WindDirZ", 0}}, true, {0.0f, 0.0f, 0.0f}},
        {{{"WindDirX", -1000}, {"WindDirZ", 0}}, true, {-1.0f, 0.0f, 0.0f}},
        // Missing or mistyped properties: a random direction.
        {{{"WindDirX", 500}}, false, {}},
        {{{"WindDirX", std::string("500")}, {"WindDirZ", -500}}, false, {}},
        {{}, false, {}},
    };
    for (const auto& c : cases) {
        // Resetting the engine also removes the manager of texts that SetUp made, so it is created
        // again before each load.
        vt::Engine::reset();
        makeLocalization();
        auto runner = std::make_shared<vt::FakeNetworkRunner>();
        runner->connected = true;
        runner->properties = c.properties;
        // Set before loading, because the wind is read from the runner's properties at that point.
        MainManager::ActiveRunner = runner;
        loadMatch();
        const Vector3 wind = MainManager::WindyDirection;
        if (c.fromSession) {
            EXPECT_NEAR(wind.x, c.want.x, 1e-4f);
            EXPECT_EQ(wind.y, 0.0f);
            EXPECT_NEAR(wind.z, c.want.z, 1e-4f);
        } else {
            // A random direction has no fixed value to compare, so only its length of 1 and its
            // level course are checked.
            EXPECT_NEAR(vt::math::magnitude(wind), 1.0f, 1e-4f);
            EXPECT_EQ(wind.y, 0.0f);
        }
    }
}

TEST_F(MainManagerTest, HudLabelsTakeTheirEnglishTexts) {
    LocalizationTable english;
    // The expected words come from the data file itself, so a change of wording there does not
    // break the test, while a label wired to the wrong key does.
    ASSERT_TRUE(english.loadFile(std::filesystem::path(VT_SOURCE_DIR) / "data" / "English.json").parsed);
    // Coins and score are set first, because the manager copies them into its labels and counters
    // as it loads.
    User::loggedIn().setCoins(73);
    User::loggedIn().totalScore = 4321;
    MainManager& manager = loadMatch();

    const std::pair<const char*, const char*> labels[] = {
        {"/MainCanvas/Text_coin", "uicoin"},
        {"/MainCanvas/Text_score", "uiscore"},
        {"/MainCanvas/Panel_hud/Text_cat", "zlv_td"},
        {"/MainCanvas/Panel_hud/Text_winds", "hud_winds"},
        {"/MainCanvas/Panel_gameover/Button_continue/Text", "btn_continue"},
        {"/MainCanvas/Panel_gameover/Button_exit/Text", "btn_exit"},
        {"/MainCanvas/Panel_gameover/Panel_board/Text_labwinds", "lab_winds"},
        {"/MainCanvas/Panel_gameover/Panel_board/Text_labkilled", "lab_killed"},
        {"/MainCanvas/Panel_gameover/Panel_board/Text_labscore", "lab_score"},
    };
    for (const auto& [path, key] : labels) {
        const std::string* want = english.find(key);
        ASSERT_NE(want, nullptr) << key;
        EXPECT_EQ(textAt(path), *want) << path;
    }
    EXPECT_EQ(manager.textCoin->getComponent<vt::Text>()->text, "73");
    EXPECT_EQ(manager.textScore->getComponent<vt::Text>()->text, "4321");
    EXPECT_EQ(manager.scoreNum, 4321);
    // This copy of the starting score is what the points of the match are later measured against.
    EXPECT_EQ(manager._sessionStartPlayerScore, 4321);
}

TEST_F(MainManagerTest, KillsComeFromThePreferences) {
    vt::prefs().setInt("vorl_prefs_totalkilled", 17);
    EXPECT_EQ(loadMatch().killedNum, 17);
}

// The stored code must belong to the stored amount. A balance of 5000 with the code for 50 fails
// the check, so the balance falls back to 1 and a fresh code for 1 is written; 50 with its own
// code is kept.
TEST_F(MainManagerTest, StoredCoinsWithABadCodeAreResetToOne) {
    struct Case {
        const char* what;
        bool store;
        int coins;
        std::string code;
        int wantCoins;
    };
    const Case cases[] = {
        {"nothing stored", false, 0, "", 1},
        {"tampered value", true, 5000, BLUtils::genCCode(50), 1},
        {"matching code", true, 50, BLUtils::genCCode(50), 50},
    };
    for (const auto& c : cases) {
        vt::Engine::reset();
        // Clears the stored values left by the case before, so that "nothing stored" really begins
        // with none.
        vt::prefs().deleteAll();
        makeLocalization();
        if (c.store) {
            vt::prefs().setInt("vorl_prefs_coin", c.coins);
            vt::prefs().setString("vorl_prefs_code", c.code);
        }
        loadMatch();
        EXPECT_EQ(vt::prefs().getInt("vorl_prefs_coin"), c.wantCoins) << c.what;
        EXPECT_EQ(vt::prefs().getString("vorl_prefs_code"), BLUtils::genCCode(c.wantCoins)) << c.what;
        EXPECT_TRUE(BLUtils::checkCCode()) << c.what;
    }
}

TEST_F(MainManagerTest, SetUpWritesTheBalanceThroughTheProfile) {
    int raised = 0;
    const auto id = User::CoinsChange.add([&] { ++raised; });
    MainManager& manager = loadMatch();
    // Only a lower bound, because the setup may raise the event more than once.
    EXPECT_GE(raised, 1);
    manager.setCoinNum(12);
    EXPECT_EQ(User::loggedIn().Coins(), 12);
    EXPECT_EQ(manager.coinNum(), 12);
    // The handler refers to a local variable and the event is static, so it has to be removed
    // before the test returns.
    User::CoinsChange.remove(id);
}

TEST_F(MainManagerTest, FirstPlayTutorialShowsOnce) {
    loadMatch();
    EXPECT_TRUE(at("/MainCanvas/Panel_tutorial")->activeSelf());
    EXPECT_TRUE(at("/MainCanvas/Panel_tutorial/Image_tutorial")->activeSelf());
    EXPECT_FALSE(at("/MainCanvas/Panel_tutorial/Image_tutorial_mac")->activeSelf());
    EXPECT_FALSE(at("/MainCanvas/Panel_tutorial/Image_mouse")->activeSelf());
    // The default of 1 given here shows that the 0 was really written and is not just an absent
    // key.
    EXPECT_EQ(vt::prefs().getInt("vorl_prefs_firstplay", 1), 0);
    EXPECT_TRUE(MainManager::ofMainCamera()->isFirstPlay);

    // Loads the scene a second time with the same preferences, as a returning player would. The
    // manager is looked up anew below, because the old one went with its scene.
    ASSERT_TRUE(vt::engine().loadSceneNow(scenes::MATCH_SCENE_NAME));
    EXPECT_FALSE(at("/MainCanvas/Panel_tutorial")->activeSelf());
    EXPECT_FALSE(MainManager::ofMainCamera()->isFirstPlay);
    // The landing hint has a flag of its own, which the end of the first-play state does not
    // clear.
    EXPECT_TRUE(MainManager::ofMainCamera()->isFirstPlayLand);
}

TEST_F(MainManagerTest, KeyboardHintsAreHidden) {
    loadMatch();
    const auto tagged = vt::engine().findGameObjectsWithTag("TAG_KEYTIP");
    // Without this check the loop below would pass on an empty list and prove nothing.
    EXPECT_FALSE(tagged.empty());
    // The text component is switched off, which hides the hint whether or not its object stays
    // active.
    for (vt::GameObject* tip : tagged) EXPECT_FALSE(tip->getComponent<vt::Text>()->enabled()) << tip->path();
    for (const char* path : {"/MainCanvas/Button_skill_mark_cancel/keytip", "/MainCanvas/Button_skill_mark_action/keytip",
                             "/MainCanvas/Panel_sym/keytip"})
        EXPECT_FALSE(at(path)->getComponent<vt::Text>()->enabled()) << path;
}

TEST_F(MainManagerTest, SymbolPanelFollowsTheSelectedSymbol) {
    loadMatch();
    EXPECT_FALSE(at("/MainCanvas/Panel_sym")->activeSelf());  // no symbol: as the scene has it
    EXPECT_EQ(MainManager::ofMainCamera()->mainSymbolIndex, 0);

    // Takes effect only with the next load, which is why the match is loaded again.
    User::loggedIn().curSymbol = 3;
    MainManager& manager = loadMatch();
    EXPECT_TRUE(at("/MainCanvas/Panel_sym")->activeSelf());
    // The sprite name is built from the symbol's number, so symbol 3 gives "sb_3".
    EXPECT_EQ(manager.mainSymbolSprite, "symbol/new/sb_3_w");
    EXPECT_EQ(manager.panelSym.get(), at("/MainCanvas/Panel_sym"));
    // Asks for inactive bars as well, so that a hidden one is counted and then fails the
    // activeSelf check instead of going unnoticed.
    const auto bars = at("/MainCanvas/Panel_sym")->getComponentsInChildren<SymactUpdate>(true);
    ASSERT_EQ(bars.size(), 3u);
    for (auto* bar : bars) {
        EXPECT_EQ(bar->normalColor, *SymactUpdate::barColor(3));
        EXPECT_EQ(bar->transform().child(1)->gameObject().getComponent<vt::Image>()->sprite, "symbol/new/sb_3_w");
        EXPECT_TRUE(bar->gameObject().activeSelf());
    }
}

// The debug setting is read during loading, so each value needs a load of its own.
TEST_F(MainManagerTest, DebugBuildEnablesTheFrameTimeOverlay) {
    for (bool debug : {false, true}) {
        application_->debug = debug;
        loadMatch();
        EXPECT_EQ(vt::engine().mainCamera()->gameObject().getComponent<FPSDisplay>()->enabled(), debug);
    }
}

// Lower values are ignored: 60 leaves the 80 in place, and 81.5 replaces it.
TEST_F(MainManagerTest, RoundWindsKeepsTheMaximum) {
    MainManager& manager = loadMatch();
    manager.setRoundWinds(80.0f);
    manager.setRoundWinds(60.0f);
    EXPECT_EQ(manager.RoundWinds(), 80.0f);
    manager.setRoundWinds(81.5f);
    EXPECT_EQ(manager.RoundWinds(), 81.5f);
}

TEST_F(MainManagerTest, RankOfTheLocalStorm) {
    MainManager& manager = loadMatch();
    EXPECT_EQ(manager.getMineRank(), 0);  // no local storm

    const auto fast = storm("fast", 300.0f);
    const auto slowA = storm("slowA", 120.0f);
    const auto slowB = storm("slowB", 120.0f);
    // Deliberately out of order, since asking for the rank also sorts the list, and the fastest
    // storm is expected at the front afterwards.
    manager.vorlList = {slowA, fast, slowB};
    manager.mineVorl = fast;
    EXPECT_EQ(manager.getMineRank(), 1);
    EXPECT_EQ(manager.vorlList.front(), fast);

    manager.mineVorl = slowB;
    const int rank = manager.getMineRank();
    // Both slow storms have 120, and the order of equal winds is not fixed, so either place is
    // accepted.
    EXPECT_TRUE(rank == 2 || rank == 3) << rank;

    // Faster than all the others but not in the list, so it gets 0, the value for having no rank,
    // and not first place.
    manager.mineVorl = storm("unlisted", 500.0f);
    EXPECT_EQ(manager.getMineRank(), 0);

    manager.mineVorl = fast;
    // Removes the object at once, without waiting for a frame, so the reference held by the
    // manager is already empty at the next call.
    vt::engine().destroyImmediate(fast.get());
    EXPECT_EQ(manager.getMineRank(), 0);  // the local storm is gone
}

// A sort over entries that are gone or carry no storm must stay a strict order: they sort last.
TEST_F(MainManagerTest, ComparerPutsMissingStormsLast) {
    MainManager& manager = loadMatch();
    const auto a = storm("a", 50.0f);
    const auto b = storm("b", 200.0f);
    // Has the highest wind of all, so the test would notice if a storm that is gone were still
    // ranked by its old value.
    auto gone = storm("gone", 999.0f);
    vt::engine().destroyImmediate(gone.get());
    vt::GameObject* plain = nullptr;
    vt::engine().build([&] { plain = &vt::engine().createObject("no storm"); });
    const vt::Ref<vt::GameObject> empty;

    // Negative means that the first argument comes first, and stronger winds do: 200 goes before
    // 50. Missing storms are equal to one another and come after every real one. If they compared
    // unevenly, the sort would have no valid order to work with.
    EXPECT_EQ(MainManager::vorlComparerClass(b, a), -1);
    EXPECT_EQ(MainManager::vorlComparerClass(a, b), 1);
    EXPECT_EQ(MainManager::vorlComparerClass(a, a), 0);
    EXPECT_EQ(MainManager::vorlComparerClass(a, gone), -1);
    EXPECT_EQ(MainManager::vorlComparerClass(gone, a), 1);
    EXPECT_EQ(MainManager::vorlComparerClass(gone, empty), 0);
    EXPECT_EQ(MainManager::vorlComparerClass(plain, gone), 0);

    // Repeats both a live and a missing entry, since the sort must keep every element. The result
    // is b, then a twice, then the four without a storm in no particular order.
    manager.vorlList = {gone, a, empty, b, plain, gone, a};
    manager.sortVorlList();
    ASSERT_EQ(manager.vorlList.size(), 7u);
    EXPECT_EQ(manager.vorlList[0], b);
    EXPECT_EQ(manager.vorlList[1], a);
    EXPECT_EQ(manager.vorlList[2], a);
    for (size_t i = 3; i < manager.vorlList.size(); ++i)
        EXPECT_FALSE(manager.vorlList[i] && manager.vorlList[i]->getComponent<VorlUpdate>()) << i;
}

// The settings are taken all together or not at all, depending on whether zv_sn matches a value
// worked out from the other entries.
TEST_F(MainManagerTest, ConfigOverrideNeedsItsCheckValue) {
    const auto configure = [](int sn) {
        MenuNet::configDict = {{"zv_mc", "1"},  {"zv_mss", "40"}, {"zv_mmc", "12"}, {"zv_mmr", "3"},
                               {"zv_mr", "9"},  {"zv_md", "70"},  {"zv_mct", "11"}, {"zv_mp", "0"},
                               {"zv_mpp", "x"}, {"zv_mps", " 2 "}, {"zv_wps", "5"}, {"zv_sn", std::to_string(sn)}};
    };
    // The same settings as numbers, in the order in which they are weighted. Text that is no
    // number counts as 0, and spaces around one are ignored, so "x" is 0 and " 2 " is 2.
    const int values[11] = {1, 40, 12, 3, 9, 70, 11, 0, 0, 2, 5};
    int64_t sum = 0;
    // Each value is multiplied by its position, so swapping two different values changes the sum.
    // Here it is 1 + 80 + 36 + 12 + 45 + 420 + 77 + 0 + 0 + 20 + 55 = 746, which makes the check
    // value 747.
    for (int i = 0; i < 11; ++i) sum += (i + 1) * values[i];
    const int check = static_cast<int>(sum % 999983 + 1);

    // One off is enough to refuse the whole set, and the built-in limits of 31 and 26 remain.
    configure(check + 1);
    MainManager& refused = loadMatch();
    EXPECT_EQ(refused.MAX_ROBOT, 31);
    EXPECT_EQ(refused.MAX_MYCLOUDS, 26);

    configure(check);
    MainManager& taken = loadMatch();
    EXPECT_EQ(taken.MAX_MYCLOUDS, 12);
    EXPECT_EQ(taken.MAX_ROBOT, 9);
    EXPECT_EQ(taken.MAX_STUFF_SEA, 40);
    EXPECT_EQ(taken.MAX_DROP, 70);
    EXPECT_EQ(taken.MAX_CITY, 11);
    EXPECT_EQ(taken.MAX_MYROBOT, 3);
}

TEST_F(MainManagerTest, StartWiresTheSessionAndSignInHooks) {
    // The session object outlives the scene, and so would any handlers registered with it. If the
    // manager did not take its own out on leaving, the session would go on calling a manager that
    // no longer exists.
    vt::engine().build([] { vt::engine().createObject("Session").addComponent<SessionNetworking>().gameObject().dontDestroyOnLoad(); });
    SessionNetworking* session = SessionNetworking::Instance();
    ASSERT_NE(session, nullptr);
    loadMatch();
    // Lets the manager's start step run, where the hooks are connected.
    vt::engine().runFrames(1);
    EXPECT_EQ(session->OnPlayerJoined.size(), 1u);
    EXPECT_EQ(session->OnPlayerLeft.size(), 1u);
    EXPECT_TRUE(static_cast<bool>(MainMenuButtons::OnAuthenticatedCallback));
    // Called once to show that the hook can run during a match.
    MainMenuButtons::OnAuthenticatedCallback();

    vt::engine().registerScene(scenes::TITLE_SCENE_INDEX, scenes::TITLE_SCENE_NAME, [](vt::Engine& e) { e.createObject("title"); });
    ASSERT_TRUE(vt::engine().loadSceneNow(scenes::TITLE_SCENE_NAME));
    EXPECT_EQ(session->OnPlayerJoined.size(), 0u);
    EXPECT_EQ(session->OnPlayerLeft.size(), 0u);
    EXPECT_FALSE(static_cast<bool>(MainMenuButtons::OnAuthenticatedCallback));
}

TEST_F(MainManagerTest, PlayTimeCountsOnlyInTheForeground) {
    MainManager& manager = loadMatch();
    vt::engine().runFrames(60);
    const float played = manager._foregroundPlaySeconds;
    // 60 frames are about one second; the tolerance leaves room for a few frames around the start.
    EXPECT_NEAR(played, 1.0f, 0.05f);
    vt::engine().setPaused(true);
    vt::engine().runFrames(30);
    EXPECT_FLOAT_EQ(manager._foregroundPlaySeconds, played);
    vt::engine().setPaused(false);
    // The end of the match stops the count just as a pause does, even with the game in the
    // foreground.
    manager.isGameOver = true;
    vt::engine().runFrames(30);
    EXPECT_FLOAT_EQ(manager._foregroundPlaySeconds, played);
}

// Loads a match on a connected fake runner and counts how often the title scene is built. SetUp
// may be called again in a test, so it resets the counter and makes a new runner each time.
class LostConnectionTest : public MainManagerTest {
protected:
    void SetUp() override {
        MainManagerTest::SetUp();
        titleLoads = 0;
        vt::engine().registerScene(scenes::TITLE_SCENE_INDEX, scenes::TITLE_SCENE_NAME, [this](vt::Engine& e) {
            ++titleLoads;
            e.createObject("title");
        });
        // The test holds its own reference, so the runner can still be examined after the manager
        // has let go of it.
        runner = std::make_shared<vt::FakeNetworkRunner>();
        runner->connected = true;
        MainManager::ActiveRunner = runner;
        loadMatch();
        vt::engine().runFrames(1);
    }
    std::shared_ptr<vt::FakeNetworkRunner> runner;
    int titleLoads = 0;
};

TEST_F(LostConnectionTest, TimeoutsReturnToTheTitleSceneOnce) {
    for (auto reason : {vt::ShutdownReason::ConnectionTimeout, vt::ShutdownReason::OperationTimeout,
                        vt::ShutdownReason::ServiceTimeout}) {
        // A connection can be lost only once per match, so each reason gets a new match and
        // runner.
        SetUp();
        runner->raiseShutdown(reason);
        EXPECT_TRUE(MainManager::disconnected) << vt::toString(reason);
        EXPECT_EQ(MainManager::ActiveRunner, nullptr);
        // The manager answers a timeout by shutting the runner down itself, exactly once and with
        // an ordinary reason.
        EXPECT_EQ(runner->shutdowns, std::vector<vt::ShutdownReason>{vt::ShutdownReason::Ok});
        // The change of scene is checked after a frame has run, not straight after the event.
        vt::engine().runFrames(1);
        EXPECT_EQ(vt::engine().activeSceneName(), "game_title");
        EXPECT_EQ(titleLoads, 1);
    }
}

TEST_F(LostConnectionTest, SecondNotificationDoesNothing) {
    // Fetched while the match is still loaded, and used below before any frame runs.
    MainManager* manager = MainManager::ofMainCamera();
    runner->raiseDisconnectedFromServer();
    MainManager::disconnected = false;  // to see whether the handling runs again
    manager->onDisconnectedFromServer(*runner);
    manager->onShutdown(*runner, vt::ShutdownReason::ConnectionTimeout);
    EXPECT_FALSE(MainManager::disconnected);
    // Neither repeated call shut the runner down again; the one entry belongs to the first
    // notification.
    EXPECT_EQ(runner->shutdowns.size(), 1u);
    vt::engine().runFrames(2);
    EXPECT_EQ(titleLoads, 1);
}

// None of these reasons sets the flag, drops the runner or changes the scene. That includes
// DisconnectedByServer when it arrives as a shutdown reason, although the separate disconnect
// notification does end the match.
TEST_F(LostConnectionTest, OtherShutdownReasonsStayInTheMatch) {
    for (auto reason : {vt::ShutdownReason::Ok, vt::ShutdownReason::GameClosed, vt::ShutdownReason::DisconnectedByServer,
                        vt::ShutdownReason::GameFull, vt::ShutdownReason::Error})
        runner->raiseShutdown(reason);
    vt::engine().runFrames(1);
    EXPECT_FALSE(MainManager::disconnected);
    EXPECT_EQ(MainManager::ActiveRunner, runner);
    EXPECT_EQ(vt::engine().activeSceneName(), scenes::MATCH_SCENE_NAME);
    EXPECT_EQ(titleLoads, 0);
}

}  // namespace
