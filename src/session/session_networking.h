#pragma once
// The session manager: the one owner of the network runner. It joins the online lobby with custom
// authentication, starts or joins the session of the chosen mode, spawns the local storm when the local
// player joins, reports other players' joins and leaves, and leads every way out of a match (exit,
// continue, reconnect, lost connection) back through itself. Nothing else keeps the runner: the match
// manager's ActiveRunner is cleared whenever the runner here is forgotten.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/globle_declaration.h"
#include "platform/engine.h"
#include "platform/event.h"
#include "platform/net.h"

class SessionNetworking : public vt::Component, public vt::NetworkRunnerCallbacks {
public:
    using RunnerFactory = std::function<std::shared_ptr<vt::NetworkRunner>()>;
    // Makes the runner of the online modes (the relay client); set at start-up and by tests. Without
    // one the online modes cannot connect.
    static inline RunnerFactory onlineRunnerFactory;
    // Makes the runner of Offline and Solo; a SinglePlayerRunner when unset.
    static inline RunnerFactory singlePlayerRunnerFactory;
    // The match's tips banner; the match scene's manager shows it. Unset: the tip is only logged.
    static inline std::function<void(const std::string& text, float seconds)> showTips;

    static constexpr const char* TIP_PLAYER_JOINED = "A new Player has joined the world";
    static constexpr const char* TIP_LONELY = "You are so lonely, a few bots have joined your world";
    static constexpr int MAX_PLAYERS = 20;
    static constexpr float SPAWN_HEIGHT = 0.3f;

    // The live session manager, or nullptr when there is none.
    static SessionNetworking* Instance() { return instance_.get(); }

    // Scene values.
    std::string playerPrefab = "pre_vorl";
    vt::Ref<vt::GameObject> pnlLoading;

    // State.
    vt::Ref<vt::NetworkObject> playerRefence;
    vt::PlayerRef localPlayer = vt::NO_PLAYER;
    std::optional<std::vector<vt::SessionInfo>> availableSessions;
    VorlMode vorlMode = VorlMode::None;
    bool _allowSurvivorInGameRejoin = false;
    bool isConnectedToLobby = false;

    vt::Event<> OnPlayerJoined;        // another player joined
    vt::Event<> OnPlayerLeft;          // a player left and at most one remains (not in Survivor)
    vt::Event<> OnSessionListUpdated;  // after each lobby session list

    // The current runner, for this frame only; keep weakRunner() across frames.
    vt::NetworkRunner* runner() const { return _runner.get(); }
    std::weak_ptr<vt::NetworkRunner> weakRunner() const { return _runner; }

    // ---- operations; the routines run on this object, which outlives the scenes
    vt::Routine ConnectToServer(std::function<void()> OnConnected);
    vt::Routine JoinLobby(std::function<void()> OnConnected);
    void InitializeRunner();
    // "p", "v", "l", "d"; the identity token is added when the lobby is joined.
    vt::AuthValues GetCustomAuthValues() const;
    vt::Routine JoinSession(std::string sessionName, std::function<void()> OnConnected);
    // The name of the fullest open, not full cached session of that mode, or none.
    std::optional<std::string> GetSessionName(int targetMode) const;
    void SpawnAndInitLocalPlayer(vt::NetworkRunner& runner, vt::PlayerRef player);
    static vt::Vector3 GetRandomPosition();
    void DespawnLocalPlayer();
    vt::Routine ExitGame();
    void ReConnect();
    vt::Routine ReconnectToSession(std::string sessionName, bool allowSurvivorInGameRejoin);
    void GoToHomeScene();
    void ActiveLoadingScreen(bool isActive);
    vt::Routine ReSpawnPlayer();

    // Shuts the current runner down with `reason`, waits for it, and forgets it (and ActiveRunner).
    vt::Routine ShutdownRunner(vt::ShutdownReason reason);
    // The same without waiting (the title menu's cancel).
    void CancelRunner();

    // Starts the routines above on this object.
    void StartJoinSession(std::string sessionName = {}, std::function<void()> OnConnected = {});
    void StartExitGame();
    // From the next frame, so a caller inside the runner's receive phase is out of it first.
    void StartReconnectToSession(std::string sessionName, bool allowSurvivorInGameRejoin);

    // ---- survivor (session_survivor.cpp)
    // Waits up to 5 s for the survivor queue; a locked match sends the player to the title scene,
    // anything else spawns the storm.
    vt::Routine SurvivorJoinGate(std::weak_ptr<vt::NetworkRunner> runner, vt::PlayerRef player);
    // The master client's queue, spawned with the master's own storm when the session has none.
    void SpawnSurvivorQueue(vt::NetworkRunner& runner);
    // A player left during the match: the master counts one storm fewer.
    void SurvivorPlayerLeft(vt::NetworkRunner& runner);

    // ---- presence and friend joins (session_presence.cpp)
    // The "presence" map of the signed-in player's public profile, which friends read. Nothing is written
    // for nobody signed in, a guest or without a document store; the writes are not awaited and their
    // completions only log.
    void UpdateBackendPresence(const std::string& sessionName, VorlMode mode, bool isOpen);
    void UpdateBackendPresenceJoinability(bool isOpen);  // only "presence.isOpen"
    void ClearBackendPresence();
    // Joins the session named in a friend's presence; a mode number of one of the game's modes becomes
    // the mode first (0 keeps it). A closed Survivor session in the lobby list is refused.
    void JoinFriendBySessionName(const std::string& sessionName, int friendVorlMode);
    // Joins the open session whose creator ("UID", written by the relay) is the friend; with none in the
    // list it joins the lobby again and looks once more.
    void JoinFriendSession(const std::string& friendUserId);

    // The session settings JoinSession uses for a mode and a given name (no lookup of cached sessions).
    static vt::StartGameArgs SessionArgsFor(VorlMode mode, const std::string& givenName);

    // Runner notifications; those of a runner other than the current one are ignored.
    void onConnectedToServer(vt::NetworkRunner& runner) override;
    void onDisconnectedFromServer(vt::NetworkRunner& runner) override;
    void onConnectFailed(vt::NetworkRunner& runner, vt::ShutdownReason reason) override;
    void onPlayerJoined(vt::NetworkRunner& runner, vt::PlayerRef player) override;
    void onPlayerLeft(vt::NetworkRunner& runner, vt::PlayerRef player) override;
    void onSessionListUpdated(vt::NetworkRunner& runner, const std::vector<vt::SessionInfo>& sessions) override;
    void onShutdown(vt::NetworkRunner& runner, vt::ShutdownReason reason) override;

    // Whether a shutdown reason sends the player back to the title scene.
    static bool ReturnsHome(vt::ShutdownReason reason);

protected:
    void awake() override;
    void onDestroy() override;

private:
    void forgetRunner();
    void showTip(const std::string& text, float seconds);
    std::shared_ptr<vt::NetworkRunner> makeRunner(bool singlePlayer);

    std::shared_ptr<vt::NetworkRunner> _runner;
    static inline vt::Ref<SessionNetworking> instance_;
};

// The title scene's disconnect popup: shown at start when the last match ended by a lost connection.
class DisconnectedPopup : public vt::Component {
public:
    vt::Ref<vt::GameObject> popup;

protected:
    void start() override;
};
