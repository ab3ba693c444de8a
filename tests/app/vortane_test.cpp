// Runs the built game program headless and reads what it prints.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    // Stays -1 when the pipe cannot be opened or the command does not exit normally. A normal exit
    // status lies in 0..255, so the two cannot be confused.
    int exitCode = -1;
    std::string output;
};

ProgramRun runVortane(const std::string& environment, const std::string& arguments) {
    // The shell reads this line, so the environment must have the form NAME=value and special
    // characters in the arguments need quotes. 2>&1 folds the error stream into the pipe, which
    // lets tests find refusal messages in the same output.
    const std::string command = environment + " " + std::string(VORTANE_BINARY) + " " + arguments + " 2>&1";
    ProgramRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
    // The pipe is read to its end first, since a program blocked on a full pipe could not finish.
    // pclose then waits for the command and returns a wait status, not the exit code.
    const int status = ::pclose(pipe);
    // On Linux an exit code of 1 arrives as the wait status 256, and WEXITSTATUS turns it back
    // into 1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The empty environment only leaves a leading space, which the shell ignores.
ProgramRun runVortane(const std::string& arguments) { return runVortane("", arguments); }

class VortaneProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run side by side out of each other's
        // data.
        dataDir_ = fs::temp_directory_path() / ("vt_app_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder is removed but not created, so the program starts without saved preferences
        // and has to make the folder itself.
        fs::remove_all(dataDir_);
    }
    void TearDown() override { fs::remove_all(dataDir_); }
    std::string dataArg() const { return "--data-dir " + dataDir_.string(); }
    fs::path dataDir_;
};

TEST_F(VortaneProgramTest, HeadlessOfflineMatchSetsUpAndExitsCleanly) {
    const ProgramRun run = runVortane("--headless --scene game_main --mode offline --lang English " + dataArg());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* expected : {
             "scene game_main (index 2), mode offline, language English.json",
             "HalfEarthWidth 100 QuarterEarthWidth 50 LimitEarthHeight 40 land areas 8",
             "hud /MainCanvas/Text_coin = \"Coins\"",
             "hud /MainCanvas/Panel_gameover/Button_exit = \"Exit\"",
             "hud coins = 50, score = 0",
         })
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
    EXPECT_EQ(run.output.find("MISSTEXT"), std::string::npos) << run.output;
    // A single-player session has no wind properties: a random unit direction on the ground.
    EXPECT_NE(run.output.find("wind ("), std::string::npos) << run.output;
    // The preferences are kept in the data folder; the first play is over after one run.
    EXPECT_TRUE(fs::exists(dataDir_ / "prefs.json"));
}

TEST_F(VortaneProgramTest, WithoutHeadlessItOpensTheWindowAndRunsTheFrames) {
    // The picture goes into the data folder, which does not exist yet when the program starts. The
    // folder must therefore be there before the picture is saved.
    const fs::path shot = dataDir_ / "shot.png";
    // SDL's offscreen and dummy drivers let the window and audio code run on a machine without a
    // display or sound card. No scene is named, so the mode alone has to lead to game_solo.
    const ProgramRun run = runVortane("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy", "--mode solo --frames 5 --screenshot " +
                                                                                              shot.string() + " " + dataArg());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("scene game_solo (index 4), mode solo"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(shot)) << run.output;
}

TEST_F(VortaneProgramTest, AutopilotPlaysAHeadlessOfflineMatchAndReportsIt) {
    const ProgramRun run = runVortane("--headless --mode offline --frames 1200 --autopilot --lang English " + dataArg());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Most entries are labels without their values, so the test holds whatever score the match
    // reaches. The two limits, 31 and 5, are the only numbers pinned.
    for (const char* expected : {"match score ", " kills ", " coins ", " wind ", "objects storms ", " bots ", " drops ",
                                 "limits MAX_ROBOT 31 MAX_MISSILE 5"})
        EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n" << run.output;
}

TEST_F(VortaneProgramTest, BadArgumentsAreRefused) {
    for (const char* args : {"--headless --mode arcade", "--headless --frames -2", "--headless --lang Klingon",
                             "--headless --scene nowhere"}) {
        const ProgramRun run = runVortane(std::string(args) + " " + dataArg());
        EXPECT_NE(run.exitCode, 0) << args << "\n" << run.output;
    }
    // Headless draws nothing, so a screenshot is refused rather than silently not written.
    const fs::path shot = dataDir_ / "headless.png";
    const ProgramRun run = runVortane("--headless --mode offline --frames 5 --screenshot " + shot.string() + " " + dataArg());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("--screenshot needs a window and cannot go with --headless"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(shot));
}

// A script that cannot be played is refused before anything starts, with the step that is wrong.
TEST_F(VortaneProgramTest, BadScriptsAreRefusedWithTheStepThatIsWrong) {
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"guest;fly", "script step \"fly\": unknown command"},
        {"mode arcade", "script step \"mode arcade\": unknown mode"},
        {"guest;wait", "script step \"wait\": needs an argument"},
        {"wait soon", "script step \"wait soon\": needs a number"},
        {"play now", "script step \"play now\": takes no argument"},
        {"label /MainCanvas/Button_social", "script step \"label /MainCanvas/Button_social\": needs PATH=TEXT"},
        {"type /menu_canvas/Panel_account/InputField_name", "needs PATH=TEXT"},
        {"drag 640,360", "script step \"drag 640,360\": needs X,Y X2,Y2"},
        {"drag 640,360 700,x", "needs X,Y X2,Y2"},
        {"release 1", "takes no argument"},
        {"guest;collect plenty", "script step \"collect plenty\": needs a number"},
        {"shown", "script step \"shown\": needs an argument"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runVortane("--headless --script \"" + std::string(c.script) + "\" " + dataArg());
        EXPECT_EQ(run.exitCode, 1) << c.script << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.script << "\n" << run.output;
        EXPECT_EQ(run.output.find("embedded server"), std::string::npos) << c.script << "\n" << run.output;
    }
    const ProgramRun direct = runVortane("--headless --mode offline --script quit " + dataArg());
    EXPECT_EQ(direct.exitCode, 1) << direct.output;
    EXPECT_NE(direct.output.find("cannot go with --mode"), std::string::npos) << direct.output;
}

// The script types a name into the title menu's field as a player does, and drags the joystick east in an
// Offline match: the storm stands still before the press, heads east during the drag and stops on release.
TEST_F(VortaneProgramTest, ScriptTypesIntoFieldsAndDragsTheJoystick) {
    const ProgramRun run = runVortane(
        "--headless --lang English --script \"guest;idle;type /menu_canvas/Panel_account/InputField_name=Stormchaser 2025;"
        "wait 0.2;idle;mode offline;play;tutorial;wait 0.3;drag 640,360 740,360;wait 1;release;wait 0.5;quit\" " + dataArg());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream prefs(dataDir_ / "prefs.json");
    const std::string saved((std::istreambuf_iterator<char>(prefs)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("\"Stormchaser 2025\""), std::string::npos) << saved;

    // The local storm's positions in the three phases, split by the steps that end them.
    std::vector<std::pair<float, float>> phase[3];
    std::istringstream lines(run.output);
    int at = -1;
    for (std::string line; std::getline(lines, line);) {
        if (line == "e2e done tutorial") at = 0;
        if (line.rfind("e2e done drag", 0) == 0) at = 1;
        if (line == "e2e done release") at = 2;
        float x = 0.0f, z = 0.0f;
        if (at >= 0 && std::sscanf(line.c_str(), "e2e local-storm %*u pos %f %f", &x, &z) == 2) phase[at].emplace_back(x, z);
    }
    for (const auto& p : phase) ASSERT_GE(p.size(), 2u) << run.output;
    // The first sample after the release may still hold the last frame of the drag.
    EXPECT_EQ(phase[0].front(), phase[0].back()) << "the storm moved before the press";
    EXPECT_GT(phase[1].back().first - phase[1].front().first, 1.0f) << "the drag east did not move the storm east";
    EXPECT_NEAR(phase[1].back().second, phase[1].front().second, 0.01f);
    EXPECT_EQ(phase[2][1], phase[2].back()) << "the storm kept going after the release";
}

TEST_F(VortaneProgramTest, WithoutAModeItBootsThroughTheEmbeddedServerToTheTitleMenu) {
    const ProgramRun run = runVortane("--headless --frames 300 --lang English " + dataArg());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The searched text stops before the port, so the server may listen on any free one.
    EXPECT_NE(run.output.find("embedded server: backend http://127.0.0.1:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("scene game_title (index 1), mode menu"), std::string::npos) << run.output;
    // The embedded server keeps its database in the player's data folder.
    EXPECT_TRUE(fs::exists(dataDir_ / "server" / "vortane.db")) << run.output;
}

// Lookups that a scene is allowed to miss: the scene, "kind name" as the game prints it, and why.
struct AllowedMiss {
    const char* scene;
    const char* lookup;
    const char* why;
};
const char* const SCRIPT_WAITS = "the scripted player looks for the button until it shows";
const AllowedMiss ALLOWED_MISSES[] = {
    {"<none>", "path /menu_canvas", SCRIPT_WAITS},
    {"game_main", "path /MainCanvas/Panel_gameover/Button_exit", SCRIPT_WAITS},
    {"game_solo", "path /MainCanvas/Panel_gameover/Button_exit", SCRIPT_WAITS},
    {"game_survivor", "path /MainCanvas/Panel_gameover/Button_exit", SCRIPT_WAITS},
    {"game_main", "path /menu_canvas/Panel_soloStart/Button_new", SCRIPT_WAITS},
    {"game_solo", "path /menu_canvas/Panel_soloStart/Button_new", SCRIPT_WAITS},
    {"game_survivor", "path /menu_canvas/Panel_soloStart/Button_new", SCRIPT_WAITS},
};

bool allowed(const std::string& scene, const std::string& lookup) {
    for (const auto& a : ALLOWED_MISSES)
        if (scene == a.scene && lookup == a.lookup) return true;
    return false;
}

// Every real scene played in a window without a display, through the menu's buttons: boot, title and
// a match of each mode (the Live one with its player list open). Nothing that a component looks up by
// path or resource name may be missing unless the list above says why.
TEST_F(VortaneProgramTest, EveryRealSceneFindsWhatItsComponentsLookUp) {
    const std::string script =
        "guest;mode offline;play;tutorial;wait 1;exit;scene game_title;"
        "mode solo;play;wait 1;exit;scene game_title;"
        "mode live;play;press /MainCanvas/Button_social;label /MainCanvas/Panel_social/Text_title=Players;wait 1;exit;"
        "scene game_title;"
        "mode party;room lookups;play;wait 1;exit;scene game_title;"
        "mode survivor;play;wait 1;exit;scene game_title;quit";
    const ProgramRun run = runVortane("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy",
                                      "--script \"" + script + "\" --lang English " + dataArg());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* scene : {"game_title", "game_main", "game_solo", "game_survivor"})
        EXPECT_NE(run.output.find(std::string("e2e scene ") + scene + "\n"), std::string::npos) << scene << "\n" << run.output;

    std::istringstream lines(run.output);
    int misses = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("missing ", 0) != 0) continue;
        const size_t in = line.rfind(" in ");
        const size_t count = line.rfind(" (");
        ASSERT_TRUE(in != std::string::npos && count != std::string::npos && count > in) << line;
        const std::string lookup = line.substr(8, in - 8);
        const std::string scene = line.substr(in + 4, count - in - 4);
        EXPECT_TRUE(allowed(scene, lookup)) << line;
        ++misses;
    }
    std::cout << misses << " missed lookups, all allowed\n";
}

// The README's flag that ends a scripted Offline match: the autopilot heads for land and the storm dies.
TEST_F(VortaneProgramTest, LandAfterSendsTheAutopilotOntoLandUntilTheStormDies) {
    const ProgramRun run = runVortane("--headless --mode offline --autopilot --land-after 60 --frames 3600 --lang English " + dataArg());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(" game over yes"), std::string::npos) << run.output;
}

TEST_F(VortaneProgramTest, AnUnreachableServerShowsTheBadConnectionPopupAndExitsCleanly) {
    const ProgramRun run = runVortane("--headless --frames 180 --server http://127.0.0.1:1 " + dataArg());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("scene game_boot (index 0)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("panel /BootCanvas/Panel_badConnection \"No connection\""), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("panel /BootCanvas/Panel_updateRequired"), std::string::npos) << run.output;
}

}  // namespace
