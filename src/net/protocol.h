#pragma once
// The relay's wire protocol, shared by the relay and every client.
//
// One ENet packet carries one or more frames; each frame is a varint byte length followed by that many bytes:
// a one-byte message type and the message body. Integers are little-endian; "varint" is unsigned LEB128 of at
// most 5 bytes; strings are a varint length and UTF-8 bytes. Every read is bounds-checked: a frame that is short,
// too long, has trailing bytes or breaks a limit below decodes to nothing and is dropped by the receiver.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace vt::relay {

constexpr uint16_t PROTOCOL_VERSION = 1;

// Limits every decoder enforces; clients are refused the same limits before sending.
constexpr size_t MAX_NAME_BYTES = 64;            // lobby and session names
constexpr size_t MAX_AUTH_ENTRIES = 8;
constexpr size_t MAX_AUTH_VALUE_BYTES = 128;
constexpr size_t MAX_TOKEN_BYTES = 4096;
constexpr size_t MAX_PROPERTIES = 16;
constexpr size_t MAX_PROPERTY_KEY_BYTES = 32;
constexpr size_t MAX_PROPERTY_STRING_BYTES = 128;
constexpr size_t MAX_SESSIONS_LISTED = 256;
constexpr size_t MAX_PLAYERS = 64;
constexpr size_t MAX_STATE_WORDS = 128;
constexpr size_t MAX_PROCEDURE_RULES = 32;
// A procedure call is limited to 512 bytes including its 8 framing bytes (object, behaviour, index).
constexpr size_t PROCEDURE_CALL_LIMIT = 512;
constexpr size_t PROCEDURE_FRAMING_BYTES = 8;
constexpr size_t MAX_PROCEDURE_PAYLOAD = PROCEDURE_CALL_LIMIT - PROCEDURE_FRAMING_BYTES;
constexpr size_t MAX_FRAME_BYTES = 16 * 1024;
constexpr size_t MAX_PACKET_BYTES = 256 * 1024;

using PlayerId = uint16_t;  // 0 is "nobody"; ids grow in join order within a session
using NetworkId = uint32_t; // 0 is "no object"

// Why a connection or an operation ended. The values never change; they travel on the wire and as ENet's
// disconnect data (where 0 is what ENet reports for a timeout, so no reason uses it).
enum class ShutdownReason : uint8_t {
    Ok = 1,
    GameFull = 2,
    GameClosed = 3,
    GameNotFound = 4,
    CustomAuthenticationFailed = 5,
    DisconnectedByServer = 6,
    ConnectionTimeout = 7,
    OperationTimeout = 8,
    ServiceTimeout = 9,
    Error = 10,
};
const char* toString(ShutdownReason reason);
std::optional<ShutdownReason> shutdownReasonFromWire(uint32_t value);

// Who may call a procedure of an object; fixed by the spawn and never changed by a call.
enum class SourceRule : uint8_t { Any = 0, StateAuthority = 1, Master = 2 };
enum class ProcedureTarget : uint8_t { StateAuthority = 0, All = 1 };

// A session property is an int or a string.
using PropertyValue = std::variant<int32_t, std::string>;
using Properties = std::map<std::string, PropertyValue>;

// Spawn flags.
constexpr uint8_t OBJECT_HAND_TO_MASTER = 1 << 0;  // when the owner leaves, the master takes it over (else despawn)
constexpr uint8_t OBJECT_MASTER_OWNED = 1 << 1;    // belongs to the master role: the master may always claim it
constexpr uint8_t OBJECT_FLAGS_MASK = OBJECT_HAND_TO_MASTER | OBJECT_MASTER_OWNED;

// ---- messages -----------------------------------------------------------------------------------------------
//
// Each message is a struct whose serialize() is its one description on the wire: the same function writes it
// (through a stream that only reads the fields) and reads it back (through a stream that checks every byte and
// every limit). A check written with s.require() holds in both directions, so nothing is sent that the other
// side would refuse. A stream offers u8/u16/u32/u64/i32, var (LEB128), boolean, enumeration (a byte within a
// range), str and bytes (with a byte limit), words (a state block), list and map (with a count limit) and oneOf.

struct ProcedureRule {
    uint8_t index = 0;
    SourceRule rule = SourceRule::Any;
    bool operator==(const ProcedureRule&) const = default;
    void serialize(auto& s) {
        s.u8(index);
        s.enumeration(rule, SourceRule::Any, SourceRule::Master);
    }
};

// One rule per procedure.
inline bool distinctIndices(const std::vector<ProcedureRule>& rules) {
    for (size_t i = 0; i < rules.size(); ++i)
        for (size_t k = 0; k < i; ++k)
            if (rules[k].index == rules[i].index) return false;
    return true;
}

// What a spawn and the relay's echo of it share: the flags, the first state block and the procedure rules.
void serializeSpawnTail(auto& s, uint8_t& flags, std::vector<uint32_t>& words, std::vector<ProcedureRule>& rules) {
    s.u8(flags);
    s.require(!(flags & ~OBJECT_FLAGS_MASK));
    s.words(words);
    s.list(rules, MAX_PROCEDURE_RULES);
    s.require(distinctIndices(rules));
}

// A run of changed words: words [start, start + values.size()) of a state block.
struct StateRun {
    uint8_t start = 0;
    std::vector<uint32_t> values;
    bool operator==(const StateRun&) const = default;
    void serialize(auto& s) {
        s.u8(start);
        s.words(values);
    }
};

// Runs are not empty, ordered, disjoint and inside the largest block.
inline bool orderedRuns(const std::vector<StateRun>& runs) {
    size_t end = 0;
    for (const auto& run : runs) {
        if (run.values.empty() || run.start < end || run.start + run.values.size() > MAX_STATE_WORDS) return false;
        end = run.start + run.values.size();
    }
    return true;
}

void serializeProperties(auto& s, Properties& properties) {
    s.map(properties, MAX_PROPERTIES, [&](auto& key, PropertyValue& value) {
        s.str(key, MAX_PROPERTY_KEY_BYTES);
        s.require(!key.empty());
        s.oneOf(value, [&](auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, int32_t>)
                s.i32(v);
            else
                s.str(v, MAX_PROPERTY_STRING_BYTES);
        });
    });
}

struct SessionInfo {
    std::string name;
    uint8_t playerCount = 0;
    uint8_t maxPlayers = 0;
    bool open = true;
    bool visible = true;
    Properties properties;
    bool operator==(const SessionInfo&) const = default;
    void serialize(auto& s) {
        s.str(name, MAX_NAME_BYTES);
        s.u8(playerCount);
        s.u8(maxPlayers);
        s.boolean(open);
        s.boolean(visible);
        serializeProperties(s, properties);
    }
};

struct PlayerInfo {
    PlayerId id = 0;
    std::string userId;
    bool operator==(const PlayerInfo&) const = default;
    void serialize(auto& s) {
        s.u16(id);
        s.str(userId, MAX_AUTH_VALUE_BYTES);
    }
};

// ---- client to relay ----------------------------------------------------------------------------------------

struct JoinLobby {
    uint16_t version = PROTOCOL_VERSION;
    std::string lobby;
    std::map<std::string, std::string> authValues;  // "p" user id, "v" app version, "l" lobby id, "d" device id
    std::string token;                              // the backend's signed identity token
    bool operator==(const JoinLobby&) const = default;
    void serialize(auto& s) {
        s.u16(version);
        s.str(lobby, MAX_NAME_BYTES);
        s.map(authValues, MAX_AUTH_ENTRIES, [&](auto& key, std::string& value) {
            s.str(key, MAX_PROPERTY_KEY_BYTES);
            s.str(value, MAX_AUTH_VALUE_BYTES);
        });
        s.str(token, MAX_TOKEN_BYTES);
    }
};

enum class StartMode : uint8_t {
    Named = 0,     // join the named session, or create it when no session of that name exists
    Fill = 1,      // join an open, listed, not full session with the same "VorlMode", else create one
    JoinOnly = 2,  // join the named session; never create
};

struct StartSession {
    StartMode mode = StartMode::Named;
    std::string name;
    uint8_t maxPlayers = 20;
    bool open = true;
    bool visible = true;
    Properties properties;  // used only when the start creates the session
    bool operator==(const StartSession&) const = default;
    void serialize(auto& s) {
        s.enumeration(mode, StartMode::Named, StartMode::JoinOnly);
        s.str(name, MAX_NAME_BYTES);
        s.u8(maxPlayers);
        s.require(maxPlayers != 0 && maxPlayers <= MAX_PLAYERS);
        s.boolean(open);
        s.boolean(visible);
        serializeProperties(s, properties);
    }
};

struct SetSessionFlags {
    bool open = true;
    bool visible = true;
    bool operator==(const SetSessionFlags&) const = default;
    void serialize(auto& s) {
        s.boolean(open);
        s.boolean(visible);
    }
};

struct Spawn {
    uint32_t localRef = 0;  // echoed to the spawner so it can match the answer to its request
    uint32_t templateId = 0;
    PlayerId inputAuthority = 0;
    uint8_t flags = 0;
    std::vector<uint32_t> words;
    std::vector<ProcedureRule> rules;  // procedures not listed may be called by anyone
    bool operator==(const Spawn&) const = default;
    void serialize(auto& s) {
        s.u32(localRef);
        s.u32(templateId);
        s.u16(inputAuthority);
        serializeSpawnTail(s, flags, words, rules);
    }
};

struct Despawn {
    NetworkId id = 0;
    bool operator==(const Despawn&) const = default;
    void serialize(auto& s) { s.var(id); }
};

// Sent by the state authority; forwarded unchanged by the relay.
struct StateDelta {
    NetworkId id = 0;
    std::vector<StateRun> runs;
    bool operator==(const StateDelta&) const = default;
    void serialize(auto& s) {
        s.var(id);
        s.list(runs, MAX_STATE_WORDS);
        s.require(orderedRuns(runs));
    }
};

struct RequestAuthority {
    NetworkId id = 0;
    bool operator==(const RequestAuthority&) const = default;
    void serialize(auto& s) { s.var(id); }
};

struct CallProcedure {
    NetworkId id = 0;
    uint8_t index = 0;
    ProcedureTarget target = ProcedureTarget::All;
    std::vector<uint8_t> payload;
    bool operator==(const CallProcedure&) const = default;
    void serialize(auto& s) {
        s.var(id);
        s.u8(index);
        s.enumeration(target, ProcedureTarget::StateAuthority, ProcedureTarget::All);
        s.bytes(payload, MAX_PROCEDURE_PAYLOAD);
    }
};

struct Ping {
    uint64_t clientMicros = 0;
    bool operator==(const Ping&) const = default;
    void serialize(auto& s) { s.u64(clientMicros); }
};

// A message's type number on the wire is its place in this list, from 1: new messages go at the end and no
// message ever moves.
using ClientMessage = std::variant<JoinLobby, StartSession, SetSessionFlags, Spawn, Despawn, StateDelta,
                                   RequestAuthority, CallProcedure, Ping>;

// ---- relay to client ----------------------------------------------------------------------------------------

struct LobbyJoined {
    std::string lobby;
    std::string userId;  // the verified id the relay took from the token
    bool operator==(const LobbyJoined&) const = default;
    void serialize(auto& s) {
        s.str(lobby, MAX_NAME_BYTES);
        s.str(userId, MAX_AUTH_VALUE_BYTES);
    }
};

struct SessionList {
    std::vector<SessionInfo> sessions;
    bool operator==(const SessionList&) const = default;
    void serialize(auto& s) { s.list(sessions, MAX_SESSIONS_LISTED); }
};

struct StartFailed {
    ShutdownReason reason = ShutdownReason::Error;
    bool operator==(const StartFailed&) const = default;
    void serialize(auto& s) { s.enumeration(reason, ShutdownReason::Ok, ShutdownReason::Error); }
};

struct SessionJoined {
    SessionInfo session;
    PlayerId localPlayer = 0;
    PlayerId master = 0;
    uint16_t tickRate = 30;
    uint64_t elapsedMicros = 0;  // session clock when the relay sent this; tick = elapsed * tickRate
    std::vector<PlayerInfo> players;  // in join order, the local player included
    bool operator==(const SessionJoined&) const = default;
    void serialize(auto& s) {
        session.serialize(s);
        s.u16(localPlayer);
        s.u16(master);
        s.u16(tickRate);
        s.require(tickRate != 0);
        s.u64(elapsedMicros);
        s.list(players, MAX_PLAYERS);
    }
};

struct PlayerJoined {
    PlayerInfo player;
    bool operator==(const PlayerJoined&) const = default;
    void serialize(auto& s) { player.serialize(s); }
};

struct PlayerLeft {
    PlayerId id = 0;
    ShutdownReason reason = ShutdownReason::Ok;  // ConnectionTimeout when the player vanished
    bool operator==(const PlayerLeft&) const = default;
    void serialize(auto& s) {
        s.u16(id);
        s.enumeration(reason, ShutdownReason::Ok, ShutdownReason::Error);
    }
};

struct MasterChanged {
    PlayerId master = 0;
    bool operator==(const MasterChanged&) const = default;
    void serialize(auto& s) { s.u16(master); }
};

struct SessionFlags {
    bool open = true;
    bool visible = true;
    bool operator==(const SessionFlags&) const = default;
    void serialize(auto& s) {
        s.boolean(open);
        s.boolean(visible);
    }
};

struct Spawned {
    NetworkId id = 0;
    uint32_t localRef = 0;  // the spawner's reference, 0 for everyone else
    uint32_t templateId = 0;
    PlayerId stateAuthority = 0;
    PlayerId inputAuthority = 0;
    uint8_t flags = 0;
    std::vector<uint32_t> words;  // the latest state the relay holds
    std::vector<ProcedureRule> rules;
    bool operator==(const Spawned&) const = default;
    void serialize(auto& s) {
        s.var(id);
        s.u32(localRef);
        s.u32(templateId);
        s.u16(stateAuthority);
        s.u16(inputAuthority);
        serializeSpawnTail(s, flags, words, rules);
    }
};

struct Despawned {
    NetworkId id = 0;
    bool operator==(const Despawned&) const = default;
    void serialize(auto& s) { s.var(id); }
};

struct AuthorityChanged {
    NetworkId id = 0;
    PlayerId stateAuthority = 0;
    bool operator==(const AuthorityChanged&) const = default;
    void serialize(auto& s) {
        s.var(id);
        s.u16(stateAuthority);
    }
};

struct AuthorityDenied {
    NetworkId id = 0;
    PlayerId stateAuthority = 0;
    bool operator==(const AuthorityDenied&) const = default;
    void serialize(auto& s) {
        s.var(id);
        s.u16(stateAuthority);
    }
};

struct ProcedureCalled {
    NetworkId id = 0;
    uint8_t index = 0;
    PlayerId source = 0;
    std::vector<uint8_t> payload;
    bool operator==(const ProcedureCalled&) const = default;
    void serialize(auto& s) {
        s.var(id);
        s.u8(index);
        s.u16(source);
        s.bytes(payload, MAX_PROCEDURE_PAYLOAD);
    }
};

struct Pong {
    uint64_t clientMicros = 0;
    uint64_t elapsedMicros = 0;  // session clock (0 outside a session)
    bool operator==(const Pong&) const = default;
    void serialize(auto& s) {
        s.u64(clientMicros);
        s.u64(elapsedMicros);
    }
};

struct Shutdown {
    ShutdownReason reason = ShutdownReason::Ok;
    bool operator==(const Shutdown&) const = default;
    void serialize(auto& s) { s.enumeration(reason, ShutdownReason::Ok, ShutdownReason::Error); }
};

// Type numbers as for ClientMessage.
using ServerMessage = std::variant<LobbyJoined, SessionList, StartFailed, SessionJoined, PlayerJoined, PlayerLeft,
                                   MasterChanged, SessionFlags, Spawned, Despawned, StateDelta, AuthorityChanged,
                                   AuthorityDenied, ProcedureCalled, Pong, Shutdown>;

template <class Message, class... Listed>
consteval uint8_t typeNumberIn(const std::variant<Listed...>*) {
    uint8_t number = 0;
    const bool listed = ((++number, std::is_same_v<Message, Listed>) || ...);
    if (!listed) throw "not a message of this direction";  // fails the build
    return number;
}
// The type byte a message travels under, in each direction.
template <class Message>
inline constexpr uint8_t CLIENT_TYPE = typeNumberIn<Message>(static_cast<const ClientMessage*>(nullptr));
template <class Message>
inline constexpr uint8_t SERVER_TYPE = typeNumberIn<Message>(static_cast<const ServerMessage*>(nullptr));

// ---- encoding -----------------------------------------------------------------------------------------------

// Appends one framed message. Values beyond the limits above are the caller's fault: encode() reports false and
// leaves `out` as it was, so nothing the decoder would refuse is ever sent.
bool encodeClientMessage(const ClientMessage& message, std::vector<uint8_t>& out);
bool encodeServerMessage(const ServerMessage& message, std::vector<uint8_t>& out);

// The relay passes a client's StateDelta frame on as its own StateDelta, bytes unchanged: appends it framed.
void forwardClientState(std::span<const uint8_t> frame, std::vector<uint8_t>& out);

// Splits a packet into frames. Returns false when a frame length runs past the end (the rest is lost);
// frames before it are still delivered.
bool splitFrames(std::span<const uint8_t> packet, std::vector<std::span<const uint8_t>>& frames);

// Decodes one frame's bytes (type + body, without the length prefix).
std::optional<ClientMessage> decodeClientMessage(std::span<const uint8_t> frame);
std::optional<ServerMessage> decodeServerMessage(std::span<const uint8_t> frame);

// Applies the runs to a block; false (block unchanged) when a run leaves the block.
bool applyRuns(const std::vector<StateRun>& runs, std::vector<uint32_t>& block);
// The runs that turn `from` into `to` (same size); runs separated by a short unchanged gap are merged.
std::vector<StateRun> diffBlocks(const std::vector<uint32_t>& from, const std::vector<uint32_t>& to);

// ---- session clock ------------------------------------------------------------------------------------------

// The tick of a session clock: every peer derives it from the session's elapsed time, so ticks agree.
inline uint32_t tickAt(uint64_t elapsedMicros, uint16_t tickRate) {
    return static_cast<uint32_t>(elapsedMicros * tickRate / 1'000'000);
}

// A timer as one 32-bit word of networked state: the tick it expires at, 0 when not running. Because the tick is
// the session's, a timer written by one master means the same to the next.
struct TickTimer {
    uint32_t targetTick = 0;

    static TickTimer none() { return {}; }
    static TickTimer fromNow(uint32_t nowTick, uint16_t tickRate, double seconds);
    bool isRunning() const { return targetTick != 0; }
    // A timer that was never set never expires.
    bool expired(uint32_t nowTick) const { return isRunning() && nowTick >= targetTick; }
    double remainingSeconds(uint32_t nowTick, uint16_t tickRate) const;
};

// Bytes a procedure call takes with its framing; a call above PROCEDURE_CALL_LIMIT is refused.
inline size_t procedureCallBytes(size_t payloadBytes) { return PROCEDURE_FRAMING_BYTES + payloadBytes; }

}  // namespace vt::relay
