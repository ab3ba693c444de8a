// Bots: set-up, hunting and fleeing, growth and fights, large changes, wrap, the boss, death.
#include "storm_fixture.h"

#include <set>

namespace {

// Every test here runs in single player mode. The base fixture is set up first, because
// useSinglePlayer works on the world that it prepares.
class BotTest : public StormFixture {
protected:
    void SetUp() override {
        StormFixture::SetUp();
        useSinglePlayer();
    }
    // Stops the bot's own motion so that a test can place it and compare exact values. It returns
    // the same bot, so it can wrap makeBot in one expression. Hunting can still raise
    // moveSpeedScale again, so tests that need the bot to stay put also set robotSensitivity to 0.
    RobotUpdate& still(RobotUpdate& bot) {
        bot.moveSpeedScale = 0.0f;
        bot.needSlowdown = false;
        return bot;
    }
};

TEST_F(BotTest, SetUp) {
    RobotUpdate& bot = makeBot(vt::Vector3{-10, 0, 3}, 50.0f);
    const std::string name = bot.displayName.get();
    // Two '#' marks plus at least one character between them. This is an ASSERT because front()
    // and back() are undefined on an empty string.
    ASSERT_GE(name.size(), 3u);
    EXPECT_EQ(name.front(), '#');
    EXPECT_EQ(name.back(), '#');
    const int order = bot.gameObject().getComponent<vt::MeshRenderer>()->sortingOrder;
    EXPECT_GE(order, 1000);
    EXPECT_LE(order, 1999);
    EXPECT_EQ(bot.gameObject().getComponent<vt::MeshRenderer>()->texture, "vor_1");
    EXPECT_GE(bot.robotSensitivity, 5.0f);
    EXPECT_LE(bot.robotSensitivity, 12.0f);
    EXPECT_TRUE(bot.isFighting.get());
    EXPECT_TRUE(bot.spawned);
    EXPECT_EQ(manager().countObjRobot, 1);
    EXPECT_EQ(bot.transform().parent(), &vt::engine().find("/earth_west")->transform());
    ASSERT_EQ(manager().vorlList.size(), 1u);
}

TEST_F(BotTest, SetUpDrawsCoverTheirWholeRanges) {
    // Stated ranges are covered end to end: sorting orders 1000 to 1999, every one of the 36 names.
    int lo = 1 << 30, hi = -1;
    std::set<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        RobotUpdate& bot = makeBot(vt::Vector3{50, 0, 30}, 50.0f);
        const int order = bot.gameObject().getComponent<vt::MeshRenderer>()->sortingOrder;
        lo = std::min(lo, order);
        hi = std::max(hi, order);
        names.insert(bot.displayName.get());
        // Immediate destruction keeps one bot alive at a time; otherwise 3000 of them would pile
        // up in the scene and in the manager's list.
        vt::engine().destroyImmediate(&bot.gameObject());
    }
    EXPECT_EQ(lo, 1000);
    EXPECT_EQ(hi, 1999);
    EXPECT_EQ(names.size(), 36u);
}

// Each row places one bot on the x axis and runs a single frame. A direction of -1 points at the
// player and +1 points away from it. The bot must be strictly stronger to hunt, so equal speeds
// count as weaker.
TEST_F(BotTest, HuntsStrongerFleesWeakerAndIgnoresHiddenPlayers) {
    struct Case {
        const char* name;
        float bot, player;
        float distance;
        bool playerHides, playerSymact;
        // isHunting means that the bot reacts to the player at all: it is true for the fleeing
        // rows too.
        bool hunting;
        float dirX;  // expected x of the direction; 0 keeps the start direction (0, 0, 1)
    };
    const Case cases[] = {
        {"stronger bot hunts", 150, 100, 3, false, false, true, -1},
        {"weaker bot flees", 80, 100, 3, false, false, true, 1},
        {"equal bot flees", 100, 100, 3, false, false, true, 1},
        {"symbol action makes every bot flee", 150, 100, 3, false, true, true, 1},
        {"a hiding player is neither hunted nor fled", 150, 100, 3, true, false, false, 0},
        {"out of reach", 150, 100, 5.5f, false, false, false, 0},
        {"close range keeps its course but hunts", 150, 100, 1.2f, false, false, true, 0},
    };
    VorlUpdate& player = spawnLocal();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.setWindSpeed(c.player);
        player.isSkillHide = c.playerHides;
        player.isSkillSymact = c.playerSymact;
        RobotUpdate& bot = still(makeBot(vt::Vector3{c.distance, 0, 0}, c.bot));
        // The set-up draws a sensitivity from 5 to 12. Pinning it to 5 puts the row at distance
        // 5.5 out of reach; a higher draw could bring it within reach.
        bot.robotSensitivity = 5.0f;
        bot.moveDirection = vt::Vector3{0, 0, 1};
        vt::engine().runFrames(1);
        EXPECT_EQ(bot.isHunting, c.hunting);
        EXPECT_NEAR(bot.moveDirection.x, c.dirX, 1e-5);
        // An x of 0 alone would also fit a zeroed direction, so z must still hold the 1 it started
        // with.
        if (c.dirX == 0) {
            EXPECT_FLOAT_EQ(bot.moveDirection.z, 1.0f);
        }
        if (c.hunting) {
            // still() left the scale at 0, so a value from 0.2 to 0.8 shows that this frame chose
            // a new speed for the chase or the flight.
            EXPECT_GE(bot.moveSpeedScale, 0.2f);
            EXPECT_LE(bot.moveSpeedScale, 0.8f);
        }
        vt::engine().destroy(&bot.gameObject());
        vt::engine().runFrames(1);
    }
}

// Measures the wind change of one frame of contact. A bot gains the same 0.0138 from a cloud at 50
// as at 500, whereas the player's own storm gains more when small. Land at 300 costs a bot 0.0125,
// a sixth of the 0.075 that the player's storm loses there.
TEST_F(BotTest, GrowsOnCloudsShrinksOnLandAndFights) {
    VorlUpdate& player = spawnLocal(vt::Vector3{0, 0, -20});
    struct Case {
        const char* name;
        float wind;
        const char* tag;  // what it touches; nullptr: the player's storm
        float playerWind;
        float perFrame;
    };
    const Case cases[] = {
        {"cloud at 500", 500, "TAG_CLOUD", 0, 0.0138f},
        {"cloud at 50", 50, "TAG_CLOUD", 0, 0.0138f},
        {"land", 300, "TAG_LAND", 0, -0.0125f},
        {"stronger than the player", 150, nullptr, 100, 0.1f},
        {"weaker than the player", 100, nullptr, 150, -0.1f},
        {"as strong as the player", 120, nullptr, 120, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vt::Vector3 at{40, 0, 10};
        vt::GameObject* thing = nullptr;
        if (c.tag) {
            thing = &touchable(c.tag, at);
        } else {
            // An offset of 0.05 makes the two storms overlap without sharing the exact same
            // position.
            player.transform().setPosition(at + vt::Vector3{0.05f, 0, 0});
            player.setWindSpeed(c.playerWind);
        }
        RobotUpdate& bot = still(makeBot(at, c.wind));
        // With no reach the bot neither hunts nor flees, so it stays in contact with what it
        // touches.
        bot.robotSensitivity = 0.0f;
        vt::engine().runFrames(3);
        ASSERT_EQ(bot.objList.size(), 1u);
        // The three frames that registered the contact have already changed the speeds. Both are
        // put back so that the next frame is measured from the table's values.
        bot.setWindSpeed(c.wind);
        if (!c.tag) player.setWindSpeed(c.playerWind);
        vt::engine().runFrames(1);
        EXPECT_NEAR(bot.windSpeed - c.wind, c.perFrame, 2e-4);
        vt::engine().destroy(&bot.gameObject());
        if (thing) vt::engine().destroy(thing);
        // The player's storm goes back out of the way, or it would also touch the next row's bot
        // and objList would hold two entries.
        player.transform().setPosition(vt::Vector3{0, 0, -20});
        vt::engine().runFrames(2);
    }
}

// The pending change is worked off by one step of 10 per frame, and a remainder smaller than 10
// still costs a full step. Here -37 becomes -27, -17, -7 and then nothing, so 200 falls to 160 and
// not to 163.
TEST_F(BotTest, LargeChangesComeInWholeStepsOfTen) {
    RobotUpdate& bot = still(makeBot(vt::Vector3{50, 0, 30}, 200.0f));
    bot.addWindSpeedBigVal = -37.0f;
    vt::engine().runFrames(3);
    EXPECT_FLOAT_EQ(bot.windSpeed, 170.0f);
    vt::engine().runFrames(1);
    EXPECT_FLOAT_EQ(bot.windSpeed, 160.0f);
    // Further frames must leave the speed alone: the 3 taken in excess are neither given back nor
    // carried on.
    vt::engine().runFrames(5);
    EXPECT_FLOAT_EQ(bot.windSpeed, 160.0f);
}

// Crossing the edge at local x 100 shifts the bot by the full width of 200, so 100.3 becomes
// -99.7, and the parent must switch in that same frame. The z axis does not wrap: 55 is held at
// the limit of 40.
TEST_F(BotTest, WrapsToTheOtherSideAndChangesCopyInTheSameFrame) {
    RobotUpdate& bot = still(makeBot(vt::Vector3{60, 0, 0}, 50.0f));
    // The start under earth_east has to be certain, or the later check for earth_west would not
    // prove a change.
    ASSERT_EQ(bot.transform().parent(), &vt::engine().find("/earth_east")->transform());
    bot.transform().setLocalPosition(vt::Vector3{100.3f, 0, 0});
    vt::engine().runFrames(1);
    EXPECT_NEAR(bot.transform().localPosition().x, -99.7f, 1e-4);
    EXPECT_EQ(bot.transform().parent(), &vt::engine().find("/earth_west")->transform());
    bot.transform().setLocalPosition(vt::Vector3{-1, 0, 55});
    vt::engine().runFrames(1);
    EXPECT_FLOAT_EQ(bot.transform().localPosition().z, 40.0f);
}

// The boss escapes the 5000 cap, and its size keeps following the curve: at 6200 it is 1.6 + 6000
// / 4800 * 5.4 = 8.35. Its speeds stay at the values that an ordinary storm reaches at 5000, even
// when its wind drops to 400.
TEST_F(BotTest, TheBossGrowsPastTheCapAtItsSlowest) {
    RobotUpdate& boss = makeBot(vt::Vector3{50, 0, 30}, 100.0f);
    boss.isBigBoss = true;
    boss.setWindSpeed(6200.0f);
    EXPECT_FLOAT_EQ(boss.windSpeed, 6200.0f);
    EXPECT_FLOAT_EQ(boss.moveSpeed, 0.96f);
    EXPECT_FLOAT_EQ(boss.rotateSpeed, 5.0f);
    EXPECT_NEAR(boss.transform().localScale().x, 1.6f + 6000.0f / 4800.0f * 5.4f, 1e-3);
    boss.setWindSpeed(400.0f);
    EXPECT_FLOAT_EQ(boss.moveSpeed, 0.96f);
    RobotUpdate& bot = makeBot(vt::Vector3{-50, 0, 30}, 100.0f);
    bot.setWindSpeed(6200.0f);
    EXPECT_FLOAT_EQ(bot.windSpeed, 5000.0f);
    bot.setWindSpeed(400.0f);
    // An ordinary bot follows the curve back down: 2.4 - 200 / 4800 * 1.44 = 2.34.
    EXPECT_NEAR(bot.moveSpeed, 2.4f - 200.0f / 4800.0f * 1.44f, 1e-5);
}

TEST_F(BotTest, DiesAt25AndIsGoneASecondLater) {
    RobotUpdate& bot = makeBot(vt::Vector3{5, 0, 5}, 100.0f);
    ASSERT_EQ(manager().countObjRobot, 1);
    // The reference turns false once the object is destroyed, so it can be tested after the bot is
    // gone, when using bot itself would be invalid.
    vt::Ref<vt::GameObject> ref(&bot.gameObject());
    // 100 - 80 leaves 20, below the limit of 25. The bot is over and invisible at once, but its
    // object lives on for about 60 frames, which the checks after 55 and 65 frames enclose.
    bot.addWindSpeed(-80.0f);
    EXPECT_TRUE(bot.isGameOver);
    EXPECT_FALSE(bot.gameObject().getComponent<vt::MeshRenderer>()->enabled());
    vt::engine().runFrames(55);
    EXPECT_TRUE(ref);
    vt::engine().runFrames(10);
    EXPECT_FALSE(ref);
    EXPECT_EQ(manager().countObjRobot, 0);
    EXPECT_TRUE(manager().vorlList.empty());
}

TEST_F(BotTest, HidesBeyondViewDistance) {
    spawnLocal();
    // 35 lies beyond the normal view distance of 30, and the later position at 10 lies well within
    // it. Hiding switches off the mesh and the label but keeps the bot alive, so it can come back.
    RobotUpdate& bot = still(makeBot(vt::Vector3{35, 0, 0}, 100.0f));
    bot.robotSensitivity = 0.0f;
    vt::engine().runFrames(3);
    EXPECT_TRUE(bot.isFarFromMe);
    EXPECT_FALSE(bot.gameObject().getComponent<vt::MeshRenderer>()->enabled());
    EXPECT_FALSE(bot.labelName->activeSelf());
    bot.transform().setPosition(vt::Vector3{10, 0, 0});
    vt::engine().runFrames(3);
    EXPECT_FALSE(bot.isFarFromMe);
    EXPECT_TRUE(bot.gameObject().getComponent<vt::MeshRenderer>()->enabled());
    EXPECT_TRUE(bot.labelName->activeSelf());
}

}  // namespace
