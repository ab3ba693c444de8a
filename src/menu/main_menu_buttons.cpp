/*
 * Runs the title menu: it restores the saved switches, chooses the game mode, and starts or
 * cancels a session. A chosen mode is stored in both MenuNet and GlobleDeclaration, and StartGame
 * reads the latter. The keyboard component goes through the same SwitchGameMode and StartGame as
 * the controller. Listeners and the loading-screen hook set up in awake and start are taken down
 * in onDestroy, so none of them outlives the menu.
 */
#include "menu/main_menu_buttons.h"

#include "account/fire.h"
#include "common/audio_fx.h"
#include "common/globle_declaration.h"
#include "common/user.h"
#include "match/main_manager.h"
#include "menu/menu_net.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/auth.h"
#include "platform/game_services.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "session/lobby_id_manager.h"
#include "session/session_networking.h"

namespace {

// The service held by Fire wins, and the platform's own is the fallback when that one is not set.
vt::AuthService* authService() { return Fire::auth ? Fire::auth : vt::auth(); }
bool hasCurrentUser() {
    vt::AuthService* service = authService();
    return service && service->currentUser().has_value();
}

void setActive(const vt::Ref<vt::GameObject>& object, bool active) {
    if (vt::GameObject* o = object.get()) o->setActive(active);
}

}  // namespace

void MainMenuButtons::awake() {
    instance_ = this;
    setActive(loginScreen, true);
    // The lobby-id fetch after a sign-in shows this menu's loading screen.
    LobbyIdManager::ActiveLoadingScreen = [](bool active) {
        if (MainMenuButtons* menu = instance()) menu->ActiveLoadingScreen(active);
    };
}

void MainMenuButtons::start() {
    setActive(loadingScreen, false);

    UpdateLoginButtons();
    // The listener holds a reference that can come back empty instead of a raw this, so a call
    // after the menu is gone does nothing.
    const vt::Ref<MainMenuButtons> self(this);
    logInListener_ = User::LogInChanged.add([self] {
        if (MainMenuButtons* m = self.get()) m->UpdateLoginButtons();
    });
    listening_ = true;

    const bool muted = vt::prefs().getInt(PREF_MUTE) == 1;
    // The flag, the icon and the master volume all follow the one stored setting, so they agree
    // from the start.
    AudioFX::soundMuted = muted;
    showMuteIcon(muted);
    vt::audio().setMasterVolumeDb(muted ? MUTED_DB : 0.0f);

    if (vt::Image* icon = controlsIcon.get())
        icon->sprite = vt::prefs().getInt(PREF_AUTOCONTROL) == 1 ? controlsOnSprite : controlsOffSprite;

    vt::prefs().setString(PREF_MY_NAME, User::loggedIn().displayName);

    // Both tests must pass: a player record that is not the guest's, and a user known to the auth
    // service.
    if (User::loggedIn().userid != "guest" && hasCurrentUser()) LoggedIn();

    if (vt::GameServices* services = vt::gameServices()) {
        // The listener is added before authenticate runs and the flag is set first, so an answer
        // that arrives during the call is heard and finds the flag set. The service is remembered
        // for the removal in onDestroy.
        authListenedOn_ = services;
        authListener_ = services->authStatusChanged.add(&MainMenuButtons::OnGameServicesAuthChanged);
        if (!services->isAuthenticated()) {
            _isAuthenticating = true;
            services->authenticate(true);
        }
    }
}

void MainMenuButtons::onDestroy() {
    if (listening_) User::LogInChanged.remove(logInListener_);
    listening_ = false;
    // The remembered pointer is used only while it is still the current service; if that was
    // replaced or is gone, it is not touched.
    if (authListenedOn_ && authListenedOn_ == vt::gameServices()) authListenedOn_->authStatusChanged.remove(authListener_);
    authListenedOn_ = nullptr;
    // A newer menu may already have taken over the instance and the hook in its awake. In that
    // case both belong to it and must stay.
    if (instance_.get() == this) {
        instance_.reset();
        LobbyIdManager::ActiveLoadingScreen = nullptr;
    }
}

void MainMenuButtons::showMuteIcon(bool muted) {
    if (vt::Image* icon = muteIcon.get()) icon->sprite = muted ? volumeOffSprite : volumeOnSprite;
}

// ---- modes, Play and Cancel ----------------------------------------------------------------------------

void MainMenuButtons::SwitchGameMode(int mode) {
    MenuNet::VorlMode = mode;

    vt::Button* online = buttonOnline.get();
    const vt::Ref<vt::Button> buttons[5] = {buttonOnline, buttonOffline, buttonParty, buttonSurvivor, buttonSolo};
    if (online) {
        // Every mode button shares the Live button's colours; only the normal colour tells them apart.
        const vt::Color highlighted = online->hoverColor;
        const vt::Color pressed = online->pressedColor;
        const vt::Color disabled = online->disabledColor;
        // All buttons, the Live one included, first get the disabled colour as their normal one,
        // which clears the previous choice. The chosen button then gets the hover colour.
        for (const auto& ref : buttons)
            if (vt::Button* b = ref.get()) {
                b->hoverColor = highlighted;
                b->pressedColor = pressed;
                b->disabledColor = disabled;
                b->normalColor = disabled;
            }
    }
    // The extras of single modes are hidden first, so going from mode 3 to 4 removes the room
    // field before the survivor tip appears.
    for (const char* path : {"Panel_mode/Button_room", "Panel_mode/InputField_room", "Panel_mode/Button_survivor/Text_tip"})
        if (vt::Transform* t = gameObject().transform().find(path)) t->gameObject().setActive(false);

    // Modes 1 to 5 map to indexes 0 to 4, so mode 4 picks buttonSurvivor. Any other number ends
    // here with no button highlighted and GlobleDeclaration::vorlMode unchanged.
    if (mode < 1 || mode > 5) return;
    vt::Button* chosen = buttons[mode - 1].get();
    if (chosen && online) chosen->normalColor = online->hoverColor;
    GlobleDeclaration::vorlMode = static_cast<VorlMode>(mode);
    if (mode == 3)
        if (vt::Transform* t = gameObject().transform().find("Panel_mode/InputField_room")) t->gameObject().setActive(true);
    if (mode == 4)
        if (vt::Transform* t = gameObject().transform().find("Panel_mode/Button_survivor/Text_tip")) t->gameObject().setActive(true);
}

void MainMenuButtons::StartGame() {
    AudioFX::buttonTap();
    // In Solo the first press only opens the start panel. A press while the panel is open falls
    // through to the sign-in test and the join.
    if (GlobleDeclaration::vorlMode == VorlMode::Solo) {
        vt::GameObject* panel = soloStartPanel.get();
        if (panel && !panel->activeSelf()) {
            panel->setActive(true);
            return;
        }
    }
    // Nobody signed in cannot join a session: the sign-in screen comes first.
    if (!hasCurrentUser()) {
        setActive(loginScreen, true);
        return;
    }
    SessionNetworking* session = SessionNetworking::Instance();
    if (!session) {
        vt::logError("[Menu] Play without a session manager");
        return;
    }
    session->StartJoinSession();
}

void MainMenuButtons::CancelGame() {
    AudioFX::actionFail();
    const auto& active = MainManager::ActiveRunner;
    // A connected runner is ended through the session manager if it is the manager's own.
    // Otherwise ActiveRunner is emptied before the shutdown, so code run by the shutdown no longer
    // finds it there. With no connected runner, only the menu's connecting state is reset.
    if (active && active->isConnected()) {
        // The session manager owns the runner: it shuts it down and forgets it (and ActiveRunner).
        if (SessionNetworking* session = SessionNetworking::Instance(); session && session->runner() == active.get())
            session->CancelRunner();
        else if (const auto runner = std::exchange(MainManager::ActiveRunner, nullptr))
            runner->shutdown(vt::ShutdownReason::Ok);
        return;
    }
    vt::Camera* camera = vt::engine().mainCamera();
    if (MenuNet* net = camera ? camera->gameObject().getComponent<MenuNet>() : nullptr) {
        net->resetMenu();
        net->isConnecting = false;
    }
}

void MainMenuButtons::BtnJoinFriend(const std::string& friendUserId) {
    if (friendUserId.empty()) {
        vt::log("BtnJoinFriend: friendUserId empty");
        return;
    }
    ButtonSFX();
    SessionNetworking* session = SessionNetworking::Instance();
    if (!session) {
        vt::log("BtnJoinFriend: SessionNetworking.Instance is missing");
        return;
    }
    session->JoinFriendSession(friendUserId);
}

// ---- switches and small handlers -----------------------------------------------------------------------

void MainMenuButtons::BtnAudioMute() {
    // The setting is stored along with the flag, icon and volume, because start rebuilds those
    // three from it.
    if (vt::prefs().getInt(PREF_MUTE) == 1) {
        vt::prefs().setInt(PREF_MUTE, 0);
        AudioFX::buttonTap();
        AudioFX::soundMuted = false;
        showMuteIcon(false);
        vt::audio().setMasterVolumeDb(0.0f);
    } else {
        vt::prefs().setInt(PREF_MUTE, 1);
        AudioFX::soundMuted = true;
        showMuteIcon(true);
        vt::audio().setMasterVolumeDb(MUTED_DB);
    }
}

void MainMenuButtons::BtnSwitchControl() {
    ButtonSFX();
    // Read before the write, so the icon below shows the new state: the manual sprite if steering
    // was automatic.
    const bool wasAuto = vt::prefs().getInt(PREF_AUTOCONTROL) == 1;
    vt::prefs().setInt(PREF_AUTOCONTROL, wasAuto ? 0 : 1);
    if (vt::Image* icon = controlsIcon.get()) icon->sprite = wasAuto ? controlsOffSprite : controlsOnSprite;
}

void MainMenuButtons::ButtonSFX() {
    if (!AudioFX::soundMuted) AudioFX::buttonTap();
}

void MainMenuButtons::ActiveLoadingScreen(bool isActive) { setActive(loadingScreen, isActive); }

void MainMenuButtons::UpdateLoginButtons() {
    // The auth service decides which buttons show, while the name comes from the player record.
    // Sign-in and register never show together with log-out.
    const bool signedIn = hasCurrentUser();
    setActive(loginButton, !signedIn);
    setActive(registerButton, !signedIn);
    setActive(logoutButton, signedIn);
    if (vt::InputField* field = displayName.get()) field->setTextWithoutNotify(User::loggedIn().displayName);
}

// 35 is the highest value that SoloSpeedTextUpdate still treats as having no storm to load, so
// this reset makes its load panel unavailable.
void MainMenuButtons::ResetSoloWindSpeed() { vt::prefs().setInt(PREF_SOLO_SAVED_WIND, 35); }

void MainMenuButtons::BtnCloseGame() {
    vt::app().quit();
    vt::engine().quit();
}

void MainMenuButtons::BtnRate() { vt::app().openUrl("market://details?id=" + storePackageId); }

// ---- keyboard navigation -------------------------------------------------------------------------------

void MenuControls::start() {
    // Finds the index in gmarray {2, 1, 3} that holds the current mode. Modes outside that ring,
    // such as 4 or 5, start at the last slot.
    if (MenuNet::VorlMode == 2)
        currentSelected = 0;
    else if (MenuNet::VorlMode == 1)
        currentSelected = 1;
    else
        currentSelected = 2;
}

void MenuControls::update() {
    using vt::Input::getKeyDown;
    using vt::Key;
    // Keys typed into a text field edit it: Return there must not start a match, nor the arrows switch the mode.
    if (vt::UiInput::textInputActive()) return;
    if (getKeyDown(Key::RightArrow) || getKeyDown(Key::DownArrow) || getKeyDown(Key::Tab)) {
        // Stepping on from index 2 goes to -1 and then 0; stepping back from 0 goes to 3 and then
        // 2. The index therefore stays within gmarray.
        if (currentSelected > 1) currentSelected = -1;
        ++currentSelected;
    } else if (getKeyDown(Key::LeftArrow) || getKeyDown(Key::UpArrow)) {
        if (currentSelected <= 0) currentSelected = 3;
        --currentSelected;
    } else if (getKeyDown(Key::Return)) {
        if (MainMenuButtons* menu = mainMenuButtons.get()) menu->StartGame();
        return;
    } else {
        return;
    }
    const int mode = gmarray[currentSelected];
    // Set here too, so the mode changes even when no menu controller is linked.
    MenuNet::VorlMode = mode;
    if (MainMenuButtons* menu = mainMenuButtons.get()) menu->SwitchGameMode(mode);
}

// ---- Solo start panel ----------------------------------------------------------------------------------

void SoloSpeedTextUpdate::start() {
    const int v = vt::prefs().getInt(MainMenuButtons::PREF_SOLO_SAVED_WIND);
    // A saved speed of 36 or more leaves both panels as the scene has them.
    if (v <= 35) {
        if (vt::GameObject* p = loadPanel.get()) p->setActive(false);
        if (vt::GameObject* p = loadPanelNotAvailable.get()) p->setActive(true);
    }
    if (vt::Text* label = savedSpeedText.get()) label->text = "Load " + std::to_string(v) + " mph Storm";
}
