#pragma once
// The match scene "game_main": the ground and its two spare copies, the main camera with the match
// manager, and the match canvas with its HUD, panels and buttons.
#include "common/scene_ids.h"
#include "platform/engine.h"
#include "scenes/world_ground.h"

namespace scenes {

// Registers the match scenes (main, solo, survivor) and the world object templates.
void registerMatchScene(vt::Engine& engine);
// Builds the scene's objects into the engine (the registered builder).
void buildMatchScene(vt::Engine& engine);
// The steering joystick under the match canvas: the ring "Image_ctrl_vorl" with its dot, hidden.
void buildJoystick(vt::GameObject& canvas);

}  // namespace scenes
