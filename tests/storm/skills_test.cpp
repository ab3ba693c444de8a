// Sprint, hide, the mark line, the symbol action with its extra attack and attack objects, the charge
// bars and the handlers and hot keys that start them.
#include <algorithm>
#include <cmath>
#include <utility>

#include "skills_fixture.h"

namespace {

class SkillsTest : public SkillsFixture {};

// ---- sprint and hide -------------------------------------------------------------------------------------

TEST_F(SkillsTest, SprintTriplesFallsBackIn21StepsAndCoolsDown) {
    useSinglePlayer();
    VorlUpdate& s = spawnFollowed();
    setCoins(15);
    s.skillSprint();
    EXPECT_EQ(coins(), 0);
    EXPECT_FLOAT_EQ(s.skillSprintScale, 3.0f);
    runSeconds(1.9f);
    EXPECT_FLOAT_EQ(s.skillSprintScale, 3.0f);
    // After 2 s the scale falls by 0.1 a frame; single precision needs 21 steps to reach 1.
    runSeconds(0.15f);
    int frames = 0;
    std::vector<float> seen;
    while (s.skillSprintScale > 1.0f && frames < 100) {
        seen.push_back(s.skillSprintScale);
        vt::engine().runFrames(1);
        ++frames;
    }
    EXPECT_FLOAT_EQ(s.skillSprintScale, 1.0f);
    EXPECT_GE(frames, 15);
    EXPECT_TRUE(logged("speed x1 again after 21 steps"));
    EXPECT_TRUE(s.isSkillSprint);  // cooling down
    setCoins(50);
    s.skillSprint();  // refused during the cool-down: no coins taken, no tip
    EXPECT_EQ(coins(), 50);
    runSeconds(30.0f);
    EXPECT_FALSE(s.isSkillSprint);
}

TEST_F(SkillsTest, RefusedSkillsTakeNothingAndTwoPressesInAFramePayOnce) {
    useSinglePlayer();
    VorlUpdate& s = spawnFollowed();
    struct Case {
        const char* name;
        std::function<void(VorlUpdate&)> press;
        int price;
    };
    const Case cases[] = {
        {"sprint", [](VorlUpdate& v) { v.skillSprint(); }, MainManager::SKILL_COIN_SPRINT},
        {"hide", [](VorlUpdate& v) { v.skillHide(); }, MainManager::SKILL_COIN_HIDE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCoins(c.price - 1);
        c.press(s);
        EXPECT_EQ(coins(), c.price - 1);  // too few coins
        setCoins(100);
        c.press(s);
        c.press(s);  // the same frame
        EXPECT_EQ(coins(), 100 - c.price);
    }
    // A dead storm buys nothing.
    VorlUpdate& other = s;
    other.isGameOver = true;
    other.isSkillSprint = other.isSkillHide = false;
    setCoins(100);
    other.skillSprint();
    other.skillHide();
    other.skillMark();
    EXPECT_EQ(coins(), 100);
}

TEST_F(SkillsTest, HideLasts23Point6SecondsAndHidesTheStormFromOthersOnly) {
    useFake();
    VorlUpdate& remote = spawnRemote(RemoteState{.position = vt::Vector3{3.0f, 0.3f, 0.0f}});
    VorlUpdate& mine = spawnFollowed();
    vt::engine().runFrames(2);
    vt::Renderer* theirs = remote.getComponent<vt::MeshRenderer>();
    ASSERT_TRUE(theirs->enabled());
    setCoins(20);
    mine.skillHide();
    EXPECT_EQ(coins(), 0);
    ASSERT_TRUE(fake->injectRpc(remote.networkId(), 0, VorlUpdate::RPC_SKILL_HIDE, 2));
    // A call from anyone but the storm's owner does nothing.
    fake->injectRpc(mine.networkId(), 0, VorlUpdate::RPC_SKILL_HIDE, 3);
    struct Moment {
        float at;
        bool remoteHidden, ownHidden;
    };
    // Times from the press: 1.8 s of blinking, 20 s hidden, 1.8 s of blinking back.
    const Moment timeline[] = {{1.0f, true, true}, {2.0f, true, true}, {21.0f, true, true}, {24.0f, false, false}};
    float t = 0.0f;
    for (const Moment& m : timeline) {
        runSeconds(m.at - t);
        t = m.at;
        SCOPED_TRACE(m.at);
        EXPECT_EQ(remote.isSkillHide, m.remoteHidden);
        EXPECT_EQ(mine.isSkillHide, m.ownHidden);
        if (m.at == 2.0f) {
            EXPECT_FALSE(theirs->enabled());  // the other player's storm is gone from this screen
            EXPECT_TRUE(mine.getComponent<vt::MeshRenderer>()->enabled());  // the own one stays, see-through
            EXPECT_EQ(mine.getComponent<vt::MeshRenderer>()->texture, mine.textureString + "_st");
            EXPECT_FALSE(remote.labelName->activeSelf());
        }
    }
    EXPECT_TRUE(theirs->enabled());
    EXPECT_EQ(theirs->texture, remote.textureString);
    EXPECT_TRUE(logged("is hidden from this player"));
}

// ---- mark line -------------------------------------------------------------------------------------------

TEST_F(SkillsTest, MarkLineFactorsInsideAndAcrossTheLine) {
    struct Case {
        bool inside, cut;
        float lineWind, localWind;
        bool survivor;
        float factor;
    };
    const Case cases[] = {
        {true, false, 100, 400, false, 0.5f},   // four times the line's wind loses half
        {true, false, 100, 1000, false, 0.3f},  // at least 0.3
        {true, false, 1000, 100, false, 1.0f},  // a tenth loses all
        {false, true, 150, 100, false, 1.0f},
        {false, true, 100, 300, false, 0.222222f},
        {false, true, 100, 1000, false, 0.2f},  // at least 0.2
        {true, false, 100, 1000, true, 1.0f},   // Survivor takes everything
        {false, true, 100, 1000, true, 1.0f},
        {false, false, 100, 100, false, 0.0f},  // neither: not hit
    };
    for (const Case& c : cases)
        EXPECT_NEAR(VorlUpdate::markLineFactor(c.inside, c.cut, c.lineWind, c.localWind, c.survivor), c.factor, 1e-5f)
            << c.inside << c.cut << " " << c.lineWind << "/" << c.localWind;
}

TEST_F(SkillsTest, MarksCostTwoEachTheLineDrawsThroughThemAndCancelRefunds) {
    useSinglePlayer();
    VorlUpdate& s = spawnFollowed();
    setCoins(50);
    const vt::Vector3 spots[] = {{0, 0.3f, 0}, {4, 0.3f, 0}, {4, 0.3f, 4}};
    for (const auto& p : spots) {
        s.transform().setPosition(p);
        s.skillMark();
    }
    EXPECT_EQ(coins(), 44);
    EXPECT_EQ(manager().markSet->transform().childCount(), 3);
    EXPECT_TRUE(manager().buttonMarkAction->activeSelf());
    s.skillMarkCancel();
    EXPECT_EQ(coins(), 44 + 3 * 2);  // 1 back per mark, doubled like every credit
    EXPECT_FALSE(manager().buttonMarkCancel->activeSelf());
    vt::engine().runFrames(1);
    for (const auto& p : spots) {
        s.transform().setPosition(p);
        s.skillMark();
    }
    s.skillMarkAction();
    ASSERT_TRUE(s.isSkillMarkAction());
    EXPECT_FALSE(manager().buttonMarkAction->activeSelf());
    // Drawn at 10 units a second (properties 0): 8 units of segments take about 0.8 s, then one more
    // step completes the line with n + 1 points.
    runSeconds(1.0f);
    auto* line = s.getComponent<vt::LineRenderer>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->positionCount(), 4);
    EXPECT_EQ(s.markLineDrawIndex, 3);
    EXPECT_NEAR(line->getPosition(2).z, 4.0f, 1e-3f);
    runSeconds(1.1f);
    EXPECT_EQ(s.markLineDrawIndex, -1);
    vt::engine().runFrames(1);
    EXPECT_EQ(s.getComponent<vt::LineRenderer>(), nullptr);
    EXPECT_EQ(manager().markSet->transform().childCount(), 0);
}

// The line of another player's storm, as its procedure reaches this peer.
class MarkLineOnThisPeer : public SkillsFixture {
protected:
    void drawRemoteLine(VorlUpdate& remote, const std::vector<vt::Vector3>& points) {
        ASSERT_TRUE(fake->injectRpc(remote.networkId(), 0, VorlUpdate::RPC_SKILL_MARK_ACTION, 2,
                                    payload([&](vt::RpcWriter& w) { w.vec3s(points); })));
    }
    const std::vector<vt::Vector3> square{{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
};

TEST_F(MarkLineOnThisPeer, AStormInsideLosesItsShareAndReportsTheKill) {
    useFake();
    VorlUpdate& remote = spawnRemote(RemoteState{.wind = 1000.0f, .position = vt::Vector3{30, 0.3f, 30}});
    VorlUpdate& mine = spawnFollowed();
    mine.invulnerable = false;
    mine.setWindSpeed(100.0f);
    drawRemoteLine(remote, square);
    runSeconds(5.0f);
    EXPECT_LT(mine.windSpeed, 30.0f);
    bool reported = false;
    for (const auto& sent : fake->sentRpcs)
        if (sent.object == mine.networkId() && sent.index == VorlUpdate::RPC_KILLED_BY_OTHER) reported = true;
    EXPECT_TRUE(reported);
}

TEST_F(MarkLineOnThisPeer, SpawnProtectionMeansNoKillAndASecondLineReplacesTheFirst) {
    useFake();
    VorlUpdate& remote = spawnRemote(RemoteState{.wind = 1000.0f, .position = vt::Vector3{30, 0.3f, 30}});
    VorlUpdate& mine = spawnFollowed();
    ASSERT_TRUE(mine.invulnerable);
    drawRemoteLine(remote, square);
    vt::engine().runFrames(3);
    drawRemoteLine(remote, std::vector<vt::Vector3>{{20, 0, 20}, {24, 0, 20}, {24, 0, 24}});
    EXPECT_EQ(remote.markLineDrawPoss.size(), 3u);
    EXPECT_EQ(remote.markLineDrawPoss.front().x, 20.0f + vt::engine().find("/earth_east")->transform().position().x);
    runSeconds(4.0f);
    for (const auto& sent : fake->sentRpcs) EXPECT_NE(sent.index, VorlUpdate::RPC_KILLED_BY_OTHER);
    EXPECT_EQ(remote.markLineDrawIndex, -1);  // the replaced line's clean-up did not cut the new one short
}

// ---- symbol action and extra attack ----------------------------------------------------------------------

TEST_F(SkillsTest, SymbolActionLastsItsLifeTimeWithGrowthAndShrink) {
    struct Case {
        SymbolType type;
        int level;
        float life;
    };
    const Case cases[] = {{SymbolType::Earth, 1, 9.0f}, {SymbolType::Shield, 5, 15.0f}, {SymbolType::Fire, 1, 10.0f},
                          {SymbolType::Lightning, 3, 11.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        SetUp();
        useSinglePlayer();
        VorlUpdate& s = spawnWithSymbol(c.type, c.level);
        EXPECT_FLOAT_EQ(s.symbol.PowerLifeTime, c.life);
        ASSERT_TRUE(s.skillSymact());
        EXPECT_FALSE(s.skillSymact());  // a second one during the action fails
        EXPECT_TRUE(extraButton()->isFull);  // ready as the action begins
        // Growth and shrink are 20 waits of 0.02 s each, one frame at least: 0.67 s at 60 frames a second.
        const bool lightning = c.type == SymbolType::Lightning;  // no body: no growth, no shrink
        runSeconds(c.life + (lightning ? -0.2f : 0.3f));
        EXPECT_TRUE(s.isSkillSymact);
        runSeconds(lightning ? 0.4f : 1.1f);
        EXPECT_FALSE(s.isSkillSymact);
        TearDown();
    }
}

TEST_F(SkillsTest, EarthExtraAttackGainsThirtyToEightyInStepsOfTen) {
    const std::pair<float, float> cases[] = {{1000.0f, 40.0f}, {700.0f, 30.0f}, {2500.0f, 80.0f}};
    for (const auto& [wind, gain] : cases) {
        SCOPED_TRACE(wind);
        SetUp();
        useSinglePlayer();
        VorlUpdate& s = spawnWithSymbol(SymbolType::Earth, 1);
        s.setWindSpeed(wind);
        ASSERT_TRUE(s.skillSymact());
        s.ExtraSymbolAttack();
        EXPECT_FLOAT_EQ(s.addWindSpeedBigVal, gain);
        runSeconds(0.5f);
        EXPECT_NEAR(static_cast<float>(s.windSpeed), wind + gain, 0.01f);
        TearDown();
    }
}

// The blast is left behind where the storm stood: it burns a storm inside its reach for its 0.65 s, even
// after its maker has moved on, and nothing beyond it.
TEST_F(SkillsTest, EarthBlastStaysWhereItWasMadeAndBurnsOnlyWhatItReaches) {
    useSinglePlayer();
    VorlUpdate& s = spawnWithSymbol(SymbolType::Earth, 3);
    RobotUpdate& inside = makeBot(vt::Vector3{1.2f, 0.0f, 0.0f}, 100.0f);
    RobotUpdate& beyond = makeBot(vt::Vector3{3.0f, 0.0f, 0.0f}, 100.0f);
    ASSERT_TRUE(s.skillSymact());
    runSeconds(0.5f);
    s.ExtraSymbolAttack();
    s.transform().setPosition(vt::Vector3{-6.0f, 0.0f, 0.0f});
    vt::engine().runFrames(4);
    VorlAttack* blast = vt::engine().findObjectOfType<VorlAttack>();
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(blast->transform().parent(), nullptr);
    EXPECT_NEAR(vt::math::magnitude(blast->transform().position()), 0.0f, 1e-4f);
    ASSERT_EQ(blast->touching.size(), 1u);
    EXPECT_EQ(blast->touching[0].get(), &inside);
    runSeconds(0.7f);
    EXPECT_EQ(vt::engine().findObjectOfType<VorlAttack>(), nullptr);
    // 10 % a second for 0.65 s.
    EXPECT_NEAR(static_cast<float>(inside.windSpeed), 100.0f * std::pow(1.0f - 0.1f * 0.02f, 32.0f), 1.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(beyond.windSpeed), 100.0f);
}

TEST_F(SkillsTest, ExtraAttackIsReadyAgain34Over15SecondsAfterEachUse) {
    useSinglePlayer();
    VorlUpdate& s = spawnWithSymbol(SymbolType::Fire, 1);
    ASSERT_TRUE(s.skillSymact());
    runSeconds(0.6f);
    ExtraAttackButton* button = extraButton();
    ASSERT_TRUE(button->isFull);
    button->buttonPress();
    EXPECT_FALSE(button->isFull);
    runSeconds(2.1f);
    EXPECT_FALSE(button->isFull);
    runSeconds(0.3f);
    EXPECT_TRUE(button->isFull);
    EXPECT_NE(vt::engine().findObjectOfType<VorlAttack>(), nullptr);  // the projectile
}

TEST_F(SkillsTest, FireProjectileBurnsWhatItTouchesAndSkipsTheGoneAndTheDead) {
    useSinglePlayer();
    VorlUpdate& s = spawnWithSymbol(SymbolType::Fire, 5);
    s.moveDirection = vt::Vector3{1, 0, 0};
    RobotUpdate& near = makeBot(vt::Vector3{1.5f, 0.3f, 0}, 100.0f);
    RobotUpdate& dead = makeBot(vt::Vector3{1.5f, 0.3f, 0.2f}, 100.0f);
    RobotUpdate& gone = makeBot(vt::Vector3{1.5f, 0.3f, -0.2f}, 100.0f);
    ASSERT_TRUE(s.skillSymact());
    runSeconds(0.5f);
    s.ExtraSymbolAttack();
    vt::engine().runFrames(4);
    VorlAttack* fire = vt::engine().findObjectOfType<VorlAttack>();
    ASSERT_NE(fire, nullptr);
    ASSERT_EQ(fire->touching.size(), 3u);
    dead.isGameOver = true;
    vt::engine().destroy(&gone.gameObject());
    const float before = near.windSpeed;
    const float deadBefore = dead.windSpeed;
    vt::engine().runFrames(3);
    EXPECT_EQ(fire->touching.size(), 1u);
    EXPECT_LT(near.windSpeed, before);
    EXPECT_FLOAT_EQ(dead.windSpeed, deadBefore);
}

// The glide's thunder is the aura's own sound. The owner hears it; a peer that missed the start of the
// action (it joined later) has no aura when the extra attack arrives, so it neither hears a thunder nor
// moves the storm, which only its owner glides.
TEST_F(SkillsTest, LightningGlidesAndItsSoundComesOnlyFromALivingAura) {
    struct Thunder {
        std::string saved = std::exchange(AudioFX::thunderA, "thunder");
        ~Thunder() { AudioFX::thunderA = saved; }
    } thunder;
    const auto thunders = [this] { return std::ranges::count(sounds(), std::string("thunder")); };
    useFake();
    VorlUpdate& s = spawnWithSymbol(SymbolType::Lightning, 1);
    s.moveDirection = vt::Vector3{1, 0, 0};
    ASSERT_TRUE(s.skillSymact());
    vt::engine().runFrames(2);
    VorlAttack* aura = s.gameObject().getComponentInChildren<VorlAttack>();
    ASSERT_NE(aura, nullptr);
    AudioFX::soundMuted = false;
    const float x0 = s.transform().position().x;
    s.ExtraSymbolAttack();
    EXPECT_EQ(thunders(), 1);
    EXPECT_TRUE(aura->extraAudio.isPlaying());
    runSeconds(0.3f);
    EXPECT_NEAR(s.transform().position().x - x0, 0.09f * 50.0f, 0.3f);
    std::vector<vt::FakeNetworkRunner::SentRpc> wire;
    for (const auto& sent : fake->sentRpcs)
        if (sent.object == s.networkId()) wire.push_back(sent);
    ASSERT_EQ(wire.size(), 2u);  // the action, the extra attack

    TearDown();
    SetUp();
    useFake();
    AudioFX::soundMuted = false;
    const vt::Vector3 at{10, 0.3f, 10};
    VorlUpdate& theirs = spawnRemote(RemoteState{.position = at, .symType = 5, .symLevel = 1});
    spawnFollowed(vt::Vector3{0.0f, 0.3f, 0.0f});
    const auto deliver = [&](const vt::FakeNetworkRunner::SentRpc& sent) {
        ASSERT_TRUE(fake->injectRpc(theirs.networkId(), sent.behaviour, sent.index, 2, sent.payload));
        vt::engine().runFrames(2);
    };
    deliver(wire[1]);
    EXPECT_EQ(thunders(), 0);
    EXPECT_FALSE(theirs.teleporting);
    EXPECT_NEAR(vt::math::distance(theirs.transform().position(), at), 0.0f, 1e-3f);
    deliver(wire[0]);
    ASSERT_NE(theirs.gameObject().getComponentInChildren<VorlAttack>(), nullptr);
    deliver(wire[1]);
    EXPECT_EQ(thunders(), 1);
}

// ---- charge bars and the handlers ------------------------------------------------------------------------

TEST_F(SkillsTest, BarCapacityFollowsTheLocalStormsWind) {
    const std::pair<float, float> cases[] = {{30, 28.4f}, {100, 48}, {1000, 300}, {1001, 300.08f}, {5000, 620}, {20000, 1000}};
    for (const auto& [wind, capacity] : cases) EXPECT_NEAR(SymactUpdate::capacityFor(wind), capacity, 1e-3f) << wind;
    useSinglePlayer();
    VorlUpdate& s = spawnWithSymbol(SymbolType::Shield, 1);
    s.setWindSpeed(100.0f);
    bar(0)->initSymact(4);
    for (int i = 0; i < 9; ++i) bar(0)->addVal(1.0f);
    EXPECT_FALSE(bar(0)->isFull);
    bar(0)->addVal(1.0f);
    EXPECT_TRUE(bar(0)->isFull);
    EXPECT_EQ(bar(0)->normalColor, *SymactUpdate::barColor(5));
}

TEST_F(SkillsTest, PressingAFullBarStartsTheActionAndMovesTheQueueForward) {
    useSinglePlayer();
    spawnWithSymbol(SymbolType::Wind, 1);
    const auto fill = [&](float a, bool fa, float b, bool fb, float c, bool fc) {
        bar(0)->currentVal = a, bar(0)->isFull = fa;
        bar(1)->currentVal = b, bar(1)->isFull = fb;
        bar(2)->currentVal = c, bar(2)->isFull = fc;
    };
    fill(10, false, 0, false, 0, false);
    clicks().skillSymact(&bar(0)->gameObject());  // not full: nothing
    EXPECT_FLOAT_EQ(bar(0)->currentVal, 10.0f);
    fill(28, true, 28, true, 28, true);
    bar(2)->currentVal = 27;
    bar(2)->isFull = true;
    clicks().skillSymact(&bar(2)->gameObject());
    EXPECT_TRUE(bar(0)->isFull);
    EXPECT_TRUE(bar(1)->isFull);
    EXPECT_FLOAT_EQ(bar(1)->currentVal, 27.0f);
    EXPECT_FALSE(bar(2)->isFull);
    EXPECT_FLOAT_EQ(bar(2)->currentVal, 0.0f);
    // An action that does not start (one runs already) leaves the bars alone.
    clicks().skillSymact(nullptr);
    EXPECT_TRUE(bar(0)->isFull);
}

TEST_F(SkillsTest, HotKeysInTheirOrderAndTheReconnectGuard) {
    const vt::Key expected[] = {vt::Key::Alpha3, vt::Key::Alpha4, vt::Key::Alpha2, vt::Key::Alpha1,
                                vt::Key::E,      vt::Key::Q,      vt::Key::F};
    for (size_t i = 0; i < MainButtonClick::HOT_KEYS.size(); ++i) EXPECT_EQ(MainButtonClick::HOT_KEYS[i].key, expected[i]) << i;
    useSinglePlayer();
    VorlUpdate& s = spawnFollowed();
    setCoins(100);
    vt::Input::pressKey(vt::Key::Alpha3);
    vt::engine().runFrames(1);
    vt::Input::releaseKey(vt::Key::Alpha3);
    EXPECT_TRUE(s.isSkillSprint);
    EXPECT_EQ(coins(), 85);
    manager().needReConnect = true;
    clicks().skillHide();
    clicks().skillMark();
    EXPECT_EQ(coins(), 85);
    EXPECT_FALSE(s.isSkillHide);
    manager().needReConnect = false;
    vt::Input::pressKey(vt::Key::Alpha1);
    vt::engine().runFrames(1);
    EXPECT_EQ(coins(), 83);
}

TEST_F(SkillsTest, SoloSaveStoresTheOwnStormsSpeedOr36) {
    clicks().SetSavedSoloSpeed();
    EXPECT_EQ(vt::prefs().getInt(MainButtonClick::PREF_SOLO_SAVED_WIND, 0), 36);
    useSinglePlayer();
    makeBot(vt::Vector3{5, 0.3f, 0}, 400.0f);  // found first by its tag, but not the player's
    VorlUpdate& s = spawnFollowed();
    s.setWindSpeed(123.9f);
    clicks().SetSavedSoloSpeed();
    EXPECT_EQ(vt::prefs().getInt(MainButtonClick::PREF_SOLO_SAVED_WIND, 0), 123);
}

}  // namespace

namespace {

// Two peers through the procedures as they go on the wire: first this process plays the owner and
// records what its storm sends, then it plays the other peer, which receives exactly those calls.
TEST_F(SkillsTest, SymbolActionHideAndMarkLineOfOnePeerAreSeenAndJudgedOnTheOther) {
    useFake();
    VorlUpdate& owner = spawnWithSymbol(SymbolType::Fire, 2);
    setCoins(100);
    owner.moveDirection = vt::Vector3{1, 0, 0};
    ASSERT_TRUE(owner.skillSymact());
    owner.skillHide();
    for (const vt::Vector3& p : {vt::Vector3{-6, 0.3f, -6}, vt::Vector3{6, 0.3f, -6}, vt::Vector3{6, 0.3f, 6}, vt::Vector3{-6, 0.3f, 6}}) {
        owner.transform().setPosition(p);
        owner.skillMark();
    }
    owner.skillMarkAction();
    const uint32_t id = owner.networkId();
    std::vector<vt::FakeNetworkRunner::SentRpc> wire;
    for (const auto& sent : fake->sentRpcs)
        if (sent.object == id) wire.push_back(sent);
    ASSERT_EQ(wire.size(), 3u);  // symbol action, hide, mark line

    TearDown();
    SetUp();
    useFake();
    VorlUpdate& theirs = spawnRemote(RemoteState{.wind = 600.0f, .position = vt::Vector3{30, 0.3f, 30}, .symType = 4, .symLevel = 2});
    VorlUpdate& mine = spawnFollowed(vt::Vector3{0.0f, 0.3f, 0.0f});
    mine.invulnerable = false;
    mine.setWindSpeed(1200.0f);
    vt::engine().runFrames(1);
    for (const auto& sent : wire) ASSERT_TRUE(fake->injectRpc(theirs.networkId(), sent.behaviour, sent.index, 2, sent.payload));
    EXPECT_TRUE(theirs.isSkillSymact);
    EXPECT_EQ(theirs.symbol.Type, SymbolType::Fire);
    runSeconds(2.0f);
    EXPECT_NE(theirs.symbolBody.get(), nullptr);
    EXPECT_TRUE(theirs.isSkillHide);
    EXPECT_FALSE(theirs.getComponent<vt::MeshRenderer>()->enabled());  // hidden on this screen
    // The line closes around this peer's storm: 600 against 1200 takes f = 1 of it.
    runSeconds(4.0f);
    EXPECT_TRUE(logged("holds Tester"));
    EXPECT_LT(mine.windSpeed, 100.0f);
}

}  // namespace
