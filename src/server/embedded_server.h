#pragma once
// The game's own server: the backend and the relay in this process on loopback, the database under the
// user's data folder. The game uses it unless it is pointed at another server.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "server/backend/backend.h"
#include "server/relay/relay_server.h"
#include "server/relay_settings.h"
#include "server/token.h"

namespace vt {

struct EmbeddedServerOptions {
    std::filesystem::path dataFolder;  // the database goes to dataFolder/server/vortane.db
    std::string gameVersion;           // listed in a new database's version document
    std::string host = "127.0.0.1";    // "0.0.0.0" also serves the LAN
    int httpPort = 0;                  // 0: a free port
    uint16_t relayPort = 0;            // 0: a free port
    // Argon2id cost; the defaults are libsodium's interactive limits, tests lower them.
    uint64_t argonOpsLimit = 2;
    size_t argonMemLimit = 64u * 1024u * 1024u;
};

// The running servers; destroying it stops both (the relay first, so peers hear "disconnected").
class EmbeddedServer {
public:
    ~EmbeddedServer();
    void stop();

    std::string httpUrl;  // "http://127.0.0.1:<port>"
    std::string relayHost;
    uint16_t relayPort = 0;
    token::PublicKey publicKey{};

    backend::Backend& backend() { return *backend_; }
    relay::RelayServer& relay() { return *relay_; }

private:
    friend std::unique_ptr<EmbeddedServer> startEmbeddedServer(const EmbeddedServerOptions&, std::string*);
    std::unique_ptr<backend::Backend> backend_;
    std::unique_ptr<relay::RelayServer> relay_;
};

// Opens (or makes) the database, serves the backend over HTTP and starts the relay with the backend's
// public key and its lobby id and version list. Null with *error set when any step fails.
std::unique_ptr<EmbeddedServer> startEmbeddedServer(const EmbeddedServerOptions& options, std::string* error = nullptr);


}  // namespace vt
