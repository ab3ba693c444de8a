#pragma once
// The runner of online sessions: a client of the relay over ENet. Everything runs on the main thread in
// the engine's network phases: the receive phase pumps the connection and applies what arrived, the
// send phase hands the changed blocks of the objects this peer holds to the connection and flushes it.
//
// A spawn shows at once with a provisional id (PROVISIONAL_ID_BASE and up) until the relay confirms
// the object, usually within a round trip; its state and procedures wait for that id and then go out in
// order. Read id() when it is needed rather than keeping it from the spawned callback.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/net.h"
#include "net/client.h"

namespace vt {

// The id the relay knows a template by: FNV-1a of its path.
uint32_t networkTemplateId(const std::string& templatePath);

class RelayRunner : public NetworkRunner {
public:
    static constexpr uint32_t PROVISIONAL_ID_BASE = 0x80000000u;

    RelayRunner(std::string host, uint16_t port, relay::ClientConfig config = {});
    ~RelayRunner() override;

    bool isConnected() const override { return !shutDown_ && client_.inSession(); }
    bool isSinglePlayer() const override { return false; }
    bool isRunning() const override;
    bool isInSession() const override { return isConnected(); }
    bool isMasterClient() const override { return isConnected() && client_.isMaster(); }
    PlayerRef localPlayer() const override { return isConnected() ? client_.localPlayer() : NO_PLAYER; }
    PlayerRef masterPlayer() const override { return isConnected() ? client_.master() : NO_PLAYER; }
    std::vector<PlayerRef> activePlayers() const override;
    std::optional<std::string> userIdOf(PlayerRef player) const override;
    std::optional<SessionInfo> sessionInfo() const override;
    float roundTripSeconds() const override;
    const SessionProperties& sessionProperties() const override { return properties_; }
    void setSessionOpen(bool open) override;
    void setSessionVisible(bool visible) override;

    // Connects when needed, then joins; `done` gets the outcome (a refused authentication reads
    // CustomAuthenticationFailed).
    void joinLobby(const std::string& lobby, const AuthValues& auth, std::function<void(const StartResult&)> done) override;
    const std::vector<SessionInfo>& sessionList() const override { return sessionList_; }
    // Shared mode only. An empty name asks for fill-room matchmaking. On success the scene
    // args.sceneIndex loads, then the local player's join is reported and the session's objects appear.
    void startGame(const StartGameArgs& args, std::function<void(const StartResult&)> done) override;
    void shutdown(ShutdownReason reason = ShutdownReason::Ok) override;

    NetworkObject* spawn(const std::string& templatePath, const Vector3& position, const Quaternion& rotation,
                         const SpawnOptions& options = {}) override;
    void despawn(NetworkObject* object) override;
    void requestStateAuthority(NetworkObject& object) override;
    int32_t tick() const override;
    float tickRate() const override;
    void sendState(NetworkBehaviour& behaviour) override;

    // The user id the relay verified for this client (empty before the lobby join).
    const std::string& verifiedUserId() const { return client_.userId(); }
    // The bytes and datagrams through the relay connection so far.
    relay::RelayClient::Traffic traffic() const { return client_.traffic(); }

protected:
    void frameReceive() override;
    void frameTick() override;
    void frameSend() override;
    void transmitRpc(NetworkBehaviour& behaviour, int index, RpcTarget target,
                     const std::vector<uint8_t>& payload) override;
    void objectReady(NetworkObject& object) override;
    void objectDestroyed(NetworkObject& object) override;

private:
    struct QueuedCall {
        int behaviour;
        int index;
        RpcTarget target;
        std::vector<uint8_t> payload;
    };
    struct Pending {
        Ref<NetworkObject> object;
        std::vector<QueuedCall> calls;
        bool despawn = false;
    };
    bool ensureConnected();
    void handle(const relay::ClientEvent& e);
    void handleShutdown(ShutdownReason reason);
    void remoteSpawn(const relay::ClientObject& o);
    void confirmSpawn(uint32_t localRef, uint32_t id);
    void refreshSession();
    void finishLobby(const StartResult& r);
    void finishStart(const StartResult& r);
    void sendStart();
    size_t offsetOf(const NetworkBehaviour& behaviour) const;
    const std::string* templateFor(uint32_t templateId);

    std::string host_;
    uint16_t port_;
    relay::RelayClient client_;
    bool shutDown_ = false;
    bool connectRequested_ = false;
    std::optional<std::pair<std::string, AuthValues>> lobbyRequest_;
    std::function<void(const StartResult&)> lobbyDone_;
    std::optional<StartGameArgs> startRequest_;
    std::function<void(const StartResult&)> startDone_;
    bool startSent_ = false;
    bool waitingScene_ = false;  // session events wait for the session's scene
    bool announceLocalJoin_ = false;
    std::deque<relay::ClientEvent> backlog_;
    SessionProperties properties_;
    std::vector<SessionInfo> sessionList_;
    std::map<uint32_t, Pending> pending_;  // by the spawn's local reference
    std::map<uint32_t, uint32_t> provisional_;  // provisional id -> local reference
    uint32_t nextProvisional_ = PROVISIONAL_ID_BASE;
    std::set<uint32_t> authorityAsked_;
    std::map<uint32_t, std::string> templates_;  // template id -> path
    int32_t simTick_ = 0;
    bool clockStarted_ = false;
};

}  // namespace vt
