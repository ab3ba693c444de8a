/*
 * Pins down the exact results of the shared helpers: digests, plane geometry, map coordinates, the
 * check code stored beside the coin count, the storm name list and the log filter. Most tests run
 * a table of named cases through one function, so a failure names its case. The coin tests share
 * process-wide state, namely the installed preferences and the two texts mixed into the code, and
 * their fixture renews or resets it around each test.
 */
#include "common/bl_utils.h"

#include <limits>
#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "common/filtered_log.h"
#include "common/vorl_name_set.h"
#include "platform/prefs.h"

using glm::vec2;
using glm::vec3;

// The short form prints each byte in hex without padding: "abc" starts with bytes 90 01 50, which
// become "90150", and 32 characters shrink to 31. The byte borders are lost, so 01 23 and 12 03
// would both read "123" and the full form cannot be rebuilt.
TEST(BLUtilsDigest, ShortFormDropsLeadingZerosOfEachByte) {
    struct Case { std::string text, full, shortForm; };
    const Case cases[] = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "90150983cd24fb0d6963f7d28e17f72"},
        {"", "d41d8cd98f00b204e9800998ecf8427e", "d41d8cd98f0b24e980998ecf8427e"},
        // Digested as UTF-8 bytes.
        {"\xE9\xA3\x8E\xE6\x9A\xB4", "beb348d19399f5b6fd576e08da296295", "beb348d19399f5b6fd576e8da296295"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BLUtils::Md5Sum(c.text).size(), 32u) << c.text;
        EXPECT_EQ(BLUtils::Md5Sum(c.text), c.full) << c.text;
        EXPECT_EQ(BLUtils::Md5SumS(c.text), c.shortForm) << c.text;
    }
    EXPECT_EQ(BLUtils::Md5SumS("abc").size(), 31u);
    EXPECT_EQ(BLUtils::Md5SumS("").size(), 29u);
}

// Left and bottom edges belong to the square, right and top edges do not, so of two squares
// sharing a side only one claims a point on it. Polygons without area contain nothing.
TEST(BLUtilsGeometry, PointInPolygonCountsLeftEdgesOnly) {
    const std::vector<vec2> square = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // At height 3 the edge from (2, 1) to (0, 4) lies at x = 0.67, so (0.5, 3) is inside the left
    // lobe while (2, 3) falls in the notch.
    const std::vector<vec2> concave = {{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}};  // notch from the top
    struct Case { const char* name; std::vector<vec2> poly; vec2 p; bool inside; };
    const Case cases[] = {
        {"centre", square, {1, 1}, true},
        {"right of square", square, {3, 1}, false},
        {"on left edge", square, {0, 1}, true},
        {"on right edge", square, {2, 1}, false},
        {"bottom edge counts", square, {1, 0}, true},
        {"top edge does not", square, {1, 2}, false},
        {"below", square, {1, -0.5f}, false},
        {"in notch of concave", concave, {2, 3}, false},
        {"left lobe of concave", concave, {0.5f, 3}, true},
        {"empty polygon", {}, {0, 0}, false},
        {"single point", {{1, 1}}, {1, 1}, false},
        {"flat polygon", {{0, 1}, {5, 1}, {9, 1}}, {2, 1}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(BLUtils::PointInPolygon(c.poly, c.p), c.inside) << c.name;
}

// A hit needs a point of the circle's outline between the two ends. From (-0.5, 0) to (0.5, 0) the
// line meets the unit circle only at -0.5 and 1.5 times the segment's length, so a segment wholly
// inside does not count. A tangent does; a segment of zero length does not, even on the outline.
TEST(BLUtilsGeometry, LineInCircleIsTrueOnlyWhenTheSegmentCrossesTheBoundary) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* name; vec2 p1, p2, centre; float radius; bool hit; };
    const Case cases[] = {
        {"through the circle", {-2, 0}, {2, 0}, {0, 0}, 1, true},
        {"wholly inside", {-0.5f, 0}, {0.5f, 0}, {0, 0}, 1, false},
        {"ends inside", {-2, 0}, {0, 0}, {0, 0}, 1, true},
        {"tangent", {-2, 1}, {2, 1}, {0, 0}, 1, true},
        {"misses", {-2, 2}, {2, 2}, {0, 0}, 1, false},
        {"line would hit but segment stops short", {-5, 0}, {-3, 0}, {0, 0}, 1, false},
        {"points away", {2, 0}, {5, 0}, {0, 0}, 1, false},
        {"offset centre", {9, 10}, {11, 10}, {10, 10}, 0.5f, true},
        {"zero length inside", {0, 0}, {0, 0}, {0, 0}, 1, false},
        {"zero length on the boundary", {1, 0}, {1, 0}, {0, 0}, 1, false},
        {"zero radius on the segment", {-1, 0}, {1, 0}, {0, 0}, 0, true},
        {"nan radius", {-2, 0}, {2, 0}, {0, 0}, nan, false},
    };
    for (const auto& c : cases) EXPECT_EQ(BLUtils::LineInCircle(c.p1, c.p2, c.centre, c.radius), c.hit) << c.name;
}

TEST(BLUtilsGeometry, SmallVectorHelpers) {
    EXPECT_TRUE(BLUtils::V3Equal({1, 2, 3}, {1.001f, 2, 3}));
    EXPECT_FALSE(BLUtils::V3Equal({1, 2, 3}, {1.01f, 2, 3}));
    // The tolerance lies between 0.09 and 0.11 here, far wider than the one for vectors above,
    // which already rejects a difference of 0.01.
    EXPECT_TRUE(BLUtils::FloatEqual(1.0f, 1.09f));
    EXPECT_FALSE(BLUtils::FloatEqual(1.0f, 1.11f));
    EXPECT_NEAR(BLUtils::knotsToMPH(10), 11.507795f, 1e-5f);
    EXPECT_FLOAT_EQ(BLUtils::V3avg({1, 2, 6}), 3.0f);
    EXPECT_EQ(BLUtils::V3toV2xy({1, 2, 3}), vec2(1, 2));
    EXPECT_EQ(BLUtils::V3toV2xz({1, 2, 3}), vec2(1, 3));
    const std::vector<vec3> points = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(BLUtils::V3AtoV2Axz(points), (std::vector<vec2>{{1, 3}, {4, 6}}));
    EXPECT_EQ(BLUtils::V3AtoV2Axy(points), (std::vector<vec2>{{1, 2}, {4, 5}}));
    EXPECT_TRUE(BLUtils::V3AtoV2Axz({}).empty());
    // Map of 360 by 180: longitude and latitude land on whole units, shifted by the offset.
    EXPECT_EQ(BLUtils::PositonWithCoordinate(0, 0, {1, 2}, {360, 0, 180}), vec2(181, 92));
    // Width is taken from x and height from z. The south-west corner gives (-180 + 180) / 360 * 72
    // = 0 and (-90 + 90) / 180 * 36 = 0, leaving just the offset.
    EXPECT_EQ(BLUtils::PositonWithCoordinate(-180, -90, {0, 0}, {72, 0, 36}), vec2(0, 0));
}

// At t = 0.5 the weights are 0.25, 0.5 for the control point and 0.25, giving (0.5 + 0.5, 1, 0).
// With end and control swapped the result would be (1.25, 0.5, 0), so the midpoint check catches a
// wrong argument order.
TEST(BLUtilsGeometry, BezierTakesEndBeforeControl) {
    const vec3 start(0, 0, 0), end(2, 0, 0), control(1, 2, 0);
    EXPECT_EQ(BLUtils::CalculateBezierPoint(0, start, end, control), start);
    EXPECT_EQ(BLUtils::CalculateBezierPoint(1, start, end, control), end);
    EXPECT_EQ(BLUtils::CalculateBezierPoint(0.5f, start, end, control), vec3(1, 1, 0));
}

// Each test gets empty in-memory preferences. The texts are global to BLUtils, so they are reset
// afterwards; an override would otherwise leak into the next test.
class CoinCheckCode : public ::testing::Test {
protected:
    void SetUp() override { vt::installPreferences(vt::makeMemoryPreferences()); }
    void TearDown() override { BLUtils::setCCodeTexts({}); }
    // Takes the code as given instead of computing it, which lets a test store a pair that does
    // not match.
    static void store(int coins, const std::string& code) {
        vt::prefs().setInt(BLUtils::PREF_COIN, coins);
        vt::prefs().setString(BLUtils::PREF_CODE, code);
    }
};

TEST_F(CoinCheckCode, CodeIsTheShortDigestOfTheValueBetweenTheTwoTexts) {
    const BLUtils::CCodeTexts texts = BLUtils::ccodeTexts();
    for (int n : {0, 1, 50, -7, 2147483647}) {
        EXPECT_EQ(BLUtils::genCCode(n), BLUtils::Md5SumS(texts.before + std::to_string(n) + texts.after)) << n;
    }
    // The minus sign is part of the digested text, so a value and its negative get different
    // codes.
    EXPECT_NE(BLUtils::genCCode(5), BLUtils::genCCode(-5));
    EXPECT_NE(BLUtils::genCCode(50), BLUtils::genCCode(50, {"other", "words"}));
}

TEST_F(CoinCheckCode, StoredPairRoundTripsAndEditsAreDetected) {
    store(50, BLUtils::genCCode(50));
    EXPECT_TRUE(BLUtils::checkCCode());

    struct Case { const char* name; void (*tamper)(); };
    const Case cases[] = {
        {"coins raised", [] { vt::prefs().setInt(BLUtils::PREF_COIN, 99999); }},
        {"code edited", [] { vt::prefs().setString(BLUtils::PREF_CODE, "0"); }},
        {"code removed", [] { vt::prefs().deleteKey(BLUtils::PREF_CODE); }},
        {"code of another value", [] { vt::prefs().setString(BLUtils::PREF_CODE, BLUtils::genCCode(51)); }},
        {"coins stored as text", [] { vt::prefs().setString(BLUtils::PREF_COIN, "50"); }},
        {"code written with other texts",
         [] { vt::prefs().setString(BLUtils::PREF_CODE, BLUtils::genCCode(50, {"x", "y"})); }},
    };
    for (const auto& c : cases) {
        // Every case starts again from a valid pair, because the previous one left the preferences
        // damaged; without this a later case could fail the check for an earlier reason.
        store(50, BLUtils::genCCode(50));
        c.tamper();
        EXPECT_FALSE(BLUtils::checkCCode()) << c.name;
    }
}

TEST_F(CoinCheckCode, NothingStoredFailsAndTheResetPairPasses) {
    EXPECT_FALSE(BLUtils::checkCCode());
    store(1, BLUtils::genCCode(1));
    EXPECT_TRUE(BLUtils::checkCCode());
}

TEST_F(CoinCheckCode, OverriddenTextsApplyToWritingAndChecking) {
    BLUtils::setCCodeTexts({"north", "south"});
    store(300, BLUtils::genCCode(300));
    EXPECT_TRUE(BLUtils::checkCCode());
    // The stored pair is untouched, but the check computes the code again with the texts in force
    // now. Changing the texts therefore invalidates every pair written before.
    BLUtils::setCCodeTexts({});
    EXPECT_FALSE(BLUtils::checkCCode());
}

TEST(VorlNameSet, TheThirtySixStormNamesInTheirOrder) {
    // Comparing whole arrays pins the positions as well as the spelling, so swapping two names
    // fails.
    const std::array<std::string, 36> expected = {
        "Haiyan", "Mangkhut", "Harvey", "Ike",     "Maria",  "Irma",    "Matthew", "Felix",    "Dean",
        "Wilma",  "Rita",     "Katrina", "Emily",  "Ivan",   "Isabel",  "Mitch",   "Andrew",   "Hugo",
        "Gilbert", "Allen",   "David",  "Anita",   "Edith",  "Camille", "Beulah",  "Hattie",   "Carla",
        "Janet",  "Carol",    "Lane",   "Gordon",  "Florence", "Erin",  "Milton",  "Sandy",    "Helene",
    };
    EXPECT_EQ(VorlNameSet::NAMES, expected);
    // The comma-separated argument is split, and its parts stand behind the two entries expected
    // first. The list is static and outlives the call, so the check also depends on what ran
    // earlier in the process.
    FilteredLog::DebugLogByFilter("ignored", "user,multip");
    EXPECT_EQ(FilteredLog::logFilter, (std::vector<std::string>{"getphr", "appc", "user", "multip"}));
}
