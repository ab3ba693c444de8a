#pragma once
// The survivor scene's waiting-room display on the match canvas, and the queue's template.
#include "platform/engine.h"

namespace scenes {

constexpr const char* SURVIVOR_ROOM = "/MainCanvas/Panel_survivor";

// "Panel_survivor" under "/MainCanvas": the title, the status line, the count and the two texts that
// explain the queue and the game, driven by SurvivorQueueUI.
void buildSurvivorRoom();
// The queue's network template; in Survivor the spawn protection lasts until its match is InGame.
void registerSurvivorTemplates();

}  // namespace scenes
