// Symbol table, size curve, cloud growth, land loss and fights of the own storm, frame by frame.
#include "storm_fixture.h"

#include "storm/symbol.h"

namespace {

TEST(SymbolTable, RowsAndEdges) {
    struct Case {
        SymbolType type;
        int level;
        // Usually the type passed in, even when the level or the type is outside the table. Fire
        // at level 0 is the exception here: it turns into None.
        SymbolType expectType;
        float moveSpeed, damageResistance, slow, rotate, life, landResist, scale;
    };
    const Case cases[] = {
        {SymbolType::Shield, 5, SymbolType::Shield, 1.5f, 0.9f, 0.15f, 3.0f, 15.0f, 0.0f, 0.0f},
        {SymbolType::Fire, 1, SymbolType::Fire, 0.8f, 0.0f, 1.0f, 1.5f, 10.0f, 0.0f, 1.0f},
        {SymbolType::Wind, 3, SymbolType::Wind, 1.18f, 0.0f, 1.0f, 2.0f, 11.0f, 0.0f, 1.4f},
        {SymbolType::Lightning, 4, SymbolType::Lightning, 1.4f, 0.2f, 0.8f, 2.5f, 13.0f, 0.0f, 0.0f},
        // Out-of-table levels keep the defaults; Earth still resists land.
        {SymbolType::Earth, 6, SymbolType::Earth, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
        {SymbolType::None, 3, SymbolType::None, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
        {SymbolType::Fire, 0, SymbolType::None, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
        {static_cast<SymbolType>(6), 1, static_cast<SymbolType>(6), 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Marks a failure by type and level in one number: type 6 at level 1 shows as 61.
        SCOPED_TRACE(static_cast<int>(c.type) * 10 + c.level);
        const Symbol s(c.type, c.level);
        EXPECT_EQ(s.Type, c.expectType);
        EXPECT_EQ(s.UpgradeLevel, c.level);
        EXPECT_FLOAT_EQ(s.MoveSpeed, c.moveSpeed);
        EXPECT_FLOAT_EQ(s.DamageResistance, c.damageResistance);
        EXPECT_FLOAT_EQ(s.SlowPercentage, c.slow);
        EXPECT_FLOAT_EQ(s.RotateRate, c.rotate);
        EXPECT_FLOAT_EQ(s.PowerLifeTime, c.life);
        EXPECT_FLOAT_EQ(s.DamageResistanceFromLand, c.landResist);
        EXPECT_FLOAT_EQ(s.PowerScale, c.scale);
        EXPECT_FALSE(s.PowerDieOnCollision);
    }
    // These fields differ from symbol to symbol, so they are checked at the highest table level
    // instead of widening every row above.
    const Symbol earth(SymbolType::Earth, 5);
    EXPECT_FLOAT_EQ(earth.MoveSpeedOverLand, 2.5f);
    EXPECT_FLOAT_EQ(earth.StormDamageWhileOverLand, 2.2f);
    EXPECT_FLOAT_EQ(earth.PowerDamagePerSecond, 0.2f);
    EXPECT_FLOAT_EQ(Symbol(SymbolType::Wind, 5).ThrowPower, 3.5f);
    EXPECT_FLOAT_EQ(Symbol(SymbolType::Lightning, 5).StormDamage, 2.0f);
}

// Has no set-up of its own, because the tests choose between single player and the fake network
// themselves.
class GrowthTest : public StormFixture {};

// The curve is two straight pieces that meet at 200: one from 30 to 200, the other from 200 to
// 5000. At 115, halfway along the first, the scale is (0.2 + 1.6) / 2 = 0.9. Below 30 the first
// piece simply continues: at 27.5 the scale is 0.2 - 2.5 / 170 * 1.4 = 0.17941.
TEST_F(GrowthTest, SizeCurveFitsScaleSpinAndSpeed) {
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    struct Case {
        float wind, scale, spin, move;
    };
    const Case cases[] = {{30, 0.2f, 20, 3.6f},     {115, 0.9f, 15, 3.0f},   {200, 1.6f, 10, 2.4f},
                          {2600, 4.3f, 7.5f, 1.68f}, {5000, 7.0f, 5, 0.96f}, {27.5f, 0.17941f, 20.147f, 3.6176f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wind);
        s.setWindSpeed(c.wind);
        EXPECT_NEAR(s.transform().localScale().x, c.scale, 1e-3);
        EXPECT_NEAR(s.transform().localScale().z, c.scale, 1e-3);
        EXPECT_NEAR(s.rotateSpeed, c.spin, 1e-2);
        EXPECT_NEAR(s.moveSpeed, c.move, 1e-3);
        // The networked scale has to change together with the transform, or other players would
        // see a different size.
        EXPECT_NEAR(s.netScaleX.get(), c.scale, 1e-3);
    }
    s.setWindSpeed(9000.0f);
    EXPECT_FLOAT_EQ(s.windSpeed, 5000.0f);
}

// One frame of growth of the own storm at wind w, properties p, touching what the test placed.
float oneFrame(VorlUpdate& s) {
    // Only the speed difference is returned, so contacts must be registered and the speed reset
    // before the call.
    const float before = s.windSpeed;
    vt::engine().runFrames(1);
    return s.windSpeed - before;
}

// A cloud gives half as much again at 100 as at 200, and a z property of 1 doubles the gain:
// 0.0138 * 1.5 * 2 = 0.0414. Clouds add up, while several pieces of land cost the same as one. A y
// property of 1 halves the loss on land.
TEST_F(GrowthTest, CloudsAndLandPerFrame) {
    useSinglePlayer();
    struct Case {
        const char* name;
        float wind;
        vt::Vector3 property;
        int clouds, lands;
        float perFrame;
    };
    const Case cases[] = {
        {"cloud at 100, z 0", 100, {0, 0, 0}, 1, 0, 0.0207f},
        {"cloud at 100, z 1", 100, {0, 0, 1}, 1, 0, 0.0414f},
        {"cloud at 200, z 0", 200, {0, 0, 0}, 1, 0, 0.0138f},
        {"two clouds at 200", 200, {0, 0, 0}, 2, 0, 0.0276f},
        {"land at 300, y 0", 300, {0, 0, 0}, 0, 1, -0.075f},
        {"land at 50", 50, {0, 0, 0}, 0, 1, -0.025f},
        {"land at 300, y 1", 300, {0, 1, 0}, 0, 1, -0.0375f},
        {"two lands cost one", 300, {0, 0, 0}, 0, 2, -0.075f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VorlUpdate& s = spawnLocal(vt::Vector3{0.0f});
        // A new storm is protected and would lose nothing on land.
        s.invulnerable = false;
        s.setWindSpeed(c.wind);
        s.vorlProperty = c.property;
        std::vector<vt::GameObject*> placed;
        // The spacing of 0.1 keeps the pieces apart but all of them in contact, which the check on
        // objList confirms.
        for (int i = 0; i < c.clouds; ++i) placed.push_back(&touchable("TAG_CLOUD", vt::Vector3{0.1f * i, 0, 0}));
        for (int i = 0; i < c.lands; ++i) placed.push_back(&touchable("TAG_LAND", vt::Vector3{0.1f * i, 0, 0}));
        vt::engine().runFrames(2);
        ASSERT_EQ(s.objList.size(), placed.size());
        // The two frames that registered the contacts have already changed the speed, so it starts
        // again from the table's value.
        s.setWindSpeed(c.wind);
        EXPECT_NEAR(oneFrame(s), c.perFrame, 2e-4);
        EXPECT_EQ(s.isOnLand, c.lands > 0);
        for (auto* p : placed) vt::engine().destroy(p);
        vt::engine().destroy(&s.gameObject());
        // Gives the destroyed objects a frame to go before the next row places its own at the same
        // spot.
        vt::engine().runFrames(1);
    }
}

TEST_F(GrowthTest, ProtectedStormShowsTheRedPulseAndKeepsItsSpeed) {
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    ASSERT_TRUE(s.invulnerable);
    s.setWindSpeed(300.0f);
    touchable("TAG_LAND", vt::Vector3{0.0f});
    // Long enough for the land to cost a clear amount if the protection failed, and well inside
    // its 10 seconds.
    vt::engine().runFrames(40);
    EXPECT_FLOAT_EQ(s.windSpeed, 300.0f);
    EXPECT_NE(s.hudbgImage->color, s.hudbgColorNormal);
    // Protection ends 10 s after the spawn; then the land costs.
    vt::engine().runFrames(600);
    EXPECT_FALSE(s.invulnerable);
    EXPECT_LT(s.windSpeed, 300.0f);
}

TEST_F(GrowthTest, FightsWithAnotherPlayersStorm) {
    useFake();
    struct Case {
        const char* name;
        float self, other;
        vt::Vector3 selfProp, otherProp;
        bool otherFighting;
        float perFrame;
    };
    // p = y * z; A 150 vs B 100 as the table of the fight rules gives it.
    const Case cases[] = {
        {"stronger gains 0.1", 150, 100, {0, 0, 0}, {0, 0, 0}, true, 0.1f},
        {"weaker loses 0.1", 100, 150, {0, 0, 0}, {0, 0, 0}, true, -0.1f},
        {"stronger with p 0.5 gains 0.15", 150, 100, {0, 0.5f, 1}, {0, 0, 0}, true, 0.15f},
        {"weaker against p 0.5 loses 0.15", 100, 150, {0, 0, 0}, {0, 0.5f, 1}, true, -0.15f},
        {"stronger against p 0.5 gains 0.0667", 150, 100, {0, 0, 0}, {0, 0.5f, 1}, true, 0.06667f},
        {"weaker with p 0.5 loses 0.0667", 100, 150, {0, 0.5f, 1}, {0, 0, 0}, true, -0.06667f},
        {"equal speeds change nothing", 120, 120, {0, 0, 0}, {0, 0, 0}, true, 0.0f},
        {"a storm not fighting changes nothing", 100, 150, {0, 0, 0}, {0, 0, 0}, false, 0.0f},
    };
    // One own storm serves all the rows, while the opponent is spawned and removed for each of
    // them.
    VorlUpdate& s = spawnLocal(vt::Vector3{0.0f});
    s.invulnerable = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteState r;
        r.wind = c.other;
        r.position = vt::Vector3{0.05f, 0.0f, 0.0f};
        r.property = c.otherProp;
        r.fighting = c.otherFighting;
        VorlUpdate& o = spawnRemote(r);
        vt::engine().runFrames(3);
        ASSERT_EQ(s.objList.size(), 1u);
        // Undoes what the three frames of contact have already changed, so the single measured
        // frame starts from the table's speed.
        s.setWindSpeed(c.self);
        s.vorlProperty = c.selfProp;
        EXPECT_NEAR(oneFrame(s), c.perFrame, 2e-4);
        fake->injectRemoteDespawn(o.networkId());
        vt::engine().runFrames(2);
        // The contact list is emptied by hand so that the next row starts without an old contact;
        // its ASSERT expects exactly one entry.
        s.objList.clear();
    }
    // Opponents that leave during a contact must not be counted as kills.
    EXPECT_EQ(manager().roundKilled, 0);
}

TEST_F(GrowthTest, WindStopsAt5000AndDiesAt25) {
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    s.invulnerable = false;
    s.setWindSpeed(4999.0f);
    s.addWindSpeed(50.0f);
    EXPECT_FLOAT_EQ(s.windSpeed, 5000.0f);
    EXPECT_FALSE(s.isGameOver);
    s.setWindSpeed(25.05f);
    // 25.05 - 0.1 is 24.95, below the limit. The speed is held at exactly 25 and the storm is
    // over, so 25 itself already means the end.
    s.addWindSpeed(-0.1f);
    EXPECT_FLOAT_EQ(s.windSpeed, 25.0f);
    EXPECT_TRUE(s.isGameOver);
}

// The remainder goes from -25 to -15 to -5, and the last 5 still cost a full step, so 100 ends at
// 70 and not at 75. The own storm takes these steps in fixed physics time, while a bot takes one
// per frame.
TEST_F(GrowthTest, LargeChangesArriveInStepsOfTen) {
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    s.invulnerable = false;
    s.setWindSpeed(100.0f);
    s.addWindSpeedBigVal = -25.0f;
    // Three physics steps of -10 (30 in all), then nothing more: 0.06 s of fixed steps.
    vt::engine().runFrames(4);  // 4/60 s covers 3 fixed steps
    EXPECT_FLOAT_EQ(s.windSpeed, 70.0f);
    // The remainder must end at exactly 0. Left at +5 after the overshoot, it would count as a new
    // change and push the speed back up.
    EXPECT_FLOAT_EQ(s.addWindSpeedBigVal, 0.0f);
    vt::engine().runFrames(10);
    EXPECT_FLOAT_EQ(s.windSpeed, 70.0f);
}

// Gains add up per component, and each is capped at 1 on its own: x reaches 0.5 + 0.7 = 1.2 and is
// held at 1, while z keeps its 0.7.
TEST_F(GrowthTest, PropertiesAreCappedAndShownOnTheBars) {
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    s.addVorlProperty(vt::Vector3{0.5f, 0.0f, 0.7f});
    s.addVorlProperty(vt::Vector3{0.7f, 0.0f, 0.0f});
    EXPECT_EQ(s.vorlProperty.get(), (vt::Vector3{1.0f, 0.0f, 0.7f}));
    const auto* fill = manager().imagePropertyR->transform().child(0)->gameObject().getComponent<vt::RectTransform>();
    // 186 is the width of a full bar, reached because x is at its cap.
    EXPECT_FLOAT_EQ(fill->sizeDelta.x, 186.0f);
}

}  // namespace
