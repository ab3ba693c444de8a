#pragma once
// The survivor waiting room: a networked queue object that the session's master client runs. It lowers
// the players it requires from 20 towards 2 as the room waits, counts down once enough have gathered,
// and then starts the match: it locks it, closes and hides the session, and has every peer rejoin the
// same session by name so that all storms begin together. SurvivorQueueUI shows its state.
#include <string>

#include "platform/engine.h"
#include "platform/net.h"

namespace vt {
class Text;
}

enum class GameState : int32_t { Lobby = 0, Starting = 1, InGame = 2 };

// A state word from another peer outside the three states reads as Lobby.
template <>
struct vt::NetCodec<GameState> {
    static constexpr int WORDS = 1;
    static constexpr NetWordKind KIND = NetWordKind::Raw;
    static void encode(const GameState& v, uint32_t* w) { w[0] = static_cast<uint32_t>(v); }
    static GameState decode(const uint32_t* w) { return w[0] <= 2u ? static_cast<GameState>(w[0]) : GameState::Lobby; }
};

const char* toString(GameState state);

class SurvivorQueueManager : public vt::NetworkBehaviour {
public:
    static constexpr const char* TEMPLATE = "SurvivorQueueManager";
    static constexpr int MinPlayersToStart = 2;
    static constexpr int MAX_REQUIRED = 20;
    // The relay keeps a closed, hidden session's places this long while its players rejoin.
    static constexpr float REJOIN_GRACE_SECONDS = 15.0f;
    enum Rpc : int { RPC_RECONNECT_ALL_FOR_MATCH = 0 };

    // Settings of the template; the defaults come from these statics (the headless runs of the tests
    // shorten them).
    static inline float defaultCountdownDuration = 30.0f;
    static inline float defaultInitialHoldTime = 30.0f;
    static inline float defaultReductionInterval = 15.0f;
    float countdownDuration = defaultCountdownDuration;
    float initialHoldTime = defaultInitialHoldTime;
    float reductionInterval = defaultReductionInterval;

    // A Survivor match has started on this device; it outlives the runner restart of the match start so
    // that the rejoined session's queue restores InGame. Cleared only by ResetMatchState.
    static inline bool MatchHasStarted = false;
    static void ResetMatchState() { MatchHasStarted = false; }

    SurvivorQueueManager();

    // ---- networked state, one word each in this order; written by the state authority, read by all
    vt::Networked<vt::TickTimer> reductionTimer{*this};  // when the requirement next drops by one
    vt::Networked<GameState> CurrentState{*this, GameState::Lobby};
    vt::Networked<vt::TickTimer> StartTimer{*this};  // the countdown's end; none while none runs
    vt::Networked<int32_t> CurrentMinRequired{*this, 0, vt::within(0, MAX_REQUIRED)};  // 0 before the first tick
    vt::Networked<int32_t> AlivePlayerCount{*this, 0, vt::within(0, MAX_REQUIRED)};
    vt::Networked<bool> IsMatchLocked{*this};  // the match started: late joins are refused

    bool IsReady() const { return isReady_; }
    // Seconds left on StartTimer; 0 without a valid network object or a running timer.
    float GetCountdownTime() const;
    void TryAcquireStateAuthority();
    void StartMatch();
    vt::Routine DelayedHostReconnect(std::string sessionName);
    bool ReconnectAllForMatchRpc(const std::string& sessionName);

    // The queue of the loaded scene (inactive ones included), or nullptr.
    static SurvivorQueueManager* find();

    void spawned() override;
    void fixedUpdateNetwork() override;

protected:
    void update() override;

private:
    void onReconnectAllForMatch(const vt::RpcInfo& info, vt::RpcReader& r);
    int sessionPlayerCount() const;
    bool isSharedMaster() const;
    void setSessionListed(bool listed);

    bool _hasRequestedAuthority = false;
    bool _hasInitialized = false;
    bool _hasCheckedInProgressMatch = false;
    bool isReady_ = false;
};

// The waiting room's display on the survivor scene's canvas.
class SurvivorQueueUI : public vt::Component {
public:
    static constexpr const char* WAITING_FOR_SERVER = "Waiting for server...";
    vt::Ref<vt::Text> statusText, titleText;
    vt::Ref<SurvivorQueueManager> manager;
    vt::Ref<vt::GameObject> queueCount, queueExplain, queueTitle, gameExplain;

    // "Waiting for more Players: 1 / 20", "Match Starting in: 30.0s\n(2 Players)", "Match Starting".
    static std::string lobbyText(int players, int required);
    static std::string countdownText(float seconds, int players);

protected:
    void update() override;
};

// The survivor queue's network template at "SurvivorQueueManager".
void registerSurvivorQueueTemplate();
