/*
 * Holds the text rules for e-mail addresses, display names, digits and listed words to tables of
 * inputs with expected answers. Each table is walked with EXPECT checks, so a failing row is
 * reported and the rows after it still run. Non-ASCII inputs are spelled as UTF-8 bytes, and three
 * of the tests add very long strings.
 */
#include "common/input_rules.h"

#include <algorithm>
#include <cctype>
#include <set>

#include <gtest/gtest.h>

namespace {

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

TEST(LoginRules, HasNumberSeesOnlyAsciiDigits) {
    struct Case { std::string text; bool has; };
    // Digits of other scripts must not count. The literal in the last row is split because a hex
    // escape takes every hex digit that follows, so \x81 would otherwise swallow the 1.
    const Case cases[] = {
        {"password", false}, {"", false}, {"pass9word", true}, {"0", true}, {"abc7", true},
        {"\xEF\xBC\x95", false},       // full-width five
        {"\xD9\xA3", false},           // Arabic-Indic three
        {"\xE5\xAF\x86\xE7\xA0\x81" "1", true},  // Chinese letters then a digit
    };
    for (const auto& c : cases) EXPECT_EQ(LoginRules::HasNumber(c.text), c.has) << c.text;
}

TEST(LoginRules, ValidateEmailAcceptsOneBareAddressOnly) {
    struct Case { std::string text; bool valid; };
    // White space around the address is forgiven, but a display name, angle brackets, a list or a
    // trailing comment is refused even when the address in it is good. The domain needs no dot, as
    // a@b shows.
    const Case cases[] = {
        {"player@example.com", true},
        {"  player@example.com \t", true},
        {"first.last+tag@mail.example.org", true},
        {"a@b", true},
        {"\"odd name\"@example.com", true},
        {"user@[192.168.0.1]", true},
        {"\xE7\x8E\xA9\xE5\xAE\xB6@example.com", true},  // non-ASCII local part
        {"\xE3\x80\x80player@example.com\xE3\x80\x80", true},  // ideographic spaces trimmed
        {"Player <player@example.com>", false},
        {"<player@example.com>", false},
        {"player@@example.com", false},
        {"a@b@example.com", false},
        {"player@example.com, other@example.com", false},
        {"player@example.com (me)", false},
        {"player example@example.com", false},
        {"player@", false},
        {"@example.com", false},
        {"player", false},
        {".player@example.com", false},
        {"pla..yer@example.com", false},
        {"player@example..com", false},
        {"player@example.com.", false},
        {"\"unclosed@example.com", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LoginRules::ValidateEmail(c.text), c.valid) << c.text;
    EXPECT_FALSE(LoginRules::ValidateEmail(repeat("a", 200000) + "@" + repeat("b.", 100000)));
    EXPECT_TRUE(LoginRules::ValidateEmail(repeat("a", 200000) + "@example.com"));
}

TEST(MainMenuButtonsRules, DisplayNamePatternCountsUtf16Units) {
    // Seven characters of three bytes each make 21 bytes but 7 UTF-16 units, so a limit of 20
    // applied to bytes would refuse this name.
    const std::string cjk7 = "\xE9\xA3\x8E\xE6\x9A\xB4\xE4\xB9\x8B\xE7\x8E\x8B\xE5\xA4\xA7\xE4\xBA\xBA\xE7\x89\xA9";
    const std::string emoji = "\xF0\x9F\x8C\xAA";  // one code point, two UTF-16 units
    struct Case { std::string name; std::string text; bool ok; };
    // The limit is 20 units, so 19 letters plus one emoji make 21 and fail. One line feed at the
    // very end is not counted, while a carriage return there or a line feed inside is, which gives
    // 21 again.
    const Case cases[] = {
        {"20 letters", repeat("a", 20), true},
        {"21 letters", repeat("a", 21), false},
        {"one letter", "x", true},
        {"empty", "", false},
        {"leading blank", " Gale", false},
        {"inner and trailing blanks", "Big Gale ", true},
        {"angle bracket", "Ga<le", false},
        {"closing bracket", "Gale>", false},
        {"punctuation", "#1 Gale!-_.", true},
        {"seven Chinese characters", cjk7, true},
        {"twenty Chinese characters", repeat("\xE9\xA3\x8E", 20), true},
        {"twenty-one Chinese characters", repeat("\xE9\xA3\x8E", 21), false},
        {"ten emoji are twenty units", repeat(emoji, 10), true},
        {"eleven emoji are twenty-two units", repeat(emoji, 11), false},
        {"emoji after nineteen letters", repeat("a", 19) + emoji, false},
        {"final line feed may follow twenty", repeat("a", 20) + "\n", true},
        {"inner line feed counts", repeat("a", 10) + "\n" + repeat("a", 10), false},
        {"carriage return is a character", repeat("a", 20) + "\r", false},
        {"blank only", " ", false},
        {"long input", repeat("a", 1 << 20), false},
    };
    for (const auto& c : cases) EXPECT_EQ(MainMenuButtonsRules::isAlphaNumeric(c.text), c.ok) << c.name;
}

TEST(LoginRules, ProfanityCheckIsACaseSensitiveSubstringTest) {
    struct Case { std::string text; bool clean; };
    // True means that no listed word occurs. Word borders are ignored, so Godzilla fails through
    // God, while a change of case is enough to pass.
    const Case cases[] = {
        {"xxx", false},
        {"XXX", true},
        {"StormRider", true},
        {"superxxxstorm", false},   // listed word inside a longer one
        {"God", false},
        {"god", true},
        {"Godzilla", false},
        {"fuck you", false},
        {"FUCK YOU", true},
        {"", true},
        {"\xE9\xA3\x8E\xE6\x9A\xB4", true},
    };
    for (const auto& c : cases) EXPECT_EQ(LoginRules::ProfanityCheck(c.text), c.clean) << c.text;
    EXPECT_TRUE(LoginRules::ProfanityCheck(repeat("calm ", 100000)));
}

TEST(LoginRules, ProfanityListHasItsFixedForm) {
    const auto& words = LoginRules::profanityWords();
    std::set<std::string_view> unique(words.begin(), words.end());
    EXPECT_EQ(unique.size(), 451u);
    EXPECT_EQ(std::count_if(words.begin(), words.end(), [](auto w) { return w.find(' ') != w.npos; }), 52);
    // The cast is needed because isupper is undefined for negative char values. The one
    // capitalised entry is God, looked up below.
    EXPECT_EQ(std::count_if(words.begin(), words.end(),
                            [](auto w) { return std::isupper(static_cast<unsigned char>(w[0])) != 0; }),
              1);
    // Entries also match inside longer words, so one of one or two letters would refuse many
    // harmless texts.
    for (const auto w : words) EXPECT_GE(w.size(), 3u) << w;
    EXPECT_EQ(unique.count("xxx"), 1u);
    EXPECT_EQ(unique.count("God"), 1u);
}
