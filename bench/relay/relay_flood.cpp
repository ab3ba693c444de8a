// A flooding member: one session plays quietly (every member writes its storm's state every tick) while a member of
// another session sends 18,000 state updates and 18,000 400-byte procedure calls a second, reconnecting and going
// on whenever the relay cuts it. Prints the quiet session's relay latency (send by one member to receipt by
// another) before and during the flood, and what the relay dropped.
//
//   relay_flood [--clients 4] [--seconds 5] [--states 18000] [--calls 18000] [--call-bytes 400] [--come-back 1]
#include "relay_bench.h"
#include "server/relay/relay_attackers.h"
#include "server/relay/relay_server.h"

#include <poll.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

using namespace vt::relay;
using namespace vt::relay::bench;

namespace {

constexpr const char* LOBBY = "flood";

struct Options {
    int clients = 4;
    double seconds = 5;
    double states = 18000;
    double calls = 18000;
    size_t callBytes = 400;
    bool comeBack = true;  // the flooder reconnects and floods again after every cut
};

struct Shared {
    uint16_t port = 0;
    vt::token::SecretKey secret{};
    std::atomic<bool> stop{false};
    std::atomic<bool> flooding{false};
};

// Connects, joins the lobby and the named session; null when any step fails.
std::unique_ptr<RelayClient> member(Shared& shared, const std::string& uid, const std::string& session) {
    ClientConfig config;
    config.peerTimeoutMs = 30000;
    auto c = std::make_unique<RelayClient>(config);
    std::vector<std::unique_ptr<RelayClient>> one;
    if (!c->connect("127.0.0.1", shared.port)) return nullptr;
    one.push_back(std::move(c));
    RelayClient& r = *one.back();
    if (!pumpUntil(one, [&] { return r.phase() == RelayClient::Phase::Connected; }, 10)) return nullptr;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    r.joinLobby(LOBBY, {{"p", uid}, {"v", "1"}, {"l", LOBBY}}, vt::token::issue({uid, true, now - 10, now + 3600}, shared.secret));
    // A refused join closes at once: a flooder kept away learns it without waiting out the timeout.
    pumpUntil(one, [&] { return r.phase() == RelayClient::Phase::InLobby || r.phase() == RelayClient::Phase::Closed; }, 10);
    if (r.phase() != RelayClient::Phase::InLobby) return nullptr;
    StartSession start;
    start.name = session;
    r.startSession(start);
    if (!pumpUntil(one, [&] { return r.inSession(); }, 10)) return nullptr;
    return std::move(one.back());
}

// Spawns one object for each client and waits until all see all of them; the ids in client order.
std::vector<NetworkId> spawnAll(std::vector<std::unique_ptr<RelayClient>>& clients, size_t words) {
    for (auto& c : clients) c->spawn(1, c->localPlayer(), 0, std::vector<uint32_t>(words, 0));
    pumpUntil(clients, [&] {
        return std::all_of(clients.begin(), clients.end(), [&](auto& c) { return c->objects().size() == clients.size(); });
    }, 20);
    std::vector<NetworkId> ids(clients.size(), 0);
    for (size_t i = 0; i < clients.size(); ++i)
        for (const auto& [id, o] : clients[i]->objects())
            if (o.stateAuthority == clients[i]->localPlayer()) ids[i] = id;
    return ids;
}

// The flooder and one more member of its session; the flooder comes back each time it is cut.
void flood(Shared& shared, const Options& o, std::atomic<int>& rejoins, std::atomic<int>& refusedJoins) {
    yieldToTheRelay();
    int round = 0;
    while (!shared.stop) {
        std::vector<std::unique_ptr<RelayClient>> pair;
        pair.push_back(member(shared, "flooder", "loud"));
        if (!pair[0]) {
            ++refusedJoins;  // kept away after a cut: knock again at once
            continue;
        }
        pair.push_back(member(shared, "listener" + std::to_string(round), "loud"));
        if (!pair[1]) return;
        const NetworkId id = spawnAll(pair, 8)[0];
        while (!shared.flooding && !shared.stop) pumpUntil(pair, [] { return false; }, 0.01);
        vt::relay::testing::Flood f(o.states, o.calls, o.callBytes);
        while (!shared.stop && pair[0]->inSession()) {
            f.send(*pair[0], id);
            for (auto& c : pair) {
                c->service(0);
                c->takeEvents();
            }
        }
        ++round;
        if (!o.comeBack) return;
        if (!shared.stop) ++rejoins;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (flag == "--clients") o.clients = std::clamp(static_cast<int>(value), 2, static_cast<int>(MAX_PLAYERS));
        else if (flag == "--seconds") o.seconds = std::max(1.0, value);
        else if (flag == "--states") o.states = std::max(0.0, value);
        else if (flag == "--calls") o.calls = std::max(0.0, value);
        else if (flag == "--come-back") o.comeBack = value != 0;
        else if (flag == "--call-bytes") o.callBytes = std::clamp<size_t>(static_cast<size_t>(value), 4, MAX_PROCEDURE_PAYLOAD);
        else {
            std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
            return 2;
        }
    }

    const auto keys = vt::token::generateKeyPair();
    RelayConfig config;
    config.publicKey = keys.publicKey;
    config.peerTimeoutMs = 30000;
    RelayServer relay(config);
    std::string error;
    if (!relay.start(&error)) {
        std::fprintf(stderr, "relay: %s\n", error.c_str());
        return 1;
    }
    Shared shared;
    shared.port = relay.port();
    shared.secret = keys.secretKey;

    std::vector<std::unique_ptr<RelayClient>> quiet;
    for (int i = 0; i < o.clients; ++i) {
        quiet.push_back(member(shared, "quiet" + std::to_string(i), "quiet"));
        if (!quiet.back()) {
            std::fprintf(stderr, "the quiet session did not start\n");
            return 1;
        }
    }
    const std::vector<NetworkId> storms = spawnAll(quiet, 53);

    std::atomic<int> rejoins{0}, refusedJoins{0};
    std::thread flooder([&] { flood(shared, o, rejoins, refusedJoins); });

    // The quiet session plays for the whole run; its latency samples fall into the phase they arrived in.
    std::vector<uint32_t> calm, flooded;
    const auto tick = std::chrono::microseconds(1'000'000 / 30);
    const auto floodAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    const auto end = floodAt + (floodAt - Clock::now());
    RelayStats atFlood{};
    auto nextTick = Clock::now();
    std::vector<pollfd> fds;
    for (auto& c : quiet) fds.push_back({c->socketHandle(), POLLIN, 0});
    while (Clock::now() < end) {
        const auto now = Clock::now();
        if (!shared.flooding && now >= floodAt) {
            atFlood = relay.stats();
            shared.flooding = true;
        }
        if (now >= nextTick) {
            nextTick += tick;
            for (size_t i = 0; i < quiet.size(); ++i) {
                quiet[i]->writeState(storms[i], 0, {nowMicros32()});
                quiet[i]->flush();
            }
        }
        poll(fds.data(), fds.size(), 1);
        for (auto& c : quiet) {
            c->service(0);
            for (const auto& e : c->takeEvents())
                if (e.type == ClientEventType::StateChanged)
                    if (const ClientObject* obj = c->object(e.object))
                        (shared.flooding ? flooded : calm).push_back(nowMicros32() - obj->words[0]);
        }
    }
    shared.stop = true;
    flooder.join();
    const RelayStats stats = relay.stats();
    relay.stop();

    const double calm99 = percentile(calm, 0.99), flood99 = percentile(flooded, 0.99);
    std::printf("relay flood: a %d-member session plays at 30 ticks/s; %.0f s calm, then %.0f s of a member of another "
                "session sending %.0f state updates and %.0f %zu-byte calls a second\n",
                o.clients, o.seconds, o.seconds, o.states, o.calls, o.callBytes);
    std::printf("calm:    p50 %.2f ms, p99 %.2f ms (%zu samples)\n", percentile(calm, 0.5), calm99, calm.size());
    std::printf("flooded: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu samples)\n", percentile(flooded, 0.5), flood99,
                percentile(flooded, 1.0), flooded.size());
    std::printf("p99 flooded / calm: %.2f (under 2: %s)\n", calm99 > 0 ? flood99 / calm99 : 0.0,
                calm99 > 0 && flood99 < 2 * calm99 ? "yes" : "no");
    std::printf("relay during the flood: %llu packets in, %.1f MB in, %llu messages dropped over budget, flooder cut "
                "%llu times (it came back %d times, %d joins refused while kept away), CPU %.1f %% of one core\n",
                static_cast<unsigned long long>(stats.packetsIn - atFlood.packetsIn),
                static_cast<double>(stats.bytesIn - atFlood.bytesIn) / 1e6,
                static_cast<unsigned long long>(stats.overBudget - atFlood.overBudget),
                static_cast<unsigned long long>(stats.overBudgetCuts - atFlood.overBudgetCuts), rejoins.load(), refusedJoins.load(),
                100.0 * (stats.cpuSeconds - atFlood.cpuSeconds) / o.seconds);
    return 0;
}
