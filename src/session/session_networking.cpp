/*
 * Runs the client's online life through one runner at a time: it joins the lobby, starts or joins
 * sessions, spawns the local player's storm and leads back to the title scene. Its routines are
 * coroutines that wait on a shared flag or result which a runner callback fills in. The runner can
 * be replaced during such a wait, so routines keep a copy and compare it with _runner afterwards,
 * and the notification handlers that act ignore other runners. A match start goes through
 * JoinSession, which joins the lobby if needed, to startGame, while the storm is spawned from
 * onPlayerJoined.
 */
#include "session/session_networking.h"

#include <algorithm>

#include "account/fire.h"
#include "common/scene_ids.h"
#include "match/main_manager.h"
#include "platform/app.h"
#include "platform/auth.h"
#include "platform/log.h"
#include "platform/random.h"
#include "session/lobby_id_manager.h"
#include "session/survivor_queue_manager.h"

#include "storm/camera_follow.h"

namespace {

// The result can be null, and both callers test for it.
vt::AuthService* authService() { return Fire::auth ? Fire::auth : vt::auth(); }

std::optional<vt::AuthUser> signedInUser() {
    vt::AuthService* service = authService();
    return service ? service->currentUser() : std::nullopt;
}

bool isSinglePlayerMode(VorlMode mode) { return mode == VorlMode::Offline || mode == VorlMode::Solo; }

// The camera follows the local storm; nothing to point while the match has no follow camera.
void followWithCamera([[maybe_unused]] vt::GameObject* storm) {
    if (vt::Camera* camera = vt::engine().mainCamera())
        if (auto* follow = camera->gameObject().getComponent<CameraFollow>()) follow->MyVorl = storm;
}

void hideUnderMainCanvas(const std::string& path) {
    if (vt::GameObject* object = vt::engine().findIncludingInactive("/MainCanvas/" + path)) object->setActive(false);
}

}  // namespace

// ---- lifecycle -----------------------------------------------------------------------------------------

void SessionNetworking::awake() {
    // This object survives scene loads, so loading a scene that holds another one would make two.
    // The newcomer destroys itself, and the first keeps its runner and lobby.
    if (instance_ && instance_.get() != this) {
        vt::engine().destroy(&gameObject());
        return;
    }
    instance_ = this;
    gameObject().dontDestroyOnLoad();
    startRoutine(ConnectToServer(nullptr));
}

void SessionNetworking::onDestroy() {
    // A duplicate turned away in awake() must not clear the instance that the first one holds.
    if (instance_.get() != this) return;
    instance_.reset();
    if (_runner) {
        const auto runner = _runner;
        // Forgotten before the shutdown, so an onShutdown raised by it no longer matches _runner
        // and returns at once. Otherwise a component being destroyed could still despawn objects
        // or load a scene.
        forgetRunner();
        runner->shutdown(vt::ShutdownReason::Ok);
    }
}

std::shared_ptr<vt::NetworkRunner> SessionNetworking::makeRunner(bool singlePlayer) {
    // Single player has a built-in default, while online play depends on a factory being set.
    // Callers have to cope with a null runner.
    if (singlePlayer) return singlePlayerRunnerFactory ? singlePlayerRunnerFactory() : std::make_shared<vt::SinglePlayerRunner>();
    if (!onlineRunnerFactory) {
        vt::logWarning("[Session] no online runner is set up");
        return nullptr;
    }
    return onlineRunnerFactory();
}

void SessionNetworking::forgetRunner() {
    // ActiveRunner is cleared only while it still points to this runner. Lobby membership belongs
    // to the runner, so it ends here too.
    if (MainManager::ActiveRunner && MainManager::ActiveRunner == _runner) MainManager::ActiveRunner.reset();
    _runner.reset();
    isConnectedToLobby = false;
}

void SessionNetworking::InitializeRunner() {
    // The runner hands its notifications to every scene component that implements them; this object
    // survives scene loads, so it hears them in every scene.
}

void SessionNetworking::ActiveLoadingScreen(bool isActive) {
    if (vt::GameObject* panel = pnlLoading.get()) panel->setActive(isActive);
}

// ---- runner shutdown -----------------------------------------------------------------------------------

vt::Routine SessionNetworking::ShutdownRunner(vt::ShutdownReason reason) {
    // The copy keeps the runner alive through the wait, even if _runner is reset meanwhile.
    const auto runner = _runner;
    if (!runner) co_return;
    // Shared with the callback, which may still be called after this routine is gone.
    auto finished = std::make_shared<bool>(false);
    runner->shutdownAsync(reason, [finished] { *finished = true; });
    co_await vt::waitUntil([&finished] { return *finished; });
    // During the wait, onShutdown may have forgotten the runner already, or a new one may have
    // taken its place, which must stay.
    if (_runner == runner) forgetRunner();
}

// Ends the runner as ShutdownRunner does but without suspending, for callers that are not
// coroutines. The second comparison covers an onShutdown that runs inside the call and forgets the
// runner first.
void SessionNetworking::CancelRunner() {
    const auto runner = _runner;
    if (!runner) return;
    runner->shutdown(vt::ShutdownReason::Ok);
    if (_runner == runner) forgetRunner();
}

// ---- lobby ---------------------------------------------------------------------------------------------

vt::Routine SessionNetworking::ConnectToServer(std::function<void()> OnConnected) {
    ActiveLoadingScreen(true);
    if (_runner) co_await ShutdownRunner(vt::ShutdownReason::Ok);
    // Normally true after the shutdown. If something else set a new runner during the wait, that
    // one is used instead of being overwritten.
    if (!_runner) {
        _runner = makeRunner(false);
        if (_runner) InitializeRunner();
    }
    // JoinLobby returns no result: a failed join shows by OnConnected not being called. The
    // loading panel goes away in both cases.
    co_await JoinLobby(std::move(OnConnected));
    ActiveLoadingScreen(false);
}

vt::AuthValues SessionNetworking::GetCustomAuthValues() const {
    vt::AuthValues out;
    const auto user = signedInUser();
    Fire* fire = Fire::Instance();
    LobbyIdManager* lobby = fire ? fire->lobbyIdManager.get() : nullptr;
    out.values["p"] = user ? user->uid : std::string();
    out.values["v"] = Fire::versionNumber;
    // The manager's lobby id is empty until its first fetch starts, and there may be no manager at
    // all; the fallback name covers both.
    out.values["l"] = lobby && !lobby->lobbyId().empty() ? lobby->lobbyId() : LobbyIdManager::fallbackLobbyId;
    out.values["d"] = fire && !fire->deviceID.empty() ? fire->deviceID : vt::app().deviceId();
    return out;
}

vt::Routine SessionNetworking::JoinLobby(std::function<void()> OnConnected) {
    vt::AuthService* service = authService();
    if (!service || !service->currentUser()) co_return;
    const auto runner = _runner;
    if (!runner) {
        isConnectedToLobby = false;
        co_return;
    }
    vt::AuthValues values = GetCustomAuthValues();
    const vt::Task<std::string> token = service->getIdToken();
    co_await vt::waitUntil([&token] { return token.isCompleted(); });
    if (!token.isCompletedSuccessfully()) {
        vt::logWarning("[Session] no identity token for the lobby: " + token.error());
        isConnectedToLobby = false;
        co_return;
    }
    values.token = token.result();

    // The callback can outlive this routine, so it shares ownership of the result. The wait
    // condition lives no longer than the routine's frame and may capture by reference.
    auto result = std::make_shared<std::optional<vt::StartResult>>();
    runner->joinLobby(values.values["l"], values, [result](const vt::StartResult& r) { *result = r; });
    co_await vt::waitUntil([&result] { return result->has_value(); });
    if (_runner != runner) co_return;  // replaced meanwhile
    if (!(*result)->ok) {
        vt::logWarning("[Session] lobby join failed: " + (*result)->message);
        isConnectedToLobby = false;
        co_return;
    }
    isConnectedToLobby = true;
    if (OnConnected) OnConnected();
}

// ---- sessions ------------------------------------------------------------------------------------------

vt::StartGameArgs SessionNetworking::SessionArgsFor(VorlMode mode, const std::string& givenName) {
    // Starts from an open, visible shared session under the given name, then lets the mode
    // override it. Offline and Solo become a closed local session for one player. Party takes its
    // name from GlobleDeclaration and stays open but not visible. Other modes keep givenName,
    // which may be empty.
    vt::StartGameArgs args;
    args.mode = vt::GameMode::Shared;
    args.sessionName = givenName;
    args.maxPlayers = MAX_PLAYERS;
    args.isOpen = true;
    args.isVisible = true;
    switch (mode) {
        case VorlMode::Offline:
        case VorlMode::Solo:
            args.sessionName = "offline";
            args.mode = vt::GameMode::Single;
            args.maxPlayers = 1;
            args.isOpen = false;
            args.isVisible = false;
            break;
        case VorlMode::Party:
            args.sessionName = GlobleDeclaration::sessionName;
            args.isVisible = false;
            break;
        default:
            break;
    }
    args.sceneIndex = scenes::matchSceneIndexFor(mode);
    return args;
}

std::optional<std::string> SessionNetworking::GetSessionName(int targetMode) const {
    // Nothing is known until the runner has delivered its first session list.
    if (!availableSessions) return std::nullopt;
    // Pointers into availableSessions avoid copying the entries; the list cannot change here, as
    // nothing suspends. Fuller sessions come first and ties keep the list's order. With 3, 7 and
    // 10 players, a maximum of 10 and the right mode in each, the full one is skipped and the one
    // with 7 is returned.
    std::vector<const vt::SessionInfo*> ordered;
    for (const auto& s : *availableSessions) ordered.push_back(&s);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const vt::SessionInfo* a, const vt::SessionInfo* b) { return a->playerCount > b->playerCount; });
    for (const vt::SessionInfo* s : ordered) {
        if (!s->isOpen || s->playerCount >= s->maxPlayers) continue;
        const auto it = s->properties.find("VorlMode");
        if (it == s->properties.end()) continue;
        // Null when the property holds something other than an int; such a session is passed over.
        const int* mode = std::get_if<int>(&it->second);
        if (mode && *mode == targetMode) return s->name;
    }
    return std::nullopt;
}

vt::Routine SessionNetworking::JoinSession(std::string sessionName, std::function<void()> OnConnected) {
    ActiveLoadingScreen(true);
    // Copied once, so a change of the global during the waits below does not mix two modes in one
    // start.
    vorlMode = GlobleDeclaration::vorlMode;
    // An empty name means looking for a match, a given one returning to a known session, whose
    // match state must be kept.
    if (vorlMode == VorlMode::Survivor && sessionName.empty()) SurvivorQueueManager::ResetMatchState();
    const auto user = signedInUser();
    if (!user) {
        vt::logWarning("[Session] a session needs a signed-in user");
        ActiveLoadingScreen(false);
        co_return;
    }
    const bool single = isSinglePlayerMode(vorlMode);

    // One runner at a time: the lobby runner serves the online modes, a local one Offline and Solo.
    if (_runner && (single != _runner->isSinglePlayer() || !_runner->isRunning()))
        co_await ShutdownRunner(vt::ShutdownReason::Ok);
    // Empty on a first start, or after the shutdown above, which replaces a runner of the wrong
    // kind or one that has stopped.
    if (!_runner) {
        _runner = makeRunner(single);
        if (_runner) InitializeRunner();
    }
    // A runner that lost its lobby (or a fresh one) joins it first, so Play works again after a lost
    // connection.
    if (_runner && !single && !isConnectedToLobby) co_await JoinLobby(nullptr);
    // Copied only now, because _runner may have been forgotten or replaced while the lobby join
    // waited.
    const auto runner = _runner;
    if (!runner || (!single && !isConnectedToLobby)) {
        vt::logWarning("[Session] cannot start a session: not in the lobby");
        // The permission belongs to this attempt. Left set, it would let a later Survivor start
        // skip the gate in onPlayerJoined.
        _allowSurvivorInGameRejoin = false;
        ActiveLoadingScreen(false);
        co_return;
    }
    // In place before startGame, so code that runs during the start already finds this runner.
    MainManager::ActiveRunner = runner;

    vt::SessionProperties properties;
    // The wind direction travels as whole thousandths: 0.25 becomes 250 and -0.5 becomes -500. The
    // cast drops what is left, toward zero.
    properties["WindDirX"] = static_cast<int>(vt::Random::range(-1.0f, 1.0f) * 1000.0f);
    properties["WindDirZ"] = static_cast<int>(vt::Random::range(-1.0f, 1.0f) * 1000.0f);
    properties["VorlMode"] = static_cast<int>(vorlMode);
    properties["UID"] = user->uid;

    vt::StartGameArgs args = SessionArgsFor(vorlMode, sessionName);
    // Only Live and Survivor look through the session list themselves. When no session fits, the
    // name stays empty and startGame gets it that way.
    if ((vorlMode == VorlMode::Live || vorlMode == VorlMode::Survivor) && args.sessionName.empty())
        args.sessionName = GetSessionName(static_cast<int>(vorlMode)).value_or("");
    args.properties = std::move(properties);

    auto result = std::make_shared<std::optional<vt::StartResult>>();
    runner->startGame(args, [result](const vt::StartResult& r) { *result = r; });
    co_await vt::waitUntil([&result] { return result->has_value(); });

    // A start that succeeded on a runner replaced in the meantime counts as failed: its session is
    // no longer the current one.
    if ((*result)->ok && _runner == runner) {
        // The requested name may have been empty, so the runner is asked for the real one first.
        // ReConnect later returns to the session stored here.
        const auto info = runner->sessionInfo();
        GlobleDeclaration::previousSessionName = info && !info->name.empty() ? info->name : args.sessionName;
        // The last argument is false for Party, which is open but not visible.
        if (!single) UpdateBackendPresence(GlobleDeclaration::previousSessionName, vorlMode, args.isOpen && args.isVisible);
        if (OnConnected) OnConnected();
    } else {
        vt::logWarning("[Session] session start failed: " + (*result)->message);
        _allowSurvivorInGameRejoin = false;
    }
    ActiveLoadingScreen(false);
}

void SessionNetworking::StartJoinSession(std::string sessionName, std::function<void()> OnConnected) {
    startRoutine(JoinSession(std::move(sessionName), std::move(OnConnected)));
}

// ---- players -------------------------------------------------------------------------------------------

vt::Vector3 SessionNetworking::GetRandomPosition() {
    const float H = MainManager::HalfEarthWidth;
    const float L = MainManager::LimitEarthHeight;
    // Each row holds two x bounds and then two z bounds. The first one covers x between -H and -46
    // and z between -L and 11.
    const float zones[8][4] = {
        {-H, -46.0f, -L, 11.0f}, {-H, -69.0f, 11.0f, 32.0f}, {-9.0f, -32.0f, 6.0f, 32.0f}, {5.0f, -20.0f, -L, 2.0f},
        {23.0f, 62.0f, -L, -2.0f}, {76.0f, H, 0.0f, 28.0f},  {85.0f, H, -L, 0.0f},        {62.0f, H, -L, -21.0f},
    };
    // Relies on the upper bound being excluded, since index 8 would read past the table; change it
    // together with the number of rows. Zones are picked without regard to size, so a small one
    // gets as many spawns as a large one and is more crowded.
    const int zone = vt::Random::range(0, 8);
    const float x = vt::Random::range(zones[zone][0], zones[zone][1]);
    const float z = vt::Random::range(zones[zone][2], zones[zone][3]);
    return vt::Vector3{x, SPAWN_HEIGHT, z};
}

void SessionNetworking::SpawnAndInitLocalPlayer(vt::NetworkRunner& runner, vt::PlayerRef player) {
    // onPlayerLeft compares against this to tell the local player from the others.
    localPlayer = player;
    vt::SpawnOptions options;
    options.inputAuthority = player;
    vt::NetworkObject* spawned = runner.spawn(playerPrefab, GetRandomPosition(), vt::math::IDENTITY, options);
    // Stored even when null, so a failed spawn does not leave an older storm referenced.
    playerRefence = spawned;
    if (!spawned) {
        vt::logError("[Session] the player storm could not be spawned from " + playerPrefab);
        return;
    }
    followWithCamera(&spawned->gameObject());
    // One peer is enough to spawn the queue; without the master check each client entering the
    // session would add its own.
    if (runner.isMasterClient() && !runner.isSinglePlayer() && GlobleDeclaration::vorlMode == VorlMode::Survivor)
        SpawnSurvivorQueue(runner);
}

void SessionNetworking::DespawnLocalPlayer() {
    // The reference can outlast the storm and the runner, so both are checked. It is reset in any
    // case, which makes a second call harmless, as when onPlayerLeft and onShutdown both come
    // here.
    vt::NetworkObject* object = playerRefence.get();
    if (object && _runner && object->isValid()) _runner->despawn(object);
    playerRefence.reset();
}

void SessionNetworking::showTip(const std::string& text, float seconds) {
    vt::log("[Session] tip: " + text);
    if (showTips) showTips(text, seconds);
}

void SessionNetworking::onPlayerJoined(vt::NetworkRunner& runner, vt::PlayerRef player) {
    if (&runner != _runner.get()) return;
    if (player == runner.localPlayer()) {
        // The local player gets a storm at once, except when entering Survivor, where
        // SurvivorJoinGate takes over. A permitted rejoin passes the gate and uses up its
        // permission, so the next entry waits again.
        if (GlobleDeclaration::vorlMode != VorlMode::Survivor || _allowSurvivorInGameRejoin) {
            _allowSurvivorInGameRejoin = false;
            SpawnAndInitLocalPlayer(runner, player);
        } else {
            startRoutine(SurvivorJoinGate(_runner, player));
        }
        return;
    }
    // The tip appears at 2 players and at multiples of five, so at 2, 5 and 10 but not at 3 or 7.
    // OnPlayerJoined is raised for every other player's join, with or without a tip.
    const size_t count = runner.activePlayers().size();
    // A join that arrives before the match scene is in has no banner to show it on.
    if ((count == 2 || (count > 0 && count % 5 == 0)) && MainManager::ofMainCamera())
        showTip(TIP_PLAYER_JOINED, 5.0f);
    OnPlayerJoined.invoke();
}

void SessionNetworking::onPlayerLeft(vt::NetworkRunner& runner, vt::PlayerRef player) {
    if (&runner != _runner.get()) return;
    if (player == localPlayer) {
        DespawnLocalPlayer();
        return;
    }
    if (GlobleDeclaration::vorlMode == VorlMode::Survivor) {
        SurvivorPlayerLeft(runner);
        return;
    }
    const auto players = runner.activePlayers();
    // The list may still contain the player who is leaving, so they are left out of the count.
    // When B leaves A, one player remains whether or not B is still listed, and A gets the tip and
    // the event. With two or more remaining, neither follows.
    const size_t remaining = std::count_if(players.begin(), players.end(), [player](vt::PlayerRef p) { return p != player; });
    if (remaining > 1) return;
    if (MainManager::ofMainCamera()) showTip(TIP_LONELY, 5.0f);
    OnPlayerLeft.invoke();
}

void SessionNetworking::onSessionListUpdated(vt::NetworkRunner& runner, const std::vector<vt::SessionInfo>& sessions) {
    if (&runner != _runner.get()) return;
    availableSessions = sessions;
    for (const auto& s : sessions) vt::log("There is a session available: " + s.name);
    if (OnSessionListUpdated.size() > 0) OnSessionListUpdated.invoke();
}

// True for the listed errors, timeouts and the server's disconnect. Ok, the reason this class
// passes when it shuts a runner down itself, falls to the default, so a planned restart or exit
// does not trigger a second way home.
bool SessionNetworking::ReturnsHome(vt::ShutdownReason reason) {
    switch (reason) {
        case vt::ShutdownReason::Error:
        case vt::ShutdownReason::DisconnectedByServer:
        case vt::ShutdownReason::ServiceTimeout:
        case vt::ShutdownReason::ConnectionTimeout:
        case vt::ShutdownReason::OperationTimeout:
            return true;
        default:
            return false;
    }
}

void SessionNetworking::onShutdown(vt::NetworkRunner& runner, vt::ShutdownReason reason) {
    if (&runner != _runner.get()) return;
    isConnectedToLobby = false;
    ClearBackendPresence();
    // Despawning goes through _runner, so it has to come before forgetRunner below.
    DespawnLocalPlayer();
    // A runner that stopped by itself is of no further use: forget it so the next start makes a fresh one.
    if (!runner.isRunning()) forgetRunner();
    if (ReturnsHome(reason)) GoToHomeScene();
}

void SessionNetworking::onDisconnectedFromServer(vt::NetworkRunner& runner) {
    if (&runner != _runner.get()) return;
    GoToHomeScene();
}

void SessionNetworking::onConnectFailed(vt::NetworkRunner& runner, vt::ShutdownReason /*reason*/) {
    if (&runner != _runner.get()) return;
    GoToHomeScene();
}

void SessionNetworking::onConnectedToServer(vt::NetworkRunner& /*runner*/) {}

// ---- ways out of a match -------------------------------------------------------------------------------

void SessionNetworking::GoToHomeScene() {
    isConnectedToLobby = false;
    // Raised before the load, because DisconnectedPopup reads it when the title scene starts.
    MainManager::disconnected = true;
    vt::engine().loadScene(scenes::TITLE_SCENE_NAME);
}

vt::Routine SessionNetworking::ExitGame() {
    SurvivorQueueManager::ResetMatchState();
    ClearBackendPresence();
    if (_runner) co_await ShutdownRunner(vt::ShutdownReason::Ok);
    // ConnectToServer returns nothing, so this flag tells whether the lobby was reached. On
    // success the callback loads the title scene without raising the disconnect flag.
    auto reached = std::make_shared<bool>(false);
    const std::function<void()> onConnected = [reached] {
        *reached = true;
        vt::engine().loadScene(scenes::TITLE_SCENE_INDEX);
    };
    co_await ConnectToServer(onConnected);
    // Never leave the player in a match without a runner: without the lobby the title scene still
    // loads, with the disconnect popup.
    if (!*reached) {
        MainManager::disconnected = true;
        vt::engine().loadScene(scenes::TITLE_SCENE_INDEX);
    }
}

void SessionNetworking::StartExitGame() { startRoutine(ExitGame()); }

void SessionNetworking::StartReconnectToSession(std::string sessionName, bool allowSurvivorInGameRejoin) {
    // The lambda captures nothing and takes everything as parameters, which are copied into the
    // coroutine's frame. Captures would live in the lambda object, which is gone when this
    // function returns, before the routine resumes.
    auto routine = [](vt::Ref<SessionNetworking> self, std::string name, bool allow) -> vt::Routine {
        co_await vt::nextFrame();
        // The component may have been destroyed during the frame's wait, so the reference is
        // resolved only now.
        if (SessionNetworking* s = self.get()) co_await s->ReconnectToSession(name, allow);
    };
    startRoutine(routine(vt::Ref<SessionNetworking>(this), std::move(sessionName), allowSurvivorInGameRejoin));
}

void SessionNetworking::ReConnect() {
    const vt::Ref<SessionNetworking> self(this);
    auto joined = std::make_shared<bool>(false);
    auto routine = [](vt::Ref<SessionNetworking> self, std::shared_ptr<bool> joined) -> vt::Routine {
        SessionNetworking* s = self.get();
        if (!s) co_return;
        co_await s->ConnectToServer(nullptr);
        // Looked up again after each wait, since the component can be destroyed while the routine
        // is suspended.
        s = self.get();
        if (!s) co_return;
        if (s->isConnectedToLobby) {
            // Runs only once the session has started, so the game-over and loading panels stay up
            // through a failed attempt. Map roots that the scene lacks are skipped.
            const std::function<void()> onJoined = [joined] {
                *joined = true;
                for (const char* root : {"/earth", "/earth_west", "/earth_east"})
                    if (vt::GameObject* o = vt::engine().findIncludingInactive(root)) o->transform().setPosition(vt::Vector3{0.0f});
                if (MainManager* manager = MainManager::ofMainCamera()) manager->needReConnect = false;
                hideUnderMainCanvas("Panel_gameover");
                hideUnderMainCanvas("loadingPanel");
            };
            co_await s->JoinSession(GlobleDeclaration::previousSessionName, onJoined);
        }
        s = self.get();
        // The match runner is gone by now; without a new session the title scene is the way on.
        if (s && !*joined) s->GoToHomeScene();
    };
    startRoutine(routine(self, joined));
}

vt::Routine SessionNetworking::ReconnectToSession(std::string sessionName, bool allowSurvivorInGameRejoin) {
    // Set ahead of the waits, because onPlayerJoined, which uses it up, may run while JoinSession
    // is still waiting for its result. A failed return withdraws it below.
    _allowSurvivorInGameRejoin = allowSurvivorInGameRejoin;
    if (_runner) co_await ShutdownRunner(vt::ShutdownReason::Ok);
    auto joined = std::make_shared<bool>(false);
    co_await ConnectToServer(nullptr);
    const std::function<void()> onJoined = [joined] { *joined = true; };
    if (isConnectedToLobby) co_await JoinSession(sessionName, onJoined);
    if (!*joined) {
        _allowSurvivorInGameRejoin = false;
        GoToHomeScene();
    }
}

vt::Routine SessionNetworking::ReSpawnPlayer() {
    // No new storm is spawned: the camera is pointed at the existing one, if there is any. The
    // game-over panel goes at once, while the loading panel stays for another 2.5 seconds, and
    // needReConnect is cleared only after that.
    if (vt::NetworkObject* storm = playerRefence.get()) followWithCamera(&storm->gameObject());
    hideUnderMainCanvas("Panel_gameover");
    co_await vt::waitSeconds(2.5f);
    hideUnderMainCanvas("loadingPanel");
    if (MainManager* manager = MainManager::ofMainCamera()) manager->needReConnect = false;
}

// ---- title scene popup ---------------------------------------------------------------------------------

void DisconnectedPopup::start() {
    // Reads the flag raised by GoToHomeScene or by an ExitGame that did not reach the lobby.
    // Without a popup object nothing is shown.
    if (MainManager::disconnected)
        if (vt::GameObject* p = popup.get()) p->setActive(true);
}
