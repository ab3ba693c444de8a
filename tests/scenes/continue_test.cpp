// Continue on the game-over board of a real Live match scene, clicked through the UI's event path: the
// scene's loading panel covers the match while it rejoins, and goes once the session is back.
#include "platform/sdl/ui_events.h"
#include "platform/ui.h"
#include "session/session_fixture.h"

namespace {

class ContinueTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        vt::ui::resetState();
        vt::ui::installEventSystem();
    }
    static void clickAt(vt::Vector2 at) {
        vt::Input::setMousePosition(at);
        vt::Input::pressMouseButton(0);
        vt::engine().runFrames(1);
        vt::Input::releaseMouseButton(0);
        vt::engine().runFrames(1);
    }
    void TearDown() override {
        vt::ui::resetState();
        SessionFixture::TearDown();
    }
};

TEST_F(ContinueTest, ContinueShowsTheLoadingPanelUntilTheMatchIsBack) {
    signIn();
    SessionNetworking& session = makeSession();
    GlobleDeclaration::vorlMode = VorlMode::Live;
    MenuNet::VorlMode = 1;
    session.StartJoinSession();
    vt::engine().runFrames(3);
    MainManager& manager = loadMatch();
    manager.needReConnect = true;
    vt::GameObject* board = vt::engine().findIncludingInactive("/MainCanvas/Panel_gameover");
    ASSERT_NE(board, nullptr);
    board->setActive(true);
    nextHoldStart = true;  // the rejoin waits, so the panel can be seen

    // The first play's tutorial lies over everything until a click closes it.
    if (vt::GameObject* tutorial = vt::engine().find("/MainCanvas/Panel_tutorial")) {
        clickAt(vt::Vector2{640.0f, 360.0f});
        ASSERT_FALSE(tutorial->activeSelf());
    }
    vt::GameObject* button = vt::engine().find("/MainCanvas/Panel_gameover/Button_continue");
    ASSERT_NE(button, nullptr);
    vt::Vector2 lo, hi;
    button->getComponent<vt::RectTransform>()->worldRect(lo, hi);
    clickAt((lo + hi) * 0.5f);

    vt::GameObject* loading = vt::engine().findIncludingInactive("/MainCanvas/loadingPanel");
    ASSERT_NE(loading, nullptr) << "the match scene builds no loading panel";
    EXPECT_TRUE(loading->activeInHierarchy());
    ASSERT_TRUE(runUntil([&] { return current() && !current()->starts.empty(); }));
    current()->answerStart();
    ASSERT_TRUE(runUntil([&] { return !loading->activeSelf(); }));
    EXPECT_FALSE(board->activeSelf());
}

}  // namespace
