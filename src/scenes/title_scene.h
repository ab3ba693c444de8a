#pragma once
// The title scene "game_title" (index 1): the main camera with the menu's network start-up, the menu
// canvas with the mode buttons, Play and Cancel, the party room input, the sign-in screen and account
// widgets, the sound and steering switches, the Solo start panel, the loading panel, the disconnect
// popup and the version label, and the session manager, which outlives the scene.
#include "common/scene_ids.h"
#include "platform/engine.h"

namespace scenes {

// Paths other code and tests look up.
constexpr const char* MENU_CANVAS = "/menu_canvas";
constexpr const char* LOGIN_SCREEN = "/menu_canvas/Panel_login";
constexpr const char* MENU_LOADING = "/menu_canvas/Panel_loading";
constexpr const char* DISCONNECT_POPUP = "/menu_canvas/Panel_disconnected";
constexpr const char* SOLO_START_PANEL = "/menu_canvas/Panel_soloStart";
constexpr const char* SESSION_OBJECT = "/SessionNetworking";
constexpr const char* SESSION_LOADING = "/SessionNetworking/Panel_connecting";

void registerTitleScene(vt::Engine& engine);
void buildTitleScene(vt::Engine& engine);

}  // namespace scenes
