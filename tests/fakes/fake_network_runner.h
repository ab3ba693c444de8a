#pragma once
// The scriptable network runner of the tests.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/net.h"

namespace vt {

// A scripted runner for tests: set its state and properties, raise notifications by hand, and play the
// other peers of a session. The local player is `local` (1 unless set) and the master is `master`.
// Everything this peer sends is recorded: procedures that go out, state blocks, spawns, despawns and
// authority requests. Procedures follow the same delivery rules as a connected runner.
class FakeNetworkRunner : public NetworkRunner {
public:
    bool connected = false;
    bool singlePlayer = false;
    bool running = true;
    SessionProperties properties;
    std::vector<ShutdownReason> shutdowns;  // every shutdown call, in order

    PlayerRef local = 1;
    PlayerRef master = 1;
    std::map<PlayerRef, std::string> players;  // the session's players and their user ids
    std::optional<SessionInfo> session;
    std::vector<SessionInfo> sessions;          // the lobby's list
    float rtt = 0.0f;
    bool autoTick = true;               // ticks advance with the frames at tickRate
    bool grantAuthorityRequests = true;  // authority requests follow the relay's rule at once

    struct SentRpc {
        uint32_t object;
        int behaviour;
        int index;
        RpcTarget target;
        std::vector<uint8_t> payload;
    };
    struct SentState {
        uint32_t object;
        int behaviour;
        std::vector<uint32_t> words;
    };
    std::vector<SentRpc> sentRpcs;
    std::vector<SentState> sentStates;
    std::vector<uint32_t> spawnedIds;       // objects this peer spawned
    std::vector<uint32_t> despawnedIds;     // objects this peer despawned
    std::vector<uint32_t> authorityRequests;

    bool isConnected() const override { return connected; }
    bool isSinglePlayer() const override { return singlePlayer; }
    bool isRunning() const override { return running; }
    bool isMasterClient() const override { return singlePlayer || (master != NO_PLAYER && master == local); }
    PlayerRef localPlayer() const override { return local; }
    PlayerRef masterPlayer() const override { return singlePlayer ? local : master; }
    std::vector<PlayerRef> activePlayers() const override;
    std::optional<std::string> userIdOf(PlayerRef player) const override;
    std::optional<SessionInfo> sessionInfo() const override { return session; }
    float roundTripSeconds() const override { return rtt; }
    const SessionProperties& sessionProperties() const override { return properties; }
    const std::vector<SessionInfo>& sessionList() const override { return sessions; }
    void setSessionOpen(bool open) override;
    void setSessionVisible(bool visible) override;
    void shutdown(ShutdownReason reason = ShutdownReason::Ok) override;

    NetworkObject* spawn(const std::string& templatePath, const Vector3& position, const Quaternion& rotation,
                         const SpawnOptions& options = {}) override;
    void despawn(NetworkObject* object) override;
    void requestStateAuthority(NetworkObject& object) override;
    int32_t tick() const override { return localTick(); }
    void sendState(NetworkBehaviour& behaviour) override;

    // As if the runner lost its session with this reason, without being asked to.
    void raiseShutdown(ShutdownReason reason);
    void raiseDisconnectedFromServer();
    void raiseConnectedToServer();
    void raiseConnectFailed(ShutdownReason reason);
    void raiseSessionListUpdated();

    // ---- other peers
    // Another peer spawned this template with `authority` as state authority; words (all behaviours
    // concatenated) default to the template's backing values.
    NetworkObject* injectRemoteSpawn(const std::string& templatePath, PlayerRef authority,
                                     const Vector3& position = Vector3{0.0f}, const Quaternion& rotation = math::IDENTITY,
                                     const SpawnOptions& options = {}, const std::vector<uint32_t>* words = nullptr);
    // A state update from `from` (the object's authority unless given); false when `from` is not the
    // authority, the object is unknown or the size is wrong.
    bool injectState(uint32_t objectId, const std::vector<uint32_t>& words, PlayerRef from = NO_PLAYER);
    // A procedure call arriving from `source`; false when refused by its source rule or unknown.
    bool injectRpc(uint32_t objectId, int behaviour, int index, PlayerRef source,
                   const std::vector<uint8_t>& payload = {});
    bool injectRemoteDespawn(uint32_t objectId, PlayerRef from = NO_PLAYER);
    void injectAuthority(uint32_t objectId, PlayerRef authority);
    void injectPlayerJoined(PlayerRef player, const std::string& userId = {});
    // The player's objects go to the master (handToMasterOnLeave) or are despawned; a leaving master is
    // replaced by the earliest remaining player.
    void injectPlayerLeft(PlayerRef player);
    // Runs n ticks now.
    void advanceTicks(int n);

protected:
    void frameTick() override;
    void transmitRpc(NetworkBehaviour& behaviour, int index, RpcTarget target,
                     const std::vector<uint8_t>& payload) override;

private:
    uint32_t nextId_ = 1;
    uint32_t nextRemoteId_ = 100000;
};

}  // namespace vt
