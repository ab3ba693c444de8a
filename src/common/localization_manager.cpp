/*
 * Keeps one language's texts and chat filter alive across scenes and serves lookups from them.
 * LoadLocalizedText swaps in everything loadLanguage read, then relabels the title menu from the
 * new table. Until the first load, lookups give missingTextString and chat text passes through
 * unchanged.
 */
#include "common/localization_manager.h"

#include "platform/log.h"
#include "platform/ui.h"

LocalizationManager::LocalizationManager() = default;
LocalizationManager::~LocalizationManager() = default;

void LocalizationManager::awake() {
    // A second copy must leave before it registers itself, or it would replace the live instance
    // and its loaded texts.
    if (instance_ && instance_.get() != this) {
        vt::engine().destroy(&gameObject());
        return;
    }
    instance_ = this;
    gameObject().dontDestroyOnLoad();
}

void LocalizationManager::onDestroy() {
    // The check matters when a duplicate is destroyed: without it, the duplicate's end would clear
    // the reference to the surviving instance.
    if (instance_.get() == this) instance_.reset();
}

std::string LocalizationManager::languageFileFor(const std::string& language, const std::string& script, bool debugBuild) {
    // The application names its languages in words; the table reads ISO codes.
    if (language == "English") return ::languageFileFor("en", script, debugBuild);
    if (language == "Chinese") return ::languageFileFor("zh", script, debugBuild);
    // This name already fixes the script, so the script argument is ignored here and in the next
    // case.
    if (language == "ChineseSimplified") return ::languageFileFor("zh", "Hans", debugBuild);
    if (language == "ChineseTraditional") return ::languageFileFor("zh", "Hant", debugBuild);
    if (language == "Japanese") return ::languageFileFor("ja", script, debugBuild);
    return ::languageFileFor(language, script, debugBuild);
}

void LocalizationManager::LoadLocalizedText(const std::string& fileName) {
    // Problems in the files are logged by the loader; whatever it could read is used.
    LanguageLoad loaded = loadLanguage(streamingAssetsPath, fileName);
    localizedText = std::move(loaded.table);
    censoredWords = std::move(loaded.censoredWords);
    // This also drops the previous filter when the word list could not be read. It has to come
    // after the table move only in the sense that updateMenu below needs the new table in place.
    censor = std::move(loaded.censor);
    updateMenu();
    isReady = true;
}

std::string LocalizationManager::GetLocalizedValue(const std::string& key) const {
    // Uses find() rather than the table's own GetLocalizedValue so that a changed
    // missingTextString takes effect.
    const std::string* text = localizedText.find(key);
    return text ? *text : missingTextString;
}

std::string LocalizationManager::CensorText(const std::string& txt) const {
    return censor ? censor->CensorText(txt) : txt;
}

void LocalizationManager::updateMenu() {
    vt::GameObject* canvas = vt::engine().find("/menu_canvas");
    if (!canvas) return;
    static const std::pair<const char*, const char*> LABELS[] = {
        {"Panel_mode/Button_online", "online_mode"},
        {"Panel_mode/Button_survivor", "survivor_mode"},
        {"Panel_mode/Button_survivor/Text_tip", "survivor_mode_tip"},
        {"Panel_mode/Button_offline", "offline_mode"},
        {"Panel_mode/Button_party", "party_mode"},
    };
    // The first missing piece ends the relabelling.
    for (const auto& [path, key] : LABELS) {
        vt::Transform* button = canvas->transform().find(path);
        if (!button) return;
        auto* label = button->gameObject().getComponentInChildren<vt::Text>(true);
        if (!label) return;
        label->text = GetLocalizedValue(key);
    }
}
