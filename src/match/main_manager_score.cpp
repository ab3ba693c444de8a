// Scoring, game over and the survivor outcome. The survivor watcher waits for the survivor queue.
#include "match/main_manager.h"

vt::Routine MainManager::checkSurvivor() { co_return; }
