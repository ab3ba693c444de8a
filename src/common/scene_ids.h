#pragma once
// Every scene of the build by index and name, written once: the builders in src/scenes register them
// under these, and the code that changes scenes loads them by these.
#include "common/globle_declaration.h"

namespace scenes {

constexpr int BOOT_SCENE_INDEX = 0;
constexpr const char* BOOT_SCENE_NAME = "game_boot";
constexpr int TITLE_SCENE_INDEX = 1;
constexpr const char* TITLE_SCENE_NAME = "game_title";
constexpr int MATCH_SCENE_INDEX = 2;
constexpr const char* MATCH_SCENE_NAME = "game_main";
constexpr int SOLO_SCENE_INDEX = 4;
constexpr const char* SOLO_SCENE_NAME = "game_solo";
constexpr int SURVIVOR_SCENE_INDEX = 5;
constexpr const char* SURVIVOR_SCENE_NAME = "game_survivor";

// The match scene of a mode: Solo and Survivor have their own, every other mode plays "game_main".
constexpr int matchSceneIndexFor(VorlMode mode) {
    if (mode == VorlMode::Solo) return SOLO_SCENE_INDEX;
    if (mode == VorlMode::Survivor) return SURVIVOR_SCENE_INDEX;
    return MATCH_SCENE_INDEX;
}
constexpr const char* matchSceneNameFor(VorlMode mode) {
    if (mode == VorlMode::Solo) return SOLO_SCENE_NAME;
    if (mode == VorlMode::Survivor) return SURVIVOR_SCENE_NAME;
    return MATCH_SCENE_NAME;
}

}  // namespace scenes
