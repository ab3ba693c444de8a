/*
 * Builds the leaderboard overlay and its opening button once, then leaves the overlay hidden. One
 * loop creates the three columns and fills two lists on the LeaderboardScreen, and the menu
 * receives that screen last. Both click handlers hold a Ref and test it on each press, so a null
 * target makes the press do nothing.
 */
#include "scenes/leaderboard_panel.h"

#include "menu/leaderboard_screen.h"
#include "menu/main_menu_buttons.h"
#include "platform/ui.h"
#include "scenes/ui_build.h"

namespace scenes {

using vt::GameObject;
using vt::Vector2;
using namespace ui;

void buildLeaderboardPanel(GameObject& canvas, MainMenuButtons& menu) {
    const vt::Ref<MainMenuButtons> menuRef(&menu);
    addButton(canvas, "Button_rank", "Boards", Vector2{MENU_RIGHT_X - MENU_ROW_STEP, MENU_BOTTOM_Y}, Vector2{144.0f, 48.0f}).onClick.add([menuRef] {
        if (MainMenuButtons* m = menuRef.get()) {
            m->ButtonSFX();
            m->BtnRank();
        }
    });

    GameObject& shade = addShade(canvas, "Panel_leaderboards");
    GameObject& panel = addPanel(shade, "Panel", Vector2{1120.0f, 608.0f});
    addLabel(panel, "Text_title", "Leaderboards", Vector2{0.0f, 256.0f}, Vector2{608.0f, 56.0f}, FONT_TITLE);

    auto& screen = shade.addComponent<LeaderboardScreen>();
    // Columns 344 wide at a step of 360 leave gaps of 16; the outer edges at ±532 stay inside the
    // panel's ±560.
    const struct {
        const char* name;
        const char* heading;
        const char* board;
        float x;
    } columns[] = {{"Column_score", "Score", MainMenuButtons::LeaderboardIdScore, -360.0f},
                   {"Column_kills", "Kills", MainMenuButtons::LeaderboardIdKills, 0.0f},
                   {"Column_time", "Minutes played", MainMenuButtons::LeaderboardIdTimePlayed, 360.0f}};
    for (const auto& c : columns) {
        GameObject& column = uiObject(panel, c.name, Vector2{c.x, -8.0f}, Vector2{344.0f, 440.0f});
        addPanelFace(column, ROW).raycastTarget = false;
        addLabel(column, "Text_heading", c.heading, Vector2{0.0f, 192.0f}, Vector2{320.0f, 40.0f}, FONT_HEADING, ACCENT);
        // Centred at -24 and 376 high, the rows reach up to 164, 8 below the heading's lower edge
        // at 172.
        vt::Text& rows = addLabel(column, "Text_rows", "", Vector2{0.0f, -24.0f}, Vector2{312.0f, 376.0f}, FONT_BODY);
        rows.align = vt::Text::Align::Left;
        // Both lists grow in the same pass, so one index means the same column in each.
        screen.boards.push_back(c.board);
        screen.columns.emplace_back(&rows);
    }
    const vt::Ref<LeaderboardScreen> screenRef(&screen);
    addButton(panel, "Button_close", "Close", Vector2{0.0f, -256.0f}, Vector2{208.0f, BUTTON_HEIGHT}, SECONDARY).onClick.add([screenRef] {
        if (LeaderboardScreen* s = screenRef.get()) s->Close();
    });
    shade.setActive(false);
    menu.leaderboardScreen = &screen;
}

}  // namespace scenes
