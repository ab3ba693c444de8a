/*
 * Turns a language file and the word list beside it into a lookup table and a chat filter.
 * loadLanguage drives the work: loadFile reads the bytes, loadText checks the JSON shape through
 * parseLocalizationData and fills the table, and splitWordList cuts the words that the Censor is
 * built from. The two halves fail separately, so a bad language file still leaves a filter and an
 * unreadable word list still leaves the texts. languageFileFor stands apart and maps a locale to
 * one of four file names.
 */
#include "common/localization_table.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/icu_text.h"
#include "platform/log.h"

namespace {

// An empty file is not a failure: it gives an empty string, which the JSON parser then rejects and
// the word splitter turns into one empty entry.
std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values other than EOF, so bytes above 0x7F must pass
    // through unsigned char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<LocalizationData> parseLocalizationData(std::string_view json, std::size_t* skipped) {
    // With exceptions off, malformed JSON gives a discarded value that is not an object, so the
    // next line handles both cases.
    const auto root = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return std::nullopt;
    const auto items = root.find("items");
    if (items == root.end() || !items->is_array()) return std::nullopt;
    LocalizationData data;
    std::size_t bad = 0;
    for (const auto& item : *items) {
        const auto key = item.is_object() ? item.find("key") : item.end();
        const auto value = item.is_object() ? item.find("value") : item.end();
        // The order of these tests matters: the end iterators are ruled out before key and value
        // are dereferenced.
        if (!item.is_object() || key == item.end() || value == item.end() || !key->is_string() ||
            !value->is_string()) {
            ++bad;
            continue;
        }
        data.items.push_back({key->get<std::string>(), value->get<std::string>()});
    }
    // Written on success only; after a nullopt the caller's count keeps its old value.
    if (skipped) *skipped = bad;
    return data;
}

LocalizationTable::LoadReport LocalizationTable::loadFile(const std::filesystem::path& file) {
    const auto text = readWholeFile(file);
    if (!text) {
        texts_.clear();
        loaded_ = false;
        vt::logError("[Localization] cannot read language file " + file.string());
        return {};
    }
    return loadText(*text, file.string());
}

LocalizationTable::LoadReport LocalizationTable::loadText(std::string_view json, std::string_view source) {
    // Clearing before parsing means a failed reload leaves an empty table, not the previous
    // language's texts.
    texts_.clear();
    loaded_ = false;
    LoadReport report;
    std::size_t notStrings = 0;
    const auto data = parseLocalizationData(json, &notStrings);
    if (!data) {
        vt::logError("[Localization] " + std::string(source) + " is not a JSON object with an \"items\" array");
        return report;
    }
    report.parsed = true;
    if (notStrings > 0) {
        vt::logWarning("[Localization] " + std::to_string(notStrings) + " items in " + std::string(source) +
                       " are not a string key and value");
    }
    std::size_t repeats = 0;
    for (const auto& item : data->items) {
        // emplace does nothing when the key exists, which is what makes the first one win.
        if (!texts_.emplace(item.key, item.value).second) {
            ++repeats;
            vt::logWarning("[Localization] repeated key \"" + item.key + "\" in " + std::string(source) +
                           "; the first one is kept");
        }
    }
    // For five items where one value is a number and one key repeats, skipped is 1 + 1 = 2 and
    // added is 3.
    report.skipped = notStrings + repeats;
    report.added = texts_.size();
    loaded_ = true;
    return report;
}

std::string LocalizationTable::GetLocalizedValue(const std::string& key) const {
    const auto* text = find(key);
    return text ? *text : std::string(MISSING_TEXT);
}

// The pointer refers into the table, so it must not be kept across a load, which clears the
// entries.
const std::string* LocalizationTable::find(const std::string& key) const {
    const auto it = texts_.find(key);
    return it == texts_.end() ? nullptr : &it->second;
}

std::vector<std::string> splitWordList(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // After the last comma the count is huge and substr clamps it to the end of the text. "a,
        // b," gives "a", "b" and an empty entry.
        words.push_back(vt::text::trimWhiteSpace(text.substr(start, comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return words;
}

std::optional<std::vector<std::string>> loadWordList(const std::filesystem::path& file) {
    const auto text = readWholeFile(file);
    if (!text) {
        vt::logError("[Localization] cannot read word list " + file.string());
        return std::nullopt;
    }
    return splitWordList(*text);
}

LanguageLoad loadLanguage(const std::filesystem::path& folder, const std::string& fileName) {
    LanguageLoad load;
    load.table.loadFile(folder / fileName);
    if (auto words = loadWordList(folder / WORD_LIST_FILE)) {
        load.censoredWords = std::move(*words);
        // The Censor gets its own copy of the words, so censoredWords stays filled for callers
        // that list them.
        load.censor.emplace(load.censoredWords);
    }
    return load;
}

std::string languageFileFor(std::string_view language, std::string_view script, bool debugBuild) {
    if (debugBuild) return "English.json";
    // "zh_Hant_TW.UTF-8", "zh-Hant" and "zh" all start with the language; a script may follow it.
    const std::string tag = lower(language.substr(0, language.find('.')));
    const std::size_t cut = tag.find_first_of("-_");
    const std::string primary = tag.substr(0, cut);
    std::string scriptCode = lower(script);
    // A script passed by the caller wins over one in the tag. "zh_Hant_TW.UTF-8" becomes
    // "zh_hant_tw", cut is 2, and the four characters after it are "hant".
    if (scriptCode.empty() && cut != std::string::npos) {
        const std::string next = tag.substr(cut + 1, 4);
        if (next.size() == 4 && (next == "hant" || next == "hans")) scriptCode = next;
    }
    if (primary == "zh") return scriptCode == "hant" ? "ChineseTraditional.json" : "ChineseSimplified.json";
    if (primary == "ja") return "Japanese.json";
    return "English.json";
}
