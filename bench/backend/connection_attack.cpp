// Connection attack on the backend: while one loopback address (127.0.0.2) holds 2,000 idle sockets,
// 64 slow-header sockets and 300 busy keep-alive clients, honest clients on 127.0.0.1 keep asking; prints
// their latency quiet and under attack. Before the attack it posts a 100,000-deep body and checks that
// the server still answers. The attacker runs in a child process at the lowest priority, as if on
// another machine: the server's work for it counts, the attacker's own CPU does not.
//   connection_attack [--seconds S] [--idle N] [--slow N] [--busy N]
#include "server/backend/backend.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

int port = 0;
std::atomic<bool> attacking{true};

// A connection from `from` to the server; non-blocking when asked (then it may still be connecting).
int connectFrom(const char* from, bool nonBlocking) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sockets that send nothing (idle) or a header byte now and then (slow); whatever the server closes is
// opened again at once.
void holdSockets(int count, bool slow, std::atomic<uint64_t>& reopened) {
    std::vector<int> fds(static_cast<size_t>(count), -1);
    const std::string head = "GET /v1/app/version HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    std::vector<size_t> sent(fds.size(), 0);
    auto lastDrip = Clock::now();
    while (attacking) {
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i] < 0) {
                fds[i] = connectFrom("127.0.0.2", true);
                sent[i] = 0;
            }
        std::vector<pollfd> polls;
        for (int fd : fds) polls.push_back({fd, POLLIN, 0});
        ::poll(polls.data(), polls.size(), 50);
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[512];
            if (::recv(fds[i], buf, sizeof buf, MSG_DONTWAIT) > 0 && !(polls[i].revents & (POLLHUP | POLLERR))) continue;
            ::close(fds[i]);
            fds[i] = -1;
            ++reopened;
        }
        if (slow && Clock::now() - lastDrip > std::chrono::milliseconds(200)) {
            lastDrip = Clock::now();
            for (size_t i = 0; i < fds.size(); ++i) {
                if (fds[i] < 0) continue;
                const char byte = sent[i] < head.size() ? head[sent[i]] : 'a';
                if (::send(fds[i], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) ++sent[i];
            }
        }
    }
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
}

// Reads one answer with a Content-Length; false when the connection failed or closed.
bool readAnswer(int fd, std::string& pending) {
    while (true) {
        const size_t headEnd = pending.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            const size_t at = pending.find("Content-Length: ");
            const size_t length = at < headEnd ? std::strtoul(pending.c_str() + at + 16, nullptr, 10) : 0;
            if (pending.size() >= headEnd + 4 + length) {
                const bool close = pending.find("Connection: close") < headEnd;
                pending.erase(0, headEnd + 4 + length);
                return !close;
            }
        }
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        pending.append(buf, static_cast<size_t>(n));
    }
}

// A keep-alive client asking as fast as it is answered, reconnecting whenever it is closed or refused.
void busyClient(std::atomic<uint64_t>& answered, std::atomic<uint64_t>& reconnects) {
    const std::string request = "GET /v1/app/version HTTP/1.1\r\nHost: x\r\n\r\n";
    while (attacking) {
        const int fd = connectFrom("127.0.0.2", false);
        if (fd < 0) continue;
        timeval tv{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string pending;
        while (attacking && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0 && readAnswer(fd, pending))
            ++answered;
        ::close(fd);
        ++reconnects;
    }
}

// The attack until the parent closes `stop`; then prints what the attacker saw.
void attackUntilClosed(int stop, int idle, int slow, int busy) {
    ::setpriority(PRIO_PROCESS, 0, 19);
    std::atomic<uint64_t> idleReopened{0}, slowReopened{0}, busyAnswered{0}, busyReconnects{0};
    std::vector<std::thread> attack;
    attack.reserve(static_cast<size_t>(busy) + 2);
    attack.emplace_back([&] { holdSockets(idle, false, idleReopened); });
    attack.emplace_back([&] { holdSockets(slow, true, slowReopened); });
    for (int i = 0; i < busy; ++i) attack.emplace_back([&] { busyClient(busyAnswered, busyReconnects); });
    char byte;
    while (::read(stop, &byte, 1) > 0) {
    }
    attacking = false;
    for (auto& t : attack) t.join();
    std::printf("attacker: idle sockets closed or refused %llu, slow ones %llu; busy clients answered %llu, "
                "reconnected %llu\n",
                static_cast<unsigned long long>(idleReopened.load()), static_cast<unsigned long long>(slowReopened.load()),
                static_cast<unsigned long long>(busyAnswered.load()),
                static_cast<unsigned long long>(busyReconnects.load()));
    std::fflush(stdout);
}

struct Latency {
    std::vector<double> ms;
    int failed = 0;
    double at(double q) const {
        if (ms.empty()) return 0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[std::min(s.size() - 1, static_cast<size_t>(q * static_cast<double>(s.size())))];
    }
};

// Honest players: each thread asks every 20 ms, every other request on a new connection.
Latency honest(double seconds, const std::string& uid, const std::string& token) {
    Latency all;
    std::mutex m;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            Latency mine;
            httplib::Client kept("127.0.0.1", port);
            kept.set_keep_alive(true);
            const httplib::Headers auth{{"Authorization", "Bearer " + token}};
            const auto end = Clock::now() + std::chrono::duration<double>(seconds);
            for (int i = 0; Clock::now() < end; ++i) {
                const auto t0 = Clock::now();
                httplib::Client fresh("127.0.0.1", port);
                httplib::Client& c = (i + t) % 2 ? kept : fresh;
                c.set_connection_timeout(30);
                c.set_read_timeout(30);
                const auto r = i % 2 ? c.Get("/v1/app/version") : c.Get(("/v1/docs/users/" + uid + "/public/data").c_str(), auth);
                mine.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (!r || r->status != 200) ++mine.failed;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            std::lock_guard lock(m);
            all.ms.insert(all.ms.end(), mine.ms.begin(), mine.ms.end());
            all.failed += mine.failed;
        });
    for (auto& th : threads) th.join();
    return all;
}

void print(const char* phase, const Latency& l) {
    std::printf("%-28s requests %6zu  failed %4d  p50 %7.2f ms  p99 %7.2f ms  max %8.2f ms\n", phase, l.ms.size(),
                l.failed, l.at(0.5), l.at(0.99), l.at(1.0));
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    int idle = 2000, slow = 64, busy = 300;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--idle" && i + 1 < argc) idle = std::atoi(argv[++i]);
        else if (a == "--slow" && i + 1 < argc) slow = std::atoi(argv[++i]);
        else if (a == "--busy" && i + 1 < argc) busy = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--idle N] [--slow N] [--busy N]\n", argv[0]);
            return 2;
        }
    }
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    std::string pattern = (std::filesystem::temp_directory_path() / "vt-bench-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    vt::backend::Settings settings;  // the server's own limits, as vortane-server runs them
    settings.dbPath = (dir / "bench.db").string();
    settings.argonOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
    settings.argonMemLimit = crypto_pwhash_MEMLIMIT_MIN;
    settings.log = [](const std::string&) {};
    std::string error;
    auto backend = vt::backend::Backend::open(settings, error);
    if (!backend) {
        std::fprintf(stderr, "open failed: %s\n", error.c_str());
        return 1;
    }
    port = backend->start("127.0.0.1", 0);
    std::printf("backend on 127.0.0.1:%d: %d workers, %d connections per address, head deadline %d ms\n", port,
                settings.httpThreads, settings.connectionsPerClient, settings.requestHeadMillis);

    httplib::Client c("127.0.0.1", port);
    const auto signup = c.Post("/v1/auth/anonymous", "{}", "application/json");
    if (!signup || signup->status != 200) {
        std::fprintf(stderr, "sign-up failed\n");
        return 1;
    }
    const Json session = Json::parse(signup->body);
    const std::string uid = session["uid"], token = session["idToken"];

    const std::string deep = R"({"mode":"update","ops":[{"op":"set","field":"presence","value":)" +
                             std::string(100000, '[') + std::string(100000, ']') + "}]}";
    const auto nested = c.Post(("/v1/docs/users/" + uid + "/public/data").c_str(),
                               {{"Authorization", "Bearer " + token}}, deep, "application/json");
    const auto after = c.Get("/v1/app/version");
    std::printf("100,000-deep body: answered %d, server %s\n", nested ? nested->status : 0,
                after && after->status == 200 ? "still serving" : "DOWN");

    print("quiet", honest(seconds / 2, uid, token));

    int stop[2];
    if (::pipe(stop) != 0) return 1;
    std::fflush(stdout);
    const pid_t attacker = ::fork();
    if (attacker == 0) {
        ::close(stop[1]);
        attackUntilClosed(stop[0], idle, slow, busy);
        std::_Exit(0);
    }
    ::close(stop[0]);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // let the attack settle in
    const Latency under = honest(seconds, uid, token);
    ::close(stop[1]);
    ::waitpid(attacker, nullptr, 0);
    char label[96];
    std::snprintf(label, sizeof label, "under attack (%d+%d+%d)", idle, slow, busy);
    print(label, under);
    std::printf("honest p99 under attack %.2f ms (goal: under 100 ms)\n", under.at(0.99));
    backend->stop();
    std::filesystem::remove_all(dir);
    return 0;
}
