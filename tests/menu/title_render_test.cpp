// The title scene drawn through the offscreen SDL window: the title menu, the sign-in screen and the
// disconnect popup are captured for a look (build/screenshots/) and must draw more than a blank screen.
#include <cstdlib>
#include <filesystem>

#include "menu/menu_fixture.h"
#include "platform/sdl/window.h"
#include "render/screen_colours.h"

namespace {

class TitleRenderTest : public MenuFixture {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        MenuFixture::SetUp();
        vt::sdl::WindowOptions o;
        o.videoDriver = "offscreen";
        o.assetDir = std::filesystem::path(VT_BINARY_DIR) / "assets";
        o.maxFps = 0;
        o.audio = false;
        std::string error;
        window_ = vt::sdl::Window::open(o, &error);
        ASSERT_TRUE(window_) << error;
    }
    void TearDown() override {
        window_.reset();
        MenuFixture::TearDown();
    }
    std::string shoot(const std::string& name) {
        for (int i = 0; i < 3; ++i) {
            window_->pollEvents();
            window_->frame(1.0f / 60.0f);
        }
        const auto dir = std::filesystem::path(VT_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        const std::string path = (dir / name).string();
        EXPECT_TRUE(vt::sdl::captureScreen(path));
        return path;
    }
    std::unique_ptr<vt::sdl::Window> window_;
};

TEST_F(TitleRenderTest, TitleMenuSignInScreenAndDisconnectPopupDraw) {
    MenuNet::VorlMode = 3;
    signIn();
    loadTitle();
    EXPECT_GT(vt::testing::screenColours(shoot("title_menu.png")), 8u);

    auth_->user.reset();
    loadTitle();
    EXPECT_GT(vt::testing::screenColours(shoot("title_sign_in.png")), 8u);

    MainManager::disconnected = true;
    signIn();
    loadTitle();
    EXPECT_TRUE(at(scenes::DISCONNECT_POPUP)->activeInHierarchy());
    EXPECT_GT(vt::testing::screenColours(shoot("title_disconnected.png")), 8u);
}

}  // namespace
