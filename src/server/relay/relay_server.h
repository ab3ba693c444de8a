#pragma once
// The multiplayer relay: authenticates players with the backend's signed tokens, keeps lobbies and sessions,
// forwards state and procedures between the peers of a session and caches the latest state of every object so
// that a late joiner gets a snapshot. It runs the game's rules nowhere; it enforces who may do what.
// start() runs it on its own thread; every callback in the config is called on that thread.
#include "net/protocol.h"
#include "server/token.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vt::relay {

// What the backend decides about joins. An empty lobby id accepts any lobby name; an empty version list accepts
// any version (a deployment that wants the gate lists its versions).
struct RelaySettings {
    std::string lobbyId;
    std::vector<std::string> allowedVersions;
};
// Asked at every lobby join, on the relay thread, so it must be cheap and thread-safe. Returning nothing means
// the backend cannot say: the join is refused with "service timeout".
using SettingsProvider = std::function<std::optional<RelaySettings>()>;

struct RelayConfig {
    std::string host = "127.0.0.1";  // "0.0.0.0" listens on every interface
    uint16_t port = 0;               // 0 picks a free port; port() reports it
    token::PublicKey publicKey{};
    SettingsProvider settings;       // empty: any lobby, any version
    uint16_t tickRate = 30;
    double graceSeconds = 15;        // how long a closed, hidden session keeps its members' places
    uint32_t peerTimeoutMs = 10000;  // a silent peer is dropped after this long
    uint32_t joinTimeoutMs = 10000;  // a connection that has not joined a lobby by then is let go
    size_t maxPeers = 1024;  // ENet walks every slot on every turn, so keep it near the expected crowd
    // Room for a burst of datagrams while the relay thread is briefly off the CPU; the kernel caps it at its
    // own maximum. A full buffer drops datagrams, and every drop costs a retransmission and a stall.
    int socketBufferBytes = 4 * 1024 * 1024;
    size_t maxObjectsPerSession = 2048;
    // What the relay has for a peer waits this long for more, so a tick of updates from a whole session goes
    // out as one datagram per peer instead of one per sender.
    uint32_t coalesceMicros = 300;
    // While traffic flows, the relay takes a turn at most this often.
    uint32_t turnMicros = 200;
    // Seconds since the epoch, for token expiry; the system clock when empty.
    std::function<int64_t()> now;
};

struct RelayStats {
    uint64_t passes = 0;  // turns of the relay loop
    uint64_t packetsIn = 0;
    uint64_t bytesIn = 0;
    uint64_t packetsOut = 0;
    uint64_t bytesOut = 0;
    uint64_t malformed = 0;  // frames that did not decode, or that made no sense in the connection's state
    uint64_t refused = 0;    // well-formed requests the sender had no right to make
    uint64_t authFailures = 0;
    uint64_t connections = 0;  // live
    uint64_t sessions = 0;     // live, those in their grace period included
    double cpuSeconds = 0;     // CPU time of the relay thread
};

class RelayServer {
public:
    explicit RelayServer(RelayConfig config);
    ~RelayServer();  // stops
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Binds and starts the relay thread. False (and a message in *error) when the address cannot be bound.
    bool start(std::string* error = nullptr);
    // Tells every peer "disconnected by the server", then stops the thread. Safe to call twice.
    void stop();
    bool running() const { return running_.load(); }
    uint16_t port() const { return port_.load(); }
    RelayStats stats() const;

    struct Impl;

private:
    void run();

    RelayConfig config_;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<uint16_t> port_{0};
};

}  // namespace vt::relay
