#pragma once
// The ground of the match map: one copy of the land areas with their look (meadow, fields and snow,
// shores with beaches and surf), and the moving sea that lies under every copy.
#include <string>

#include "platform/engine.h"

namespace scenes {

// The map: one ground copy is this wide (x) and deep (z); network positions wrap at half the width.
constexpr float MAP_WIDTH = 200.0f;
constexpr float MAP_DEPTH = 80.0f;
// Land areas of each ground copy; the first two (the polar strips) are never placement areas.
constexpr int LAND_AREA_COUNT = 8;
// Shore pieces reach this far onto a land area and out over the sea from its edge, and round its
// corners with a radius of SHORE_IN; the asset generator draws them to these sizes.
constexpr float SHORE_IN = 1.5f;
constexpr float SHORE_OUT = 2.0f;

// One ground copy at x: its first LAND_AREA_COUNT children are the land areas (box colliders tagged
// "TAG_LAND"), the next one holds what is drawn.
vt::GameObject& buildGround(const std::string& name, float x);
// The sea under the main camera, with the ground copies whose land it leaves out.
vt::GameObject& buildSea(vt::GameObject* const* grounds, int count);

}  // namespace scenes
