#pragma once
// The boot scene (index 0): the backend connection object "Fire" (with the lobby-id fetch), the start-up
// loader and the canvas with the three start-up popups. And, until the title menu is built, an empty
// title scene at index 1.
#include "common/scene_ids.h"
#include "platform/engine.h"

namespace scenes {

// Scene paths of the popups and their buttons.
constexpr const char* UPDATE_POPUP = "/BootCanvas/Panel_updateRequired";
constexpr const char* MAINTENANCE_POPUP = "/BootCanvas/Panel_downForMaintenance";
constexpr const char* BAD_CONNECTION_POPUP = "/BootCanvas/Panel_badConnection";

void registerBootScene(vt::Engine& engine);
void buildBootScene(vt::Engine& engine);
// An empty scene under the title's index and name; the title menu's own builder replaces it.
void registerTitlePlaceholder(vt::Engine& engine);

}  // namespace scenes
