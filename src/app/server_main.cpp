// vortane-server: the dedicated server (backend HTTP API and the relay on the UDP port) and the
// operator commands that work on its database.
#include "common/game_version.h"
#include "server/backend/backend.h"
#include "server/relay_settings.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <iostream>
#include <pthread.h>

namespace {

using nlohmann::json;

// Cuts at the last colon, so "a:b:80" gives host "a:b" and port 80. The used count rejects
// trailing text: for "host:80x" stoi reads 2 of 3 characters and the result is false. An empty or
// overflowing port makes stoi throw, which also ends in false. Port 0 passes.
bool splitHostPort(const std::string& text, std::string& host, int& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    try {
        size_t used = 0;
        port = std::stoi(text.substr(colon + 1), &used);
        return used == text.size() - colon - 1 && port >= 0 && port <= 65535;
    } catch (...) {
        return false;
    }
}

// Any well-formed JSON value passes, an array or a bare number included, so callers have to check
// the shape themselves. On nullopt the error text is set.
std::optional<json> readJsonFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    json value = json::parse(in, nullptr, false);
    if (value.is_discarded()) {
        error = path + " is not valid JSON";
        return std::nullopt;
    }
    return value;
}

int fail(const std::string& message) {
    std::cerr << "vortane-server: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Vortane.io dedicated server: the backend HTTP API (and the relay on the UDP port).\n"
        "Without a subcommand it serves until SIGINT or SIGTERM.\n\n"
        "Operator commands (they work on the database given with --db; safe while a server runs):\n"
        "  config show                       print the version document, the lobby id and the public key\n"
        "  config versions V [V ...]         set the app versions allowed to play (versionNumbers)\n"
        "  config maintenance on|off         set downForMaintenance\n"
        "  config coin-multiplier N          set coinMultiplier (a value above 1 multiplies match coins)\n"
        "  config lobby-id NAME              set the lobby id that getPhData answers\n"
        "  legacy import FILE.json           import an export of the older accounts' tree store\n"
        "                                    ({\"Users\": {\"<name>:<password>\": {\"data\": \"<save text>\"}}});\n"
        "                                    passwords are stored as Argon2id hashes only"};
    std::string dbPath = "vortane.db";
    std::string http = "127.0.0.1:7350";
    int udpPort = 7351;
    std::string configPath;
    app.add_option("--db", dbPath, "SQLite database file (made when missing)")->capture_default_str();
    app.add_option("--http", http, "HTTP listen address host:port (port 0 picks a free one)")->capture_default_str();
    app.add_option("--udp", udpPort, "UDP port of the relay")->capture_default_str()->check(CLI::Range(0, 65535));
    app.add_option("--config", configPath,
                   "JSON config file with backend settings (outboxDir, smtp, argonOpsLimit, argonMemLimit, "
                   "signInAttempts, signingKeyFile, lobbyId, seedVersionNumbers, synchronousFull, ...; "
                   "\"http\" and \"udp\" as the flags; flags win)");

    auto* config = app.add_subcommand("config", "show or set the version document and the lobby id");
    config->require_subcommand(1);
    config->add_subcommand("show", "print the current settings");
    std::vector<std::string> versions;
    config->add_subcommand("versions", "set versionNumbers")->add_option("versions", versions, "versions")->required();
    std::string onOff;
    config->add_subcommand("maintenance", "set downForMaintenance")
        ->add_option("state", onOff, "on or off")
        ->required()
        ->check(CLI::IsMember({"on", "off"}));
    int64_t multiplier = 0;
    config->add_subcommand("coin-multiplier", "set coinMultiplier")
        ->add_option("n", multiplier, "the multiplier")
        ->required()
        ->check(CLI::Range(0, 1000));
    std::string lobbyId;
    config->add_subcommand("lobby-id", "set the lobby id")->add_option("name", lobbyId, "the lobby id")->required();

    auto* legacy = app.add_subcommand("legacy", "the older accounts' store");
    legacy->require_subcommand(1);
    std::string importFile;
    legacy->add_subcommand("import", "import an export file")->add_option("file", importFile, "JSON export")->required();

    CLI11_PARSE(app, argc, argv);

    vt::backend::Settings settings;
    std::string error;
    if (!configPath.empty()) {
        auto file = readJsonFile(configPath, error);
        if (!file) return fail(error);
        if (file->is_object()) {
            // The listen addresses are flags of this program; the rest are backend settings.
            if (file->contains("http") && app.get_option("--http")->count() == 0) {
                if (!(*file)["http"].is_string()) return fail("config key \"http\" must be a string");
                http = (*file)["http"];
            }
            if (file->contains("udp") && app.get_option("--udp")->count() == 0) {
                if (!(*file)["udp"].is_number_integer()) return fail("config key \"udp\" must be a port number");
                udpPort = (*file)["udp"];
            }
            file->erase("http");
            file->erase("udp");
            if (file->contains("dbPath") && app.get_option("--db")->count() == 0) {
                if (!(*file)["dbPath"].is_string()) return fail("config key \"dbPath\" must be a string");
                dbPath = (*file)["dbPath"];
            }
            file->erase("dbPath");
        }
        if (!vt::backend::applySettingsJson(*file, settings, error)) return fail(error);
    }
    settings.dbPath = dbPath;
    // A fresh database lets the game built with this server in; `config versions` changes the list.
    if (settings.seedVersionNumbers.empty()) settings.seedVersionNumbers = {GAME_VERSION};

    std::string host;
    int port = 0;
    if (!splitHostPort(http, host, port)) return fail("--http must be host:port");

    // While serving, the stop signals are taken by sigwait below; they are blocked before the backend starts
    // its threads so that none of those gets one. Operator commands keep the default (Ctrl-C ends them).
    const bool serving = !config->parsed() && !legacy->parsed();
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    if (serving) pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto backend = vt::backend::Backend::open(settings, error);
    if (!backend) return fail(error);

    if (config->parsed()) {
        bool ok = true;
        const std::string which = config->get_subcommands().front()->get_name();
        if (which == "show") std::cout << backend->showConfig().dump(2) << "\n";
        else if (which == "versions") ok = backend->setVersionNumbers(versions, error);
        else if (which == "maintenance") ok = backend->setDownForMaintenance(onOff == "on", error);
        else if (which == "coin-multiplier") ok = backend->setCoinMultiplier(multiplier, error);
        else if (which == "lobby-id") ok = backend->setLobbyId(lobbyId, error);
        return ok ? 0 : fail(error);
    }
    if (legacy->parsed()) {
        auto file = readJsonFile(importFile, error);
        if (!file) return fail(error);
        const auto report = backend->importLegacy(*file);
        for (const auto& problem : report.problems) std::cerr << "legacy import: " << problem << "\n";
        std::cout << "imported " << report.imported << ", already present " << report.skipped << ", rejected "
                  << report.rejected << "\n";
        return report.imported + report.skipped > 0 || report.rejected == 0 ? 0 : 1;
    }

    vt::relay::RelayConfig relayConfig;
    relayConfig.host = host == "127.0.0.1" || host == "localhost" ? "127.0.0.1" : "0.0.0.0";
    relayConfig.port = static_cast<uint16_t>(udpPort);
    relayConfig.publicKey = backend->publicKey();
    relayConfig.settings = vt::backendRelaySettings(*backend);
    relayConfig.tokenRevoked = vt::backendRevocationCheck(*backend);
    vt::relay::RelayServer relay(relayConfig);
    vt::endRelayConnectionsOnSignOut(*backend, relay);

    const int bound = backend->start(host, port);
    if (bound < 0) return fail("cannot listen on " + http);
    std::cout << "vortane-server: backend on http://" << host << ":" << bound << std::endl;

    std::string relayError;
    if (!relay.start(&relayError)) {
        backend->stop();
        return fail("cannot start the relay on UDP port " + std::to_string(udpPort) + ": " + relayError);
    }
    std::cout << "vortane-server: relay on udp://" << relayConfig.host << ":" << relay.port() << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::cout << "vortane-server: stopping on signal " << signal << std::endl;
    relay.stop();
    backend->stop();
    return 0;
}
