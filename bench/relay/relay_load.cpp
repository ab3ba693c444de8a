// Load driver: one relay, many full sessions of clients that each write a storm-sized state block every tick and
// call a procedure now and then. Prints the relay's CPU use, the relay latency (send by one client to receipt by
// another, both on this machine's steady clock) and the traffic per client.
//
//   relay_load [--sessions 50] [--clients 20] [--seconds 10] [--tick-rate 30] [--coalesce-us N] [--socket-buffer BYTES] [--turn-us N]
#include "relay_bench.h"
#include "server/relay/relay_server.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace vt::relay;
using namespace vt::relay::bench;

namespace {

// Runs a relay and one thread per session, each of which owns all the clients of its session. A
// session connects, joins the lobby, starts and spawns its objects, then reports ready and idles
// until main has set the measuring window and releases them all. Senders put their clock into
// state word 0 and into the first four bytes of a procedure payload; sender and receiver are in
// one process, so receipt time minus that value is the latency. Threads write only to their own
// SessionResult, which main reads after joining them.
constexpr size_t STORM_WORDS = 53;
constexpr const char* LOBBY = "load";

struct Options {
    int sessions = 50;
    int clients = 20;
    double seconds = 10;
    int tickRate = 30;
    int coalesceMicros = -1;  // the relay's default
    int socketBuffer = -1;    // the relay's default
    int turnMicros = -1;      // the relay's default
};

// Filled by one session thread and read by main only after the join, so it needs no lock. The
// error text stays empty unless setup failed.
struct SessionResult {
    std::vector<uint32_t> stateLatencyMicros;
    std::vector<uint32_t> procedureLatencyMicros;
    uint64_t bytesDown = 0, bytesUp = 0, datagramsDown = 0, datagramsUp = 0;
    int clients = 0;
    bool ready = false;
    std::string error;
};

struct Shared {
    Options options;
    uint16_t port = 0;
    vt::token::SecretKey secret{};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> failed{false};
    // Plain fields, written by main before it stores `go` and read by the sessions after they see
    // it; that order makes them visible without a lock. Do not change them after the release.
    Clock::time_point measureStart, measureEnd;
};

void runSession(Shared& shared, int index, SessionResult& result) {
    yieldToTheRelay();
    const Options& o = shared.options;
    std::vector<std::unique_ptr<RelayClient>> clients;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    ClientConfig config;
    config.operationTimeoutMs = 30000;
    config.connectTimeoutMs = 30000;
    config.peerTimeoutMs = 30000;
    for (int i = 0; i < o.clients; ++i) {
        auto c = std::make_unique<RelayClient>(config);
        if (!c->connect("127.0.0.1", shared.port)) {
            result.error = "connect failed";
            shared.failed = true;
            return;
        }
        clients.push_back(std::move(c));
    }
    auto all = [&](RelayClient::Phase phase) {
        return std::all_of(clients.begin(), clients.end(), [&](auto& c) { return c->phase() == phase; });
    };
    if (!pumpUntil(clients, [&] { return all(RelayClient::Phase::Connected); }, 30)) {
        result.error = "clients did not connect";
        shared.failed = true;
        return;
    }
    for (int i = 0; i < o.clients; ++i) {
        const std::string uid = "s" + std::to_string(index) + "c" + std::to_string(i);
        clients[i]->joinLobby(LOBBY, {{"p", uid}, {"v", "1"}, {"l", LOBBY}, {"d", uid}},
                              vt::token::issue({uid, true, now - 10, now + 3600}, shared.secret));
    }
    if (!pumpUntil(clients, [&] { return all(RelayClient::Phase::InLobby); }, 30)) {
        result.error = "lobby join failed";
        shared.failed = true;
        return;
    }
    StartSession start;
    start.name = "load-" + std::to_string(index);
    start.maxPlayers = static_cast<uint8_t>(o.clients);
    start.properties = {{"VorlMode", 1}};
    for (auto& c : clients) {
        c->startSession(start);
        pumpUntil(clients, [&] { return c->phase() != RelayClient::Phase::Starting; }, 30);
        if (!c->inSession()) {
            result.error = "session start failed";
            shared.failed = true;
            return;
        }
    }
    std::vector<NetworkId> storm(clients.size(), 0);
    for (auto& c : clients) c->spawn(1, c->localPlayer(), 0, std::vector<uint32_t>(STORM_WORDS, 0x3f800000u));
    const size_t expected = clients.size();
    if (!pumpUntil(clients, [&] {
            return std::all_of(clients.begin(), clients.end(), [&](auto& c) { return c->objects().size() == expected; });
        }, 60)) {
        result.error = "spawns not seen by all";
        shared.failed = true;
        return;
    }
    for (size_t i = 0; i < clients.size(); ++i)
        for (const auto& [id, obj] : clients[i]->objects())
            if (obj.stateAuthority == clients[i]->localPlayer()) storm[i] = id;

    ++shared.ready;
    while (!shared.go.load()) {
        for (auto& c : clients) {
            c->service(0);
            c->takeEvents();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    std::vector<RelayClient::Traffic> before(clients.size());
    for (size_t i = 0; i < clients.size(); ++i) before[i] = clients[i]->traffic();

    std::mt19937 random(static_cast<uint32_t>(index) * 7919u + 1);
    std::uniform_real_distribution<float> step(-0.05f, 0.05f);
    std::vector<float> x(clients.size(), 0), z(clients.size(), 0);
    std::vector<pollfd> fds(clients.size());
    for (size_t i = 0; i < clients.size(); ++i) fds[i] = {clients[i]->socketHandle(), POLLIN, 0};

    const auto tickLength = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.tickRate));
    // Spread the sessions over the tick, as independent devices would be.
    auto nextTick = shared.measureStart + tickLength * index / std::max(1, o.sessions);
    const auto end = shared.measureEnd;
    result.stateLatencyMicros.reserve(static_cast<size_t>(o.seconds * o.tickRate * o.clients * o.clients));

    auto drain = [&](size_t i, bool measure) {
        clients[i]->service(0);
        for (const auto& e : clients[i]->takeEvents()) {
            if (!measure) continue;
            if (e.type == ClientEventType::StateChanged) {
                if (const ClientObject* obj = clients[i]->object(e.object))
                    result.stateLatencyMicros.push_back(nowMicros32() - obj->words[0]);
            } else if (e.type == ClientEventType::ProcedureCalled && e.payload.size() >= 4) {
                uint32_t sent;
                std::memcpy(&sent, e.payload.data(), 4);
                result.procedureLatencyMicros.push_back(nowMicros32() - sent);
            }
        }
    };

    while (Clock::now() < end) {
        const auto now = Clock::now();
        if (now >= nextTick) {
            nextTick += tickLength;
            for (size_t i = 0; i < clients.size(); ++i) {
                // A storm on the move: wind speed (the send time here), position and scale change every tick.
                x[i] += step(random);
                z[i] += step(random);
                float pos[4] = {x[i], 0.3f, z[i], 1.0f + x[i] * 0.01f};
                std::vector<uint32_t> moved(4);
                std::memcpy(moved.data(), pos, sizeof pos);
                clients[i]->writeState(storm[i], 0, {nowMicros32()});
                clients[i]->writeState(storm[i], 26, moved);
                // About one procedure to all every two seconds per client, 24 bytes like a symbol action.
                if (random() % static_cast<uint32_t>(2 * o.tickRate) == 0) {
                    std::vector<uint8_t> payload(24, 0);
                    const uint32_t t = nowMicros32();
                    std::memcpy(payload.data(), &t, 4);
                    clients[i]->callProcedure(storm[i], 5, ProcedureTarget::All, std::move(payload));
                }
                clients[i]->flush();
            }
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now()).count();
        const int timeout = static_cast<int>(std::clamp<int64_t>(wait, 0, 5));
        if (poll(fds.data(), fds.size(), timeout) > 0) {
            for (size_t i = 0; i < clients.size(); ++i)
                if (fds[i].revents & POLLIN) drain(i, true);
        }
    }
    for (size_t i = 0; i < clients.size(); ++i) {
        drain(i, false);
        const auto t = clients[i]->traffic();
        result.bytesDown += t.bytesReceived - before[i].bytesReceived;
        result.bytesUp += t.bytesSent - before[i].bytesSent;
        result.datagramsDown += t.datagramsReceived - before[i].datagramsReceived;
        result.datagramsUp += t.datagramsSent - before[i].datagramsSent;
    }
    result.clients = static_cast<int>(clients.size());
    result.ready = true;
    for (auto& c : clients) c->disconnect();
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--sessions") o.sessions = std::max(1, std::atoi(value));
        else if (flag == "--clients") o.clients = std::clamp(std::atoi(value), 1, static_cast<int>(MAX_PLAYERS));
        else if (flag == "--seconds") o.seconds = std::max(1.0, std::atof(value));
        else if (flag == "--tick-rate") o.tickRate = std::clamp(std::atoi(value), 1, 120);
        else if (flag == "--coalesce-us") o.coalesceMicros = std::clamp(std::atoi(value), 0, 100000);
        else if (flag == "--socket-buffer") o.socketBuffer = std::max(0, std::atoi(value));
        else if (flag == "--turn-us") o.turnMicros = std::clamp(std::atoi(value), 0, 100000);
        else {
            std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
            return 2;
        }
    }

    const auto keys = vt::token::generateKeyPair();
    RelayConfig config;
    config.publicKey = keys.publicKey;
    config.tickRate = static_cast<uint16_t>(o.tickRate);
    config.maxPeers = static_cast<size_t>(o.sessions * o.clients + 16);
    config.peerTimeoutMs = 30000;
    if (o.coalesceMicros >= 0) config.coalesceMicros = static_cast<uint32_t>(o.coalesceMicros);
    if (o.socketBuffer >= 0) config.socketBufferBytes = o.socketBuffer;
    if (o.turnMicros >= 0) config.turnMicros = static_cast<uint32_t>(o.turnMicros);
    RelayServer relay(config);
    std::string error;
    if (!relay.start(&error)) {
        std::fprintf(stderr, "relay: %s\n", error.c_str());
        return 1;
    }

    Shared shared;
    shared.options = o;
    shared.port = relay.port();
    shared.secret = keys.secretKey;
    std::vector<SessionResult> results(static_cast<size_t>(o.sessions));
    std::vector<std::thread> threads;
    const auto setupStart = Clock::now();
    for (int s = 0; s < o.sessions; ++s)
        threads.emplace_back([&, s] { runSession(shared, s, results[static_cast<size_t>(s)]); });
    while (shared.ready.load() < o.sessions && !shared.failed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (shared.failed) {
        shared.measureStart = Clock::now();
        shared.measureEnd = shared.measureStart;
        shared.go = true;
        for (auto& t : threads) t.join();
        for (const auto& r : results)
            if (!r.error.empty()) std::fprintf(stderr, "setup failed: %s\n", r.error.c_str());
        return 1;
    }
    const double setupSeconds = std::chrono::duration<double>(Clock::now() - setupStart).count();
    const RelayStats statsBefore = relay.stats();
    shared.measureStart = Clock::now() + std::chrono::milliseconds(50);
    shared.measureEnd = shared.measureStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
    shared.go = true;
    for (auto& t : threads) t.join();
    const RelayStats statsAfter = relay.stats();
    relay.stop();

    std::vector<uint32_t> state, procedures;
    uint64_t down = 0, up = 0, datagramsDown = 0, datagramsUp = 0;
    int clients = 0;
    for (auto& r : results) {
        state.insert(state.end(), r.stateLatencyMicros.begin(), r.stateLatencyMicros.end());
        procedures.insert(procedures.end(), r.procedureLatencyMicros.begin(), r.procedureLatencyMicros.end());
        down += r.bytesDown;
        up += r.bytesUp;
        datagramsDown += r.datagramsDown;
        datagramsUp += r.datagramsUp;
        clients += r.clients;
    }
    const double seconds = o.seconds;
    const double cpu = statsAfter.cpuSeconds - statsBefore.cpuSeconds;
    // UDP payload as ENet counts it, plus 28 bytes of IPv4 and UDP header per datagram.
    const double downPerClient = (static_cast<double>(down) + 28.0 * static_cast<double>(datagramsDown)) / clients / seconds;
    const double upPerClient = (static_cast<double>(up) + 28.0 * static_cast<double>(datagramsUp)) / clients / seconds;

    std::printf("relay load: %d sessions x %d clients, %d ticks/s, %.0f s measured (setup %.1f s), coalescing %u us, "
                "turns %u us\n",
                o.sessions, o.clients, o.tickRate, seconds, setupSeconds, config.coalesceMicros, config.turnMicros);
    std::printf("relay CPU: %.1f %% of one core (%.2f s in %.0f s)\n", 100.0 * cpu / seconds, cpu, seconds);
    std::printf("state latency: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu samples)\n", percentile(state, 0.5),
                percentile(state, 0.99), percentile(state, 1.0), state.size());
    std::printf("procedure latency: p50 %.2f ms, p99 %.2f ms (%zu samples)\n", percentile(procedures, 0.5),
                percentile(procedures, 0.99), procedures.size());
    std::printf("per client: %.1f KB/s down, %.1f KB/s up (%.1f datagrams/s down)\n", downPerClient / 1000.0,
                upPerClient / 1000.0, static_cast<double>(datagramsDown) / clients / seconds);
    std::printf("relay: %.0f loop turns/s, %llu packets in, %llu out, %llu malformed, %llu refused\n",
                static_cast<double>(statsAfter.passes - statsBefore.passes) / seconds,
                static_cast<unsigned long long>(statsAfter.packetsIn - statsBefore.packetsIn),
                static_cast<unsigned long long>(statsAfter.packetsOut - statsBefore.packetsOut),
                static_cast<unsigned long long>(statsAfter.malformed),
                static_cast<unsigned long long>(statsAfter.refused));
    return 0;
}
