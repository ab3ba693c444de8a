#pragma once
// Parts of the match canvas that come with the menus and accounts: the Solo tutorial's hints, the advert
// button on the game-over board, and the player list with its HUD button.
#include <string>

class MainManager;
namespace vt {
class GameObject;
}

namespace scenes {

constexpr const char* SOLO_TUTORIAL = "/MainCanvas/Panel_soloTutorial";
constexpr const char* MATCH_ADVERT_BUTTON = "/MainCanvas/Panel_gameover/Button_advert";

constexpr const char* SOCIAL_BUTTON = "/MainCanvas/Button_social";
constexpr const char* SOCIAL_PANEL = "/MainCanvas/Panel_social";
constexpr const char* SOCIAL_ROWS = "/MainCanvas/Panel_social/Content";
constexpr const char* PLAYER_ROW_TEMPLATE = "pre_player_row";

void buildSoloTutorial(MainManager& manager);
// Moves a canvas object of the match just below the game-over board, so the board and the overlays
// after it (first-play tutorial, loading panel) cover it.
void placeUnderTheBoard(vt::GameObject& object);
void buildMatchAdvert();
// The player list panel (closed) and the HUD button that opens it; the button hides itself outside the
// online modes.
void buildPlayerList();
// The row of the player list: "NameText", then Button_addFriend, Button_block, Button_mute and
// Button_unmute, each with its label "Text".
void registerPlayerRowTemplate();
// The path of the row of that player in the open list.
inline std::string playerRowPath(const std::string& uid) { return std::string(SOCIAL_ROWS) + "/Player_" + uid; }

}  // namespace scenes
