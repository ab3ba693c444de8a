#pragma once
// The title scene's shop and its neighbours: the right-hand buttons (shop, share, advert), the shop panel
// with the symbol and skin tiles, the daily reward panel, the title tutorial, the symbol tooltips, the
// version label and the advert manager.
#include "platform/engine.h"

class MainMenuButtons;

namespace scenes {

constexpr const char* RIGHT_BUTTONS = "/menu_canvas/Panel_rightButtons";
constexpr const char* SHOP_BUTTON = "/menu_canvas/Panel_rightButtons/Button_shop";
constexpr const char* SHARE_BUTTON = "/menu_canvas/Panel_rightButtons/Button_share";
constexpr const char* ADVERT_BUTTON = "/menu_canvas/Panel_rightButtons/Button_advert";
constexpr const char* SHOP_PANEL = "/menu_canvas/Panel_shop";
constexpr const char* DAILY_PANEL = "/menu_canvas/Panel_dailyLogin";
constexpr const char* TITLE_TUTORIAL = "/menu_canvas/Panel_tutorial";
constexpr const char* VERSION_LABEL = "/menu_canvas/Text_version";

// "/menu_canvas/Panel_shop/Panel/Panel_symbols/Symbol_N" and ".../Panel_skins/Skin_N".
std::string symbolTilePath(int symbol);
std::string skinTilePath(int skin);
// The prices of the skin tiles, by skin number (0 is the default skin, 8 the reward skin).
int skinPrice(int skin);

void buildTitleShop(vt::GameObject& canvas, MainMenuButtons& menu);

}  // namespace scenes
