// The game program. By default it starts the embedded server (backend and relay on loopback) unless
// --server names another, then boots: the boot scene's version gate, the title menu, and the matches the
// menu starts. --mode skips the menu and starts that match at once (Offline and Solo on the single-player
// runner), which headless runs, tests and benchmarks use. With --headless it runs without a window or
// audio device for a fixed number of frames and prints where it got to; --autopilot steers the storm.
#include <algorithm>
#include <csignal>
#include <chrono>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "common/audio_fx.h"
#include "common/globle_declaration.h"
#include "common/localization_manager.h"
#include "common/user.h"
#include "account/fire.h"
#include "app/local_start.h"
#include "app/skill_pilot.h"
#include "match/main_manager.h"
#include "storm/vorl_update.h"
#include "menu/menu_net.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/backend/client.h"
#include "platform/net.h"
#include "net/relay_runner.h"
#include "platform/prefs.h"
#include "platform/share.h"
#include "platform/ui.h"
#include "platform/sdl/window.h"
#include "scenes/boot_scene.h"
#include "scenes/match_scene.h"
#include "scenes/title_scene.h"
#include "server/embedded_server.h"
#include "session/session_networking.h"
#include "scenes/world_templates.h"
#include "app/play_script.h"
#include "session/survivor_queue_manager.h"

#ifndef VT_SOURCE_DIR
// Both fallbacks are relative paths, so a build that does not define them must be started from the
// folder that holds the data and the assets.
#define VT_SOURCE_DIR "."
#endif
#ifndef VT_ASSET_DIR
#define VT_ASSET_DIR "assets"
#endif

namespace {

// Filled by main() from the command line and only read by run(). The defaults stand for options
// that were not given.
struct Options {
    bool headless = false;
    std::string scene = scenes::MATCH_SCENE_NAME;
    std::string mode;  // empty: the title menu's road
    std::string server;  // empty: the embedded server
    int relayPort = 7351;
    bool lan = false;
    // A windowed run hands on only counts above 1 and passes 0 otherwise, so the default of 1
    // matters to headless runs alone. For a script without --frames, main() raises it to 36000,
    // which is 600 seconds at 60 frames.
    int frames = 1;
    bool debugBuild = false;
    std::string dataDir;
    std::string assetsDir;
    std::string lang;
    std::string artDir = VT_ASSET_DIR;
    bool autopilot = false;
    bool skills = false;  // with --autopilot: the skill pilot presses the hot keys too
    // 0 leaves the profile untouched; the command line's range check applies only to a value that
    // is given.
    int symbol = 0;       // a profile carrying this symbol (1 to 5) at symbolLevel
    int symbolLevel = 1;
    // Frames after which the autopilot heads for land to end the match; 0 never.
    int landAfter = 0;
    std::string screenshot;
    std::string script;  // a scripted player on the menu's road
    // Either empty, which keeps the queue's own defaults, or exactly three values.
    std::vector<float> survivorTiming;  // the waiting room's hold, drop interval and countdown, in seconds
};

// Any name not listed gives Solo, "solo" included; the command line refuses unknown names earlier.
// An empty name does not come here, since run() takes it as the menu's road.
VorlMode modeFromName(const std::string& name) {
    if (name == "live") return VorlMode::Live;
    if (name == "offline") return VorlMode::Offline;
    if (name == "party") return VorlMode::Party;
    if (name == "survivor") return VorlMode::Survivor;
    return VorlMode::Solo;
}

// Inactive objects are found too, so a hidden panel's labels can be printed. The two markers tell
// a missing object from one that carries no text.
std::string textAt(const std::string& path, bool firstTextInside = false) {
    vt::GameObject* object = vt::engine().findIncludingInactive(path);
    if (!object) return "<missing>";
    const vt::Text* text = firstTextInside ? object->getComponentInChildren<vt::Text>(true) : object->getComponent<vt::Text>();
    return text ? text->text : "<no text>";
}

std::string vec3(const vt::Vector3& v) {
    char buffer[96];
    // snprintf cuts an overlong result to the buffer, so extreme values shorten the text instead
    // of overrunning it.
    std::snprintf(buffer, sizeof buffer, "(%.4f, %.4f, %.4f)", v.x, v.y, v.z);
    return buffer;
}

// Reads live objects, so it must run after the last frame and before the engine is reset.
void printMatchSummary(const Options& options, const std::string& languageFile) {
    const MainManager* manager = MainManager::ofMainCamera();
    std::cout << "scene " << vt::engine().activeSceneName() << " (index " << vt::engine().activeSceneIndex()
              << "), mode " << (options.mode.empty() ? "menu" : options.mode) << ", language " << languageFile << "\n";
    // The panels a player sees: start-up popups, the sign-in screen, the disconnect popup.
    for (vt::GameObject* root : vt::engine().rootObjects()) {
        if (!root->getComponent<vt::Canvas>() || !root->activeSelf()) continue;
        for (int i = 0; i < root->transform().childCount(); ++i) {
            vt::GameObject& panel = root->transform().child(i)->gameObject();
            // rfind from position 0 is a prefix test: "Panel_hud" passes, "My_Panel_hud" does not.
            // Only direct children of active root canvases are looked at.
            if (!panel.activeSelf() || panel.name().rfind("Panel_", 0) != 0) continue;
            std::string title;
            // The search includes inactive children, and with several titles the last one wins; a
            // panel without one prints empty quotes.
            for (const vt::Text* t : panel.getComponentsInChildren<vt::Text>(true))
                if (t->gameObject().name() == "Text_title") title = t->text;
            std::cout << "panel " << panel.path() << " \"" << title << "\"\n";
        }
    }
    // The boot and title scenes can be the last ones shown, and everything below reads the
    // manager.
    if (!manager) {
        std::cout << "no match manager in this scene\n";
        return;
    }
    std::cout << "map EarthSize " << vec3(MainManager::EarthSize) << " HalfEarthWidth " << MainManager::HalfEarthWidth
              << " QuarterEarthWidth " << MainManager::QuarterEarthWidth << " LimitEarthHeight "
              << MainManager::LimitEarthHeight << " land areas " << manager->landBC.size() << "\n";
    std::cout << "wind " << vec3(MainManager::WindyDirection) << "\n";
    // The second column is a switch: empty reads the object's own text, anything else the first
    // text inside it, as for buttons whose caption sits on a child.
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
    // Goes through the manager's own references, while the table above goes by path; a difference
    // between the two shows a label that is not wired up.
    const auto number = [](const vt::Ref<vt::GameObject>& object) {
        const vt::Text* text = object ? object->getComponent<vt::Text>() : nullptr;
        return text ? text->text : std::string("<missing>");
    };
    std::cout << "hud coins = " << number(manager->textCoin) << ", score = " << number(manager->textScore) << "\n";
    // There may be no own storm at this point, so the wind falls back to 0 below.
    const VorlUpdate* mine = VorlUpdate::stormOf(manager->mineVorl.get());
    std::cout << "match score " << manager->scoreNum << " round score " << manager->roundScore << " kills "
              << manager->roundKilled << " coins " << manager->coinNum() << " earned " << manager->coinsEarned
              << " wind " << (mine ? mine->windSpeed : 0.0f) << " best wind " << manager->RoundWinds()
              << " game over " << (manager->isGameOver ? "yes" : "no") << "\n";
    // Slots of the list can be empty references, so the live ones are counted instead of taking
    // its size.
    const int bots = static_cast<int>(std::count_if(manager->vorlBots.begin(), manager->vorlBots.end(),
                                                    [](const auto& b) { return bool(b); }));
    std::cout << "objects storms " << manager->vorlList.size() << " bots " << bots << " blocks " << manager->countObjCityBlock
              << " sea " << manager->countObjStuff << " drops " << manager->countObjDrop << " clouds "
              << manager->countObjMycloud << " coins " << manager->countObjCoin << " missiles " << manager->countObjMissile
              << " tagged clouds " << vt::engine().findGameObjectsWithTag("TAG_CLOUD").size() << " engine objects "
              << vt::engine().objectCount() << "\n";
    std::cout << "limits MAX_ROBOT " << manager->MAX_ROBOT << " MAX_MISSILE " << manager->MAX_MISSILE << " far "
              << MainManager::FAR_FROM_ME_DIST_VORL << " boss next " << manager->bigBossWinds << "\n";
}

// What some component looked up by path or resource name and nothing made, scene by scene.
void printLookupMisses() {
    for (const auto& [miss, count] : vt::Lookups::misses())
        std::cout << "missing " << miss.kind << " " << miss.name << " in " << (miss.scene.empty() ? "<none>" : miss.scene)
                  << " (" << count << " lookups)\n";
}

// The backend client and the relay runner, against the embedded server or the one --server names.
bool connectOnline(const Options& options, std::unique_ptr<vt::EmbeddedServer>& embedded) {
    std::string httpUrl = options.server, relayHost, error;
    // The cast cannot wrap, because the command line admits only 1 to 65535. The value counts only
    // together with --server; the embedded server reports its own port.
    uint16_t relayPort = static_cast<uint16_t>(options.relayPort);
    if (httpUrl.empty()) {
        vt::EmbeddedServerOptions settings;
        settings.dataFolder = vt::app().dataFolder();
        // The embedded server gets the program's own version number, so both sides name the same
        // one.
        settings.gameVersion = Fire::versionNumber;
        if (options.lan) settings.host = "0.0.0.0";
        embedded = vt::startEmbeddedServer(settings, &error);
        if (!embedded) {
            std::cerr << "vortane: the embedded server did not start: " << error << "\n";
            return false;
        }
        httpUrl = embedded->httpUrl;
        relayHost = embedded->relayHost;
        relayPort = embedded->relayPort;
        std::cout << "embedded server: backend " << httpUrl << ", relay udp " << relayHost << ":" << relayPort << "\n";
    } else {
        // The relay runs beside the backend: the same host, its own UDP port.
        const auto scheme = httpUrl.find("://");
        // After "http", "://" is found at 4 and the host starts at 7. Text without a scheme starts
        // at 0.
        const auto hostStart = scheme == std::string::npos ? 0 : scheme + 3;
        // The search begins at the host, so the colon of the scheme is not taken for the one
        // before a port.
        const auto hostEnd = httpUrl.find_first_of(":/", hostStart);
        // With neither port nor path there is no end mark, and the rest of the text is the host.
        relayHost = httpUrl.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    }
    vt::backend::ClientOptions client;
    client.baseUrl = httpUrl;
    client.dataFolder = vt::app().dataFolder();
    if (!vt::backend::connect(client, &error)) {
        std::cerr << "vortane: " << error << "\n";
        return false;
    }
    // Host and port are captured by value because the factory is called long after this function
    // has returned. Every call makes a new runner.
    SessionNetworking::onlineRunnerFactory = [relayHost, relayPort] {
        return std::make_shared<vt::RelayRunner>(relayHost, relayPort);
    };
    // The manager is looked up for each tip, since scenes come and go; without one the tip is
    // dropped.
    SessionNetworking::showTips = [](const std::string& text, float seconds) {
        if (MainManager* manager = MainManager::ofMainCamera()) manager->showTips(text, seconds);
    };
    return true;
}

// Sets up the services, plays the frames and takes everything down again in the reverse spirit:
// users first, services last. Returns 1 when the set-up fails, 2 when the first scene does not
// start and 3 when a script fails; otherwise 0 or the window's own status.
int run(const Options& options) {
    // A script that cannot be played stops the run before anything starts.
    std::optional<PlayScript> script;
    if (!options.script.empty()) {
        std::string error;
        script = PlayScript::parse(options.script, &error);
        if (!script) {
            std::cerr << "vortane: " << error << "\n";
            return 1;
        }
    }
    vt::DesktopOptions desktop;
    desktop.debugBuild = options.debugBuild;
    desktop.version = Fire::versionNumber;
    if (!options.dataDir.empty()) desktop.dataFolder = options.dataDir;
    // Must come before the lines below, which ask vt::app() for the data folder, the language and
    // the version of the build.
    vt::installApplication(vt::makeDesktopApplication(desktop));
    std::error_code ec;
    // A folder that already exists is no error. With the error code a failure gives the message
    // below instead of an exception.
    std::filesystem::create_directories(vt::app().dataFolder(), ec);
    if (ec) {
        std::cerr << "cannot create the data folder " << vt::app().dataFolder() << ": " << ec.message() << "\n";
        return 1;
    }
    // Needs the data folder made above, since the file lies in it.
    vt::installPreferences(vt::makeFilePreferences(vt::app().dataFolder() / "prefs.json"));
    vt::installAudio(vt::makeNullAudio());

    std::string assetError;
    if (!scenes::loadAssets(options.artDir, &assetError))
        std::cerr << "note: " << assetError << "; the world draws without textures and sounds\n";

    LocalizationManager::streamingAssetsPath =
        options.assetsDir.empty() ? std::filesystem::path(VT_SOURCE_DIR) / "data" : std::filesystem::path(options.assetsDir);

    // On the menu's road the mode stays None until the player picks a match; both tests for a
    // single-player start are then false.
    const bool road = options.mode.empty();
    const VorlMode mode = road ? VorlMode::None : modeFromName(options.mode);
    const bool singlePlayer = mode == VorlMode::Offline || mode == VorlMode::Solo;

    // The services that outlive scenes, as the boot and title scenes would leave them.
    LocalizationManager* texts = nullptr;
    // Made before any scene is loaded and kept across loads, so `texts` stays valid until the
    // engine is reset.
    vt::engine().build([&] {
        vt::GameObject& services = vt::engine().createObject("Services");
        services.dontDestroyOnLoad();
        texts = &services.addComponent<LocalizationManager>();
        services.addComponent<AudioFX>();
    });
    const std::string language = options.lang.empty() ? vt::app().systemLanguage() : options.lang;
    const std::string languageFile =
        LocalizationManager::languageFileFor(language, vt::app().systemScript(), vt::app().isDebugBuild());
    texts->LoadLocalizedText(languageFile);

    std::unique_ptr<vt::EmbeddedServer> embedded;
    // Only the menu's road goes online. With --mode no server is started and the options for one
    // have no effect.
    if (road && !connectOnline(options, embedded)) return 1;

    // Set before a scene is loaded, so a waiting room made later starts with these values.
    if (options.survivorTiming.size() == 3) {
        SurvivorQueueManager::defaultInitialHoldTime = options.survivorTiming[0];
        SurvivorQueueManager::defaultReductionInterval = options.survivorTiming[1];
        SurvivorQueueManager::defaultCountdownDuration = options.survivorTiming[2];
    }

    if (script) {
        // Wraps the hook that connectOnline() has set, so the script notes each tip and the player
        // still sees it. The script is captured by reference and lives in this function, which is
        // why the hook is cleared after the last frame.
        if (auto shown = SessionNetworking::showTips) {
            SessionNetworking::showTips = [&script, shown](const std::string& text, float seconds) {
                script->noteTip(text);
                shown(text, seconds);
            };
        }
        if (!options.headless) script->screenshot = [](const std::string& path) { return vt::sdl::captureScreen(path); };
    }
    if (!options.headless) vt::setScreenCapturer([](const std::filesystem::path& file) { return vt::sdl::captureScreen(file.string()); });

    if (options.symbol > 0) {
        UserData& profile = User::loggedIn();
        // Symbols are indexed by their own number. For symbol 3 a list of one entry grows to four,
        // the new ones 0, and entry 3 then takes the level.
        if (profile.symbols.size() <= static_cast<size_t>(options.symbol)) profile.symbols.resize(static_cast<size_t>(options.symbol) + 1, 0);
        profile.symbols[static_cast<size_t>(options.symbol)] = options.symbolLevel;
        profile.curSymbol = options.symbol;
    }

    // Owned by the engine, not by this function. It stays null on the menu's road and without
    // --autopilot.
    MatchAutopilot* autopilot = nullptr;
    // A function of its own because the two kinds of run call it at different moments: the
    // headless one directly, the windowed one from the window's start hook.
    const auto startMatch = [&]() -> bool {
        // All three scenes are registered at once, since the boot and title scenes later load
        // their successors by name.
        if (road) {
            scenes::registerBootScene(vt::engine());
            scenes::registerTitleScene(vt::engine());
            scenes::registerMatchScene(vt::engine());
            return vt::engine().loadSceneNow(scenes::BOOT_SCENE_NAME);
        }
        if (singlePlayer && options.scene == scenes::MATCH_SCENE_NAME) {
            std::string error;
            if (!local_start::startSinglePlayerMatch(mode, &error)) {
                std::cerr << error << "\n";
                return false;
            }
        } else {
            std::cout << "note: online sessions are not available yet; the match sets up with an empty world\n";
            GlobleDeclaration::vorlMode = mode;
            MenuNet::VorlMode = static_cast<int>(mode);
            // In place before the load, so components that start with the scene can already read
            // it.
            if (singlePlayer) MainManager::ActiveRunner = std::make_shared<vt::SinglePlayerRunner>();
            scenes::registerMatchScene(vt::engine());
            if (!vt::engine().loadSceneNow(options.scene)) {
                std::cerr << "no scene named " << options.scene << "\n";
                return false;
            }
        }
        // Comes after the load, so the driver is created in the scene that is now active. The
        // skill pilot works through the autopilot, so --skills alone adds nothing.
        if (options.autopilot) {
            vt::engine().build([&] {
                vt::GameObject& driver = vt::engine().createObject("Autopilot");
                autopilot = &driver.addComponent<MatchAutopilot>();
                if (options.skills) driver.addComponent<SkillPilot>().autopilot = autopilot;
            });
        }
        return true;
    };
    const auto onFrame = [&](int frame) {
        // Frames count from 0, so with 600 the order to land comes after frames 0 to 599 have run.
        // It is repeated on each later frame, which keeps it in force.
        if (autopilot && options.landAfter > 0 && frame >= options.landAfter) autopilot->forceLand = true;
        // False ends the run; without a script the frame count or the window decides.
        return !script || script->frame();
    };

    int status = 0;
    if (options.headless) {
        if (!startMatch()) return 2;
        for (int frame = 0; frame < options.frames; ++frame) {
            // The script is asked before the frame runs, so its last answer ends the loop without
            // another frame.
            if (!onFrame(frame)) break;
            vt::engine().runFrames(1);
            // Servers answer in real time: the menu's road keeps the frames at 60 a second.
            if (road) std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
    } else {
        vt::sdl::WindowOptions window;
        window.assetDir = options.artDir;
        window.frames = options.frames > 1 ? options.frames : 0;
        window.screenshot = options.screenshot;
        // The start hook returns nothing, so its outcome travels in this variable. It begins as
        // true and is replaced when the window calls the hook.
        bool started = true;
        window.onStart = [&] { started = startMatch(); };
        // After a failed start the first test stops the run before the script or the autopilot is
        // touched.
        window.onFrame = [&](int frame) { return started && onFrame(frame); };
        status = vt::sdl::runWindow(window);
        // A failed start outranks whatever status the window gave, and there is no match to sum
        // up.
        if (!started) return 2;
    }
    printMatchSummary(options, languageFile);
    printLookupMisses();
    // The hook may hold a reference to the local script, so it must not outlive this function.
    SessionNetworking::showTips = nullptr;
    // Checked last, so a failed script replaces the window's status.
    if (script && script->failed()) status = 3;

    // The global is emptied before the shutdown, so code that runs during it finds no active
    // runner; the local copy keeps the runner alive until the call returns.
    if (const auto runner = std::exchange(MainManager::ActiveRunner, nullptr)) runner->shutdown(vt::ShutdownReason::Ok);
    vt::Engine::reset();  // every object goes (and lets go of its runner and tasks) before the services it uses
    // The client lets go of the backend before the embedded server behind it stops. With --server
    // or --mode there is no embedded server and the reset does nothing.
    vt::backend::disconnect();
    embedded.reset();
    // Saved last, so preferences changed while the objects were being taken down are kept too.
    vt::prefs().save();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // A write to a connection the server has already closed must fail as an error, not end the game.
    std::signal(SIGPIPE, SIG_IGN);
    Options options;
    CLI::App cli{"Vortane.io"};
    cli.add_flag("--headless", options.headless, "Run without a window or audio device");
    cli.add_option("--scene", options.scene, "Scene to load")->capture_default_str();
    cli.add_option("--mode", options.mode, "Start this match at once instead of the title menu")
        ->check(CLI::IsMember({"live", "offline", "party", "survivor", "solo"}));
    cli.add_option("--server", options.server, "Backend URL of a vortane-server (default: the embedded server)");
    // The range keeps the later conversion to a 16-bit port exact.
    cli.add_option("--relay-port", options.relayPort, "UDP port of that server's relay")
        ->check(CLI::Range(1, 65535))
        ->capture_default_str();
    cli.add_flag("--lan", options.lan, "Let the embedded server serve the local network too");
    cli.add_option("--frames", options.frames, "Frames to run before exiting")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    cli.add_flag("--debug-build", options.debugBuild, "Turn on the debug-build behaviours");
    cli.add_option("--data-dir", options.dataDir, "User data folder (preferences, device id)");
    cli.add_option("--assets-dir", options.assetsDir, "Folder with the language files and the word list");
    cli.add_option("--lang", options.lang, "Language instead of the system's")
        ->check(CLI::IsMember({"English", "Chinese", "ChineseSimplified", "ChineseTraditional", "Japanese"}));
    cli.add_option("--art-dir", options.artDir, "Folder of the generated textures, sounds and materials")->capture_default_str();
    cli.add_flag("--autopilot", options.autopilot, "Steer the local storm by a simple script");
    cli.add_flag("--skills", options.skills, "With --autopilot: use the skills by their hot keys on a fixed round");
    cli.add_option("--symbol", options.symbol, "Play with this symbol (1 Earth, 2 Shield, 3 Wind, 4 Fire, 5 Lightning)")
        ->check(CLI::Range(1, 5));
    cli.add_option("--symbol-level", options.symbolLevel, "Its level")->check(CLI::Range(1, 5))->capture_default_str();
    cli.add_option("--land-after", options.landAfter, "With --autopilot: head for land after this many frames")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--screenshot", options.screenshot, "With a window and --frames: a PNG of the last frame");
    // One argument such as 5,2,3 is split at the commas into the three values; any other count is
    // refused while parsing.
    cli.add_option("--survivor-timing", options.survivorTiming,
                   "Survivor waiting room: seconds before the first drop, between drops, and of the countdown")
        ->expected(3)
        ->delimiter(',')
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--script", options.script,
                   "Play the menu's road by script, e.g. \"guest;mode live;play;wait 10;exit;scene game_title\"; "
                   "the run ends with the script (or after --frames)");
    // The macro returns from main() on --help or a bad argument, so the lines below see only
    // values that passed their checks.
    CLI11_PARSE(cli, argc, argv);
    // Without a window nothing is drawn, so there would be no picture to save.
    if (options.headless && !options.screenshot.empty()) {
        std::cerr << "vortane: --screenshot needs a window and cannot go with --headless; to draw without a display, "
                     "run with SDL_VIDEODRIVER=offscreen and without --headless\n";
        return 1;
    }
    // A scene asked for by name is a direct start as well.
    if (options.mode.empty() && cli.get_option("--scene")->count() > 0) options.mode = "offline";
    // Must follow the step above, which gives a run with --scene a mode; testing the mode then
    // covers both options.
    if (!options.script.empty()) {
        if (!options.mode.empty()) {
            std::cerr << "vortane: --script plays the title menu's road; it cannot go with --mode or --scene\n";
            return 1;
        }
        // Without --frames a scripted run ends with its script, or after ten minutes at the latest.
        if (cli.get_option("--frames")->count() == 0) options.frames = 60 * 600;
    }

    // An exception that escapes run() ends the program with a message and the same status as a
    // failed set-up.
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::cerr << "vortane: " << e.what() << "\n";
        return 1;
    }
}
