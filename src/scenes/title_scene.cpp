#include "scenes/title_scene.h"

#include "account/account_widgets.h"
#include "common/user.h"
#include "menu/main_menu_buttons.h"
#include "menu/menu_net.h"
#include "platform/ui.h"
#include "scenes/account_forms.h"
#include "scenes/leaderboard_panel.h"
#include "scenes/social_panel.h"
#include "scenes/ui_build.h"
#include "scenes/title_shop.h"
#include "session/session_networking.h"

namespace scenes {
namespace {

using vt::Color;
using vt::GameObject;
using vt::Vector2;
using namespace ui;

const Color MODE_NORMAL{0.35f, 0.38f, 0.45f, 1.0f};
const Color MODE_HIGHLIGHT{1.0f, 0.80f, 0.25f, 1.0f};
const Color MODE_DISABLED{0.35f, 0.38f, 0.45f, 1.0f};
const Color WARNING{1.0f, 0.45f, 0.35f, 1.0f};

// Runs a handler of the live menu controller.
template <class Fn>
std::function<void()> onMenu(Fn fn) {
    return [fn] {
        if (MainMenuButtons* menu = MainMenuButtons::instance()) fn(*menu);
    };
}

// The session manager and its connecting panel, which survive every scene load; a copy made by a later
// title scene removes itself.
void buildSessionManager(vt::Engine& engine) {
    GameObject& object = engine.createObject("SessionNetworking");
    object.addComponent<vt::RectTransform>().sizeDelta = Vector2{1280.0f, 720.0f};
    auto& canvas = object.addComponent<vt::Canvas>();
    canvas.sortingOrder = 100;
    GameObject& panel = uiObject(object, "Panel_connecting", Vector2{0.0f}, Vector2{1280.0f, 720.0f});
    panel.addComponent<vt::Image>().color = SHADE;
    addLabel(panel, "Text", "Connecting...", Vector2{0.0f}, Vector2{600.0f, 60.0f}, 32);
    // The panel covers the menu while a start is under way, so the way back is on it.
    addButton(panel, "Button_cancel", "Cancel", Vector2{0.0f, -90.0f}, Vector2{200.0f, 56.0f}).onClick.add([] {
        if (MainMenuButtons* menu = MainMenuButtons::instance()) menu->CancelGame();
        if (SessionNetworking* session = SessionNetworking::Instance()) session->ActiveLoadingScreen(false);
    });
    panel.setActive(false);
    auto& session = object.addComponent<SessionNetworking>();
    session.pnlLoading = &panel;
}

}  // namespace

void buildTitleScene(vt::Engine& engine) {
    GameObject& cameraObject = engine.createObject("Main Camera");
    cameraObject.setTag("MainCamera");
    cameraObject.addComponent<vt::Camera>().orthographic = true;
    MenuNet& net = cameraObject.addComponent<MenuNet>();

    GameObject& canvas = engine.createObject("menu_canvas");
    canvas.addComponent<vt::RectTransform>().sizeDelta = Vector2{1280.0f, 720.0f};
    canvas.addComponent<vt::Canvas>().referenceSize = Vector2{1280.0f, 720.0f};
    MainMenuButtons& menu = canvas.addComponent<MainMenuButtons>();
    MenuControls& controls = canvas.addComponent<MenuControls>();
    controls.mainMenuButtons = &menu;
    menu.highlightedColor = MODE_HIGHLIGHT;

    addLabel(canvas, "Text_title", "Vortane.io", Vector2{0.0f, 280.0f}, Vector2{700.0f, 90.0f}, 64);
    menu.coinValueText = &addLabel(canvas, "Text_coin", std::to_string(User::loggedIn().Coins()) + " coins", Vector2{560.0f, 320.0f}, Vector2{160.0f, 40.0f}, 28);
    addLabel(canvas, "text_region", "", Vector2{-520.0f, -335.0f}, Vector2{240.0f, 30.0f}, 18);

    // The five mode buttons; the room input and the survivor tip show only in their modes.
    GameObject& modes = uiObject(canvas, "Panel_mode", Vector2{0.0f, 120.0f}, Vector2{1200.0f, 200.0f});
    const struct {
        const char* name;
        const char* label;
        int mode;
        float x;
    } modeButtons[] = {{"Button_online", "Live", 1, -460.0f}, {"Button_offline", "Offline", 2, -230.0f},
                       {"Button_party", "Party", 3, 0.0f},    {"Button_survivor", "Survivor", 4, 230.0f},
                       {"Button_solo", "Solo", 5, 460.0f}};
    vt::Ref<vt::Button>* slots[] = {&menu.buttonOnline, &menu.buttonOffline, &menu.buttonParty, &menu.buttonSurvivor,
                                    &menu.buttonSolo};
    for (int i = 0; i < 5; ++i) {
        vt::Button& b = addButton(modes, modeButtons[i].name, modeButtons[i].label, Vector2{modeButtons[i].x, 40.0f},
                                  Vector2{200.0f, 64.0f}, MODE_NORMAL);
        b.disabledColor = MODE_DISABLED;
        *slots[i] = &b;
        const int mode = modeButtons[i].mode;
        b.onClick.add(onMenu([mode](MainMenuButtons& m) { m.BtnGameMode(mode); }));
    }
    GameObject& survivorButton = modes.transform().find("Button_survivor")->gameObject();
    addLabel(survivorButton, "Text_tip", "Last storm standing wins coins", Vector2{0.0f, -50.0f}, Vector2{300.0f, 30.0f}, 16)
        .gameObject()
        .setActive(false);
    GameObject& roomButton = addButton(modes, "Button_room", "", Vector2{0.0f, -50.0f}, Vector2{260.0f, 48.0f}).gameObject();
    roomButton.setActive(false);
    vt::InputField& room = addInput(modes, "InputField_room", "Room name", Vector2{0.0f, -50.0f}, Vector2{260.0f, 48.0f});
    // The field draws its own placeholder; this label holds the locked room name for it.
    addLabel(room.gameObject(), "Placeholder", "Room name", Vector2{0.0f}, Vector2{260.0f, 48.0f}, 22).gameObject().setActive(false);
    room.gameObject().setActive(false);
    const vt::Ref<vt::InputField> roomRef(&room);
    room.onEndEdit.add([roomRef](const std::string&) {
        MenuNet* n = MenuNet::instance();
        vt::InputField* field = roomRef.get();
        if (n && field) n->LockRoomInput(*field);
    });

    // Play and Cancel.
    GameObject& middle = uiObject(canvas, "Middle Buttons", Vector2{0.0f, -60.0f}, Vector2{600.0f, 160.0f});
    addButton(middle, "Button_play", "Play", Vector2{0.0f, 0.0f}, Vector2{280.0f, 80.0f})
        .onClick.add(onMenu([](MainMenuButtons& m) { m.StartGame(); }));
    addLabel(middle, "Image_loading", "...", Vector2{0.0f, 0.0f}, Vector2{80.0f, 80.0f}, 40).gameObject().setActive(false);
    addLabel(middle, "text_loading", "Connecting...", Vector2{0.0f, 60.0f}, Vector2{300.0f, 40.0f}, 24).gameObject().setActive(false);
    vt::Button& cancel = addButton(middle, "Button_cancel", "Cancel", Vector2{0.0f, -70.0f}, Vector2{200.0f, 56.0f});
    cancel.onClick.add(onMenu([](MainMenuButtons& m) { m.CancelGame(); }));
    cancel.gameObject().setActive(false);

    // Switches, quit and the account row.
    // The two switches show their icons as drawn.
    vt::Button& mute = addButton(canvas, "Button_mute", "", Vector2{-580.0f, 320.0f}, Vector2{56.0f, 56.0f}, WHITE);
    addLabel(canvas, "Text_mute", "Sound", Vector2{-580.0f, 278.0f}, Vector2{90.0f, 24.0f}, 16);
    menu.muteIcon = mute.gameObject().getComponent<vt::Image>();
    mute.onClick.add(onMenu([](MainMenuButtons& m) { m.BtnAudioMute(); }));
    vt::Button& steer = addButton(canvas, "Button_controls", "", Vector2{-510.0f, 320.0f}, Vector2{56.0f, 56.0f}, WHITE);
    addLabel(canvas, "Text_controls", "Steering", Vector2{-505.0f, 278.0f}, Vector2{90.0f, 24.0f}, 16);
    menu.controlsIcon = steer.gameObject().getComponent<vt::Image>();
    steer.onClick.add(onMenu([](MainMenuButtons& m) { m.BtnSwitchControl(); }));
    addButton(canvas, "Button_quit", "Quit", Vector2{560.0f, -320.0f}, Vector2{140.0f, 50.0f})
        .onClick.add(onMenu([](MainMenuButtons& m) { m.BtnCloseGame(); }));

    GameObject& account = uiObject(canvas, "Panel_account", Vector2{0.0f, -230.0f}, Vector2{900.0f, 120.0f});
    vt::InputField& name = addInput(account, "InputField_name", "Your name", Vector2{-200.0f, 20.0f}, Vector2{320.0f, 48.0f});
    name.characterLimit = 20;
    menu.displayName = &name;
    name.onEndEdit.add([](const std::string& typed) {
        if (MainMenuButtons* m = MainMenuButtons::instance()) m->ChangeDisplayName(typed);
    });
    GameObject& warning = addLabel(account, "Text_nameWarning", "Letters, digits and inner blanks only, at most 20",
                                   Vector2{-200.0f, -30.0f}, Vector2{420.0f, 30.0f}, 16, WARNING)
                              .gameObject();
    warning.setActive(false);
    menu.alphaNumWarning = &warning;
    name.onValueChanged.add([warningRef = vt::Ref<GameObject>(&warning)](const std::string&) {
        if (GameObject* w = warningRef.get()) w->setActive(false);
    });
    addLabel(account, "Text_playerName", "", Vector2{200.0f, 20.0f}, Vector2{300.0f, 40.0f}, 24)
        .gameObject()
        .addComponent<DisplayNamePull>();
    GameObject& login = addButton(account, "Button_login", "Sign in", Vector2{120.0f, -35.0f}, Vector2{160.0f, 48.0f}).gameObject();
    login.getComponent<vt::Button>()->onClick.add([] {
        if (vt::GameObject* screen = vt::engine().findIncludingInactive(LOGIN_SCREEN)) screen->setActive(true);
    });
    menu.loginButton = &login;
    GameObject& registerButton =
        addButton(account, "Button_register", "Register", Vector2{290.0f, -35.0f}, Vector2{160.0f, 48.0f}).gameObject();
    menu.registerButton = &registerButton;
    GameObject& logout = addButton(account, "Button_logout", "Log out", Vector2{200.0f, -35.0f}, Vector2{160.0f, 48.0f}).gameObject();
    logout.getComponent<vt::Button>()->onClick.add(onMenu([](MainMenuButtons& m) { m.BtnLogout(); }));
    menu.logoutButton = &logout;
    GameObject& convert = addButton(account, "Button_convert", "Save account", Vector2{400.0f, 20.0f}, Vector2{180.0f, 48.0f}).gameObject();
    account.addComponent<ConvertGuestGreen>().convertButton = &convert;

    // The Solo start panel: a fresh storm, or the saved speed when one above 35 mph is kept.
    GameObject& solo = addPanel(canvas, "Panel_soloStart", Vector2{640.0f, 360.0f});
    addLabel(solo, "Text_title", "Solo", Vector2{0.0f, 130.0f}, Vector2{500.0f, 60.0f}, 40);
    GameObject& loadPanel = uiObject(solo, "Panel_load", Vector2{0.0f, -10.0f}, Vector2{600.0f, 120.0f});
    GameObject& unavailable = uiObject(solo, "Panel_loadNotAvailable", Vector2{0.0f, -10.0f}, Vector2{600.0f, 120.0f});
    addLabel(unavailable, "Text", "No saved storm yet", Vector2{0.0f, 20.0f}, Vector2{400.0f, 40.0f}, 22);
    unavailable.setActive(false);
    auto& speed = solo.addComponent<SoloSpeedTextUpdate>();
    speed.savedSpeedText = &addLabel(loadPanel, "Text_savedSpeed", "", Vector2{0.0f, 30.0f}, Vector2{500.0f, 40.0f}, 24);
    speed.loadPanel = &loadPanel;
    speed.loadPanelNotAvailable = &unavailable;
    addButton(loadPanel, "Button_load", "Load", Vector2{0.0f, -30.0f}, Vector2{180.0f, 56.0f})
        .onClick.add(onMenu([](MainMenuButtons& m) { m.StartGame(); }));
    addButton(solo, "Button_new", "New storm", Vector2{-120.0f, -130.0f}, Vector2{200.0f, 56.0f})
        .onClick.add(onMenu([](MainMenuButtons& m) {
            m.ResetSoloWindSpeed();
            m.StartGame();
        }));
    const vt::Ref<GameObject> soloRef(&solo);
    addButton(solo, "Button_close", "Back", Vector2{120.0f, -130.0f}, Vector2{200.0f, 56.0f}).onClick.add([soloRef] {
        if (GameObject* s = soloRef.get()) s->setActive(false);
    });
    solo.setActive(false);
    menu.soloStartPanel = &solo;

    buildLeaderboardPanel(canvas, menu);
    buildTitleShop(canvas, menu);
    buildSocialPanel(canvas);
    raiseTitleShopPanels();

    // The sign-in screen, shown until someone is signed in.
    GameObject& loginShade = uiObject(canvas, "Panel_login", Vector2{0.0f}, Vector2{1280.0f, 720.0f});
    loginShade.addComponent<vt::Image>().color = SHADE;
    GameObject& loginPanel = addPanel(loginShade, "Panel", Vector2{640.0f, 380.0f});
    addLabel(loginPanel, "Text_title", "Welcome", Vector2{0.0f, 130.0f}, Vector2{500.0f, 60.0f}, 40);
    addLabel(loginPanel, "Text_message", "Play as a guest: your storm, coins and skins stay on this account.",
             Vector2{0.0f, 50.0f}, Vector2{580.0f, 80.0f}, 20);
    addButton(loginPanel, "Button_guest", "Play as guest", Vector2{0.0f, -40.0f}, Vector2{280.0f, 64.0f})
        .onClick.add(onMenu([](MainMenuButtons& m) {
            m.ButtonSFX();
            m.LoginAsGuest();
        }));
    const vt::Ref<GameObject> loginRef(&loginShade);
    addButton(loginPanel, "Button_close", "Later", Vector2{0.0f, -130.0f}, Vector2{200.0f, 56.0f}).onClick.add([loginRef] {
        if (GameObject* l = loginRef.get()) l->setActive(false);
    });
    loginShade.addComponent<DisableIfSignedIn>();
    menu.loginScreen = &loginShade;
    buildAccountForms(canvas, menu);

    // The menu's loading overlay, above the sign-in screen: its text sits on a panel of its own, never
    // on whatever panel happens to be under the shade.
    GameObject& loading = uiObject(canvas, "Panel_loading", Vector2{0.0f}, Vector2{1280.0f, 720.0f});
    loading.addComponent<vt::Image>().color = SHADE;
    GameObject& loadingPanel = addPanel(loading, "Panel", Vector2{360.0f, 120.0f});
    addLabel(loadingPanel, "Text", "Loading...", Vector2{0.0f}, Vector2{340.0f, 60.0f}, 32);
    menu.loadingScreen = &loading;

    // The disconnect popup after a lost connection.
    GameObject& popup = uiObject(canvas, "Panel_disconnected", Vector2{0.0f}, Vector2{1280.0f, 720.0f});
    popup.addComponent<vt::Image>().color = SHADE;
    GameObject& popupPanel = addPanel(popup, "Panel", Vector2{640.0f, 300.0f});
    addLabel(popupPanel, "Text_title", "Disconnected", Vector2{0.0f, 90.0f}, Vector2{500.0f, 60.0f}, 40);
    addLabel(popupPanel, "Text_message", "The connection to the game server was lost.", Vector2{0.0f, 20.0f},
             Vector2{580.0f, 60.0f}, 22);
    const vt::Ref<GameObject> popupRef(&popup);
    addButton(popupPanel, "Button_close", "OK", Vector2{0.0f, -90.0f}, Vector2{180.0f, 56.0f}).onClick.add([popupRef] {
        if (GameObject* p = popupRef.get()) p->setActive(false);
    });
    popup.setActive(false);
    canvas.addComponent<DisconnectedPopup>().popup = &popup;

    (void)net;
    buildSessionManager(engine);
}

void registerTitleScene(vt::Engine& engine) {
    registerSocialTemplates();
    engine.registerScene(TITLE_SCENE_INDEX, TITLE_SCENE_NAME, [](vt::Engine& e) { buildTitleScene(e); });
}

}  // namespace scenes
