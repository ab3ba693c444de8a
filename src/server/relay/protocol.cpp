/*
 * Turns relay messages into length-prefixed binary frames and back, and does the word-run and
 * tick-timer arithmetic. Encoding visits the message variant, writes a type byte and the fields
 * through Writer into a scratch frame, then appends that to the caller's buffer behind a varint
 * length. Decoding goes the other way: splitFrames cuts a packet into views, and each view is read
 * through Reader by the decode function for its direction. Both helpers carry a sticky ok flag
 * that is tested at the end, so one bad field drops the whole message.
 */
#include "server/relay/protocol.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vt::relay {
namespace {

// ---- primitive writer ----------------------------------------------------------------------------------------

struct Writer {
    std::vector<uint8_t>& out;
    // Goes false on the first broken limit or rule and is never set back. Writing may carry on
    // after that, because encodeAny throws the whole frame away.
    bool ok = true;

    void u8(uint8_t v) { out.push_back(v); }
    // Integers go out lowest byte first whatever the host's byte order: 0x1234 becomes 34 12.
    void u16(uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Seven bits per byte, low group first, with the top bit set while more follow. 300 is 0x12c:
    // the first byte is ac and the rest is 2, so it goes out as ac 02.
    void var(uint32_t v) {
        while (v >= 0x80) {
            out.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void str(const std::string& s, size_t limit) {
        if (s.size() > limit) {
            ok = false;
            return;
        }
        var(static_cast<uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    void bytes(const std::vector<uint8_t>& b, size_t limit) {
        if (b.size() > limit) {
            ok = false;
            return;
        }
        var(static_cast<uint32_t>(b.size()));
        out.insert(out.end(), b.begin(), b.end());
    }
    // The number is written even when it is over the limit, and callers then write their items
    // too; only ok stops such a frame from going out.
    void count(size_t n, size_t limit) {
        if (n > limit) ok = false;
        var(static_cast<uint32_t>(n));
    }
    void words(const std::vector<uint32_t>& w) {
        count(w.size(), MAX_STATE_WORDS);
        for (uint32_t v : w) u32(v);
    }
};

// ---- primitive reader: every read checks the remaining length --------------------------------------------------

struct Reader {
    std::span<const uint8_t> in;
    // Never passes in.size(), since it moves only after need() has agreed. That keeps the
    // subtraction in need() from wrapping.
    size_t pos = 0;
    bool ok = true;

    // Compares n with the bytes left rather than adding it to pos, so a huge n cannot overflow. A
    // failure sticks: later reads return zero or empty and leave pos alone, which lets decoders
    // read a whole body and test ok once.
    bool need(size_t n) {
        if (!ok || in.size() - pos < n) ok = false;
        return ok;
    }
    uint8_t u8() {
        if (!need(1)) return 0;
        return in[pos++];
    }
    uint16_t u16() {
        if (!need(2)) return 0;
        uint16_t v = static_cast<uint16_t>(in[pos] | (in[pos + 1] << 8));
        pos += 2;
        return v;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[pos + i]) << (8 * i);
        pos += 4;
        return v;
    }
    uint64_t u64() {
        if (!need(8)) return 0;
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(in[pos + i]) << (8 * i);
        pos += 8;
        return v;
    }
    // Reverses Writer::var: ac 02 gives 0x2c, which is 44, then 2 shifted left by 7, which is 256,
    // and together 300.
    uint32_t var() {
        uint32_t v = 0;
        for (int i = 0; i < 5; ++i) {
            const uint8_t b = u8();
            if (!ok) return 0;
            // Four bytes carry 28 bits, leaving four for the fifth. The test also refuses a fifth
            // byte with its continuation bit set, so a number never runs past five bytes.
            if (i == 4 && b > 0x0f) {  // more than 32 bits
                ok = false;
                return 0;
            }
            v |= static_cast<uint32_t>(b & 0x7f) << (7 * i);
            if (!(b & 0x80)) {
                // A closing zero byte adds nothing: 80 00 would be a second spelling of 0. A
                // single 00 passes because i is still 0.
                if (b == 0 && i > 0) ok = false;  // overlong: every value has one spelling
                return ok ? v : 0;
            }
        }
        ok = false;
        return 0;
    }
    bool boolean() {
        const uint8_t b = u8();
        if (b > 1) ok = false;
        return b == 1;
    }
    // Returns 0 on failure, so loops over the result do not run and sizes computed from it stay
    // within the caller's limit.
    size_t count(size_t limit) {
        const uint32_t n = var();
        if (n > limit) ok = false;
        return ok ? n : 0;
    }
    std::string str(size_t limit) {
        const size_t n = count(limit);
        if (!need(n)) return {};
        std::string s(reinterpret_cast<const char*>(in.data() + pos), n);
        pos += n;
        return s;
    }
    std::vector<uint8_t> bytes(size_t limit) {
        const size_t n = count(limit);
        if (!need(n)) return {};
        std::vector<uint8_t> b(in.begin() + static_cast<std::ptrdiff_t>(pos),
                               in.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        return b;
    }
    std::vector<uint32_t> words() {
        const size_t n = count(MAX_STATE_WORDS);
        std::vector<uint32_t> w;
        // The whole block must be present before anything is reserved, so a short packet that
        // claims many words costs no allocation.
        if (!need(n * 4)) return w;
        w.reserve(n);
        for (size_t i = 0; i < n; ++i) w.push_back(u32());
        return w;
    }
    // The final verdict on a frame: no read failed and no bytes are left over.
    bool done() const { return ok && pos == in.size(); }
};

// ---- shared pieces --------------------------------------------------------------------------------------------

void writeProperties(Writer& w, const Properties& props) {
    // Each entry is a key, a kind byte (0 for a 32-bit integer, 1 for a string) and the value. An
    // empty key spoils the frame, and readProperties refuses it as well.
    w.count(props.size(), MAX_PROPERTIES);
    for (const auto& [key, value] : props) {
        if (key.empty()) w.ok = false;
        w.str(key, MAX_PROPERTY_KEY_BYTES);
        if (const auto* i = std::get_if<int32_t>(&value)) {
            w.u8(0);
            w.u32(static_cast<uint32_t>(*i));
        } else {
            w.u8(1);
            w.str(std::get<std::string>(value), MAX_PROPERTY_STRING_BYTES);
        }
    }
}

Properties readProperties(Reader& r) {
    Properties props;
    const size_t n = r.count(MAX_PROPERTIES);
    for (size_t i = 0; i < n && r.ok; ++i) {
        std::string key = r.str(MAX_PROPERTY_KEY_BYTES);
        if (key.empty()) r.ok = false;
        const uint8_t kind = r.u8();
        PropertyValue value;
        if (kind == 0) {
            value = static_cast<int32_t>(r.u32());
        } else if (kind == 1) {
            value = r.str(MAX_PROPERTY_STRING_BYTES);
        } else {
            r.ok = false;
        }
        if (!r.ok) break;
        // Keys come sorted and unique, as the encoder writes them.
        if (!props.empty() && !(props.rbegin()->first < key)) {
            // Keys must rise strictly, so a repeat fails just like a wrong order: after "b", both
            // "a" and "b" are refused.
            r.ok = false;
            break;
        }
        props.emplace(std::move(key), std::move(value));
    }
    return props;
}

void writeRules(Writer& w, const std::vector<ProcedureRule>& rules) {
    w.count(rules.size(), MAX_PROCEDURE_RULES);
    for (const auto& rule : rules) {
        w.u8(rule.index);
        w.u8(static_cast<uint8_t>(rule.rule));
    }
}

std::vector<ProcedureRule> readRules(Reader& r) {
    std::vector<ProcedureRule> rules;
    const size_t n = r.count(MAX_PROCEDURE_RULES);
    for (size_t i = 0; i < n && r.ok; ++i) {
        ProcedureRule rule;
        rule.index = r.u8();
        const uint8_t kind = r.u8();
        // Master is the highest value accepted, so a source rule numbered after it needs this
        // bound moved.
        if (kind > static_cast<uint8_t>(SourceRule::Master)) r.ok = false;
        rule.rule = static_cast<SourceRule>(kind);
        for (const auto& seen : rules)
            if (seen.index == rule.index) r.ok = false;  // one rule per procedure
        rules.push_back(rule);
    }
    return rules;
}

void writeRuns(Writer& w, const std::vector<StateRun>& runs) {
    // A run holds at least one word and runs do not overlap, so a block never needs more runs than
    // it has words.
    w.count(runs.size(), MAX_STATE_WORDS);
    size_t end = 0;
    for (const auto& run : runs) {
        // Runs are ordered, disjoint and inside the largest block.
        if (run.values.empty() || run.start < end || run.start + run.values.size() > MAX_STATE_WORDS) w.ok = false;
        // One past the run's last word. A run with start 2 and three words sets it to 5; the next
        // may start at 5 but not at 4.
        end = run.start + run.values.size();
        w.u8(run.start);
        w.count(run.values.size(), MAX_STATE_WORDS);
        for (uint32_t v : run.values) w.u32(v);
    }
}

std::vector<StateRun> readRuns(Reader& r) {
    std::vector<StateRun> runs;
    const size_t n = r.count(MAX_STATE_WORDS);
    size_t end = 0;
    for (size_t i = 0; i < n && r.ok; ++i) {
        StateRun run;
        run.start = r.u8();
        const size_t len = r.count(MAX_STATE_WORDS);
        if (len == 0 || run.start < end || run.start + len > MAX_STATE_WORDS) r.ok = false;
        // need() also answers false if the checks above failed, so a run with a bad start or
        // length ends the loop here, before anything is reserved or read.
        if (!r.need(len * 4)) break;
        end = run.start + len;
        run.values.reserve(len);
        for (size_t k = 0; k < len; ++k) run.values.push_back(r.u32());
        runs.push_back(std::move(run));
    }
    return runs;
}

void writeSessionInfo(Writer& w, const SessionInfo& s) {
    w.str(s.name, MAX_NAME_BYTES);
    w.u8(s.playerCount);
    w.u8(s.maxPlayers);
    w.boolean(s.open);
    w.boolean(s.visible);
    writeProperties(w, s.properties);
}

SessionInfo readSessionInfo(Reader& r) {
    SessionInfo s;
    s.name = r.str(MAX_NAME_BYTES);
    s.playerCount = r.u8();
    s.maxPlayers = r.u8();
    s.open = r.boolean();
    s.visible = r.boolean();
    s.properties = readProperties(r);
    return s;
}

// An unknown reason clears ok and returns nothing. Callers fill in Error just to complete the
// message; done() refuses the frame all the same.
std::optional<ShutdownReason> readReason(Reader& r) {
    auto reason = shutdownReasonFromWire(r.u8());
    if (!reason) r.ok = false;
    return reason;
}

// ---- per-message bodies ---------------------------------------------------------------------------------------

void body(Writer& w, const JoinLobby& m) {
    // Each body overload writes one message's fields without the type byte. The matching decode
    // case must read the same fields in the same order, as nothing on the wire names them.
    w.u16(m.version);
    w.str(m.lobby, MAX_NAME_BYTES);
    w.count(m.authValues.size(), MAX_AUTH_ENTRIES);
    for (const auto& [k, v] : m.authValues) {
        w.str(k, MAX_PROPERTY_KEY_BYTES);
        w.str(v, MAX_AUTH_VALUE_BYTES);
    }
    w.str(m.token, MAX_TOKEN_BYTES);
}
void body(Writer& w, const StartSession& m) {
    w.u8(static_cast<uint8_t>(m.mode));
    w.str(m.name, MAX_NAME_BYTES);
    if (m.maxPlayers == 0 || m.maxPlayers > MAX_PLAYERS) w.ok = false;
    w.u8(m.maxPlayers);
    w.boolean(m.open);
    w.boolean(m.visible);
    writeProperties(w, m.properties);
}
void body(Writer& w, const SetSessionFlags& m) {
    w.boolean(m.open);
    w.boolean(m.visible);
}
void body(Writer& w, const Spawn& m) {
    w.u32(m.localRef);
    w.u32(m.templateId);
    w.u16(m.inputAuthority);
    // A bit outside the mask fails the encode instead of being stripped, and the decoder refuses
    // it likewise, so a new flag has to be added to OBJECT_FLAGS_MASK first.
    if (m.flags & ~OBJECT_FLAGS_MASK) w.ok = false;
    w.u8(m.flags);
    w.words(m.words);
    writeRules(w, m.rules);
}
void body(Writer& w, const Despawn& m) { w.var(m.id); }
void body(Writer& w, const StateDelta& m) {
    w.var(m.id);
    writeRuns(w, m.runs);
}
void body(Writer& w, const RequestAuthority& m) { w.var(m.id); }
void body(Writer& w, const CallProcedure& m) {
    w.var(m.id);
    w.u8(m.index);
    w.u8(static_cast<uint8_t>(m.target));
    w.bytes(m.payload, MAX_PROCEDURE_PAYLOAD);
}
void body(Writer& w, const Ping& m) { w.u64(m.clientMicros); }

void body(Writer& w, const LobbyJoined& m) {
    w.str(m.lobby, MAX_NAME_BYTES);
    w.str(m.userId, MAX_AUTH_VALUE_BYTES);
}
void body(Writer& w, const SessionList& m) {
    w.count(m.sessions.size(), MAX_SESSIONS_LISTED);
    for (const auto& s : m.sessions) writeSessionInfo(w, s);
}
void body(Writer& w, const StartFailed& m) { w.u8(static_cast<uint8_t>(m.reason)); }
void body(Writer& w, const SessionJoined& m) {
    writeSessionInfo(w, m.session);
    w.u16(m.localPlayer);
    w.u16(m.master);
    // A zero rate is refused when encoding and when decoding, so a client that gets this message
    // can count on a rate of at least 1.
    if (m.tickRate == 0) w.ok = false;
    w.u16(m.tickRate);
    w.u64(m.elapsedMicros);
    w.count(m.players.size(), MAX_PLAYERS);
    for (const auto& p : m.players) {
        w.u16(p.id);
        w.str(p.userId, MAX_AUTH_VALUE_BYTES);
    }
}
void body(Writer& w, const PlayerJoined& m) {
    w.u16(m.player.id);
    w.str(m.player.userId, MAX_AUTH_VALUE_BYTES);
}
void body(Writer& w, const PlayerLeft& m) {
    w.u16(m.id);
    w.u8(static_cast<uint8_t>(m.reason));
}
void body(Writer& w, const MasterChanged& m) { w.u16(m.master); }
void body(Writer& w, const SessionFlags& m) {
    w.boolean(m.open);
    w.boolean(m.visible);
}
void body(Writer& w, const Spawned& m) {
    w.var(m.id);
    w.u32(m.localRef);
    w.u32(m.templateId);
    w.u16(m.stateAuthority);
    w.u16(m.inputAuthority);
    if (m.flags & ~OBJECT_FLAGS_MASK) w.ok = false;
    w.u8(m.flags);
    w.words(m.words);
    writeRules(w, m.rules);
}
void body(Writer& w, const Despawned& m) { w.var(m.id); }
void body(Writer& w, const AuthorityChanged& m) {
    w.var(m.id);
    w.u16(m.stateAuthority);
}
void body(Writer& w, const AuthorityDenied& m) {
    w.var(m.id);
    w.u16(m.stateAuthority);
}
void body(Writer& w, const ProcedureCalled& m) {
    w.var(m.id);
    w.u8(m.index);
    w.u16(m.source);
    w.bytes(m.payload, MAX_PROCEDURE_PAYLOAD);
}
void body(Writer& w, const Pong& m) {
    w.u64(m.clientMicros);
    w.u64(m.elapsedMicros);
}
void body(Writer& w, const Shutdown& m) { w.u8(static_cast<uint8_t>(m.reason)); }

// Declared without a definition, so encoding a message type that has no number below breaks the
// build instead of putting out a wrong byte.
template <typename Message>
constexpr uint8_t typeOf();

#define VT_MESSAGE_TYPE(Msg, Enum, Value) \
    template <>                           \
    constexpr uint8_t typeOf<Msg>() {     \
        return static_cast<uint8_t>(Enum::Value); \
    }
VT_MESSAGE_TYPE(JoinLobby, ClientType, JoinLobby)
VT_MESSAGE_TYPE(StartSession, ClientType, StartSession)
VT_MESSAGE_TYPE(SetSessionFlags, ClientType, SetSessionFlags)
VT_MESSAGE_TYPE(Spawn, ClientType, Spawn)
VT_MESSAGE_TYPE(Despawn, ClientType, Despawn)
VT_MESSAGE_TYPE(RequestAuthority, ClientType, RequestAuthority)
VT_MESSAGE_TYPE(CallProcedure, ClientType, CallProcedure)
VT_MESSAGE_TYPE(Ping, ClientType, Ping)
VT_MESSAGE_TYPE(LobbyJoined, ServerType, LobbyJoined)
VT_MESSAGE_TYPE(SessionList, ServerType, SessionList)
VT_MESSAGE_TYPE(StartFailed, ServerType, StartFailed)
VT_MESSAGE_TYPE(SessionJoined, ServerType, SessionJoined)
VT_MESSAGE_TYPE(PlayerJoined, ServerType, PlayerJoined)
VT_MESSAGE_TYPE(PlayerLeft, ServerType, PlayerLeft)
VT_MESSAGE_TYPE(MasterChanged, ServerType, MasterChanged)
VT_MESSAGE_TYPE(SessionFlags, ServerType, SessionFlags)
VT_MESSAGE_TYPE(Spawned, ServerType, Spawned)
VT_MESSAGE_TYPE(Despawned, ServerType, Despawned)
VT_MESSAGE_TYPE(AuthorityChanged, ServerType, AuthorityChanged)
VT_MESSAGE_TYPE(AuthorityDenied, ServerType, AuthorityDenied)
VT_MESSAGE_TYPE(ProcedureCalled, ServerType, ProcedureCalled)
VT_MESSAGE_TYPE(Pong, ServerType, Pong)
VT_MESSAGE_TYPE(Shutdown, ServerType, Shutdown)
#undef VT_MESSAGE_TYPE

// StateDelta is the one message both sides send; its type number differs per direction.
template <typename Variant>
bool encodeAny(const Variant& message, std::vector<uint8_t>& out, bool fromClient) {
    // The length prefix is a varint, so its own size is unknown until the body is done. Building
    // the frame apart solves that and leaves out untouched when a message is refused.
    std::vector<uint8_t> frame;
    Writer w{frame};
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            // Settled at compile time: a plain if would also instantiate typeOf<StateDelta>(),
            // which has no definition.
            if constexpr (std::is_same_v<M, StateDelta>)
                w.u8(static_cast<uint8_t>(fromClient ? static_cast<uint8_t>(ClientType::StateDelta)
                                                     : static_cast<uint8_t>(ServerType::StateDelta)));
            else
                w.u8(typeOf<M>());
            body(w, m);
        },
        message);
    if (!w.ok || frame.size() > MAX_FRAME_BYTES) return false;
    Writer prefix{out};
    // Appending lets several messages share one packet. A MasterChanged frame is a type byte plus
    // two more, so 03 goes in front and out grows by four bytes.
    prefix.var(static_cast<uint32_t>(frame.size()));
    out.insert(out.end(), frame.begin(), frame.end());
    return true;
}

}  // namespace

const char* toString(ShutdownReason reason) {
    switch (reason) {
        case ShutdownReason::Ok: return "ok";
        case ShutdownReason::GameFull: return "game full";
        case ShutdownReason::GameClosed: return "game closed";
        case ShutdownReason::GameNotFound: return "game not found";
        case ShutdownReason::CustomAuthenticationFailed: return "custom authentication failed";
        case ShutdownReason::DisconnectedByServer: return "disconnected by the server";
        case ShutdownReason::ConnectionTimeout: return "connection timeout";
        case ShutdownReason::OperationTimeout: return "operation timeout";
        case ShutdownReason::ServiceTimeout: return "service timeout";
        case ShutdownReason::Error: return "error";
    }
    return "error";
}

std::optional<ShutdownReason> shutdownReasonFromWire(uint32_t value) {
    // A plain range test, so it holds only while the enum's values run without gaps from Ok to
    // Error; a new reason must sit between the two.
    if (value < static_cast<uint32_t>(ShutdownReason::Ok) || value > static_cast<uint32_t>(ShutdownReason::Error))
        return std::nullopt;
    return static_cast<ShutdownReason>(value);
}

// False means nothing was appended to out. On success the frame follows whatever out already held.
bool encodeClientMessage(const ClientMessage& message, std::vector<uint8_t>& out) {
    return encodeAny(message, out, true);
}
bool encodeServerMessage(const ServerMessage& message, std::vector<uint8_t>& out) {
    return encodeAny(message, out, false);
}

// The frames are views into packet, so its bytes must outlive them. On false, frames found before
// the bad one stay in the vector and must be ignored. An empty packet succeeds and adds nothing.
bool splitFrames(std::span<const uint8_t> packet, std::vector<std::span<const uint8_t>>& frames) {
    if (packet.size() > MAX_PACKET_BYTES) return false;
    Reader r{packet};
    while (r.pos < packet.size()) {
        const uint32_t len = r.var();
        // A frame needs at least its type byte, so zero length is refused. need() has to pass
        // before subspan, whose behaviour is undefined past the end.
        if (!r.ok || len == 0 || len > MAX_FRAME_BYTES || !r.need(len)) return false;
        frames.push_back(packet.subspan(r.pos, len));
        r.pos += len;
    }
    return true;
}

std::optional<ClientMessage> decodeClientMessage(std::span<const uint8_t> frame) {
    Reader r{frame};
    // An empty frame reads as type 0 with ok cleared, so it is refused whether or not 0 names a
    // message.
    const uint8_t type = r.u8();
    std::optional<ClientMessage> out;
    switch (static_cast<ClientType>(type)) {
        case ClientType::JoinLobby: {
            JoinLobby m;
            m.version = r.u16();
            m.lobby = r.str(MAX_NAME_BYTES);
            const size_t n = r.count(MAX_AUTH_ENTRIES);
            for (size_t i = 0; i < n && r.ok; ++i) {
                std::string k = r.str(MAX_PROPERTY_KEY_BYTES);
                std::string v = r.str(MAX_AUTH_VALUE_BYTES);
                if (!m.authValues.empty() && !(m.authValues.rbegin()->first < k)) r.ok = false;  // sorted, unique
                if (r.ok) m.authValues.emplace(std::move(k), std::move(v));
            }
            m.token = r.str(MAX_TOKEN_BYTES);
            out = m;
            break;
        }
        case ClientType::StartSession: {
            StartSession m;
            const uint8_t mode = r.u8();
            if (mode > static_cast<uint8_t>(StartMode::JoinOnly)) r.ok = false;
            m.mode = static_cast<StartMode>(mode);
            m.name = r.str(MAX_NAME_BYTES);
            m.maxPlayers = r.u8();
            if (m.maxPlayers == 0 || m.maxPlayers > MAX_PLAYERS) r.ok = false;
            m.open = r.boolean();
            m.visible = r.boolean();
            m.properties = readProperties(r);
            out = m;
            break;
        }
        case ClientType::SetSessionFlags: {
            SetSessionFlags m;
            m.open = r.boolean();
            m.visible = r.boolean();
            out = m;
            break;
        }
        case ClientType::Spawn: {
            Spawn m;
            m.localRef = r.u32();
            m.templateId = r.u32();
            m.inputAuthority = r.u16();
            m.flags = r.u8();
            if (m.flags & ~OBJECT_FLAGS_MASK) r.ok = false;
            m.words = r.words();
            m.rules = readRules(r);
            out = m;
            break;
        }
        case ClientType::Despawn: out = Despawn{r.var()}; break;
        case ClientType::StateDelta: {
            StateDelta m;
            m.id = r.var();
            m.runs = readRuns(r);
            out = m;
            break;
        }
        case ClientType::RequestAuthority: out = RequestAuthority{r.var()}; break;
        case ClientType::CallProcedure: {
            CallProcedure m;
            m.id = r.var();
            m.index = r.u8();
            const uint8_t target = r.u8();
            if (target > static_cast<uint8_t>(ProcedureTarget::All)) r.ok = false;
            m.target = static_cast<ProcedureTarget>(target);
            m.payload = r.bytes(MAX_PROCEDURE_PAYLOAD);
            out = m;
            break;
        }
        case ClientType::Ping: out = Ping{r.u64()}; break;
        default: return std::nullopt;
    }
    // Catches bodies that are too long as well as too short, so a field added on one side only is
    // refused, not silently ignored.
    if (!r.done()) return std::nullopt;
    return out;
}

// Type numbers belong to a direction, so a frame must go to the decoder for the side that received
// it.
std::optional<ServerMessage> decodeServerMessage(std::span<const uint8_t> frame) {
    Reader r{frame};
    const uint8_t type = r.u8();
    std::optional<ServerMessage> out;
    switch (static_cast<ServerType>(type)) {
        case ServerType::LobbyJoined: {
            LobbyJoined m;
            m.lobby = r.str(MAX_NAME_BYTES);
            m.userId = r.str(MAX_AUTH_VALUE_BYTES);
            out = m;
            break;
        }
        case ServerType::SessionList: {
            SessionList m;
            const size_t n = r.count(MAX_SESSIONS_LISTED);
            // Testing ok on each round ends the loop at the first bad entry rather than filling
            // the list with empty ones.
            for (size_t i = 0; i < n && r.ok; ++i) m.sessions.push_back(readSessionInfo(r));
            out = m;
            break;
        }
        case ServerType::StartFailed: {
            auto reason = readReason(r);
            out = StartFailed{reason.value_or(ShutdownReason::Error)};
            break;
        }
        case ServerType::SessionJoined: {
            SessionJoined m;
            m.session = readSessionInfo(r);
            m.localPlayer = r.u16();
            m.master = r.u16();
            m.tickRate = r.u16();
            if (m.tickRate == 0) r.ok = false;
            m.elapsedMicros = r.u64();
            const size_t n = r.count(MAX_PLAYERS);
            for (size_t i = 0; i < n && r.ok; ++i) {
                PlayerInfo p;
                p.id = r.u16();
                p.userId = r.str(MAX_AUTH_VALUE_BYTES);
                m.players.push_back(std::move(p));
            }
            out = m;
            break;
        }
        case ServerType::PlayerJoined: {
            PlayerJoined m;
            m.player.id = r.u16();
            m.player.userId = r.str(MAX_AUTH_VALUE_BYTES);
            out = m;
            break;
        }
        case ServerType::PlayerLeft: {
            PlayerLeft m;
            m.id = r.u16();
            m.reason = readReason(r).value_or(ShutdownReason::Error);
            out = m;
            break;
        }
        case ServerType::MasterChanged: out = MasterChanged{r.u16()}; break;
        case ServerType::SessionFlags: {
            SessionFlags m;
            m.open = r.boolean();
            m.visible = r.boolean();
            out = m;
            break;
        }
        case ServerType::Spawned: {
            Spawned m;
            m.id = r.var();
            m.localRef = r.u32();
            m.templateId = r.u32();
            m.stateAuthority = r.u16();
            m.inputAuthority = r.u16();
            m.flags = r.u8();
            if (m.flags & ~OBJECT_FLAGS_MASK) r.ok = false;
            m.words = r.words();
            m.rules = readRules(r);
            out = m;
            break;
        }
        case ServerType::Despawned: out = Despawned{r.var()}; break;
        case ServerType::StateDelta: {
            StateDelta m;
            m.id = r.var();
            m.runs = readRuns(r);
            out = m;
            break;
        }
        case ServerType::AuthorityChanged: {
            AuthorityChanged m;
            m.id = r.var();
            m.stateAuthority = r.u16();
            out = m;
            break;
        }
        case ServerType::AuthorityDenied: {
            AuthorityDenied m;
            m.id = r.var();
            m.stateAuthority = r.u16();
            out = m;
            break;
        }
        case ServerType::ProcedureCalled: {
            ProcedureCalled m;
            m.id = r.var();
            m.index = r.u8();
            m.source = r.u16();
            m.payload = r.bytes(MAX_PROCEDURE_PAYLOAD);
            out = m;
            break;
        }
        case ServerType::Pong: {
            Pong m;
            m.clientMicros = r.u64();
            m.elapsedMicros = r.u64();
            out = m;
            break;
        }
        case ServerType::Shutdown: {
            auto reason = readReason(r);
            out = Shutdown{reason.value_or(ShutdownReason::Error)};
            break;
        }
        default: return std::nullopt;
    }
    if (!r.done()) return std::nullopt;
    return out;
}

bool applyRuns(const std::vector<StateRun>& runs, std::vector<uint32_t>& block) {
    // Bounds are checked for all runs before any is copied, so false means the block is unchanged.
    // The check uses the block's real size, which may be smaller than the MAX_STATE_WORDS that
    // decoding allows.
    for (const auto& run : runs)
        if (run.start + run.values.size() > block.size()) return false;
    for (const auto& run : runs)
        std::copy(run.values.begin(), run.values.end(), block.begin() + run.start);
    return true;
}

// Going from {1,2,3,4} to {1,9,3,8} gives two runs, start 1 with {9} and start 3 with {8}; going
// to {1,9,8,4} gives one, start 1 with {9,8}. Equal blocks give none. The runs come out ordered,
// disjoint and non-empty, as writeRuns demands.
std::vector<StateRun> diffBlocks(const std::vector<uint32_t>& from, const std::vector<uint32_t>& to) {
    // A new run costs two header bytes, less than resending one unchanged word, so gaps always split runs.
    std::vector<StateRun> runs;
    // Words beyond the shorter block are not compared, so a difference in length alone yields no
    // runs.
    const size_t n = std::min({from.size(), to.size(), MAX_STATE_WORDS});
    size_t i = 0;
    while (i < n) {
        if (from[i] == to[i]) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < n && from[end] != to[end]) ++end;
        StateRun run;
        // The start travels as one byte, so this cast relies on MAX_STATE_WORDS being at most 256.
        run.start = static_cast<uint8_t>(i);
        run.values.assign(to.begin() + static_cast<std::ptrdiff_t>(i), to.begin() + static_cast<std::ptrdiff_t>(end));
        runs.push_back(std::move(run));
        i = end;
    }
    return runs;
}

TickTimer TickTimer::fromNow(uint32_t nowTick, uint16_t tickRate, double seconds) {
    // Written as a negated test because every ordered comparison with NaN is false; seconds < 0
    // would let NaN through to the cast below.
    if (!(seconds >= 0)) seconds = 0;  // NaN and negatives mean "now"
    // Rounds up so the timer does not end early: 0.51 seconds at 30 ticks a second is 15.3, so 16
    // ticks, and from tick 100 the target is 116.
    const double ticks = std::ceil(seconds * tickRate);
    const double target = static_cast<double>(nowTick) + ticks;
    TickTimer t;
    // A double holds any 32-bit tick exactly, but casting one too large for uint32_t is undefined,
    // so the target is capped at the highest tick.
    t.targetTick = target >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(target);
    // Happens for a zero delay at tick 0, which then falls due at tick 1.
    if (t.targetTick == 0) t.targetTick = 1;  // 0 means "not running"
    return t;
}

double TickTimer::remainingSeconds(uint32_t nowTick, uint16_t tickRate) const {
    // Not running, already due and a zero rate all give 0, so the result alone cannot tell them
    // apart. The nowTick test also keeps the unsigned subtraction below from wrapping.
    if (!isRunning() || nowTick >= targetTick || tickRate == 0) return 0;
    // With target 116, tick 110 and rate 30 this is 6 / 30 = 0.2 seconds.
    return static_cast<double>(targetTick - nowTick) / tickRate;
}

}  // namespace vt::relay
