/*
 * Runs a relay in the test process and drives real clients against it from the test's thread.
 * start() has to come first, because connect() dials the port the server got. connect(), inLobby()
 * and the start() that takes a user id build on one another, each taking a new peer one phase
 * further and waiting for the answer. The waiting is done by pumpUntil(), which services every
 * registered client and moves its events into the peer's log. The harness never clears that log,
 * so its queries cover the peer's whole life.
 */
#pragma once
// A relay on a loopback ephemeral port and clients that talk to it over real UDP. Waits poll with generous
// deadlines; nothing sleeps a fixed time.
#include "net/client.h"
#include "server/relay/relay_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <thread>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vt::relay::testing {

constexpr const char* LOBBY = "lobby-a";
// LOBBY and VERSION must agree with settings_ below, or the joins made by inLobby() are refused.
constexpr const char* VERSION = "1.0.3";

struct Peer {
    std::unique_ptr<RelayClient> client;
    std::string uid;
    std::vector<ClientEvent> log;

    // With this, p->x reaches the client and p.x the test's own record of it.
    RelayClient* operator->() { return client.get(); }
    size_t count(ClientEventType type) const {
        size_t n = 0;
        for (const auto& e : log) n += e.type == type;
        return n;
    }
    // The pointer leads into the log and is good only until the next pump adds events.
    const ClientEvent* last(ClientEventType type) const {
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->type == type) return &*it;
        return nullptr;
    }
    bool saw(ClientEventType type) const { return last(type) != nullptr; }
};

class RelayHarness {
public:
    token::KeyPair keys = token::generateKeyPair();
    RelayConfig config;
    std::unique_ptr<RelayServer> server;
    std::vector<Peer*> peers;  // everything pumpUntil() services

    RelayHarness() {
        config.publicKey = keys.publicKey;
        // The callback reads members of this object under the lock, and an empty result stands for
        // a backend that gives no answer.
        config.settings = [this]() -> std::optional<RelaySettings> {
            std::lock_guard lock(settingsMutex_);
            if (!settingsAvailable_) return std::nullopt;
            return settings_;
        };
        config.peerTimeoutMs = 1500;
        config.graceSeconds = 15;
    }
    ~RelayHarness() {
        for (auto& p : owned_) p->client.reset();
        // The stop must happen here: the callback uses the settings and their mutex, which are
        // declared after the server and so destroyed before it.
        if (server) server->stop();
    }

    void setSettingsAvailable(bool available) {
        std::lock_guard lock(settingsMutex_);
        settingsAvailable_ = available;
    }

    void start() {
        server = std::make_unique<RelayServer>(config);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        ASSERT_NE(server->port(), 0);
    }

    std::string tokenFor(const std::string& uid, int64_t lifetime = 3600) const {
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        return token::issue({uid, false, now - 10, now + lifetime}, keys.secretKey);
    }

    static std::map<std::string, std::string> authValues(const std::string& uid) {
        return {{"p", uid}, {"v", VERSION}, {"l", LOBBY}, {"d", "device-" + uid}};
    }

    // Services every peer until the condition holds; false after the deadline.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            for (Peer* p : peers) {
                if (!p->client) continue;
                p->client->service(0);
                for (auto& e : p->client->takeEvents()) p->log.push_back(std::move(e));
            }
            // The condition is tested before the deadline, so there is at least one full round. A
            // condition that is never true makes this a plain wait during which the links stay
            // serviced.
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Peer& connect(const std::string& uid, ClientConfig clientConfig = {}) {
        // Peers are held by pointer so that `peers` and the references handed out stay valid when
        // the vector grows.
        owned_.push_back(std::make_unique<Peer>());
        Peer& p = *owned_.back();
        p.uid = uid;
        p.client = std::make_unique<RelayClient>(clientConfig);
        peers.push_back(&p);
        EXPECT_TRUE(p.client->connect("127.0.0.1", server->port()));
        EXPECT_TRUE(pumpUntil([&] { return p.saw(ClientEventType::Connected) || p.saw(ClientEventType::Shutdown); }));
        return p;
    }

    Peer& inLobby(const std::string& uid) {
        Peer& p = connect(uid);
        p->joinLobby(LOBBY, authValues(uid), tokenFor(uid));
        EXPECT_TRUE(pumpUntil([&] { return p->phase() == RelayClient::Phase::InLobby; })) << uid << " lobby join";
        return p;
    }

    // A peer in the lobby that starts a session and waits for the answer (joined or refused).
    Peer& start(const std::string& uid, const StartSession& request) {
        Peer& p = inLobby(uid);
        startFrom(p, request);
        return p;
    }

    void startFrom(Peer& p, const StartSession& request) {
        p->startSession(request);
        EXPECT_TRUE(pumpUntil([&] { return p->phase() != RelayClient::Phase::Starting; })) << p.uid << " start";
    }

    static StartSession named(const std::string& name, uint8_t maxPlayers = 20) {
        StartSession s;
        s.mode = StartMode::Named;
        s.name = name;
        s.maxPlayers = maxPlayers;
        return s;
    }

    // The peer is no longer serviced, but one made by connect() lives on in owned_, so references
    // to it stay valid.
    void forget(Peer& p) { std::erase(peers, &p); }

private:
    std::mutex settingsMutex_;
    RelaySettings settings_{LOBBY, {VERSION, "1.0.4"}};
    bool settingsAvailable_ = true;
    std::vector<std::unique_ptr<Peer>> owned_;
};

}  // namespace vt::relay::testing
