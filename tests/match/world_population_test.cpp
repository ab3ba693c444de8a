// The set-up's population by mode, the periodic top-up, bot replacement and the boss sequence.
#include "app/local_start.h"
#include "match/world_fixture.h"

namespace {

using vt::Vector3;

class WorldPopulationTest : public WorldFixture {
protected:
    // Runs frames until just before and just after a routine's period (first act one full wait after start).
    void runSeconds(float seconds) { vt::engine().runFrames(static_cast<int>(seconds * 60.0f)); }
};

TEST_F(WorldPopulationTest, SetUpFillsTheMapByMode) {
    struct Case {
        VorlMode mode;
        int bots;
        bool chatHidden;
    };
    const Case cases[] = {
        {VorlMode::Offline, 31, true},
        {VorlMode::Solo, 0, true},
        {VorlMode::Party, 0, false},
        {VorlMode::Survivor, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        SetUp();
        std::shared_ptr<vt::NetworkRunner> runner;
        if (c.mode == VorlMode::Party || c.mode == VorlMode::Survivor) {
            auto fake = std::make_shared<vt::FakeNetworkRunner>();
            fake->connected = true;
            runner = fake;
        }
        MainManager& m = loadIn(c.mode, runner);
        vt::engine().runFrames(1);
        EXPECT_EQ(m.MAX_ROBOT, c.bots);
        EXPECT_EQ(static_cast<int>(m.vorlBots.size()), c.bots);
        EXPECT_EQ(m.countObjCoin, 25);
        EXPECT_EQ(m.countObjDrop, 100);
        EXPECT_EQ(m.countObjMycloud, 26);
        EXPECT_GE(m.countObjCityBlock, 20 * 8);
        EXPECT_LE(m.countObjCityBlock, 20 * 11);
        EXPECT_GT(m.countObjStuff, 20);
        EXPECT_LE(m.countObjStuff, 80);  // attempts on land are dropped
        EXPECT_EQ(static_cast<int>(vt::engine().findGameObjectsWithTag("TAG_CLOUD").size()), 26);  // no networked clouds
        EXPECT_EQ(m.chatBox->activeSelf(), !c.chatHidden);
        EXPECT_EQ(m.chatButtonClose->activeSelf(), !c.chatHidden);
        // Sea objects never stand on land.
        for (auto* sea : all<StuffUpdate>())
            for (const auto& box : m.landBC) {
                Vector3 min, max;
                box->worldBounds(min, max);
                const Vector3 p = sea->transform().position();
                EXPECT_FALSE(p.x >= min.x && p.x <= max.x && p.z >= min.z && p.z <= max.z);
            }
        TearDown();
    }
}

TEST_F(WorldPopulationTest, BotsGetTheirStartingValues) {
    MainManager& m = loadIn(VorlMode::Offline);
    ASSERT_EQ(m.vorlBots.size(), 31u);
    bool fractional = false;
    for (const auto& bot : m.vorlBots) {
        const auto* robot = bot->getComponent<RobotUpdate>();
        ASSERT_NE(robot, nullptr);
        const float w = robot->windSpeed;
        EXPECT_GE(w, 30.0f);
        EXPECT_LE(w, 300.0f);
        fractional = fractional || w != std::floor(w);  // the range is drawn as a real number
        EXPECT_GE(robot->robotSensitivity, 5.0f);
        EXPECT_LE(robot->robotSensitivity, 8.0f);
        EXPECT_FLOAT_EQ(robot->robotMaxSpeedScale, 0.8f);
        EXPECT_FLOAT_EQ(bot->transform().position().y, 0.3f);
    }
    EXPECT_TRUE(fractional);
}

TEST_F(WorldPopulationTest, TopUpRoutinesActOncePerPeriodAndNeverRemove) {
    struct Case {
        const char* name;
        float period;
        int MainManager::*count;
        int MainManager::*limit;
        int removed;
    };
    const Case cases[] = {
        {"drops", 15.0f, &MainManager::countObjDrop, &MainManager::MAX_DROP, 30},
        {"local clouds", 7.0f, &MainManager::countObjMycloud, &MainManager::MAX_MYCLOUDS, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto fake = std::make_shared<vt::FakeNetworkRunner>();
        fake->connected = true;
        MainManager& m = loadIn(VorlMode::Party, fake);
        vt::engine().runFrames(1);
        // The objects count themselves; as if some had been used up.
        m.*c.count -= c.removed;
        const int before = m.*c.count;
        runSeconds(c.period - 0.2f);
        EXPECT_EQ(m.*c.count, before);
        runSeconds(0.4f);
        EXPECT_EQ(m.*c.count, m.*c.limit);
        // Above the limit the routine does nothing.
        m.*c.count += 50;
        const int above = m.*c.count;
        runSeconds(c.period);
        EXPECT_EQ(m.*c.count, above);
        TearDown();
    }
}

TEST_F(WorldPopulationTest, CityTopUpAddsAThirdOfTheCitiesWhenFewBlocksAreLeft) {
    struct Case {
        int maxCity;
        int blocksLeft;
        int citiesAdded;  // 8..11 blocks each
    };
    const Case cases[] = {{20, 159, 6}, {20, 160, 0}, {2, 0, 0}, {9, 10, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxCity * 1000 + c.blocksLeft);
        SetUp();
        auto fake = std::make_shared<vt::FakeNetworkRunner>();
        fake->connected = true;
        MainManager& m = loadIn(VorlMode::Party, fake);
        vt::engine().runFrames(1);
        m.MAX_CITY = c.maxCity;
        const int blocksBefore = live<CityBlockUpdate>();
        m.countObjCityBlock = c.blocksLeft;
        runSeconds(15.2f);
        const int added = live<CityBlockUpdate>() - blocksBefore;
        EXPECT_GE(added, 8 * c.citiesAdded);
        EXPECT_LE(added, 11 * c.citiesAdded);
        TearDown();
    }
}

TEST_F(WorldPopulationTest, TooFewLandBoxesAreReportedAndNothingIsPlacedOnLand) {
    scenes::registerMatchScene(vt::engine());
    // The same scene with only the two polar strips on the ground.
    vt::engine().registerScene(9, "two_boxes", [](vt::Engine& e) {
        scenes::buildMatchScene(e);
        vt::GameObject* ground = e.find("/earth");
        for (int i = scenes::LAND_AREA_COUNT - 1; i >= 2; --i) e.destroyImmediate(&ground->transform().child(i)->gameObject());
    });
    GlobleDeclaration::vorlMode = VorlMode::Offline;
    MenuNet::VorlMode = 2;
    MainManager::ActiveRunner = std::make_shared<vt::SinglePlayerRunner>();
    ASSERT_TRUE(vt::engine().loadSceneNow("two_boxes"));
    MainManager& m = *MainManager::ofMainCamera();
    EXPECT_EQ(m.landBC.size(), 2u);
    EXPECT_TRUE(logged("at least 3 are needed"));
    EXPECT_FALSE(m.landPoint().has_value());
    vt::engine().runFrames(16 * 60);  // through a city top-up
    EXPECT_EQ(live<CityBlockUpdate>(), 0);
    EXPECT_EQ(m.countObjCoin, 25);
}

TEST_F(WorldPopulationTest, BotReplacementAfterAJoinAndLeaveCannotDoubleThePopulation) {
    auto runner = std::make_shared<CountingRunner>();
    runner->connected = true;
    runner->players = 1;
    MainManager& m = loadIn(VorlMode::Live, runner);
    vt::engine().runFrames(1);
    ASSERT_EQ(liveBots(m), 20);
    // Another player joins: the bots go, and each schedules a replacement.
    runner->players = 2;
    m.OnOtherPlayerJoined();
    vt::engine().runFrames(2);
    EXPECT_EQ(live<RobotUpdate>(), 0);
    // They leave within the 4 s: a full new set, and the old replacements fall due with one player.
    vt::engine().runFrames(60);
    runner->players = 1;
    m.OnOtherPlayerLeft();
    EXPECT_EQ(liveBots(m), 20);
    // One of the new set goes at once; the old set's replacements, due first, leave its place empty.
    vt::engine().destroy(m.vorlBots.front().get());
    vt::engine().runFrames(3 * 60 + 30);
    EXPECT_EQ(liveBots(m), 19);
    EXPECT_EQ(live<RobotUpdate>(), 19);
    vt::engine().runFrames(60);
    EXPECT_EQ(liveBots(m), 20);
    vt::engine().runFrames(5 * 60);
    EXPECT_EQ(liveBots(m), 20);
    EXPECT_EQ(live<RobotUpdate>(), 20);
    // A bot of the current set that goes is replaced, once.
    vt::engine().destroy(m.vorlBots.front().get());
    vt::engine().runFrames(2);
    EXPECT_EQ(liveBots(m), 19);
    vt::engine().runFrames(4 * 60 + 5);
    EXPECT_EQ(liveBots(m), 20);
    EXPECT_EQ(live<RobotUpdate>(), 20);
}

TEST_F(WorldPopulationTest, ReplacementsNeverRaiseTheTrackedBotsAboveTheLimit) {
    auto runner = std::make_shared<CountingRunner>();
    runner->connected = true;
    MainManager& m = loadIn(VorlMode::Live, runner);
    vt::engine().runFrames(1);
    ASSERT_EQ(liveBots(m), 20);
    // Stray replacement requests of the current set while it is full.
    for (int i = 0; i < 5; ++i) m.CreateBotVorlWithDelay();
    vt::engine().runFrames(5 * 60);
    EXPECT_EQ(liveBots(m), 20);
}

TEST_F(WorldPopulationTest, NoReplacementWhileTheSessionHoldsTwoPlayers) {
    auto runner = std::make_shared<CountingRunner>();
    runner->connected = true;
    MainManager& m = loadIn(VorlMode::Live, runner);
    vt::engine().runFrames(1);
    runner->players = 2;
    m.OnOtherPlayerJoined();
    vt::engine().runFrames(6 * 60);
    EXPECT_EQ(liveBots(m), 0);
    EXPECT_EQ(live<RobotUpdate>(), 0);
}

TEST_F(WorldPopulationTest, BossAppearsAtTheNextCheckWhenTheLocalStormIsAlone) {
    ASSERT_TRUE(local_start::startSinglePlayerMatch(VorlMode::Offline));
    MainManager& m = *MainManager::ofMainCamera();
    vt::engine().runFrames(2);
    ASSERT_TRUE(m.mineVorl);
    // The bots go just before the first 10 s check; their replacements come 4 s later.
    vt::engine().runFrames(588);
    m.DestoryAllBotVorl();
    vt::engine().runFrames(1);
    ASSERT_EQ(m.vorlList.size(), 1u);
    EXPECT_LT(m.bigBossWinds, 0.0f);
    EXPECT_EQ(m.MAX_MISSILE, 5);
    vt::engine().runFrames(11);
    ASSERT_EQ(m.MAX_MISSILE, 10);
    EXPECT_EQ(MainManager::FAR_FROM_ME_DIST_VORL, 8888.0f);
    EXPECT_EQ(m.bigBossWinds, 15000.0f);
    RobotUpdate* boss = nullptr;
    for (auto* robot : all<RobotUpdate>())
        if (robot->isBigBoss) boss = robot;
    ASSERT_NE(boss, nullptr);
    EXPECT_NEAR(boss->windSpeed, 10000.0f, 1.0f);  // no cap for a boss (it has grown a little since)
    EXPECT_EQ(std::find(m.vorlBots.begin(), m.vorlBots.end(), vt::Ref<vt::GameObject>(&boss->gameObject())), m.vorlBots.end());
    auto* tip = m.imageTips->getComponentInChildren<vt::Text>(true);
    EXPECT_EQ(tip->text, "  A boss has appeared! (10000 MPH)  ");
    EXPECT_TRUE(m.panelTips->activeSelf());
}

TEST_F(WorldPopulationTest, EachBossNeedsTheLocalStormAloneAndComesFiveThousandHigher) {
    MainManager& m = loadIn(VorlMode::Offline);
    VorlUpdate& mine = makeStorm("mine", Vector3{-60.0f, 0.3f, -30.0f}, 300.0f);
    vt::engine().runFrames(1);
    const auto aloneBeforeCheck = [&] {
        m.vorlList.clear();
        makeLocal(m, mine);
    };
    vt::engine().runFrames(595);
    aloneBeforeCheck();
    vt::engine().runFrames(10);
    ASSERT_EQ(m.MAX_MISSILE, 10);
    auto* tip = m.imageTips->getComponentInChildren<vt::Text>(true);
    EXPECT_EQ(tip->text, "  A boss has appeared! (10000 MPH)  ");
    // Not alone at the next check (the bots list themselves again): no boss.
    m.vorlList.emplace_back(&makeStorm("other", Vector3{60.0f, 0.3f, 30.0f}, 40.0f).gameObject());
    vt::engine().runFrames(600);
    EXPECT_EQ(m.MAX_MISSILE, 10);
    EXPECT_EQ(m.bigBossWinds, 15000.0f);
    // Alone again: the second boss comes at 15000 mph with five more missiles.
    vt::engine().runFrames(590);
    aloneBeforeCheck();
    vt::engine().runFrames(10);
    EXPECT_EQ(m.MAX_MISSILE, 15);
    EXPECT_EQ(m.bigBossWinds, 20000.0f);
    EXPECT_EQ(tip->text, "  A boss has appeared! (15000 MPH)  ");
    int bosses = 0;
    for (auto* robot : all<RobotUpdate>()) bosses += robot->isBigBoss ? 1 : 0;
    EXPECT_EQ(bosses, 2);
}

TEST_F(WorldPopulationTest, SoloHasNoBossAndNoMissileSpawns) {
    MainManager& m = loadIn(VorlMode::Solo);
    VorlUpdate& mine = makeStorm("mine", Vector3{-60.0f, 0.3f, -30.0f}, 300.0f);
    makeLocal(m, mine);
    vt::engine().runFrames(25 * 60);
    EXPECT_EQ(m.MAX_MISSILE, 5);
    EXPECT_LT(m.bigBossWinds, 0.0f);
    EXPECT_EQ(live<RobotUpdate>(), 0);
}

}  // namespace
