/*
 * Starts a backend and a relay inside the current process, with their data in a "server" folder
 * below the given one. The backend is opened first because the relay is configured from it: public
 * key, settings and revocation check. Both are wired together before either listens, and the
 * addresses clients need are then published on the returned object.
 */
#include "server/embedded_server.h"

#include <system_error>

namespace vt {

EmbeddedServer::~EmbeddedServer() { stop(); }

// The relay goes first, as it holds callbacks into the backend. The null checks matter for a
// server given up halfway, whose destructor also comes through here.
void EmbeddedServer::stop() {
    if (relay_) relay_->stop();
    if (backend_) backend_->stop();
}

std::unique_ptr<EmbeddedServer> startEmbeddedServer(const EmbeddedServerOptions& options, std::string* error) {
    // Lets each failing step return in one statement; `error` may be null. Returning early
    // destroys `server`, which stops whatever was already running.
    const auto fail = [error](const std::string& why) -> std::unique_ptr<EmbeddedServer> {
        if (error) *error = why;
        return nullptr;
    };
    const std::filesystem::path folder = options.dataFolder / "server";
    std::error_code ec;
    // A folder that already exists is not an error.
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("cannot create " + folder.string() + ": " + ec.message());

    backend::Settings settings;
    settings.dbPath = (folder / "vortane.db").string();
    settings.argonOpsLimit = options.argonOpsLimit;
    settings.argonMemLimit = options.argonMemLimit;
    if (!options.gameVersion.empty()) settings.seedVersionNumbers = {options.gameVersion};
    settings.httpThreads = 8;

    auto server = std::unique_ptr<EmbeddedServer>(new EmbeddedServer());
    std::string why;
    server->backend_ = backend::Backend::open(settings, why);
    if (!server->backend_) return fail("embedded backend: " + why);
    server->publicKey = server->backend_->publicKey();

    relay::RelayConfig relayConfig;
    relayConfig.host = options.host;
    relayConfig.port = options.relayPort;
    relayConfig.publicKey = server->publicKey;
    relayConfig.settings = backendRelaySettings(*server->backend_);
    relayConfig.tokenRevoked = backendRevocationCheck(*server->backend_);
    server->relay_ = std::make_unique<relay::RelayServer>(relayConfig);
    endRelayConnectionsOnSignOut(*server->backend_, *server->relay_);

    const int port = server->backend_->start(options.host, options.httpPort);
    if (port < 0) return fail("embedded backend: cannot listen on " + options.host + ":" + std::to_string(options.httpPort));
    const std::string reachable = options.host == "0.0.0.0" ? "127.0.0.1" : options.host;
    server->httpUrl = "http://" + reachable + ":" + std::to_string(port);
    if (!server->relay_->start(&why)) return fail("embedded relay: " + why);
    server->relayHost = reachable;
    server->relayPort = server->relay_->port();
    return server;
}

}  // namespace vt
