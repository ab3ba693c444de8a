#pragma once
// The network runner: connection state, lobby and sessions with typed properties, spawning by template,
// networked state as fixed blocks of 32-bit words, procedures, the session's tick clock, and shutdown with
// a reason. Scene components hear about it through NetworkRunnerCallbacks.
//
// Three runners share this interface:
// - RelayRunner (net/relay_runner.h): the ENet client of the relay.
// - SinglePlayerRunner: Offline and Solo; no sockets, procedures run locally.
// - FakeNetworkRunner (tests/fakes/fake_network_runner.h): a scriptable stand-in for tests that plays the
//   other peers of a session (their spawns, state, procedures, joins and leaves) and records everything
//   this peer sends.
// The engine is one per process, so a test that needs several real worlds runs each extra peer as its
// own process against an in-process relay (see tests/net); game tests play the other peers through the
// fake instead.
//
// Runners are made with std::make_shared (objects hold weak references to them). All calls are on the
// main thread; the runner's work runs in the engine's network phases of each frame: receive, then ticks
// (fixedUpdateNetwork), render callbacks after the per-frame updates, and send after the late updates.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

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

// The client's custom-authentication values ("p", "v", "l", "d") and the backend's signed token.
struct AuthValues {
    std::map<std::string, std::string> values;
    std::string token;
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
    // A connected runner that is not in the lobby yet joins this lobby with these values first.
    std::string lobby;
    std::optional<AuthValues> auth;
};

// What a start or lobby join came to.
struct StartResult {
    bool ok = false;
    ShutdownReason reason = ShutdownReason::Ok;  // why it failed
    std::string message;
};

// ---- procedures -------------------------------------------------------------------------------------

enum class RpcTarget { StateAuthority, All };
// Who may send a procedure; the relay and every receiver refuse calls that break it.
enum class RpcSource { Any, StateAuthority, InputAuthority, Master };

constexpr size_t RPC_FRAME_BYTES = 8;    // object id, behaviour index, procedure index
constexpr size_t RPC_MAX_BYTES = 512;    // the framed call
// The relay names a procedure by one byte per object: behaviour index × 16 + procedure index.
constexpr int RPC_MAX_INDEX = 15;
constexpr int MAX_NETWORK_BEHAVIOURS = 16;  // per object; later ones get no procedures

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
    // A 4-byte count, then 12 bytes a point.
    void vec3s(const std::vector<Vector3>& points);
    void text(const std::string& utf8);  // 4-byte length, the bytes, padded to a multiple of 4
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }
    // Bytes the call takes with its framing.
    size_t framedSize() const { return RPC_FRAME_BYTES + bytes_.size(); }
private:
    std::vector<uint8_t> bytes_;
};

// Bytes a text takes in a payload: 4 of length plus the UTF-8 bytes, padded up to a multiple of 4.
inline size_t rpcTextBytes(const std::string& utf8) { return 4 + (utf8.size() + 3) / 4 * 4; }

class RpcReader {
public:
    explicit RpcReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    // Each read fails (returns false and leaves the output alone) past the end; ok() then reads false.
    // Floats that are not finite fail too, and texts that are not valid UTF-8 or longer than maxBytes.
    bool u32(uint32_t& v);
    bool i32(int32_t& v);
    bool f32(float& v);
    bool vec3(Vector3& v);
    bool vec3s(std::vector<Vector3>& points, size_t maxCount = RPC_MAX_BYTES / 12);
    bool text(std::string& utf8, size_t maxBytes = RPC_MAX_BYTES);
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == bytes_.size(); }
private:
    bool fail() { ok_ = false; return false; }
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

class NetworkRunner;
class NetworkObject;
class NetworkBehaviour;

// ---- networked state --------------------------------------------------------------------------------

// The layout of a text property of at most 16 characters: 16 code points, a length and a hash
// (18 words). Its values are UTF-8 strings; longer text keeps its first 16 characters.
struct NetText16 {};

constexpr int TEXT16_CHARS = 16;
constexpr int TEXT16_WORDS = TEXT16_CHARS + 2;
// Words: [0] length in code points, [1..16] the code points (unused ones 0), [17] FNV-1a of the kept
// code points as little-endian 32-bit units. Invalid UTF-8 becomes U+FFFD.
void encodeText16(const std::string& utf8, uint32_t* words);
// Reads text back; a length over 16 is cut to 16, invalid code points become U+FFFD, and a block whose
// hash does not match its characters reads as empty text.
std::string decodeText16(const uint32_t* words);
// The first 16 code points of a UTF-8 text (invalid bytes become U+FFFD).
std::string truncateText16(const std::string& utf8);

// The word layout of each networked type.
template <class T> struct NetCodec;

enum class NetWordKind : uint8_t { Raw, Float, Bool };

template <> struct NetCodec<float> {
    static constexpr int WORDS = 1;
    static constexpr NetWordKind KIND = NetWordKind::Float;
    static void encode(const float& v, uint32_t* w);
    static float decode(const uint32_t* w);
};
template <> struct NetCodec<int32_t> {
    static constexpr int WORDS = 1;
    static constexpr NetWordKind KIND = NetWordKind::Raw;
    static void encode(const int32_t& v, uint32_t* w) { w[0] = static_cast<uint32_t>(v); }
    static int32_t decode(const uint32_t* w) { return static_cast<int32_t>(w[0]); }
};
template <> struct NetCodec<uint32_t> {
    static constexpr int WORDS = 1;
    static constexpr NetWordKind KIND = NetWordKind::Raw;
    static void encode(const uint32_t& v, uint32_t* w) { w[0] = v; }
    static uint32_t decode(const uint32_t* w) { return w[0]; }
};
template <> struct NetCodec<uint8_t> {
    static constexpr int WORDS = 1;
    static constexpr NetWordKind KIND = NetWordKind::Raw;
    static void encode(const uint8_t& v, uint32_t* w) { w[0] = v; }
    // A word above 255 from another peer reads as 255.
    static uint8_t decode(const uint32_t* w) { return w[0] > 255u ? uint8_t{255} : static_cast<uint8_t>(w[0]); }
};
template <> struct NetCodec<bool> {
    static constexpr int WORDS = 1;
    static constexpr NetWordKind KIND = NetWordKind::Bool;
    static void encode(const bool& v, uint32_t* w) { w[0] = v ? 1u : 0u; }
    static bool decode(const uint32_t* w) { return w[0] != 0; }
};
template <> struct NetCodec<Vector3> {
    static constexpr int WORDS = 3;
    static constexpr NetWordKind KIND = NetWordKind::Float;
    static void encode(const Vector3& v, uint32_t* w);
    static Vector3 decode(const uint32_t* w);
};
template <> struct NetCodec<Color> {  // also Vector4
    static constexpr int WORDS = 4;
    static constexpr NetWordKind KIND = NetWordKind::Float;
    static void encode(const Color& v, uint32_t* w);
    static Color decode(const uint32_t* w);
};
template <> struct NetCodec<Quaternion> {  // w, x, y, z
    static constexpr int WORDS = 4;
    static constexpr NetWordKind KIND = NetWordKind::Float;
    static void encode(const Quaternion& v, uint32_t* w);
    static Quaternion decode(const uint32_t* w);
};
template <> struct NetCodec<NetText16> {
    static constexpr int WORDS = TEXT16_WORDS;
    static constexpr NetWordKind KIND = NetWordKind::Raw;
    static void encode(const std::string& v, uint32_t* w) { encodeText16(v, w); }
    static std::string decode(const uint32_t* w) { return decodeText16(w); }
};

// The range a property's reads are held to, per component (numbers, Vector3 and Color).
template <class T>
struct NetLimits {
    T lo, hi;
};
inline NetLimits<float> atLeast(float lo) { return {lo, std::numeric_limits<float>::infinity()}; }
template <class T>
NetLimits<T> within(T lo, T hi) { return {lo, hi}; }

// A networked property: WORDS 32-bit words of its behaviour's block, placed after the properties
// declared before it, so a behaviour's layout is its declaration order. While the object is not
// spawned it reads and writes its backing value; once spawned it reads the block, and a write lands
// in the block only where this peer has state authority (elsewhere it changes the local copy until
// the authority's next update replaces it). Every read is sanitised, so that what another peer wrote
// is safe and honest values pass unchanged: a float value that is not finite counts as absent (the
// last accepted value stays; at first the initial value), and the rest is held to the limits, if any.
// Constructing one registers it with its behaviour, so the default copies between backing values and
// the block include it.
template <class T>
class Networked {
public:
    // What the property holds: T, or what its layout decodes to (a NetText16 property holds a string).
    using Value = std::remove_cvref_t<decltype(NetCodec<T>::decode(nullptr))>;
    explicit Networked(NetworkBehaviour& owner, Value initial = Value{});
    Networked(NetworkBehaviour& owner, Value initial, NetLimits<Value> limits);
    Networked(const Networked&) = delete;
    Networked& operator=(const Networked&) = delete;
    Value get() const;
    void set(const Value& value);
    operator Value() const { return get(); }
    Networked& operator=(const Value& value) { set(value); return *this; }
    int offset() const { return offset_; }
    static constexpr int words() { return NetCodec<T>::WORDS; }
    // The plain value used while not spawned (and filled back at despawn).
    const Value& backing() const { return backing_; }
private:
    friend class NetworkBehaviour;
    Value raw() const;
    NetworkBehaviour& owner_;
    int offset_ = 0;
    Value backing_;
    std::optional<NetLimits<Value>> limits_;
    mutable Value accepted_;  // the last value read that passed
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
    const SpawnOptions& options() const { return options_; }
    // Words of every behaviour's block together.
    int stateWords() const;

protected:
    void onDestroy() override;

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
    bool ready_ = false;  // blocks in place and spawned() delivered
};

// A component whose state and procedures go through the runner. Callbacks: spawned() after creation and
// before start(); fixedUpdateNetwork() each tick (after receive); render() with the per-frame updates;
// despawned() before the object goes away. Disabled behaviours and inactive objects get no ticks and no
// render callbacks.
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
    // Words this behaviour's block holds (fixed per type); by default the extent of its Networked<>s.
    virtual int stateWords() const;
    // Copies between the backing values and the block at spawn and despawn; the default copies every
    // Networked<> registered with trackProperty.
    virtual void copyBackingToState();
    virtual void copyStateToBacking();

    // The block's words (the local copy); writes are sent only from the state authority. Out-of-range
    // indices read 0 and are not written.
    uint32_t word(int index) const;
    void setWord(int index, uint32_t value);
    const std::vector<uint32_t>& block() const { return block_; }
    // The runner replaces the block with the authority's. A block of the wrong size is refused (false,
    // logged); float words that are not finite keep their previous value, bools read 0 or 1.
    bool receiveBlock(const std::vector<uint32_t>& words);
    // Position among its object's behaviours (-1 before spawn).
    int behaviourIndex() const { return index_; }
    // Procedure declarations, for the runners: target and source rule of `index`, if declared.
    std::optional<std::pair<RpcTarget, RpcSource>> rpcDeclaration(int index) const;
    std::vector<int> declaredRpcs() const;

protected:
    using RpcHandler = std::function<void(const RpcInfo&, RpcReader&)>;
    // Declares procedure `index` (0..RPC_MAX_INDEX) of this behaviour, once, in the constructor or awake.
    void declareRpc(int index, RpcTarget target, RpcSource source, RpcHandler handler);
    // Sends procedure `index` with its payload by its declared target. False and nothing sent or run
    // when the framed call would exceed RPC_MAX_BYTES (logged), the procedure is unknown, the object is
    // not spawned, or this peer may not send it by its source rule. A call to the state authority from
    // another peer without a connection is dropped (false).
    bool rpc(int index, const RpcWriter& payload = RpcWriter{});
    // Adds a property after the ones tracked before it; returns its offset.
    template <class T> int trackProperty(Networked<T>& p);

private:
    friend class NetworkRunner;
    friend class NetworkObject;
    template <class T> friend class Networked;
    struct RpcDecl {
        RpcTarget target;
        RpcSource source;
        RpcHandler handler;
    };
    struct Tracked {
        int offset;
        int words;
        NetWordKind kind;
        std::function<void(bool toState)> copy;
    };
    int track(int words, NetWordKind kind, std::function<void(bool toState)> copy);
    bool blockLive() const;
    std::map<int, RpcDecl> rpcs_;
    std::vector<uint32_t> block_;
    std::vector<uint32_t> sentBlock_;  // what the runner last sent (state authority)
    std::vector<Tracked> tracked_;  // the field table: properties in declaration order, each after the last
    NetworkObject* object_ = nullptr;  // same object as this component, set at spawn
    int index_ = -1;  // position among its object's behaviours
};

template <class T>
Networked<T>::Networked(NetworkBehaviour& owner, Value initial)
    : owner_(owner), backing_(std::move(initial)), accepted_(backing_) {
    offset_ = owner_.trackProperty(*this);
}

template <class T>
Networked<T>::Networked(NetworkBehaviour& owner, Value initial, NetLimits<Value> limits)
    : Networked(owner, std::move(initial)) {
    static_assert(std::is_arithmetic_v<Value> || std::is_same_v<Value, Vector3> || std::is_same_v<Value, Color>,
                  "limits hold numbers, Vector3 and Color properties");
    limits_ = limits;
}

template <class T>
typename Networked<T>::Value Networked<T>::raw() const {
    if (!owner_.blockLive()) return backing_;
    const auto& b = owner_.block_;
    if (static_cast<size_t>(offset_) + NetCodec<T>::WORDS > b.size()) return Value{};
    return NetCodec<T>::decode(b.data() + offset_);
}

template <class T>
typename Networked<T>::Value Networked<T>::get() const {
    Value v = raw();
    if constexpr (NetCodec<T>::KIND == NetWordKind::Float) {
        uint32_t w[NetCodec<T>::WORDS];
        NetCodec<T>::encode(v, w);
        for (uint32_t word : w)
            if (!std::isfinite(std::bit_cast<float>(word))) return accepted_;
    }
    if constexpr (std::is_arithmetic_v<Value>) {
        if (limits_) v = std::clamp(v, limits_->lo, limits_->hi);
    } else if constexpr (std::is_same_v<Value, Vector3> || std::is_same_v<Value, Color>) {
        if (limits_) v = glm::clamp(v, limits_->lo, limits_->hi);
    }
    if constexpr (NetCodec<T>::KIND == NetWordKind::Float) accepted_ = v;
    return v;
}

template <class T>
void Networked<T>::set(const Value& value) {
    if (!owner_.blockLive()) {
        if constexpr (std::is_same_v<T, NetText16>)
            backing_ = truncateText16(value);
        else
            backing_ = value;
        return;
    }
    auto& b = owner_.block_;
    if (static_cast<size_t>(offset_) + NetCodec<T>::WORDS > b.size()) return;
    NetCodec<T>::encode(value, b.data() + offset_);
}

template <class T>
int NetworkBehaviour::trackProperty(Networked<T>& p) {
    Networked<T>* prop = &p;
    return track(NetCodec<T>::WORDS, NetCodec<T>::KIND, [this, prop](bool toState) {
        const size_t end = static_cast<size_t>(prop->offset_) + NetCodec<T>::WORDS;
        if (end > block_.size()) return;
        if (toState) {
            NetCodec<T>::encode(prop->backing_, block_.data() + prop->offset_);
        } else {
            prop->backing_ = NetCodec<T>::decode(block_.data() + prop->offset_);
        }
    });
}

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
    static TickTimer none() { return {}; }
    bool isRunning() const { return targetTick >= 0; }
    // A timer that was never set never expires.
    bool expired(const NetworkRunner& runner) const;
    float remainingSeconds(const NetworkRunner& runner) const;  // 0 when not running or expired
    bool operator==(const TickTimer&) const = default;
};
// One word: the target tick + 1, so a zeroed block reads as a timer that is not running.
template <> struct NetCodec<TickTimer> {
    static constexpr int WORDS = 1;
    static constexpr NetWordKind KIND = NetWordKind::Raw;
    static void encode(const TickTimer& v, uint32_t* w) {
        w[0] = v.targetTick < 0 ? 0u : static_cast<uint32_t>(v.targetTick) + 1u;
    }
    static TickTimer decode(const uint32_t* w) {
        return TickTimer{w[0] == 0 || w[0] > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(w[0] - 1u)};
    }
};

// The network runner: one per connection.
class NetworkRunner : public std::enable_shared_from_this<NetworkRunner> {
public:
    virtual ~NetworkRunner();
    NetworkRunner(const NetworkRunner&) = delete;
    NetworkRunner& operator=(const NetworkRunner&) = delete;

    // ---- connection and session
    virtual bool isConnected() const = 0;     // connected to the session server
    virtual bool isSinglePlayer() const = 0;  // a local session with no server
    virtual bool isRunning() const = 0;       // started and not shut down
    virtual bool isInSession() const { return isRunning(); }
    virtual bool isMasterClient() const { return isSinglePlayer(); }
    virtual PlayerRef localPlayer() const { return isSinglePlayer() ? 1 : NO_PLAYER; }
    // The master client of the session (NO_PLAYER without one).
    virtual PlayerRef masterPlayer() const { return isMasterClient() ? localPlayer() : NO_PLAYER; }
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
        if (done) done({false, ShutdownReason::Error, "no lobby on this runner"});
    }
    virtual const std::vector<SessionInfo>& sessionList() const {
        static const std::vector<SessionInfo> none;
        return none;
    }
    virtual void startGame(const StartGameArgs& /*args*/, std::function<void(const StartResult&)> done) {
        if (done) done({false, ShutdownReason::Error, "cannot start a session on this runner"});
    }

    // Leaves the session and stops; the scene's callbacks get onShutdown(reason), then the runner's
    // objects are despawned and destroyed. A second call does nothing. `done` runs once the shutdown has
    // completed.
    virtual void shutdown(ShutdownReason reason = ShutdownReason::Ok) = 0;
    virtual void shutdownAsync(ShutdownReason reason, std::function<void()> done) {
        shutdown(reason);
        if (done) done();
    }

    // ---- objects
    // Instantiates the template (which carries a NetworkObject) and spawns it with this peer as state
    // authority; spawned() runs after the object's creation callbacks and before its start(). Null when
    // the template is missing, has no NetworkObject, or the runner cannot spawn.
    virtual NetworkObject* spawn(const std::string& /*templatePath*/, const Vector3& /*position*/,
                                 const Quaternion& /*rotation*/, const SpawnOptions& /*options*/ = {}) {
        return nullptr;
    }
    // Only the state authority despawns (or the master for an object whose owner left).
    virtual void despawn(NetworkObject* /*object*/) {}
    virtual NetworkObject* findObject(uint32_t networkId) const;
    // The live objects of this runner, by network id.
    std::vector<NetworkObject*> spawnedObjects() const;

    // ---- ticks
    virtual int32_t tick() const { return 0; }
    virtual float tickRate() const { return 30.0f; }
    float deltaTickSeconds() const { return 1.0f / tickRate(); }

    // ---- used by NetworkBehaviour
    // Hands over a behaviour's changed block (called in the send phase, state authority only).
    virtual void sendState(NetworkBehaviour& /*behaviour*/) {}
    // Delivers a call by its target: to the state authority it runs at once when this peer holds it,
    // otherwise goes out (transmitRpc) and does not run here, and is dropped (false) without a
    // connection; to all it goes out when connected and runs here at once.
    virtual bool sendRpc(NetworkBehaviour& behaviour, int index, RpcTarget target, const std::vector<uint8_t>& payload);
    virtual void requestStateAuthority(NetworkObject& /*object*/) {}

protected:
    NetworkRunner();

    // The frame's network phases; the defaults run the local tick clock, the render callbacks and the
    // state send.
    virtual void frameReceive() {}
    virtual void frameTick();
    virtual void frameRender();
    virtual void frameSend();
    // Puts a call on the wire (connected runners); the default sends nothing.
    virtual void transmitRpc(NetworkBehaviour& /*behaviour*/, int /*index*/, RpcTarget /*target*/,
                             const std::vector<uint8_t>& /*payload*/) {}
    // An object of this runner was destroyed without a despawn (scene load, destroy by the game).
    virtual void objectDestroyed(NetworkObject& /*object*/) {}
    // An object's blocks are in place and its spawned() callbacks have run.
    virtual void objectReady(NetworkObject& /*object*/) {}

    // Runs a received or local call after checking the declared source rule; false when refused.
    bool deliverRpc(NetworkBehaviour& behaviour, int index, const RpcInfo& info, const std::vector<uint8_t>& payload);
    // Fills a freshly instantiated object's network identity, its blocks (from the backing values, or
    // from `words` for an object spawned elsewhere) and runs spawned() on its behaviours, after the
    // creation callbacks of a build in progress.
    void attachSpawned(NetworkObject& object, uint32_t id, PlayerRef stateAuthority, const std::string& templatePath,
                       const SpawnOptions& options, const std::vector<uint32_t>* words = nullptr);
    void setAuthority(NetworkObject& object, PlayerRef stateAuthority);
    // Gives an object the id its server confirmed in place of a provisional one.
    void rekeyObject(NetworkObject& object, uint32_t newId);
    // Runs despawned() on the behaviours, copies the state back to the backing values, forgets the
    // object and destroys its game object.
    void despawnLocal(NetworkObject& object);
    // Despawns every object (at shutdown).
    void despawnAll();
    // Replaces the blocks of an object with the authority's words (all behaviours concatenated).
    bool applyObjectState(NetworkObject& object, const std::vector<uint32_t>& words);
    // Instantiates a template for spawning; null (logged) when missing or without a NetworkObject.
    NetworkObject* instantiateNetworkTemplate(const std::string& templatePath, const Vector3& position,
                                              const Quaternion& rotation);
    // One tick: fixedUpdateNetwork on every spawned, active and enabled behaviour.
    void runTickCallbacks();
    // Advances `tick` to `target` one tick at a time while `live` holds, at most 8 a frame: a long stall
    // skips the missed ticks.
    void catchUpTicks(int32_t& tick, int32_t target, bool (NetworkRunner::*live)() const);
    // The local clock of runners without a server: advances by the frame's unscaled time and runs the
    // ticks due, at most 8 a frame.
    void advanceLocalClock(float seconds);
    // Runs n ticks now, whatever the clock says.
    void stepLocalTicks(int n);
    void resetLocalClock();
    int32_t localTick() const { return localTick_; }
    // The block of every behaviour of objects this peer holds state authority over, when changed.
    void sendChangedStates();

    // Hands a notification to every component of the loaded scenes that implements the callbacks.
    // The runner keeps itself alive meanwhile, since a callback may drop the last owner of it.
    template <class Fn>
    void notifySceneCallbacks(Fn&& fn) {
        const auto keepAlive = weak_from_this().lock();
        for (Component* c : engine().findObjectsOfType<Component>(true))
            if (auto* cb = dynamic_cast<NetworkRunnerCallbacks*>(c)) fn(*cb);
    }

    std::map<uint32_t, Ref<NetworkObject>> objects_;

private:
    friend class NetworkObject;
    struct HookState;
    void forgetDestroyed(NetworkObject& object);
    void finishSpawn(const Ref<NetworkObject>& ref, uint32_t id, const std::optional<std::vector<uint32_t>>& initial);
    std::vector<Ref<NetworkBehaviour>> scratch_;
    std::shared_ptr<HookState> hooks_;
    double localClock_ = 0.0;
    int32_t localTick_ = 0;
};

// The transform of a network object: the state authority writes position, rotation and scale into
// its words; every other peer follows them, interpolating. Disabled, it neither writes nor follows.
// Positions may wrap in x: with wrapHalfWidth > 0 a follower takes the short way across the seam and
// stays inside -wrapHalfWidth..wrapHalfWidth.
class NetworkTransform : public NetworkBehaviour {
public:
    static constexpr int WORDS = 10;  // position 3, rotation 4 (w, x, y, z), scale 3
    float wrapHalfWidth = 100.0f;     // 0: no wrap
    float followRate = 15.0f;         // share of the gap closed per second, as 1 - e^(-rate·dt)
    float teleportDistance = 20.0f;   // farther jumps snap

    int stateWords() const override { return WORDS; }
    void copyBackingToState() override;
    void copyStateToBacking() override {}
    void spawned() override;
    void render() override;
    void fixedUpdateNetwork() override;

    // The pose in the words (what followers move towards).
    Vector3 statePosition() const;
    Quaternion stateRotation() const;
    Vector3 stateScale() const;
    // Moves at once to the state's pose.
    void snapToState();

private:
    void writePose();
    bool hasPose() const;
};

// The runner of Offline and Solo: a local session, never connected, no properties. Running from its
// creation (player 1, master); ticks at 30 a second from the session start. Procedures run locally.
class SinglePlayerRunner : public NetworkRunner {
public:
    SinglePlayerRunner() = default;
    bool isConnected() const override { return false; }
    bool isSinglePlayer() const override { return true; }
    bool isRunning() const override { return running_; }
    bool isMasterClient() const override { return running_; }
    PlayerRef localPlayer() const override { return 1; }
    std::vector<PlayerRef> activePlayers() const override;
    std::optional<SessionInfo> sessionInfo() const override;
    const SessionProperties& sessionProperties() const override { return properties_; }
    // Single mode only: restarts the session clock, keeps the properties and loads args.sceneIndex.
    void startGame(const StartGameArgs& args, std::function<void(const StartResult&)> done) override;
    void shutdown(ShutdownReason reason = ShutdownReason::Ok) override;

    NetworkObject* spawn(const std::string& templatePath, const Vector3& position, const Quaternion& rotation,
                         const SpawnOptions& options = {}) override;
    void despawn(NetworkObject* object) override;
    void requestStateAuthority(NetworkObject& object) override;
    int32_t tick() const override { return localTick(); }

protected:
    void frameReceive() override;
    void frameTick() override;

private:
    bool running_ = true;
    bool pendingJoin_ = false;  // the local player's join, reported the frame after the scene is in
    bool sceneReady_ = false;
    SessionProperties properties_;
    std::string sessionName_ = "offline";
    uint32_t nextId_ = 1;
};

}  // namespace vt
