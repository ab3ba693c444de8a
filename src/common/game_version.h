#pragma once
// The version of this build of the game. The dedicated server built beside it lets this version play
// when its database has no version document yet.
inline constexpr const char* GAME_VERSION = "2.5.0";
