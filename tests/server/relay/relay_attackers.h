#pragma once
// Attackers for the relay's tests and benchmarks: a crowd of connections that never join a lobby, and a session
// member that floods its session.
#include "net/client.h"
#include "net/enet_init.h"

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vt::relay::testing {

// Opens `count` links from `fromHost` to the relay that never say a word, and opens a new one for every link the
// relay drops or never lets in, until destroyed. Runs on its own thread.
class SilentCrowd {
public:
    SilentCrowd(const std::string& fromHost, uint16_t relayPort, size_t count) {
        ensureEnet();
        ENetAddress local{};
        enet_address_set_host(&local, fromHost.c_str());
        host_ = enet_host_create(&local, count, 1, 0, 0);
        enet_address_set_host(&relay_, "127.0.0.1");
        relay_.port = relayPort;
        if (host_) thread_ = std::thread([this, count] { run(count); });
    }
    ~SilentCrowd() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (host_) enet_host_destroy(host_);
    }
    SilentCrowd(const SilentCrowd&) = delete;
    SilentCrowd& operator=(const SilentCrowd&) = delete;

    bool ok() const { return host_ != nullptr; }
    size_t connected() const { return connected_.load(); }  // links up right now
    uint64_t attempts() const { return attempts_.load(); }

private:
    void open() {
        if (enet_host_connect(host_, &relay_, 1, PROTOCOL_VERSION)) ++attempts_;
    }
    void run(size_t count) {
        for (size_t i = 0; i < count; ++i) open();
        ENetEvent event;
        while (!stop_) {
            if (enet_host_service(host_, &event, 1) <= 0) continue;
            do {
                if (event.type == ENET_EVENT_TYPE_CONNECT) {
                    ++connected_;
                    event.peer->data = this;  // marks a link that came up
                } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(event.packet);
                } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                    // A link that was up or an attempt that timed out: either way, try again.
                    if (event.peer->data) --connected_;
                    event.peer->data = nullptr;
                    open();
                }
            } while (enet_host_check_events(host_, &event) > 0);
        }
    }

    ENetHost* host_ = nullptr;
    ENetAddress relay_{};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> connected_{0};
    std::atomic<uint64_t> attempts_{0};
};

// A member that sends state updates of one object it holds and 400-byte procedure calls to everyone, at the given
// rates, in packets of a millisecond's share.
class Flood {
public:
    explicit Flood(double statesPerSecond = 18000, double callsPerSecond = 18000, size_t callBytes = 400)
        : statesPerSecond_(statesPerSecond), callsPerSecond_(callsPerSecond), callBytes_(callBytes) {}

    // Sends what is due by now (at most a tenth of a second's worth, so a stalled sender does not burst).
    void send(RelayClient& client, NetworkId object) {
        const auto now = std::chrono::steady_clock::now();
        if (!started_) {
            started_ = true;
            start_ = now;
        }
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const auto due = [&](double rate, uint64_t sent) {
            const auto target = static_cast<uint64_t>(seconds * rate);
            return std::min<uint64_t>(target > sent ? target - sent : 0, static_cast<uint64_t>(rate / 10));
        };
        uint64_t states = due(statesPerSecond_, states_);
        uint64_t calls = due(callsPerSecond_, calls_);
        const uint64_t perPacketStates = std::max<uint64_t>(1, static_cast<uint64_t>(statesPerSecond_ / 1000));
        const uint64_t perPacketCalls = std::max<uint64_t>(1, static_cast<uint64_t>(callsPerSecond_ / 1000));
        while (states || calls) {
            for (uint64_t i = 0; i < perPacketStates && states; ++i, --states)
                client.sendRaw(StateDelta{object, {{0, {static_cast<uint32_t>(++states_)}}}});
            for (uint64_t i = 0; i < perPacketCalls && calls; ++i, --calls, ++calls_)
                client.sendRaw(CallProcedure{object, 2, ProcedureTarget::All, std::vector<uint8_t>(callBytes_, 0x5a)});
            client.flush();
        }
    }
    uint64_t statesSent() const { return states_; }
    uint64_t callsSent() const { return calls_; }

private:
    double statesPerSecond_, callsPerSecond_;
    size_t callBytes_;
    bool started_ = false;
    std::chrono::steady_clock::time_point start_{};
    uint64_t states_ = 0, calls_ = 0;
};

}  // namespace vt::relay::testing
