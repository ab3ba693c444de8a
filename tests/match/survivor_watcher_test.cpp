// The survivor watcher: the last living player wins, the last three are announced, and after the match
// restart the win waits until a second human storm was seen or the rejoin grace is over, and the waiting
// room has no winner.
#include "match/world_fixture.h"
#include "scenes/match_scene.h"
#include "session/survivor_queue_manager.h"

namespace {

using vt::Vector3;

// SetUp raises the static MatchHasStarted flag before a scene is loaded, so a test starts as the
// restarted session. The waiting-room tests lower it again as their first step, ahead of the load.
class SurvivorWatcherTest : public WorldFixture {
protected:
    void SetUp() override {
        WorldFixture::SetUp();
        SurvivorQueueManager::MatchHasStarted = true;  // the rejoined session after the restart
    }
    void TearDown() override {
        SurvivorQueueManager::MatchHasStarted = false;
        WorldFixture::TearDown();
    }
    // Spawns the queue through the fake runner once the match is loaded, because the watcher gives
    // up when no queue appears. The two frames at the end let the queue come up before the caller
    // adds storms.
    MainManager& survivorMatch() {
        auto fake = std::make_shared<vt::FakeNetworkRunner>();
        fake->connected = true;
        fake->session = vt::SessionInfo{"Survivor-1", 1, 20, false, false, {}};
        MainManager& m = loadIn(VorlMode::Survivor, fake);
        vt::SpawnOptions options;
        options.masterOwned = true;
        fake->spawn(SurvivorQueueManager::TEMPLATE, Vector3{0.0f}, vt::math::IDENTITY, options);
        vt::engine().runFrames(2);
        return m;
    }
    // The storm is listed without becoming mineVorl, so it counts as another player. Setting
    // isGameOver on the returned reference takes it from the living; it stays in the list.
    VorlUpdate& human(MainManager& m, const std::string& name) {
        VorlUpdate& s = makeStorm(name, Vector3{0.0f, 0.3f, 0.0f}, 40.0f);
        m.vorlList.emplace_back(&s.gameObject());
        return s;
    }
    static void seconds(float s) { vt::engine().runFrames(static_cast<int>(s * 60.0f)); }
    std::string tip(MainManager& m) {
        auto* t = m.imageTips ? m.imageTips->getComponentInChildren<vt::Text>(true) : nullptr;
        return t ? t->text : "";
    }
};

TEST_F(SurvivorWatcherTest, TheFirstPlayerBackIsNotMadeWinnerBeforeTheOthersCouldRejoin) {
    MainManager& m = survivorMatch();
    VorlUpdate& mine = makeStorm("mine", Vector3{0.0f, 0.3f, 0.0f}, 40.0f);
    makeLocal(m, mine);
    // One storm is all the watcher has seen here, so the second-human condition cannot release the
    // win. It is still held at 12 s and given by 19 s, which places the end of the grace between
    // the two.
    seconds(12.0f);
    EXPECT_FALSE(m.isGameOver) << "alone, but the grace has not passed";
    EXPECT_TRUE(logged("[Survivor] Holding the win: the others may still be rejoining"));
    seconds(7.0f);
    EXPECT_TRUE(m.isGameOver) << "nobody came back within the grace";
    EXPECT_EQ(m.gameOverText->text, "🏆 WINNER! 🏆");
}

TEST_F(SurvivorWatcherTest, TheLastStormStandingWinsAtTheNextCheckAndTheLastThreeAreAnnounced) {
    MainManager& m = survivorMatch();
    VorlUpdate& mine = makeStorm("mine", Vector3{0.0f, 0.3f, 0.0f}, 40.0f);
    makeLocal(m, mine);
    VorlUpdate& a = human(m, "a");
    VorlUpdate& b = human(m, "b");
    VorlUpdate& c = human(m, "c");
    // The extra 0.2 s keeps the later looks, at 6.2, 9.2, 12.2 and 15.2 s, off the whole multiples
    // of three seconds.
    seconds(3.2f);
    EXPECT_EQ(tip(m), "");
    c.isGameOver = true;
    seconds(3.0f);
    EXPECT_EQ(tip(m), "  3 players remaining!  ");
    // The label keeps its last text, so it is emptied by hand; a repeated announcement of the same
    // three would fill it again and be seen.
    m.imageTips->getComponentInChildren<vt::Text>(true)->text.clear();
    seconds(3.0f);
    EXPECT_EQ(tip(m), "") << "announced once while the count stays";
    b.isGameOver = true;
    seconds(3.0f);
    EXPECT_EQ(tip(m), "  2 players remaining!  ");
    EXPECT_FALSE(m.isGameOver);
    a.isGameOver = true;
    seconds(3.0f);
    EXPECT_TRUE(m.isGameOver) << "four storms were seen: no wait for the grace";
    EXPECT_TRUE(logged("[Survivor] WIN CONDITION MET - Triggering TriggerSurvivorWin!"));
    EXPECT_EQ(m.coinTextObj->getComponent<vt::Text>()->text, "+100");
}

// At the start everyone leaves the waiting room for the restarted session; whoever is last to go is
// alone in the old scene for a moment, and that is no win.
TEST_F(SurvivorWatcherTest, TheLastOneLeftInTheWaitingRoomAtTheStartIsNotTheWinner) {
    SurvivorQueueManager::MatchHasStarted = false;
    MainManager& m = survivorMatch();
    VorlUpdate& mine = makeStorm("mine", Vector3{0.0f, 0.3f, 0.0f}, 40.0f);
    makeLocal(m, mine);
    VorlUpdate& a = human(m, "a");
    VorlUpdate& b = human(m, "b");
    seconds(3.2f);
    SurvivorQueueManager::find()->CurrentState = GameState::InGame;
    SurvivorQueueManager::MatchHasStarted = true;
    a.isGameOver = b.isGameOver = true;  // gone to the restarted session
    // Longer than the 19 s by which a lone player has won in the first test, and three storms were
    // seen, so neither the grace nor the storm count can be what still holds the win.
    seconds(25.0f);
    EXPECT_FALSE(m.isGameOver);
    EXPECT_TRUE(logged("[Survivor] Holding the win: the match goes on in the restarted session"));
}

// No queue is spawned, though a lone living storm is listed. Once the limit has passed the watcher
// must have ended without making that storm the winner.
TEST_F(SurvivorWatcherTest, NoQueueWithinThirtySecondsEndsTheWatcherWithAnError) {
    auto fake = std::make_shared<vt::FakeNetworkRunner>();
    fake->connected = true;
    MainManager& m = loadIn(VorlMode::Survivor, fake);
    makeLocal(m, makeStorm("mine", Vector3{0.0f, 0.3f, 0.0f}, 40.0f));
    seconds(31.0f);
    EXPECT_TRUE(logged("[MainManager] SurvivorQueueManager not ready after 30 seconds!"));
    EXPECT_FALSE(m.isGameOver);
}

// The waiting room's display on the survivor scene, through every state of its queue.
TEST_F(SurvivorWatcherTest, TheWaitingRoomShowsTheQueuesStateAndHidesItselfInTheMatch) {
    SurvivorQueueManager::MatchHasStarted = false;
    SurvivorQueueManager::defaultInitialHoldTime = 0.0f;  // down to 2 within a second
    SurvivorQueueManager::defaultReductionInterval = 0.0f;
    auto fake = std::make_shared<vt::FakeNetworkRunner>();
    fake->connected = true;
    fake->session = vt::SessionInfo{"Survivor-1", 1, 20, true, true, {}};
    GlobleDeclaration::vorlMode = VorlMode::Survivor;
    MenuNet::VorlMode = 4;
    MainManager::ActiveRunner = fake;
    scenes::registerMatchScene(vt::engine());
    ASSERT_TRUE(vt::engine().loadSceneNow(scenes::SURVIVOR_SCENE_NAME));
    vt::engine().runFrames(1);
    // A missing object gives a marker text, so a wrong path cannot pass the check for an empty
    // status below.
    const auto text = [](const char* path) {
        vt::GameObject* o = vt::engine().findIncludingInactive(std::string("/MainCanvas/Panel_survivor/") + path);
        return o ? o->getComponent<vt::Text>()->text : std::string("<none>");
    };
    // A missing object reads as hidden. That cannot mask a wrong path here, since the four paths
    // checked as hidden are also expected to be shown at some step.
    const auto shown = [](const char* path) {
        vt::GameObject* o = vt::engine().findIncludingInactive(std::string("/MainCanvas/Panel_survivor/") + path);
        return o && o->activeSelf();
    };
    EXPECT_EQ(text("Panel_count/Text_status"), "") << "no queue yet";
    // Later siblings draw on top: the first-play tutorial covers the room as it covers the rest of the HUD.
    const auto order = [](const char* name) {
        return vt::engine().findIncludingInactive(std::string("/MainCanvas/") + name)->transform().siblingIndex();
    };
    EXPECT_LT(order("Panel_survivor"), order("Panel_tutorial"));
    EXPECT_FALSE(shown("Panel_count"));

    vt::SpawnOptions options;
    options.masterOwned = true;
    fake->spawn(SurvivorQueueManager::TEMPLATE, Vector3{0.0f}, vt::math::IDENTITY, options);
    // The spawned queue keeps the zeros it started with. The defaults are static, so zeros left in
    // them would reach queues spawned by later tests.
    SurvivorQueueManager::defaultInitialHoldTime = 30.0f;
    SurvivorQueueManager::defaultReductionInterval = 15.0f;
    vt::engine().runFrames(2);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The number after the slash is left open because it falls with time.
    EXPECT_EQ(text("Panel_count/Text_status").rfind("Waiting for more Players: 1 / ", 0), 0u);
    EXPECT_TRUE(shown("Panel_count"));
    EXPECT_TRUE(shown("Text_queueExplain"));
    EXPECT_TRUE(shown("Text_queueTitle")) << "the room's title comes back with the queue";

    // Two players meet the lowered demand, so the countdown runs. The prefix checks its first
    // digit alone: 29 and 25 would both pass.
    fake->injectPlayerJoined(2, "u2");
    seconds(1.0f);
    EXPECT_EQ(text("Panel_count/Text_status").rfind("Match Starting in: 2", 0), 0u) << text("Panel_count/Text_status");
    EXPECT_NE(text("Panel_count/Text_status").find("\n(2 Players)"), std::string::npos);
    EXPECT_EQ(text("Text_title"), "Get Ready!");
    EXPECT_FALSE(shown("Text_queueExplain"));
    EXPECT_TRUE(shown("Text_gameExplain"));
    EXPECT_TRUE(shown("Text_queueTitle"));

    // Outlasts the countdown. The status can still be read on its hidden panel because the lookup
    // includes inactive objects.
    seconds(30.0f);
    EXPECT_EQ(text("Panel_count/Text_status"), "Match Starting");
    for (const char* hidden : {"Panel_count", "Text_queueExplain", "Text_gameExplain", "Text_queueTitle"})
        EXPECT_FALSE(shown(hidden)) << hidden;
}

}  // namespace
