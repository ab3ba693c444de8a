/*
 * Gathers players for a survivor match, counts down, and moves the whole session into the match by
 * having everyone reconnect to it. The shared master with state authority drives the networked
 * state from fixedUpdateNetwork(): Lobby to Starting, back to Lobby if too few remain, or on to
 * InGame through StartMatch(). StartMatch() tells the clients by RPC to rejoin and follows them
 * itself after a delay. MatchHasStarted carries the fact of the start into the rejoined session,
 * where the queue restores InGame. The UI part only reads this state and picks the texts and
 * objects to show.
 */
#include "session/survivor_queue_manager.h"

#include <algorithm>
#include <cstdio>

#include "platform/log.h"
#include "platform/ui.h"
#include "session/session_networking.h"

const char* toString(GameState state) {
    switch (state) {
        case GameState::Lobby: return "Lobby";
        case GameState::Starting: return "Starting";
        case GameState::InGame: return "InGame";
    }
    return "Lobby";
}

SurvivorQueueManager::SurvivorQueueManager() {
    declareRpc(RPC_RECONNECT_ALL_FOR_MATCH, vt::RpcTarget::All, vt::RpcSource::StateAuthority,
               [this](const vt::RpcInfo& i, vt::RpcReader& r) { onReconnectAllForMatch(i, r); });
}

SurvivorQueueManager* SurvivorQueueManager::find() {
    // Inactive queues are included in the search, and SurvivorQueueUI switches such a one on
    // again. Destroyed objects can still turn up in the results and are skipped.
    for (SurvivorQueueManager* q : vt::engine().findObjectsOfType<SurvivorQueueManager>(true))
        if (!q->gameObject().isDestroyed()) return q;
    return nullptr;
}

// Single-player runners are excluded, so the queue's state machine does not run in a local game
// even though that peer may be its own master.
bool SurvivorQueueManager::isSharedMaster() const {
    const vt::NetworkRunner* r = runner();
    return r && r->isRunning() && !r->isSinglePlayer() && r->isMasterClient();
}

int SurvivorQueueManager::sessionPlayerCount() const {
    const vt::NetworkRunner* r = runner();
    return r ? static_cast<int>(r->activePlayers().size()) : 0;
}

// Open and visible change together: a session taken off the list can also not be joined by name,
// and one put back can be both found and entered.
void SurvivorQueueManager::setSessionListed(bool listed) {
    if (vt::NetworkRunner* r = runner()) {
        r->setSessionOpen(listed);
        r->setSessionVisible(listed);
    }
}

float SurvivorQueueManager::GetCountdownTime() const {
    const vt::NetworkObject* o = object();
    const vt::NetworkRunner* r = runner();
    if (!o || !o->isValid() || !r) return 0.0f;
    return StartTimer.get().remainingSeconds(*r);
}

void SurvivorQueueManager::TryAcquireStateAuthority() {
    vt::NetworkObject* o = object();
    // The flag keeps a pending request from being repeated by every caller; fixedUpdateNetwork()
    // clears it when a new attempt is due.
    if (!o || !o->isValid() || o->hasStateAuthority() || _hasRequestedAuthority) return;
    o->requestStateAuthority();
    _hasRequestedAuthority = true;
}

void SurvivorQueueManager::spawned() {
    _hasRequestedAuthority = _hasInitialized = _hasCheckedInProgressMatch = false;
    if (isSharedMaster()) TryAcquireStateAuthority();
    isReady_ = true;
}

void SurvivorQueueManager::update() {
    // Whoever is master client takes the queue over, also after a hand-over.
    const vt::NetworkObject* o = object();
    if (o && o->isValid() && isSharedMaster() && !o->hasStateAuthority() && !_hasRequestedAuthority) {
        object()->requestStateAuthority();
        _hasRequestedAuthority = true;
    }
}

void SurvivorQueueManager::fixedUpdateNetwork() {
    const vt::NetworkObject* o = object();
    if (!o || !o->isValid() || !isSharedMaster()) return;
    if (!o->hasStateAuthority()) {
        // Clearing the flag first makes each tick ask again until authority arrives, while
        // update() asks once. Nothing below may run before that, since it writes networked state.
        _hasRequestedAuthority = false;
        TryAcquireStateAuthority();
        return;
    }
    vt::NetworkRunner& r = *runner();
    const int n = sessionPlayerCount();

    // Runs once per spawn, on the first tick with authority. It must come before the setup and the
    // state switch below, or a rejoined match would be treated as a new lobby and start counting
    // down again.
    if (!_hasCheckedInProgressMatch) {
        _hasCheckedInProgressMatch = true;
        if (MatchHasStarted && CurrentState.get() == GameState::Lobby) {
            CurrentState = GameState::InGame;
            IsMatchLocked = true;
            // The rejoin may have found the session listed again; new players must not be matched into it.
            setSessionListed(false);
            vt::log("SurvivorQueueManager: MatchHasStarted=true, restoring InGame state.");
        }
    }
    if (!_hasInitialized) {
        _hasInitialized = true;
        // Zero means no master has set the threshold yet. After a hand-over the new master finds a
        // value above zero and carries on from it instead of starting again at MAX_REQUIRED.
        if (CurrentMinRequired.get() == 0 && !MatchHasStarted) {
            reductionTimer = vt::TickTimer::createFromSeconds(r, initialHoldTime);
            CurrentMinRequired = MAX_REQUIRED;
        }
        _hasRequestedAuthority = false;
    }
    // Zero is read as not counted yet, the state of a queue restored to InGame after the rejoin;
    // the players present at this tick become the count.
    if (CurrentState.get() == GameState::InGame && AlivePlayerCount.get() == 0) {
        AlivePlayerCount = n;
        vt::log("[SurvivorQueueManager] AlivePlayerCount set to " + std::to_string(n) + " after reconnect");
    }
    // Lowers the threshold by one per interval and stops at MinPlayersToStart: if that were 2, a
    // threshold of 3 drops to 2, and then 2 >= 3 fails. The timer is not renewed during Starting,
    // so one that ran out meanwhile lowers the threshold as soon as the lobby is back.
    if (CurrentState.get() == GameState::Lobby && reductionTimer.get().expired(r) && CurrentMinRequired.get() >= MinPlayersToStart + 1) {
        CurrentMinRequired = CurrentMinRequired.get() - 1;
        reductionTimer = vt::TickTimer::createFromSeconds(r, reductionInterval);
    }
    switch (CurrentState.get()) {
        case GameState::Lobby:
            if (n >= CurrentMinRequired.get()) {
                // Closed before the countdown, so nobody new is matched in while it runs.
                setSessionListed(false);
                StartTimer = vt::TickTimer::createFromSeconds(r, countdownDuration);
                CurrentState = GameState::Starting;
            }
            break;
        case GameState::Starting:
            // Checked on every tick of the countdown. With a threshold of 10, a tenth player
            // starts it; if one leaves, 9 >= 10 fails, the session is listed again and the next
            // countdown begins from its full length.
            if (n >= CurrentMinRequired.get()) {
                if (StartTimer.get().expired(r)) StartMatch();
            } else {
                setSessionListed(true);
                StartTimer = vt::TickTimer::none();
                CurrentState = GameState::Lobby;
            }
            break;
        case GameState::InGame:
            break;
    }
}

void SurvivorQueueManager::StartMatch() {
    const int n = sessionPlayerCount();
    CurrentState = GameState::InGame;
    MatchHasStarted = true;
    IsMatchLocked = true;
    AlivePlayerCount = n;
    vt::log("[SurvivorQueueManager] Match started with " + std::to_string(n) + " players");
    // Stays empty when the runner has no session info. Receivers then refuse the call, because an
    // empty name matches no session.
    std::string name;
    if (const vt::NetworkRunner* r = runner())
        if (const auto info = r->sessionInfo()) {
            name = info->name;
            setSessionListed(false);
        }
    SessionNetworking* session = SessionNetworking::Instance();
    if (session) session->UpdateBackendPresenceJoinability(false);
    if (isSharedMaster()) {
        // The call reaches the master too, but its handler does not reconnect a master; the
        // delayed routine on the next line does that.
        ReconnectAllForMatchRpc(name);
        startRoutine(DelayedHostReconnect(name));
    }
}

// The master leaves half a second after the others, so the procedure is out first.
vt::Routine SurvivorQueueManager::DelayedHostReconnect(std::string sessionName) {
    co_await vt::waitSeconds(0.5f);
    // The session manager is looked up after the wait, not before it, as it may have gone in the
    // meantime. The name is held by value for the same reason.
    if (SessionNetworking* session = SessionNetworking::Instance()) session->StartReconnectToSession(sessionName, true);
}

bool SurvivorQueueManager::ReconnectAllForMatchRpc(const std::string& sessionName) {
    vt::RpcWriter w;
    w.text(sessionName);
    return rpc(RPC_RECONNECT_ALL_FOR_MATCH, w);
}

void SurvivorQueueManager::onReconnectAllForMatch(const vt::RpcInfo& info, vt::RpcReader& r) {
    std::string sessionName;
    if (!r.text(sessionName)) return;
    const vt::NetworkObject* o = object();
    const vt::NetworkRunner* run = runner();
    // Checks the sender against the queue's current authority, on top of the source declared with
    // the RPC, because obeying it makes this client leave and rejoin.
    if (!o || !run || info.source == vt::NO_PLAYER || info.source != o->stateAuthority()) {
        vt::logWarning("[SurvivorQueueManager] ReconnectAllForMatchRpc from player " + std::to_string(info.source) +
                       " refused: not sent by the queue's state authority");
        return;
    }
    const auto own = run->sessionInfo();
    // Only the session this client is in is accepted, so the call cannot move a player to a
    // different one.
    if (!own || own->name.empty() || own->name != sessionName) {
        vt::logWarning("[SurvivorQueueManager] ReconnectAllForMatchRpc refused: it names another session");
        return;
    }
    // Set on every client that accepts the call, not just the master: whichever of them is master
    // after the rejoin needs it to restore InGame.
    MatchHasStarted = true;
    SessionNetworking* session = SessionNetworking::Instance();
    if (!session) return;
    session->UpdateBackendPresenceJoinability(false);
    if (!isSharedMaster()) session->StartReconnectToSession(sessionName, true);
}

// ---- display ---------------------------------------------------------------------------------------------

std::string SurvivorQueueUI::lobbyText(int players, int required) {
    return "Waiting for more Players: " + std::to_string(players) + " / " +
           std::to_string(required <= 0 ? SurvivorQueueManager::MAX_REQUIRED : required);
}

std::string SurvivorQueueUI::countdownText(float seconds, int players) {
    char buffer[64];
    // One decimal, rounded: 4.96 s with 7 players reads "Match Starting in: 5.0s" and "(7
    // Players)" below it. snprintf cuts off anything beyond the buffer.
    std::snprintf(buffer, sizeof buffer, "Match Starting in: %.1fs\n(%d Players)", static_cast<double>(seconds), players);
    return buffer;
}

namespace {
void show(const vt::Ref<vt::GameObject>& object, bool shown) {
    if (vt::GameObject* o = object.get()) o->setActive(shown);
}
}  // namespace

void SurvivorQueueUI::update() {
    // The queue is searched for only while none is held. Until one is found the whole display
    // stays blank.
    if (!manager) {
        if (SurvivorQueueManager* found = SurvivorQueueManager::find()) {
            manager = found;
            if (!found->gameObject().activeSelf()) {
                found->gameObject().setActive(true);
                vt::log("SurvivorQueueManager was inactive - re-enabled.");
            }
        } else {
            if (vt::Text* t = statusText.get()) t->text.clear();
            for (const auto* o : {&queueCount, &queueExplain, &queueTitle, &gameExplain}) show(*o, false);
            return;
        }
    }
    vt::Text* status = statusText.get();
    if (!status || !queueCount || !queueExplain) return;
    SurvivorQueueManager& q = *manager;
    const vt::NetworkRunner* r = q.runner();
    const auto info = r ? r->sessionInfo() : std::nullopt;
    const int n = info ? static_cast<int>(r->activePlayers().size()) : 0;
    // The room's title goes with its count: hidden while no queue was found, it comes back with the queue.
    if (!q.isSpawned() || q.CurrentState.get() != GameState::InGame) show(queueTitle, true);
    if (!q.isSpawned()) {
        status->text = WAITING_FOR_SERVER;
        show(queueCount, true);
        show(queueExplain, true);
        return;
    }
    switch (q.CurrentState.get()) {
        case GameState::Lobby:
            status->text = lobbyText(n, q.CurrentMinRequired.get());
            show(queueCount, true);
            show(queueExplain, true);
            // A cancelled countdown leaves its own lines behind; they share the room's place.
            show(gameExplain, false);
            // Removes the "Get Ready!" a cancelled countdown left in the title.
            if (vt::Text* title = titleText.get()) title->text.clear();
            break;
        case GameState::Starting:
            status->text = countdownText(q.GetCountdownTime(), n);
            show(queueCount, true);
            show(queueExplain, false);
            show(gameExplain, true);
            if (vt::Text* title = titleText.get()) title->text = "Get Ready!";
            break;
        case GameState::InGame:
            status->text = "Match Starting";
            for (const auto* o : {&queueCount, &queueExplain, &gameExplain, &queueTitle}) show(*o, false);
            break;
    }
}

// Has to run before a master spawns the queue: SpawnSurvivorQueue() asks for this template by
// name, and if it is not found it logs an error and the match goes on without a queue.
void registerSurvivorQueueTemplate() {
    vt::Resources::registerTemplate(SurvivorQueueManager::TEMPLATE, [](vt::Engine& e) -> vt::GameObject& {
        vt::GameObject& root = e.createObject(SurvivorQueueManager::TEMPLATE);
        root.addComponent<vt::NetworkObject>();
        root.addComponent<SurvivorQueueManager>();
        return root;
    });
}
