// The homing missile: grace after spawn and launch, tilt, homing, blast timeline and what storms take.
#include "skills_fixture.h"

namespace {

class MissileTest : public SkillsFixture {
protected:
    MissileUpdate& spawnMissile(const vt::Vector3& at) {
        vt::NetworkObject* o = MainManager::ActiveRunner->spawn(MissileUpdate::TEMPLATE, at, vt::math::IDENTITY,
                                                               vt::SpawnOptions{.masterOwned = true});
        EXPECT_NE(o, nullptr);
        vt::engine().runFrames(1);
        return *o->getComponent<MissileUpdate>();
    }
};

TEST_F(MissileTest, LaunchTiltHomingAndBlastTimeline) {
    useSinglePlayer();
    MainManager::HalfEarthWidth = 100.0f;
    VorlUpdate& s = spawnFollowed(vt::Vector3{2.0f, 0.3f, 0.0f});
    s.invulnerable = false;
    s.setWindSpeed(200.0f);
    MissileUpdate& m = spawnMissile(vt::Vector3{0.0f, 0.0f, 0.0f});
    EXPECT_EQ(manager().countObjMissile, 1);
    // The storm sits in the sensor from the start: inside the 2 s grace it is not caught.
    runSeconds(2.5f);
    EXPECT_FALSE(m.isActivate);
    s.transform().setPosition(vt::Vector3{20.0f, 0.3f, 0.0f});
    runSeconds(0.2f);
    s.transform().setPosition(vt::Vector3{2.5f, 0.3f, 0.0f});
    runSeconds(0.1f);
    ASSERT_TRUE(m.isActivate);
    ASSERT_EQ(m.vorlList.size(), 1u);
    // Tilt: 8 degrees a frame up to 90.
    EXPECT_GT(m.angleX, 0.0f);
    EXPECT_LE(m.angleX, 96.0f);
    // It rises toward its flying height and closes in.
    const float d0 = vt::math::distance(m.transform().position(), s.transform().position());
    runSeconds(0.5f);
    EXPECT_LT(vt::math::distance(m.transform().position(), s.transform().position()), d0);
    for (int i = 0; i < 600 && !m.isBomb; ++i) vt::engine().runFrames(1);
    ASSERT_TRUE(m.isBomb);
    // The blast range comes on 1 s after the hit.
    runSeconds(0.9f);
    EXPECT_FALSE(m.updateFinish);
    runSeconds(0.2f);
    EXPECT_TRUE(m.updateFinish);
    EXPECT_TRUE(m.colliderBombRange->enabled());
    // The storm takes 30 % of its wind a second in the blast, scaled by the frame.
    const float before = s.windSpeed;
    runSeconds(0.5f);
    EXPECT_NEAR(before - s.windSpeed, before * (1.0f - std::pow(1.0f - 0.3f * 0.02f, 25.0f)), before * 0.05f);
    runSeconds(1.5f);
    vt::engine().runFrames(2);
    EXPECT_EQ(manager().countObjMissile, 0);  // removed 3 s after the hit
}

TEST_F(MissileTest, HidingStormsAreNotCaughtAndGoneStormsLeaveTheListBeforeTheSort) {
    useSinglePlayer();
    VorlUpdate& s = spawnFollowed(vt::Vector3{40.0f, 0.3f, 0.0f});
    MissileUpdate& m = spawnMissile(vt::Vector3{0.0f, 0.0f, 0.0f});
    runSeconds(2.1f);
    s.isSkillHide = true;
    s.transform().setPosition(vt::Vector3{1.0f, 0.3f, 0.0f});
    runSeconds(0.2f);
    EXPECT_FALSE(m.isActivate);
    s.isSkillHide = false;
    RobotUpdate& bot = makeBot(vt::Vector3{30, 0.3f, 0}, 100.0f);
    m.vorlList = {&bot.gameObject(), &s.gameObject(), &bot.gameObject()};
    m.isActivate = true;
    m.activateTime = vt::Time::time();
    vt::engine().destroy(&bot.gameObject());
    vt::engine().runFrames(2);
    ASSERT_EQ(m.vorlList.size(), 1u);
    EXPECT_EQ(m.vorlList.front().get(), &s.gameObject());
    // Standing on its target gives no direction from a zero distance, and nothing that is not a number.
    m.transform().setPosition(s.transform().position());
    vt::engine().runFrames(1);
    EXPECT_FALSE(std::isnan(m.moveDirection.x));
}

}  // namespace
