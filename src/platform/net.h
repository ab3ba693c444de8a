#pragma once
// The network runner as the match sees it: connection state, the session's typed properties, shutdown
// with a reason, and the notifications that scene components can implement. The full runner (lobby,
// sessions, spawning, networked state, procedures) grows from this interface.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/engine.h"

namespace vt {

enum class ShutdownReason {
    Ok,
    Error,
    GameFull,
    GameClosed,
    GameNotFound,
    CustomAuthenticationFailed,
    DisconnectedByServer,
    ConnectionTimeout,
    OperationTimeout,
    ServiceTimeout,  // the cloud service stopped answering
};

inline const char* toString(ShutdownReason r) {
    switch (r) {
        case ShutdownReason::Ok: return "Ok";
        case ShutdownReason::Error: return "Error";
        case ShutdownReason::GameFull: return "GameFull";
        case ShutdownReason::GameClosed: return "GameClosed";
        case ShutdownReason::GameNotFound: return "GameNotFound";
        case ShutdownReason::CustomAuthenticationFailed: return "CustomAuthenticationFailed";
        case ShutdownReason::DisconnectedByServer: return "DisconnectedByServer";
        case ShutdownReason::ConnectionTimeout: return "ConnectionTimeout";
        case ShutdownReason::OperationTimeout: return "OperationTimeout";
        case ShutdownReason::ServiceTimeout: return "ServiceTimeout";
    }
    return "Unknown";
}

// A session property as the session's creator stored it.
using SessionProperty = std::variant<int, std::string>;
using SessionProperties = std::map<std::string, SessionProperty>;

class NetworkRunner;

// Implemented by scene components that want the runner's notifications; the runner delivers them to
// every such component of the loaded scenes. Every notification defaults to doing nothing.
class NetworkRunnerCallbacks {
public:
    virtual ~NetworkRunnerCallbacks() = default;
    virtual void onShutdown(NetworkRunner& /*runner*/, ShutdownReason /*reason*/) {}
    virtual void onDisconnectedFromServer(NetworkRunner& /*runner*/) {}
};

class NetworkRunner : public std::enable_shared_from_this<NetworkRunner> {
public:
    virtual ~NetworkRunner() = default;

    virtual bool isConnected() const = 0;     // connected to the session server
    virtual bool isSinglePlayer() const = 0;  // a local session with no server
    virtual bool isRunning() const = 0;       // started and not shut down

    // Properties of the current session; empty without one.
    virtual const SessionProperties& sessionProperties() const = 0;
    std::optional<int> sessionInt(const std::string& name) const {
        const auto& props = sessionProperties();
        const auto it = props.find(name);
        if (it == props.end()) return std::nullopt;
        if (const int* v = std::get_if<int>(&it->second)) return *v;
        return std::nullopt;
    }
    std::optional<std::string> sessionString(const std::string& name) const {
        const auto& props = sessionProperties();
        const auto it = props.find(name);
        if (it == props.end()) return std::nullopt;
        if (const auto* v = std::get_if<std::string>(&it->second)) return *v;
        return std::nullopt;
    }

    // Leaves the session and stops; the scene's callbacks get onShutdown(reason). A second call does
    // nothing.
    virtual void shutdown(ShutdownReason reason = ShutdownReason::Ok) = 0;

protected:
    // Hands a notification to every component of the loaded scenes that implements the callbacks.
    // The runner keeps itself alive meanwhile, since a callback may drop the last owner of it.
    template <class Fn>
    void notifySceneCallbacks(Fn&& fn) {
        const auto keepAlive = weak_from_this().lock();
        for (Component* c : engine().findObjectsOfType<Component>(true))
            if (auto* cb = dynamic_cast<NetworkRunnerCallbacks*>(c)) fn(*cb);
    }
};

// The runner of Offline and Solo: a local session, never connected, no properties.
class SinglePlayerRunner : public NetworkRunner {
public:
    bool isConnected() const override { return false; }
    bool isSinglePlayer() const override { return true; }
    bool isRunning() const override { return running_; }
    const SessionProperties& sessionProperties() const override { return properties_; }
    void shutdown(ShutdownReason reason = ShutdownReason::Ok) override {
        if (!running_) return;
        running_ = false;
        notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onShutdown(*this, reason); });
    }

private:
    bool running_ = true;
    SessionProperties properties_;
};

// A scripted runner for tests: set its state and properties, then raise notifications by hand.
class FakeNetworkRunner : public NetworkRunner {
public:
    bool connected = false;
    bool singlePlayer = false;
    bool running = true;
    SessionProperties properties;
    std::vector<ShutdownReason> shutdowns;  // every shutdown call, in order

    bool isConnected() const override { return connected; }
    bool isSinglePlayer() const override { return singlePlayer; }
    bool isRunning() const override { return running; }
    const SessionProperties& sessionProperties() const override { return properties; }
    void shutdown(ShutdownReason reason = ShutdownReason::Ok) override {
        shutdowns.push_back(reason);
        if (!running) return;
        running = false;
        connected = false;
        notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onShutdown(*this, reason); });
    }
    // As if the runner lost its session with this reason, without being asked to.
    void raiseShutdown(ShutdownReason reason) {
        notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onShutdown(*this, reason); });
    }
    void raiseDisconnectedFromServer() {
        notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onDisconnectedFromServer(*this); });
    }
};

}  // namespace vt
