// Wear, breaking and points of the scenery; coins, drops and clouds; ground copies and wrapping.
#include <cmath>

#include "match/world_fixture.h"

namespace {

using vt::Vector3;

// The tests build their own small world: an emptied match, one or two objects under test, and
// unspawned storms placed on or near them. Apart from the second-entry test, which calls the
// drop's handler itself, contacts come from running frames until a physics step sees the overlap.
class WorldObjectsTest : public WorldFixture {
protected:
    // A Party match (no bots, no missiles) emptied of its world objects, with the top-up switched off.
    MainManager& emptyMatch(std::shared_ptr<vt::NetworkRunner> runner = nullptr) {
        if (!runner) {
            auto fake = std::make_shared<vt::FakeNetworkRunner>();
            fake->connected = true;
            runner = fake;
        }
        MainManager& m = loadIn(VorlMode::Party, runner);
        // The scene's own objects have to exist before they can be cleared, and a destroyed object
        // goes when a frame runs, so there is one frame before the loop and one after.
        vt::engine().runFrames(1);
        for (WorldObject* o : all<WorldObject>()) vt::engine().destroy(&o->gameObject());
        vt::engine().runFrames(1);
        m.MAX_STUFF_SEA = m.MAX_DROP = m.MAX_MYCLOUDS = m.MAX_CITY = m.MAX_CLOUDS = 0;
        // Zeroed last, so that the cleared scene leaves nothing in the counters and tests can
        // expect exact numbers, such as 1 after making one coin.
        m.countObjStuff = m.countObjDrop = m.countObjMycloud = m.countObjCityBlock = m.countObjCoin = 0;
        return m;
    }

    template <class T>
    T& make(const std::string& path, Vector3 at) {
        vt::GameObject* object = vt::engine().instantiate(path, at, vt::math::IDENTITY);
        EXPECT_NE(object, nullptr) << path;
        return *object->getComponent<T>();
    }

    // Runs frames until the destructible's touch list is filled (the contact comes in a fixed step).
    void untilTouched(Destructible& d) {
        // Four frames are the bound, so a missing contact fails here instead of looping for ever.
        // By the time the list is filled the storm may already have worn the object, so callers
        // read the life after this.
        for (int i = 0; i < 4 && d.vorlList.empty(); ++i) vt::engine().runFrames(1);
        ASSERT_FALSE(d.vorlList.empty());
    }
};

TEST_F(WorldObjectsTest, WearPerFrameByKindWindAndProperty) {
    struct Case {
        const char* path;
        float wind;
        float propertyZ;
        float wear;
    };
    // The property factor for city objects is 1 + z: the last row is 120 / 800 = 0.15, times 1.5
    // at z 0.5, which is 0.225.
    const Case cases[] = {
        {"pre_city_block", 30.0f, 0.0f, 0.0375f},  // w / 800
        {"pre_city_block", 30.0f, 1.0f, 0.075f},   // twice with z at 1
        {"pre_city_tree", 30.0f, 0.0f, 0.075f},    // w / 400
        {"pre_stuff", 30.0f, 1.0f, 0.1f},          // w / 300, no property factor
        {"pre_city_block", 120.0f, 0.5f, 0.225f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case builds and drops a whole match, so that storms and objects of the case before
        // cannot add their wear.
        SetUp();
        MainManager& m = emptyMatch();
        vt::GameObject* object = vt::engine().instantiate(c.path, Vector3{50.0f, 0.0f, 30.0f}, vt::math::IDENTITY);
        auto* d = object->getComponent<Destructible>();
        VorlUpdate& storm = makeStorm("storm", object->transform().position(), c.wind, 0.3f);
        storm.setVorlProperty(Vector3{0.0f, 0.0f, c.propertyZ});
        makeLocal(m, storm);
        untilTouched(*d);
        // Read after the contact, because the frames until then may already have worn it; the
        // difference then covers exactly one frame.
        const float before = d->stuffLife;
        vt::engine().runFrames(1);
        EXPECT_NEAR(before - d->stuffLife, c.wear, 1e-4f);
        TearDown();
    }
}

TEST_F(WorldObjectsTest, SeaObjectWearsOnlyWhileTheRunnerRuns) {
    auto runner = std::make_shared<vt::FakeNetworkRunner>();
    runner->connected = true;
    emptyMatch(runner);
    auto& sea = make<StuffUpdate>("pre_stuff", Vector3{-80.0f, 0.1f, 0.0f});
    makeStorm("storm", Vector3{-80.0f, 0.1f, 0.0f}, 90.0f);
    untilTouched(sea);
    // Stopped after the touch is established, so an unchanged life cannot come from a missing
    // contact. With the runner on, ten frames at 90 / 300 would take 3.0.
    runner->running = false;
    const float before = sea.stuffLife;
    vt::engine().runFrames(10);
    EXPECT_EQ(sea.stuffLife, before);
}

TEST_F(WorldObjectsTest, TheStrongestTouchingStormTakesThePointsOnlyWhenItIsTheLocalOne) {
    struct Case {
        float localWind;
        float otherWind;
        bool paid;
    };
    // The winds add up to 160 in both cases, so the total wear is the same and what differs is
    // which storm is the stronger.
    for (const Case c : {Case{100.0f, 60.0f, true}, Case{60.0f, 100.0f, false}}) {
        SCOPED_TRACE(c.localWind);
        SetUp();
        MainManager& m = emptyMatch();
        auto& block = make<CityBlockUpdate>("pre_city_block", Vector3{0.0f, 0.0f, 16.0f});
        VorlUpdate& mine = makeStorm("mine", block.transform().position(), c.localWind, 0.3f);
        makeStorm("other", block.transform().position(), c.otherWind, 0.3f);
        makeLocal(m, mine);
        untilTouched(block);
        const int points = block.points();
        EXPECT_GE(points, 14);
        EXPECT_LE(points, 48);
        const int scoreBefore = m.scoreNum;
        const int blocksBefore = m.countObjCityBlock;
        // Both wear it: 160 mph / 800 a frame.
        const int frames = static_cast<int>(std::ceil(block.stuffLife / (160.0f / 800.0f))) + 1;
        // A life of 10 at 0.2 a frame would need 50 frames; the line above gives 51 and 52 are
        // run, which leaves room for rounding.
        vt::engine().runFrames(frames + 1);
        ASSERT_TRUE(block.updateFinish);
        // The counter drops at the break, while the object itself stays for another second.
        EXPECT_EQ(m.countObjCityBlock, blocksBefore - 1);
        EXPECT_EQ(m.scoreNum - scoreBefore, c.paid ? points : 0);
        bool labelled = false;
        const std::string amount = std::to_string(points);
        for (auto* label : all<LabelScoreUpdate>())
            if (label->getComponent<vt::Text>()->text == "+" + amount) labelled = true;
        EXPECT_EQ(labelled, c.paid);
        // The block goes 1 s after its break.
        vt::engine().runFrames(62);
        EXPECT_EQ(live<CityBlockUpdate>(), 0);
        TearDown();
    }
}

TEST_F(WorldObjectsTest, HiddenBlocksStopWearingWhileHiddenSeaObjectsGoOn) {
    MainManager& m = emptyMatch();
    auto& block = make<CityBlockUpdate>("pre_city_block", Vector3{0.0f, 0.0f, 16.0f});
    auto& sea = make<StuffUpdate>("pre_stuff", Vector3{-15.0f, 0.1f, 0.0f});
    // In view of both while the bots enter them.
    VorlUpdate& mine = makeStorm("mine", Vector3{-7.5f, 0.3f, 8.0f}, 30.0f, 0.1f);
    // The local storm is the point that hiding is measured from. Here it is about 11 units from
    // both objects, within the 30 the fixture sets; at its next place it is more than 75 from
    // both.
    makeLocal(m, mine);
    makeStorm("bot-a", Vector3{0.0f, -0.3f, 16.0f}, 200.0f, 0.3f);
    makeStorm("bot-b", Vector3{-15.0f, 0.1f, 0.0f}, 200.0f);
    untilTouched(sea);
    untilTouched(block);
    // Far from both: hidden at the next physics step.
    mine.transform().setPosition(Vector3{60.0f, 0.3f, -30.0f});
    vt::engine().runFrames(3);
    EXPECT_TRUE(block.isFarFromMe);
    EXPECT_TRUE(sea.isFarFromMe);
    EXPECT_FALSE(block.getComponent<vt::MeshRenderer>()->enabled());
    EXPECT_FALSE(sea.getComponent<vt::BoxCollider>()->enabled());
    // Read once both are hidden. Over 30 frames the sea object loses 30 x 200 / 300 = 20 although
    // its collider is off, so its touch list must outlast the hiding; a block still wearing would
    // lose 30 x 200 / 800 = 7.5.
    const float blockLife = block.stuffLife;
    const float seaLife = sea.stuffLife;
    vt::engine().runFrames(30);
    EXPECT_EQ(block.stuffLife, blockLife);
    EXPECT_NEAR(seaLife - sea.stuffLife, 30 * 200.0f / 300.0f, 0.01f);
    // Back in view: shown again at the next physics step.
    mine.transform().setPosition(Vector3{5.0f, 0.3f, 16.0f});
    vt::engine().runFrames(2);
    EXPECT_FALSE(block.isFarFromMe);
    EXPECT_TRUE(block.getComponent<vt::MeshRenderer>()->enabled());
}

TEST_F(WorldObjectsTest, ObjectsJoinTheGroundCopyBySignAndMoveWithIt) {
    MainManager& m = emptyMatch();
    auto& west = make<CityBlockUpdate>("pre_city_block", Vector3{-50.0f, 0.0f, 10.0f});
    auto& east = make<CityBlockUpdate>("pre_city_block", Vector3{50.0f, 0.0f, 10.0f});
    vt::engine().runFrames(1);
    EXPECT_EQ(west.transform().parent(), &m.earthWest->transform());
    EXPECT_EQ(east.transform().parent(), &m.earthEast->transform());
    // Moving the copy must carry the object along: its local x stays -50 and its world x becomes
    // 200 - 50 = 150.
    m.earthWest->transform().setPosition(Vector3{200.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(west.transform().localPosition().x, -50.0f);
    EXPECT_FLOAT_EQ(west.transform().position().x, 150.0f);
}

TEST_F(WorldObjectsTest, MovingDropWrapsAtTheEdgeAndChangesCopy) {
    MainManager& m = emptyMatch();
    auto& drop = make<DropUpdate>("pre_drop", Vector3{0.0f});
    vt::engine().runFrames(1);
    // The drawn direction is random, so it is set by hand to drive the drop toward greater x. From
    // 99.99 a single frame's step passes the edge at 100, and the drop is put at exactly -100,
    // without the rest of the step added.
    drop.moveDirection = Vector3{1.0f, 0.0f, 0.0f};
    drop.transform().setParent(&m.earthEast->transform(), false);
    drop.transform().setLocalPosition(Vector3{99.99f, 0.1f, 39.0f});
    drop.initPosX = 99.99f;
    vt::engine().runFrames(1);
    EXPECT_FLOAT_EQ(drop.transform().localPosition().x, -100.0f);  // no overshoot kept
    EXPECT_EQ(drop.transform().parent(), &m.earthWest->transform());
    EXPECT_FLOAT_EQ(drop.initPosX, -100.0f);
}

TEST_F(WorldObjectsTest, DrawsWithoutADecimalPointAreWholeNumbers) {
    emptyMatch();
    vt::engine().build([&] {
        for (int i = 0; i < 60; ++i) {
            vt::engine().instantiate("pre_drop");
            vt::engine().instantiate("pre_mycloud_" + std::to_string(1 + i % 6));
        }
    });
    vt::engine().runFrames(1);
    for (auto* drop : all<DropUpdate>()) {
        // A draw between the whole numbers -1 and 1 leaves out its upper end, so +1 must not
        // appear. The scale below is drawn with fractions and may fall anywhere from 0.1 to 0.5.
        for (float c : {drop->moveDirection.x, drop->moveDirection.z}) EXPECT_TRUE(c == -1.0f || c == 0.0f) << c;
        EXPECT_GE(drop->randomScale.x, 0.1f);
        EXPECT_LE(drop->randomScale.x, 0.5f);
    }
    // A factor stuck at one value would pass the range check, so the two flags ask for draws from
    // both 2 to 7 and 8 to 15 among the ten clouds of kind 1.
    bool sawLow = false, sawHigh = false;
    for (auto* cloud : all<MycloudUpdate>()) {
        // Cloud 1's template scale is 1: the target's x is the whole-number factor 2..15.
        if (cloud->gameObject().name() != "pre_mycloud_1") continue;
        const float f = cloud->randScale.x;
        EXPECT_EQ(f, std::floor(f));
        EXPECT_GE(f, 2.0f);
        EXPECT_LE(f, 15.0f);
        sawLow = sawLow || f < 8.0f;
        sawHigh = sawHigh || f >= 8.0f;
    }
    EXPECT_TRUE(sawLow && sawHigh);
    // A networked cloud's factor Random(5, 6) is always 5, applied at once.
    auto* cloud = vt::engine().instantiate("pre_cloud_2")->getComponent<CloudUpdate>();
    const Vector3 templateScale = cloud->transform().localScale();
    vt::engine().runFrames(1);
    EXPECT_FLOAT_EQ(cloud->transform().localScale().x, templateScale.x * 5.0f);
    EXPECT_FLOAT_EQ(cloud->transform().localScale().z, templateScale.z * 5.0f);
}

// ---- coins -------------------------------------------------------------------------------------------

TEST_F(WorldObjectsTest, CoinTouchedByABotHidesForTwoSecondsAndComesBackElsewhere) {
    MainManager& m = emptyMatch();
    auto& coin = make<CoinUpdate>("pre_coin", Vector3{-70.0f, 0.3f, -30.0f});
    vt::engine().runFrames(1);
    ASSERT_EQ(m.countObjCoin, 1);
    EXPECT_TRUE(coin.coinValue == 2 || coin.coinValue == 10);
    const int coinsBefore = m.coinNum();
    makeStorm("bot", coin.transform().position(), 50.0f);
    vt::engine().runFrames(2);
    EXPECT_EQ(m.countObjCoin, 0);
    EXPECT_FALSE(coin.getComponent<vt::MeshRenderer>()->enabled());
    // With these, 112 frames have run since the bot came, short of the 120 that make two seconds;
    // the next 14 make 126, past them.
    vt::engine().runFrames(110);
    EXPECT_EQ(m.countObjCoin, 0);  // still hidden shortly before 2 s
    vt::engine().runFrames(14);
    EXPECT_EQ(m.countObjCoin, 1);
    EXPECT_TRUE(coin.getComponent<vt::MeshRenderer>()->enabled());
    EXPECT_NE(coin.transform().position(), Vector3(-70.0f, 0.3f, -30.0f));
    EXPECT_EQ(m.coinNum(), coinsBefore);  // nobody paid on this client
}

TEST_F(WorldObjectsTest, LocalStormIsPaidWhileTheCoinIsHiddenAndEveryEntryRestartsTheReappearance) {
    MainManager& m = emptyMatch();
    auto& coin = make<CoinUpdate>("pre_coin", Vector3{-70.0f, 0.3f, -30.0f});
    vt::engine().runFrames(1);
    const int value = coin.coinValue;
    const int coinsBefore = m.coinNum();
    makeStorm("bot", coin.transform().position(), 50.0f, 0.2f);
    vt::engine().runFrames(2);
    ASSERT_EQ(m.countObjCoin, 0);
    // Hidden; the local storm enters it a second later and is paid.
    vt::engine().runFrames(60);
    // Made local before a frame runs, so the entry already finds it as mineVorl. The hidden coin
    // still takes entries and pays twice its value: 20 for a coin of 10.
    VorlUpdate& mine = makeStorm("mine", coin.transform().position(), 40.0f, 0.2f);
    makeLocal(m, mine);
    vt::engine().runFrames(2);
    EXPECT_EQ(m.coinNum(), coinsBefore + 2 * value);
    EXPECT_TRUE(coin.pickedUp);
    EXPECT_EQ(m.countObjCoin, -1);  // one dip per entry
    // The two entries took the counter from 1 to 0 and then to -1. Two reappearances add one each,
    // so it ends at 1, and the coin pays nothing more.
    vt::engine().runFrames(200);
    EXPECT_EQ(m.countObjCoin, 1);  // both reappearances ran
    EXPECT_FALSE(coin.pickedUp);
    EXPECT_EQ(m.coinNum(), coinsBefore + 2 * value);
}

// ---- drops -------------------------------------------------------------------------------------------

TEST_F(WorldObjectsTest, DropOnAFullAxisAddsWindElseRaisesTheProperty) {
    struct Case {
        float axisValue;
        bool addsWind;
    };
    // An axis is full at exactly 1: 0.999 still leaves room to raise it.
    for (const Case c : {Case{1.0f, true}, Case{0.999f, false}}) {
        SCOPED_TRACE(c.axisValue);
        SetUp();
        MainManager& m = emptyMatch();
        auto& drop = make<DropUpdate>("pre_drop", Vector3{0.0f});
        vt::engine().runFrames(1);
        drop.moveDirection = Vector3{0.0f};
        auto& mine = makeStorm<ProbeStorm>("mine", drop.transform().position(), 40.0f, 0.6f);
        Vector3 p{0.0f};
        // dropKind picks the axis and the others stay 0: kind 2 with 1.0 gives (0, 0, 1).
        // ProbeStorm records the wind call instead of changing its speed.
        p[drop.dropKind] = c.axisValue;
        mine.setVorlProperty(p);
        makeLocal(m, mine);
        const int score = m.scoreNum;
        const float dropScale = drop.randomScale.x;  // the taken drop is destroyed
        vt::engine().runFrames(3);
        EXPECT_EQ(m.scoreNum, score + 1);
        EXPECT_EQ(mine.windCalls, c.addsWind ? 1 : 0);
        if (c.addsWind) {
            EXPECT_FLOAT_EQ(mine.windAdded, dropScale);
        }
        EXPECT_EQ(m.countObjDrop, 0);
        TearDown();
    }
}

TEST_F(WorldObjectsTest, DropTakenByTwoStormsInOneStepIsTakenOnce) {
    MainManager& m = emptyMatch();
    auto& drop = make<DropUpdate>("pre_drop", Vector3{0.0f});
    vt::engine().runFrames(1);
    drop.moveDirection = Vector3{0.0f};
    ASSERT_EQ(m.countObjDrop, 1);
    const Vector3 at = drop.transform().position();
    // Both arrive before the same physics step.
    auto& mine = makeStorm<ProbeStorm>("mine", at, 40.0f, 0.6f);
    auto& other = makeStorm<ProbeStorm>("other", at, 40.0f, 0.6f);
    // All three axes are full, so a take shows as a wind call whichever kind the drop is, and two
    // takes would give two calls.
    mine.setVorlProperty(Vector3{1.0f});
    other.setVorlProperty(Vector3{1.0f});
    makeLocal(m, mine);
    const int score = m.scoreNum;
    vt::engine().runFrames(3);
    EXPECT_EQ(m.countObjDrop, 0);
    // Which storm comes first is left open, so the test asks for at most one point and at most one
    // wind call between them.
    EXPECT_LE(m.scoreNum - score, 1);
    EXPECT_LE(mine.windCalls + other.windCalls, 1);
    EXPECT_EQ(live<DropUpdate>(), 0);
}

// The drop's own guard, apart from the engine's: two entries reach it before its destroy takes effect.
struct OpenDrop : DropUpdate {
    using DropUpdate::onTriggerEnter;
};

TEST_F(WorldObjectsTest, SecondEntryBeforeTheDropIsGoneTakesNothing) {
    MainManager& m = emptyMatch();
    OpenDrop* drop = nullptr;
    // Built from parts, because the test needs its own type, the one that opens onTriggerEnter, on
    // the object instead of what a template carries.
    vt::engine().build([&] {
        vt::GameObject& object = vt::engine().createObject("drop");
        object.addComponent<vt::MeshRenderer>();
        object.addComponent<vt::SphereCollider>();
        drop = &object.addComponent<OpenDrop>();
    });
    vt::engine().runFrames(1);
    ASSERT_EQ(m.countObjDrop, 1);
    // The storms stand in far corners with small colliders, so physics makes no entry and the
    // three direct calls below are the ones that count.
    auto& mine = makeStorm<ProbeStorm>("mine", Vector3{90.0f, 0.3f, -39.0f}, 40.0f, 0.1f);
    auto& other = makeStorm<ProbeStorm>("other", Vector3{-90.0f, 0.3f, -39.0f}, 40.0f, 0.1f);
    Vector3 full{0.0f};
    full[drop->dropKind] = 1.0f;
    mine.setVorlProperty(full);
    makeLocal(m, mine);
    const int score = m.scoreNum;
    // No frame runs between the calls, so the destroy asked for by the first has not taken effect.
    // The same storm and then another enter in vain; a drop that counted each entry would leave
    // the counter at -2.
    drop->onTriggerEnter(*mine.getComponent<vt::Collider>());
    drop->onTriggerEnter(*mine.getComponent<vt::Collider>());
    drop->onTriggerEnter(*other.getComponent<vt::Collider>());
    EXPECT_EQ(m.countObjDrop, 0);
    EXPECT_EQ(m.scoreNum, score + 1);
    EXPECT_EQ(mine.windCalls, 1);
    EXPECT_EQ(other.windCalls, 0);
}

// ---- clouds ------------------------------------------------------------------------------------------

TEST_F(WorldObjectsTest, TwoStormsEatALocalCloudTwiceAsFastAndPullItBetweenThem) {
    MainManager& m = emptyMatch();
    auto& cloud = make<MycloudUpdate>("pre_mycloud_1", Vector3{0.0f});
    vt::engine().runFrames(1);
    // The drawn target is replaced by a large one, so the cloud has scale to lose. The wait lets
    // it finish growing, which would otherwise blur the shrinking measured below.
    cloud.randScale = Vector3{12.0f, 1.0f, 12.0f};
    while (!cloud.cloudReady) vt::engine().runFrames(1);
    const Vector3 c = cloud.transform().position();
    makeStorm("a", c + Vector3{-1.0f, 0.0f, 0.0f}, 50.0f, 0.2f);
    // The x offsets of -1 and 1 cancel, so the pull shows in z alone.
    makeStorm("b", c + Vector3{1.0f, 0.0f, 2.0f}, 50.0f, 0.2f);
    for (int i = 0; i < 4 && cloud.vorlList.size() < 2; ++i) vt::engine().runFrames(1);
    ASSERT_EQ(cloud.vorlList.size(), 2u);
    const float before = cloud.transform().localScale().x;
    // One frame with both storms listed: each takes 0.0032 of the scale, together 0.0064.
    vt::engine().runFrames(1);
    EXPECT_NEAR(before - cloud.transform().localScale().x, 2.0f * 0.0032f, 1e-5f);
    EXPECT_GT(cloud.transform().position().z, c.z);  // toward the midpoint (c.x, c.z + 1)
    (void)m;
}

TEST_F(WorldObjectsTest, LocalCloudWithATargetBelowOneVanishesOnTheFirstTouch) {
    MainManager& m = emptyMatch();
    auto& cloud = make<MycloudUpdate>("pre_mycloud_1", Vector3{0.0f});
    vt::engine().runFrames(1);
    cloud.randScale = Vector3{0.9f, 1.0f, 0.9f};
    while (!cloud.cloudReady) vt::engine().runFrames(1);
    EXPECT_EQ(m.countObjMycloud, 1);
    makeStorm("a", cloud.transform().position(), 50.0f, 0.3f);
    for (int i = 0; i < 4 && !cloud.needDestroy; ++i) vt::engine().runFrames(1);
    EXPECT_TRUE(cloud.needDestroy);
    // needDestroy is already set by the touch; the object and its place in the counter have to be
    // gone by the end of these 200 frames.
    vt::engine().runFrames(200);
    EXPECT_EQ(m.countObjMycloud, 0);
    EXPECT_EQ(live<MycloudUpdate>(), 0);
}

}  // namespace
