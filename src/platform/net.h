#pragma once
// The network runner as the match sees it: connection state, the session's typed properties, shutdown
// with a reason, and the notifications that scene components can implement. The full runner (lobby,
// sessions, spawning, networked state, procedures) grows from this interface.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>
#include <functional>
#include <cstdint>

#include "platform/engine.h"

namespace vt {

enum class ShutdownReason {
    Ok,
    Error,
    GameFull,
    GameClosed,
    GameNotFound,
    CustomAuthenticationFailed,
    DisconnectedByServer,
    ConnectionTimeout,
    OperationTimeout,
    ServiceTimeout,  // the cloud service stopped answering
};

inline const char* toString(ShutdownReason r) {
    switch (r) {
        case ShutdownReason::Ok: return "Ok";
        case ShutdownReason::Error: return "Error";
        case ShutdownReason::GameFull: return "GameFull";
        case ShutdownReason::GameClosed: return "GameClosed";
        case ShutdownReason::GameNotFound: return "GameNotFound";
        case ShutdownReason::CustomAuthenticationFailed: return "CustomAuthenticationFailed";
        case ShutdownReason::DisconnectedByServer: return "DisconnectedByServer";
        case ShutdownReason::ConnectionTimeout: return "ConnectionTimeout";
        case ShutdownReason::OperationTimeout: return "OperationTimeout";
        case ShutdownReason::ServiceTimeout: return "ServiceTimeout";
    }
    return "Unknown";
}

// A session property as the session's creator stored it.
using SessionProperty = std::variant<int, std::string>;
using SessionProperties = std::map<std::string, SessionProperty>;

// A player of a session; ids are given by the relay (the single-player runner's player is 1). 0 = none.
using PlayerRef = int32_t;
constexpr PlayerRef NO_PLAYER = 0;

struct SessionInfo {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    SessionProperties properties;
};

enum class GameMode { Shared, Single };

struct StartGameArgs {
    GameMode mode = GameMode::Shared;
    std::string sessionName;  // empty: fill-room matchmaking by the "VorlMode" property
    SessionProperties properties;
    int maxPlayers = 20;
    bool isOpen = true;
    bool isVisible = true;
    int sceneIndex = -1;  // the scene loaded once the session starts; -1 keeps the current one
};

// What a start or lobby join came to.
struct StartResult {
    bool ok = false;
    ShutdownReason reason = ShutdownReason::Ok;  // why it failed
    std::string message;
};

// The client's custom-authentication values ("p", "v", "l", "d") and the backend's signed token.
struct AuthValues {
    std::map<std::string, std::string> values;
    std::string token;
};

// ---- procedures -------------------------------------------------------------------------------------

enum class RpcTarget { StateAuthority, All };
// Who may send a procedure; the relay and every receiver refuse calls that break it.
enum class RpcSource { Any, StateAuthority, InputAuthority, Master };

constexpr size_t RPC_FRAME_BYTES = 8;    // object id, behaviour index, procedure index
constexpr size_t RPC_MAX_BYTES = 512;    // the framed call

struct RpcInfo {
    PlayerRef source = NO_PLAYER;
    bool isLocal = false;  // ran on the caller
};

// Little-endian payload writer and bounds-checked reader for procedure arguments.
class RpcWriter {
public:
    void u32(uint32_t v);
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v);
    void vec3(const Vector3& v) { f32(v.x); f32(v.y); f32(v.z); }
    void text(const std::string& utf8);  // 4-byte length, the bytes, padded to a multiple of 4
    const std::vector<uint8_t>& bytes() const { return bytes_; }
private:
    std::vector<uint8_t> bytes_;
};

class RpcReader {
public:
    explicit RpcReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // Each read fails (returns false and leaves the output alone) past the end; ok() then reads false.
    bool u32(uint32_t& v);
    bool i32(int32_t& v);
    bool f32(float& v);
    bool vec3(Vector3& v);
    bool text(std::string& utf8, size_t maxBytes = RPC_MAX_BYTES);
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == bytes_.size(); }
private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

class NetworkRunner;
class NetworkObject;
class NetworkBehaviour;

// ---- networked state --------------------------------------------------------------------------------

// Text of at most 16 characters as the state block holds it: 16 code points, a length and a hash
// (18 words). Longer text keeps its first 16 characters.
struct NetText16 {
    std::string utf8;
};

// A networked property: WORDS 32-bit words at OFFSET in its behaviour's block. While the object is not
// spawned it reads and writes its backing value; once spawned it reads the block, and a write lands
// in the block only where this peer has state authority (elsewhere it changes the local copy until
// the authority's next update replaces it).
template <class T>
class Networked {
public:
    Networked(NetworkBehaviour& owner, int offset, T initial = T{}) : owner_(owner), offset_(offset), backing_(initial) {}
    T get() const;
    void set(const T& value);
    operator T() const { return get(); }
    Networked& operator=(const T& value) { set(value); return *this; }
    int offset() const { return offset_; }
    static constexpr int words();
private:
    friend class NetworkBehaviour;
    NetworkBehaviour& owner_;
    int offset_;
    T backing_;
};

// ---- objects and behaviours -------------------------------------------------------------------------

struct SpawnOptions {
    PlayerRef inputAuthority = NO_PLAYER;
    // When the state authority leaves: true hands the object to the master client, false despawns it.
    bool handToMasterOnLeave = false;
    bool masterOwned = false;  // spawned by the master for the session (clouds, missiles, queue)
};

// The network identity of a spawned object. Added by the template; the runner fills it at spawn.
class NetworkObject : public Component {
public:
    uint32_t id() const { return id_; }  // the numeric network id; 0 when not spawned
    bool isValid() const;                // spawned, not despawned, runner live
    PlayerRef stateAuthority() const { return stateAuthority_; }
    PlayerRef inputAuthority() const { return inputAuthority_; }
    bool hasStateAuthority() const;
    bool hasInputAuthority() const;
    NetworkRunner* runner() const;
    // Asks the relay for state authority; granted when nobody holds it, or to the master for a
    // master-owned object. Repeating the request while it is pending or held changes nothing.
    void requestStateAuthority();
    const std::string& templatePath() const { return templatePath_; }
    const std::vector<NetworkBehaviour*>& behaviours() const { return behaviours_; }

private:
    friend class NetworkRunner;
    friend class NetworkBehaviour;
    uint32_t id_ = 0;
    PlayerRef stateAuthority_ = NO_PLAYER;
    PlayerRef inputAuthority_ = NO_PLAYER;
    std::string templatePath_;
    std::weak_ptr<NetworkRunner> runner_;
    std::vector<NetworkBehaviour*> behaviours_;  // in component order, their blocks concatenated
    SpawnOptions options_;
};

// A component whose state and procedures go through the runner. Callbacks: spawned() after creation and
// before start(); fixedUpdateNetwork() each tick (after receive); render() with the per-frame updates;
// despawned() before the object goes away.
class NetworkBehaviour : public Component {
public:
    NetworkObject* object() const;
    NetworkRunner* runner() const;
    bool isSpawned() const;
    bool hasStateAuthority() const;
    bool hasInputAuthority() const;

    virtual void spawned() {}
    virtual void despawned(NetworkRunner& /*runner*/, bool /*hadStateAuthority*/) {}
    virtual void fixedUpdateNetwork() {}
    virtual void render() {}
    // Words this behaviour's block holds (fixed per type).
    virtual int stateWords() const { return 0; }
    // Copies between the backing values and the block at spawn and despawn; the default copies every
    // Networked<> registered with trackProperty.
    virtual void copyBackingToState();
    virtual void copyStateToBacking();

    // The block's words (the local copy); writes are sent only from the state authority.
    uint32_t word(int index) const;
    void setWord(int index, uint32_t value);
    const std::vector<uint32_t>& block() const { return block_; }
    // The runner replaces the block with the authority's; values must then be sanitised by the reader.
    void receiveBlock(const std::vector<uint32_t>& words);

protected:
    using RpcHandler = std::function<void(const RpcInfo&, RpcReader&)>;
    // Declares procedure `index` of this behaviour (once, in the constructor or awake).
    void declareRpc(int index, RpcTarget target, RpcSource source, RpcHandler handler);
    // Sends procedure `index` with its payload by its declared target. False and nothing sent or run
    // when the framed call would exceed RPC_MAX_BYTES (logged), or the procedure is unknown.
    bool rpc(int index, const RpcWriter& payload = RpcWriter{});
    template <class T> void trackProperty(Networked<T>& p);

private:
    friend class NetworkRunner;
    struct RpcDecl {
        RpcTarget target;
        RpcSource source;
        RpcHandler handler;
    };
    std::map<int, RpcDecl> rpcs_;
    std::vector<uint32_t> block_;
    std::vector<std::function<void(bool toState)>> tracked_;
    int index_ = -1;  // position among its object's behaviours
};

// Everything the runner tells the game; a scene component implements the part it wants.
class NetworkRunnerCallbacks {
public:
    virtual ~NetworkRunnerCallbacks() = default;
    virtual void onConnectedToServer(NetworkRunner& /*runner*/) {}
    virtual void onDisconnectedFromServer(NetworkRunner& /*runner*/) {}
    virtual void onConnectFailed(NetworkRunner& /*runner*/, ShutdownReason /*reason*/) {}
    virtual void onPlayerJoined(NetworkRunner& /*runner*/, PlayerRef /*player*/) {}
    virtual void onPlayerLeft(NetworkRunner& /*runner*/, PlayerRef /*player*/) {}
    virtual void onSessionListUpdated(NetworkRunner& /*runner*/, const std::vector<SessionInfo>& /*sessions*/) {}
    virtual void onShutdown(NetworkRunner& /*runner*/, ShutdownReason /*reason*/) {}
};

// A timer in ticks of the session clock: every peer reads the same expiry, and it lives in networked
// state (one word) so it survives a master hand-over.
struct TickTimer {
    int32_t targetTick = -1;  // -1: not running
    static TickTimer createFromSeconds(const NetworkRunner& runner, float seconds);
    bool isRunning() const { return targetTick >= 0; }
    bool expired(const NetworkRunner& runner) const;
    float remainingSeconds(const NetworkRunner& runner) const;
};

// The network runner: one per connection. Three kinds share this interface: the relay client, the
// single-player runner (Offline and Solo: no sockets, procedures run locally) and an in-process loopback
// for tests. All calls are on the main thread; results are polled once a frame.
class NetworkRunner : public std::enable_shared_from_this<NetworkRunner> {
public:
    virtual ~NetworkRunner() = default;

    // ---- connection and session
    virtual bool isConnected() const = 0;     // connected to the session server
    virtual bool isSinglePlayer() const = 0;  // a local session with no server
    virtual bool isRunning() const = 0;       // started and not shut down
    virtual bool isInSession() const { return isRunning(); }
    virtual bool isMasterClient() const { return isSinglePlayer(); }
    virtual PlayerRef localPlayer() const { return isSinglePlayer() ? 1 : NO_PLAYER; }
    // The session's players and their verified user ids.
    virtual std::vector<PlayerRef> activePlayers() const { return {}; }
    virtual std::optional<std::string> userIdOf(PlayerRef /*player*/) const { return std::nullopt; }
    virtual std::optional<SessionInfo> sessionInfo() const { return std::nullopt; }
    virtual float roundTripSeconds() const { return 0.0f; }

    // Properties of the current session; empty without one.
    virtual const SessionProperties& sessionProperties() const = 0;
    std::optional<int> sessionInt(const std::string& name) const {
        const auto& props = sessionProperties();
        const auto it = props.find(name);
        if (it == props.end()) return std::nullopt;
        if (const int* v = std::get_if<int>(&it->second)) return *v;
        return std::nullopt;
    }
    std::optional<std::string> sessionString(const std::string& name) const {
        const auto& props = sessionProperties();
        const auto it = props.find(name);
        if (it == props.end()) return std::nullopt;
        if (const auto* v = std::get_if<std::string>(&it->second)) return *v;
        return std::nullopt;
    }
    // Session flags; only the master client may change them (others: ignored, logged).
    virtual void setSessionOpen(bool /*open*/) {}
    virtual void setSessionVisible(bool /*visible*/) {}

    // ---- lobby and start; the callback runs on the main thread once the answer is in
    virtual void joinLobby(const std::string& /*lobby*/, const AuthValues& /*auth*/,
                           std::function<void(const StartResult&)> done) {
        done({false, ShutdownReason::Error, "no lobby on this runner"});
    }
    virtual const std::vector<SessionInfo>& sessionList() const {
        static const std::vector<SessionInfo> none;
        return none;
    }
    virtual void startGame(const StartGameArgs& /*args*/, std::function<void(const StartResult&)> done) {
        done({false, ShutdownReason::Error, "cannot start a session on this runner"});
    }

    // Leaves the session and stops; the scene's callbacks get onShutdown(reason). A second call does
    // nothing. `done` runs once the shutdown has completed.
    virtual void shutdown(ShutdownReason reason = ShutdownReason::Ok) = 0;
    virtual void shutdownAsync(ShutdownReason reason, std::function<void()> done) {
        shutdown(reason);
        if (done) done();
    }

    // ---- objects
    // Instantiates the template (which carries a NetworkObject) and spawns it with this peer as state
    // authority. Null when the template is missing or the runner cannot spawn.
    virtual NetworkObject* spawn(const std::string& /*templatePath*/, const Vector3& /*position*/,
                                 const Quaternion& /*rotation*/, const SpawnOptions& /*options*/ = {}) {
        return nullptr;
    }
    // Only the state authority despawns (or the master for an object whose owner left).
    virtual void despawn(NetworkObject* /*object*/) {}
    virtual NetworkObject* findObject(uint32_t /*networkId*/) const { return nullptr; }

    // ---- ticks
    virtual int32_t tick() const { return 0; }
    virtual float tickRate() const { return 30.0f; }
    float deltaTickSeconds() const { return 1.0f / tickRate(); }

    // ---- used by NetworkBehaviour
    virtual void sendState(NetworkBehaviour& /*behaviour*/) {}
    virtual bool sendRpc(NetworkBehaviour& behaviour, int index, RpcTarget target, const std::vector<uint8_t>& payload);
    virtual void requestStateAuthority(NetworkObject& /*object*/) {}

protected:
    // Runs a received or local call after checking the declared source rule; false when refused.
    bool deliverRpc(NetworkBehaviour& behaviour, int index, const RpcInfo& info, const std::vector<uint8_t>& payload);
    // Fills a freshly instantiated object's network identity and runs spawned() on its behaviours.
    void attachSpawned(NetworkObject& object, uint32_t id, PlayerRef stateAuthority, const std::string& templatePath,
                       const SpawnOptions& options);
    void setAuthority(NetworkObject& object, PlayerRef stateAuthority);

    // Hands a notification to every component of the loaded scenes that implements the callbacks.
    // The runner keeps itself alive meanwhile, since a callback may drop the last owner of it.
    template <class Fn>
    void notifySceneCallbacks(Fn&& fn) {
        const auto keepAlive = weak_from_this().lock();
        for (Component* c : engine().findObjectsOfType<Component>(true))
            if (auto* cb = dynamic_cast<NetworkRunnerCallbacks*>(c)) fn(*cb);
    }
};

// The runner of Offline and Solo: a local session, never connected, no properties.
class SinglePlayerRunner : public NetworkRunner {
public:
    bool isConnected() const override { return false; }
    bool isSinglePlayer() const override { return true; }
    bool isRunning() const override { return running_; }
    const SessionProperties& sessionProperties() const override { return properties_; }
    void shutdown(ShutdownReason reason = ShutdownReason::Ok) override {
        if (!running_) return;
        running_ = false;
        notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onShutdown(*this, reason); });
    }

private:
    bool running_ = true;
    SessionProperties properties_;
};

// A scripted runner for tests: set its state and properties, then raise notifications by hand.
class FakeNetworkRunner : public NetworkRunner {
public:
    bool connected = false;
    bool singlePlayer = false;
    bool running = true;
    SessionProperties properties;
    std::vector<ShutdownReason> shutdowns;  // every shutdown call, in order

    bool isConnected() const override { return connected; }
    bool isSinglePlayer() const override { return singlePlayer; }
    bool isRunning() const override { return running; }
    const SessionProperties& sessionProperties() const override { return properties; }
    void shutdown(ShutdownReason reason = ShutdownReason::Ok) override {
        shutdowns.push_back(reason);
        if (!running) return;
        running = false;
        connected = false;
        notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onShutdown(*this, reason); });
    }
    // As if the runner lost its session with this reason, without being asked to.
    void raiseShutdown(ShutdownReason reason) {
        notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onShutdown(*this, reason); });
    }
    void raiseDisconnectedFromServer() {
        notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onDisconnectedFromServer(*this); });
    }
};

}  // namespace vt
