// Movement, the ground copies under the own storm, the network position and other players' storms.
#include "storm_fixture.h"

#include "storm/vorl_controls.h"

namespace {

// Storms are put at chosen places, a few frames run, and the results are read from transforms and
// from the position sent to others. The local storm moves the ground copies and writes the network
// position; a remote storm takes the state it is given and is attached to one of those copies. The
// ground repeats every 200 units along x, and the wrapped values below are built on that.
class MoveTest : public StormFixture {
protected:
    float copyX(const char* path) { return vt::engine().find(path)->transform().position().x; }
    // The frame is needed because the ground copies and the network position follow the storm only
    // when it updates.
    void placeAt(VorlUpdate& s, vt::Vector3 p) {
        s.transform().setPosition(p);
        vt::engine().runFrames(1);
    }
};

TEST_F(MoveTest, GroundCopiesFollowTheStormAcrossTheWrap) {
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    ASSERT_FLOAT_EQ(MainManager::EarthSize.x, 200.0f);
    struct Case {
        float x;
        const char* copy;
        float expect;
    };
    // The table repeats with the ground: 130 is -70 moved on by 200, so the east copy, expected at
    // -200 for -70, is expected at 0 for 130. The last step leaps from -250 to 450, and the copies
    // must catch up within one frame.
    const Case cases[] = {
        {70, "/earth_west", 200},   {30, "/earth_west", 0},     {130, "/earth", 200},      {130, "/earth_east", 0},
        {170, "/earth_east", 200},  {-70, "/earth_east", -200}, {-30, "/earth_east", 0},   {-130, "/earth", -200},
        {-130, "/earth_west", 0},   {-170, "/earth_west", -200}, {10, "/earth", 0},        {-250, "/earth", -200},
        {450, "/earth", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        placeAt(s, vt::Vector3{c.x, 0, 0});
        EXPECT_FLOAT_EQ(copyX(c.copy), c.expect);
    }
}

TEST_F(MoveTest, NetworkPositionWrapsAndLeadsTheMove) {
    useFake();
    fake->rtt = 0.2f;
    VorlUpdate& s = spawnLocal();
    struct Case {
        float x, sent;
    };
    for (const Case c : {Case{250, 50}, Case{-250, -50}, Case{100, 100}, Case{-100, -100}, Case{530, -70}}) {
        SCOPED_TRACE(c.x);
        placeAt(s, vt::Vector3{c.x, 0, 3});
        // placeAt itself counts as a move and would be led, so the value is read after a frame
        // without one.
        vt::engine().runFrames(1);  // standing still: sent as it is
        EXPECT_FLOAT_EQ(s.netPosition.get().x, c.sent);
        EXPECT_FLOAT_EQ(s.netPosition.get().z, 3.0f);
    }
    placeAt(s, vt::Vector3{10, 0, 3});
    vt::engine().runFrames(1);
    // Half of the 0.2 s round trip times the move of 1 adds 0.1 to 11.
    placeAt(s, vt::Vector3{11, 0, 3});  // moved 1: led by half the round trip
    EXPECT_NEAR(s.netPosition.get().x, 11.1f, 1e-5);
    placeAt(s, vt::Vector3{11.005f, 0, 3});  // below 0.01: not led
    EXPECT_FLOAT_EQ(s.netPosition.get().x, 11.005f);
}

TEST_F(MoveTest, OwnMovementAndClamp) {
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    s.getComponent<VorlControls>()->setEnabled(false);
    s.moveDirection = vt::Vector3{1, 0, 0};
    s.moveSpeedScale = 1.0f;
    struct Case {
        const char* name;
        vt::Vector3 property;
        float slow;
        float perFrame;
    };
    // From 3.6 units a second, or 0.06 a frame, property x adds a third for 0.08, and property z
    // takes off a sixth of the base for 0.07. A slow of 0.5 halves the step to 0.03.
    const Case cases[] = {{"base", {0, 0, 0}, 1.0f, 3.6f / 60.0f},
                          {"property x speeds a third", {1, 0, 0}, 1.0f, 3.6f / 60.0f * 4.0f / 3.0f},
                          {"property z takes some back", {1, 0, 1}, 1.0f, 3.6f / 60.0f * 7.0f / 6.0f},
                          {"slowed", {0, 0, 0}, 0.5f, 1.8f / 60.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.vorlProperty = c.property;
        s.slowedScale = c.slow;
        const float before = s.transform().position().x;
        vt::engine().runFrames(1);
        EXPECT_NEAR(s.transform().position().x - before, c.perFrame, 1e-5);
    }
    // With no movement of its own, the storm ends at 40 or -40 only through the clamp on z.
    s.moveSpeedScale = 0.0f;
    placeAt(s, vt::Vector3{0, 0, 55});
    EXPECT_FLOAT_EQ(s.transform().localPosition().z, 40.0f);
    placeAt(s, vt::Vector3{0, 0, -41});
    EXPECT_FLOAT_EQ(s.transform().localPosition().z, -40.0f);
}

TEST_F(MoveTest, TheOwnersTransformKeepsInterpolationOffOnceTheControlsTakeOver) {
    useSinglePlayer();
    vt::NetworkObject* o = single->spawn(storm_templates::PLAYER_STORM, vt::Vector3{0.0f}, vt::math::IDENTITY);
    VorlUpdate& s = *o->gameObject().getComponent<VorlUpdate>();
    auto& controls = *s.getComponent<VorlControls>();
    // The controls decide they steer the local storm only after the storm switched its transform.
    controls.setEnabled(false);
    vt::engine().runFrames(3);
    EXPECT_TRUE(s.sharedInterpolationOff);
    controls.setEnabled(true);
    vt::engine().runFrames(3);
    // Shows that the controls have taken the storm as theirs; without it, the check below could
    // pass merely because they never took over.
    EXPECT_EQ(controls.mine, 1);
    EXPECT_TRUE(s.sharedInterpolationOff);
}

TEST_F(MoveTest, OtherPlayersStormsArePlacedFollowedAndWrapped) {
    useFake();
    spawnLocal();
    RemoteState r;
    r.position = vt::Vector3{-99, 0, 2};
    VorlUpdate& o = spawnRemote(r);
    vt::engine().runFrames(2);
    ASSERT_FALSE(o.isFirstNetUpdate);
    vt::GameObject* west = vt::engine().find("/earth_west");
    vt::GameObject* east = vt::engine().find("/earth_east");
    EXPECT_EQ(o.transform().parent(), &west->transform());
    EXPECT_FLOAT_EQ(o.transform().localPosition().x, -99.0f);

    // Across the wrap: onto the east copy, 200 further on, then sliding the last 2 units.
    r.position = vt::Vector3{99, 0, 2};
    setRemoteState(o, r);
    vt::engine().runFrames(2);
    // From -99 to 99 the short way is 2 units over the edge. The spot at -99 is 101 when counted
    // on the east copy, so the storm changes parent there and slides down to 99.
    EXPECT_EQ(o.transform().parent(), &east->transform());
    EXPECT_GT(o.transform().localPosition().x, 99.0f);
    EXPECT_LT(o.transform().localPosition().x, 101.0f);
    vt::engine().runFrames(120);
    EXPECT_NEAR(o.transform().localPosition().x, 99.0f, 1e-3);

    // 12 units away it jumps; 8 away it slides.
    r.position = vt::Vector3{87, 0, 2};
    setRemoteState(o, r);
    vt::engine().runFrames(2);
    EXPECT_FLOAT_EQ(o.transform().localPosition().x, 87.0f);
    r.position = vt::Vector3{79, 0, 2};
    setRemoteState(o, r);
    vt::engine().runFrames(2);
    EXPECT_GT(o.transform().localPosition().x, 84.0f);
    EXPECT_LT(o.transform().localPosition().x, 86.5f);
}


TEST_F(MoveTest, FarStormsHideAndHidingOnesStayHidden) {
    useFake();
    spawnLocal();
    RemoteState r;
    r.position = vt::Vector3{5, 0, 0};
    VorlUpdate& o = spawnRemote(r);
    vt::engine().runFrames(3);
    auto* renderer = o.gameObject().getComponent<vt::MeshRenderer>();
    EXPECT_TRUE(renderer->enabled());
    r.position = vt::Vector3{45, 0, 0};
    setRemoteState(o, r);
    vt::engine().runFrames(3);
    EXPECT_TRUE(o.isFarFromMe);
    EXPECT_FALSE(renderer->enabled());
    EXPECT_FALSE(o.labelName->activeSelf());
    EXPECT_FALSE(o.transform().child(0)->gameObject().activeSelf());

    // Set while the storm is far off, so coming back to 5 units clears isFarFromMe but must not
    // switch the renderer on again.
    o.isSkillHide = true;
    r.position = vt::Vector3{5, 0, 0};
    setRemoteState(o, r);
    vt::engine().runFrames(3);
    EXPECT_FALSE(o.isFarFromMe);
    EXPECT_FALSE(renderer->enabled());
}

}  // namespace
