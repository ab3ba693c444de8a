#pragma once
// The backend service: accounts, profile documents, leaderboards, moderation and the older-accounts store,
// served over HTTP + JSON from one SQLite file. The game's embedded server and vortane-server both use it.
#include "server/token.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vt::backend {

// Where password-reset mails go. With no host the mails are only written to the outbox folder.
struct SmtpSettings {
    std::string host;
    int port = 587;
    std::string user;
    std::string passwordFile;  // the relay's password is read from this file, never kept in the config
    std::string from = "no-reply@localhost";
    std::string tls = "starttls";  // "starttls", "implicit" (port 465) or "none" (only without a user)
    int timeoutSeconds = 20;
};

struct Settings {
    std::string dbPath;           // the SQLite file; made when missing
    std::string outboxDir;        // reset mails; default: "outbox" beside the database
    // The mail's link is resetLinkBase + token. Empty: the backend's own reset page at the address it
    // listens on ("/reset?code="; loopback when it listens on every address).
    std::string resetLinkBase;
    SmtpSettings smtp;

    // Argon2id cost (crypto_pwhash_str). Defaults are libsodium's interactive limits; tests use the minimum.
    uint64_t argonOpsLimit = 2;
    size_t argonMemLimit = 64u * 1024u * 1024u;

    int64_t idTokenSeconds = 3600;
    int64_t refreshTokenSeconds = 90LL * 24 * 3600;
    int64_t resetTokenSeconds = 3600;

    // Attempts per e-mail address or older user name, and per client IP address, within the window;
    // 0 switches a limit off. Players behind one NAT share the per-client count, hence its higher value.
    int signInAttempts = 10;
    int signInAttemptsPerClient = 100;
    int signInWindowSeconds = 60;
    int resetRequests = 3;
    int resetRequestsPerClient = 30;
    int resetWindowSeconds = 3600;

    // Ed25519 secret key as 128 hex digits. Empty: a key pair is made on first start and kept in the database.
    std::string signingKeyHex;

    // Used only while the database has no lobby id yet; empty: a random one is made.
    std::string lobbyId;
    // Used only while the database has no version document yet (the embedded server lists its own version).
    std::vector<std::string> seedVersionNumbers;

    bool synchronousFull = false;  // see Store: NORMAL already survives a process kill

    // Connections served at once (a worker each), accepted ones waiting for a worker, and how many one
    // client address may hold, waiting or served (0: no limit). Past either limit a connection gets a 503
    // at once. Players behind one NAT share an address and a game keeps up to four connections, so one
    // address may hold half the workers: eight games at once, and the other half stays free for everyone else.
    int httpThreads = 64;
    int queuedConnections = 256;
    int connectionsPerClient = 32;
    // A request's head (line and headers) must arrive within this of its first byte, the body within the
    // body's time after it.
    int requestHeadMillis = 3000;
    int requestBodyMillis = 15000;
    // How long an idle client connection is kept open; it is closed at once when others wait for a worker.
    int keepAliveSeconds = 1;
    size_t maxBodyBytes = 1024 * 1024;

    // Memory the password hashes running at once may take (each takes argonMemLimit); others wait up to
    // passwordHashWaitMillis for their turn, then get a 503.
    size_t passwordHashMemoryBytes = 256u * 1024u * 1024u;
    int passwordHashWaitMillis = 2000;

    std::function<void(const std::string&)> log;  // default: stderr
};

// Applies a JSON config object onto `settings`: keys as the fields above, "smtp" as a map of its fields, and
// "signingKeyFile" (a file holding the key's hex) instead of the key itself. Unknown keys and wrong types are
// errors; `settings` is left unchanged then.
bool applySettingsJson(const nlohmann::json& config, Settings& settings, std::string& error);

struct LegacyImportReport {
    int imported = 0;
    int skipped = 0;   // already present
    int rejected = 0;  // malformed nodes
    std::vector<std::string> problems;
};

class Backend {
public:
    // Opens the database (migrating its schema) and loads or makes the signing key. Empty with `error` set
    // when that fails.
    static std::unique_ptr<Backend> open(const Settings& settings, std::string& error);
    ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // Serves HTTP on its own threads. Port 0 picks a free port. Returns the bound port, or -1.
    int start(const std::string& host, int port);
    // Stops serving and waits for the server threads; safe to call twice.
    void stop();

    // The key the relay verifies identity tokens with.
    const token::PublicKey& publicKey() const;
    // Whether this identity token was signed out. The signature and expiry are the caller's to check; a
    // relay in a process of its own asks the same database through RevocationReader (revocation.h).
    bool isTokenRevoked(const std::string& idToken);
    // Called after every sign-out with the user id, on the thread of that request; keep it short (e.g.
    // hand the id to the relay's own thread). Register before start().
    void onSignOut(std::function<void(const std::string& uid)> listener);

    // Operator commands.
    bool setVersionNumbers(const std::vector<std::string>& versions, std::string& error);
    bool setDownForMaintenance(bool down, std::string& error);
    bool setCoinMultiplier(int64_t multiplier, std::string& error);
    bool setLobbyId(const std::string& lobbyId, std::string& error);
    // {"version": the version document's data, "lobbyId": ...}
    nlohmann::json showConfig();
    // Reads an export of the older tree store: {"Users": {"<name>:<password>": {"data": "<save text>"}}}.
    LegacyImportReport importLegacy(const nlohmann::json& exportRoot);

private:
    struct Impl;
    explicit Backend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vt::backend
