// Word layout of networked properties, the 16-character text, and procedure payloads.
#include <cmath>
#include <cstring>
#include <limits>

#include "fakes/fake_network_runner.h"
#include "net/net_fixture.h"

namespace vt::test {
namespace {

// Gives a float's bit pattern as a word, so that tests can compare raw words and put a NaN or
// infinity into a block. memcpy is used because reading the float through a uint32_t pointer would
// be undefined behaviour.
uint32_t bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The block holds the length in word 0, one code point per word from word 1, and the hash in word
// 17. Each case is encoded and then decoded, so want is the text after cutting and repair, not the
// input.
TEST(NetText16Test, KeepsTheFirstSixteenCodePointsWithLengthAndHash) {
    struct Case {
        std::string in, want;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"Bob", "Bob"},
        {"abcdefghijklmnopqrst", "abcdefghijklmnop"},                         // 20 characters arrive as 16
        {"Zoë 北京 🌪storm-chaser", "Zoë 北京 🌪storm-ch"},                     // counted in code points
        {"ééééééééééééééééé", "éééééééééééééééé"},
        {std::string("a\xff" "b", 3), "a\xEF\xBF\xBD" "b"},                   // invalid byte -> U+FFFD
        {std::string("\xC0\xAF", 2), "\xEF\xBF\xBD\xEF\xBF\xBD"},             // overlong form refused
    };
    for (const auto& c : cases) {
        uint32_t w[TEXT16_WORDS];
        encodeText16(c.in, w);
        EXPECT_EQ(decodeText16(w), c.want) << c.in;
        EXPECT_LE(w[0], 16u);
        EXPECT_EQ(truncateText16(c.in), c.want);
    }
    uint32_t w[TEXT16_WORDS];
    // ë takes two bytes in UTF-8 but one word here, so the length is 3 and not 4, and the unused
    // word 4 is zero.
    encodeText16("Zoë", w);
    EXPECT_EQ(w[0], 3u);
    EXPECT_EQ(w[3], 0xEBu);  // the code point, not its bytes
    EXPECT_EQ(w[4], 0u);
}

TEST(NetText16Test, DamagedBlocksReadSafely) {
    uint32_t w[TEXT16_WORDS];
    encodeText16("hello", w);
    uint32_t tampered[TEXT16_WORDS];
    std::memcpy(tampered, w, sizeof w);
    tampered[1] = 'j';
    EXPECT_EQ(decodeText16(tampered), "");  // hash no longer matches
    std::memcpy(tampered, w, sizeof w);
    tampered[0] = 1000;  // a length beyond 16 is cut; its hash is over 16 characters, so it reads empty
    EXPECT_EQ(decodeText16(tampered), "");
    // Surrogates and values beyond Unicode become U+FFFD, with a consistent hash from a hostile peer.
    uint32_t bad[TEXT16_WORDS] = {};
    bad[0] = 2;
    bad[1] = 0xD800;
    bad[2] = 0x110000;
    // FNV-1a over the raw words, low byte first. It covers 0xD800 and 0x110000 as sent, not
    // U+FFFD, so the decoder has to check the hash before it replaces bad code points; a hash of
    // the repaired text would not match this block.
    uint32_t h = 2166136261u;
    for (int i = 1; i <= 2; ++i)
        for (int b = 0; b < 4; ++b) {
            h ^= (bad[i] >> (8 * b)) & 0xFFu;
            h *= 16777619u;
        }
    bad[17] = h;
    EXPECT_EQ(decodeText16(bad), "\xEF\xBF\xBD\xEF\xBF\xBD");
    uint32_t zero[TEXT16_WORDS] = {};
    zero[17] = 2166136261u;
    EXPECT_EQ(decodeText16(zero), "");
}

TEST(RpcPayloadTest, RoundTripAndBoundsChecks) {
    RpcWriter w;
    w.u32(7);
    w.i32(-3);
    w.f32(1.5f);
    w.vec3({1, 2, 3});
    w.text("héllo");
    w.vec3s({{1, 1, 1}, {2, 2, 2}});
    // 64 bytes in total. The text is a 4-byte length and 6 bytes of UTF-8 padded to 8, which keeps
    // the next field on a word boundary; the list is a 4-byte count and two vectors of 12 bytes.
    EXPECT_EQ(w.size(), 4u + 4 + 4 + 12 + (4 + 8) + (4 + 24));
    RpcReader r(w.bytes());
    uint32_t u = 0;
    int32_t i = 0;
    float f = 0;
    Vector3 v{0.0f};
    std::string s;
    std::vector<Vector3> pts;
    EXPECT_TRUE(r.u32(u) && r.i32(i) && r.f32(f) && r.vec3(v) && r.text(s) && r.vec3s(pts));
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(v, Vector3(1, 2, 3));
    EXPECT_EQ(s, "héllo");
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_TRUE(r.atEnd());
    EXPECT_FALSE(r.u32(u));  // past the end
    EXPECT_EQ(u, 7u);        // untouched
    EXPECT_FALSE(r.ok());
}

TEST(RpcPayloadTest, HostilePayloadsFailWithoutTouchingOutputs) {
    // Writes the words first and then appends raw bytes, so a leading length or count need not
    // match what follows.
    const auto bytesOf = [](std::initializer_list<uint32_t> words, std::string tail = {}) {
        RpcWriter w;
        for (uint32_t x : words) w.u32(x);
        std::vector<uint8_t> b = w.bytes();
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    {
        const auto b = bytesOf({1000}, "abcd");  // a text longer than the payload
        RpcReader r(b);
        std::string s = "keep";
        EXPECT_FALSE(r.text(s));
        EXPECT_EQ(s, "keep");
    }
    {
        // The length 2 and the padding to 4 bytes are in order, so the refusal comes from the
        // UTF-8 check. The explicit size 4 keeps the two zero bytes, at which a plain literal
        // would end.
        const auto b = bytesOf({2}, std::string("\xff\xfe\0\0", 4));  // not UTF-8
        RpcReader r(b);
        std::string s;
        EXPECT_FALSE(r.text(s));
    }
    {
        const auto b = bytesOf({10}, std::string(12, 'x'));  // under maxBytes of the reader
        RpcReader r(b);
        std::string s;
        EXPECT_FALSE(r.text(s, 8));
    }
    {
        const auto b = bytesOf({bits(std::numeric_limits<float>::quiet_NaN())});
        RpcReader r(b);
        float f = 2.0f;
        EXPECT_FALSE(r.f32(f));
        EXPECT_EQ(f, 2.0f);
    }
    {
        // Just 12 bytes, one vector, follow the count. It has to be checked against them before
        // pts is cleared or resized, otherwise the element already there would be lost or a huge
        // allocation tried.
        const auto b = bytesOf({0xFFFFFFFFu, 0, 0, 0});  // a count far beyond the bytes
        RpcReader r(b);
        std::vector<Vector3> pts{{9, 9, 9}};
        EXPECT_FALSE(r.vec3s(pts));
        EXPECT_EQ(pts.size(), 1u);
    }
    {
        const std::vector<uint8_t> b{1, 2, 3};
        RpcReader r(b);
        Vector3 v{5.0f};
        EXPECT_FALSE(r.vec3(v));
        EXPECT_EQ(v, Vector3(5.0f));
    }
}

class LayoutTest : public NetTest {};

// Offsets in the block: windSpeed 0, myColor 1-4, displayName 5-22, symType 23, symLevel 24,
// isFighting 25, netPosition 26-28, netScaleX and vorlProperty 29-32, pID 33-50, curSkin 51,
// isAlive 52. The words carry no names, so adding, removing or moving a property shifts those
// behind it and the numbers below.
TEST_F(LayoutTest, StormBlockIsFiftyThreeWordsInOrder) {
    auto runner = std::make_shared<FakeNetworkRunner>();
    NetworkObject* o = runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY);
    StormState* s = stateOf(o);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->stateWords(), 53);
    EXPECT_EQ(o->stateWords(), 53);
    EXPECT_EQ(s->displayName.words(), 18);
    EXPECT_EQ(s->myColor.words(), 4);
    s->windSpeed = 31.5f;
    s->myColor = Color{0.1f, 0.2f, 0.3f, 1.0f};
    s->displayName = "Vortex";
    s->symType = uint8_t{3};
    s->isFighting = true;
    s->netPosition = Vector3{-99.5f, 0.3f, 12.0f};
    s->pID = "uid-1234567890abcdefXYZ";
    s->curSkin = 8;
    s->isAlive = true;
    EXPECT_EQ(s->word(0), bits(31.5f));
    EXPECT_EQ(s->word(3), bits(0.3f));
    EXPECT_EQ(s->word(5), 6u);  // the name's length
    EXPECT_EQ(s->word(6), uint32_t{'V'});
    EXPECT_EQ(s->word(23), 3u);
    EXPECT_EQ(s->word(25), 1u);
    EXPECT_EQ(s->word(26), bits(-99.5f));
    EXPECT_EQ(s->word(33), 16u);  // the user id, kept to 16 characters
    EXPECT_EQ(s->word(51), 8u);
    EXPECT_EQ(s->word(52), 1u);
    EXPECT_EQ(s->word(53), 0u);  // outside the block
}

TEST_F(LayoutTest, ValuesRoundTripThroughTheWordsToAnotherPeer) {
    auto runner = std::make_shared<FakeNetworkRunner>();
    runner->connected = true;
    NetworkObject* mine = runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY);
    StormState* s = stateOf(mine);
    s->windSpeed = 4999.25f;
    s->myColor = Color{0.5f, 0.25f, 0.125f, 1.0f};
    s->displayName = "twenty-characters-xy";
    s->symType = uint8_t{5};
    s->symLevel = uint8_t{4};
    s->isFighting = true;
    s->netPosition = Vector3{100.0f, 0.3f, -40.0f};
    s->netScaleX = 7.0f;
    s->vorlProperty = Vector3{1.0f, 0.5f, 0.0f};
    s->pID = "Ωmega🌀";
    s->curSkin = -1;
    s->isAlive = true;
    engine().runFrames(1);
    ASSERT_FALSE(runner->sentStates.empty());
    const std::vector<uint32_t> words = runner->sentStates.back().words;
    EXPECT_EQ(words.size(), 53u);

    // This object belongs to player 2 and is filled from the sent words, so what get() returns
    // below has passed through them. displayName was cut to 16 characters on the way, while the 6
    // code points of pID fit whole.
    NetworkObject* theirs = runner->injectRemoteSpawn("pre_storm", 2, Vector3{0.0f}, math::IDENTITY, {}, &words);
    StormState* t = stateOf(theirs);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->hasStateAuthority());
    EXPECT_EQ(t->windSpeed.get(), 4999.25f);
    EXPECT_EQ(t->myColor.get(), Color(0.5f, 0.25f, 0.125f, 1.0f));
    EXPECT_EQ(t->displayName.get(), "twenty-character");
    EXPECT_EQ(t->symType.get(), 5);
    EXPECT_EQ(t->symLevel.get(), 4);
    EXPECT_TRUE(t->isFighting.get());
    EXPECT_EQ(t->netPosition.get(), Vector3(100.0f, 0.3f, -40.0f));
    EXPECT_EQ(t->netScaleX.get(), 7.0f);
    EXPECT_EQ(t->vorlProperty.get(), Vector3(1.0f, 0.5f, 0.0f));
    EXPECT_EQ(t->pID.get(), "Ωmega🌀");
    EXPECT_EQ(t->curSkin.get(), -1);
    EXPECT_TRUE(t->isAlive.get());
}

TEST_F(LayoutTest, RemoteValuesAreSanitisedOnReceipt) {
    auto runner = std::make_shared<FakeNetworkRunner>();
    NetworkObject* theirs = runner->injectRemoteSpawn("pre_storm", 2);
    StormState* t = stateOf(theirs);
    std::vector<uint32_t> words(53, 0);
    words[0] = bits(120.0f);
    // Word 25 is isFighting, where 7 becomes 1. Word 23 is the 8-bit symType, where 300 is clamped
    // to 255 and not wrapped to 44.
    words[25] = 7;
    words[23] = 300;
    ASSERT_TRUE(runner->injectState(theirs->id(), words));
    EXPECT_EQ(t->windSpeed.get(), 120.0f);
    words[0] = bits(std::numeric_limits<float>::infinity());
    words[27] = bits(std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(runner->injectState(theirs->id(), words));
    EXPECT_EQ(t->windSpeed.get(), 120.0f);  // a non-finite value counts as absent
    EXPECT_EQ(t->netPosition.get().y, 0.0f);
    // The word itself is normalised on receipt, not just the bool that get() would return.
    EXPECT_EQ(t->word(25), 1u);
    EXPECT_EQ(t->symType.get(), 255);
    EXPECT_FALSE(runner->injectState(theirs->id(), std::vector<uint32_t>(52, 0)));  // wrong size
    // The block has the right size here; sender 3 is refused because the object belongs to player
    // 2.
    EXPECT_FALSE(runner->injectState(theirs->id(), words, 3));                      // not the authority
}

// A property declared with limits, read by the behaviour that holds it (unspawned: its backing values).
class Limited : public NetworkBehaviour {
public:
    // Passing *this ties the property to this behaviour, and the order of the members fixes their
    // offsets, so reordering them changes the layout. The limits show in what get() returns: a
    // lower bound here, a range per component for share.
    Networked<float> speed{*this, 30.0f, atLeast(0.0f)};
    Networked<NetText16> name{*this};
    Networked<Vector3> share{*this, Vector3{0.5f}, within(Vector3{0.0f}, Vector3{1.0f})};
    Networked<Color> tint{*this, Color{1.0f}};
};

TEST_F(LayoutTest, PropertiesTakeTheirWordsInDeclarationOrderAndReadWithinTheirLimits) {
    GameObject* o = nullptr;
    engine().build([&] { o = &engine().createObject("limited"); });
    Limited& l = o->addComponent<Limited>();
    EXPECT_EQ(l.speed.offset(), 0);
    EXPECT_EQ(l.name.offset(), 1);
    EXPECT_EQ(l.share.offset(), 19);
    EXPECT_EQ(l.tint.offset(), 22);
    EXPECT_EQ(l.stateWords(), 26);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    l.speed = -4.0f;
    EXPECT_EQ(l.speed.get(), 0.0f);
    l.speed = 7200.0f;
    EXPECT_EQ(l.speed.get(), 7200.0f);  // no upper bound
    l.speed = nan;
    EXPECT_EQ(l.speed.get(), 7200.0f);  // refused: the last accepted value stays
    l.share = Vector3{2.0f, -1.0f, 0.25f};
    EXPECT_EQ(l.share.get(), Vector3(1.0f, 0.0f, 0.25f));
    // One NaN component refuses the whole colour; the other three are not taken either.
    l.tint = Color{0.5f, nan, 0.5f, 1.0f};
    EXPECT_EQ(l.tint.get(), Color(1.0f));  // never accepted a value yet: the initial one
    l.name = "a name longer than sixteen";
    EXPECT_EQ(l.name.get(), "a name longer th");
}

}  // namespace
}  // namespace vt::test
