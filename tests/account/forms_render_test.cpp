// The account forms in the offscreen SDL window, driven the way a player does it: mouse clicks and typed
// text as SDL events. Each form is captured with an error shown (build/screenshots/) for a look.
#include <cstdlib>
#include <filesystem>

#include "forms_fixture.h"
#include "platform/sdl/ui_events.h"
#include "platform/sdl/window.h"
#include "render/screen_colours.h"
#include "render/offscreen_window.h"

namespace {

class FormsRenderTest : public FormsFixture {
protected:
    // The order matters: the window exists before the scene loads, the flag is cleared before the
    // base SetUp can run with it, and the window's hooks go in last, so nothing the base installs
    // can replace them.
    void SetUp() override {
        vt::testing::openOffscreenWindow(window_);
        installUiInput = false;
        FormsFixture::SetUp();
        window_->installHooks();
    }
    // The scene is torn down while its window still exists; only then is the window released.
    void TearDown() override {
        FormsFixture::TearDown();
        window_.reset();
    }
    // Events are polled before the frame is drawn, so one pushed just before frames(1) is handled
    // within that call.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            window_->pollEvents();
            window_->frame(1.0f / 60.0f);
        }
    }
    // A left click at the centre of the object, as SDL reports it (top-left origin).
    void clickOn(const std::string& path) {
        vt::GameObject* object = at(path);
        ASSERT_NE(object, nullptr) << path;
        // A frame runs first so that a panel opened by the previous step is up to date when the
        // elements are collected.
        frames(1);
        for (const auto& e : vt::ui::collectElements()) {
            if (e.object != object) continue;
            const vt::Vector2 c = (e.min + e.max) * 0.5f;
            // The elements measure y from the bottom and SDL from the top. In a window 600 high,
            // an element from y 100 to 140 has its centre at 120 and is clicked at 480.
            const int x = static_cast<int>(c.x), y = static_cast<int>(window_->size().y - c.y);
            // Press and release get a frame each, so the interface sees the button held down
            // before it comes up.
            for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                SDL_Event ev{};
                ev.type = type;
                ev.button.button = SDL_BUTTON_LEFT;
                ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                ev.button.x = x;
                ev.button.y = y;
                SDL_PushEvent(&ev);
                frames(1);
            }
            return;
        }
        FAIL() << path << " is not on screen";
    }
    // The click gives the field the focus that the text event relies on. The event's text buffer
    // holds 32 bytes with the terminator, so one call carries at most 31 bytes; longer text is cut
    // by snprintf.
    void typeInto(const std::string& path, const std::string& text) {
        clickOn(path);
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        std::snprintf(ev.text.text, sizeof ev.text.text, "%s", text.c_str());
        SDL_PushEvent(&ev);
        frames(1);
    }
    // Returns the path even when the capture fails, which is reported as a non-fatal failure.
    std::string shoot(const std::string& name) {
        frames(3);
        const auto dir = std::filesystem::path(VT_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        const std::string path = (dir / name).string();
        EXPECT_TRUE(vt::sdl::captureScreen(path));
        frames(1);
        return path;
    }
    static std::string in(const char* screen, const std::string& child) { return std::string(screen) + "/Panel/" + child; }
    std::unique_ptr<vt::sdl::Window> window_;
};

TEST_F(FormsRenderTest, SignInRegistrationAndMigrationWithTheMouseAndKeyboard) {
    // The guest screen leads to the e-mail sign-in; a wrong password is refused by the service.
    clickOn(in(scenes::LOGIN_SCREEN, "Button_email"));
    ASSERT_TRUE(shown(scenes::SIGN_IN_SCREEN));
    typeInto(in(scenes::SIGN_IN_SCREEN, "InputField_email"), "ann@example.com");
    typeInto(in(scenes::SIGN_IN_SCREEN, "InputField_password"), "password2");
    clickOn(in(scenes::SIGN_IN_SCREEN, "Button_signIn"));
    frames(10);
    EXPECT_EQ(text(login().errorText), "Login Failed. wrong e-mail address or password");
    // More than eight distinct colours shows that the form was really drawn, as a blank capture
    // would have very few.
    EXPECT_GT(vt::testing::screenColours(shoot("accounts_sign_in_error.png")), 8u);

    // On to the registration: mismatched passwords.
    clickOn(in(scenes::SIGN_IN_SCREEN, "Button_register"));
    ASSERT_TRUE(shown(scenes::REGISTER_SCREEN));
    typeInto(in(scenes::REGISTER_SCREEN, "InputField_email"), "new@example.com");
    typeInto(in(scenes::REGISTER_SCREEN, "InputField_name"), "Stormy");
    typeInto(in(scenes::REGISTER_SCREEN, "InputField_password1"), "password1");
    // Both passwords satisfy the length and number rules and differ only in the last character, so
    // the mismatch is the rule under test.
    typeInto(in(scenes::REGISTER_SCREEN, "InputField_password2"), "password9");
    clickOn(in(scenes::REGISTER_SCREEN, "Button_create"));
    EXPECT_EQ(text(registration().errorText), "Passwords must match.");
    EXPECT_GT(vt::testing::screenColours(shoot("accounts_register_error.png")), 8u);
    clickOn(in(scenes::REGISTER_SCREEN, "Button_back"));

    // An older account signs in by name; its move is refused for a short display name.
    legacy_->accounts["olduser:oldpass1"] = "[c]120/[s]1,5/";
    clickOn(in(scenes::LOGIN_SCREEN, "Button_email"));
    // The fields are emptied directly because typing sends only new characters; text left from the
    // first attempt would otherwise mix with "olduser".
    at(in(scenes::SIGN_IN_SCREEN, "InputField_email"))->getComponent<vt::InputField>()->setText("");
    at(in(scenes::SIGN_IN_SCREEN, "InputField_password"))->getComponent<vt::InputField>()->setText("");
    typeInto(in(scenes::SIGN_IN_SCREEN, "InputField_email"), "olduser");
    typeInto(in(scenes::SIGN_IN_SCREEN, "InputField_password"), "oldpass1");
    clickOn(in(scenes::SIGN_IN_SCREEN, "Button_signIn"));
    frames(10);
    ASSERT_TRUE(shown(scenes::MIGRATION_PANEL));
    typeInto(in(scenes::MIGRATION_PANEL, "InputField_email"), "old@example.com");
    // Four characters, one below the minimum, while the two passwords match, so only the name can
    // be refused.
    typeInto(in(scenes::MIGRATION_PANEL, "InputField_name"), "Olda");
    typeInto(in(scenes::MIGRATION_PANEL, "InputField_password1"), "password1");
    typeInto(in(scenes::MIGRATION_PANEL, "InputField_password2"), "password1");
    clickOn(in(scenes::MIGRATION_PANEL, "Button_move"));
    EXPECT_EQ(text(migration().errorText), "UserName must be between 5 and 20 characters.");
    EXPECT_GT(vt::testing::screenColours(shoot("accounts_migration_error.png")), 8u);
}

}  // namespace
