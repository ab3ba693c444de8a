#pragma once
// The text table of one language and the chat word list, read from the files in data/.
// LocalizationManager wraps this: it picks the file, loads it, and builds the Censor from the word list.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/censor.h"

// The language file's shape: {"items": [{"key": "...", "value": "..."}, ...]}.
struct LocalizationItem {
    std::string key;
    std::string value;
};

struct LocalizationData {
    std::vector<LocalizationItem> items;
};

class LocalizationTable {
public:
    static constexpr const char* MISSING_TEXT = "MISSTEXT";

    struct LoadReport {
        bool parsed = false;    // the text was a JSON object with an "items" array
        std::size_t added = 0;  // items now in the table
        std::size_t skipped = 0;  // items that were not two strings, or repeated an earlier key
    };

    // Both loads replace the whole table. A file that cannot be read or is not JSON of the right shape leaves
    // the table empty; bad items and repeated keys are skipped (the first of a key wins). Every problem is logged.
    LoadReport loadFile(const std::filesystem::path& file);
    LoadReport loadText(std::string_view json, std::string_view source = "language text");

    // The text for key, or MISSING_TEXT when the table lacks it (also before any load).
    std::string GetLocalizedValue(const std::string& key) const;
    const std::string* find(const std::string& key) const;
    std::size_t size() const { return texts_.size(); }
    bool loaded() const { return loaded_; }

private:
    std::unordered_map<std::string, std::string> texts_;
    bool loaded_ = false;
};

// Parses the language file's shape; nullopt when the text is not a JSON object with an "items" array.
// Items that are not two strings are left out and counted in skipped.
std::optional<LocalizationData> parseLocalizationData(std::string_view json, std::size_t* skipped = nullptr);

// The chat word list: entries separated by commas, each trimmed of white space; empty entries stay.
inline constexpr const char* WORD_LIST_FILE = "blacklist-words-list.txt";
std::vector<std::string> splitWordList(std::string_view text);
// nullopt (and a log line) when the file cannot be read; the caller then builds no filter.
std::optional<std::vector<std::string>> loadWordList(const std::filesystem::path& file);

// The file work of one language load: the text table from folder/fileName, then the word list from the same
// folder and the chat filter built from it. An unreadable word list builds no filter and chat passes unfiltered.
struct LanguageLoad {
    LocalizationTable table;
    std::vector<std::string> censoredWords;
    std::optional<Censor> censor;

    std::string CensorText(const std::string& txt) const { return censor ? censor->CensorText(txt) : txt; }
};
LanguageLoad loadLanguage(const std::filesystem::path& folder, const std::string& fileName);

// The language file for the device's language (ISO 639 code, e.g. "zh" or "ja"; a locale such as "zh_TW.UTF-8"
// or "zh-Hant" is read by its first parts) and script (ISO 15924, "Hans"/"Hant"; empty when not given).
// Debug builds always read English; Chinese without a script reads Simplified.
std::string languageFileFor(std::string_view language, std::string_view script, bool debugBuild);
