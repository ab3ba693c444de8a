// The relay's wire, pinned: one example of every message and the exact bytes it travels as. Peers of other
// builds must keep understanding each other, so an encoder change that moves a byte fails here.
#include "net/protocol.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace vt::relay;

namespace {

// Two hex digits make one byte, the first as the high half: "1e" gives 1 << 4 | 14 = 30. Letters
// must be lowercase, because they are measured from 'a' and nothing checks the input. A last digit
// without a partner is dropped.
std::vector<uint8_t> fromHex(std::string_view hex) {
    std::vector<uint8_t> out;
    auto nibble = [](char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return out;
}

template <class Message>
struct Golden {
    Message message;
    std::string_view framed;  // hex, length prefix included
};

// The order follows the alternatives of ClientMessage, and the type byte after the length prefix
// is the place here plus one. Despawn{300} reads 03 (three bytes follow), 05 (fifth message), then
// ac 02, the id in groups of seven bits, low group first: 0x2c + (2 << 7) = 300. Fixed-width
// numbers are little-endian, so -2 travels as fe ff ff ff.
const Golden<ClientMessage> CLIENT[] = {
    {JoinLobby{PROTOCOL_VERSION, "main", {{"d", "dev-7"}, {"p", "u1"}}, "tok.sig"},
     "1e010100046d61696e020164056465762d37017002753107746f6b2e"
     "736967"},
    {StartSession{StartMode::Fill, "", 20, true, false, {{"UID", std::string("x")}, {"VorlMode", -2}}},
     "1c020100140100020355494401017808566f726c4d6f646500feffff"
     "ff"},
    {SetSessionFlags{false, true}, "03030001"},
    {Spawn{7, 0x01020304, 2, OBJECT_HAND_TO_MASTER | OBJECT_MASTER_OWNED, {1, 0xffffffffu},
           {{1, SourceRule::StateAuthority}, {4, SourceRule::Master}}},
     "1a0407000000040302010200030201000000ffffffff0201010402"},
    {Despawn{300}, "0305ac02"},
    {StateDelta{5, {{0, {9}}, {26, {1, 2}}}}, "130605020001090000001a020100000002000000"},
    {RequestAuthority{1u << 30}, "06078080808004"},
    {CallProcedure{200, 0x13, ProcedureTarget::StateAuthority, {0xab, 0xcd}}, "0808c801130002abcd"},
    {Ping{0x0102030405060708ull}, "09090807060504030201"},
};

// Shared by SessionList and SessionJoined below, so a change to how a session is written shows up
// in two entries.
const SessionInfo ROOM{"room", 3, 20, true, false, {{"VorlMode", 1}}};

// Type bytes are counted separately in this direction: StateDelta is 06 from a client but 0b from
// the server.
const Golden<ServerMessage> SERVER[] = {
    {LobbyJoined{"main", "u1"}, "0901046d61696e027531"},
    {SessionList{{ROOM}}, "1a020104726f6f6d031401000108566f726c4d6f64650001000000"},
    {StartFailed{ShutdownReason::GameFull}, "020302"},
    {SessionJoined{ROOM, 2, 1, 30, 123456789, {{1, "u1"}, {2, "u2"}}},
     "320404726f6f6d031401000108566f726c4d6f646500010000000200"
     "01001e0015cd5b07000000000201000275310200027532"},
    {PlayerJoined{{3, "u3"}}, "06050300027533"},
    {PlayerLeft{3, ShutdownReason::ConnectionTimeout}, "0406030007"},
    {MasterChanged{2}, "03070200"},
    {SessionFlags{false, true}, "03080001"},
    {Spawned{130, 9, 0x0a0b0c0d, 1, 2, OBJECT_MASTER_OWNED, {7, 8}, {{2, SourceRule::Any}}},
     "1c098201090000000d0c0b0a01000200020207000000080000000102"
     "00"},
    {Despawned{4}, "020a04"},
    {StateDelta{4, {{52, {1}}}}, "090b0401340101000000"},
    {AuthorityChanged{4, 2}, "040c040200"},
    {AuthorityDenied{4, 1}, "040d040100"},
    {ProcedureCalled{4, 0x21, 3, {1, 2, 3}}, "090e0421030003010203"},
    {Pong{1, 2}, "110f01000000000000000200000000000000"},
    {Shutdown{ShutdownReason::DisconnectedByServer}, "021006"},
};

// The decoder is fed the pinned bytes and not the encoder's output, so matching mistakes in the
// two can't cancel out. A failed ASSERT leaves just this helper; the caller's loop goes on with
// the next message.
template <class Message>
void expectGolden(const Golden<Message>& g, bool (*encode)(const Message&, std::vector<uint8_t>&),
                  std::optional<Message> (*decode)(std::span<const uint8_t>)) {
    const auto expected = fromHex(g.framed);
    std::vector<uint8_t> encoded;
    ASSERT_TRUE(encode(g.message, encoded));
    EXPECT_EQ(encoded, expected);

    // Spans own no bytes, so expected has to stay alive until decode is done.
    std::vector<std::span<const uint8_t>> frames;
    ASSERT_TRUE(splitFrames(expected, frames));
    ASSERT_EQ(frames.size(), 1u);
    const auto decoded = decode(frames[0]);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, g.message);
}

}  // namespace

TEST(RelayWire, ClientMessagesKeepTheirBytes) {
    for (const auto& g : CLIENT) {
        SCOPED_TRACE("client message " + std::to_string(g.message.index()));
        expectGolden<ClientMessage>(g, encodeClientMessage, decodeClientMessage);
    }
}

TEST(RelayWire, ServerMessagesKeepTheirBytes) {
    for (const auto& g : SERVER) {
        SCOPED_TRACE("server message " + std::to_string(g.message.index()));
        expectGolden<ServerMessage>(g, encodeServerMessage, decodeServerMessage);
    }
}

// Equal counts together with index == i prove that each alternative has exactly one example, at
// its own place. A message type added to a variant fails here until its bytes are pinned too.
TEST(RelayWire, EveryMessageHasAnExample) {
    ASSERT_EQ(std::size(CLIENT), std::variant_size_v<ClientMessage>);
    ASSERT_EQ(std::size(SERVER), std::variant_size_v<ServerMessage>);
    for (size_t i = 0; i < std::size(CLIENT); ++i) EXPECT_EQ(CLIENT[i].message.index(), i);
    for (size_t i = 0; i < std::size(SERVER); ++i) EXPECT_EQ(SERVER[i].message.index(), i);
}

