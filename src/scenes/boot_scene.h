#pragma once
// The boot scene (index 0): the backend connection object "Fire" (with the lobby-id fetch), the start-up
// loader and the canvas with the three start-up popups. And, until the title menu is built, an empty
// title scene at index 1.
#include "platform/engine.h"

namespace scenes {

constexpr int BOOT_SCENE_INDEX = 0;
constexpr const char* BOOT_SCENE_NAME = "game_boot";
constexpr int TITLE_SCENE_INDEX = 1;
constexpr const char* TITLE_SCENE_NAME = "game_title";

// Scene paths of the popups and their buttons.
constexpr const char* UPDATE_POPUP = "/BootCanvas/Panel_updateRequired";
constexpr const char* MAINTENANCE_POPUP = "/BootCanvas/Panel_downForMaintenance";
constexpr const char* BAD_CONNECTION_POPUP = "/BootCanvas/Panel_badConnection";

void registerBootScene(vt::Engine& engine);
void buildBootScene(vt::Engine& engine);
// An empty scene under the title's index and name; the title menu's own builder replaces it.
void registerTitlePlaceholder(vt::Engine& engine);

}  // namespace scenes
