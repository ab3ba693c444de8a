#pragma once
// The title scene's account forms: the e-mail sign-in screen (with the reset mail and the older
// accounts' user-name sign-in), the registration screen (new account or guest conversion) and the older
// account's migration panel, with the buttons that open them from the guest screen and the account row.
#include "platform/engine.h"

class MainMenuButtons;

namespace scenes {

constexpr const char* SIGN_IN_SCREEN = "/menu_canvas/Panel_signIn";
constexpr const char* REGISTER_SCREEN = "/menu_canvas/Panel_register";
constexpr const char* MIGRATION_PANEL = "/menu_canvas/Panel_migration";

// Builds the three screens under the menu canvas; the guest screen and the account row must exist.
void buildAccountForms(vt::GameObject& canvas, MainMenuButtons& menu);

}  // namespace scenes
