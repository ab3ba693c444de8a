// The real vortane-server binary as a child process: operator commands, serving, clean stop and a kill.
#include "test_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

// posix_spawn() takes the environment as an argument, and POSIX leaves the declaration of this
// variable to the program; passing it on gives the child the test's own environment.
extern char** environ;

using namespace vt::backend::test;

namespace {

const std::string SERVER = std::string(VT_BINARY_DIR) + "/vortane-server";

// Owns one server process and the read end of the pipe behind its stdout. pid_ is positive from
// the spawn until wait() reaps the child, and the destructor goes by that, so a test that leaves
// early on a failed assertion still ends its server.
class Child {
public:
    explicit Child(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only stdout goes into the pipe; stderr stays the test's own, so what the child writes
        // there shows in the test output.
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        std::vector<std::string> all{SERVER};
        all.insert(all.end(), args.begin(), args.end());
        // argv points into the strings of `all`, so the pointers are taken after the last insert;
        // a later growth of the vector would leave them dangling.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, SERVER.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("spawn " + SERVER);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write end, or read() in waitForLine() would never report the
        // end of the stream once the child is gone.
        close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    // Reads stdout until a line holds `needle`; gives the rest of that line after it, or nothing when the
    // child ends or the timeout passes first.
    std::optional<std::string> waitForLine(const std::string& needle, int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            size_t eol;
            // Whole lines already buffered are searched before more is read, since one read can
            // bring several. Lines without the needle are dropped and those after a match stay for
            // the next call, so callers must ask for lines in the order the server prints them.
            while ((eol = buffer_.find('\n')) != std::string::npos) {
                line_ = buffer_.substr(0, eol);
                buffer_.erase(0, eol + 1);
                const size_t at = line_.find(needle);
                if (at != std::string::npos) return line_.substr(at + needle.size());
            }
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char chunk[1024];
                const ssize_t n = read(out_, chunk, sizeof chunk);
                if (n <= 0) return std::nullopt;
                buffer_.append(chunk, static_cast<size_t>(n));
            }
        }
        return std::nullopt;
    }

    int port() {
        const auto rest = waitForLine("backend on http://127.0.0.1:");
        return rest && !rest->empty() && std::isdigit(static_cast<unsigned char>((*rest)[0])) ? std::stoi(*rest) : -1;
    }

    void signal(int sig) { kill(pid_, sig); }

    // The exit status, or -1 when it has not ended within the timeout.
    int wait(int timeoutMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // A reaped pid may be given to another process, so it is forgotten here and the
                // destructor leaves it alone.
                pid_ = -1;
                // A death by signal is told apart from an exit the way shells do it: SIGKILL is 9,
                // so a killed child gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_, line_;
};

// HTTP port 0 lets the system pick a free port, which Child::port() then reads from the output.
// The database path depends on the directory alone, so a second server in the same directory opens
// the same data.
std::vector<std::string> serveArgs(const TempDir& dir, const fs::path& config) {
    return {"--db", (dir.path / "s.db").string(), "--http", "127.0.0.1:0", "--udp", "0", "--config", config.string()};
}

fs::path writeConfig(const TempDir& dir) {
    const fs::path config = dir.path / "config.json";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // child opens it.
    std::ofstream(config) << Json{{"argonOpsLimit", 1}, {"argonMemLimit", 8192}, {"outboxDir", (dir.path / "mail").string()}}.dump();
    return config;
}

}  // namespace

TEST(BackendProcess, OperatorCommandsThenServeAndStopOnSigterm) {
    TempDir dir;
    const fs::path config = writeConfig(dir);
    const std::string db = (dir.path / "s.db").string();
    const auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> all{"--db", db, "--config", config.string()};
        all.insert(all.end(), args.begin(), args.end());
        Child child(all);
        return child.wait();
    };
    EXPECT_EQ(run({"config", "versions", "2.4.0", "2.5.0"}), 0);
    EXPECT_EQ(run({"config", "maintenance", "off"}), 0);
    EXPECT_EQ(run({"config", "coin-multiplier", "2"}), 0);
    EXPECT_EQ(run({"config", "lobby-id", "lanparty"}), 0);
    EXPECT_NE(run({"config", "lobby-id", "../x"}), 0);
    EXPECT_NE(run({"config", "maintenance", "maybe"}), 0);
    const fs::path exportFile = dir.path / "old.json";
    std::ofstream(exportFile) << R"({"Users":{"oldie:pw1":{"data":"[c]7/[s]1/"}}})";
    EXPECT_EQ(run({"legacy", "import", exportFile.string()}), 0);

    Child server(serveArgs(dir, config));
    const int port = server.port();
    ASSERT_GT(port, 0);
    Client c(port);
    const auto v = c.get("/v1/app/version");
    ASSERT_EQ(v.status, 200);
    EXPECT_EQ(v.body["data"], Json({{"versionNumbers", {"2.4.0", "2.5.0"}}, {"downForMaintenance", false}, {"coinMultiplier", 2}}));
    EXPECT_EQ(c.post("/v1/functions/getPhData", Json::object()).body["data"]["id"], "lanparty");
    EXPECT_EQ(c.post("/v1/legacy/signin", {{"userName", "oldie"}, {"password", "pw1"}}).body["saveText"], "[c]7/[s]1/");
    const Json s = c.anonymous();
    EXPECT_EQ(c.read(publicDoc(s["uid"]), s["idToken"]).status, 200);
    // Operator changes reach a running server at once.
    EXPECT_EQ(run({"config", "lobby-id", "evening"}), 0);
    EXPECT_EQ(c.post("/v1/functions/getPhData", Json::object()).body["data"]["id"], "evening");

    server.signal(SIGTERM);
    EXPECT_TRUE(server.waitForLine("stopping").has_value());
    // Status 0 means the server handled the signal; dying from SIGTERM would give 128 + 15 = 143.
    EXPECT_EQ(server.wait(), 0);
}

TEST(BackendProcess, AcknowledgedWritesSurviveAKill) {
    TempDir dir;
    const fs::path config = writeConfig(dir);
    auto server = std::make_unique<Child>(serveArgs(dir, config));
    const int port = server->port();
    ASSERT_GT(port, 0);

    constexpr int WRITERS = 4;
    struct Writer {
        std::string uid, token;
        std::vector<int> acked;
    };
    // Sized once, because each thread keeps a reference to its own element; acked has one writer
    // and is read only after the join.
    std::vector<Writer> writers(WRITERS);
    {
        Client c(port);
        for (auto& w : writers) {
            const Json s = c.anonymous();
            w.uid = s["uid"];
            w.token = s["idToken"];
        }
    }
    std::atomic<int> total{0};
    std::vector<std::thread> threads;
    for (auto& w : writers)
        threads.emplace_back([&w, &total, port] {
            Client c(port);
            for (int i = 0;; ++i) {
                const std::string number = std::to_string(i);
                // Each write adds a value of its own, w0, w1 and so on, so every acknowledged
                // number can be looked up after the restart.
                const auto a = c.update(privateDoc(w.uid),
                                        Json::array({{{"op", "union"}, {"field", "uuids"}, {"value", {"w" + number}}}}),
                                        w.token);
                if (a.status != 200) return;  // the server is gone
                w.acked.push_back(i);
                ++total;
            }
        });
    ASSERT_TRUE(waitFor([&] { return total.load() >= 400; }));
    server->signal(SIGKILL);
    for (auto& t : threads) t.join();
    EXPECT_EQ(server->wait(), 128 + SIGKILL);

    server = std::make_unique<Child>(serveArgs(dir, config));
    const int again = server->port();
    ASSERT_GT(again, 0);
    Client c(again);
    for (const auto& w : writers) {
        const auto a = c.read(privateDoc(w.uid), w.token);  // the key pair came back from the file too
        ASSERT_EQ(a.status, 200);
        std::set<std::string> stored;
        for (const auto& id : a.body["data"]["uuids"]) stored.insert(id.get<std::string>());
        ASSERT_FALSE(w.acked.empty());
        for (int i : w.acked) {
            const std::string number = std::to_string(i);
            EXPECT_TRUE(stored.count("w" + number)) << "lost acknowledged write " << i;
        }
        // With 0 to 99 acknowledged, 101 stored values are still right: the server may have saved
        // w100 before its answer could leave.
        EXPECT_LE(stored.size(), w.acked.size() + 1);  // at most the one in flight at the kill
    }
}

TEST(BackendProcess, SigintStopsCleanlyAndABusyPortIsAnError) {
    TempDir dir;
    const fs::path config = writeConfig(dir);
    Child server(serveArgs(dir, config));
    const int port = server.port();
    ASSERT_GT(port, 0);
    // The second server gets a database of its own, so the clash is over the port and not over the
    // data.
    Child second({"--db", (dir.path / "t.db").string(), "--http", "127.0.0.1:" + std::to_string(port), "--config",
                  config.string()});
    EXPECT_EQ(second.wait(), 1);
    server.signal(SIGINT);
    EXPECT_EQ(server.wait(), 0);
}
