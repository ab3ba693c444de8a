/*
 * Checks how listed words turn into regex patterns and how matches are replaced by stars, first
 * with small lists and then with the one in the data folder. Text goes in and comes out as UTF-8,
 * but stars count UTF-16 units, so expected lengths must not be worked out from the bytes.
 */
#include "common/censor.h"

#include <gtest/gtest.h>

#include "common/localization_table.h"
#include "log_capture.h"

namespace {

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string EMOJI = "\xF0\x9F\x8C\xAA";  // two UTF-16 units

}  // namespace

TEST(Censor, WildcardsBecomeWholeWordPatterns) {
    struct Case { std::string word, pattern; };
    // A question mark becomes a dot and a trailing star a shortest run to a word end. Other
    // characters with a meaning in a regex are escaped, and so is the blank.
    const Case cases[] = {
        {"darn", "\\bdarn\\b"},
        {"darn*", "\\bdarn.*?\\b"},
        {"*darn", "\\b(^\\b)*?darn\\b"},
        {"d?rn", "\\bd.rn\\b"},
        {"dang it", "\\bdang\\ it\\b"},
        {"a.b", "\\ba\\.b\\b"},
        {"(x)|{y}", "\\b\\(x\\)\\|\\{y\\}\\b"},
        {"", "\\b\\b"},
    };
    for (const auto& c : cases) EXPECT_EQ(Censor::ToRegexPattern(c.word), c.pattern) << c.word;
}

TEST(Censor, ReplacesWholeWordsInAnyCase) {
    struct Case { const char* name; std::vector<std::string> words; std::string in, out; };
    // A character of three UTF-8 bytes can be a single unit, so d, one such letter, r and n give
    // four stars. With the emoji in that place it is 1 + 2 + 1 + 1 = 5.
    const Case cases[] = {
        {"plain word, any case", {"darn"}, "Darn it, DARN darn!", "**** it, **** ****!"},
        {"longer word untouched", {"darn"}, "darned undarn", "darned undarn"},
        {"trailing star runs to the word's end", {"darn*"}, "darnedest darn x", "********* **** x"},
        {"leading star still needs a word start", {"*darn"}, "undarn darn", "undarn ****"},
        {"question mark is one character", {"d?rn"}, "dorn durn drn doorn", "**** **** drn doorn"},
        {"question mark takes a CJK letter", {"d?rn"}, "d\xE9\xA3\x8Ern", "****"},
        {"emoji counts two units", {"d?rn"}, "d" + EMOJI + "rn", "*****"},
        {"phrase", {"dang it"}, "oh dang it all", "oh ******* all"},
        {"metacharacters are literal", {"a.b"}, "axb a.b", "axb ***"},
        {"brace in a word", {"x}y"}, "x}y z", "*** z"},
        {"non-ASCII case folding", {"\xC3\xA4rger"}, "\xC3\x84RGER!", "*****!"},
        {"CJK text passes", {"darn"}, "\xE9\xA3\x8E\xE6\x9A\xB4 darn", "\xE9\xA3\x8E\xE6\x9A\xB4 ****"},
        {"empty word filters nothing", {"", "darn"}, "darn ok", "**** ok"},
        {"words apply in list order", {"darn it", "darn"}, "darn it, darn", "*******, ****"},
        {"no words", {}, "darn", "darn"},
        {"empty text", {"darn"}, "", ""},
    };
    // Each word works on the result of those before it: with "darn" ahead of "darn it", the phrase
    // would already read "**** it" and no longer match.
    for (const auto& c : cases) EXPECT_EQ(Censor(c.words).CensorText(c.in), c.out) << c.name;
}

TEST(Censor, HasCensoredWordMatchesWhatFilteringWouldChange) {
    const Censor censor({"darn", "heck*"});
    EXPECT_TRUE(censor.HasCensoredWord("oh DARN"));
    EXPECT_TRUE(censor.HasCensoredWord("heckin"));
    EXPECT_FALSE(censor.HasCensoredWord("darned"));
    EXPECT_FALSE(censor.HasCensoredWord(""));
    // A lone "?" sits between two boundaries, so it also takes the blank between one-letter words.
    EXPECT_EQ(Censor({"?"}).CensorText("a b"), "***");
    EXPECT_TRUE(Censor({"?"}).HasCensoredWord("a b"));
}

TEST(Censor, LongLinesDoNotExhaustTheMatcher) {
    const Censor censor({"darn*", "*heck", "d?rn", "gosh"});
    // 22 bytes repeated 40,000 times, about 880,000 in all. A matcher that recurses for each
    // character could run out of stack at such lengths.
    const std::string line = repeat("darnit heck gosh " + EMOJI + " ", 40000);
    const std::string out = censor.CensorText(line);
    EXPECT_EQ(out, repeat("****** **** **** " + EMOJI + " ", 40000));
    // A single match of 1,048,576 letters, so the shortest run has to grow across the whole text.
    const std::string oneWord = repeat("a", 1 << 20);
    EXPECT_EQ(Censor({"a*"}).CensorText(oneWord), std::string(1 << 20, '*'));
}

TEST(Censor, UnchangedTextComesBackByteForByte) {
    // FF and FE never occur in valid UTF-8, so converting there and back could not restore them;
    // without a match the input itself has to come back.
    const std::string invalid = "ok \xFF\xFE ok";
    EXPECT_EQ(Censor({"darn"}).CensorText(invalid), invalid);
}

TEST(Censor, StarsCountUtf16Units) {
    EXPECT_EQ(Censor::StarCensoredMatch("darn"), "****");
    // 1 + 2 units, although the text is 7 bytes long.
    EXPECT_EQ(Censor::StarCensoredMatch("\xE9\xA3\x8E" + EMOJI), "***");
    EXPECT_EQ(Censor::StarCensoredMatch(""), "");
}

TEST(Censor, ShippedWordListFiltersChat) {
    const auto words = loadWordList(std::string(VT_SOURCE_DIR) + "/data/" + WORD_LIST_FILE);
    ASSERT_TRUE(words);
    EXPECT_GE(words->size(), 50u);
    // Has to exist before the Censor is built, because a pattern that does not compile is reported
    // during construction.
    LogCapture log;
    const Censor censor(*words);
    EXPECT_FALSE(log.contains("does not compile"));
    struct Case { std::string in, out; };
    // Harmless words that merely contain a listed one must pass, while compounds and inflected
    // forms are starred over their full length.
    const Case cases[] = {
        {"good game everyone", "good game everyone"},
        {"what the FUCK", "what the ****"},
        {"you fucking idiot", "you ******* *****"},
        {"shithead", "********"},
        {"classic assassin pass", "classic assassin pass"},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "\xE4\xBD\xA0\xE5\xA5\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(censor.CensorText(c.in), c.out) << c.in;
}
