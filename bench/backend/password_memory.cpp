// Peak memory of the backend under 200 parallel password sign-ins with the production Argon2id cost
// (64 MiB each). The per-address attempt limit is off here, as if the sign-ins came from many players.
//   password_memory [--parallel N] [--budget-mib M]
#include "server/backend/backend.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The process's resident peak so far (VmHWM), in MiB.
double peakMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int parallel = 200;
    long budgetMiB = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--parallel" && i + 1 < argc) parallel = std::atoi(argv[++i]);
        else if (a == "--budget-mib" && i + 1 < argc) budgetMiB = std::atol(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--parallel N] [--budget-mib M]\n", argv[0]);
            return 2;
        }
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-bench-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    vt::backend::Settings settings;
    settings.dbPath = (dir / "bench.db").string();
    settings.signInAttemptsPerClient = 0;
    settings.connectionsPerClient = 0;
    settings.httpThreads = std::max(settings.httpThreads, parallel);
    if (budgetMiB > 0) settings.passwordHashMemoryBytes = static_cast<size_t>(budgetMiB) * 1024 * 1024;
    settings.log = [](const std::string&) {};
    std::string error;
    auto backend = vt::backend::Backend::open(settings, error);
    if (!backend) {
        std::fprintf(stderr, "open failed: %s\n", error.c_str());
        return 1;
    }
    const int port = backend->start("127.0.0.1", 0);
    std::printf("Argon2id %zu MiB per hash, budget %zu MiB, %d workers\n", settings.argonMemLimit >> 20,
                settings.passwordHashMemoryBytes >> 20, settings.httpThreads);

    // One account per sign-in, so the per-account limit does not stop them either.
    const auto body = [](int i) {
        const std::string number = std::to_string(i);
        return nlohmann::json{{"email", "p" + number + "@example.com"}, {"password", "secret123"}}.dump();
    };
    {
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                httplib::Client c("127.0.0.1", port);
                c.set_read_timeout(60);
                for (int i = next++; i < parallel; i = next++) {
                    // A busy answer is tried again: the accounts must all exist.
                    while (true) {
                        const auto r = c.Post("/v1/auth/signup", body(i), "application/json");
                        if (r && r->status != 503) break;
                    }
                }
            });
        for (auto& t : threads) t.join();
    }
    const double before = peakMiB();

    std::atomic<int> ok{0}, busy{0}, failed{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < parallel; ++i)
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(120);
            while (!go) std::this_thread::yield();
            const auto r = c.Post("/v1/auth/signin", body(i), "application/json");
            if (r && r->status == 200) ++ok;
            else if (r && r->status == 503) ++busy;
            else ++failed;
        });
    go = true;
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d parallel password sign-ins in %.2f s: %d signed in, %d told busy (503), %d failed\n", parallel,
                seconds, ok.load(), busy.load(), failed.load());
    std::printf("peak resident memory: %.0f MiB before the sign-ins, %.0f MiB after\n", before, peakMiB());
    backend->stop();
    std::filesystem::remove_all(dir);
    return 0;
}
