// The game program. With --headless it runs without a window or audio device for a fixed number of
// frames and prints what the scene set up.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "common/audio_fx.h"
#include "common/globle_declaration.h"
#include "common/localization_manager.h"
#include "match/main_manager.h"
#include "menu/menu_net.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/net.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "scenes/match_scene.h"

#ifndef VT_SOURCE_DIR
#define VT_SOURCE_DIR "."
#endif

namespace {

struct Options {
    bool headless = false;
    std::string scene = scenes::MATCH_SCENE_NAME;
    std::string mode = "offline";
    int frames = 1;
    bool debugBuild = false;
    std::string dataDir;
    std::string assetsDir;
    std::string lang;
};

VorlMode modeFromName(const std::string& name) {
    if (name == "live") return VorlMode::Live;
    if (name == "offline") return VorlMode::Offline;
    if (name == "party") return VorlMode::Party;
    if (name == "survivor") return VorlMode::Survivor;
    return VorlMode::Solo;
}

std::string textAt(const std::string& path, bool firstTextInside = false) {
    vt::GameObject* object = vt::engine().findIncludingInactive(path);
    if (!object) return "<missing>";
    const vt::Text* text = firstTextInside ? object->getComponentInChildren<vt::Text>(true) : object->getComponent<vt::Text>();
    return text ? text->text : "<no text>";
}

std::string vec3(const vt::Vector3& v) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%.4f, %.4f, %.4f)", v.x, v.y, v.z);
    return buffer;
}

void printMatchSummary(const Options& options, const std::string& languageFile) {
    const MainManager* manager = MainManager::ofMainCamera();
    std::cout << "scene " << vt::engine().activeSceneName() << " (index " << vt::engine().activeSceneIndex()
              << "), mode " << options.mode << ", language " << languageFile << "\n";
    if (!manager) {
        std::cout << "no match manager in this scene\n";
        return;
    }
    std::cout << "map EarthSize " << vec3(MainManager::EarthSize) << " HalfEarthWidth " << MainManager::HalfEarthWidth
              << " QuarterEarthWidth " << MainManager::QuarterEarthWidth << " LimitEarthHeight "
              << MainManager::LimitEarthHeight << " land areas " << manager->landBC.size() << "\n";
    std::cout << "wind " << vec3(MainManager::WindyDirection) << "\n";
    const char* labels[][2] = {
        {"/MainCanvas/Text_coin", ""},
        {"/MainCanvas/Text_score", ""},
        {"/MainCanvas/Panel_hud/Text_cat", ""},
        {"/MainCanvas/Panel_hud/Text_winds", ""},
        {"/MainCanvas/Panel_gameover/Button_continue", "inside"},
        {"/MainCanvas/Panel_gameover/Button_exit", "inside"},
        {"/MainCanvas/Panel_gameover/Panel_board/Text_labwinds", ""},
        {"/MainCanvas/Panel_gameover/Panel_board/Text_labkilled", ""},
        {"/MainCanvas/Panel_gameover/Panel_board/Text_labscore", ""},
    };
    for (const auto& label : labels)
        std::cout << "hud " << label[0] << " = \"" << textAt(label[0], label[1][0] != '\0') << "\"\n";
    const auto number = [](const vt::Ref<vt::GameObject>& object) {
        const vt::Text* text = object ? object->getComponent<vt::Text>() : nullptr;
        return text ? text->text : std::string("<missing>");
    };
    std::cout << "hud coins = " << number(manager->textCoin) << ", score = " << number(manager->textScore) << "\n";
}

int run(const Options& options) {
    if (!options.headless) std::cout << "note: the window is not available yet; running headless\n";

    vt::DesktopOptions desktop;
    desktop.debugBuild = options.debugBuild;
    if (!options.dataDir.empty()) desktop.dataFolder = options.dataDir;
    vt::installApplication(vt::makeDesktopApplication(desktop));
    std::error_code ec;
    std::filesystem::create_directories(vt::app().dataFolder(), ec);
    if (ec) {
        std::cerr << "cannot create the data folder " << vt::app().dataFolder() << ": " << ec.message() << "\n";
        return 1;
    }
    vt::installPreferences(vt::makeFilePreferences(vt::app().dataFolder() / "prefs.json"));
    vt::installAudio(vt::makeNullAudio());

    LocalizationManager::streamingAssetsPath =
        options.assetsDir.empty() ? std::filesystem::path(VT_SOURCE_DIR) / "data" : std::filesystem::path(options.assetsDir);

    const VorlMode mode = modeFromName(options.mode);
    GlobleDeclaration::vorlMode = mode;
    MenuNet::VorlMode = static_cast<int>(mode);
    if (mode == VorlMode::Offline || mode == VorlMode::Solo) {
        MainManager::ActiveRunner = std::make_shared<vt::SinglePlayerRunner>();
    } else {
        std::cout << "note: online sessions are not available yet; the match sets up with an empty world\n";
    }

    // The services that outlive scenes, as the boot and title scenes would leave them.
    LocalizationManager* texts = nullptr;
    vt::engine().build([&] {
        vt::GameObject& services = vt::engine().createObject("Services");
        texts = &services.addComponent<LocalizationManager>();
        services.addComponent<AudioFX>();
    });
    const std::string language = options.lang.empty() ? vt::app().systemLanguage() : options.lang;
    const std::string languageFile =
        LocalizationManager::languageFileFor(language, vt::app().systemScript(), vt::app().isDebugBuild());
    texts->LoadLocalizedText(languageFile);

    scenes::registerMatchScene(vt::engine());
    if (!vt::engine().loadSceneNow(options.scene)) {
        std::cerr << "no scene named " << options.scene << "\n";
        return 2;
    }
    vt::engine().runFrames(options.frames);
    printMatchSummary(options, languageFile);

    if (const auto runner = std::exchange(MainManager::ActiveRunner, nullptr)) runner->shutdown(vt::ShutdownReason::Ok);
    vt::prefs().save();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    CLI::App cli{"Vortane.io"};
    cli.add_flag("--headless", options.headless, "Run without a window or audio device");
    cli.add_option("--scene", options.scene, "Scene to load")->capture_default_str();
    cli.add_option("--mode", options.mode, "Match mode")
        ->check(CLI::IsMember({"live", "offline", "party", "survivor", "solo"}))
        ->capture_default_str();
    cli.add_option("--frames", options.frames, "Frames to run before exiting")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    cli.add_flag("--debug-build", options.debugBuild, "Turn on the debug-build behaviours");
    cli.add_option("--data-dir", options.dataDir, "User data folder (preferences, device id)");
    cli.add_option("--assets-dir", options.assetsDir, "Folder with the language files and the word list");
    cli.add_option("--lang", options.lang, "Language instead of the system's")
        ->check(CLI::IsMember({"English", "Chinese", "ChineseSimplified", "ChineseTraditional", "Japanese"}));
    CLI11_PARSE(cli, argc, argv);

    try {
        return run(options);
    } catch (const std::exception& e) {
        std::cerr << "vortane: " << e.what() << "\n";
        return 1;
    }
}
