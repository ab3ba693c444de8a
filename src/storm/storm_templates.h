#pragma once
// The storm templates: "pre_vorl" (the player storm, network-spawned), "pre_vorl_robot" (a bot, plainly
// instantiated) and "pre_label_name" (the name label over every storm).

// Registers the three templates with the engine's resources; the scene registration calls it.
void registerStormTemplates();
// The attack objects "symbol/new/symbol_attack_1".."_5" and the bodies "symbol/new/symbol_body_1".."_5";
// registerStormTemplates registers them too.
void registerAttackTemplates();

namespace storm_templates {
constexpr const char* PLAYER_STORM = "pre_vorl";
constexpr const char* BOT_STORM = "pre_vorl_robot";
constexpr const char* NAME_LABEL = "pre_label_name";
}  // namespace storm_templates
