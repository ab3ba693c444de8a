#pragma once
// What the relay benchmarks share: the clock samples travel in, percentiles and a pump for a set of clients.
#include "net/client.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace vt::relay::bench {

using Clock = std::chrono::steady_clock;

// A send time that fits one state word; receivers on this machine subtract it from their own.
inline uint32_t nowMicros32() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

// The p-th fraction of the samples, microseconds in, milliseconds out.
inline double percentile(std::vector<uint32_t>& v, double p) {
    if (v.empty()) return 0;
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k] / 1000.0;
}

// Services the clients until `done` holds or the deadline passes.
template <typename Done>
bool pumpUntil(std::vector<std::unique_ptr<RelayClient>>& clients, Done done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < deadline) {
        for (auto& c : clients) {
            c->service(0);
            c->takeEvents();
        }
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Simulated devices would be elsewhere in a real deployment; here they share the machine with the relay, so their
// threads yield to it when the CPU is contended.
inline void yieldToTheRelay() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5); }

}  // namespace vt::relay::bench
