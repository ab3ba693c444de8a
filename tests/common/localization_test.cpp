/*
 * Checks how language files and word lists are read, what lookups answer for absent keys, and
 * which language file is chosen. The tests with files write small inputs into a temporary folder,
 * load them, and compare the report, the table and the log. A LogCapture has to exist before the
 * load whose messages are checked, because it collects lines from its construction on.
 */
#include "common/localization_table.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "log_capture.h"

namespace fs = std::filesystem;

// Gives each test its own folder, named after the run's seed and the test, and deletes it with its
// contents afterwards. Tests of one fixture differ in name, so they share no files within a run.
class LocalizationFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vt_loc_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before a
    // loader gets the path. Binary mode keeps line ends and a byte order mark unchanged.
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path file = dir_ / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    fs::path dir_;
};

TEST_F(LocalizationFiles, LooksUpLoadedTextsAndMissesWithMisstext) {
    LocalizationTable table;
    EXPECT_EQ(table.GetLocalizedValue("uicoin"), "MISSTEXT");  // before any load
    const auto report = table.loadFile(write("English.json", R"({"items": [
        {"key": "uicoin", "value": "Coins"}, {"key": "tips_land", "value": "Land \"ahead\" \u98ce"}]})"));
    EXPECT_TRUE(report.parsed);
    EXPECT_EQ(report.added, 2u);
    EXPECT_EQ(report.skipped, 0u);
    EXPECT_TRUE(table.loaded());
    EXPECT_EQ(table.GetLocalizedValue("uicoin"), "Coins");
    EXPECT_EQ(table.GetLocalizedValue("tips_land"), "Land \"ahead\" \xE9\xA3\x8E");
    EXPECT_EQ(table.GetLocalizedValue("absent"), "MISSTEXT");
    EXPECT_EQ(table.GetLocalizedValue("UICOIN"), "MISSTEXT");
    EXPECT_EQ(table.find("absent"), nullptr);
}

TEST_F(LocalizationFiles, MalformedFilesLoadWhatTheyCanAndSaySo) {
    struct Case {
        const char* name;
        std::string text;
        bool parsed;
        std::size_t added, skipped;
        const char* logged;
    };
    // A wrong outer shape loads nothing, while a wrong item costs just itself: of the six items in
    // the bad items row, a and d are added and four are skipped. A repeated key counts as skipped
    // as well. A null in the last column means that nothing at all may be logged.
    const Case cases[] = {
        {"invalid JSON", R"({"items": [{"key": "a", "value": "A"})", false, 0, 0, "is not a JSON object"},
        {"empty file", "", false, 0, 0, "is not a JSON object"},
        {"array at top", R"([{"key": "a", "value": "A"}])", false, 0, 0, "is not a JSON object"},
        {"no items", R"({"entries": []})", false, 0, 0, "is not a JSON object"},
        {"items not an array", R"({"items": {"key": "a"}})", false, 0, 0, "is not a JSON object"},
        {"bad items skipped",
         R"({"items": [{"key": "a", "value": "first"}, {"key": "b", "value": 3}, {"key": 1, "value": "x"},
                       "c", {"value": "no key"}, {"key": "d", "value": "D"}]})",
         true, 2, 4, "are not a string key and value"},
        {"repeated key keeps the first",
         R"({"items": [{"key": "a", "value": "first"}, {"key": "a", "value": "second"}]})", true, 1, 1,
         "repeated key \"a\""},
        {"empty items", R"({"items": []})", true, 0, 0, nullptr},
        {"byte order mark", "\xEF\xBB\xBF{\"items\": [{\"key\": \"a\", \"value\": \"first\"}]}", true, 1, 0, nullptr},
    };
    for (const auto& c : cases) {
        LocalizationTable table;
        // Fills the table first, so that the check on "old" proves that even a failed load drops
        // the earlier texts.
        table.loadText(R"({"items": [{"key": "old", "value": "Old"}]})");
        LogCapture log;
        const auto report = table.loadFile(write("Lang.json", c.text));
        EXPECT_EQ(report.parsed, c.parsed) << c.name;
        EXPECT_EQ(report.added, c.added) << c.name;
        EXPECT_EQ(report.skipped, c.skipped) << c.name;
        EXPECT_EQ(table.size(), c.added) << c.name;
        EXPECT_EQ(table.GetLocalizedValue("old"), "MISSTEXT") << c.name << ": a load replaces the table";
        // Any row that adds items therefore has to contain key a with the value first.
        if (c.added > 0) {
            EXPECT_EQ(table.GetLocalizedValue("a"), "first") << c.name;
        }
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.name;
        } else {
            EXPECT_TRUE(log.lines.empty()) << c.name;
        }
    }
}

TEST_F(LocalizationFiles, MissingFileLeavesAnEmptyTableAndLogs) {
    LocalizationTable table;
    table.loadText(R"({"items": [{"key": "a", "value": "A"}]})");
    LogCapture log;
    const auto report = table.loadFile(dir_ / "Nope.json");
    EXPECT_FALSE(report.parsed);
    EXPECT_FALSE(table.loaded());
    EXPECT_EQ(table.GetLocalizedValue("a"), "MISSTEXT");
    EXPECT_TRUE(log.contains("cannot read language file"));
}

TEST(WordList, SplitsAtCommasTrimsAndKeepsEmptyEntries) {
    struct Case { std::string text; std::vector<std::string> words; };
    // A final comma leaves an empty entry behind it, and an empty text gives one empty entry, not
    // zero. The split literal in the last row keeps the d of darn from being read as part of the
    // hex escape.
    const Case cases[] = {
        {"darn, heck ,gosh,", {"darn", "heck", "gosh", ""}},
        {"darn,\nheck,\r\n", {"darn", "heck", ""}},
        {"", {""}},
        {" , ", {"", ""}},
        {"dang it", {"dang it"}},
        {"\xE3\x80\x80" "darn\xC2\xA0", {"darn"}},  // ideographic and no-break spaces
    };
    for (const auto& c : cases) EXPECT_EQ(splitWordList(c.text), c.words) << c.text;
}

TEST_F(LocalizationFiles, WordListFileReadsOrReportsNothing) {
    const auto words = loadWordList(write(WORD_LIST_FILE, "darn,\nheck,\n"));
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, (std::vector<std::string>{"darn", "heck", ""}));
    LogCapture log;
    EXPECT_FALSE(loadWordList(dir_ / "missing.txt"));
    EXPECT_TRUE(log.contains("cannot read word list"));
}

TEST_F(LocalizationFiles, LanguageLoadBuildsTheTableAndTheChatFilter) {
    write("Japanese.json", R"({"items": [{"key": "uicoin", "value": "\u30b3\u30a4\u30f3"}]})");
    // Spaces around darn are trimmed, and the star in heck* covers the rest of a word, so heckin
    // is masked whole. Each mask is as long as its word: 4 and 6 stars.
    write(WORD_LIST_FILE, " darn ,\nheck*,\n");
    const auto load = loadLanguage(dir_, "Japanese.json");
    EXPECT_EQ(load.table.GetLocalizedValue("uicoin"), "\xE3\x82\xB3\xE3\x82\xA4\xE3\x83\xB3");
    EXPECT_EQ(load.censoredWords, (std::vector<std::string>{"darn", "heck*", ""}));
    ASSERT_TRUE(load.censor);
    EXPECT_EQ(load.CensorText("darn heckin"), "**** ******");
}

TEST_F(LocalizationFiles, LanguageLoadWithoutWordListPassesChatUnfiltered) {
    write("English.json", R"({"items": [{"key": "uicoin", "value": "Coins"}]})");
    LogCapture log;
    // A missing word list must not stop the language from loading: the table is still filled, and
    // CensorText hands the chat text back as it came.
    const auto load = loadLanguage(dir_, "English.json");
    EXPECT_EQ(load.table.GetLocalizedValue("uicoin"), "Coins");
    EXPECT_FALSE(load.censor);
    EXPECT_EQ(load.CensorText("darn"), "darn");
    EXPECT_TRUE(log.contains("cannot read word list"));
}

TEST(LanguageChoice, FirstMatchingRowPicksTheFile) {
    struct Case { std::string language, script; bool debug; std::string file; };
    // Debug wins over any language. The script comes from its own field or from the language tag,
    // ignoring case, and a region alone does not select Traditional. The language part is compared
    // whole, so zhx falls back to English.
    const Case cases[] = {
        {"zh", "Hant", true, "English.json"},
        {"ja", "", true, "English.json"},
        {"zh", "Hant", false, "ChineseTraditional.json"},
        {"zh", "Hans", false, "ChineseSimplified.json"},
        {"zh", "", false, "ChineseSimplified.json"},
        {"zh_TW.UTF-8", "", false, "ChineseSimplified.json"},  // no script given
        {"zh-Hant-TW", "", false, "ChineseTraditional.json"},
        {"zh_Hant", "", false, "ChineseTraditional.json"},
        {"ZH", "hant", false, "ChineseTraditional.json"},
        {"ja", "", false, "Japanese.json"},
        {"ja_JP.UTF-8", "", false, "Japanese.json"},
        {"en", "", false, "English.json"},
        {"fr", "", false, "English.json"},
        {"", "", false, "English.json"},
        {"zhx", "", false, "English.json"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(languageFileFor(c.language, c.script, c.debug), c.file) << c.language << "/" << c.script;
    }
}
