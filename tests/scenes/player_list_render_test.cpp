// The open player list of a Live match drawn through the offscreen window: two rows at their longest
// labels (a friend muted, a blocked player with a 16-character name). Every label stays clear of its
// button's edges and the name of its own stretch. The picture goes to VT_SHOT_DIR (build/render_shots
// by default) for a look.
#include <cstdlib>
#include <filesystem>

#include "match/main_button_click.h"
#include "match/player_list_fixture.h"
#include "platform/sdl/window.h"
#include "render/screen_colours.h"
#include "storm/vorl_update.h"
#include "render/offscreen_window.h"

namespace {

using namespace player_list_test;

std::filesystem::path shotDir() {
    const char* env = std::getenv("VT_SHOT_DIR");
    const auto dir = env ? std::filesystem::path(env) : std::filesystem::path(VT_BINARY_DIR) / "render_shots";
    std::filesystem::create_directories(dir);
    return dir;
}

class PlayerListRenderTest : public PlayerListFixture {
protected:
    void SetUp() override {
        PlayerListFixture::SetUp();
        vt::testing::openOffscreenWindow(window_);
    }
    void TearDown() override {
        window_.reset();
        PlayerListFixture::TearDown();
    }
    std::unique_ptr<vt::sdl::Window> window_;
};

TEST_F(PlayerListRenderTest, TwoRowsDrawWithEveryLabelInsideItsButton) {
    MainButtonClick::instance()->hideTutorial();
    VorlUpdate* storm = nullptr;
    vt::engine().build([&] { storm = &vt::engine().createObject("mine").addComponent<VorlUpdate>(); });
    MainManager::ofMainCamera()->mineVorl = &storm->gameObject();
    profile("me", {{"friends", {"p2"}}, {"blocks", {"p3"}}});
    join(2, "p2", "Breeze");
    join(3, "p3", "Whirlwind-Maxima");
    open();
    ASSERT_EQ(rowUids(), (std::vector<std::string>{"p2", "p3"}));
    ASSERT_TRUE(press(rowPart("p2", "Button_mute")));

    const std::string path = (shotDir() / "match_list.png").string();
    ASSERT_TRUE(window_->frame(1.0f / 60.0f, path));
    EXPECT_GT(vt::testing::screenColours(path), 20u);

    int checked = 0;
    for (vt::Text* text : at(scenes::SOCIAL_PANEL)->getComponentsInChildren<vt::Text>()) {
        if (text->text.empty()) continue;
        SCOPED_TRACE(text->gameObject().path() + " \"" + text->text + "\"");
        vt::Vector2 min, max, lo, hi;
        ASSERT_TRUE(vt::sdl::drawnTextBox(*text, min, max));
        // A button's label keeps clear of the button's edges; any other text stays inside its rectangle.
        vt::Transform* parent = text->transform().parent();
        const bool onButton = parent && parent->gameObject().getComponent<vt::Button>();
        const vt::RectTransform* box = onButton ? parent->gameObject().getComponent<vt::RectTransform>() : text->getComponent<vt::RectTransform>();
        box->worldRect(lo, hi);
        const float margin = onButton ? 3.0f : 0.0f;
        EXPECT_GE(min.x, lo.x + margin);
        EXPECT_LE(max.x, hi.x - margin);
        EXPECT_GE(min.y, lo.y + (onButton ? 1.0f : 0.0f));
        EXPECT_LE(max.y, hi.y - (onButton ? 1.0f : 0.0f));
        ++checked;
    }
    EXPECT_EQ(checked, 1 + 2 * 4) << "the title, and per row its name and three button labels";
}

}  // namespace
