#pragma once
// A relay client over ENet: one connection, one lobby, at most one session. Single-threaded and pollable: call
// service() from the owner's loop (or wait on socketHandle() first); events queue up until takeEvents().
// It mirrors what the relay tells it: the session, its players with their verified user ids, the master, every
// live object with its latest state, and the session clock.
#include "net/protocol.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vt::relay {

enum class ClientEventType {
    Connected,         // the transport is up; joinLobby() may be sent
    ConnectFailed,     // the transport never came up (followed by Shutdown)
    Disconnected,      // the transport went down after being up (followed by Shutdown)
    LobbyJoined,
    SessionList,       // sessionList() holds the new list
    SessionStarted,    // the session is joined; players(), objects() and tick() are valid
    StartFailed,       // reason says why; the client stays in the lobby
    PlayerJoined,      // player
    PlayerLeft,        // player, reason (ConnectionTimeout when it vanished)
    MasterChanged,     // player is the new master
    SessionFlagsChanged,
    Spawned,           // object (localRef set for the spawner's own request)
    Despawned,         // object
    StateChanged,      // object: a remote state update arrived
    AuthorityChanged,  // object, player
    AuthorityDenied,   // object, player (the holder)
    ProcedureCalled,   // object, procedure, player (the source), payload
    Shutdown,          // reason; the last event of a connection
};

struct ClientEvent {
    ClientEventType type = ClientEventType::Connected;
    ShutdownReason reason = ShutdownReason::Ok;
    PlayerId player = 0;
    NetworkId object = 0;
    uint32_t localRef = 0;
    uint8_t procedure = 0;
    std::vector<uint8_t> payload;
};

struct ClientObject {
    NetworkId id = 0;
    uint32_t templateId = 0;
    PlayerId stateAuthority = 0;
    PlayerId inputAuthority = 0;
    uint8_t flags = 0;
    std::vector<uint32_t> words;  // the local copy
    std::vector<ProcedureRule> rules;
};

enum class CallResult {
    Sent,       // sent to the relay (and, for "to all", the caller runs it too)
    RunLocally, // "to the state authority" called on the authority itself: run it here, nothing sent
    Refused,    // the framed call exceeds PROCEDURE_CALL_LIMIT; nothing sent, nothing to run
    Dropped,    // no session: nothing sent
};

struct ClientConfig {
    uint32_t connectTimeoutMs = 5000;
    uint32_t peerTimeoutMs = 10000;      // the link counts as lost after this long without acknowledgements
    uint32_t operationTimeoutMs = 10000; // lobby join and session start must be answered within this
    uint32_t pingIntervalMs = 1000;      // clock samples for the session tick
};

class RelayClient {
public:
    enum class Phase { Idle, Connecting, Connected, JoiningLobby, InLobby, Starting, InSession, Closed };

    explicit RelayClient(ClientConfig config = {});
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    // Starts connecting; false when the address cannot be resolved or no socket can be made.
    bool connect(const std::string& host, uint16_t port);
    void joinLobby(const std::string& lobby, const std::map<std::string, std::string>& authValues,
                   const std::string& token);
    void startSession(const StartSession& request);
    void setSessionFlags(bool open, bool visible);
    // Returns the local reference that the Spawned event carries back; 0 when there is no session.
    uint32_t spawn(uint32_t templateId, PlayerId inputAuthority, uint8_t flags, std::vector<uint32_t> words,
                   std::vector<ProcedureRule> rules = {});
    void despawn(NetworkId id);
    // Writes the local copy. Only the state authority's writes are sent (as a delta with the next flush); any
    // other peer's write changes only its own copy. False when the object is unknown or the block is too short.
    bool writeState(NetworkId id, size_t firstWord, const std::vector<uint32_t>& values);
    void requestAuthority(NetworkId id);
    CallResult callProcedure(NetworkId id, uint8_t index, ProcedureTarget target, std::vector<uint8_t> payload);
    // Sends any message as it is; tests use it to send what the relay must refuse.
    void sendRaw(const ClientMessage& message);
    void sendRawBytes(const std::vector<uint8_t>& packet);

    // Pumps the connection: waits up to timeoutMs for traffic, handles everything that arrived, sends pending
    // state and pings, and checks the operation timeout.
    void service(int timeoutMs = 0);
    void flush();
    std::vector<ClientEvent> takeEvents();

    // Leaves politely (reason ok). abandon() drops the link without a word, as a crashed client would.
    void disconnect();
    void abandon();

    Phase phase() const { return phase_; }
    bool inSession() const { return phase_ == Phase::InSession; }
    std::optional<ShutdownReason> shutdownReason() const { return shutdownReason_; }
    const std::string& userId() const { return userId_; }
    const std::vector<SessionInfo>& sessionList() const { return sessionList_; }
    const SessionInfo& session() const { return session_; }
    PlayerId localPlayer() const { return localPlayer_; }
    PlayerId master() const { return master_; }
    bool isMaster() const { return inSession() && master_ == localPlayer_; }
    const std::vector<PlayerInfo>& players() const { return players_; }
    std::optional<std::string> userIdOf(PlayerId player) const;
    const std::map<NetworkId, ClientObject>& objects() const { return objects_; }
    const ClientObject* object(NetworkId id) const;
    bool hasStateAuthority(NetworkId id) const;

    uint16_t tickRate() const { return tickRate_; }
    uint64_t sessionElapsedMicros() const;
    uint32_t tick() const { return tickAt(sessionElapsedMicros(), tickRate_); }
    // The transport's smoothed round trip, in milliseconds.
    uint32_t roundTripMs() const;
    // The socket, for poll()/select() over many clients (-1 before connect()).
    int socketHandle() const;

    // UDP payload bytes and datagrams through this client's socket since connect(), transport headers included.
    struct Traffic {
        uint64_t bytesSent = 0, bytesReceived = 0, datagramsSent = 0, datagramsReceived = 0;
    };
    Traffic traffic() const;

private:
    struct Transport;
    void handlePacket(std::span<const uint8_t> packet);
    void handleMessage(const ServerMessage& message);
    void send(const ClientMessage& message);
    void close(ShutdownReason reason, bool transportWasUp);
    void push(ClientEvent event);
    void beginOperation();

    ClientConfig config_;
    std::unique_ptr<Transport> transport_;
    Phase phase_ = Phase::Idle;
    std::optional<ShutdownReason> shutdownReason_;
    std::optional<ShutdownReason> announcedReason_;  // from the relay's Shutdown message, before the disconnect
    std::deque<ClientEvent> events_;
    std::vector<uint8_t> outbox_;
    std::chrono::steady_clock::time_point operationDeadline_{};
    bool operationPending_ = false;
    std::chrono::steady_clock::time_point connectDeadline_{};
    std::chrono::steady_clock::time_point nextPing_{};

    std::string userId_;
    std::vector<SessionInfo> sessionList_;
    SessionInfo session_;
    PlayerId localPlayer_ = 0;
    PlayerId master_ = 0;
    std::vector<PlayerInfo> players_;
    std::map<NetworkId, ClientObject> objects_;
    // The relay's copy of every block: what it last forwarded, or what we last sent. Deltas go against it, so a
    // peer that gains authority also sends whatever it wrote locally before.
    std::map<NetworkId, std::vector<uint32_t>> relayCopy_;
    uint32_t nextLocalRef_ = 1;

    uint16_t tickRate_ = 30;
    int64_t clockOffsetMicros_ = 0;  // local steady micros minus session elapsed micros
    uint64_t bestRttMicros_ = UINT64_MAX;
    mutable Traffic traffic_;
};

}  // namespace vt::relay
