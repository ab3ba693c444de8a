#pragma once
// The title scene as the game builds it, over the session fixture's fakes.
#include "menu/main_menu_buttons.h"
#include "menu/menu_net.h"
#include "platform/sdl/ui_events.h"
#include "platform/ui.h"
#include "scenes/title_scene.h"
#include "session/session_fixture.h"

class MenuFixture : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        scenes::registerTitleScene(vt::engine());
        // Presses, clicks and typing reach the widgets the way the window feeds them.
        vt::ui::resetState();
        vt::ui::installEventSystem();
    }
    void TearDown() override {
        vt::Input::releaseMouseButton(0);
        vt::ui::resetState();
        SessionFixture::TearDown();
    }

    MainMenuButtons& loadTitle() {
        EXPECT_TRUE(vt::engine().loadSceneNow(scenes::TITLE_SCENE_NAME));
        vt::engine().runFrames(2);
        MainMenuButtons* menu = MainMenuButtons::instance();
        EXPECT_NE(menu, nullptr);
        return *menu;
    }

    static vt::GameObject* at(const std::string& path) { return vt::engine().findIncludingInactive(path); }
    static bool shown(const std::string& path) {
        vt::GameObject* o = at(path);
        return o && o->activeInHierarchy();
    }
    // A click with the mouse at the middle of the object's rectangle, through the event path: what is
    // drawn on top there takes it. False when the object is not shown.
    static bool clickOn(const std::string& path) {
        vt::GameObject* o = at(path);
        if (!o || !o->activeInHierarchy()) return false;
        vt::Vector2 lo, hi;
        o->getComponent<vt::RectTransform>()->worldRect(lo, hi);
        vt::Input::setMousePosition((lo + hi) * 0.5f);
        vt::Input::pressMouseButton(0);
        vt::engine().runFrames(1);
        vt::Input::releaseMouseButton(0);
        vt::engine().runFrames(1);
        return true;
    }
    static void type(const std::string& text) {
        vt::Input::typeText(text);
        vt::engine().runFrames(1);
    }
    static void press(vt::Key key) {
        vt::Input::pressKey(key);
        vt::engine().runFrames(1);
        vt::Input::releaseKey(key);
        vt::engine().runFrames(1);
    }
};
