// The whole road with real processes on loopback: a vortane-server and headless games that a script
// drives through the title menu's buttons. Each game prints "e2e ..." lines that these tests read.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string GAME = std::string(VT_BINARY_DIR) + "/vortane";
const std::string SERVER = std::string(VT_BINARY_DIR) + "/vortane-server";
const char* const LONELY = "You are so lonely, a few bots have joined your world";

// A child process with stdout and stderr read into memory by a thread. Killed when dropped.
class Child {
public:
    Child(const std::string& program, std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            pid_ = -1;
            throw std::runtime_error("cannot start " + program);
        }
        reader_ = std::thread([this, fd = fds[0]] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                std::lock_guard lock(mutex_);
                output_.append(buffer, static_cast<size_t>(n));
            }
            close(fd);
        });
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        kill(SIGKILL);
        wait(5.0);
        if (reader_.joinable()) reader_.join();
    }

    void kill(int signal) {
        if (pid_ > 0 && !exitCode_) ::kill(pid_, signal);
    }

    // The exit code (128 + signal for a signal), or nothing while it still runs after `seconds`.
    std::optional<int> wait(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!exitCode_ && pid_ > 0) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (Clock::now() >= end) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return exitCode_;
    }

    std::string output() const {
        std::lock_guard lock(mutex_);
        return output_;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::stringstream in(output());
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    // Polls the output until a line starts with `prefix`; the rest of that line.
    std::optional<std::string> waitForLine(const std::string& prefix, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            for (const auto& line : lines())
                if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
            if (Clock::now() >= end || wait(0.0)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (const auto& line : lines())
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::string output_;
};

// What one game printed.
struct Report {
    std::vector<std::string> lines;

    bool has(const std::string& line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }
    // Index of the first line equal to `line` at or after `from`; -1 when none.
    int find(const std::string& line, int from = 0) const {
        for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
            if (lines[i] == line) return i;
        return -1;
    }
    // The session names this game was in, in order.
    std::vector<std::string> sessions() const {
        std::vector<std::string> out;
        for (const auto& l : lines) {
            if (l.rfind("e2e session ", 0) != 0 || l == "e2e session none") continue;
            const std::string name = l.substr(12, l.find(" players ") - 12);
            if (out.empty() || out.back() != name) out.push_back(name);
        }
        return out;
    }
    std::optional<double> number(const std::string& prefix) const {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return std::stod(l.substr(prefix.size()));
        return std::nullopt;
    }
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() / ("vt_e2e_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        const std::string db = (root_ / "server.db").string();
        // The README's server command on a fresh database, with ports the system picks.
        server_ = std::make_unique<Child>(SERVER, std::vector<std::string>{"--db", db, "--http", "127.0.0.1:0", "--udp", "0"});
        const auto http = server_->waitForLine("vortane-server: backend on ", 30.0);
        const auto relay = server_->waitForLine("vortane-server: relay on udp://", 30.0);
        ASSERT_TRUE(http && relay) << server_->output();
        httpUrl_ = *http;
        relayPort_ = relay->substr(relay->rfind(':') + 1);
    }

    void TearDown() override {
        if (HasFailure())
            for (size_t i = 0; i < games_.size(); ++i)
                std::cout << "---- game " << i << " output\n" << games_[i]->output() << "\n";
        games_.clear();
        server_.reset();
        fs::remove_all(root_);
    }

    // Starts a headless game against the server, playing `script`; its own data folder. A windowed game
    // draws through SDL's offscreen driver.
    Child& startGame(const std::string& script, const std::vector<std::string>& extra = {}, bool windowed = false) {
        const fs::path data = root_ / ("game" + std::to_string(games_.size()));
        std::vector<std::string> args{"--server", httpUrl_, "--relay-port", relayPort_, "--data-dir",
                                      data.string(), "--lang", "English", "--script", script};
        if (windowed) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        } else {
            args.insert(args.begin(), "--headless");
        }
        args.insert(args.end(), extra.begin(), extra.end());
        games_.push_back(std::make_unique<Child>(GAME, args));
        return *games_.back();
    }

    // A server setting, changed while the server runs.
    void configure(const std::vector<std::string>& setting) {
        std::vector<std::string> args{"--db", (root_ / "server.db").string(), "config"};
        args.insert(args.end(), setting.begin(), setting.end());
        Child config(SERVER, args);
        ASSERT_EQ(config.wait(30.0), std::optional<int>(0)) << config.output();
    }

    // Waits for a game to end its script; its lines.
    Report finish(Child& game, double seconds = 120.0) {
        const auto code = game.wait(seconds);
        EXPECT_EQ(code, std::optional<int>(0)) << game.output();
        return Report{game.lines()};
    }

    fs::path root_;
    std::unique_ptr<Child> server_;
    std::vector<std::unique_ptr<Child>> games_;
    std::string httpUrl_, relayPort_;
};

// The samples of one storm that a game printed ("local-storm" for its own, "remote-storm" for another
// player's) before the line `untilLine`: time on the machine's monotonic clock, and whether the position
// differs from the sample before.
struct Sample {
    double t;
    bool changed;
};
std::vector<Sample> samples(const Report& r, const std::string& kind, unsigned id, const std::string& untilLine) {
    std::vector<Sample> out;
    double lastX = 0, lastZ = 0;
    const std::string format = "e2e " + kind + " %u pos %lf %lf t %lf";
    for (const auto& l : r.lines) {
        if (!untilLine.empty() && l == untilLine) break;
        unsigned storm = 0;
        double x = 0, z = 0, t = 0;
        if (std::sscanf(l.c_str(), format.c_str(), &storm, &x, &z, &t) != 4 || storm != id) continue;
        out.push_back({t, !out.empty() && (x != lastX || z != lastZ)});
        lastX = x;
        lastZ = z;
    }
    return out;
}

std::set<unsigned> remoteStorms(const Report& r) {
    std::set<unsigned> ids;
    for (const auto& l : r.lines) {
        unsigned id = 0;
        double x, z, t;
        if (std::sscanf(l.c_str(), "e2e remote-storm %u pos %lf %lf t %lf", &id, &x, &z, &t) == 4) ids.insert(id);
    }
    return ids;
}

// Every move the owner made of its storm shows in the observer's copy within a second, while the observer
// is in the match (up to `untilLine`).
void expectSeesOthersMoveWithinASecond(const Report& observer, const std::vector<const Report*>& everyone, size_t others,
                                       const std::string& untilLine) {
    const auto ids = remoteStorms(observer);
    EXPECT_EQ(ids.size(), others);
    for (const unsigned id : ids) {
        const Report* owner = nullptr;
        for (const Report* r : everyone)
            if (!samples(*r, "local-storm", id, "").empty()) owner = r;
        ASSERT_NE(owner, nullptr) << "nobody owns storm " << id;
        const auto seen = samples(observer, "remote-storm", id, untilLine);
        ASSERT_FALSE(seen.empty());
        int checked = 0, missed = 0;
        for (const Sample& move : samples(*owner, "local-storm", id, "")) {
            if (!move.changed || move.t < seen.front().t + 0.5 || move.t + 1.0 > seen.back().t) continue;
            ++checked;
            const bool shown = std::any_of(seen.begin(), seen.end(), [&](const Sample& s) {
                return s.changed && s.t > move.t - 0.1 && s.t <= move.t + 1.0;
            });
            if (!shown) ++missed;
        }
        EXPECT_GE(checked, 3) << "storm " << id << " hardly moved while watched";
        EXPECT_EQ(missed, 0) << "moves of storm " << id << " not seen within a second: " << missed << " of " << checked;
    }
}

void expectExitToTitle(const Report& report) {
    const int exit = report.find("e2e done exit");
    ASSERT_GE(exit, 0);
    EXPECT_GT(report.find("e2e scene game_title", exit), exit);
    EXPECT_FALSE(report.has("e2e popup disconnect shown"));
}

// A fresh server lets the game built with it in: no "Update required", the title menu and a Live match.
TEST_F(EndToEnd, AFreshServerLetsTheGameIntoTheTitleMenuAndALiveMatch) {
    const Report r = finish(startGame("guest;mode live;play;exit;scene game_title;quit"));
    EXPECT_TRUE(r.has("e2e scene game_title"));
    EXPECT_TRUE(r.has("e2e scene game_main"));
    EXPECT_TRUE(r.has("e2e done play"));
}

// The machine's first IPv4 address that is not loopback, as another computer on the LAN would reach it.
std::optional<std::string> lanAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::string> found;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text)) found = text;
    }
    freeifaddrs(list);
    return found;
}

// The README's --lan: a second game reaches the first game's embedded server by the machine's LAN address.
TEST_F(EndToEnd, WithLanTheEmbeddedServerLetsAGameOnTheNetworkIn) {
    const auto address = lanAddress();
    ASSERT_TRUE(address) << "this test needs a network address other than loopback";
    const fs::path hostData = root_ / "host";
    Child host(GAME, {"--headless", "--lan", "--data-dir", hostData.string(), "--lang", "English", "--script", "guest;wait 60;quit"});
    const auto served = host.waitForLine("embedded server: backend http://", 30.0);
    ASSERT_TRUE(served) << host.output();
    const std::string httpPort = served->substr(served->find(':') + 1, served->find(',') - served->find(':') - 1);
    const std::string relayPort = served->substr(served->rfind(':') + 1);
    Child guest(GAME, {"--headless", "--server", "http://" + *address + ":" + httpPort, "--relay-port", relayPort, "--data-dir",
                       (root_ / "guest").string(), "--lang", "English", "--script",
                       "guest;mode live;play;exit;scene game_title;quit"});
    ASSERT_EQ(guest.wait(120.0), std::optional<int>(0)) << guest.output();
    const Report r{guest.lines()};
    EXPECT_TRUE(r.has("e2e scene game_main")) << guest.output();
    EXPECT_TRUE(r.has("e2e done play")) << guest.output();
}

TEST_F(EndToEnd, TwoLivePlayersShareASessionSeeEachOtherMoveAndExitToTheTitle) {
    const std::string script = "guest;mode live;play;autopilot;players 2;moving 1;wait 4;exit;scene game_title;quit";
    Child& a = startGame(script);
    Child& b = startGame(script);
    const Report ra = finish(a), rb = finish(b);
    ASSERT_EQ(ra.sessions().size(), 1u);
    EXPECT_EQ(ra.sessions(), rb.sessions());
    expectSeesOthersMoveWithinASecond(ra, {&ra, &rb}, 1, "e2e done exit");
    expectSeesOthersMoveWithinASecond(rb, {&ra, &rb}, 1, "e2e done exit");
    expectExitToTitle(ra);
    expectExitToTitle(rb);
}

// Three players; then they leave one by one and the last is left with the lonely tip and bots.
TEST_F(EndToEnd, ThreeLivePlayersShareASessionAndTheLastOneLeftGetsBots) {
    const std::string join = "guest;mode live;play;autopilot;players 3;moving 2;measure 5;";
    Child& a = startGame(join + "exit;scene game_title;quit");
    Child& b = startGame(join + "players 2;exit;scene game_title;quit");
    Child& c = startGame(join + "players 1;tip " + std::string(LONELY) + ";wait 3;exit;scene game_title;quit");
    const Report ra = finish(a), rb = finish(b), rc = finish(c);
    ASSERT_EQ(ra.sessions().size(), 1u);
    EXPECT_EQ(ra.sessions(), rb.sessions());
    EXPECT_EQ(ra.sessions(), rc.sessions());
    for (const Report* r : {&ra, &rb, &rc}) {
        expectSeesOthersMoveWithinASecond(*r, {&ra, &rb, &rc}, 2, "e2e done measure 5");
        expectExitToTitle(*r);
        const auto spawned = r->number("e2e local-storm spawned ");
        const auto received = r->number("e2e traffic received ");
        ASSERT_TRUE(spawned && received);
        std::cout << "figure: local storm " << *spawned << " ms after Play; receives " << *received
                  << " bytes/s in a three-player Live session\n";
    }
    // The last one: the lonely tip once alone, and bots come into its world.
    const int tip = rc.find("e2e tip " + std::string(LONELY));
    ASSERT_GE(tip, 0);
    // The bot count it last showed in the match (printed when it changes).
    std::string lastBots;
    for (int i = 0; i < rc.find("e2e done exit"); ++i)
        if (rc.lines[i].rfind("e2e bots ", 0) == 0) lastBots = rc.lines[i];
    EXPECT_FALSE(lastBots.empty() || lastBots == "e2e bots 0") << "no bots after the lonely tip";
    EXPECT_FALSE(ra.has("e2e tip " + std::string(LONELY)));
}

TEST_F(EndToEnd, KillingTheServerShowsTheDisconnectPopupInTheTitleScene) {
    const std::string script = "guest;mode live;play;autopilot;players 2;popup;quit";
    Child& a = startGame(script);
    Child& b = startGame(script);
    ASSERT_TRUE(a.waitForLine("e2e done players 2", 90.0)) << a.output();
    ASSERT_TRUE(b.waitForLine("e2e done players 2", 90.0)) << b.output();
    server_->kill(SIGKILL);
    for (Child* game : {&a, &b}) {
        const Report r = finish(*game);
        const int popup = r.find("e2e popup disconnect shown");
        ASSERT_GE(popup, 0);
        EXPECT_GT(popup, r.find("e2e scene game_title", r.find("e2e done players 2")));
    }
}

// Offline fills the world with bots; Solo is the storm alone.
TEST_F(EndToEnd, OfflineAndSoloStartFromTheMenuAndExitToTheTitle) {
    for (const char* mode : {"offline", "solo"}) {
        SCOPED_TRACE(mode);
        Child& game = startGame(std::string("guest;mode ") + mode + ";play;autopilot;wait 2;exit;scene game_title;quit");
        const Report r = finish(game);
        EXPECT_TRUE(r.has("e2e done play"));
        EXPECT_TRUE(r.has(std::string("e2e scene ") + (std::string(mode) == "solo" ? "game_solo" : "game_main")));
        bool bots = false;
        for (const auto& l : r.lines) bots = bots || (l.rfind("e2e bots ", 0) == 0 && l != "e2e bots 0");
        EXPECT_EQ(bots, std::string(mode) == "offline");
        EXPECT_TRUE(r.has("e2e session offline players 1"));
        EXPECT_TRUE(remoteStorms(r).empty());  // nobody else in a single-player match
        expectExitToTitle(r);
    }
}

TEST_F(EndToEnd, PartyPlayersMeetByRoomNameApartFromLive) {
    const std::string party = "guest;mode party;room Harbour7;play;autopilot;players 2;moving 1;wait 4;exit;scene game_title;quit";
    Child& a = startGame(party);
    Child& b = startGame(party);
    Child& live = startGame("guest;mode live;play;autopilot;wait 9;exit;scene game_title;quit");
    const Report ra = finish(a), rb = finish(b), rl = finish(live);
    ASSERT_EQ(ra.sessions().size(), 1u);
    EXPECT_EQ(ra.sessions(), rb.sessions());
    EXPECT_NE(ra.sessions()[0].find("Harbour7"), std::string::npos) << ra.sessions()[0];
    ASSERT_EQ(rl.sessions().size(), 1u);
    EXPECT_NE(rl.sessions()[0], ra.sessions()[0]);
    expectSeesOthersMoveWithinASecond(ra, {&ra, &rb}, 1, "e2e done exit");
    expectExitToTitle(ra);
}

TEST_F(EndToEnd, ContinueAfterGameOverRejoinsTheSameSession) {
    startGame("guest;mode live;play;autopilot;players 2;wait 400;quit");  // keeps the session up
    // The way to land can be long: the storm grows on the sea first.
    Child& lander = startGame(
        "guest;mode live;play;autopilot;players 2;land;timeout 300;gameover;timeout 30;continue;players 2;wait 1;exit;"
        "scene game_title;quit");
    const Report r = finish(lander, 420.0);
    ASSERT_GE(r.find("e2e done continue"), 0);
    // The same session by name before and after the game over.
    const auto names = r.sessions();
    ASSERT_GE(names.size(), 1u);
    for (const auto& name : names) EXPECT_EQ(name, names[0]);
    // The match's runner went away, and a new one joined the same session again.
    const int left = r.find("e2e session none", r.find("e2e done continue"));
    ASSERT_GE(left, 0);
    int rejoined = -1;
    for (int i = left; i < static_cast<int>(r.lines.size()); ++i)
        if (r.lines[i] == "e2e session " + names[0] + " players 2") rejoined = i;
    EXPECT_GE(rejoined, 0);
    expectExitToTitle(r);
}

// The first line starting with `prefix`, without it; empty when none.
std::string after(const Report& r, const std::string& prefix) {
    for (const auto& l : r.lines)
        if (l.rfind(prefix, 0) == 0) return l.substr(prefix.size());
    return {};
}

// Five players queue for Survivor; the waiting room counts down and restarts the match for all of them.
// One leaves and tries to come back into the locked match; the other four fall one after another and
// are placed and paid; the last one wins; the boards then hold every player's score.
TEST_F(EndToEnd, SurvivorQueuesRestartsPlacesThePlayersAndBouncesALateJoiner) {
    configure({"coin-multiplier", "1"});  // the prizes are multiplied by it
    // The requirement falls from 20 to 5 in 15 + 14 s; everyone is in the room by then.
    const std::vector<std::string> timing{"--survivor-timing", "15,1,5"};
    // Those who stay steer clear of land and stronger storms until their turn.
    // A storm takes a minute or two to reach land and die there, and each waits for the one before.
    const std::string queue = "guest;mode survivor;play;timeout 120;ingame;autopilot;players 5;timeout 420;";
    const std::string fall = "gameover;wait 1;exit;scene game_title;quit";
    Child& a = startGame(queue + "gameover;wait 1;exit;scene game_title;boards;quit", timing);
    a.waitForLine("e2e done play", 60.0);  // the first in the room holds the queue
    Child& e = startGame(queue + "wait 3;exit;scene game_title;rejoin;popup;quit", timing);
    // Each goes onto land in its turn; a storm that falls earlier in a fight takes the place it falls in.
    Child& d = startGame(queue + "turn 4;" + fall, timing);
    Child& c = startGame(queue + "turn 3;" + fall, timing);
    Child& b = startGame(queue + "turn 2;" + fall, timing);
    const Report re = finish(e, 300.0), rd = finish(d, 800.0), rc = finish(c, 800.0), rb = finish(b, 800.0),
                 ra = finish(a, 800.0);

    // The waiting room: waiting, then the countdown with all five.
    ASSERT_FALSE(after(ra, "e2e queue Waiting for more Players: ").empty());
    const std::string countdown = after(ra, "e2e queue Match Starting in: ");
    EXPECT_NE(countdown.find("(5 Players)"), std::string::npos) << countdown;
    // The restart: each left the session and came back into the same one by name.
    for (const Report* r : {&ra, &rb, &rc, &rd, &re}) {
        ASSERT_EQ(r->sessions().size(), 1u);
        EXPECT_EQ(r->sessions(), ra.sessions());
        const int restarted = r->find("e2e session none", r->find("e2e done play"));
        EXPECT_GT(restarted, 0);
        EXPECT_GT(r->find("e2e done ingame"), restarted);
    }
    // The late joiner: into the locked match by name, and straight back to the title with the popup.
    const int rejoin = re.find("e2e done rejoin");
    ASSERT_GE(rejoin, 0);
    EXPECT_GT(re.find("e2e scene game_survivor", rejoin), rejoin);
    EXPECT_GT(re.find("e2e popup disconnect shown", rejoin), rejoin);

    // Places 4, 3, 2 and 1: the title, the prize label, the coins credited and their floating label, one
    // each, given in the order the storms fell (the time of each player's last own-storm sample before its
    // board).
    const struct {
        const char* board;
        const char* label;
    } places[] = {{"Eliminated |  | 0", nullptr},
                  {"3rd Place! | +20 | 40", "e2e label +40 Coins"},
                  {"2nd Place! | +50 | 100", "e2e label +100 Coins"},
                  {"\xF0\x9F\x8F\x86 WINNER! \xF0\x9F\x8F\x86 | +100 | 200", "e2e label +200 Coins"}};
    double fellBefore = 0.0;
    for (const auto& p : places) {
        SCOPED_TRACE(p.board);
        std::vector<const Report*> holders;
        for (const Report* r : {&ra, &rb, &rc, &rd})
            if (r->find(std::string("e2e board ") + p.board) >= 0) holders.push_back(r);
        ASSERT_EQ(holders.size(), 1u);
        const Report& r = *holders[0];
        if (p.label) {
            EXPECT_GE(r.find(p.label), 0);
        }
        double fell = 0.0;
        const int board = r.find(std::string("e2e board ") + p.board);
        for (int i = 0; i < board; ++i) {
            unsigned id = 0;
            double x = 0, z = 0, t = 0;
            if (std::sscanf(r.lines[i].c_str(), "e2e local-storm %u pos %lf %lf t %lf", &id, &x, &z, &t) == 4) fell = t;
        }
        EXPECT_GT(fell, fellBefore) << "placed out of the order they fell in";
        fellBefore = fell;
    }

    // The boards: each player's score as it reported it, and its kills when it has any.
    const std::string scores = after(ra, "e2e boards 2026_score ");
    const std::string kills = after(ra, "e2e boards 2026_kills ");
    for (const Report* r : {&ra, &rb, &rc, &rd}) {
        char uid[128] = {0}, name[128] = {0};
        long long score = -1, killed = -1;
        const std::string me = after(*r, "e2e me ");
        ASSERT_EQ(std::sscanf(me.c_str(), "%127s name %127s score %lld kills %lld", uid, name, &score, &killed), 4) << me;
        // Entries read "rank. name  value", separated by " | ".
        const auto listed = [&](const std::string& column, long long value) {
            const std::string v = "  " + std::to_string(value);
            std::stringstream in(column);
            for (std::string entry; std::getline(in, entry, '|');) {
                entry = entry.substr(entry.find(". ") == std::string::npos ? 0 : entry.find(". ") + 2);
                while (!entry.empty() && entry.back() == ' ') entry.pop_back();
                if (entry == std::string(name) + v || entry == std::string(uid) + v) return true;
            }
            return false;
        };
        // Points still count after the board (a winner's storm goes on breaking things), and each is reported;
        // the board holds the best score the game reported, which is at least the score its board showed.
        long long reported = -1;
        for (const auto& line : r->lines) {
            const size_t at = line.find(") score ");
            if (line.find("[GameServices]") == std::string::npos || at == std::string::npos ||
                line.find(" submitted to 2026_score.") == std::string::npos)
                continue;
            reported = std::max(reported, std::stoll(line.substr(at + 8)));
        }
        EXPECT_GE(reported, score) << me << ": the board's score was not reported";
        EXPECT_TRUE(listed(scores, reported)) << me << " (reported " << reported << ") not in " << scores;
        if (killed > 0) {
            EXPECT_TRUE(listed(kills, killed)) << me << " not in " << kills;
        }
    }
}

// Two players chat in a Live match; then one mutes the other and no longer sees its lines.
TEST_F(EndToEnd, LivePlayersChatAndAMutedPlayersLinesStopShowing) {
    Child& a = startGame("guest;mode live;play;players 2;chat hello from a;heard hello from b;mute;chat muted you;"
                         "wait 6;exit;scene game_title;quit");
    Child& b = startGame("guest;mode live;play;players 2;heard hello from a;chat hello from b;heard muted you;"
                         "chat are you there;heard are you there;wait 1;exit;scene game_title;quit");
    const Report ra = finish(a), rb = finish(b);
    const auto shows = [](const Report& r, const std::string& text) {
        return std::any_of(r.lines.begin(), r.lines.end(), [&](const std::string& l) {
            return l.rfind("e2e chat ", 0) == 0 && l.find(":</color> " + text) != std::string::npos;
        });
    };
    EXPECT_TRUE(shows(ra, "hello from a"));  // the own line at once
    EXPECT_TRUE(shows(ra, "hello from b"));
    EXPECT_TRUE(shows(rb, "hello from a"));
    EXPECT_TRUE(shows(rb, "muted you"));
    EXPECT_TRUE(shows(rb, "are you there"));
    EXPECT_FALSE(shows(ra, "are you there")) << "a muted player's line still showed";
    EXPECT_TRUE(ra.has("e2e muted 1"));
}

// One player uses the skills on the skill pilot's round (sprint, three marks and the line, hide); the
// other, following it, sees the line drawn and the storm hidden and shown again, through the relay.
TEST_F(EndToEnd, AnotherPlayerSeesTheMarkLineAndTheHiddenStorm) {
    Child& a = startGame("guest;mode live;play;players 2;skills;timeout 90;players 1;exit;scene game_title;quit");
    Child& b = startGame("guest;mode live;play;players 2;follow;timeout 90;logged draws a mark line;logged is hidden from this player;"
                         "logged is shown again to this player;exit;scene game_title;quit");
    const Report ra = finish(a, 150.0), rb = finish(b, 150.0);
    ASSERT_EQ(ra.sessions().size(), 1u);
    EXPECT_EQ(ra.sessions(), rb.sessions());
    EXPECT_TRUE(rb.has("e2e done logged is shown again to this player"));
    expectExitToTitle(ra);
    expectExitToTitle(rb);
}

// Three e-mail accounts in one Live match: C blocks A from the player list, A adds B and is refused by C; then
// A leaves, sees B online in the title menu's friends panel and follows B into the same session.
TEST_F(EndToEnd, FriendsAddBlockAndJoinAFriendsSessionFromTheMenu) {
    using Json = nlohmann::json;
    httplib::Client http(httpUrl_);
    std::vector<std::string> uids;
    for (const char* who : {"ann", "bea", "cat"}) {
        const Json credentials{{"email", std::string(who) + "@example.com"}, {"password", "a long enough password"}};
        const auto signedUp = http.Post("/v1/auth/signup", credentials.dump(), "application/json");
        ASSERT_TRUE(signedUp && signedUp->status == 200) << (signedUp ? signedUp->body : "no answer");
        const Json account = Json::parse(signedUp->body);
        uids.push_back(account["uid"]);
        // Each game starts signed in to its account, as after an earlier sign-in.
        const fs::path folder = root_ / ("game" + std::to_string(uids.size() - 1));
        fs::create_directories(folder);
        std::ofstream(folder / "session.json") << Json{{"uid", account["uid"]}, {"email", credentials["email"]},
                                                      {"displayName", ""}, {"anonymous", false},
                                                      {"idToken", account["idToken"]},
                                                      {"refreshToken", account["refreshToken"]}}.dump();
    }
    const std::string &a = uids[0], &b = uids[1], &c = uids[2];
    const auto row = [](const std::string& uid) { return "/MainCanvas/Panel_social/Content/Player_" + uid; };
    const std::string friendRow = "/menu_canvas/Panel_social/Panel_shade/Panel/Panel_friends/Scroll/Content/Friend_" + b;
    const std::string toMatch = "scene game_title;idle;mode live;play;players 3;press /MainCanvas/Button_social;";

    Child& ann = startGame(toMatch + "press " + row(b) + "/Button_addFriend;label " + row(b) + "/Button_addFriend=ADDED;wait 8;" +
                           "press " + row(c) + "/Button_addFriend;label " + row(c) + "/Button_addFriend=BLOCKED YOU;" +
                           "exit;scene game_title;idle;press /menu_canvas/Button_social;label " + friendRow +
                           "/Text_status=ONLINE;press " + friendRow + "/Button_join;scene game_main;players 2;exit;scene game_title;quit");
    Child& bea = startGame(toMatch + "wait 40;exit;scene game_title;quit");
    Child& cat = startGame(toMatch + "press " + row(a) + "/Button_block;label " + row(a) +
                           "/Button_block=BLOCKED;wait 12;exit;scene game_title;quit");
    const Report ra = finish(ann, 180.0), rb = finish(bea, 180.0), rc = finish(cat, 180.0);
    EXPECT_TRUE(rc.has("e2e done label " + row(a) + "/Button_block=BLOCKED"));
    EXPECT_TRUE(ra.has("e2e done label " + row(b) + "/Button_addFriend=ADDED"));
    EXPECT_TRUE(ra.has("e2e done label " + row(c) + "/Button_addFriend=BLOCKED YOU"));
    EXPECT_TRUE(ra.has("e2e done press " + friendRow + "/Button_join"));
    ASSERT_EQ(rb.sessions().size(), 1u);
    EXPECT_EQ(ra.sessions(), rb.sessions()) << "A followed B into B's session";

    // What the server holds: A lists B; C blocks A; A is in nobody's friends.
    const auto publicOf = [&](const std::string& uid, const std::string& token) {
        const auto read = http.Get("/v1/docs/users/" + uid + "/public/data", httplib::Headers{{"Authorization", "Bearer " + token}});
        return read && read->status == 200 ? Json::parse(read->body)["data"] : Json();
    };
    const auto tokenOf = [&](int game) {
        std::ifstream in(root_ / ("game" + std::to_string(game)) / "session.json");
        return Json::parse(in, nullptr, false).value("idToken", "");
    };
    EXPECT_EQ(publicOf(a, tokenOf(0))["friends"], Json::array({b}));
    EXPECT_EQ(publicOf(c, tokenOf(2))["blocks"], Json::array({a}));
}

// Two games on one account buy a skin each at the same moment: the sales are conditional on the profile's
// revision, so whichever writes second reads again, and both purchases and both prices land.
TEST_F(EndToEnd, TwoGamesOnOneAccountBuyAtOnceAndNeitherPurchaseIsLost) {
    using Json = nlohmann::json;
    Child& first = startGame("guest;quit");
    finish(first);
    const fs::path remembered = root_ / "game0" / "session.json";
    std::ifstream in(remembered);
    const Json session = Json::parse(in, nullptr, false);
    ASSERT_TRUE(session.is_object()) << "no remembered sign-in";
    const std::string uid = session["uid"], token = session["idToken"];
    const std::string doc = "/v1/docs/users/" + uid + "/public/data";
    httplib::Client http(httpUrl_);
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    const Json grant{{"mode", "update"}, {"ops", Json::array({{{"op", "set"}, {"field", "coins"}, {"value", 2500}}})}};
    const auto granted = http.Post(doc, auth, grant.dump(), "application/json");
    ASSERT_TRUE(granted && granted->status == 200);

    // Both games start signed in to that account (their own caches and preferences).
    for (const char* folder : {"game1", "game2"}) {
        fs::create_directories(root_ / folder);
        fs::copy_file(remembered, root_ / folder / "session.json");
    }
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count() + 12000;
    const auto buy = [&](int skin) {
        return "scene game_title;idle;wait 1;press /menu_canvas/Panel_rightButtons/Button_shop;wait 1;at " + std::to_string(at) +
               ";press /menu_canvas/Panel_shop/Panel/Panel_skins/Skin_" + std::to_string(skin) + ";idle;coins;quit";
    };
    Child& a = startGame(buy(3));
    Child& b = startGame(buy(5));
    const Report ra = finish(a), rb = finish(b);
    EXPECT_TRUE(ra.has("e2e done press /menu_canvas/Panel_shop/Panel/Panel_skins/Skin_3"));
    EXPECT_TRUE(rb.has("e2e done press /menu_canvas/Panel_shop/Panel/Panel_skins/Skin_5"));

    const auto read = http.Get(doc, auth);
    ASSERT_TRUE(read && read->status == 200);
    const Json data = Json::parse(read->body)["data"];
    // The start, each game's first daily reward (100), minus both prices (1000 each).
    EXPECT_EQ(data["coins"], 2500 + 100 + 100 - 1000 - 1000) << data.dump();
    ASSERT_EQ(data["skins"].size(), 20u);
    EXPECT_EQ(data["skins"][3], 1);
    EXPECT_EQ(data["skins"][5], 1);
    const bool raced = a.output().find("reading it again") != std::string::npos || b.output().find("reading it again") != std::string::npos;
    std::cout << "figure: the two sales " << (raced ? "met a conflict and read again" : "did not overlap this run") << "\n";
}

// A new player's first run, in the window from a fresh data folder: the title tutorial's hint, a Solo
// match through its tutorial (coins, then 200 mph, then its reward), the daily reward back in the title
// menu, the test advert, and a skin and a symbol bought in the shop. The server's profile ends with what
// the game showed. Screenshots of each stop go to build/screenshots/firstrun for a look.
TEST_F(EndToEnd, ANewPlayersFirstRunThroughBothTutorialsTheDailyRewardAnAdvertAndTheShop) {
    const fs::path shots = fs::path(VT_BINARY_DIR) / "screenshots" / "firstrun";
    fs::create_directories(shots);
    const std::string menu = "/menu_canvas", shop = menu + "/Panel_shop/Panel";
    const auto shot = [&](const std::string& name) { return "shot " + (shots / name).string(); };
    const std::vector<std::string> steps = {
        "guest", shot("title_tutorial_step.png"),
        "mode solo", "play", "tutorial", "timeout 300", "collect 60", "coins", shot("solo_coin_step.png"),
        // Growing to 200 mph takes the autopilot two to five minutes.
        "timeout 420", "autopilot", "shown /MainCanvas/Panel_soloTutorial/Text_final", "coins", shot("solo_tutorial_done.png"),
        "exit", "scene game_title", "shown " + menu + "/Panel_dailyLogin", "coins", shot("daily_reward.png"),
        "press " + menu + "/Panel_dailyLogin/Panel/Button_close",
        "press " + menu + "/Panel_rightButtons/Button_advert", "shown /TestAdvert", shot("test_advert.png"), "wait 6", "coins",
        "press " + menu + "/Panel_rightButtons/Button_shop", "wait 1", shot("shop.png"),
        "press " + shop + "/Panel_skins/Skin_1", "idle", "coins", shot("skin_purchase.png"),
        "press " + shop + "/Panel_symbols/Symbol_1", "idle", "coins",
        "press " + shop + "/Button_close", "wait 1", shot("title_final_tutorial.png"), "quit"};
    std::string script;
    for (const auto& step : steps) script += step + ";";
    const Report r = finish(startGame(script, {}, true), 780.0);

    std::vector<int> coins;
    for (const auto& l : r.lines)
        if (l.rfind("e2e coins ", 0) == 0) coins.push_back(std::stoi(l.substr(10)));
    ASSERT_EQ(coins.size(), 6u) << "a stop was not reached";
    EXPECT_GE(coins[0], 50 + 60);
    // The autopilot may pick up a coin on its way to 200 mph; the reward itself is the game's own line.
    EXPECT_TRUE(r.has("[info] [Tutorial] Solo tutorial paid 1000 coins")) << "the Solo tutorial's 500, doubled";
    EXPECT_GE(coins[1] - coins[0], 1000);
    EXPECT_EQ(coins[2] - coins[1], 100) << "the first daily reward";
    EXPECT_EQ(coins[3] - coins[2], 100) << "the advert watched to the end";
    EXPECT_EQ(coins[4] - coins[3], -1000) << "the skin";
    EXPECT_EQ(coins[5] - coins[4], -300) << "the symbol";
    for (const char* name : {"title_tutorial_step.png", "solo_coin_step.png", "solo_tutorial_done.png", "daily_reward.png",
                             "test_advert.png", "shop.png", "skin_purchase.png", "title_final_tutorial.png"})
        EXPECT_GT(fs::exists(shots / name) ? fs::file_size(shots / name) : 0u, 10000u) << name;

    // The server holds what the game showed: the balance, the skin and the symbol.
    std::ifstream in(root_ / "game0" / "session.json");
    const nlohmann::json session = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(session.is_object()) << "no remembered sign-in";
    httplib::Client http(httpUrl_);
    const std::string uid = session["uid"];
    const httplib::Headers auth{{"Authorization", "Bearer " + session["idToken"].get<std::string>()}};
    const auto read = http.Get("/v1/docs/users/" + uid + "/public/data", auth);
    ASSERT_TRUE(read && read->status == 200);
    const nlohmann::json data = nlohmann::json::parse(read->body)["data"];
    EXPECT_EQ(data["coins"], coins.back()) << data.dump();
    EXPECT_EQ(data["skins"][1], 1) << data.dump();
    EXPECT_EQ(data["symbols"][1], 1) << data.dump();
}

}  // namespace
