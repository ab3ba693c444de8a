/*
 * Runs the HTTP backend: open() prepares the database, signing key, lobby id and mail thread,
 * start() binds the port and serves, and stop() winds the server down. A request goes through
 * route(), which turns exceptions into a 500, to a handler that reads the body with parseBody and
 * works on the store through inRead or inWrite. inWrite keeps a transaction when the reply is ok,
 * so handlers undo their changes by returning an error. Request threads share the rate limiters,
 * the hash budget, the mail queue and the list of sign-out listeners, each behind its own mutex.
 * Reset mails are delivered by a separate thread, which the destructor of Impl drains and joins.
 */
#include "server/backend/backend.h"

#include "server/backend/revocation.h"
#include "server/backend/service.h"

#include <sys/socket.h>
#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <iostream>

namespace vt::backend {

namespace {

// Write ids older than this are deleted by prune(), so a write repeated after more than a day is
// no longer found there.
constexpr int64_t WRITE_ID_KEEP_SECONDS = 24 * 3600;

bool validLobbyId(const std::string& id) { return docs::validUid(id); }

// Gives errors raised by httplib itself the same code words that the handlers use. A status from
// 500 up without its own case becomes "internal", and other unlisted ones become "error".
std::string codeForStatus(int status) {
    switch (status) {
        case 400: return "bad-request";
        case 401: return "unauthenticated";
        case 403: return "forbidden";
        case 404: return "not-found";
        case 405: return "bad-request";
        case 409: return "conflict";
        case 412: return "stale-revision";
        case 413: return "too-large";
        case 429: return "rate-limited";
        case 503: return "unavailable";
        default: return status >= 500 ? "internal" : "error";
    }
}

}  // namespace

namespace service {

// Wall-clock time is used because the values are stored as expiry times and must keep their
// meaning after a restart. They can jump when the system clock is set.
int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Each byte becomes two hex digits, so randomHex(32) returns 64 characters.
std::string randomHex(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    randombytes_buf(buf.data(), buf.size());
    return token::toHex(buf.data(), buf.size());
}

// An unkeyed 32-byte BLAKE2b hash. The same text must give the same result each time, since stored
// tokens are found by it; a change here would invalidate the rows already in the tables. Passwords
// go through hashPassword instead, which is slow and salted.
std::string hashToken(const std::string& text) {
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    return token::toHex(out, sizeof out);
}

// The one place that builds the error body, {"error": {"code": ..., "message": ...}}; the helpers
// below fill in status and code.
Reply fail(int status, const std::string& code, const std::string& message) {
    return {status, Json{{"error", {{"code", code}, {"message", message}}}}};
}

Reply badRequest(const std::string& message) { return fail(400, "bad-request", message); }
Reply unauthenticated(const std::string& message) { return fail(401, "unauthenticated", message); }
Reply forbidden(const std::string& message) { return fail(403, "forbidden", message); }
Reply notFound(const std::string& message) { return fail(404, "not-found", message); }
Reply internal() { return fail(500, "internal", "internal error"); }
Reply busy() { return fail(503, "unavailable", "the server is busy; try again shortly"); }

// Returns the object, or nothing with err filled in. An empty body counts as {}, so required
// fields still have to be checked by the caller, usually through takeString.
std::optional<Json> parseBody(const httplib::Request& req, std::initializer_list<const char*> allowed, Reply& err) {
    if (req.body.empty()) return Json::object();
    std::string error;
    auto body = docs::parseJson(req.body, error);
    if (!body) {
        err = badRequest(error);
        return std::nullopt;
    }
    if (!body->is_object()) {
        err = badRequest("body must be a JSON object");
        return std::nullopt;
    }
    // Unknown fields are refused and not ignored, so a misspelt optional field is reported to the
    // client.
    for (const auto& [key, value] : body->items()) {
        bool known = false;
        for (const char* a : allowed) known = known || key == a;
        if (!known) {
            err = badRequest("unknown field \"" + key + "\"");
            return std::nullopt;
        }
    }
    return body;
}

bool takeString(const Json& body, const char* key, std::string& out, Reply& err) {
    // The test for presence must come first: operator[] on a const Json has undefined behaviour
    // for a missing key. On failure `out` keeps its old value.
    if (!body.contains(key) || !body[key].is_string()) {
        err = badRequest(std::string(key) + " must be a string");
        return false;
    }
    out = body[key].get<std::string>();
    return true;
}

// Counts calls per key in fixed windows. With a limit of 3 and a window of 60, a key first seen at
// second 100 gets three calls through, is refused from the fourth on, and starts afresh at second
// 160. A limit of 0 or less turns the limiter off.
bool RateLimiter::allow(const std::string& key, int64_t now) {
    if (limit_ <= 0) return true;
    std::lock_guard lock(mutex_);
    // Clears out ended windows once the map has grown large, which keeps the usual call cheap.
    // erase returns the next iterator, so the loop must not advance again after it.
    if (entries_.size() > 100000) {
        for (auto it = entries_.begin(); it != entries_.end();)
            it = now - it->second.start >= window_ ? entries_.erase(it) : std::next(it);
    }
    auto& e = entries_[key];
    if (now - e.start >= window_) e = {now, 0};
    // Refused calls are counted too but do not move the start of the window, so trying again does
    // not lengthen the wait.
    return ++e.count <= limit_;
}

// The number of hashes that may run at once is the budget divided by the memory of one: 256 MiB at
// 64 MiB each gives 4. The inner max avoids a division by zero, and the outer one leaves one slot
// when the budget is smaller than a single hash.
HashBudget::HashBudget(size_t budgetBytes, size_t bytesPerHash)
    : free_(std::max<size_t>(1, budgetBytes / std::max<size_t>(1, bytesPerHash))) {}

// Waits up to the given time for a free slot. A false result means that no slot was taken, so
// release() must not follow it.
bool HashBudget::acquire(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, wait, [&] { return free_ > 0; })) return false;
    --free_;
    return true;
}

// The lock is dropped before the notify, so the woken thread does not run straight into a held
// mutex.
void HashBudget::release() {
    {
        std::lock_guard lock(mutex_);
        ++free_;
    }
    freed_.notify_one();
}

// A missing document is not an error: `exists` tells the caller, who has to look at it before
// using the data.
DocRow loadDoc(Db& db, const std::string& path) {
    DocRow row;
    auto stmt = db.prepare("SELECT data, revision FROM documents WHERE path = ?");
    stmt.bind(1, path);
    if (stmt.step()) {
        row.exists = true;
        // Parsing without exceptions yields a discarded value for broken text. That is not an
        // object either, so the next line reports both cases with the document's path.
        row.data = Json::parse(stmt.text(0), nullptr, false);
        if (!row.data.is_object()) throw StoreError("stored document " + path + " is not a JSON object");
        row.revision = stmt.int64(1);
    }
    return row;
}

// Writes without comparing revisions. Callers load the document in the same transaction and pass
// its revision plus 1, and that is what keeps the count rising without lost updates.
void saveDoc(Db& db, const std::string& path, const Json& data, int64_t revision) {
    db.prepare(
          "INSERT INTO documents(path, data, revision, updated_at) VALUES(?, ?, ?, ?) "
          "ON CONFLICT(path) DO UPDATE SET data = excluded.data, revision = excluded.revision, "
          "updated_at = excluded.updated_at")
        .bind(1, path)
        .bind(2, data.dump())
        .bind(3, revision)
        .bind(4, nowMillis())
        .run();
}

std::string publicPath(const std::string& uid) { return "users/" + uid + "/public/data"; }
std::string privatePath(const std::string& uid) { return "users/" + uid + "/private/data"; }

}  // namespace service

// The sign-in limits per name and per client have separate maximums but one window length, and the
// two reset limits are built the same way.
Backend::Impl::Impl(const Settings& s)
    : settings(s),
      signInLimiter(s.signInAttempts, s.signInWindowSeconds),
      signInClientLimiter(s.signInAttemptsPerClient, s.signInWindowSeconds),
      resetLimiter(s.resetRequests, s.resetWindowSeconds),
      resetClientLimiter(s.resetRequestsPerClient, s.resetWindowSeconds),
      hashBudget(s.passwordHashMemoryBytes, s.argonMemLimit) {}

// The flag is set under the mutex so that the mail thread cannot miss it between its test and its
// wait. The thread is not joinable when open() failed before starting it.
Backend::Impl::~Impl() {
    {
        std::lock_guard lock(mailMutex);
        mailStopping = true;
    }
    mailWake.notify_all();
    if (mailThread.joinable()) mailThread.join();
}

void Backend::Impl::queueMail(Mail mail) {
    {
        std::lock_guard lock(mailMutex);
        mailQueue.push_back(std::move(mail));
    }
    mailWake.notify_one();
}

// Delivers queued mails until stopped; what is queued at the stop is still delivered.
void Backend::Impl::mailLoop() {
    while (true) {
        Mail mail;
        {
            std::unique_lock lock(mailMutex);
            // The condition is tested under the lock, so a mail queued before the wait begins is
            // noticed as well.
            mailWake.wait(lock, [&] { return mailStopping || !mailQueue.empty(); });
            // An empty queue at this point can only mean a stop. Testing the queue and not the
            // flag is what lets the remaining mails go out first.
            if (mailQueue.empty()) return;
            mail = std::move(mailQueue.front());
            mailQueue.pop_front();
        }
        // The lock is already released here, so slow disk or network work does not hold up
        // requests that queue a mail.
        std::string where, error;
        if (writeToOutbox(settings.outboxDir, settings.smtp.from, mail, where, error))
            log("password reset mail written to " + where);
        else
            log("reset mail not written: " + error);
        // The outbox copy and the SMTP delivery are independent: a failure of one does not prevent
        // the other. An empty host turns SMTP off.
        if (!settings.smtp.host.empty()) {
            if (sendSmtp(settings.smtp, mail, error)) log("password reset mail sent through " + settings.smtp.host);
            else log("reset mail not sent through " + settings.smtp.host + ": " + error);
        }
    }
}

void Backend::Impl::log(const std::string& line) const {
    if (settings.log) settings.log(line);
    else std::cerr << "[backend] " << line << std::endl;
}

// The list is copied under the lock and called without it, so a listener may register another one
// without a deadlock. The calls run on the thread of the request that signed out.
void Backend::Impl::signedOut(const std::string& uid) {
    std::vector<std::function<void(const std::string&)>> listeners;
    {
        std::lock_guard lock(signOutMutex);
        listeners = signOutListeners;
    }
    for (const auto& listener : listeners) listener(uid);
}

// A key from the settings wins and is not stored. Otherwise the key in the meta table is used, and
// the first run creates it, so tokens stay valid across restarts.
bool Backend::Impl::loadKeys(std::string& error) {
    std::string hex = settings.signingKeyHex;
    if (hex.empty()) {
        store->write([&](Db& db) {
            auto stmt = db.prepare("SELECT value FROM meta WHERE key = 'signing_secret_key'");
            if (stmt.step()) {
                hex = stmt.text(0);
                // Nothing was changed, so there is nothing to commit.
                return false;
            }
            const auto pair = token::generateKeyPair();
            hex = token::toHex(pair.secretKey.data(), pair.secretKey.size());
            db.prepare("INSERT INTO meta(key, value) VALUES('signing_secret_key', ?)").bind(1, hex).run();
            return true;
        });
    }
    // Covers both sources of the key: 128 hex digits are the 64 bytes of an Ed25519 secret key.
    if (!token::fromHex(hex, keys.secretKey.data(), keys.secretKey.size())) {
        error = "the signing key must be 128 hex digits";
        return false;
    }
    // The public key is derived from the secret one, so the two cannot be configured to disagree.
    crypto_sign_ed25519_sk_to_pk(keys.publicKey.data(), keys.secretKey.data());
    return true;
}

// Each slow password operation of a route should run while it holds such a turn, which bounds the
// memory used at one time. Nothing is returned when the wait runs out, and the routes then answer
// busy().
std::optional<HashBudget::Turn> Backend::Impl::hashTurn() {
    if (!hashBudget.acquire(std::chrono::milliseconds(settings.passwordHashWaitMillis))) return std::nullopt;
    return HashBudget::Turn(&hashBudget);
}

// The result is a text that holds salt, limits and hash together, so no separate salt column is
// needed. It fails mostly when the memory asked for is not available.
std::optional<std::string> Backend::Impl::hashPassword(const std::string& password) const {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), settings.argonOpsLimit, settings.argonMemLimit) != 0)
        return std::nullopt;
    return std::string(out);
}

// The limits are read from the hash text and not from the settings, so older hashes still verify
// after the settings change.
bool Backend::Impl::verifyPassword(const std::string& hash, const std::string& password) const {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Checks signature, expiry and the form of the user id without touching the database. Whether the
// user still exists and the token was not revoked is left to callerValid.
std::optional<Caller> Backend::Impl::verifyToken(const httplib::Request& req) const {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // A header that is missing or shorter than the prefix compares as different, so substr below
    // has a valid start.
    if (header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    const std::string text = header.substr(prefix.size());
    const auto claims = token::verify(text, keys.publicKey, nowSeconds());
    if (!claims || !docs::validUid(claims->uid)) return std::nullopt;
    // The hash of the token text is kept for the lookup in revoked_tokens.
    return Caller{claims->uid, claims->anonymous, hashToken(text), claims->expiresAt};
}

// The second half of the token check. It belongs in the same transaction as the work it guards, or
// a sign-out could slip in between.
bool Backend::Impl::callerValid(Db& db, const Caller& caller) {
    auto stmt = db.prepare(
        "SELECT EXISTS(SELECT 1 FROM users WHERE uid = ?) AND NOT EXISTS(SELECT 1 FROM revoked_tokens WHERE token_hash = ?)");
    stmt.bind(1, caller.uid).bind(2, caller.tokenHash);
    return stmt.step() && stmt.int64(0) != 0;
}

void Backend::Impl::send(httplib::Response& res, const Reply& reply) const {
    res.status = reply.status;
    res.set_content(reply.body.dump(), "application/json");
}

// The outermost guard of the JSON handlers: the cause of an exception goes to the log, and the
// client sees the general 500 answer.
httplib::Server::Handler Backend::Impl::route(RouteBody body) {
    return [this, body = std::move(body)](const httplib::Request& req, httplib::Response& res) {
        Reply reply;
        try {
            reply = body(req);
        } catch (const std::exception& e) {
            log(std::string("request ") + req.method + " " + req.path + " failed: " + e.what());
            reply = internal();
        }
        send(res, reply);
    };
}

// The reply decides the transaction: ok commits, anything else makes the callback return false, so
// changes made before an error answer are dropped. A handler that must keep a change despite an
// error has to use the store directly, as refresh() does.
Reply Backend::Impl::inWrite(const std::function<Reply(Db&)>& body) {
    Reply reply;
    store->write([&](Db& db) {
        reply = body(db);
        return reply.ok();
    });
    // Each 4096th successful write also clears old rows. This happens after the transaction has
    // ended, because prune() opens its own.
    if (reply.ok() && (++writeCount % 4096) == 0) prune();
    return reply;
}

Reply Backend::Impl::inRead(const std::function<Reply(Db&)>& body) {
    Reply reply;
    store->read([&](Db& db) { reply = body(db); });
    return reply;
}

// The rows it removes had already stopped counting, since the token queries ask for expires_at
// later than now. A revoked token may be forgotten after its expiry because verifyToken gets the
// current time and refuses it.
void Backend::Impl::prune() {
    const int64_t now = nowSeconds();
    store->write([&](Db& db) {
        db.prepare("DELETE FROM write_ids WHERE created_at < ?").bind(1, now - WRITE_ID_KEEP_SECONDS).run();
        db.prepare("DELETE FROM revoked_tokens WHERE expires_at < ?").bind(1, now).run();
        db.prepare("DELETE FROM refresh_tokens WHERE expires_at < ?").bind(1, now).run();
        db.prepare("DELETE FROM reset_tokens WHERE expires_at < ?").bind(1, now).run();
        return true;
    });
}

// The one table of every route; the handlers live in the route files.
void Backend::Impl::routes(httplib::Server& s) {
    s.Get("/v1/app/version", route([this](const httplib::Request& req) { return readDoc(req, "application/version"); }));
    s.Get("/v1/auth/public-key", route([this](const httplib::Request&) {
              return Reply{200, Json{{"publicKey", token::toHex(keys.publicKey.data(), keys.publicKey.size())}}};
          }));
    s.Post("/v1/auth/anonymous", route([this](const httplib::Request& req) { return anonymous(req); }));
    s.Post("/v1/auth/signup", route([this](const httplib::Request& req) { return signUp(req); }));
    s.Post("/v1/auth/signin", route([this](const httplib::Request& req) { return signIn(req); }));
    s.Post("/v1/auth/refresh", route([this](const httplib::Request& req) { return refresh(req); }));
    s.Post("/v1/auth/signout", route([this](const httplib::Request& req) { return signOut(req); }));
    s.Get("/v1/auth/me", route([this](const httplib::Request& req) { return me(req); }));
    s.Post("/v1/auth/display-name", route([this](const httplib::Request& req) { return displayName(req); }));
    s.Post("/v1/auth/reset", route([this](const httplib::Request& req) { return reset(req); }));
    s.Post("/v1/auth/reset/confirm", route([this](const httplib::Request& req) { return resetConfirm(req); }));
    // The reset pages fill the response themselves and do not pass through route(); an exception
    // in them reaches the exception handler at the end of this function.
    s.Get("/reset", [this](const httplib::Request& req, httplib::Response& res) { resetPage(req, res); });
    s.Post("/reset", [this](const httplib::Request& req, httplib::Response& res) { resetPageSubmit(req, res); });
    // The pattern (.+) also takes slashes, which document paths such as "application/version"
    // need. The patterns with [^/]+ further down accept a single segment.
    s.Get(R"(/v1/docs/(.+))", route([this](const httplib::Request& req) { return readDoc(req, req.matches[1]); }));
    s.Post(R"(/v1/docs/(.+))", route([this](const httplib::Request& req) { return writeDoc(req, req.matches[1]); }));
    s.Post(R"(/v1/functions/([^/]+))",
           route([this](const httplib::Request& req) { return callFunction(req, req.matches[1]); }));
    s.Post(R"(/v1/leaderboards/([^/]+)/scores)",
           route([this](const httplib::Request& req) { return submitScore(req, req.matches[1]); }));
    s.Get(R"(/v1/leaderboards/([^/]+)/me)",
          route([this](const httplib::Request& req) { return myScore(req, req.matches[1]); }));
    s.Get(R"(/v1/leaderboards/([^/]+)/top)",
          route([this](const httplib::Request& req) { return topScores(req, req.matches[1]); }));
    s.Get(R"(/v1/moderation/ban/([^/]+))",
          route([this](const httplib::Request& req) { return banLookup(req, req.matches[1]); }));
    s.Post("/v1/moderation/ban", route([this](const httplib::Request& req) { return addBan(req); }));
    s.Post("/v1/moderation/report", route([this](const httplib::Request& req) { return addReport(req); }));
    s.Post("/v1/social/block", route([this](const httplib::Request& req) { return block(req); }));
    s.Post("/v1/legacy/signin", route([this](const httplib::Request& req) { return legacySignIn(req); }));
    s.Post("/v1/legacy/migrate", route([this](const httplib::Request& req) { return legacyMigrate(req); }));

    // Answers that httplib makes itself (no route, body too large) get the same error shape.
    s.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request&, httplib::Response& res) {
        // The size check comes first because it has to replace whatever status httplib chose.
        // Otherwise a response that already has a body came from a handler and is left as it is.
        if (HttpServer::currentBodyTooLarge()) res.status = 413;
        else if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        std::string message = "request failed";
        if (res.status == 404) message = "no such route";
        else if (res.status == 413) message = "body too large (limit 1 MiB)";
        else if (res.status >= 500) message = "internal error";
        send(res, fail(res.status, codeForStatus(res.status), message));
        return httplib::Server::HandlerResponse::Handled;
    }));
    s.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        send(res, internal());
    });
}

Backend::Backend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Stopping first ends the request threads while Impl still exists; its destructor then finishes
// the mail queue.
Backend::~Backend() { stop(); }

// Returns null with `error` set on failure. The mail thread is started last, so the earlier exits
// leave no thread behind.
std::unique_ptr<Backend> Backend::open(const Settings& settings, std::string& error) {
    if (sodium_init() < 0) {
        error = "libsodium failed to initialise";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(settings);
    // The outbox defaults to a folder beside the database: "data/game.db" gives "data/outbox", and
    // a bare file name gives "./outbox".
    if (impl->settings.outboxDir.empty()) {
        const auto parent = std::filesystem::path(settings.dbPath).parent_path();
        impl->settings.outboxDir = (parent.empty() ? std::filesystem::path(".") : parent) / "outbox";
    }
    try {
        impl->store = std::make_unique<Store>(settings.dbPath, settings.synchronousFull);
        if (!impl->loadKeys(error)) return nullptr;
        std::string lobby = settings.lobbyId;
        if (!lobby.empty() && !validLobbyId(lobby)) {
            error = "the lobby id must be 1 to 64 letters, digits, '-' or '_'";
            return nullptr;
        }
        if (lobby.empty()) {
            static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyz";
            lobby.resize(10);
            for (auto& c : lobby) c = LETTERS[randombytes_uniform(26)];
        }
        impl->store->write([&](Db& db) {
            // OR IGNORE keeps an id that is already stored, so neither the configured nor the
            // random one replaces it on a later start. setLobbyId is the way to change it.
            db.prepare("INSERT OR IGNORE INTO meta(key, value) VALUES('lobby_id', ?)").bind(1, lobby).run();
            // The seed is used for a new database only; an existing version document keeps what
            // the operator has set.
            if (!settings.seedVersionNumbers.empty() && !loadDoc(db, "application/version").exists)
                saveDoc(db, "application/version",
                        Json{{"versionNumbers", settings.seedVersionNumbers}, {"downForMaintenance", false}, {"coinMultiplier", 1}},
                        1);
            return true;
        });
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    // Made with the current limits, so checking a password against it costs about as much as a
    // real check. It also shows at start whether the configured memory can be had at all.
    const auto dummy = impl->hashPassword(randomHex(16));
    if (!dummy) {
        error = "password hashing failed (memory limit too high?)";
        return nullptr;
    }
    impl->dummyHash = *dummy;
    // The unique_ptr is moved into the Backend below, but the Impl itself stays where it is, so
    // the thread can keep this pointer.
    Impl* raw = impl.get();
    impl->mailThread = std::thread([raw] { raw->mailLoop(); });
    return std::unique_ptr<Backend>(new Backend(std::move(impl)));
}

// Returns the port in use, or -1 when a server is already running or the port cannot be had. Port
// 0 lets the system choose one.
int Backend::start(const std::string& host, int port) {
    if (impl_->server) return -1;
    const Settings& s = impl_->settings;
    ConnectionLimits limits;
    limits.workers = std::max(2, s.httpThreads);
    limits.queued = s.queuedConnections;
    limits.perClient = s.connectionsPerClient;
    limits.headMillis = s.requestHeadMillis;
    limits.bodyMillis = s.requestBodyMillis;
    // The setting is in seconds and the limit in milliseconds; a setting of 0 or less still gives
    // 1000.
    limits.idleMillis = std::max(1, s.keepAliveSeconds) * 1000;
    limits.maxBodyBytes = s.maxBodyBytes;
    auto server = std::make_unique<HttpServer>(limits);
    // Answers go out in two writes (head, body); without this, Nagle and delayed ACKs add 40 ms to each.
    server->set_tcp_nodelay(true);
    impl_->routes(*server);
    // httplib's default options add SO_REUSEPORT, which would let a second server share the port (and
    // split the players between two databases); only SO_REUSEADDR is wanted. Its listen backlog of 5 also
    // makes a burst of connecting players wait for SYN retries; listening again on the socket raises it
    // (as far as the system allows), so that a flood of connections gets refused rather than dropped.
    int listenFd = -1;
    const auto reuseAddress = [](socket_t fd) {
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    };
    // This callback writes to a local variable, so it must be replaced before start() returns; the
    // second set_socket_options call below does that.
    server->set_socket_options([&listenFd, reuseAddress](socket_t fd) {
        reuseAddress(fd);
        listenFd = fd;
    });
    int bound = -1;
    if (port == 0) bound = server->bind_to_any_port(host);
    else if (server->bind_to_port(host.c_str(), port)) bound = port;
    // Calling listen again on a listening socket just changes its backlog, so the bind stays as it
    // was.
    if (bound > 0 && listenFd >= 0) ::listen(listenFd, 4096);
    server->set_socket_options(reuseAddress);
    if (bound <= 0) {
        impl_->log("cannot listen on " + host + ":" + std::to_string(port));
        return -1;
    }
    {
        // Any-address listening has no one address to link to; the operator sets resetLinkBase for that.
        const bool anyAddress = host.empty() || host == "0.0.0.0" || host == "::";
        // A host that contains a colon is an IPv6 address and needs brackets, or its colons would
        // run into the one before the port.
        const std::string shown = anyAddress ? "127.0.0.1" : host.find(':') != std::string::npos ? "[" + host + "]" : host;
        std::lock_guard lock(impl_->linkMutex);
        // Uses the bound port, since the requested one may have been 0. The value is in place
        // before the first request can ask for it.
        impl_->ownResetLink = "http://" + shown + ":" + std::to_string(bound) + "/reset?code=";
    }
    HttpServer* raw = server.get();
    // The workers are running before the accepting thread starts, so an accepted connection finds
    // someone to serve it.
    raw->startWorkers();
    impl_->server = std::move(server);
    impl_->serverThread = std::thread([raw] { raw->listen_after_bind(); });
    // httplib's stop() only reaches a server that is already running: a stop() that came first would leave
    // the thread blocked in accept() for good. So start() returns once the server runs.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The wait is bounded: after ten seconds start() goes on even if the server does not yet
    // report that it runs.
    while (!raw->is_running() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    impl_->log("backend listening on " + host + ":" + std::to_string(bound));
    return bound;
}

// Does nothing when no server is running, so it can be called twice. The accepting thread is
// joined before the workers stop, so no new connection arrives after them, and start() may be
// called again afterwards.
void Backend::stop() {
    if (!impl_ || !impl_->server) return;
    impl_->server->stop();
    if (impl_->serverThread.joinable()) impl_->serverThread.join();
    impl_->server->stopWorkers();
    impl_->server.reset();
}

const token::PublicKey& Backend::publicKey() const { return impl_->keys.publicKey; }

bool Backend::isTokenRevoked(const std::string& idToken) {
    bool revoked = false;
    impl_->store->read([&](Db& db) { revoked = tokenRevoked(db, idToken); });
    return revoked;
}

// Listeners cannot be removed, so whatever one captures must live as long as requests can arrive.
// A listener has to cope with calls from several threads.
void Backend::onSignOut(std::function<void(const std::string& uid)> listener) {
    std::lock_guard lock(impl_->signOutMutex);
    impl_->signOutListeners.push_back(std::move(listener));
}

namespace {

// Reads, changes and saves the document in one transaction, so two settings changed at the same
// time do not undo each other. Fields that `change` does not touch keep their values, and an
// exception becomes the error text.
bool updateVersionDoc(Store& store, const std::function<void(Json&)>& change, std::string& error) {
    try {
        store.write([&](Db& db) {
            DocRow row = loadDoc(db, "application/version");
            change(row.data);
            saveDoc(db, "application/version", row.data, row.revision + 1);
            return true;
        });
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

}  // namespace

bool Backend::setVersionNumbers(const std::vector<std::string>& versions, std::string& error) {
    // The whole list is checked before anything is stored, so one bad version leaves the old list
    // in place. An empty list is accepted.
    for (const auto& v : versions)
        if (v.empty() || !plainText(v, 64)) {
            error = "a version must be 1 to 64 characters without control characters";
            return false;
        }
    return updateVersionDoc(*impl_->store, [&](Json& d) { d["versionNumbers"] = versions; }, error);
}

bool Backend::setDownForMaintenance(bool down, std::string& error) {
    return updateVersionDoc(*impl_->store, [&](Json& d) { d["downForMaintenance"] = down; }, error);
}

bool Backend::setCoinMultiplier(int64_t multiplier, std::string& error) {
    // Both ends are allowed; 0 is a valid multiplier.
    if (multiplier < 0 || multiplier > 1000) {
        error = "the coin multiplier must be from 0 to 1000";
        return false;
    }
    return updateVersionDoc(*impl_->store, [&](Json& d) { d["coinMultiplier"] = multiplier; }, error);
}

bool Backend::setLobbyId(const std::string& lobbyId, std::string& error) {
    if (!validLobbyId(lobbyId)) {
        error = "the lobby id must be 1 to 64 letters, digits, '-' or '_'";
        return false;
    }
    try {
        impl_->store->write([&](Db& db) {
            // Unlike the insert in open(), this one overwrites the stored id.
            db.prepare("INSERT INTO meta(key, value) VALUES('lobby_id', ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
                .bind(1, lobbyId)
                .run();
            return true;
        });
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// Reports the stored state together with the public key; the secret key is left out. A missing
// lobby id is shown as empty text.
nlohmann::json Backend::showConfig() {
    Json out;
    impl_->store->read([&](Db& db) {
        out["version"] = loadDoc(db, "application/version").data;
        auto stmt = db.prepare("SELECT value FROM meta WHERE key = 'lobby_id'");
        out["lobbyId"] = stmt.step() ? stmt.text(0) : "";
    });
    out["publicKey"] = token::toHex(impl_->keys.publicKey.data(), impl_->keys.publicKey.size());
    return out;
}

// Works in two stages: each node is checked and hashed first, then the accepted rows are stored in
// one transaction. Problems with single nodes are collected in the report and do not stop the
// rest.
LegacyImportReport Backend::importLegacy(const nlohmann::json& root) {
    LegacyImportReport report;
    const Json* users = root.is_object() && root.contains("Users") ? &root["Users"] : nullptr;
    if (!users || !users->is_object()) {
        report.problems.push_back("the export holds no \"Users\" map");
        return report;
    }
    struct Row {
        std::string name, hash, saveText;
    };
    std::vector<Row> rows;
    for (const auto& [key, node] : users->items()) {
        // "<name>:<password>"; older names hold no ':' so the first one splits them.
        const size_t colon = key.find(':');
        // The order of the tests matters: the colon is known to exist before substr uses it, and
        // "data" is known to be present before it is read. The key "ann:a:b" splits into the name
        // "ann" and the password "a:b".
        if (colon == std::string::npos || colon == 0 || colon + 1 == key.size() || !node.is_object() ||
            !node.contains("data") || !node["data"].is_string() || !plainText(key.substr(0, colon), MAX_NAME_BYTES)) {
            ++report.rejected;
            // The message gives a running number and not the key, because the key may contain a
            // password.
            report.problems.push_back("node without a name, a password and a save text (" +
                                      std::to_string(report.rejected) + ")");
            continue;
        }
        const std::string name = key.substr(0, colon);
        const std::string password = key.substr(colon + 1);
        std::string movedTo;
        // An account with this name and password is already stored, so the same export can be
        // imported again without doubles. A known name with another password counts as a separate
        // account.
        if (impl_->findLegacy(name, password, &movedTo).first != 0) {
            ++report.skipped;
            continue;
        }
        // Hashing is done before the transaction, so a long import does not block other writes
        // meanwhile.
        const auto hash = impl_->hashPassword(password);
        if (!hash) {
            ++report.rejected;
            report.problems.push_back("password hashing failed for " + name);
            continue;
        }
        rows.push_back({name, *hash, node["data"].get<std::string>()});
    }
    try {
        impl_->store->write([&](Db& db) {
            for (const auto& row : rows)
                db.prepare("INSERT INTO legacy_accounts(user_name, pass_hash, save_text) VALUES(?, ?, ?)")
                    .bind(1, row.name)
                    .bind(2, row.hash)
                    .bind(3, row.saveText)
                    .run();
            return true;
        });
        // Set after the transaction has succeeded, so the report does not count rows that a
        // failure threw away.
        report.imported = static_cast<int>(rows.size());
    } catch (const std::exception& e) {
        report.problems.push_back(std::string("import failed, nothing stored: ") + e.what());
    }
    return report;
}

}  // namespace vt::backend
