// Mouse steering in a real Offline match: the press, drag and release go through the UI's event path,
// as the window feeds them, and the joystick the match scene builds steers the storm.
#include "app/local_start.h"
#include "match/match_fixture.h"
#include "platform/sdl/ui_events.h"
#include "platform/ui.h"
#include "storm/vorl_update.h"

namespace {

class JoystickTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        makeLocalization();
        vt::ui::resetState();
        vt::ui::installEventSystem();
        std::string error;
        ASSERT_TRUE(local_start::startSinglePlayerMatch(VorlMode::Offline, &error)) << error;
        vt::engine().runFrames(2);
        manager_ = MainManager::ofMainCamera();
        ASSERT_TRUE(manager_ && manager_->mineVorl);
        // The first-play tutorial covers the screen; a click closes it, as a player would.
        if (vt::GameObject* tutorial = vt::engine().find("/MainCanvas/Panel_tutorial")) {
            click(vt::Vector2{640.0f, 360.0f});
            ASSERT_FALSE(tutorial->activeSelf());
        }
    }
    void TearDown() override {
        vt::Input::releaseMouseButton(0);
        vt::ui::resetState();
        GameFixture::TearDown();
    }
    static void click(vt::Vector2 at) {
        vt::Input::setMousePosition(at);
        vt::Input::pressMouseButton(0);
        vt::engine().runFrames(1);
        vt::Input::releaseMouseButton(0);
        vt::engine().runFrames(1);
    }
    VorlUpdate& storm() { return *VorlUpdate::stormOf(manager_->mineVorl.get()); }
    static vt::Vector2 rectCentre(const vt::GameObject& object) {
        vt::Vector2 lo, hi;
        object.getComponent<vt::RectTransform>()->worldRect(lo, hi);
        return (lo + hi) * 0.5f;
    }
    MainManager* manager_ = nullptr;
};

TEST_F(JoystickTest, TheRingAppearsAtThePressAndTheStormGoesTheWayOfTheDrag) {
    vt::GameObject* ring = vt::engine().findIncludingInactive("/MainCanvas/Image_ctrl_vorl");
    ASSERT_NE(ring, nullptr) << "the match scene builds no joystick";
    ASSERT_GT(ring->transform().childCount(), 0);
    vt::GameObject& dot = ring->transform().child(0)->gameObject();
    EXPECT_FALSE(ring->activeSelf());

    const vt::Vector2 press{700.0f, 330.0f};
    vt::Input::setMousePosition(press);
    vt::Input::pressMouseButton(0);
    vt::engine().runFrames(1);
    ASSERT_TRUE(ring->activeSelf()) << "a press on the map shows the joystick";
    EXPECT_NEAR(glm::length(rectCentre(*ring) - press), 0.0f, 0.5f);
    EXPECT_NEAR(glm::length(rectCentre(dot) - press), 0.0f, 0.5f);

    struct Drag {
        const char* name;
        vt::Vector2 by;  // screen pixels, y up
    };
    for (const Drag& d : {Drag{"north-east, beyond the rim", {300.0f, 300.0f}}, Drag{"west", {-40.0f, 0.0f}},
                          Drag{"south", {0.0f, -60.0f}}}) {
        SCOPED_TRACE(d.name);
        const vt::Vector3 before = storm().transform().position();
        vt::Input::setMousePosition(press + d.by);
        vt::engine().runFrames(30);
        EXPECT_TRUE(ring->activeSelf());
        const vt::Vector3 moved = storm().transform().position() - before;
        const vt::Vector2 want = glm::normalize(d.by);
        ASSERT_GT(glm::length(vt::Vector2{moved.x, moved.z}), 0.05f) << "the storm stood still";
        // North on the map is up on the screen.
        EXPECT_GT(glm::dot(glm::normalize(vt::Vector2{moved.x, moved.z}), want), 0.99f);
        // The dot follows the pointer and stays on the ring.
        const float radius = ring->getComponent<vt::RectTransform>()->sizeDelta.x * 0.5f;
        const vt::Vector2 offset = rectCentre(dot) - rectCentre(*ring);
        EXPECT_NEAR(glm::length(offset), std::min(glm::length(d.by), radius), 0.5f);
        EXPECT_NEAR(storm().moveSpeedScale, std::min(glm::length(d.by) / radius, 1.0f), 1e-3f);
    }

    vt::Input::releaseMouseButton(0);
    vt::engine().runFrames(1);
    EXPECT_FALSE(ring->activeSelf());
    EXPECT_FLOAT_EQ(storm().moveSpeedScale, 0.0f);
}

}  // namespace
