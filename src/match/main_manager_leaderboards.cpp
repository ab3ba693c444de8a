// Leaderboard reports and season play time. Empty until the game services client exists.
#include "match/main_manager.h"

void MainManager::EnsureScoreLeaderboardBaseline() {}
vt::Routine MainManager::reportLeaderboardsPeriodically() { co_return; }
