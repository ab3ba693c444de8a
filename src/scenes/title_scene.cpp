#include "scenes/title_scene.h"

#include "account/account_widgets.h"
#include "common/user.h"
#include "menu/main_menu_buttons.h"
#include "menu/menu_net.h"
#include "menu/menu_widgets.h"
#include "platform/render.h"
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

// A mode not chosen keeps this face; the chosen one, and any under the mouse, the highlighted colour of the
// mode buttons' shared colour set.
const Color MODE_IDLE = SECONDARY;
const Color MODE_CHOSEN = ACCENT;

// Runs a handler of the live menu controller.
template <class Fn>
std::function<void()> onMenu(Fn fn) {
    // fn is copied into the returned function, so it outlives this call, and it must be callable
    // as const. The lookup happens at each call, so a click reaches the controller that is live
    // then, and is ignored without one.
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
    GameObject& panel = addShade(object, "Panel_connecting");
    addLabel(panel, "Text", "Connecting...", Vector2{0.0f}, Vector2{600.0f, 60.0f}, FONT_HEADING);
    // The panel covers the menu while a start is under way, so the way back is on it.
    addButton(panel, "Button_cancel", "Cancel", Vector2{0.0f, -88.0f}, Vector2{208.0f, BUTTON_HEIGHT}, SECONDARY).onClick.add([] {
        if (MainMenuButtons* menu = MainMenuButtons::instance()) menu->CancelGame();
        if (SessionNetworking* session = SessionNetworking::Instance()) session->ActiveLoadingScreen(false);
    });
    panel.setActive(false);
    auto& session = object.addComponent<SessionNetworking>();
    session.pnlLoading = &panel;
}

constexpr float VIEW = 5.0f;  // half the title camera's height in world units

// The art behind the menu: the world seen from high above, and the title storm turning over it.
void buildBackdrop(vt::Engine& engine) {
    GameObject& world = engine.createObject("Title_world");
    auto& ground = world.addComponent<vt::MeshRenderer>();
    ground.setMesh(vt::MeshRenderer::Mesh::Quad, vt::Vector3{2.0f * VIEW * 16.0f / 9.0f, 0.0f, 2.0f * VIEW});
    ground.texture = "ui/title_world";
    GameObject& storm = engine.createObject("Title_storm");
    storm.transform().setLocalPosition(vt::Vector3{0.0f, 1.0f, -0.3f});
    auto& body = storm.addComponent<vt::MeshRenderer>();
    body.setMesh(vt::MeshRenderer::Mesh::Disc, vt::Vector3{5.2f, 0.0f, 5.2f});
    body.texture = "ui/title_storm";
    body.sortingOrder = 1;
    storm.addComponent<MenuVorlUpdate>();
}

// A round switch in the top row with its icon as the child "Image_icon", whose sprite the menu swaps,
// and its caption under it.
struct Switch {
    const char* name;
    const char* captionName;
    const char* caption;
    float x;
};
vt::Button& addSwitch(GameObject& canvas, const Switch& s, vt::Ref<vt::Image>& icon) {
    constexpr float SIZE = 56.0f;
    vt::Button& button = addButton(canvas, s.name, "", Vector2{s.x, MENU_TOP_Y}, Vector2{SIZE, SIZE}, SECONDARY);
    vt::Image& image = uiObject(button.gameObject(), "Image_icon", Vector2{0.0f, 2.0f}, Vector2{40.0f, 40.0f}).addComponent<vt::Image>();
    image.raycastTarget = false;
    icon = &image;
    addShadow(addLabel(canvas, s.captionName, s.caption, Vector2{s.x, MENU_TOP_Y - SIZE / 2.0f - 14.0f}, Vector2{88.0f, 22.0f}, FONT_SMALL,
                       TEXT_DIM));
    return button;
}

// The five mode buttons on their backing; the room input and the survivor tip show only in their modes.
void buildModes(GameObject& canvas, MainMenuButtons& menu) {
    GameObject& modes = uiObject(canvas, "Panel_mode", Vector2{0.0f, 120.0f}, Vector2{1200.0f, 200.0f});
    GameObject& back = uiObject(modes, "Image_back", Vector2{0.0f, 40.0f}, Vector2{1168.0f, 88.0f});
    addPanelFace(back, HUD_PANEL).raycastTarget = false;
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
                                  Vector2{208.0f, 64.0f}, MODE_IDLE);
        // The mode switch gives the others the disabled colour as their face: it stays opaque here.
        b.disabledColor = MODE_IDLE;
        b.hoverColor = MODE_CHOSEN;
        *slots[i] = &b;
        const int mode = modeButtons[i].mode;
        b.onClick.add(onMenu([mode](MainMenuButtons& m) { m.BtnGameMode(mode); }));
    }
    GameObject& survivorButton = modes.transform().find("Button_survivor")->gameObject();
    vt::Text& tip = addLabel(survivorButton, "Text_tip", "Last storm standing wins coins", Vector2{0.0f, -56.0f}, Vector2{320.0f, 28.0f},
                             FONT_CAPTION, ACCENT);
    addShadow(tip);
    tip.gameObject().setActive(false);
    GameObject& roomButton = addButton(modes, "Button_room", "", Vector2{0.0f, -52.0f}, Vector2{264.0f, 48.0f}).gameObject();
    roomButton.setActive(false);
    vt::InputField& room = addInput(modes, "InputField_room", "Room name", Vector2{0.0f, -52.0f}, Vector2{264.0f, 48.0f});
    // The field draws its own placeholder; this label holds the locked room name for it.
    addLabel(room.gameObject(), "Placeholder", "Room name", Vector2{0.0f}, Vector2{264.0f, 48.0f}, FONT_BODY).gameObject().setActive(false);
    room.gameObject().setActive(false);
    const vt::Ref<vt::InputField> roomRef(&room);
    room.onEndEdit.add([roomRef](const std::string&) {
        MenuNet* n = MenuNet::instance();
        vt::InputField* field = roomRef.get();
        if (n && field) n->LockRoomInput(*field);
    });
}

// The name field, the shown name and the sign-in buttons, on a panel of their own. The buttons take two
// columns on the right: sign in or log out under the shown name, register under save account.
void buildAccountRow(GameObject& canvas, MainMenuButtons& menu) {
    GameObject& account = uiObject(canvas, "Panel_account", Vector2{0.0f, -216.0f}, Vector2{880.0f, 128.0f});
    addPanelFace(account, HUD_PANEL).raycastTarget = false;
    vt::InputField& name = addInput(account, "InputField_name", "Your name", Vector2{-216.0f, 28.0f}, Vector2{400.0f, 48.0f});
    name.characterLimit = 20;
    menu.displayName = &name;
    name.onEndEdit.add([](const std::string& typed) {
        if (MainMenuButtons* m = MainMenuButtons::instance()) m->ChangeDisplayName(typed);
    });
    vt::Text& warningText = addLabel(account, "Text_nameWarning", "Letters, digits and inner blanks only, at most 20",
                                     Vector2{-216.0f, -28.0f}, Vector2{400.0f, 28.0f}, FONT_CAPTION, WARNING);
    warningText.shrinkToFit = true;
    GameObject& warning = warningText.gameObject();
    warning.setActive(false);
    menu.alphaNumWarning = &warning;
    name.onValueChanged.add([warningRef = vt::Ref<GameObject>(&warning)](const std::string&) {
        if (GameObject* w = warningRef.get()) w->setActive(false);
    });
    vt::Text& shownName = addLabel(account, "Text_playerName", "", Vector2{112.0f, 28.0f}, Vector2{192.0f, 40.0f}, FONT_BODY);
    shownName.shrinkToFit = true;
    shownName.gameObject().addComponent<DisplayNamePull>();
    const Vector2 left{112.0f, -28.0f}, right{320.0f, -28.0f}, size{176.0f, 48.0f};
    GameObject& login = addButton(account, "Button_login", "Sign in", left, size).gameObject();
    login.getComponent<vt::Button>()->onClick.add([] {
        if (vt::GameObject* screen = vt::engine().findIncludingInactive(LOGIN_SCREEN)) screen->setActive(true);
    });
    menu.loginButton = &login;
    menu.registerButton = &addButton(account, "Button_register", "Register", right, size).gameObject();
    GameObject& logout = addButton(account, "Button_logout", "Log out", left, size, SECONDARY).gameObject();
    logout.getComponent<vt::Button>()->onClick.add(onMenu([](MainMenuButtons& m) { m.BtnLogout(); }));
    menu.logoutButton = &logout;
    GameObject& convert = addButton(account, "Button_convert", "Save account", Vector2{right.x, 28.0f}, size, SUCCESS).gameObject();
    account.addComponent<ConvertGuestGreen>().convertButton = &convert;
}

}  // namespace

void buildTitleScene(vt::Engine& engine) {
    // The camera looks straight down on the title's world, north up.
    GameObject& cameraObject = engine.createObject("Main Camera");
    cameraObject.setTag("MainCamera");
    cameraObject.transform().setLocalPosition(vt::Vector3{0.0f, 10.0f, 0.0f});
    cameraObject.transform().setLocalEulerAngles(vt::Vector3{90.0f, 0.0f, 0.0f});
    auto& camera = cameraObject.addComponent<vt::Camera>();
    camera.orthographic = true;
    camera.orthographicSize = VIEW;
    camera.background = INK;
    MenuNet& net = cameraObject.addComponent<MenuNet>();
    buildBackdrop(engine);

    GameObject& canvas = engine.createObject("menu_canvas");
    canvas.addComponent<vt::RectTransform>().sizeDelta = Vector2{1280.0f, 720.0f};
    canvas.addComponent<vt::Canvas>().referenceSize = Vector2{1280.0f, 720.0f};
    MainMenuButtons& menu = canvas.addComponent<MainMenuButtons>();
    MenuControls& controls = canvas.addComponent<MenuControls>();
    controls.mainMenuButtons = &menu;

    addShadow(addLabel(canvas, "Text_title", "Vortane.io", Vector2{0.0f, 276.0f}, Vector2{704.0f, 88.0f}, FONT_DISPLAY));
    // The balance on a pill of its own, top right.
    addPanelFace(uiObject(canvas, "Image_coinPill", Vector2{MENU_RIGHT_X, MENU_TOP_Y}, Vector2{144.0f, 48.0f}), HUD_PANEL).raycastTarget = false;
    uiObject(canvas, "Image_coin", Vector2{MENU_RIGHT_X - 52.0f, MENU_TOP_Y}, Vector2{28.0f, 28.0f}).addComponent<vt::Image>().sprite = "ui/icon_coin";
    vt::Text& coins = addLabel(canvas, "Text_coin", std::to_string(User::loggedIn().Coins()) + " coins", Vector2{MENU_RIGHT_X + 20.0f, MENU_TOP_Y},
                               Vector2{88.0f, 40.0f}, FONT_BUTTON, ACCENT);
    coins.align = vt::Text::Align::Left;
    coins.shrinkToFit = true;
    menu.coinValueText = &coins;
    addShadow(addLabel(canvas, "text_region", "", Vector2{-520.0f, MENU_BOTTOM_Y - 12.0f}, Vector2{240.0f, 24.0f}, FONT_SMALL, TEXT_DIM));

    buildModes(canvas, menu);

    // Play and Cancel, in the eye of the title storm.
    GameObject& middle = uiObject(canvas, "Middle Buttons", Vector2{0.0f, -24.0f}, Vector2{600.0f, 160.0f});
    addButton(middle, "Button_play", "Play", Vector2{0.0f, 0.0f}, Vector2{288.0f, BUTTON_LARGE})
        .onClick.add(onMenu([](MainMenuButtons& m) { m.StartGame(); }));
    addLabel(middle, "Image_loading", "...", Vector2{0.0f, 0.0f}, Vector2{80.0f, 80.0f}, FONT_TITLE).gameObject().setActive(false);
    vt::Text& connecting = addLabel(middle, "text_loading", "Connecting...", Vector2{0.0f, 60.0f}, Vector2{304.0f, 40.0f}, FONT_BUTTON);
    addShadow(connecting);
    connecting.gameObject().setActive(false);
    vt::Button& cancel = addButton(middle, "Button_cancel", "Cancel", Vector2{0.0f, -72.0f}, Vector2{208.0f, 48.0f}, SECONDARY);
    cancel.onClick.add(onMenu([](MainMenuButtons& m) { m.CancelGame(); }));
    cancel.gameObject().setActive(false);

    // Switches, quit and the account row.
    const float left = -640.0f + MARGIN + 28.0f;
    addSwitch(canvas, {"Button_mute", "Text_mute", "Sound", left}, menu.muteIcon)
        .onClick.add(onMenu([](MainMenuButtons& m) { m.BtnAudioMute(); }));
    addSwitch(canvas, {"Button_controls", "Text_controls", "Steering", left + 56.0f + GAP}, menu.controlsIcon)
        .onClick.add(onMenu([](MainMenuButtons& m) { m.BtnSwitchControl(); }));
    addButton(canvas, "Button_quit", "Quit", Vector2{MENU_RIGHT_X, MENU_BOTTOM_Y}, Vector2{144.0f, 48.0f}, SECONDARY)
        .onClick.add(onMenu([](MainMenuButtons& m) { m.BtnCloseGame(); }));
    buildAccountRow(canvas, menu);

    // The Solo start panel: a fresh storm, or the saved speed when one above 35 mph is kept.
    GameObject& solo = addPanel(canvas, "Panel_soloStart", Vector2{640.0f, 360.0f});
    addLabel(solo, "Text_title", "Solo", Vector2{0.0f, 128.0f}, Vector2{496.0f, 56.0f}, FONT_TITLE);
    GameObject& loadPanel = uiObject(solo, "Panel_load", Vector2{0.0f, -8.0f}, Vector2{600.0f, 120.0f});
    GameObject& unavailable = uiObject(solo, "Panel_loadNotAvailable", Vector2{0.0f, -8.0f}, Vector2{600.0f, 120.0f});
    addLabel(unavailable, "Text", "No saved storm yet", Vector2{0.0f, 24.0f}, Vector2{400.0f, 40.0f}, FONT_BODY, TEXT_DIM);
    unavailable.setActive(false);
    auto& speed = solo.addComponent<SoloSpeedTextUpdate>();
    speed.savedSpeedText = &addLabel(loadPanel, "Text_savedSpeed", "", Vector2{0.0f, 32.0f}, Vector2{496.0f, 40.0f}, FONT_BUTTON);
    speed.loadPanel = &loadPanel;
    speed.loadPanelNotAvailable = &unavailable;
    addButton(loadPanel, "Button_load", "Load", Vector2{0.0f, -28.0f}, Vector2{176.0f, BUTTON_HEIGHT})
        .onClick.add(onMenu([](MainMenuButtons& m) { m.StartGame(); }));
    addButton(solo, "Button_new", "New storm", Vector2{-120.0f, -128.0f}, Vector2{208.0f, BUTTON_HEIGHT})
        .onClick.add(onMenu([](MainMenuButtons& m) {
            m.ResetSoloWindSpeed();
            m.StartGame();
        }));
    const vt::Ref<GameObject> soloRef(&solo);
    addButton(solo, "Button_close", "Back", Vector2{120.0f, -128.0f}, Vector2{208.0f, BUTTON_HEIGHT}, SECONDARY).onClick.add([soloRef] {
        if (GameObject* s = soloRef.get()) s->setActive(false);
    });
    solo.setActive(false);
    menu.soloStartPanel = &solo;

    buildLeaderboardPanel(canvas, menu);
    buildTitleShop(canvas, menu);
    buildSocialPanel(canvas);
    // What these add to the menu itself goes under every panel that opens over the menu, from Solo on.
    for (const char* widget : {RIGHT_BUTTONS, TITLE_TUTORIAL, SOCIAL_BUTTON, VERSION_LABEL})
        if (GameObject* w = vt::engine().findIncludingInactive(widget))
            w->transform().setSiblingIndex(solo.transform().siblingIndex());

    // The sign-in screen, shown until someone is signed in.
    GameObject& loginShade = addShade(canvas, "Panel_login");
    GameObject& loginPanel = addPanel(loginShade, "Panel", Vector2{688.0f, 392.0f});
    addLabel(loginPanel, "Text_title", "Welcome", Vector2{0.0f, 136.0f}, Vector2{496.0f, 56.0f}, FONT_TITLE);
    addLabel(loginPanel, "Text_message", "Play as a guest: your storm, coins and skins stay on this account.",
             Vector2{0.0f, 64.0f}, Vector2{624.0f, 40.0f}, FONT_BODY, TEXT_DIM)
        .shrinkToFit = true;
    addButton(loginPanel, "Button_guest", "Play as guest", Vector2{0.0f, -32.0f}, Vector2{288.0f, 64.0f})
        .onClick.add(onMenu([](MainMenuButtons& m) {
            m.ButtonSFX();
            m.LoginAsGuest();
        }));
    const vt::Ref<GameObject> loginRef(&loginShade);
    addButton(loginPanel, "Button_close", "Later", Vector2{0.0f, -128.0f}, Vector2{192.0f, BUTTON_HEIGHT}, SECONDARY).onClick.add([loginRef] {
        if (GameObject* l = loginRef.get()) l->setActive(false);
    });
    loginShade.addComponent<DisableIfSignedIn>();
    menu.loginScreen = &loginShade;
    buildAccountForms(canvas, menu);

    // The menu's loading overlay, above the sign-in screen: its text sits on a panel of its own, never
    // on whatever panel happens to be under the shade.
    GameObject& loading = addShade(canvas, "Panel_loading");
    GameObject& loadingPanel = addPanel(loading, "Panel", Vector2{360.0f, 120.0f});
    addLabel(loadingPanel, "Text", "Loading...", Vector2{0.0f}, Vector2{320.0f, 56.0f}, FONT_HEADING);
    menu.loadingScreen = &loading;

    // The disconnect popup after a lost connection.
    GameObject& popup = addShade(canvas, "Panel_disconnected");
    GameObject& popupPanel = addPanel(popup, "Panel", Vector2{640.0f, 304.0f});
    addLabel(popupPanel, "Text_title", "Disconnected", Vector2{0.0f, 88.0f}, Vector2{496.0f, 56.0f}, FONT_TITLE);
    addLabel(popupPanel, "Text_message", "The connection to the game server was lost.", Vector2{0.0f, 16.0f},
             Vector2{576.0f, 56.0f}, FONT_BODY, TEXT_DIM);
    const vt::Ref<GameObject> popupRef(&popup);
    addButton(popupPanel, "Button_close", "OK", Vector2{0.0f, -88.0f}, Vector2{176.0f, BUTTON_HEIGHT}).onClick.add([popupRef] {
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
