#pragma once
// The match scene "game_main": the ground and its two spare copies, the main camera with the match
// manager, and the match canvas with its HUD, panels and buttons.
#include "common/scene_ids.h"
#include "platform/engine.h"

namespace scenes {

// The map: one ground copy is this wide (x) and deep (z); network positions wrap at half the width.
constexpr float MAP_WIDTH = 200.0f;
constexpr float MAP_DEPTH = 80.0f;
// Land areas of each ground copy; the first two (the polar strips) are never placement areas.
constexpr int LAND_AREA_COUNT = 8;

// Registers the match scenes (main, solo, survivor) and the world object templates.
void registerMatchScene(vt::Engine& engine);
// Builds the scene's objects into the engine (the registered builder).
void buildMatchScene(vt::Engine& engine);
// The steering joystick under the match canvas: the ring "Image_ctrl_vorl" with its dot, hidden.
void buildJoystick(vt::GameObject& canvas);

}  // namespace scenes
