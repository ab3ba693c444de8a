#include "scenes/leaderboard_panel.h"

#include "menu/leaderboard_screen.h"
#include "menu/main_menu_buttons.h"
#include "platform/ui.h"
#include "scenes/ui_build.h"

namespace scenes {
namespace {

using vt::Color;
using vt::GameObject;
using vt::Vector2;
using namespace ui;

const Color HEADING{1.0f, 0.80f, 0.25f, 1.0f};

vt::Text& label(GameObject& parent, const std::string& name, const std::string& text, Vector2 position, Vector2 size,
                int fontSize, Color color = WHITE) {
    GameObject& object = uiObject(parent, name, position, size);
    auto& t = object.addComponent<vt::Text>();
    t.text = text;
    t.fontSize = fontSize;
    t.color = color;
    t.raycastTarget = false;
    return t;
}

vt::Button& button(GameObject& parent, const std::string& name, const std::string& text, Vector2 position, Vector2 size) {
    GameObject& object = uiObject(parent, name, position, size);
    object.addComponent<vt::Image>().color = BUTTON;
    auto& b = object.addComponent<vt::Button>();
    b.normalColor = BUTTON;
    label(object, "Text", text, Vector2{0.0f}, size, 24);
    return b;
}

}  // namespace

void buildLeaderboardPanel(GameObject& canvas, MainMenuButtons& menu) {
    const vt::Ref<MainMenuButtons> menuRef(&menu);
    button(canvas, "Button_rank", "Boards", Vector2{400.0f, -320.0f}, Vector2{140.0f, 50.0f}).onClick.add([menuRef] {
        if (MainMenuButtons* m = menuRef.get()) {
            m->ButtonSFX();
            m->BtnRank();
        }
    });

    GameObject& shade = uiObject(canvas, "Panel_leaderboards", Vector2{0.0f}, Vector2{1280.0f, 720.0f});
    shade.addComponent<vt::Image>().color = SHADE;
    GameObject& panel = uiObject(shade, "Panel", Vector2{0.0f}, Vector2{1120.0f, 600.0f});
    panel.addComponent<vt::Image>().color = PANEL;
    label(panel, "Text_title", "Leaderboards", Vector2{0.0f, 255.0f}, Vector2{600.0f, 60.0f}, 40);

    auto& screen = shade.addComponent<LeaderboardScreen>();
    const struct {
        const char* name;
        const char* heading;
        const char* board;
        float x;
    } columns[] = {{"Column_score", "Score", MainMenuButtons::LeaderboardIdScore, -360.0f},
                   {"Column_kills", "Kills", MainMenuButtons::LeaderboardIdKills, 0.0f},
                   {"Column_time", "Minutes played", MainMenuButtons::LeaderboardIdTimePlayed, 360.0f}};
    for (const auto& c : columns) {
        GameObject& column = uiObject(panel, c.name, Vector2{c.x, -10.0f}, Vector2{340.0f, 440.0f});
        label(column, "Text_heading", c.heading, Vector2{0.0f, 195.0f}, Vector2{340.0f, 40.0f}, 28, HEADING);
        vt::Text& rows = label(column, "Text_rows", "", Vector2{0.0f, -20.0f}, Vector2{330.0f, 380.0f}, 20);
        rows.align = vt::Text::Align::Left;
        screen.boards.push_back(c.board);
        screen.columns.emplace_back(&rows);
    }
    const vt::Ref<LeaderboardScreen> screenRef(&screen);
    button(panel, "Button_close", "Close", Vector2{0.0f, -255.0f}, Vector2{200.0f, 56.0f}).onClick.add([screenRef] {
        if (LeaderboardScreen* s = screenRef.get()) s->Close();
    });
    shade.setActive(false);
    menu.leaderboardScreen = &screen;
}

}  // namespace scenes
