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
#include <mutex>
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
// Whether an identity token was signed out, asked at every lobby join (after its signature and expiry hold)
// and when the backend reports a sign-out; on the relay thread. Nothing means the store cannot say: the join is
// refused with "service timeout". A relay in the backend's process asks the backend; one in its own process
// reads the same database.
using RevocationCheck = std::function<std::optional<bool>(const std::string& idToken)>;

// What one connection may send, counted over its incoming packets. Honest play stays far below it (a player
// sends about 60 messages and 3.5 KB a second); an allowance of one second's worth covers bursts. What
// comes beyond it is dropped, and a connection that stays over it is let go.
struct TrafficBudget {
    double messagesPerSecond = 1000;
    double bytesPerSecond = 128 * 1024;
    // Over the budget again and again, with no full second under it, for this long: the connection goes.
    uint32_t overBudgetMs = 2000;
    // A user let go for flooding may not join again for this long, doubled with every further cut (up to the
    // maximum), so a flooder that reconnects at once costs the relay a refused join instead of a new flood.
    uint32_t rejoinBackoffMs = 5000;
    uint32_t maxRejoinBackoffMs = 5 * 60 * 1000;
};

struct RelayConfig {
    std::string host = "127.0.0.1";  // "0.0.0.0" listens on every interface
    uint16_t port = 0;               // 0 picks a free port; port() reports it
    token::PublicKey publicKey{};
    SettingsProvider settings;       // empty: any lobby, any version
    RevocationCheck tokenRevoked;    // empty: tokens are never revoked
    uint16_t tickRate = 30;
    double graceSeconds = 15;        // how long a closed, hidden session keeps its members' places
    uint32_t peerTimeoutMs = 10000;  // a silent peer is dropped after this long
    uint32_t joinTimeoutMs = 2000;   // a connection that has not joined a lobby by then is let go
    // Connections from one address that have not joined a lobby yet, handshakes included; attempts beyond it
    // are ignored, so one address cannot take every slot. Players behind one NAT share an address, and an honest
    // connection joins within milliseconds, so this leaves room for a crowd arriving at once.
    size_t maxUnjoinedPerAddress = 16;
    TrafficBudget budget;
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
    uint64_t connectsIgnored = 0;  // attempts from an address that held too many connections not yet joined
    uint64_t overBudget = 0;       // messages (or whole packets, when over the byte budget) dropped
    uint64_t overBudgetCuts = 0;   // connections let go for staying over their budget
    uint64_t rejoinsRefused = 0;   // lobby joins of a user still kept away after such a cut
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
    // The user signed out: their connections whose token is now revoked are ended. Any thread; the relay
    // thread acts on it at its next turn.
    void signedOut(const std::string& uid);

    struct Impl;

private:
    void run();

    RelayConfig config_;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<uint16_t> port_{0};
    std::mutex signOutMutex_;
    std::vector<std::string> signedOut_;  // users whose connections the relay thread checks next
    std::atomic<bool> signOutPending_{false};
};

}  // namespace vt::relay
