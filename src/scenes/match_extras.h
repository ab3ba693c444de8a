#pragma once
// Parts of the match canvas that come with the menus: the Solo tutorial's hints and the advert button on
// the game-over board.
class MainManager;
namespace vt {
class GameObject;
}

namespace scenes {

constexpr const char* SOLO_TUTORIAL = "/MainCanvas/Panel_soloTutorial";
constexpr const char* MATCH_ADVERT_BUTTON = "/MainCanvas/Panel_gameover/Button_advert";

void buildSoloTutorial(MainManager& manager);
// Moves a canvas object of the match just below the game-over board, so the board and the overlays
// after it (first-play tutorial, loading panel) cover it.
void placeUnderTheBoard(vt::GameObject& object);
void buildMatchAdvert();

}  // namespace scenes
