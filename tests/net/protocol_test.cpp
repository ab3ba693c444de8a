/*
 * Checks the relay's message codec, its packet framing, and the state-diff and tick-timer helpers.
 * A message passes through framedClient or framedServer, which encode it with a length prefix;
 * body() strips the prefix, because the decoders take a bare frame. Input that the encoder refuses
 * is written as bytes by hand or with looseFrame, so the decoder's checks are tested apart from
 * the encoder's. The sample lists feed both the round-trip and the truncation test, so a message
 * added to them is covered by both.
 */
#include "net/protocol.h"
#include "net/write_stream.h"

#include <cstdio>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace vt::relay;

namespace {

std::vector<uint8_t> framedClient(const ClientMessage& m) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(encodeClientMessage(m, out));
    return out;
}

std::vector<uint8_t> framedServer(const ServerMessage& m) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(encodeServerMessage(m, out));
    return out;
}

// The frame's bytes without its length prefix.
std::vector<uint8_t> body(const std::vector<uint8_t>& framed) {
    // The spans point into framed, which may be a temporary, so the frame is copied into the
    // returned vector. Takes exactly one frame; a packet of several fails the size check.
    std::vector<std::span<const uint8_t>> frames;
    EXPECT_TRUE(splitFrames(framed, frames));
    EXPECT_EQ(frames.size(), 1u);
    return {frames[0].begin(), frames[0].end()};
}

// The values reach into the corners of the encoding: id 300 needs a two-byte varint, the payload
// sits at its limit, and the Ping number has eight different bytes, so a writer and reader that
// disagree on byte order would show. The runs of StateDelta ascend without overlap, as the codec
// demands.
std::vector<ClientMessage> clientSamples() {
    Spawn spawn{7, 3, 2, OBJECT_HAND_TO_MASTER, {1, 2, 0xffffffffu}, {{1, SourceRule::StateAuthority}, {4, SourceRule::Master}}};
    return {
        JoinLobby{PROTOCOL_VERSION, "lobby", {{"p", "u1"}, {"v", "1.0"}, {"l", "lobby"}, {"d", "dev"}}, "tok.sig"},
        StartSession{StartMode::Fill, "", 20, true, false, {{"VorlMode", 1}, {"UID", std::string("x")}}},
        SetSessionFlags{false, true},
        spawn,
        Despawn{300},
        StateDelta{5, {{0, {9}}, {26, {1, 2, 3}}}},
        RequestAuthority{1u << 30},
        CallProcedure{2, 9, ProcedureTarget::StateAuthority, std::vector<uint8_t>(MAX_PROCEDURE_PAYLOAD, 0xab)},
        Ping{0x0102030405060708ull},
    };
}

std::vector<ServerMessage> serverSamples() {
    SessionInfo info{"room", 3, 20, true, true, {{"VorlMode", -4}, {"UID", std::string("u1")}}};
    return {
        LobbyJoined{"lobby", "u1"},
        SessionList{{info, info}},
        StartFailed{ShutdownReason::GameFull},
        SessionJoined{info, 2, 1, 30, 123456789, {{1, "u1"}, {2, "u2"}}},
        PlayerJoined{{3, "u3"}},
        PlayerLeft{3, ShutdownReason::ConnectionTimeout},
        MasterChanged{2},
        SessionFlags{false, false},
        Spawned{4, 9, 1, 2, 0, OBJECT_MASTER_OWNED, std::vector<uint32_t>(53, 7), {{2, SourceRule::Any}}},
        Despawned{4},
        StateDelta{4, {{52, {1}}}},
        AuthorityChanged{4, 2},
        AuthorityDenied{4, 1},
        ProcedureCalled{4, 10, 3, {1, 2, 3}},
        Pong{1, 2},
        Shutdown{ShutdownReason::DisconnectedByServer},
    };
}

}  // namespace

TEST(RelayProtocol, EveryMessageRoundTrips) {
    for (const auto& m : clientSamples()) {
        auto decoded = decodeClientMessage(body(framedClient(m)));
        ASSERT_TRUE(decoded) << "client message " << m.index();
        EXPECT_EQ(*decoded, m) << "client message " << m.index();
    }
    for (const auto& m : serverSamples()) {
        auto decoded = decodeServerMessage(body(framedServer(m)));
        ASSERT_TRUE(decoded) << "server message " << m.index();
        EXPECT_EQ(*decoded, m) << "server message " << m.index();
    }
}

TEST(RelayProtocol, TruncatedOrPaddedFramesNeverDecode) {
    auto check = [](const std::vector<uint8_t>& frame, auto decode, size_t which) {
        // Tries the frame cut to every shorter length, down to nothing. Despawn{300} is a type
        // byte and a two-byte varint, so it is tried at 0, 1 and 2 bytes and then, padded, at 4.
        // To pass, a decoder has to check its reads against the end and also demand that nothing
        // is left over.
        for (size_t n = 0; n < frame.size(); ++n)
            EXPECT_FALSE(decode(std::span<const uint8_t>(frame.data(), n))) << "message " << which << " cut at " << n;
        auto padded = frame;
        padded.push_back(0);
        EXPECT_FALSE(decode(padded)) << "message " << which << " with a trailing byte";
    };
    const auto clients = clientSamples();
    for (size_t i = 0; i < clients.size(); ++i) check(body(framedClient(clients[i])), decodeClientMessage, i);
    const auto servers = serverSamples();
    for (size_t i = 0; i < servers.size(); ++i) check(body(framedServer(servers[i])), decodeServerMessage, i);
}

TEST(RelayProtocol, OutOfRangeFieldsAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
    };
    // The type bytes come from the message types, so these frames survive a renumbering. The bytes
    // after them are fixed and follow the field order of the message, so they have to be edited
    // when a field is added or moved.
    const uint8_t spawn = CLIENT_TYPE<Spawn>;
    const uint8_t state = CLIENT_TYPE<StateDelta>;
    const uint8_t call = CLIENT_TYPE<CallProcedure>;
    const uint8_t start = CLIENT_TYPE<StartSession>;
    const uint8_t flags = CLIENT_TYPE<SetSessionFlags>;
    // 0x81 0x00 spells 1 in two bytes where 0x01 would do, and refusing it leaves each value one
    // spelling. The fifth byte of a 32-bit varint has room for 4 bits, but 0x7f sets 7. 0x81 0x01
    // is 129 words and 0xf9 0x03 is 505 bytes. The overlapping runs cover words 5 to 6 and then
    // start again at 6.
    const Case cases[] = {
        {"unknown type", {0xee}},
        {"empty frame", {}},
        {"bool that is not 0 or 1", {flags, 2, 1}},
        {"varint longer than 32 bits", {CLIENT_TYPE<Despawn>, 0xff, 0xff, 0xff, 0xff, 0x7f}},
        {"overlong varint", {CLIENT_TYPE<Despawn>, 0x81, 0x00}},
        {"properties out of order", {start, 0, 1, 'a', 20, 1, 1, 2, 1, 'z', 0, 1, 0, 0, 0, 1, 'k', 0, 2, 0, 0, 0}},
        {"varint that never ends", {CLIENT_TYPE<Despawn>, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"unknown spawn flag", {spawn, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0}},
        {"two rules for one procedure", {spawn, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0, 3, 2}},
        {"state block above the limit", {spawn, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x81, 0x01}},
        {"state run of no words", {state, 1, 1, 0, 0}},
        {"state run past the largest block", {state, 1, 1, 127, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"state runs out of order", {state, 1, 2, 5, 1, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0}},
        {"overlapping state runs", {state, 1, 2, 5, 2, 0, 0, 0, 0, 0, 0, 0, 0, 6, 1, 0, 0, 0, 0}},
        {"procedure target unknown", {call, 1, 1, 7, 0}},
        {"procedure payload over the limit", {call, 1, 1, 1, 0xf9, 0x03}},
        {"start mode unknown", {start, 9, 0, 20, 1, 1, 0}},
        {"zero max players", {start, 0, 1, 'a', 0, 1, 1, 0}},
        {"too many max players", {start, 0, 1, 'a', 65, 1, 1, 0}},
        {"property of unknown kind", {start, 0, 1, 'a', 20, 1, 1, 1, 1, 'k', 7}},
        {"property with an empty key", {start, 0, 1, 'a', 20, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {"duplicate property", {start, 0, 1, 'a', 20, 1, 1, 2, 1, 'k', 0, 1, 0, 0, 0, 1, 'k', 0, 2, 0, 0, 0}},
        {"string longer than the frame", {CLIENT_TYPE<JoinLobby>, 1, 0, 50, 'a'}},
    };
    for (const auto& c : cases) EXPECT_FALSE(decodeClientMessage(c.frame)) << c.name;

    const uint8_t left = SERVER_TYPE<PlayerLeft>;
    EXPECT_FALSE(decodeServerMessage(std::vector<uint8_t>{left, 1, 0, 0})) << "reason 0";
    EXPECT_FALSE(decodeServerMessage(std::vector<uint8_t>{left, 1, 0, 11})) << "reason beyond the list";
}

TEST(RelayProtocol, EncoderRefusesWhatTheDecoderWould) {
    std::vector<uint8_t> out;
    // Each entry breaks one rule: one element or byte past a limit, zero players, runs that start
    // at 4 and then 2, two rules for procedure 3, or a target value the protocol does not accept.
    const ClientMessage bad[] = {
        CallProcedure{1, 1, ProcedureTarget::All, std::vector<uint8_t>(MAX_PROCEDURE_PAYLOAD + 1)},
        Spawn{1, 1, 0, 0, std::vector<uint32_t>(MAX_STATE_WORDS + 1), {}},
        StartSession{StartMode::Named, std::string(MAX_NAME_BYTES + 1, 'a'), 20, true, true, {}},
        StartSession{StartMode::Named, "a", 0, true, true, {}},
        StateDelta{1, {{4, {1}}, {2, {1}}}},
        Spawn{1, 1, 0, 0, {}, {{3, SourceRule::Any}, {3, SourceRule::Master}}},
        CallProcedure{1, 1, static_cast<ProcedureTarget>(2), {}},
        JoinLobby{1, "l", {}, std::string(MAX_TOKEN_BYTES + 1, 't')},
    };
    for (const auto& m : bad) {
        EXPECT_FALSE(encodeClientMessage(m, out)) << "message " << m.index();
        // A refusal has to leave no half-written bytes behind that could end up in a packet.
        EXPECT_TRUE(out.empty()) << "message " << m.index();
    }
}

namespace {

template <class Variant>
// A message as its serialize() lists it, with no limit or check kept: what a hostile peer can send and the
// honest encoder never would.
std::vector<uint8_t> looseFrame(Variant message) {
    std::vector<uint8_t> out;
    WriteStream w{out, WriteStream::Limits::Ignored};
    // The type byte is the message's place in the variant plus one, so the order of the
    // alternatives is part of the protocol. No length prefix is written, which lets the result be
    // compared with body() and handed straight to a decoder.
    w.u8(static_cast<uint8_t>(message.index() + 1));
    std::visit([&](auto& m) { m.serialize(w); }, message);
    return out;
}

// One limited field of one message. checkLimits calls make with limit and with limit + 1, so the
// other fields have to be acceptable at both sizes; otherwise a refusal would say nothing about
// this one.
template <class Variant>
struct LimitCase {
    const char* name;
    size_t limit;
    std::function<Variant(size_t)> make;  // the message with the limited field at n
};

// At the limit the message encodes and decodes to itself; one past it the encoder refuses it and the decoder
// refuses the bytes a hostile peer would send.
template <class Variant, class Encode, class Decode>
void checkLimits(const std::vector<LimitCase<Variant>>& cases, Encode encode, Decode decode) {
    for (const auto& c : cases) {
        const Variant at = c.make(c.limit);
        std::vector<uint8_t> framed;
        ASSERT_TRUE(encode(at, framed)) << c.name << " at the limit";
        // Shows that both writers produce the same bytes for an accepted message. Without it, the
        // refusal of looseFrame(past) below could come from a malformed frame and not from the
        // limit.
        EXPECT_EQ(body(framed), looseFrame(at)) << c.name << ": the loose writer writes what the encoder does";
        EXPECT_EQ(decode(body(framed)), std::optional<Variant>(at)) << c.name << " at the limit";

        const Variant past = c.make(c.limit + 1);
        std::vector<uint8_t> refused;
        EXPECT_FALSE(encode(past, refused)) << c.name << " one past the limit";
        EXPECT_FALSE(decode(looseFrame(past))) << c.name << " one past the limit";
    }
}

std::string text(size_t n, char c = 'x') { return std::string(n, c); }

// Distinct keys that sort in the order of i (i < 1000).
std::string key(size_t i) {
    // The zero padding makes text order match number order: k002 sorts before k010, while k2 would
    // sort after k10. The keys have to differ, since equal ones would merge in a map and leave
    // fewer than n entries.
    char k[32];
    std::snprintf(k, sizeof k, "k%03zu", i);
    return k;
}

}  // namespace

TEST(RelayProtocol, EveryLimitHoldsAtItsValueAndRefusesOnePast) {
    const auto join = [](std::string lobby, std::map<std::string, std::string> values, std::string token) {
        return ClientMessage{JoinLobby{PROTOCOL_VERSION, std::move(lobby), std::move(values), std::move(token)}};
    };
    const auto start = [](std::string name, Properties properties, uint8_t maxPlayers = 20) {
        return ClientMessage{StartSession{StartMode::Named, std::move(name), maxPlayers, true, true, std::move(properties)}};
    };
    const auto properties = [](size_t n) {
        Properties p;
        for (size_t i = 0; i < n; ++i) p[key(i)] = static_cast<int32_t>(i);
        return p;
    };
    // The procedure number is i as a byte, so n may be at most 256; beyond that the numbers would
    // wrap to 0 and the rules would be refused as duplicates and not for their count.
    const auto rules = [](size_t n) {
        std::vector<ProcedureRule> r;
        for (size_t i = 0; i < n; ++i) r.push_back({static_cast<uint8_t>(i), SourceRule::Master});
        return r;
    };
    // The max players row casts n to uint8_t, so its limit + 1 has to stay below 256, or it would
    // wrap to a small number. The [&] lambdas refer to the helpers above and are valid only within
    // this test.
    const std::vector<LimitCase<ClientMessage>> client = {
        {"lobby name", MAX_NAME_BYTES, [&](size_t n) { return join(text(n), {}, "t"); }},
        {"auth entries", MAX_AUTH_ENTRIES,
         [&](size_t n) {
             std::map<std::string, std::string> values;
             for (size_t i = 0; i < n; ++i) values[key(i)] = "v";
             return join("l", values, "t");
         }},
        {"auth key", MAX_PROPERTY_KEY_BYTES, [&](size_t n) { return join("l", {{text(n, 'p'), "v"}}, "t"); }},
        {"auth value", MAX_AUTH_VALUE_BYTES, [&](size_t n) { return join("l", {{"p", text(n)}}, "t"); }},
        {"token", MAX_TOKEN_BYTES, [&](size_t n) { return join("l", {}, text(n)); }},
        {"session name", MAX_NAME_BYTES, [&](size_t n) { return start(text(n), {}); }},
        {"max players", MAX_PLAYERS, [&](size_t n) { return start("s", {}, static_cast<uint8_t>(n)); }},
        {"properties", MAX_PROPERTIES, [&](size_t n) { return start("s", properties(n)); }},
        {"property key", MAX_PROPERTY_KEY_BYTES, [&](size_t n) { return start("s", {{text(n), 1}}); }},
        {"property text", MAX_PROPERTY_STRING_BYTES, [&](size_t n) { return start("s", {{"k", text(n)}}); }},
        {"spawn words", MAX_STATE_WORDS,
         [](size_t n) { return ClientMessage{Spawn{1, 1, 0, 0, std::vector<uint32_t>(n, 7), {}}}; }},
        {"spawn rules", MAX_PROCEDURE_RULES, [&](size_t n) { return ClientMessage{Spawn{1, 1, 0, 0, {}, rules(n)}}; }},
        {"state run words", MAX_STATE_WORDS,
         [](size_t n) { return ClientMessage{StateDelta{1, {{0, std::vector<uint32_t>(n, 7)}}}}; }},
        {"state runs", MAX_STATE_WORDS,
         [](size_t n) {
             std::vector<StateRun> runs;
             // One-word runs at offsets 0, 1, 2 and so on touch but do not overlap, so at the
             // limit they fill the largest block and still count as separate runs.
             for (size_t i = 0; i < n; ++i) runs.push_back({static_cast<uint8_t>(i), {1}});
             return ClientMessage{StateDelta{1, runs}};
         }},
        {"procedure payload", MAX_PROCEDURE_PAYLOAD,
         [](size_t n) { return ClientMessage{CallProcedure{1, 1, ProcedureTarget::All, std::vector<uint8_t>(n, 1)}}; }},
    };
    checkLimits(client, encodeClientMessage, decodeClientMessage);

    const auto session = [](std::string name, Properties p) { return SessionInfo{std::move(name), 1, 20, true, true, std::move(p)}; };
    const std::vector<LimitCase<ServerMessage>> server = {
        {"joined lobby name", MAX_NAME_BYTES, [](size_t n) { return ServerMessage{LobbyJoined{text(n), "u"}}; }},
        {"joined user id", MAX_AUTH_VALUE_BYTES, [](size_t n) { return ServerMessage{LobbyJoined{"l", text(n)}}; }},
        {"sessions listed", MAX_SESSIONS_LISTED,
         [&](size_t n) { return ServerMessage{SessionList{std::vector<SessionInfo>(n, session("", {}))}}; }},
        {"listed session name", MAX_NAME_BYTES,
         [&](size_t n) { return ServerMessage{SessionList{{session(text(n), {})}}}; }},
        {"listed properties", MAX_PROPERTIES,
         [&](size_t n) { return ServerMessage{SessionList{{session("s", properties(n))}}}; }},
        {"listed property text", MAX_PROPERTY_STRING_BYTES,
         [&](size_t n) { return ServerMessage{SessionList{{session("s", {{"k", text(n)}})}}}; }},
        {"players", MAX_PLAYERS,
         [&](size_t n) {
             std::vector<PlayerInfo> players;
             for (size_t i = 0; i < n; ++i) players.push_back({static_cast<PlayerId>(i + 1), key(i)});
             return ServerMessage{SessionJoined{session("s", {}), 1, 1, 30, 0, players}};
         }},
        {"player user id", MAX_AUTH_VALUE_BYTES, [](size_t n) { return ServerMessage{PlayerJoined{{1, text(n)}}}; }},
        {"spawned words", MAX_STATE_WORDS,
         [](size_t n) { return ServerMessage{Spawned{1, 0, 1, 1, 0, 0, std::vector<uint32_t>(n, 7), {}}}; }},
        {"spawned rules", MAX_PROCEDURE_RULES,
         [&](size_t n) { return ServerMessage{Spawned{1, 0, 1, 1, 0, 0, {}, rules(n)}}; }},
        {"called payload", MAX_PROCEDURE_PAYLOAD,
         [](size_t n) { return ServerMessage{ProcedureCalled{1, 1, 1, std::vector<uint8_t>(n, 1)}}; }},
    };
    checkLimits(server, encodeServerMessage, decodeServerMessage);

    // A frame and a packet at their limits split; one byte more does not.
    const auto packet = [](std::vector<size_t> frameBytes) {
        std::vector<uint8_t> out;
        WriteStream w{out, WriteStream::Limits::Ignored};
        for (size_t n : frameBytes) {
            w.var(static_cast<uint32_t>(n));
            out.insert(out.end(), n, 0);
        }
        return out;
    };
    std::vector<std::span<const uint8_t>> frames;
    EXPECT_TRUE(splitFrames(packet({MAX_FRAME_BYTES}), frames));
    EXPECT_FALSE(splitFrames(packet({MAX_FRAME_BYTES + 1}), frames));
    // Frames of 16,382 bytes take 16,384 with their length.
    std::vector<size_t> sizes(MAX_PACKET_BYTES / MAX_FRAME_BYTES, MAX_FRAME_BYTES - 2);
    // Each length fits in 14 bits, so its varint takes 2 bytes and the frames fill the packet
    // exactly. If the constants change and no longer divide evenly, this fails before the limit is
    // tested with a wrong size.
    ASSERT_EQ(packet(sizes).size(), MAX_PACKET_BYTES);
    EXPECT_TRUE(splitFrames(packet(sizes), frames));
    // 16,383 still takes a two-byte length and is below the frame limit, so the packet is one byte
    // too long and it is the packet limit that refuses it.
    ++sizes.back();
    EXPECT_FALSE(splitFrames(packet(sizes), frames));
}

TEST(RelayProtocol, PacketsSplitIntoFramesAndABrokenTailIsDropped) {
    auto packet = framedClient(Ping{1});
    const auto second = framedClient(Despawn{2});
    packet.insert(packet.end(), second.begin(), second.end());
    std::vector<std::span<const uint8_t>> frames;
    ASSERT_TRUE(splitFrames(packet, frames));
    ASSERT_EQ(frames.size(), 2u);
    // The spans point into packet, so they are read before the push_back below, which may move its
    // storage.
    EXPECT_EQ(decodeClientMessage(frames[1]), ClientMessage(Despawn{2}));

    packet.push_back(40);  // a length that runs past the end
    packet.push_back(1);
    frames.clear();
    EXPECT_FALSE(splitFrames(packet, frames));
    // The whole frames before the broken tail are kept although the call returns false, so a
    // caller can still handle them.
    EXPECT_EQ(frames.size(), 2u);

    frames.clear();
    EXPECT_FALSE(splitFrames(std::vector<uint8_t>{0}, frames)) << "empty frame";
}

TEST(RelayProtocol, DiffThenApplyRebuildsTheBlock) {
    std::vector<uint32_t> from(53, 0), to(53, 0);
    for (size_t i = 0; i < 53; ++i) from[i] = static_cast<uint32_t>(i * 7);
    to = from;
    to[0] = 1;
    to[26] = 2;
    to[27] = 3;
    // Word 28 between this one and word 27 stays as it was, so the diff has to close one run and
    // open another and may not bridge the gap.
    to[29] = 4;
    to[52] = 5;
    const auto runs = diffBlocks(from, to);
    EXPECT_EQ(runs.size(), 4u);  // 0, 26-27, 29, 52
    auto block = from;
    ASSERT_TRUE(applyRuns(runs, block));
    EXPECT_EQ(block, to);
    EXPECT_TRUE(diffBlocks(to, to).empty());

    std::vector<uint32_t> small(4, 0);
    // The run covers words 3 and 4 of a block that ends at word 3. Its first word would fit, so
    // the bounds have to be checked before anything is written.
    EXPECT_FALSE(applyRuns({{3, {1, 2}}}, small)) << "a run leaving the block";
    EXPECT_EQ(small, std::vector<uint32_t>(4, 0)) << "a refused delta changes nothing";
}

TEST(RelayProtocol, TickTimersMeanTheSameAtEveryTick) {
    EXPECT_EQ(tickAt(0, 30), 0u);
    EXPECT_EQ(tickAt(1'000'000, 30), 30u);
    // The time is in microseconds and rounds down: 999,999 at 30 ticks a second is 29.99997 ticks,
    // thus 29.
    EXPECT_EQ(tickAt(999'999, 30), 29u);

    // 30 seconds at 30 ticks a second are 900 ticks, added to tick 100. The timer holds the target
    // tick and not a remaining time, so peers at the same tick get the same answer. It has expired
    // from tick 1000 on, the target included.
    const auto t = TickTimer::fromNow(100, 30, 30.0);
    EXPECT_EQ(t.targetTick, 1000u);
    EXPECT_FALSE(t.expired(999));
    EXPECT_TRUE(t.expired(1000));
    EXPECT_DOUBLE_EQ(t.remainingSeconds(970, 30), 1.0);
    EXPECT_DOUBLE_EQ(t.remainingSeconds(2000, 30), 0.0);

    EXPECT_FALSE(TickTimer::none().expired(1u << 30)) << "a timer never set never expires";
    EXPECT_TRUE(TickTimer::fromNow(0, 30, 0).isRunning()) << "a timer for now at tick 0 still runs";
    // Negative seconds count as zero; otherwise 5 - 90 would put the target before tick 0.
    EXPECT_EQ(TickTimer::fromNow(5, 30, -3).targetTick, 5u);
}
