// The speed watcher on the player storm template in a Live match over the scripted runner: thresholds,
// one report per enable, the device ban and the ejection of the local player.
#include "account/player_logger.h"
#include "platform/app.h"
#include "scenes/match_scene.h"
#include "session/session_fixture.h"
#include "storm/storm_templates.h"
#include "storm/vorl_update.h"

namespace {

class SpeedWatchTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        signIn("uid-local");
        session_ = &makeSession();
        GlobleDeclaration::vorlMode = VorlMode::Live;
        session_->StartJoinSession();
        vt::engine().runFrames(3);
        loadMatch();
    }

    // A storm of the player template; its own rules are switched off so that only the watcher acts on
    // the wind speed the test sets.
    VorlUpdate& storm(bool local, const std::string& name = "Gusty") {
        ScriptedRunner* runner = current();
        const vt::PlayerRef owner = local ? runner->localPlayer() : runner->localPlayer() + 1;
        vt::NetworkObject* object = runner->spawn(storm_templates::PLAYER_STORM, vt::Vector3{0.0f}, vt::math::IDENTITY,
                                                  vt::SpawnOptions{.inputAuthority = owner});
        EXPECT_NE(object, nullptr);
        vt::engine().runFrames(1);
        VorlUpdate& s = *object->gameObject().getComponent<VorlUpdate>();
        s.displayName = name;
        s.setEnabled(false);
        EXPECT_NE(object->gameObject().getComponent<PlayerLogger>(), nullptr) << "the template carries the watcher";
        return s;
    }
    static void run(float seconds) { vt::engine().runFrames(static_cast<int>(seconds * 60.0f + 0.5f)); }
    static bool ejected() { return vt::engine().activeSceneName() == scenes::TITLE_SCENE_NAME; }

    SessionNetworking* session_ = nullptr;
};

TEST_F(SpeedWatchTest, AStormAtTheLimitIsNeverReportedOneJustAboveItAtTheNextCheck) {
    VorlUpdate& calm = storm(false, "Calm");
    calm.windSpeed = 5100.0f;
    run(6.0f);
    EXPECT_TRUE(moderation_->reports.empty());

    calm.windSpeed = 5100.5f;
    run(2.1f);
    ASSERT_EQ(moderation_->reports.size(), 1u);
    EXPECT_EQ(moderation_->reports[0].susName, "Calm");
    EXPECT_FLOAT_EQ(static_cast<float>(moderation_->reports[0].windspeed), 5100.5f);
    EXPECT_FALSE(moderation_->reports[0].isRobot);
}

TEST_F(SpeedWatchTest, ARemoteStormIsReportedOnceAndNobodyIsBannedOrEjected) {
    VorlUpdate& remote = storm(false, "Cheater");
    remote.windSpeed = 6000.0f;
    run(10.0f);
    ASSERT_EQ(moderation_->reports.size(), 1u) << "one report per enable";
    EXPECT_EQ(moderation_->reports[0].susName, "Cheater");
    EXPECT_EQ(moderation_->reports[0].susId, remote.pID.get());
    EXPECT_TRUE(moderation_->bannedDevices.empty());
    EXPECT_FALSE(ejected());
}

TEST_F(SpeedWatchTest, TheLocalStormBansTheDeviceThenReportsThenEjects) {
    VorlUpdate& own = storm(true);
    own.windSpeed = 6000.0f;
    run(2.2f);
    EXPECT_EQ(moderation_->script.calls, (std::vector<std::string>{"banDevice", "reportPlayer"}));
    EXPECT_EQ(moderation_->bannedDevices, std::set<std::string>{vt::app().deviceId()});
    ASSERT_TRUE(runUntil([] { return ejected(); }, 120)) << "ejected once the report is written";
}

TEST_F(SpeedWatchTest, WithoutAnAnswerTheLocalPlayerIsEjectedAfterThreeSecondsStraightAboveTheLimit) {
    VorlUpdate& own = storm(true);
    moderation_->script.holdAll = true;  // neither the ban nor the report ever answers
    own.windSpeed = 6000.0f;
    run(2.1f);
    ASSERT_EQ(moderation_->script.calls, std::vector<std::string>{"banDevice"});
    run(2.4f);
    own.windSpeed = 5100.0f;  // one frame at the limit starts the count again
    vt::engine().runFrames(1);
    own.windSpeed = 6000.0f;
    run(2.8f);
    EXPECT_FALSE(ejected());
    ASSERT_TRUE(runUntil([] { return ejected(); }, 30));
}

}  // namespace
