// The storm's 53-word state block as it goes on the wire, pinned word for word: the words an owner's
// values encode to, and what another peer reads from them and from hostile words.
#include "storm_fixture.h"

#include <array>
#include <limits>
#include <vector>

namespace {

// Deriving an empty class gives the two tests their own suite name, while useFake, spawnLocal,
// spawnRemote, writeValues and readValues still come from StormFixture.
class WireGoldenTest : public StormFixture {};

// NaN and INF stand for values that a float can hold but a reader must not take over. They are
// pinned as bits on the wire: 0x7fc00000 for this NaN, 0x7f800000 for INF and 0xff800000 for -INF.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

using Block = std::array<uint32_t, 53>;

// One row checks both directions separately: written must encode to words, and words must decode
// to read. The decoding test starts from the literal words and not from the encoder's output, so a
// matching mistake on both sides cannot cancel out.
struct Golden {
    const char* name;
    StormValues written;  // by the owner
    // Word 0 is the wind and 1-4 the colour. Word 5 counts the name's characters, 6-21 hold up to
    // 16 of them and 22 is their hash. Words 23-25 are symType, symLevel and isFighting, 26-28 the
    // position, 29 netScaleX and 30-32 vorlProperty. Words 33-50 hold pID in the same form as the
    // name, then come curSkin and isAlive.
    Block words;
    StormValues read;  // by another peer, after a first honest block
};
// Each text slot holds a code point, not a byte: the three bytes e2 98 82 become the single word
// 0x2602, and an invalid byte becomes 0xfffd. Nine-digit literals such as 30.0499992f name the
// same float as 30.05f, so nothing is lost there. The literal after \xfe is split because a hex
// escape would swallow the following "ab" as more digits.
const Golden GOLDEN[] = {
    {"a storm as it starts",
     {30.05f, {0.2f, 0.4f, 0.6f, 1.0f}, "Tester", 3, 2, true, {12.5f, 0.0f, -3.25f}, 0.2f, {0.25f, 0.5f, 1.0f},
      "uid-local", 0, true},
     {
         0x41f06666, 0x3e4ccccd, 0x3ecccccd, 0x3f19999a, 0x3f800000, 0x00000006, 0x00000054, 0x00000065,
         0x00000073, 0x00000074, 0x00000065, 0x00000072, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x25c24cb4, 0x00000003,
         0x00000002, 0x00000001, 0x41480000, 0x00000000, 0xc0500000, 0x3e4ccccd, 0x3e800000, 0x3f000000,
         0x3f800000, 0x00000009, 0x00000075, 0x00000069, 0x00000064, 0x0000002d, 0x0000006c, 0x0000006f,
         0x00000063, 0x00000061, 0x0000006c, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0x811a66ed, 0x00000000, 0x00000001,
     },
     {30.0499992f, {0.200000003f, 0.400000006f, 0.600000024f, 1.0f}, "Tester", 3, 2, true, {12.5f, 0.0f, -3.25f},
      0.200000003f, {0.25f, 0.5f, 1.0f}, "uid-local", 0, true}},
    {"texts past 16 characters and beyond ASCII, wind above the cap",
     {5150.0f, {1.0f, 0.5f, 0.0f, 0.39f}, "Zo\xc3\xab \xe2\x98\x82 \xe6\x9d\xb1\xe4\xba\xac storm of the north", 5,
      5, false, {-100.0f, 0.0f, 37.75f}, 7.0f, {1.0f, 1.0f, 1.0f}, "0123456789abcdefghij", 0, false},
     {
         0x45a0f000, 0x3f800000, 0x3f000000, 0x00000000, 0x3ec7ae14, 0x00000010, 0x0000005a, 0x0000006f,
         0x000000eb, 0x00000020, 0x00002602, 0x00000020, 0x00006771, 0x00004eac, 0x00000020, 0x00000073,
         0x00000074, 0x0000006f, 0x00000072, 0x0000006d, 0x00000020, 0x0000006f, 0xce80de05, 0x00000005,
         0x00000005, 0x00000000, 0xc2c80000, 0x00000000, 0x42170000, 0x40e00000, 0x3f800000, 0x3f800000,
         0x3f800000, 0x00000010, 0x00000030, 0x00000031, 0x00000032, 0x00000033, 0x00000034, 0x00000035,
         0x00000036, 0x00000037, 0x00000038, 0x00000039, 0x00000061, 0x00000062, 0x00000063, 0x00000064,
         0x00000065, 0x00000066, 0xc53c02f3, 0x00000000, 0x00000000,
     },
     {5150.0f, {1.0f, 0.5f, 0.0f, 0.389999986f}, "Zo\xc3\xab \xe2\x98\x82 \xe6\x9d\xb1\xe4\xba\xac storm o", 5, 5,
      false, {-100.0f, 0.0f, 37.75f}, 7.0f, {1.0f, 1.0f, 1.0f}, "0123456789abcdef", 0, false}},
    {"invalid UTF-8 and a character outside the basic plane",
     {25.0f, {0.0f, 0.0f, 0.0f, 0.0f}, "\xff\xfe" "ab\xf0\x9f\x8c\x80", 255, 0, true, {0.0f, 0.0f, 0.0f}, 0.0f,
      {0.0f, 0.0f, 0.0f}, "", 0, true},
     {
         0x41c80000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000005, 0x0000fffd, 0x0000fffd,
         0x00000061, 0x00000062, 0x0001f300, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x54df2792, 0x000000ff,
         0x00000000, 0x00000001, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0x811c9dc5, 0x00000000, 0x00000001,
     },
     {25.0f, {0.0f, 0.0f, 0.0f, 0.0f}, "\xef\xbf\xbd\xef\xbf\xbd" "ab\xf0\x9f\x8c\x80", 255, 0, true, {0.0f, 0.0f,
      0.0f}, 0.0f, {0.0f, 0.0f, 0.0f}, "", 0, true}},
    {"values no honest owner writes",
     {NaN, {INF, -1.0f, 2.0f, NaN}, "", 0, 0, false, {-INF, 1e30f, -0.0f}, -2.0f, {2.0f, -1.0f, 0.5f}, "x", 0, true},
     {
         0x7fc00000, 0x7f800000, 0xbf800000, 0x40000000, 0x7fc00000, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x811c9dc5, 0x00000000,
         0x00000000, 0x00000000, 0xff800000, 0x7149f2ca, 0x80000000, 0xc0000000, 0x40000000, 0xbf800000,
         0x3f000000, 0x00000001, 0x00000078, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0xca33fc8d, 0x00000000, 0x00000001,
     },
     {100.0f, {1.0f, -1.0f, 2.0f, 1.0f}, "", 0, 0, false, {5.0f, 1e30f, -0.0f}, 0.0f, {1.0f, 0.0f, 0.5f}, "x", 0,
      true}},
};

// Blocks no honest peer sends.
struct Hostile {
    const char* name;
    // These words are injected as they stand and have no written counterpart, since writeValues is
    // not involved in making them.
    Block words;
    // The outcome depends on the field. Wind -40 reads as 0, but infinite wind reads as 100. A
    // colour channel of 2 or -1 is kept, while one that is not finite reads as 1.
    StormValues read;
};
// The rows pin how odd words are narrowed. 300 and 0xffffffff both read as 255, so they saturate
// instead of wrapping to 44 or turning negative, and the flags 7 and 2 read as true. A count of 40
// still yields 16 characters, and the surrogate 0xd800 and the too large 0x110000 each become
// U+FFFD. In the second row the hash words differ from the first row's by one, and both texts read
// as empty.
const Hostile HOSTILE[] = {
    {"out of range and past the text capacity, with matching hashes",
     {
         0xc2200000, 0x7fc00000, 0x40000000, 0xbf800000, 0x7f800000, 0x00000028, 0x00000041, 0x00000042,
         0x00000043, 0x00000044, 0x00000045, 0x00000046, 0x00000047, 0x00000048, 0x00000049, 0x0000004a,
         0x0000004b, 0x0000004c, 0x0000004d, 0x0000004e, 0x0000004f, 0x00000050, 0x22c324b5, 0x0000012c,
         0xffffffff, 0x00000007, 0xff800000, 0x7149f2ca, 0x7fc00001, 0xc0000000, 0x40000000, 0xbf800000,
         0x3f000000, 0x00000003, 0x0000d800, 0x00110000, 0x00000041, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0xdfe186b5, 0xffffffff, 0x00000002,
     },
     {0.0f, {1.0f, 2.0f, -1.0f, 1.0f}, "ABCDEFGHIJKLMNOP", 255, 255, true, {5.0f, 1e30f, 5.0f}, 0.0f, {1.0f, 0.0f,
      0.5f}, "\xef\xbf\xbd\xef\xbf\xbd" "A", -1, true}},
    {"not finite and texts whose hashes do not match",
     {
         0x7f800000, 0x7fc00000, 0x40000000, 0xbf800000, 0x7f800000, 0x00000028, 0x00000041, 0x00000042,
         0x00000043, 0x00000044, 0x00000045, 0x00000046, 0x00000047, 0x00000048, 0x00000049, 0x0000004a,
         0x0000004b, 0x0000004c, 0x0000004d, 0x0000004e, 0x0000004f, 0x00000050, 0x22c324b4, 0x0000012c,
         0xffffffff, 0x00000007, 0xff800000, 0x7149f2ca, 0x7fc00001, 0xff800000, 0x40000000, 0xbf800000,
         0x3f000000, 0x00000003, 0x0000d800, 0x00110000, 0x00000041, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
         0x00000000, 0x00000000, 0xdfe186b4, 0xffffffff, 0x00000002,
     },
     {100.0f, {1.0f, 2.0f, -1.0f, 1.0f}, "", 255, 255, true, {5.0f, 1e30f, 5.0f}, 0.200000003f, {1.0f, 0.0f, 0.5f},
      "", -1, true}},
};

// Fields are compared one by one with EXPECT, so a failure names the field and the rest are still
// checked. A field added to StormValues goes unchecked until it gets a line here. A NaN that
// slipped through to windSpeed would fail, because NaN equals nothing.
void expectSame(const StormValues& got, const StormValues& want) {
    EXPECT_EQ(got.windSpeed, want.windSpeed);
    EXPECT_EQ(got.myColor, want.myColor);
    EXPECT_EQ(got.displayName, want.displayName);
    EXPECT_EQ(got.symType, want.symType);
    EXPECT_EQ(got.symLevel, want.symLevel);
    EXPECT_EQ(got.isFighting, want.isFighting);
    EXPECT_EQ(got.netPosition, want.netPosition);
    EXPECT_EQ(got.netScaleX, want.netScaleX);
    EXPECT_EQ(got.vorlProperty, want.vorlProperty);
    EXPECT_EQ(got.pID, want.pID);
    EXPECT_EQ(got.curSkin, want.curSkin);
    EXPECT_EQ(got.isAlive, want.isAlive);
}

// One storm takes the rows in turn, so writeValues has to set each encoded field, or a value from
// the row before would show up in the words.
TEST_F(WireGoldenTest, AnOwnersValuesEncodeToTheSameWords) {
    useFake();
    VorlUpdate& s = spawnLocal();
    for (const Golden& g : GOLDEN) {
        SCOPED_TRACE(g.name);
        writeValues(s, g.written);
        // ASSERT ends the test on a wrong size, which keeps the index in the loop below within
        // both blocks.
        ASSERT_EQ(s.block().size(), g.words.size());
        // EXPECT lets the loop go on after a mismatch: a single bad word points to one field, a
        // long run of them to a shifted layout.
        for (size_t i = 0; i < g.words.size(); ++i) EXPECT_EQ(s.block()[i], g.words[i]) << "word " << i;
    }
}

TEST_F(WireGoldenTest, AnotherPeerReadsTheSameValuesFromTheWords) {
    useFake();
    spawnLocal();
    // Each block gets a new remote storm with the same first state. Values that fall back to
    // earlier ones therefore do not depend on the order of the rows.
    const auto readBy = [&](const Block& words) {
        RemoteState first;
        // The tables rely on this position: x sent as -INF and z sent as NaN are both expected to
        // read as 5.
        first.position = vt::Vector3{5, 0, 5};
        VorlUpdate& o = spawnRemote(first);
        // EXPECT is used because ASSERT returns without a value and cannot stand in a lambda that
        // returns StormValues.
        EXPECT_TRUE(fake->injectState(o.networkId(), objectWords(std::vector<uint32_t>(words.begin(), words.end()))));
        // The values are taken into a local before the storm is destroyed, as o must not be used
        // after that.
        const StormValues read = readValues(o);
        vt::engine().destroy(&o.gameObject());
        // A frame runs after the destroy and before the next block's storm is spawned.
        vt::engine().runFrames(1);
        return read;
    };
    for (const Golden& g : GOLDEN) {
        SCOPED_TRACE(g.name);
        expectSame(readBy(g.words), g.read);
    }
    for (const Hostile& h : HOSTILE) {
        SCOPED_TRACE(h.name);
        expectSame(readBy(h.words), h.read);
    }
}

}  // namespace
