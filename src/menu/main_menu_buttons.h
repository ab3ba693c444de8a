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
#include "platform/game_services.h"

namespace vt {
class Button;
class Image;
class InputField;
class Text;
}  // namespace vt
class LeaderboardScreen;
class MainManager;
class SkinSelectionMainMenu;
class Tutorial;
struct CoinSale;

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

    // ---- leaderboards (bodies in match/main_menu_leaderboards.cpp)
    // The one way a value reaches a board: submitted when signed in to the game services, otherwise a
    // sign-in starts (unless one is under way) and one retry follows 3 s later.
    static void ReportHighScore(int64_t score, const std::string& leaderboardId);
    static void TryReportScoreSafe(const std::string& leaderboardId, int64_t score, const std::string& context);
    static vt::Routine RetrySubmitAfterDelay(std::string leaderboardId, int64_t score);
    static void ReportScoreLeaderboard(int64_t score);
    static void ReportKillLeaderboard(int64_t totalKills);
    static void ReportTimePlayedLeaderboard();
    static void ReportScores(int64_t leaderboardScoreValue);
    static void OnGameServicesAuthChanged(const std::optional<vt::GameServicesAuthResult>& result, const std::string& error);
    void BtnRank();
    void RankShow(const std::string& category);
    // The board screen that stands in for the platform's; set by the scene.
    vt::Ref<LeaderboardScreen> leaderboardScreen;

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
    bool shareButtonRuning = false;
    vt::Ref<vt::GameObject> soloStartPanel;
    vt::Ref<MainManager> mainManager;
    vt::Ref<vt::GameObject> earthTooltip, iceTooltip, windTooltip, fireTooltip, lightningTooltip;
    vt::Ref<vt::GameObject> dailyLoginPanel, day1Checkmark, day2Checkmark, day3Checkmark, day4Checkmark, day5Checkmark;
    vt::Ref<Tutorial> tutorial;
    vt::Ref<SkinSelectionMainMenu> skinMenu;
    std::vector<vt::Ref<vt::GameObject>> skinButtonList;  // the skin tiles by skin number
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

    // ---- the coin shop (shop_symbols.cpp, shop_skins.cpp)
    static constexpr int SYMBOL_PRICE = 300;
    static constexpr const char* PREF_TOOLTIP = "vorl_tooltip_";  // + symbol number
    static constexpr const char* PREF_SKIN_SELECTION = "SKIN_SELECTION";
    void BtnSelectSign(int symbolToPurchase);
    void UpgradeSymbol(int symbolToPurchase);
    vt::Routine TryPurchaseSymbol(int symbolToPurchase);
    vt::Routine TryUpgradeSymbol(int symbolToPurchase, int newUpgradeVal, int cost);
    vt::Routine CoinHighlight();
    void BtnSelectSkin(int skinToPurchase, int skinCost);
    vt::Routine TryPurchaseSkin(int skinToPurchase, int skinCost);
    // One read for every skin tile: widens a short skin array and tells each tile whether its skin is owned.
    vt::Routine StartupSkinCheck();
    // A sale is under way; no second one starts until it ends.
    bool saleRunning() const { return saleRunning_; }
    // A signed-in account: the shop's handlers refuse without one.
    static bool hasAccount();

    // ---- the daily reward and the screenshot share (daily_reward.cpp)
    static constexpr const char* PREF_LAST_LOGGED_IN = "lastLoggedIn";
    static constexpr const char* PREF_LAST_LOGIN_REWARD = "lastLoginReward";
    static constexpr const char* PREF_TIME_CHEAT = "timeCheatDetected";
    // Today's local date as "yyyy-MM-dd"; tests set another clock.
    static inline std::function<std::string()> today;
    void DailyLoginRewardEarned();
    void ShareButtonClick();
    void ShareAction();
    vt::Routine CaptureScreenshot();
    vt::Routine GotScreenshot();

protected:
    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    void showMuteIcon(bool muted);
    vt::Routine RunSale(CoinSale sale);
    void failSound();
    bool saleRunning_ = false;
    static inline vt::Ref<MainMenuButtons> instance_;
    uint64_t logInListener_ = 0;
    bool listening_ = false;
    uint64_t authListener_ = 0;
    vt::GameServices* authListenedOn_ = nullptr;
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
