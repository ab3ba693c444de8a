// Load driver for the backend: an in-process server on loopback with a SQLite file in a temp dir, driven
// over real HTTP by concurrent keep-alive clients. Prints requests per second and latency per phase.
//   backend_load [--clients N] [--seconds S] [--docs D] [--sync-full]
#include "server/backend/backend.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Starts the backend in this process and loads it over loopback in three timed phases: anonymous
// sign-ups, increments that all hit one document, and increments spread over many documents. The
// sign-up phase fills a list of uid and token pairs that both update phases read without a lock,
// so it must have finished before they start. Each phase goes through drive, which merges the
// results of its threads into one Figures, and print turns that into a rate and percentiles. The
// database lives in a fresh temp directory that is deleted once the backend has stopped.
struct Figures {
    uint64_t ok = 0, failed = 0;
    double seconds = 0;
    std::vector<double> latenciesMs;
};

// Runs `request` on `clients` threads for `seconds`; each thread has its own connection.
Figures drive(int port, int clients, double seconds, const std::function<bool(httplib::Client&, int, uint64_t)>& request) {
    Figures f;
    std::mutex m;
    // Holds the threads back until all of them exist, so they begin together. The deadline already
    // counts from before their creation, so the loaded span is a little shorter than `seconds`;
    // the rate uses the span measured below instead.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    for (int t = 0; t < clients; ++t)
        threads.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            // Counts and latencies stay local until the loop ends, so threads do not contend for
            // the lock while requests are being timed.
            uint64_t ok = 0, failed = 0;
            std::vector<double> lat;
            while (!go) std::this_thread::yield();
            // The deadline is checked only between requests, so one that is under way at the end
            // still completes and is counted.
            for (uint64_t i = 0; Clock::now() < end; ++i) {
                const auto t0 = Clock::now();
                const bool good = request(c, t, i);
                lat.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                (good ? ok : failed)++;
            }
            std::lock_guard lock(m);
            f.ok += ok;
            f.failed += failed;
            f.latenciesMs.insert(f.latenciesMs.end(), lat.begin(), lat.end());
        });
    const auto t0 = Clock::now();
    go = true;
    for (auto& t : threads) t.join();
    // Runs from the release to the last join and so includes requests that finish after the
    // deadline.
    f.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return f;
}

// Takes the figures by value because it sorts them. The rate counts successful requests only,
// while the percentiles cover failed ones too.
void print(const char* name, Figures f, int clients) {
    std::sort(f.latenciesMs.begin(), f.latenciesMs.end());
    // Picks the sample at p * (n - 1), rounded down: with 1000 samples, p99 is index 989. With no
    // samples it gives 0, which also keeps the index from underflowing.
    const auto pct = [&](double p) {
        return f.latenciesMs.empty() ? 0.0 : f.latenciesMs[static_cast<size_t>(p * (f.latenciesMs.size() - 1))];
    };
    std::printf("%-44s %10.0f /s   (%llu ok, %llu failed, %d clients, %.1f s; latency p50 %.2f ms, p99 %.2f ms)\n", name,
                f.ok / f.seconds, static_cast<unsigned long long>(f.ok), static_cast<unsigned long long>(f.failed),
                clients, f.seconds, pct(0.5), pct(0.99));
}

std::mutex failureMutex;
int failuresShown = 0;

// Prints at most five failures in the whole run, since the counter is not reset between phases.
// The lock covers the counter and the output. Without an answer the result holds no response, so
// only its error may be read.
void noteFailure(const httplib::Result& r) {
    std::lock_guard lock(failureMutex);
    if (failuresShown++ >= 5) return;
    if (!r) std::fprintf(stderr, "  failure: no answer (%s)\n", httplib::to_string(r.error()).c_str());
    else std::fprintf(stderr, "  failure: status %d %s\n", r->status, r->body.c_str());
}

httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

}  // namespace

int main(int argc, char** argv) {
    int clients = 16;
    double seconds = 3;
    size_t docs = 1000;
    bool syncFull = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--clients" && i + 1 < argc) clients = std::max(1, std::atoi(argv[++i]));
        else if (a == "--seconds" && i + 1 < argc) seconds = std::max(0.5, std::atof(argv[++i]));
        else if (a == "--docs" && i + 1 < argc) docs = static_cast<size_t>(std::max(1, std::atoi(argv[++i])));
        else if (a == "--sync-full") syncFull = true;
        else {
            std::fprintf(stderr, "usage: %s [--clients N] [--seconds S] [--docs D] [--sync-full]\n", argv[0]);
            return 2;
        }
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "vt-bench-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    vt::backend::Settings settings;
    settings.dbPath = (dir / "bench.db").string();
    settings.synchronousFull = syncFull;
    settings.httpThreads = std::max(32, clients * 2);
    settings.connectionsPerClient = 0;  // every client of this driver comes from 127.0.0.1
    settings.log = [](const std::string&) {};
    std::string error;
    auto backend = vt::backend::Backend::open(settings, error);
    if (!backend) {
        std::fprintf(stderr, "open failed: %s\n", error.c_str());
        return 1;
    }
    const int port = backend->start("127.0.0.1", 0);
    std::printf("backend on 127.0.0.1:%d, SQLite WAL synchronous=%s, %s\n", port, syncFull ? "FULL" : "NORMAL",
                settings.dbPath.c_str());

    // Anonymous sign-ups; the first `docs` accounts are kept for the update phases.
    std::mutex accountsMutex;
    std::vector<std::pair<std::string, std::string>> accounts;  // uid, token
    const Figures signups = drive(port, clients, seconds, [&](httplib::Client& c, int, uint64_t) {
        auto r = c.Post("/v1/auth/anonymous", "{}", "application/json");
        if (!r || r->status != 200) {
            noteFailure(r);
            return false;
        }
        std::lock_guard lock(accountsMutex);
        if (accounts.size() < docs) {
            const Json s = Json::parse(r->body);
            accounts.emplace_back(s["uid"], s["idToken"]);
        }
        return true;
    });
    print("anonymous sign-ups", signups, clients);
    if (accounts.size() < docs) {
        std::fprintf(stderr, "only %zu accounts made\n", accounts.size());
        return 1;
    }

    const std::string inc = R"({"mode":"update","ops":[{"op":"inc","field":"coins","value":1}]})";
    const auto update = [&](httplib::Client& c, size_t account) {
        const auto& [uid, token] = accounts[account];
        auto r = c.Post(("/v1/docs/users/" + uid + "/public/data").c_str(), bearer(token), inc, "application/json");
        if (!r || r->status != 200) noteFailure(r);
        return r && r->status == 200;
    };

    const Figures hot = drive(port, clients, seconds, [&](httplib::Client& c, int, uint64_t) { return update(c, 0); });
    print("increments on one document", hot, clients);
    {
        // The hot document must hold exactly the acknowledged increments.
        httplib::Client c("127.0.0.1", port);
        auto r = c.Get(("/v1/docs/users/" + accounts[0].first + "/public/data").c_str(), bearer(accounts[0].second));
        const long long coins = r ? Json::parse(r->body)["data"]["coins"].get<long long>() : -1;
        std::printf("  check: %lld coins after %llu acknowledged increments\n", coins,
                    static_cast<unsigned long long>(hot.ok));
    }

    const Figures spread = drive(port, clients, seconds, [&](httplib::Client& c, int t, uint64_t i) {
        return update(c, (static_cast<size_t>(t) + i * static_cast<size_t>(clients)) % docs);
    });
    char name[64];
    std::snprintf(name, sizeof name, "updates spread over %zu documents", docs);
    print(name, spread, clients);

    backend->stop();
    backend.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
