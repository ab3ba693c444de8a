#pragma once
// The game's texts in one language, and the chat word filter built from the word list. One instance
// for the whole run; it survives scene loads and a later copy destroys itself.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/localization_table.h"
#include "platform/engine.h"

class LocalizationManager : public vt::Component {
public:
    LocalizationManager();
    ~LocalizationManager() override;

    // The live instance, or nullptr.
    static LocalizationManager* instance() { return instance_.get(); }
    // The folder that holds the language files and the word list.
    static inline std::filesystem::path streamingAssetsPath;

    // The language file for a device language (the application's names such as "English", "Chinese",
    // "ChineseTraditional", "Japanese", or ISO codes such as "zh") and, for Chinese, its script ("Hans",
    // "Hant", or empty). Debug builds always read English.
    static std::string languageFileFor(const std::string& language, const std::string& script, bool debugBuild);

    // Replaces the table with the file's texts and the filter with one over the word list. A file that
    // is missing or malformed loads what it can and logs the rest; the load still ends ready.
    void LoadLocalizedText(const std::string& fileName);
    // The text for key, or missingTextString.
    std::string GetLocalizedValue(const std::string& key) const;
    // txt through the chat word filter; unchanged while there is none.
    std::string CensorText(const std::string& txt) const;
    bool GetIsReady() const { return isReady; }
    // Relabels the title menu's mode buttons when the menu is loaded.
    void updateMenu();

    const std::vector<std::string>& censoredWordList() const { return censoredWords; }
    size_t textCount() const { return localizedText.size(); }

    std::string missingTextString = "MISSTEXT";

protected:
    void awake() override;
    void onDestroy() override;

private:
    static inline vt::Ref<LocalizationManager> instance_;

    LocalizationTable localizedText;
    bool isReady = false;
    std::vector<std::string> censoredWords;
    std::optional<Censor> censor;
};
