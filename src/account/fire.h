#pragma once
// The backend connection object of the boot scene: it checks the backend client, takes the service
// handles, reads the version document and either sets BackendReady or opens one of three popups.
// Its statics are the game-wide handles through which the game reaches the backend.
#include <string>

#include "common/game_version.h"
#include "platform/auth.h"
#include "platform/docs.h"
#include "platform/engine.h"
#include "platform/functions.h"

class LobbyIdManager;

class Fire : public vt::Component {
public:
    // The one live connection object, or nullptr.
    static Fire* Instance() { return instance_.get(); }

    static inline std::string versionNumber = GAME_VERSION;
    static inline vt::AuthService* auth = nullptr;
    static inline vt::DocumentStore* database = nullptr;
    static inline vt::FunctionsClient* functions = nullptr;
    static inline bool BackendReady = false;

    // The store page of the game, a setting of the build.
    static inline std::string defaultDownloadURL = "https://vortane.io/download";
    std::string downloadURL = defaultDownloadURL;

    vt::Ref<vt::GameObject> UpdateRequiredPopup;
    vt::Ref<vt::GameObject> DownForMaintenancePopup;
    vt::Ref<vt::GameObject> BadConnectionPopup;
    bool openDownForMaintenancePopup = false;
    bool openUpdateRequiredPopup = false;
    bool openBadConnectionPopup = false;

    vt::Ref<LobbyIdManager> lobbyIdManager;
    std::string deviceID;

    vt::Routine ConnectToBackend();
    void InitializeOtherBackendServices();

    // "totalScore" := val in the signed-in player's public profile; not awaited.
    static void UpdateScore(int val);
    // An atomic increment of "coins" in the signed-in player's public profile; not awaited.
    static void IncrementCoins(int amount);
    // Signs out, resets the profile record and tells the listeners.
    static void LogOut();

    // Popup buttons.
    void CloseApp();
    void RestartApp();
    void GoToDownloadSite();
    void ClosePopUp(vt::GameObject* popup);

    static constexpr const char* VERSION_DOCUMENT = "application/version";
    static constexpr const char* PREF_SCORE = "vorl_prefs_score";
    static std::string publicDocument(const std::string& uid) { return "users/" + uid + "/public/data"; }
    static std::string privateDocument(const std::string& uid) { return "users/" + uid + "/private/data"; }

protected:
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    void versionGate(const vt::Task<vt::DocumentSnapshot>& read);
    static inline vt::Ref<Fire> instance_;
};
