// The shipped language files: each parses cleanly, all four hold one key set, and every key the game asks for.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "common/localization_table.h"

namespace {

// Every key the game looks up, with where it shows.
const std::set<std::string> REQUIRED_KEYS = {
    // match HUD and game-over board
    "uicoin", "uiscore", "hud_winds", "btn_continue", "btn_exit", "lab_winds", "lab_killed", "lab_score",
    // title menu mode buttons
    "online_mode", "survivor_mode", "survivor_mode_tip", "offline_mode", "party_mode",
    // storm categories by wind speed
    "zlv_td", "zlv_ts", "zlv_cat1", "zlv_cat2", "zlv_cat3", "zlv_cat4", "zlv_cat5", "zlv_ms", "zlv_ps",
    // match tips and rank board
    "tips_nocoins", "tips_land", "rank_offline",
};

// English must stay first, because the key test takes the first file's keys as the set the others
// have to match.
const char* const FILES[] = {"English.json", "ChineseSimplified.json", "ChineseTraditional.json", "Japanese.json"};

std::filesystem::path dataDir() { return std::filesystem::path(VT_SOURCE_DIR) / "data"; }

std::set<std::string> keysOf(const LocalizationData& data) {
    std::set<std::string> keys;
    for (const auto& item : data.items) keys.insert(item.key);
    return keys;
}

// A file that cannot be opened gives an empty string and no error here, so it is left to the parse
// check to catch it.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(LanguageFiles, AllFourParseWithTheSameCompleteKeySet) {
    std::set<std::string> englishKeys;
    for (const char* name : FILES) {
        SCOPED_TRACE(name);
        // Starts at a count that the check below refuses, so a parser that does not write it is
        // noticed.
        std::size_t skipped = 99;
        const auto data = parseLocalizationData(readText(dataDir() / name), &skipped);
        ASSERT_TRUE(data);
        EXPECT_EQ(skipped, 0u);
        const auto keys = keysOf(*data);
        // The set merges equal keys, so a set smaller than the item list means that a key is
        // repeated.
        EXPECT_EQ(keys.size(), data->items.size()) << "repeated keys";
        for (const auto& key : REQUIRED_KEYS) EXPECT_EQ(keys.count(key), 1u) << key;
        for (const auto& item : data->items) {
            EXPECT_FALSE(item.value.empty()) << item.key;
            EXPECT_NE(item.value, LocalizationTable::MISSING_TEXT) << item.key;
        }
        // Filled on the first pass, where the comparison below is bound to hold; the later files
        // are compared with it.
        if (englishKeys.empty()) englishKeys = keys;
        EXPECT_EQ(keys, englishKeys);

        LocalizationTable table;
        // Loading by path must agree with the direct parse above on how many items are taken.
        const auto report = table.loadFile(dataDir() / name);
        EXPECT_EQ(report.added, data->items.size());
        EXPECT_EQ(report.skipped, 0u);
    }
}

TEST(LanguageFiles, TranslationsAreNotLeftInEnglish) {
    LocalizationTable english;
    english.loadFile(dataDir() / "English.json");
    for (const char* name : {"ChineseSimplified.json", "ChineseTraditional.json", "Japanese.json"}) {
        LocalizationTable table;
        table.loadFile(dataDir() / name);
        for (const auto& key : REQUIRED_KEYS) {
            // A key missing from both tables fails here too, since both give the same missing
            // text. One missing from the translation alone would pass, and is caught by the key
            // test above.
            EXPECT_NE(table.GetLocalizedValue(key), english.GetLocalizedValue(key)) << name << " " << key;
        }
    }
}
