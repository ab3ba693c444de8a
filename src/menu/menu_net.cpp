/*
 * Prepares the title menu when its scene starts and keeps the party room name in step between
 * preferences, screen and session. After awake publishes the instance, start runs StartMethod,
 * which works mainly on stored preferences, and then hands the stored room name to
 * SetPartyRoomName. Later input goes through LockRoomInput, which cleans the name and passes it on
 * the same way. Scene objects are looked up by path, and a missing one is skipped.
 */
#include "menu/menu_net.h"

#include <unicode/unistr.h>

#include "account/fire.h"
#include "common/audio_fx.h"
#include "common/bl_utils.h"
#include "common/globle_declaration.h"
#include "common/icu_text.h"
#include "common/localization_manager.h"
#include "menu/main_menu_buttons.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/ui.h"

namespace {

// Prefers a Text on the object itself, then searches its children, inactive ones included. Returns
// null when nothing is found, so callers test the result.
vt::Text* labelUnder(const std::string& path) {
    vt::GameObject* object = vt::engine().findIncludingInactive(path);
    if (!object) return nullptr;
    if (auto* text = object->getComponent<vt::Text>()) return text;
    return object->getComponentInChildren<vt::Text>(true);
}

void setActiveAt(const std::string& path, bool active) {
    if (vt::GameObject* object = vt::engine().findIncludingInactive(path)) object->setActive(active);
}

}  // namespace

void MenuNet::awake() {
    instance_ = this;
    vt::app().setTargetFrameRate(60);
    vt::Random::seed(static_cast<uint32_t>(vt::Random::range(1, 999999)));
}

void MenuNet::start() {
    StartMethod();
    // The room shown is the room a Party start uses until the player types another.
    SetPartyRoomName(vt::prefs().getString(PREF_PARTY_ROOM));
}

void MenuNet::onDestroy() {
    // A newer MenuNet may have taken over instance_ in awake; its registration must survive the
    // end of this one.
    if (instance_.get() == this) instance_.reset();
}

void MenuNet::StartMethod() {
    isConnecting = false;

    if (LocalizationManager* texts = LocalizationManager::instance())
        texts->LoadLocalizedText(LocalizationManager::languageFileFor(vt::app().systemLanguage(), vt::app().systemScript(),
                                                                      vt::app().isDebugBuild()));

    std::string room = vt::prefs().getString(PREF_PARTY_ROOM);
    // Storing the generated name keeps it the same on later starts, and start reads it back from
    // the preference right after this method.
    if (room.empty()) {
        room = "room" + std::to_string(vt::Random::range(1, 9999));
        vt::prefs().setString(PREF_PARTY_ROOM, room);
    }
    if (vt::Text* label = labelUnder("/menu_canvas/Panel_mode/Button_room")) label->text = room;

    if (MainMenuButtons* menu = MainMenuButtons::instance())
        menu->SwitchGameMode(VorlMode);
    else
        vt::logWarning("[MenuNet] no title menu to restore the mode on");

    // A missing key reads as 1, so the gift is due on a first run: a balance of 0 becomes 50, and
    // the 0 stored here stops a second payment.
    if (vt::prefs().getInt(PREF_GIFT_DUE, 1) != 0) {
        vt::prefs().setInt(PREF_COIN, vt::prefs().getInt(PREF_COIN, 0) + 50);
        vt::prefs().setInt(PREF_GIFT_DUE, 0);
        if (!AudioFX::soundMuted) AudioFX::gotCoinB();
    }

    // Comes after the gift, so on a first run, where the missing key reads 0 rather than 134, the
    // code is made from 50 coins and not from 0.
    if (vt::prefs().getInt(PREF_LAYOUT, 0) != PREFS_LAYOUT_VERSION) {
        vt::prefs().setString(PREF_CODE, BLUtils::genCCode(vt::prefs().getInt(PREF_COIN, 0)));
        vt::prefs().setInt(PREF_LAYOUT, PREFS_LAYOUT_VERSION);
    }

    if (vt::Text* label = labelUnder("/menu_canvas/text_region")) {
        const bool debug = vt::app().isDebugBuild();
        // The networking layer keeps no best region here: the part after the last dot stays empty.
        label->text = std::string(debug ? "test " : "ver ") + vt::app().version() + "." + Fire::versionNumber + ".";
        if (debug) {
            label->color = vt::Color{0.0f, 1.0f, 1.0f, 1.0f};
            vt::log("[MenuNet] installer: desktop, check code " + vt::prefs().getString(PREF_CODE));
        }
    } else {
        vt::logWarning("[MenuNet] no version label");
    }
}

std::string MenuNet::CleanRoomName(const std::string& typed) {
    icu::UnicodeString name = vt::text::trimWhiteSpace(vt::text::fromUtf8(typed));
    // truncate counts UTF-16 units, so moveIndex32 first turns 16 code points into a unit index.
    // Twenty emoji of two units each are cut at unit 32, which keeps 16 whole and splits no
    // surrogate pair.
    if (name.countChar32() > ROOM_NAME_CHARS) name.truncate(name.moveIndex32(0, ROOM_NAME_CHARS));
    return vt::text::toUtf8(name);
}

void MenuNet::LockRoomInput(vt::InputField& input) {
    const std::string name = CleanRoomName(input.text());
    if (name.empty()) return;
    if (vt::GameObject* placeholder = vt::engine().findIncludingInactive("/menu_canvas/Panel_mode/InputField_room/Placeholder"))
        if (auto* text = placeholder->getComponent<vt::Text>()) text->text = name;
    input.placeholder = name;
    vt::prefs().setString(PREF_PARTY_ROOM, name);
    // The typed room is the one a Party start uses.
    SetPartyRoomName(name);
}

// Both copies must stay equal, so change the room name through here and not by writing one of
// them.
void MenuNet::SetPartyRoomName(const std::string& roomName) {
    PartyRoomName = roomName;
    GlobleDeclaration::sessionName = roomName;
}

void MenuNet::resetMenu() {
    setActiveAt("/menu_canvas/Middle Buttons/Button_play", true);
    setActiveAt("/menu_canvas/Middle Buttons/Image_loading", false);
    setActiveAt("/menu_canvas/Panel_mode", true);
    setActiveAt("/menu_canvas/Middle Buttons/text_loading", false);
    setActiveAt("/menu_canvas/Middle Buttons/Button_cancel", false);
}

std::string MenuNet::OnlineVersion() { return Fire::versionNumber; }
