/*
 * Checks that a signed token gives its claims back only under the matching key and before it
 * expires, and that hex text converts both ways. Key pairs are generated inside the tests and the
 * current time is passed to verify as a plain number, so no clock is involved.
 */
#include "server/token.h"

#include <gtest/gtest.h>

using namespace vt::token;

TEST(Token, RoundTripKeepsTheClaims) {
    const auto keys = generateKeyPair();
    const auto text = issue({"u1", true, 100, 200}, keys.secretKey);
    const auto claims = verify(text, keys.publicKey, 150);
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->uid, "u1");
    EXPECT_TRUE(claims->anonymous);
    EXPECT_EQ(claims->expiresAt, 200);
    // The same claims twice (two sign-ins within a second) still give two tokens, so revoking one
    // leaves the other.
    EXPECT_NE(issue({"u1", true, 100, 200}, keys.secretKey), text);
}

TEST(Token, ForgedExpiredOrMalformedTokensAreRefused) {
    const auto keys = generateKeyPair();
    const auto other = generateKeyPair();
    const auto good = issue({"u1", false, 100, 200}, keys.secretKey);
    std::string tampered = good;
    // Picks whichever letter differs from the present one, so the text is sure to change.
    tampered[3] = tampered[3] == 'A' ? 'B' : 'A';
    struct Case { std::string name, token; int64_t now; PublicKey key; };
    // Expiry is exclusive: the token ending at 200 is refused at exactly 200. Each row otherwise
    // keeps its inputs valid, so one cause explains each refusal.
    const Case cases[] = {
        {"expired", good, 200, keys.publicKey},
        {"other key", good, 150, other.publicKey},
        {"tampered claims", tampered, 150, keys.publicKey},
        {"no dot", "abc", 150, keys.publicKey},
        {"empty", "", 150, keys.publicKey},
        {"not base64", "!!.??", 150, keys.publicKey},
        {"signed non-object", issue({"", false, 0, 999}, keys.secretKey), 1, keys.publicKey},
    };
    for (const auto& c : cases) EXPECT_FALSE(verify(c.token, c.key, c.now)) << c.name;
}

TEST(Token, HexRoundTripAndBadHex) {
    const unsigned char bytes[3] = {0x00, 0xab, 0xff};
    EXPECT_EQ(toHex(bytes, 3), "00abff");
    unsigned char back[3];
    EXPECT_TRUE(fromHex("00abff", back, 3));
    EXPECT_EQ(back[1], 0xab);
    // Five digits cannot fill three bytes; the next case has the right length but bad digits.
    EXPECT_FALSE(fromHex("00abf", back, 3));
    EXPECT_FALSE(fromHex("00abzz", back, 3));
}
