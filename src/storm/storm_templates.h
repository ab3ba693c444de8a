#pragma once
// The storm templates: "pre_vorl" (the player storm, network-spawned), "pre_vorl_robot" (a bot, plainly
// instantiated) and "pre_label_name" (the name label over every storm).

// Registers the three templates with the engine's resources; the scene registration calls it.
void registerStormTemplates();

namespace storm_templates {
constexpr const char* PLAYER_STORM = "pre_vorl";
constexpr const char* BOT_STORM = "pre_vorl_robot";
constexpr const char* NAME_LABEL = "pre_label_name";
}  // namespace storm_templates
