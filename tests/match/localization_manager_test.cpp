/*
 * Checks how the text manager picks a language file, loads its key table and word list, and hands
 * out texts and censored strings. Each test writes the files it needs into a temporary folder of
 * its own and then calls makeLocalization, which loads them. Files must therefore be in place
 * before that call, and menu objects too if they are to be relabelled. Whatever is broken or
 * absent, the manager is expected to end up ready and to answer with a fixed miss text.
 */
#include <fstream>

#include "match/match_fixture.h"
#include "platform/ui.h"

namespace {

namespace fs = std::filesystem;

class LocalizationManagerTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The process id and test name keep test processes running side by side from deleting each
        // other's files.
        folder_ = fs::temp_directory_path() / ("vt_loc_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // This path is static and has to be set before makeLocalization, which reads its files
        // from there.
        LocalizationManager::streamingAssetsPath = folder_;
    }
    void TearDown() override {
        GameFixture::TearDown();
        fs::remove_all(folder_);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next line loads it. An existing file is overwritten.
    void write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }

    fs::path folder_;
};

// A debug build takes English whatever the language. The script matters only for plain "Chinese",
// where an empty one means simplified, and a language without a file of its own, such as German,
// falls back to English.
TEST_F(LocalizationManagerTest, LanguageChoice) {
    struct Case {
        const char* language;
        const char* script;
        bool debug;
        const char* want;
    };
    const Case cases[] = {
        {"English", "", false, "English.json"},
        {"German", "", false, "English.json"},
        {"Japanese", "", false, "Japanese.json"},
        {"Chinese", "Hant", false, "ChineseTraditional.json"},
        {"Chinese", "Hans", false, "ChineseSimplified.json"},
        {"Chinese", "", false, "ChineseSimplified.json"},
        {"ChineseTraditional", "", false, "ChineseTraditional.json"},
        {"ChineseSimplified", "", false, "ChineseSimplified.json"},
        {"Japanese", "", true, "English.json"},
        {"Chinese", "Hant", true, "English.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalizationManager::languageFileFor(c.language, c.script, c.debug), c.want)
            << c.language << "/" << c.script << (c.debug ? " debug" : "");
}

TEST_F(LocalizationManagerTest, MissingKeyGivesMissText) {
    write("English.json", R"({"items": [{"key": "uicoin", "value": "Coins"}]})");
    write("blacklist-words-list.txt", "badword");
    LocalizationManager& texts = makeLocalization();
    EXPECT_EQ(texts.GetLocalizedValue("uicoin"), "Coins");
    EXPECT_EQ(texts.GetLocalizedValue("no_such_key"), "MISSTEXT");
    EXPECT_EQ(texts.GetLocalizedValue(""), "MISSTEXT");
    EXPECT_TRUE(texts.GetIsReady());
}

TEST_F(LocalizationManagerTest, BeforeAnyLoadEverythingIsMissingAndUnfiltered) {
    LocalizationManager* texts = nullptr;
    // Adds the bare component without makeLocalization, so no file has been read. The word list is
    // still empty, which is why "badword" passes through here.
    vt::engine().build([&] { texts = &vt::engine().createObject("Services").addComponent<LocalizationManager>(); });
    EXPECT_FALSE(texts->GetIsReady());
    EXPECT_EQ(texts->GetLocalizedValue("uicoin"), "MISSTEXT");
    EXPECT_EQ(texts->CensorText("badword here"), "badword here");
}

// A broken language file loads what it can and logs; the word filter and readiness still follow.
TEST_F(LocalizationManagerTest, MalformedFilesLoadWhatTheyCan) {
    struct Case {
        const char* what;
        const char* json;
        std::vector<std::pair<std::string, std::string>> want;  // key, text
    };
    // The first case cannot be parsed at all and the second lacks the list, so both leave an empty
    // table. In the last one an item without a value, a bare number and a numeric value are each
    // passed over, and the valid item after them still loads.
    const Case cases[] = {
        {"not JSON", "{\"items\": [", {{"uicoin", "MISSTEXT"}}},
        {"no items", R"({"things": []})", {{"uicoin", "MISSTEXT"}}},
        {"duplicate key keeps the first",
         R"({"items": [{"key": "uicoin", "value": "Coins"}, {"key": "uicoin", "value": "Other"},
                       {"key": "uiscore", "value": "Score"}]})",
         {{"uicoin", "Coins"}, {"uiscore", "Score"}}},
        {"bad items are skipped",
         R"({"items": [{"key": "uicoin"}, 7, {"key": "uiscore", "value": 3}, {"key": "btn_exit", "value": "Exit"}]})",
         {{"uicoin", "MISSTEXT"}, {"uiscore", "MISSTEXT"}, {"btn_exit", "Exit"}}},
    };
    write("blacklist-words-list.txt", "darn");
    for (const auto& c : cases) {
        write("English.json", c.json);
        // Emptied for each case, so the log check below cannot pass on a line from the case
        // before.
        logLines_.clear();
        // The manager is a single instance that outlives scenes, so the old one has to go before a
        // new one can take its place and load this case's file.
        vt::Engine::reset();
        LocalizationManager& texts = makeLocalization();
        EXPECT_TRUE(texts.GetIsReady()) << c.what;
        EXPECT_FALSE(logLines_.empty()) << c.what;
        for (const auto& [key, text] : c.want) EXPECT_EQ(texts.GetLocalizedValue(key), text) << c.what << " " << key;
        // The mask has one asterisk for each letter, so "darn" becomes four.
        EXPECT_EQ(texts.CensorText("oh darn it"), "oh **** it") << c.what;
    }
}

// The folder is empty here. Readiness means that loading has ended, not that it succeeded, so code
// waiting for it is not held up.
TEST_F(LocalizationManagerTest, MissingFilesStillEndReady) {
    LocalizationManager& texts = makeLocalization("Japanese.json");
    EXPECT_TRUE(texts.GetIsReady());
    EXPECT_EQ(texts.GetLocalizedValue("uicoin"), "MISSTEXT");
    EXPECT_EQ(texts.CensorText("anything at all"), "anything at all");
    EXPECT_FALSE(logLines_.empty());
}

TEST_F(LocalizationManagerTest, WordListEntriesAreTrimmedAndEmptyOnesKept) {
    write("English.json", R"({"items": []})");
    write("blacklist-words-list.txt", "alpha,  beta ,gamma,");
    LocalizationManager& texts = makeLocalization();
    // The list is split at commas and each piece is trimmed. The comma at the end yields an empty
    // last entry.
    EXPECT_EQ(texts.censoredWordList(), (std::vector<std::string>{"alpha", "beta", "gamma", ""}));
    // Matching ignores case and takes whole words only: "Beta" is masked by "beta", but "alphabet"
    // survives "alpha". The empty entry must match nothing.
    EXPECT_EQ(texts.CensorText("Beta and alphabet"), "**** and alphabet");
}

// The second load does not merge: a key found only in the first file is missing afterwards.
TEST_F(LocalizationManagerTest, LaterLoadReplacesTheTable) {
    write("English.json", R"({"items": [{"key": "uicoin", "value": "Coins"}]})");
    write("Japanese.json", R"({"items": [{"key": "uiscore", "value": "スコア"}]})");
    LocalizationManager& texts = makeLocalization();
    texts.LoadLocalizedText("Japanese.json");
    EXPECT_EQ(texts.GetLocalizedValue("uicoin"), "MISSTEXT");
    EXPECT_EQ(texts.GetLocalizedValue("uiscore"), "スコア");
}

TEST_F(LocalizationManagerTest, SecondInstanceDestroysItselfAndSurvivesSceneLoads) {
    write("English.json", R"({"items": []})");
    LocalizationManager& first = makeLocalization();
    vt::engine().registerScene(scenes::TITLE_SCENE_INDEX, scenes::TITLE_SCENE_NAME, [](vt::Engine& e) {
        e.createObject("Services2").addComponent<LocalizationManager>();
    });
    ASSERT_TRUE(vt::engine().loadSceneNow(scenes::TITLE_SCENE_NAME));
    // Gives the duplicate a frame to remove itself before the checks.
    vt::engine().runFrames(1);
    EXPECT_EQ(LocalizationManager::instance(), &first);
    EXPECT_EQ(vt::engine().find("/Services2"), nullptr);
    // The first manager's object is still there although the scene around it was replaced.
    EXPECT_NE(vt::engine().find("/Services"), nullptr);
}

TEST_F(LocalizationManagerTest, RelabelsTheMenuModeButtons) {
    write("English.json", R"({"items": [{"key": "online_mode", "value": "Live"}, {"key": "survivor_mode", "value": "Survivor"},
        {"key": "survivor_mode_tip", "value": "Top 3 win"}, {"key": "offline_mode", "value": "Offline"},
        {"key": "party_mode", "value": "Party"}]})");
    std::map<std::string, vt::Text*> labels;
    // The menu is built before the manager, because the labels are found by object name and filled
    // in while makeLocalization runs.
    vt::engine().build([&] {
        vt::GameObject& canvas = vt::engine().createObject("menu_canvas");
        vt::GameObject& panel = vt::engine().createObject("Panel_mode", &canvas);
        for (const char* name : {"Button_online", "Button_survivor", "Button_offline", "Button_party"}) {
            vt::GameObject& button = vt::engine().createObject(name, &panel);
            labels[name] = &vt::engine().createObject("Text", &button).addComponent<vt::Text>();
        }
        // The tip sits inside the survivor button next to that button's own label, so the two
        // texts have to be told apart by object name.
        vt::GameObject& tip = vt::engine().createObject("Text_tip", &panel.transform().find("Button_survivor")->gameObject());
        labels["tip"] = &tip.addComponent<vt::Text>();
    });
    makeLocalization();
    EXPECT_EQ(labels["Button_online"]->text, "Live");
    EXPECT_EQ(labels["Button_offline"]->text, "Offline");
    EXPECT_EQ(labels["Button_party"]->text, "Party");
    EXPECT_EQ(labels["tip"]->text, "Top 3 win");
}

}  // namespace
