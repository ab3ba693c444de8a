#pragma once
// The title scene as the game builds it, over the session fixture's fakes.
#include "menu/main_menu_buttons.h"
#include "menu/menu_net.h"
#include "platform/ui.h"
#include "scenes/title_scene.h"
#include "session/session_fixture.h"

class MenuFixture : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        scenes::registerTitleScene(vt::engine());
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
    static void press(vt::Key key) {
        vt::Input::pressKey(key);
        vt::engine().runFrames(1);
        vt::Input::releaseKey(key);
        vt::engine().runFrames(1);
    }
};
