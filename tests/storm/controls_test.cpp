// Steering input of the local storm and the follow camera with its satellite view.
#include "storm_fixture.h"

#include "storm/camera_follow.h"
#include "storm/vorl_controls.h"

namespace {

class ControlsTest : public StormFixture {
protected:
    // Key, touch and pointer state is static and outlives the fixture. Without this reset a key
    // still held after a failed test would steer the storm of the next one.
    void TearDown() override {
        for (vt::Key k : {vt::Key::UpArrow, vt::Key::DownArrow, vt::Key::LeftArrow, vt::Key::RightArrow, vt::Key::W,
                          vt::Key::A, vt::Key::S, vt::Key::D})
            vt::Input::releaseKey(k);
        vt::Input::setTouchPathEnabled(false);
        vt::UiInput::setPointerOverUi(false);
        StormFixture::TearDown();
    }
    static vt::Touch touch(int finger, vt::Vector2 at, vt::TouchPhase phase) {
        vt::Touch t;
        t.fingerId = finger;
        t.position = at;
        t.phase = phase;
        return t;
    }
    // Runs one frame with exactly these touches. A finger that is still down has to be listed
    // again in the next call, as Stationary if it did not move.
    void frameWith(std::vector<vt::Touch> touches) {
        vt::Input::setTouches(std::move(touches));
        vt::engine().runFrames(1);
    }
};

// Opposite keys do not cancel out: right beats left and down beats up. Diagonals are not
// normalised, so W with A aims at -1 and 1 on the two axes.
TEST_F(ControlsTest, KeysSteerWithRightAndDownWinning) {
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    struct Case {
        std::vector<vt::Key> keys;
        vt::Vector3 target;
    };
    const Case cases[] = {
        {{vt::Key::LeftArrow, vt::Key::RightArrow}, {1, 0, 0}},
        {{vt::Key::UpArrow, vt::Key::DownArrow}, {0, 0, -1}},
        {{vt::Key::W, vt::Key::A}, {-1, 0, 1}},
    };
    for (const Case& c : cases) {
        for (vt::Key k : c.keys) vt::Input::pressKey(k);
        vt::engine().runFrames(5);
        // The scale rises by 0.1 a frame, so five frames give 0.5.
        EXPECT_NEAR(s.moveSpeedScale, 0.5f, 1e-5);  // ten frames to full speed
        // The direction turns gradually towards its target, so it gets 200 frames to come within
        // 0.01 of it.
        vt::engine().runFrames(200);
        EXPECT_FLOAT_EQ(s.moveSpeedScale, 1.0f);
        EXPECT_NEAR(s.moveDirection.x, c.target.x, 1e-2);
        EXPECT_NEAR(s.moveDirection.z, c.target.z, 1e-2);
        for (vt::Key k : c.keys) vt::Input::releaseKey(k);
        // Stopping has no ramp: a single frame without keys takes the scale from 1 to 0.
        vt::engine().runFrames(1);
        EXPECT_FLOAT_EQ(s.moveSpeedScale, 0.0f);  // no key, no button: the storm stops
    }
}

TEST_F(ControlsTest, TheJoystickFollowsTheFingerAndNeverPassesFullSpeed) {
    vt::Input::setTouchPathEnabled(true);
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    // The ring is inactive until a finger goes down, so the ordinary find might not return it.
    vt::GameObject* ring = vt::engine().findIncludingInactive("/MainCanvas/Image_ctrl_vorl");
    // The first contact becomes the centre of the joystick, so the speed is 0 until the finger
    // moves away from it.
    frameWith({touch(3, {100, 100}, vt::TouchPhase::Began)});
    EXPECT_TRUE(ring->activeSelf());
    EXPECT_FLOAT_EQ(s.moveSpeedScale, 0.0f);
    // 45 of 90 pixels give half speed. Sideways on the screen is x in the world, and up on the
    // screen is z.
    frameWith({touch(3, {145, 100}, vt::TouchPhase::Moved)});  // half the ring's radius of 90
    EXPECT_NEAR(s.moveSpeedScale, 0.5f, 1e-5);
    EXPECT_NEAR(s.moveDirection.x, 1.0f, 1e-5);
    frameWith({touch(3, {100, 400}, vt::TouchPhase::Moved)});  // far beyond the rim
    EXPECT_NEAR(s.moveSpeedScale, 1.0f, 1e-5);
    EXPECT_NEAR(s.moveDirection.z, 1.0f, 1e-5);
    // A second finger does not take over while the joystick is shown.
    frameWith({touch(3, {100, 400}, vt::TouchPhase::Stationary), touch(4, {50, 50}, vt::TouchPhase::Began)});
    EXPECT_NEAR(s.moveDirection.z, 1.0f, 1e-5);
    frameWith({touch(3, {100, 400}, vt::TouchPhase::Ended)});
    EXPECT_FALSE(ring->activeSelf());
    EXPECT_FLOAT_EQ(s.moveSpeedScale, 0.0f);

    // A finger lifted over a HUD button hides the joystick, and the storm keeps its speed.
    frameWith({touch(5, {100, 100}, vt::TouchPhase::Began)});
    frameWith({touch(5, {200, 100}, vt::TouchPhase::Moved)});
    // The same lift as above, but over the interface: it must not count as letting go of the
    // steering.
    vt::UiInput::setPointerOverUi(true);
    frameWith({touch(5, {200, 100}, vt::TouchPhase::Ended)});
    EXPECT_FALSE(ring->activeSelf());
    EXPECT_NEAR(s.moveSpeedScale, 1.0f, 1e-5);
}

// The finger moves 54 of 90 pixels, which gives 0.6. With the preference set, the lift leaves
// speed and direction as they were, where the joystick test above expects 0.
TEST_F(ControlsTest, AutomaticControlKeepsGoingAfterTheFingerLifts) {
    vt::prefs().setInt(VorlControls::PREF_AUTO_CONTROL, 1);
    vt::Input::setTouchPathEnabled(true);
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    frameWith({touch(1, {100, 100}, vt::TouchPhase::Began)});
    frameWith({touch(1, {100, 154}, vt::TouchPhase::Moved)});
    frameWith({touch(1, {100, 154}, vt::TouchPhase::Ended)});
    EXPECT_NEAR(s.moveSpeedScale, 0.6f, 1e-5);
    EXPECT_NEAR(s.moveDirection.z, 1.0f, 1e-5);
}

// The mine field starts at -1 and is decided once a local storm exists: 0 for another player's
// storm, 1 for the own one. The key is held throughout, so a remote storm that listened by mistake
// would start to move.
TEST_F(ControlsTest, OnlyTheLocalStormListensAndOnlyOnceItExists) {
    useFake();
    RemoteState r;
    r.position = vt::Vector3{5, 0, 0};
    VorlUpdate& remote = spawnRemote(r);
    vt::Input::pressKey(vt::Key::RightArrow);
    vt::engine().runFrames(3);
    EXPECT_EQ(remote.getComponent<VorlControls>()->mine, -1);  // no local storm yet
    EXPECT_FLOAT_EQ(remote.moveSpeedScale, 0.0f);
    VorlUpdate& mine = spawnLocal();
    vt::engine().runFrames(3);
    EXPECT_EQ(remote.getComponent<VorlControls>()->mine, 0);
    EXPECT_EQ(mine.getComponent<VorlControls>()->mine, 1);
    EXPECT_FLOAT_EQ(remote.moveSpeedScale, 0.0f);
    EXPECT_GT(mine.moveSpeedScale, 0.0f);
}

class CameraTest : public StormFixture {
protected:
    // Returns the one follow component of the main camera and adds it on first use, so repeated
    // calls do not stack several of them.
    CameraFollow& camera() {
        vt::GameObject& cam = vt::engine().mainCamera()->gameObject();
        if (auto* c = cam.getComponent<CameraFollow>()) return *c;
        return cam.addComponent<CameraFollow>();
    }
};

TEST_F(CameraTest, FollowsAndLeansWithTheSteering) {
    useSinglePlayer();
    CameraFollow& follow = camera();
    EXPECT_EQ(vt::app().targetFrameRate(), 60);
    VorlUpdate& s = spawnLocal(vt::Vector3{10, 0, 5});
    // With no key pressed the controls would set moveSpeedScale back to 0 in the next frame and
    // undo the steering that is set by hand below.
    s.getComponent<VorlControls>()->setEnabled(false);
    follow.MyVorl = &s.gameObject();
    EXPECT_EQ(static_cast<vt::GameObject*>(follow.MyVorl), &s.gameObject());
    // No frame has run since the storm was assigned, so the assignment itself must place the
    // camera: 12 above the storm and 4.3 behind it on z.
    const vt::Vector3 p = follow.transform().position();
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    EXPECT_FLOAT_EQ(p.y, 12.0f);
    EXPECT_FLOAT_EQ(p.z, 5.0f - 4.3f);
    vt::engine().runFrames(30);
    EXPECT_NEAR(follow.transform().eulerAngles().x, 68.0f, 1e-3);  // no steering, no lean

    s.moveDirection = vt::Vector3{1, 0, 1};
    s.moveSpeedScale = 1.0f;
    vt::engine().runFrames(1);
    EXPECT_FLOAT_EQ(follow.currentEuler.y, 6.0f);
    EXPECT_FLOAT_EQ(follow.currentEuler.x, -6.0f);
}

// The view costs 10 coins, lasts 20 seconds and then takes up to 10 more to return to the normal
// height of 12. While it is on, the view distance is 8888 so that distant storms are shown.
TEST_F(CameraTest, SatelliteViewCostsTenCoinsOnceAndComesBack) {
    struct Case {
        const char* name;
        // A negative value stands for no boss. With a boss present the view distance must not fall
        // back to 30 when the view ends.
        float bossWinds;
        float farAfter;
    };
    for (const Case c : {Case{"no boss", -1.0f, 30.0f}, Case{"a boss keeps every storm shown", 1200.0f, 8888.0f}}) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh world, so the fixture is taken down and set up by hand. The pair
        // stays balanced with the framework's own SetUp before the loop and TearDown after it.
        TearDown();
        SetUp();
        useSinglePlayer();
        CameraFollow& follow = camera();
        VorlUpdate& s = spawnLocal();
        follow.MyVorl = &s.gameObject();
        manager().bigBossWinds = c.bossWinds;
        User::loggedIn().setCoins(25);
        follow.skillSatcam();
        EXPECT_TRUE(follow.isSkillSatcam);
        EXPECT_EQ(User::loggedIn().Coins(), 15);
        EXPECT_FLOAT_EQ(MainManager::FAR_FROM_ME_DIST_VORL, 8888.0f);
        follow.skillSatcam();  // already on: costs nothing
        EXPECT_EQ(User::loggedIn().Coins(), 15);
        // 20 seconds at 60 frames a second, plus five frames of margin. The return has begun by
        // then, but the camera is still high up.
        vt::engine().runFrames(60 * 20 + 5);
        EXPECT_TRUE(follow.needCameraReset);
        EXPECT_GT(follow.transform().position().y, 40.0f);
        vt::engine().runFrames(60 * 10);
        EXPECT_FALSE(follow.isSkillSatcam);
        EXPECT_NEAR(follow.transform().position().y, 12.0f, 1e-4);
        EXPECT_FLOAT_EQ(MainManager::FAR_FROM_ME_DIST_VORL, c.farAfter);
        // 5 coins do not cover the price, so the view stays off and nothing is taken.
        User::loggedIn().setCoins(5);
        follow.skillSatcam();
        EXPECT_FALSE(follow.isSkillSatcam);
        EXPECT_EQ(User::loggedIn().Coins(), 5);
    }
}

}  // namespace
