#pragma once
// The title menu's social panel (friends and blocked players), its row templates and the Friends button
// that opens it with the online-friends badge.
#include <string>

#include "platform/engine.h"

namespace scenes {

constexpr const char* SOCIAL_BUTTON = "/menu_canvas/Button_social";
constexpr const char* SOCIAL_BADGE = "/menu_canvas/Button_social/Image_onlineCount";
// Always active: the friends manager lives here and keeps the badge current while the panel is closed.
constexpr const char* SOCIAL_PANEL = "/menu_canvas/Panel_social";
// What the Friends button shows and Close hides.
constexpr const char* SOCIAL_SHADE = "/menu_canvas/Panel_social/Panel_shade";
constexpr const char* SOCIAL_CLOSE = "/menu_canvas/Panel_social/Panel_shade/Panel/Button_close";
constexpr const char* FRIEND_ROWS = "/menu_canvas/Panel_social/Panel_shade/Panel/Panel_friends/Scroll/Content";
constexpr const char* NO_FRIENDS_TEXT = "/menu_canvas/Panel_social/Panel_shade/Panel/Panel_friends/Text_noFriends";
constexpr const char* BLOCKED_ROWS = "/menu_canvas/Panel_social/Panel_shade/Panel/Panel_blocked/Scroll/Content";
constexpr const char* NO_BLOCKS_TEXT = "/menu_canvas/Panel_social/Panel_shade/Panel/Panel_blocked/Text_noBlocks";
constexpr const char* FRIEND_ROW_TEMPLATE = "pre_friend_row";
constexpr const char* BLOCKED_ROW_TEMPLATE = "pre_blocked_row";

// FRIEND_ROWS + "/Friend_<uid>" (children NameText, Image_status, Text_status, Button_join, Button_remove)
// and BLOCKED_ROWS + "/Blocked_<uid>" (children NameText, Button_unblock).
std::string friendRowPath(const std::string& uid);
std::string blockedRowPath(const std::string& uid);

void registerSocialTemplates();
void buildSocialPanel(vt::GameObject& canvas);

}  // namespace scenes
