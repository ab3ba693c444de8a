// Slot exhaustion: one address (127.0.0.2) opens more links than the relay has slots, never joins a lobby and
// reopens every link the relay lets go. Meanwhile honest players on 127.0.0.1 connect and join one after another;
// prints how long each join took (connect to "lobby joined") and how many slots the attacker held.
//
//   relay_slot_attack [--attackers 1030] [--joins 20] [--slots 1024]
#include "relay_bench.h"
#include "server/relay/relay_attackers.h"
#include "server/relay/relay_server.h"

#include <cstdio>
#include <ctime>
#include <string>

using namespace vt::relay;
using namespace vt::relay::bench;

int main(int argc, char** argv) {
    size_t attackers = 1030;
    int joins = 20;
    size_t slots = 1024;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const int value = std::max(1, std::atoi(argv[i + 1]));
        if (flag == "--attackers") attackers = static_cast<size_t>(value);
        else if (flag == "--joins") joins = value;
        else if (flag == "--slots") slots = static_cast<size_t>(value);
        else {
            std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
            return 2;
        }
    }

    const auto keys = vt::token::generateKeyPair();
    RelayConfig config;
    config.publicKey = keys.publicKey;
    config.maxPeers = slots;
    RelayServer relay(config);
    std::string error;
    if (!relay.start(&error)) {
        std::fprintf(stderr, "relay: %s\n", error.c_str());
        return 1;
    }

    vt::relay::testing::SilentCrowd crowd("127.0.0.2", relay.port(), attackers);
    if (!crowd.ok()) {
        std::fprintf(stderr, "cannot bind 127.0.0.2\n");
        return 1;
    }
    // Let every attempt arrive and the relay take in what it will.
    const auto settle = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < settle) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::printf("attack: %zu links from 127.0.0.2 against %zu slots; the attacker holds %zu, relay ignored %llu "
                "attempts\n",
                attackers, slots, crowd.connected(), static_cast<unsigned long long>(relay.stats().connectsIgnored));

    std::vector<uint32_t> joinMicros;
    int failed = 0;
    size_t heldMax = 0;
    for (int i = 0; i < joins; ++i) {
        const std::string uid = "honest" + std::to_string(i);
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        std::vector<std::unique_ptr<RelayClient>> one;
        one.push_back(std::make_unique<RelayClient>());
        RelayClient& c = *one.back();
        const auto begin = Clock::now();
        c.connect("127.0.0.1", relay.port());
        pumpUntil(one, [&] { return c.phase() != RelayClient::Phase::Connecting; }, 15);
        if (c.phase() == RelayClient::Phase::Connected)
            c.joinLobby("lobby", {{"p", uid}, {"v", "1"}, {"l", "lobby"}}, vt::token::issue({uid, true, now - 10, now + 3600}, keys.secretKey));
        pumpUntil(one, [&] { return c.phase() == RelayClient::Phase::InLobby || c.phase() == RelayClient::Phase::Closed; }, 15);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begin).count();
        if (c.phase() == RelayClient::Phase::InLobby) joinMicros.push_back(static_cast<uint32_t>(took));
        else ++failed;
        heldMax = std::max(heldMax, crowd.connected());
        c.disconnect();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a player arrives every so often
    }
    const RelayStats stats = relay.stats();
    std::vector<uint32_t> sorted = joinMicros;
    std::printf("honest joins from 127.0.0.1: %zu of %d joined, %d failed (15 s each at most)\n", joinMicros.size(),
                joins, failed);
    if (!joinMicros.empty())
        std::printf("join time: p50 %.2f ms, max %.2f ms\n", percentile(sorted, 0.5), percentile(sorted, 1.0));
    std::printf("attacker held at most %zu slots during the joins; relay ignored %llu attempts, %llu links live\n",
                heldMax, static_cast<unsigned long long>(stats.connectsIgnored),
                static_cast<unsigned long long>(stats.connections));
    const bool within = failed == 0 && !joinMicros.empty() && percentile(sorted, 1.0) < 1000.0;
    std::printf("every honest join within 1 s: %s\n", within ? "yes" : "no");
    relay.stop();
    return 0;
}
