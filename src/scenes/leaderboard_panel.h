#pragma once
// The title menu's board screen and the button that opens it.
#include "platform/engine.h"

class MainMenuButtons;

namespace scenes {

// "Panel_leaderboards" under the menu canvas (hidden) with its three columns and close button, and
// "Button_rank", which calls the menu's BtnRank.
void buildLeaderboardPanel(vt::GameObject& canvas, MainMenuButtons& menu);

}  // namespace scenes
