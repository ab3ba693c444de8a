#pragma once
// The title menu's controller on "/menu_canvas": the mode buttons, Play and Cancel, the sound and
// steering switches, and the account handlers (guest sign-in, name change, log-out). The sound switch
// sets AudioFX::soundMuted, the flag every sound call tests.
#include <functional>
#include <string>
#include <vector>

#include "common/audio_fx.h"
#include "platform/docs.h"
#include "platform/engine.h"

namespace vt {
class Button;
class Image;
class InputField;
class Text;
}  // namespace vt

class MainMenuButtons : public vt::Component {
public:
    // The live controller, or nullptr once its scene is gone.
    static MainMenuButtons* instance() { return instance_.get(); }
    static inline bool _isAuthenticating = false;
    static inline bool _pendingShowLeaderboards = false;
    // Run after a successful sign-in to the game services; set by the match while it runs.
    static inline std::function<void()> OnAuthenticatedCallback;

    static constexpr const char* LeaderboardIdScore = "2026_score";
    static constexpr const char* LeaderboardIdTimePlayed = "2026_time";
    static constexpr const char* LeaderboardIdKills = "2026_kills";
    static constexpr const char* LeaderboardIdScorePublic = "2026_score";
    static constexpr const char* PrefKeyTimePlayed = "vorl_prefs_timeplayed_2026";

    static constexpr const char* PREF_MUTE = AudioFX::PREF_MUTE;
    static constexpr const char* PREF_AUTOCONTROL = "vorl_prefs_autocontrol";
    static constexpr const char* PREF_MY_NAME = "vorl_myname";
    static constexpr const char* PREF_SOLO_SAVED_WIND = "SOLO_SAVED_WIND";
    static constexpr float MUTED_DB = -80.0f;

    // Scene values.
    vt::Ref<vt::GameObject> loadingScreen;
    vt::Ref<vt::GameObject> loginScreen;
    vt::Ref<vt::GameObject> loginButton, registerButton, logoutButton;
    vt::Ref<vt::InputField> displayName;
    vt::Ref<vt::GameObject> alphaNumWarning;
    vt::Ref<vt::Image> muteIcon;
    std::string volumeOnSprite = "ui/volume_on", volumeOffSprite = "ui/volume_off";
    vt::Ref<vt::Image> controlsIcon;
    std::string controlsOnSprite = "ui/controls_auto", controlsOffSprite = "ui/controls_manual";
    vt::Ref<vt::Text> coinValueText;
    vt::Ref<vt::Button> buttonOnline, buttonOffline, buttonParty, buttonSurvivor, buttonSolo;
    // The highlighted colour of the Live button's colour set: the selected mode's normal colour.
    vt::Color highlightedColor{1.0f, 0.85f, 0.3f, 1.0f};
    bool shareButtonRuning = false;
    vt::Ref<vt::GameObject> soloStartPanel;
    // The store page that BtnRate opens; a setting of the build.
    static inline std::string storePackageId = "io.vortane.game";

    // ---- handlers
    void StartGame();
    void CancelGame();
    void BtnJoinFriend(const std::string& friendUserId);
    void BtnGameMode(int mode) { SwitchGameMode(mode); }
    void SwitchGameMode(int mode);
    void BtnAudioMute();
    void BtnSwitchControl();
    void ButtonSFX();
    void ActiveLoadingScreen(bool isActive);
    void StartLoading() { ActiveLoadingScreen(true); }
    void StopLoading() { ActiveLoadingScreen(false); }
    void UpdateLoginButtons();
    void LoggedIn();
    void ResetSoloWindSpeed();
    void BtnCloseGame();
    void BtnRate();
    void OnPrerollFinish() { StartGame(); }

    // ---- account handlers (guest sign-in, name change, log-out)
    void LoginAsGuest();
    vt::Routine TryLoginGuest();
    void ChangeDisplayName(const std::string& newName);
    vt::Routine TryChangeDisplayName(std::string newName);
    void BtnLogout();
    static bool isAlphaNumeric(const std::string& strToCheck);
    // Re-read "coins" and "curSkin" of the signed-in player's public profile into the record; a failed
    // read or a missing document changes nothing. Hooks for the scene; nothing in code calls them.
    void GetCoinValue();
    void GetCurSkin();

    // The guest profile write: displayName, coins, curSkin, skins, symbols of the live record.
    static std::vector<vt::FieldOp> GuestProfileWrite();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    void showMuteIcon(bool muted);
    static inline vt::Ref<MainMenuButtons> instance_;
    uint64_t logInListener_ = 0;
    bool listening_ = false;
};

// Keyboard navigation of the mode buttons: Offline, Live and Party in a ring; Return plays.
class MenuControls : public vt::Component {
public:
    int gmarray[3] = {2, 1, 3};
    int currentSelected = 1;
    vt::Ref<MainMenuButtons> mainMenuButtons;

protected:
    void start() override;
    void update() override;
};

// The Solo start panel's label of the saved storm speed.
class SoloSpeedTextUpdate : public vt::Component {
public:
    vt::Ref<vt::Text> savedSpeedText;
    vt::Ref<vt::GameObject> loadPanel, loadPanelNotAvailable;

protected:
    void start() override;
};
