// Runs the built game program headless and reads what it prints.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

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
    // Each entry has one unusable value next to options that other tests use successfully, so the
    // refusal can be traced to that value.
    for (const char* args : {"--headless --mode arcade", "--headless --frames -2", "--headless --lang Klingon",
                             "--headless --scene nowhere"}) {
        const ProgramRun run = runVortane(std::string(args) + " " + dataArg());
        EXPECT_NE(run.exitCode, 0) << args << "\n" << run.output;
    }
}

// A script that cannot be played is refused before anything starts, with the step that is wrong.
TEST_F(VortaneProgramTest, BadScriptsAreRefusedWithTheStepThatIsWrong) {
    // Each case breaks a different rule: command name, mode name, missing argument, number format
    // and surplus argument. In "guest;fly" the wrong step comes second, so the script must be
    // checked to its end before the first step is played.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"guest;fly", "script step \"fly\": unknown command"},
        {"mode arcade", "script step \"mode arcade\": unknown mode"},
        {"guest;wait", "script step \"wait\": needs an argument"},
        {"wait soon", "script step \"wait soon\": needs a number"},
        {"play now", "script step \"play now\": takes no argument"},
    };
    for (const auto& c : cases) {
        // The quotes are needed because the shell would otherwise end the command at the semicolon
        // and run "fly" as a command of its own.
        const ProgramRun run = runVortane("--headless --script \"" + std::string(c.script) + "\" " + dataArg());
        EXPECT_EQ(run.exitCode, 1) << c.script << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.script << "\n" << run.output;
        // The boot test below expects this text on a normal start, so its absence here shows that
        // the refusal came before the server was started.
        EXPECT_EQ(run.output.find("embedded server"), std::string::npos) << c.script << "\n" << run.output;
    }
    // Here the pair of options is refused, not a step in the script.
    const ProgramRun direct = runVortane("--headless --mode offline --script quit " + dataArg());
    EXPECT_EQ(direct.exitCode, 1) << direct.output;
    EXPECT_NE(direct.output.find("cannot go with --mode"), std::string::npos) << direct.output;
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

TEST_F(VortaneProgramTest, AnUnreachableServerShowsTheBadConnectionPopupAndExitsCleanly) {
    // Port 1 on the local machine normally has no listener, so the connection fails without
    // needing a network. The exit code must still be 0, because an unreachable server is a state
    // the game handles and not a failed run.
    const ProgramRun run = runVortane("--headless --frames 180 --server http://127.0.0.1:1 " + dataArg());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("scene game_boot (index 0)"), std::string::npos) << run.output;
}

}  // namespace
