/*
 * Serves accounts, profile documents, leaderboards, moderation and older accounts as a JSON API
 * over HTTP, backed by one store. open() prepares the store, the signing key, the lobby id and the
 * mail thread; start() then binds the port and runs the routes. A route's method turns a request
 * into a Reply, doing its database work in one transaction that commits only when the reply is a
 * success. Tokens are checked against the key before that transaction and against the account
 * tables inside it. Slow work such as password hashing, token signing and mail is kept out of
 * write transactions.
 */
#include "server/backend/backend.h"

#include "server/backend/access_rules.h"
#include "server/backend/doc_ops.h"
#include "server/backend/mail.h"
#include "server/backend/store.h"

#include <httplib.h>
#include <sys/socket.h>
#include <sodium.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <thread>
#include <unordered_map>

namespace vt::backend {

using docs::Json;

namespace {

const std::set<std::string> BOARDS{"2026_score", "2026_kills", "2026_time"};
constexpr int TOP_DEFAULT = 10;
constexpr int TOP_MAX = 100;
constexpr size_t MAX_PASSWORD_BYTES = 1024;
// The minimum counts characters and the maximum above counts bytes, so eight two-byte letters are
// long enough although they take 16 bytes.
constexpr size_t MIN_PASSWORD_CHARS = 8;
constexpr size_t MAX_EMAIL_BYTES = 254;
constexpr size_t MAX_NAME_BYTES = 128;
// A repeated write is recognised for at least this long. Older ids stay until prune() next runs,
// so the real time can be longer.
constexpr int64_t WRITE_ID_KEEP_SECONDS = 24 * 3600;

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string todayUtc() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // The _r form fills a local struct; plain gmtime shares one buffer between the HTTP threads
    // that create accounts at the same time.
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// Each byte becomes two digits, so randomHex(32) yields a token of 64 characters.
std::string randomHex(size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    randombytes_buf(buf.data(), buf.size());
    return token::toHex(buf.data(), buf.size());
}

std::string newUid() {
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string uid(28, 'x');
    // The bound 62 counts the letters and digits and leaves out the array's closing zero byte.
    // randombytes_uniform gives each of them the same chance, which a plain remainder would not.
    for (auto& c : uid) c = ALPHABET[randombytes_uniform(62)];
    return uid;
}

// Refresh, reset and revoked tokens are stored as their hash only.
std::string hashToken(const std::string& text) {
    // No salt is mixed in: the token tables are searched by this hash, so the same text has to
    // give the same 64 hex digits each time.
    unsigned char out[32];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    return token::toHex(out, sizeof out);
}

bool validEmail(const std::string& email) {
    if (email.empty() || email.size() > MAX_EMAIL_BYTES) return false;
    const size_t at = email.find('@');
    if (at == 0 || at == std::string::npos || at != email.rfind('@') || at + 1 >= email.size()) return false;
    if (email.find('.', at) == std::string::npos || email.back() == '.') return false;
    // The address ends up in a mail, where a line break or an angle bracket would change how a
    // header reads. Bytes from 0x80 up pass, because the loop variable is unsigned.
    for (unsigned char c : email)
        if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == '"' || c == '\\') return false;
    return true;
}

// Touches only A to Z, whatever the locale, so the bytes of a UTF-8 letter stay as they are.
std::string lowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Counts the bytes that begin a character and skips continuation bytes of the form 10xxxxxx. A
// two-byte letter such as C3 A4 counts once.
size_t utf8Chars(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// An empty string passes; callers that need some text test for that themselves.
bool plainText(const std::string& s, size_t maxBytes) {
    if (s.size() > maxBytes) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool validDeviceId(const std::string& id) {
    if (id.empty() || id.size() > 128) return false;
    for (unsigned char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.' || c == ':';
        if (!ok) return false;
    }
    return true;
}

bool validLobbyId(const std::string& id) { return docs::validUid(id); }

// What a route answers. The defaults make a bare Reply{} a success with an empty object, and ok()
// also decides whether inWrite commits.
struct Reply {
    int status = 200;
    Json body = Json::object();
    bool ok() const { return status >= 200 && status < 300; }
};

// Gives the one error shape of the API: {"error": {"code": ..., "message": ...}}. The code is for
// programs, the message for people.
Reply fail(int status, const std::string& code, const std::string& message) {
    return {status, Json{{"error", {{"code", code}, {"message", message}}}}};
}

Reply badRequest(const std::string& message) { return fail(400, "bad-request", message); }
Reply unauthenticated(const std::string& message = "missing or invalid token") {
    return fail(401, "unauthenticated", message);
}
Reply forbidden(const std::string& message) { return fail(403, "forbidden", message); }
Reply notFound(const std::string& message) { return fail(404, "not-found", message); }
Reply internal() { return fail(500, "internal", "internal error"); }

// Supplies a code where only a status is known, as in the error handler of routes(). 405 shares
// "bad-request", and from 500 up unlisted statuses read "internal".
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
        default: return status >= 500 ? "internal" : "error";
    }
}

// A body that must be a JSON object holding only the given keys.
std::optional<Json> parseBody(const httplib::Request& req, std::initializer_list<const char*> allowed, Reply& err) {
    // An empty body counts as {}, so routes without fields can be posted to without one. Where a
    // field is required, the later check for it fails instead.
    if (req.body.empty()) return Json::object();
    // With exceptions turned off, malformed text comes back as a discarded value and can be
    // answered with 400; a throw would end in route() as a 500.
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        err = badRequest("malformed JSON");
        return std::nullopt;
    }
    if (!body.is_object()) {
        err = badRequest("body must be a JSON object");
        return std::nullopt;
    }
    // Unknown names are refused, so a misspelt field is reported and not silently dropped. With an
    // empty list of allowed names only {} passes.
    for (const auto& [key, value] : body.items()) {
        bool known = false;
        for (const char* a : allowed) known = known || key == a;
        if (!known) {
            err = badRequest("unknown field \"" + key + "\"");
            return std::nullopt;
        }
    }
    return body;
}

// A required string member (already known to be an allowed key).
bool takeString(const Json& body, const char* key, std::string& out, Reply& err) {
    // contains() must come first: operator[] on a const JSON object has no defined result for a
    // missing key.
    if (!body.contains(key) || !body[key].is_string()) {
        err = badRequest(std::string(key) + " must be a string");
        return false;
    }
    out = body[key].get<std::string>();
    return true;
}

// Fixed-window counters per key; enough to slow down guessing without keeping much state.
class RateLimiter {
public:
    RateLimiter(int limit, int windowSeconds) : limit_(limit), window_(windowSeconds) {}

    // Counts this call and tells whether it is within the limit. With a limit of 5 and a window of
    // 60, a first call at second 1000 opens the window, a sixth before 1060 is refused, and a call
    // at 1060 starts again at one. Refused calls are counted too but do not move the start.
    bool allow(const std::string& key, int64_t now) {
        if (limit_ <= 0) return true;
        // One limiter serves all HTTP threads, and both the sweep and the counting change the map.
        std::lock_guard lock(mutex_);
        // Past 100000 keys, entries whose window has run out are dropped. Nothing is lost by that,
        // since their next call would have opened a new window anyway.
        if (entries_.size() > 100000) {
            for (auto it = entries_.begin(); it != entries_.end();)
                it = now - it->second.start >= window_ ? entries_.erase(it) : std::next(it);
        }
        auto& e = entries_[key];
        // A new key has start 0, so the time since then exceeds the window and the entry opens at
        // the present second.
        if (now - e.start >= window_) e = {now, 0};
        return ++e.count <= limit_;
    }

private:
    struct Entry {
        int64_t start = 0;
        int count = 0;
    };
    int limit_;
    int window_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// The user behind a verified token. The hash and the expiry of the token travel along so that
// signOut can revoke exactly this token for as long as it would have run.
struct Caller {
    std::string uid;
    bool anonymous = false;
    std::string tokenHash;
    int64_t expiresAt = 0;
};

// The defaults describe an absent document: revision 0 and an empty object. The first save
// therefore gets revision 1 by the same "revision + 1" as later ones.
struct DocRow {
    bool exists = false;
    int64_t revision = 0;
    Json data = Json::object();
};

DocRow loadDoc(Db& db, const std::string& path) {
    DocRow row;
    auto stmt = db.prepare("SELECT data, revision FROM documents WHERE path = ?");
    stmt.bind(1, path);
    if (stmt.step()) {
        row.exists = true;
        row.data = Json::parse(stmt.text(0), nullptr, false);
        // Text that does not parse gives a discarded value, which is no object either, so both
        // kinds of damage end here and not in a write over the stored row.
        if (!row.data.is_object()) throw StoreError("stored document " + path + " is not a JSON object");
        row.revision = stmt.int64(1);
    }
    return row;
}

// Replaces the whole document. The caller picks the revision, so it has to load the row in the
// same write transaction; otherwise another write between the two would be lost.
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

// These have to match the text that docs::parsePath yields, because the document routes load by
// that text while sign-up and blocking build the path here.
std::string publicPath(const std::string& uid) { return "users/" + uid + "/public/data"; }
std::string privatePath(const std::string& uid) { return "users/" + uid + "/private/data"; }

}  // namespace

// The state behind a Backend, used by the HTTP threads, the mail thread and the operator's calls.
// Settings, keys and dummyHash are filled in open() before another thread exists and are only read
// afterwards. What changes later is atomic or has its own lock: the limiters each hold a mutex,
// and mailMutex covers the queue and the stop flag.
struct Backend::Impl {
    Settings settings;
    std::unique_ptr<Store> store;
    token::KeyPair keys;
    std::string dummyHash;  // verified against when an address is unknown, so both cases cost the same
    RateLimiter signInLimiter;
    RateLimiter signInClientLimiter;
    RateLimiter resetLimiter;
    RateLimiter resetClientLimiter;
    // Set while the server is started: start() refuses a second run when it is present, and stop()
    // clears it.
    std::unique_ptr<httplib::Server> server;
    std::thread serverThread;
    std::atomic<uint64_t> writeCount{0};

    std::mutex mailMutex;
    std::condition_variable mailWake;
    std::deque<Mail> mailQueue;
    bool mailStopping = false;
    std::thread mailThread;

    explicit Impl(const Settings& s)
        : settings(s),
          signInLimiter(s.signInAttempts, s.signInWindowSeconds),
          signInClientLimiter(s.signInAttemptsPerClient, s.signInWindowSeconds),
          resetLimiter(s.resetRequests, s.resetWindowSeconds),
          resetClientLimiter(s.resetRequestsPerClient, s.resetWindowSeconds) {}

    ~Impl() {
        {
            // The flag is changed under the mutex because the mail thread could otherwise test it,
            // find nothing, and go to sleep just after the notification, leaving the join below to
            // wait for good.
            std::lock_guard lock(mailMutex);
            mailStopping = true;
        }
        mailWake.notify_all();
        // When open() fails early, the thread was not started yet and there is nothing to join.
        if (mailThread.joinable()) mailThread.join();
    }

    void queueMail(Mail mail) {
        {
            std::lock_guard lock(mailMutex);
            mailQueue.push_back(std::move(mail));
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // mutex that is still held.
        mailWake.notify_one();
    }

    // Delivers queued mails until stopped; what is queued at the stop is still delivered.
    void mailLoop() {
        while (true) {
            Mail mail;
            {
                std::unique_lock lock(mailMutex);
                mailWake.wait(lock, [&] { return mailStopping || !mailQueue.empty(); });
                // The wait ends with an empty queue only when stopping. With mails left after the
                // stop, the loop goes round until the last one is taken.
                if (mailQueue.empty()) return;
                mail = std::move(mailQueue.front());
                mailQueue.pop_front();
            }
            // The lock is gone by now, so a slow disk or mail server does not hold up requests
            // that queue further mails. The outbox copy and the SMTP delivery do not depend on
            // each other: a failed file still lets the mail go out.
            std::string where, error;
            if (writeToOutbox(settings.outboxDir, settings.smtp.from, mail, where, error))
                log("password reset mail written to " + where);
            else
                log("reset mail not written: " + error);
            // Without a host the outbox is the only place a mail goes to.
            if (!settings.smtp.host.empty()) {
                if (sendSmtp(settings.smtp, mail, error)) log("password reset mail sent through " + settings.smtp.host);
                else log("reset mail not sent through " + settings.smtp.host + ": " + error);
            }
        }
    }

    void log(const std::string& line) const {
        // Called from the HTTP threads and the mail thread alike, so the function set here has to
        // cope with calls at the same time.
        if (settings.log) settings.log(line);
        else std::cerr << "[backend] " << line << std::endl;
    }

    // ---- keys and passwords ----

    bool loadKeys(std::string& error) {
        // A key from the settings wins and is not stored. Otherwise the key in the meta table is
        // used, made on the first run and kept, so that tokens issued before a restart still
        // verify.
        std::string hex = settings.signingKeyHex;
        if (hex.empty()) {
            store->write([&](Db& db) {
                auto stmt = db.prepare("SELECT value FROM meta WHERE key = 'signing_secret_key'");
                if (stmt.step()) {
                    hex = stmt.text(0);
                    // False ends the transaction without a commit; nothing was changed when the
                    // key was already there.
                    return false;
                }
                const auto pair = token::generateKeyPair();
                hex = token::toHex(pair.secretKey.data(), pair.secretKey.size());
                db.prepare("INSERT INTO meta(key, value) VALUES('signing_secret_key', ?)").bind(1, hex).run();
                return true;
            });
        }
        // An Ed25519 secret key takes 64 bytes in libsodium, hence the 128 digits.
        if (!token::fromHex(hex, keys.secretKey.data(), keys.secretKey.size())) {
            error = "the signing key must be 128 hex digits";
            return false;
        }
        // The public half is derived from the secret one and not stored, so the two cannot
        // disagree.
        crypto_sign_ed25519_sk_to_pk(keys.publicKey.data(), keys.secretKey.data());
        return true;
    }

    std::optional<std::string> hashPassword(const std::string& password) const {
        char out[crypto_pwhash_STRBYTES];
        // The result text carries its own salt and cost limits. Stored passwords therefore still
        // verify after the Argon settings change. The call fails mainly when the memory limit
        // cannot be met.
        if (crypto_pwhash_str(out, password.data(), password.size(), settings.argonOpsLimit, settings.argonMemLimit) != 0)
            return std::nullopt;
        return std::string(out);
    }

    bool verifyPassword(const std::string& hash, const std::string& password) const {
        return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    }

    // ---- identity ----

    std::optional<Caller> verifyToken(const httplib::Request& req) const {
        // Checks the token by key and clock alone, without the store. A signed-out token or a
        // deleted account still passes here, so callerValid has to follow inside the transaction.
        const std::string header = req.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        if (header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
        const std::string text = header.substr(prefix.size());
        const auto claims = token::verify(text, keys.publicKey, nowSeconds());
        // The id goes on to build document paths, so its form is checked even though the token
        // verified.
        if (!claims || !docs::validUid(claims->uid)) return std::nullopt;
        return Caller{claims->uid, claims->anonymous, hashToken(text), claims->expiresAt};
    }

    // The account still exists and this token was not signed out.
    static bool callerValid(Db& db, const Caller& caller) {
        // Both conditions come from one query in the transaction of the work itself, so a sign-out
        // cannot take effect between the check and the change.
        auto stmt = db.prepare(
            "SELECT EXISTS(SELECT 1 FROM users WHERE uid = ?) AND NOT EXISTS(SELECT 1 FROM revoked_tokens WHERE token_hash = ?)");
        stmt.bind(1, caller.uid).bind(2, caller.tokenHash);
        return stmt.step() && stmt.int64(0) != 0;
    }

    // Carries what the transaction read out to sessionReply, which runs after it. The refresh
    // token is here in plain text, for the answer.
    struct SessionInfo {
        std::string uid, refreshToken, displayName, email;
        bool anonymous = false;
    };

    // What every sign-in road answers, read in its transaction; a new refresh token is stored (hashed)
    // unless one is given.
    SessionInfo session(Db& db, const std::string& uid, std::string refreshToken) const {
        auto stmt = db.prepare("SELECT anonymous, display_name, COALESCE(email, '') FROM users WHERE uid = ?");
        stmt.bind(1, uid);
        if (!stmt.step()) throw StoreError("user vanished while signing in");
        SessionInfo info{uid, refreshToken, stmt.text(1), stmt.text(2), stmt.int64(0) != 0};
        // Sign-up and sign-in pass an empty string and get a new token; refresh passes the one it
        // was given, and no row is added.
        if (info.refreshToken.empty()) {
            const int64_t now = nowSeconds();
            info.refreshToken = randomHex(32);
            // Only the hash is stored, so the plain token exists in this answer alone and cannot
            // be read back later.
            db.prepare("INSERT INTO refresh_tokens(token_hash, uid, created_at, expires_at) VALUES(?, ?, ?, ?)")
                .bind(1, hashToken(info.refreshToken))
                .bind(2, uid)
                .bind(3, now)
                .bind(4, now + settings.refreshTokenSeconds)
                .run();
        }
        return info;
    }

    // Signed after the commit, off the writer thread.
    Reply sessionReply(const SessionInfo& info) const {
        // The id token is a signed statement with its own expiry and has no row in the store. The
        // fields are given by position: user, anonymous flag, time of issue, time of expiry.
        const int64_t now = nowSeconds();
        const std::string idToken =
            token::issue({info.uid, info.anonymous, now, now + settings.idTokenSeconds}, keys.secretKey);
        return Reply{200, Json{{"uid", info.uid},
                               {"idToken", idToken},
                               {"refreshToken", info.refreshToken},
                               {"isAnonymous", info.anonymous},
                               {"displayName", info.displayName},
                               {"email", info.email}}};
    }

    // Runs a sign-in road's transaction and answers with the session it produced.
    Reply withSession(const std::function<Reply(Db&, SessionInfo&)>& body) {
        // The body has to fill info before it answers with a success: the reply is then built from
        // info, and the body's own reply is dropped. A failure is passed on as it is.
        SessionInfo info;
        const Reply reply = inWrite([&](Db& db) { return body(db, info); });
        return reply.ok() ? sessionReply(info) : reply;
    }

    // The account and its two profile documents, in the caller's transaction.
    static void createAccount(Db& db, const std::string& uid, const std::optional<std::string>& email,
                              const std::optional<std::string>& passHash) {
        // Without an address the account is anonymous, with address and password hash both NULL.
        // The sign-in and reset queries ask for a hash, so they do not find such an account.
        db.prepare("INSERT INTO users(uid, email, pass_hash, display_name, anonymous, created_at) VALUES(?, ?, ?, '', ?, ?)")
            .bind(1, uid)
            .bind(2, email)
            .bind(3, passHash)
            .bind(4, email ? 0 : 1)
            .bind(5, nowSeconds())
            .run();
        // No "totalScore": the client carries a score kept on the device over when the key is absent.
        const Json publicData{{"displayName", ""},
                              {"coins", 0},
                              {"symbols", Json(std::vector<int>(10, 0))},
                              {"skins", Json(std::vector<int>(20, 0))},
                              {"curSkin", 0},
                              {"memberSince", todayUtc()},
                              {"friends", Json::array()},
                              {"blocks", Json::array()}};
        const Json privateData{{"uuids", Json::array()}, {"bannedUntil", ""}};
        // Both start at revision 1, because 0 is what loadDoc reports for a document that is not
        // there.
        saveDoc(db, publicPath(uid), publicData, 1);
        saveDoc(db, privatePath(uid), privateData, 1);
    }

    // ---- request plumbing ----

    void send(httplib::Response& res, const Reply& reply) const {
        res.status = reply.status;
        res.set_content(reply.body.dump(), "application/json");
    }

    using RouteBody = std::function<Reply(const httplib::Request&)>;

    // Wraps a route's method so that it can return a Reply or throw. The text of an exception goes
    // to the log only, and the client gets the general 500.
    httplib::Server::Handler route(RouteBody body) {
        return [this, body = std::move(body)](const httplib::Request& req, httplib::Response& res) {
            Reply reply;
            try {
                reply = body(req);
            } catch (const std::exception& e) {
                log(std::string("request ") + req.method + " " + req.path + " failed: " + e.what());
                reply = internal();
            }
            // Stands outside the try block: should writing the body as JSON throw, for instance on
            // bytes that are not UTF-8, the server's exception handler answers.
            send(res, reply);
        };
    }

    // Runs a write transaction that commits only when the reply is a success.
    Reply inWrite(const std::function<Reply(Db&)>& body) {
        // The reply is set inside the transaction but used after it, so the client hears of a
        // success only once the store call has returned.
        Reply reply;
        store->write([&](Db& db) {
            reply = body(db);
            return reply.ok();
        });
        // Each 4096th successful write also clears out old rows, on the thread of that request. It
        // comes after the store call because prune() opens a write of its own.
        if (reply.ok() && (++writeCount % 4096) == 0) prune();
        return reply;
    }

    Reply inRead(const std::function<Reply(Db&)>& body) {
        Reply reply;
        store->read([&](Db& db) { reply = body(db); });
        return reply;
    }

    void prune() {
        const int64_t now = nowSeconds();
        store->write([&](Db& db) {
            // This table holds creation times, so the age is worked out here; the other three hold
            // their own expiry.
            db.prepare("DELETE FROM write_ids WHERE created_at < ?").bind(1, now - WRITE_ID_KEEP_SECONDS).run();
            // A revocation can go once its token has expired, since the expiry check refuses the
            // token from then on.
            db.prepare("DELETE FROM revoked_tokens WHERE expires_at < ?").bind(1, now).run();
            db.prepare("DELETE FROM refresh_tokens WHERE expires_at < ?").bind(1, now).run();
            db.prepare("DELETE FROM reset_tokens WHERE expires_at < ?").bind(1, now).run();
            return true;
        });
    }

    // Token check plus the account check inside the request's transaction.
    template <class Fn>
    Reply authedWrite(const httplib::Request& req, Fn fn) {
        // The signature is checked first, so a request with a bad token does not take up the
        // writer. fn runs only when callerValid agrees, and its reply decides about the commit.
        const auto caller = verifyToken(req);
        if (!caller) return unauthenticated();
        return inWrite([&](Db& db) { return callerValid(db, *caller) ? fn(db, *caller) : unauthenticated(); });
    }

    template <class Fn>
    Reply authedRead(const httplib::Request& req, Fn fn) {
        const auto caller = verifyToken(req);
        if (!caller) return unauthenticated();
        // The same two steps as for a write. Account check and query belong to one read, so they
        // see the same state.
        return inRead([&](Db& db) { return callerValid(db, *caller) ? fn(db, *caller) : unauthenticated(); });
    }

    // ---- auth routes ----

    Reply anonymous(const httplib::Request& req) {
        Reply err;
        // No fields are taken: the body may be missing or {}, and anything else is refused.
        if (!parseBody(req, {}, err)) return err;
        return withSession([&](Db& db, SessionInfo& info) {
            const std::string uid = newUid();
            createAccount(db, uid, std::nullopt, std::nullopt);
            // Finds the row inserted a line earlier because it reads in the same transaction.
            info = session(db, uid, "");
            return Reply{};
        });
    }

    // Checks {email, password} for sign-up and sign-in; the address comes back lower-cased.
    bool credentials(const httplib::Request& req, std::string& email, std::string& password, Reply& err) {
        const auto body = parseBody(req, {"email", "password"}, err);
        if (!body || !takeString(*body, "email", email, err) || !takeString(*body, "password", password, err))
            return false;
        email = lowerAscii(email);
        if (!validEmail(email)) {
            err = badRequest("the e-mail address is not valid");
            return false;
        }
        // Caps the input of the slow hash. The minimum length is left to signUp, so a short
        // password at sign-in gets the usual answer for a wrong one.
        if (password.size() > MAX_PASSWORD_BYTES) {
            err = badRequest("the password is too long");
            return false;
        }
        return true;
    }

    Reply signUp(const httplib::Request& req) {
        std::string email, password;
        Reply err;
        if (!credentials(req, email, password, err)) return err;
        if (utf8Chars(password) < MIN_PASSWORD_CHARS)
            return badRequest("the password is too weak: use at least 8 characters");
        // Hashing takes a while on purpose; it stays outside the write transaction so other writes go on.
        const auto hash = hashPassword(password);
        if (!hash) return internal();
        return withSession([&](Db& db, SessionInfo& info) {
            // Look-up and insert share one write transaction, so of two sign-ups with the same
            // address the later one finds the first.
            auto stmt = db.prepare("SELECT 1 FROM users WHERE email = ?");
            stmt.bind(1, email);
            if (stmt.step()) return fail(409, "conflict", "the e-mail address is already in use");
            const std::string uid = newUid();
            createAccount(db, uid, email, *hash);
            info = session(db, uid, "");
            return Reply{};
        });
    }

    Reply signIn(const httplib::Request& req) {
        std::string email, password;
        Reply err;
        if (!credentials(req, email, password, err)) return err;
        const int64_t now = nowSeconds();
        // Successful attempts count as well. The prefix keeps addresses apart from the older user
        // names in the same limiter. Once the address is over its limit, the client's counter is
        // not touched.
        if (!signInLimiter.allow("addr:" + email, now) || !signInClientLimiter.allow(req.remote_addr, now))
            return fail(429, "rate-limited", "too many sign-in attempts; try again later");
        std::string uid, hash;
        store->read([&](Db& db) {
            // Only the hash is fetched here; the slow comparison runs after the read has ended.
            auto stmt = db.prepare("SELECT uid, pass_hash FROM users WHERE email = ? AND pass_hash IS NOT NULL");
            stmt.bind(1, email);
            if (stmt.step()) {
                uid = stmt.text(0);
                hash = stmt.text(1);
            }
        });
        // The password check has to stand on the left: with the test for an unknown address first,
        // the && would skip the hashing and the answer would come back faster. The test on the
        // right makes sure that a match with the dummy opens no session.
        const bool match = verifyPassword(uid.empty() ? dummyHash : hash, password) && !uid.empty();
        // One answer for an unknown address and a wrong password.
        if (!match) return fail(401, "invalid-credentials", "wrong e-mail address or password");
        return withSession([&](Db& db, SessionInfo& info) {
            info = session(db, uid, "");
            return Reply{};
        });
    }

    Reply refresh(const httplib::Request& req) {
        Reply err;
        const auto body = parseBody(req, {"refreshToken"}, err);
        std::string refreshToken;
        // Each of the two calls fills err when it fails, so one return covers a bad body and a
        // missing field.
        if (!body || !takeString(*body, "refreshToken", refreshToken, err)) return err;
        return withSession([&](Db& db, SessionInfo& info) {
            auto stmt = db.prepare("SELECT uid FROM refresh_tokens WHERE token_hash = ? AND expires_at > ?");
            // The expiry must lie after the present second. Expired rows can still be in the
            // table, since prune() runs only now and then.
            stmt.bind(1, hashToken(refreshToken)).bind(2, nowSeconds());
            if (!stmt.step()) return unauthenticated("the refresh token is not valid");
            // The client keeps its refresh token, and the expiry of that token is not moved: it
            // stays at refreshTokenSeconds after the sign-in, however often it is used.
            info = session(db, stmt.text(0), refreshToken);
            return Reply{};
        });
    }

    Reply signOut(const httplib::Request& req) {
        Reply err;
        if (!parseBody(req, {}, err)) return err;
        return authedWrite(req, [&](Db& db, const Caller& caller) {
            // Ends the refresh tokens of all the user's devices. Of the id tokens only the one in
            // this request is revoked; those of other devices run until their own expiry.
            db.prepare("DELETE FROM refresh_tokens WHERE uid = ?").bind(1, caller.uid).run();
            db.prepare("INSERT OR IGNORE INTO revoked_tokens(token_hash, expires_at) VALUES(?, ?)")
                .bind(1, caller.tokenHash)
                .bind(2, caller.expiresAt)
                .run();
            return Reply{200, Json{{"ok", true}}};
        });
    }

    Reply me(const httplib::Request& req) {
        return authedRead(req, [&](Db& db, const Caller& caller) {
            auto stmt = db.prepare("SELECT anonymous, display_name, COALESCE(email, '') FROM users WHERE uid = ?");
            stmt.bind(1, caller.uid);
            // callerValid has just found the account in the same read, so this guards the column
            // reads below.
            if (!stmt.step()) return unauthenticated();
            return Reply{200, Json{{"uid", caller.uid},
                                   {"isAnonymous", stmt.int64(0) != 0},
                                   {"displayName", stmt.text(1)},
                                   {"email", stmt.text(2)}}};
        });
    }

    Reply displayName(const httplib::Request& req) {
        Reply err;
        const auto body = parseBody(req, {"displayName"}, err);
        std::string name;
        if (!body || !takeString(*body, "displayName", name, err)) return err;
        // plainText lets an empty string through, so emptiness is tested here.
        if (name.empty() || !plainText(name, MAX_NAME_BYTES))
            return badRequest("the display name must be 1 to 128 bytes without control characters");
        return authedWrite(req, [&](Db& db, const Caller& caller) {
            // Changes the name in the users table, which the leaderboard and the session answers
            // read. The "displayName" of the public document is a separate value, written through
            // writeDoc.
            db.prepare("UPDATE users SET display_name = ? WHERE uid = ?").bind(1, name).bind(2, caller.uid).run();
            return Reply{200, Json{{"uid", caller.uid}, {"displayName", name}}};
        });
    }

    Reply reset(const httplib::Request& req) {
        Reply err;
        const auto body = parseBody(req, {"email"}, err);
        std::string email;
        if (!body || !takeString(*body, "email", email, err)) return err;
        email = lowerAscii(email);
        if (!validEmail(email)) return badRequest("the e-mail address is not valid");
        const int64_t now = nowSeconds();
        // Has counters of its own, so reset requests do not use up sign-in attempts. The counting
        // comes before the lookup and is the same for known and unknown addresses.
        if (!resetLimiter.allow("addr:" + email, now) || !resetClientLimiter.allow(req.remote_addr, now))
            return fail(429, "rate-limited", "too many reset requests; try again later");
        // Stays empty unless an account matches, and so tells after the transaction whether there
        // is a mail to send. Queueing it only then means that the link's token is already stored
        // when the mail goes out.
        std::string resetToken;
        const Reply reply = inWrite([&](Db& db) {
            auto stmt = db.prepare("SELECT uid FROM users WHERE email = ? AND pass_hash IS NOT NULL");
            stmt.bind(1, email);
            if (stmt.step()) {
                resetToken = randomHex(32);
                // An older reset token of the same user stays usable next to this one until one of
                // them is redeemed or it expires.
                db.prepare("INSERT INTO reset_tokens(token_hash, uid, expires_at) VALUES(?, ?, ?)")
                    .bind(1, hashToken(resetToken))
                    .bind(2, stmt.text(0))
                    .bind(3, now + settings.resetTokenSeconds)
                    .run();
            }
            return Reply{200, Json{{"ok", true}}};
        });
        // Sent by the mail thread, so the answer takes as long whether or not the address has an account.
        if (!resetToken.empty()) queueMail(resetMail(settings, email, resetToken));
        // The same answer whether or not the address has an account.
        return reply;
    }

    Reply resetConfirm(const httplib::Request& req) {
        Reply err;
        const auto body = parseBody(req, {"token", "password"}, err);
        std::string resetToken, password;
        if (!body || !takeString(*body, "token", resetToken, err) || !takeString(*body, "password", password, err))
            return err;
        if (password.size() > MAX_PASSWORD_BYTES) return badRequest("the password is too long");
        if (utf8Chars(password) < MIN_PASSWORD_CHARS)
            return badRequest("the password is too weak: use at least 8 characters");
        // Hashed before the token is looked up, so that the write transaction below stays short;
        // for an invalid token the work is thrown away.
        const auto hash = hashPassword(password);
        if (!hash) return internal();
        return inWrite([&](Db& db) {
            auto stmt = db.prepare("SELECT uid FROM reset_tokens WHERE token_hash = ? AND expires_at > ?");
            stmt.bind(1, hashToken(resetToken)).bind(2, nowSeconds());
            if (!stmt.step()) return badRequest("the reset link is not valid or has expired");
            const std::string uid = stmt.text(0);
            db.prepare("UPDATE users SET pass_hash = ? WHERE uid = ?").bind(1, *hash).bind(2, uid).run();
            // Removes the used token and the user's other open ones, so a link works once and
            // earlier mails end with it.
            db.prepare("DELETE FROM reset_tokens WHERE uid = ?").bind(1, uid).run();
            // A new password ends the sessions that the old one opened.
            db.prepare("DELETE FROM refresh_tokens WHERE uid = ?").bind(1, uid).run();
            return Reply{200, Json{{"ok", true}}};
        });
    }

    // ---- documents ----

    Reply readDoc(const httplib::Request& req, const std::string& rawPath) {
        const auto path = docs::parsePath(rawPath);
        if (!path) return notFound("no such document path");
        // The version document is read without a token, so a client can ask for it before it has
        // signed in.
        if (path->kind == docs::DocKind::Version) return inRead([&](Db& db) { return docReply(loadDoc(db, path->text)); });
        return authedRead(req, [&](Db& db, const Caller& caller) {
            // Refused before the document is loaded, so the answer does not depend on whether it
            // exists.
            if (path->uid != caller.uid && path->kind == docs::DocKind::Private)
                return forbidden("another player's private document");
            DocRow row = loadDoc(db, path->text);
            // Another player's document is cut down to its public view. A missing one skips this
            // and is answered with exists false, revision 0 and an empty object.
            if (path->uid != caller.uid && row.exists) row.data = docs::publicView(row.data, caller.uid);
            return docReply(row);
        });
    }

    static Reply docReply(const DocRow& row) {
        return Reply{200, Json{{"exists", row.exists}, {"revision", row.revision}, {"data", row.data}}};
    }

    Reply writeDoc(const httplib::Request& req, const std::string& rawPath) {
        const auto path = docs::parsePath(rawPath);
        if (!path) return notFound("no such document path");
        const auto caller = verifyToken(req);
        if (!caller) return unauthenticated();
        const Json body = Json::parse(req.body, nullptr, false);
        if (body.is_discarded()) return badRequest("malformed JSON");
        std::string error;
        const auto write = docs::parseWrite(body, error);
        if (!write) return badRequest(error);
        // All operations are judged before the transaction begins, so one that is refused turns
        // down the whole write.
        for (const auto& op : write->ops) {
            const RuleDecision rule = checkWrite(*path, caller->uid, op);
            if (rule.status == 403) return forbidden(rule.message);
            if (rule.status != 200) return badRequest(rule.message);
        }
        return inWrite([&](Db& db) {
            if (!callerValid(db, *caller)) return unauthenticated();
            // Has to come before the revision check. Take a write with ifRevision 4 that made
            // revision 5 and whose answer got lost: its retry is answered with 5 here, while the
            // check further down would call it stale.
            if (write->writeId) {
                auto stmt = db.prepare("SELECT path, revision FROM write_ids WHERE uid = ? AND write_id = ?");
                stmt.bind(1, caller->uid).bind(2, *write->writeId);
                if (stmt.step()) {
                    // A retry of a write that was already applied: answer as the first time, change nothing.
                    if (stmt.text(0) != path->text) return badRequest("writeId already used for another document");
                    return Reply{200, Json{{"revision", stmt.int64(1)}}};
                }
            }
            DocRow row = loadDoc(db, path->text);
            // A merge may create the document; a write without merge needs one that is already
            // there.
            if (!row.exists && !write->merge) return notFound("the document does not exist");
            // An absent document counts as revision 0, so a merge with ifRevision 0 succeeds only
            // if nobody has created the document yet.
            if (write->ifRevision && *write->ifRevision != row.revision)
                return fail(412, "stale-revision",
                            "the document has changed (revision " + std::to_string(row.revision) + ")");
            std::string applyError;
            // Works on the loaded copy. If a later operation fails, the earlier ones have changed
            // only that copy, and nothing is saved.
            if (!docs::apply(row.data, write->ops, nowMillis(), applyError)) return badRequest(applyError);
            const std::string text = row.data.dump();
            // The result is measured after applying, because small additions can add up to a large
            // document. The bound is the same setting that limits a request body.
            if (text.size() > settings.maxBodyBytes) return fail(413, "too-large", "the document would exceed 1 MiB");
            // Goes up by one for each write, however many operations the write holds.
            const int64_t revision = row.revision + 1;
            saveDoc(db, path->text, row.data, revision);
            // Recorded in the same transaction as the document, so a stored id means that its
            // change was stored as well.
            if (write->writeId)
                db.prepare("INSERT INTO write_ids(uid, write_id, path, revision, created_at) VALUES(?, ?, ?, ?, ?)")
                    .bind(1, caller->uid)
                    .bind(2, *write->writeId)
                    .bind(3, path->text)
                    .bind(4, revision)
                    .bind(5, nowSeconds())
                    .run();
            return Reply{200, Json{{"revision", revision}}};
        });
    }

    // ---- functions ----

    Reply callFunction(const httplib::Request& req, const std::string& name) {
        // The one function known by this route. It asks for no token, and a "data" member in the
        // body is accepted but not looked at.
        if (name != "getPhData") return notFound("no such function");
        Reply err;
        const auto body = parseBody(req, {"data"}, err);
        if (!body) return err;
        return inRead([&](Db& db) {
            auto stmt = db.prepare("SELECT value FROM meta WHERE key = 'lobby_id'");
            // open() puts this row in place, so its absence is a server error and not the
            // client's.
            if (!stmt.step()) return internal();
            return Reply{200, Json{{"data", {{"id", stmt.text(0)}}}}};
        });
    }

    // ---- leaderboards ----

    // Microseconds since the epoch, strictly increasing even for writes within one microsecond, so that
    // equal scores keep the order in which they were reached.
    std::atomic<int64_t> lastTick{0};
    // Takes the clock or the last tick plus one, whichever is larger. With the last tick at 1000,
    // a clock showing 1000, or 900 after being set back, gives 1001, and a clock at 1500 gives
    // 1500.
    int64_t nextTick() {
        const int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        int64_t last = lastTick.load();
        int64_t next = std::max(now, last + 1);
        while (!lastTick.compare_exchange_weak(last, next)) next = std::max(now, last + 1);
        // A failed exchange has loaded the other thread's value into last, so next is worked out
        // anew before each try and two callers cannot get the same tick.
        return next;
    }

    // One more than the number of strictly higher scores. With 90, 80, 80 and 70 both 80s get rank
    // 2 and the 70 gets 4, the same numbers that topScores gives out.
    static int64_t rankOf(Db& db, const std::string& board, int64_t score) {
        auto stmt = db.prepare("SELECT COUNT(*) FROM scores WHERE board = ? AND score > ?");
        stmt.bind(1, board).bind(2, score);
        return stmt.step() ? stmt.int64(0) + 1 : 1;
    }

    Reply submitScore(const httplib::Request& req, const std::string& board) {
        // The board names are a fixed set, so an unknown one is turned down before the body or the
        // token is looked at.
        if (!BOARDS.count(board)) return notFound("no such leaderboard");
        Reply err;
        const auto body = parseBody(req, {"score"}, err);
        if (!body) return err;
        // The tests run from left to right, each relying on the one before. A whole number above
        // INT64_MAX is held as unsigned and would not fit the signed column. 10.0 is refused, as
        // JSON keeps it as a floating-point number.
        if (!body->contains("score") || !(*body)["score"].is_number_integer() || (*body)["score"].get<int64_t>() < 0 ||
            ((*body)["score"].is_number_unsigned() && (*body)["score"].get<uint64_t>() > INT64_MAX))
            return badRequest("score must be a whole number of 0 or more");
        const int64_t score = (*body)["score"].get<int64_t>();
        return authedWrite(req, [&](Db& db, const Caller& caller) {
            // Keeps the best; the tick moves only when the score improves, so earlier achievers rank first on ties.
            db.prepare(
                  "INSERT INTO scores(board, uid, score, achieved_at) VALUES(?, ?, ?, ?) "
                  "ON CONFLICT(board, uid) DO UPDATE SET score = excluded.score, achieved_at = excluded.achieved_at "
                  "WHERE excluded.score > scores.score")
                .bind(1, board)
                .bind(2, caller.uid)
                .bind(3, score)
                .bind(4, nextTick())
                .run();
            // Read back because the submitted score may not be the one kept: with 50 stored and 30
            // sent, the answer is 50 and the rank of 50.
            auto stmt = db.prepare("SELECT score FROM scores WHERE board = ? AND uid = ?");
            stmt.bind(1, board).bind(2, caller.uid);
            if (!stmt.step()) return internal();
            const int64_t best = stmt.int64(0);
            return Reply{200, Json{{"score", best}, {"rank", rankOf(db, board, best)}}};
        });
    }

    Reply myScore(const httplib::Request& req, const std::string& board) {
        if (!BOARDS.count(board)) return notFound("no such leaderboard");
        return authedRead(req, [&](Db& db, const Caller& caller) {
            auto stmt = db.prepare("SELECT score FROM scores WHERE board = ? AND uid = ?");
            stmt.bind(1, board).bind(2, caller.uid);
            // A player without an entry gets 404 and no rank, which differs from a stored score of
            // 0.
            if (!stmt.step()) return notFound("no score on this board");
            const int64_t score = stmt.int64(0);
            return Reply{200, Json{{"score", score}, {"rank", rankOf(db, board, score)}}};
        });
    }

    Reply topScores(const httplib::Request& req, const std::string& board) {
        if (!BOARDS.count(board)) return notFound("no such leaderboard");
        int limit = TOP_DEFAULT;
        if (req.has_param("limit")) {
            const std::string text = req.get_param_value("limit");
            // At most three digits can reach stoi, so it can neither throw nor overflow. "007" is
            // read as 7, while "0" passes here and fails the range check below.
            if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
                return badRequest("limit must be a whole number from 1 to 100");
            limit = std::stoi(text);
            if (limit < 1 || limit > TOP_MAX) return badRequest("limit must be a whole number from 1 to 100");
        }
        return authedRead(req, [&](Db& db, const Caller&) {
            // The left join keeps entries whose account is gone, with an empty name. Equal scores
            // are ordered by the tick at which they were reached, then by user id, so the order is
            // fixed.
            auto stmt = db.prepare(
                "SELECT s.uid, s.score, COALESCE(u.display_name, '') FROM scores s LEFT JOIN users u ON u.uid = s.uid "
                "WHERE s.board = ? ORDER BY s.score DESC, s.achieved_at, s.uid LIMIT ?");
            stmt.bind(1, board).bind(2, limit);
            Json entries = Json::array();
            // Rows come in falling order, so comparing with the one before is enough: 90, 80, 80,
            // 70 get ranks 1, 2, 2, 4. The test for the first row is needed because a top score of
            // 0 equals the starting lastScore.
            int64_t rank = 0, lastScore = 0;
            int index = 0;
            while (stmt.step()) {
                ++index;
                const int64_t score = stmt.int64(1);
                if (index == 1 || score != lastScore) rank = index;  // ties share a rank
                lastScore = score;
                entries.push_back({{"uid", stmt.text(0)}, {"displayName", stmt.text(2)}, {"score", score}, {"rank", rank}});
            }
            return Reply{200, Json{{"entries", entries}}};
        });
    }

    // ---- moderation and social ----

    Reply banLookup(const httplib::Request& req, const std::string& deviceId) {
        if (!validDeviceId(deviceId)) return badRequest("bad device id");
        return authedRead(req, [&](Db& db, const Caller&) {
            // A device can be listed more than once, as addBan only inserts, so one row is enough
            // for an answer.
            auto stmt = db.prepare("SELECT 1 FROM device_bans WHERE device_id = ? LIMIT 1");
            stmt.bind(1, deviceId);
            return Reply{200, Json{{"banned", stmt.step()}}};
        });
    }

    // Both strings must be present but may be empty. addReport builds on that and treats an empty
    // susName as a case of its own.
    static bool takeSuspect(const Json& body, std::string& susId, std::string& susName, Reply& err) {
        if (!takeString(body, "susId", susId, err) || !takeString(body, "susName", susName, err)) return false;
        if (!plainText(susId, 64) || !plainText(susName, MAX_NAME_BYTES)) {
            err = badRequest("susId or susName too long or holding control characters");
            return false;
        }
        return true;
    }

    Reply addBan(const httplib::Request& req) {
        Reply err;
        const auto body = parseBody(req, {"deviceId", "susId", "susName"}, err);
        std::string deviceId, susId, susName;
        if (!body || !takeString(*body, "deviceId", deviceId, err) || !takeSuspect(*body, susId, susName, err)) return err;
        // Uses the same test as banLookup, so an id that can be stored can also be asked for.
        if (!validDeviceId(deviceId)) return badRequest("bad device id");
        return authedWrite(req, [&](Db& db, const Caller& caller) {
            // Append-only: the reporter and the time come from the server.
            db.prepare("INSERT INTO device_bans(device_id, sus_id, sus_name, reporter, created_at) VALUES(?, ?, ?, ?, ?)")
                .bind(1, deviceId)
                .bind(2, susId)
                .bind(3, susName)
                .bind(4, caller.uid)
                .bind(5, nowMillis())
                .run();
            return Reply{200, Json{{"ok", true}}};
        });
    }

    Reply addReport(const httplib::Request& req) {
        Reply err;
        const auto body = parseBody(req, {"susId", "susName", "windspeed", "movespeed", "isRobot"}, err);
        std::string susId, susName;
        if (!body || !takeSuspect(*body, susId, susName, err)) return err;
        // Whole and fractional numbers both pass and are stored as double.
        for (const char* key : {"windspeed", "movespeed"})
            if (!body->contains(key) || !(*body)[key].is_number()) return badRequest(std::string(key) + " must be a number");
        if (!body->contains("isRobot") || !(*body)["isRobot"].is_boolean()) return badRequest("isRobot must be a bool");
        // An empty name sets the mismatch flag, which is stored and sent back, and gives the
        // report a random key.
        const bool mismatch = susName.empty();
        // The key is a bound value derived here; a generated one stands in for an empty name.
        const std::string reportId = mismatch ? randomHex(16) : susName;
        // Reports on the same name share a report key, so each one also gets an id of its own.
        const std::string entryId = randomHex(16);
        return authedWrite(req, [&](Db& db, const Caller& caller) {
            db.prepare(
                  "INSERT INTO reports(report_key, entry_id, reporter, sus_id, sus_name, windspeed, movespeed, "
                  "data_mismatch, is_robot, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .bind(1, reportId)
                .bind(2, entryId)
                .bind(3, caller.uid)
                .bind(4, susId)
                .bind(5, susName)
                .bind(6, (*body)["windspeed"].get<double>())
                .bind(7, (*body)["movespeed"].get<double>())
                .bind(8, mismatch ? 1 : 0)
                .bind(9, (*body)["isRobot"].get<bool>() ? 1 : 0)
                .bind(10, nowMillis())
                .run();
            return Reply{200, Json{{"reportId", reportId}, {"id", entryId}, {"dataMisMatch", mismatch}}};
        });
    }

    Reply block(const httplib::Request& req) {
        Reply err;
        const auto body = parseBody(req, {"target"}, err);
        std::string target;
        if (!body || !takeString(*body, "target", target, err)) return err;
        // The target becomes part of a document path, so its form is checked before it is used.
        if (!docs::validUid(target) || target == "guest") return badRequest("bad target user id");
        return authedWrite(req, [&](Db& db, const Caller& caller) {
            // This also keeps the two rows loaded below apart. If both were the same document, the
            // second save would overwrite the first.
            if (target == caller.uid) return badRequest("a player cannot block themselves");
            // Both documents are loaded before either is changed, so a missing one ends the call
            // with nothing written.
            DocRow own = loadDoc(db, publicPath(caller.uid));
            DocRow other = loadDoc(db, publicPath(target));
            if (!own.exists) return notFound("the caller's profile does not exist");
            if (!other.exists) return notFound("no such player");
            using docs::Op;
            using docs::OpKind;
            std::string error;
            // Into the own blocks, out of each other's friends: all three or none.
            const std::vector<Op> ownOps{{OpKind::Union, {"blocks"}, "blocks", Json::array({target})},
                                         {OpKind::Remove, {"friends"}, "friends", Json::array({target})}};
            // Changes another player's document, which checkWrite would refuse to a client; this
            // server operation applies it directly.
            const std::vector<Op> otherOps{{OpKind::Remove, {"friends"}, "friends", Json::array({caller.uid})}};
            // Both changes are made in memory first. If the second fails, neither document has
            // been saved.
            if (!docs::apply(own.data, ownOps, nowMillis(), error) || !docs::apply(other.data, otherOps, nowMillis(), error))
                return badRequest(error);
            saveDoc(db, publicPath(caller.uid), own.data, own.revision + 1);
            saveDoc(db, publicPath(target), other.data, other.revision + 1);
            return Reply{200, Json{{"ok", true}}};
        });
    }

    // ---- older accounts ----

    // The row id and save text of the older account with this name and password; 0 when none matches.
    std::pair<int64_t, std::string> findLegacy(const std::string& userName, const std::string& password,
                                               std::string* movedTo) {
        struct Row {
            int64_t id;
            std::string hash, saveText, movedTo;
        };
        // Several older accounts may bear the same name, and the password tells which one is
        // meant. The rows are copied out so that the slow comparisons run after the read has
        // ended.
        std::vector<Row> rows;
        store->read([&](Db& db) {
            auto stmt = db.prepare("SELECT id, pass_hash, save_text, COALESCE(moved_to, '') FROM legacy_accounts WHERE user_name = ?");
            stmt.bind(1, userName);
            while (stmt.step()) rows.push_back({stmt.int64(0), stmt.text(1), stmt.text(2), stmt.text(3)});
        });
        // Spends the time of one comparison for an unknown name too; the result is dropped.
        if (rows.empty()) verifyPassword(dummyHash, password);
        for (const auto& row : rows) {
            if (verifyPassword(row.hash, password)) {
                // Moved accounts are found as well. A caller that cares passes a pointer and gets
                // the new owner's id, or an empty string when the account has not been moved.
                if (movedTo) *movedTo = row.movedTo;
                return {row.id, row.saveText};
            }
        }
        return {0, ""};
    }

    bool legacyCredentials(const httplib::Request& req, std::string& userName, std::string& password, Reply& err) {
        const auto body = parseBody(req, {"userName", "password"}, err);
        if (!body || !takeString(*body, "userName", userName, err) || !takeString(*body, "password", password, err))
            return false;
        // The user name is not lower-cased here, unlike an e-mail address, so its letters have to
        // match the stored name as they are.
        if (userName.empty() || !plainText(userName, MAX_NAME_BYTES) || password.size() > MAX_PASSWORD_BYTES) {
            err = badRequest("bad user name or password");
            return false;
        }
        const int64_t now = nowSeconds();
        // Uses the sign-in limiters under its own prefix. The client's counter is shared with
        // signIn, so attempts of both kinds add up for one client.
        if (!signInLimiter.allow("legacy:" + userName, now) || !signInClientLimiter.allow(req.remote_addr, now)) {
            err = fail(429, "rate-limited", "too many sign-in attempts; try again later");
            return false;
        }
        return true;
    }

    Reply legacySignIn(const httplib::Request& req) {
        std::string userName, password, movedTo;
        Reply err;
        if (!legacyCredentials(req, userName, password, err)) return err;
        const auto [id, saveText] = findLegacy(userName, password, &movedTo);
        if (id == 0) return notFound("Incorrect Username or password.");
        // A moved account reads as its save text with the marker, as the older store held it.
        const bool moved = !movedTo.empty();
        // Either sign of a move counts: an owner recorded by legacyMigrate, or the marker already
        // being part of the imported save text.
        return Reply{200, Json{{"userName", userName}, {"saveText", moved ? saveText + "migrated" : saveText},
                               {"migrated", moved || saveText.find("migrated") != std::string::npos}}};
    }

    Reply legacyMigrate(const httplib::Request& req) {
        std::string userName, password;
        Reply err;
        if (!legacyCredentials(req, userName, password, err)) return err;
        const auto caller = verifyToken(req);
        if (!caller) return unauthenticated();
        // The slow password check runs before the write transaction, and the state of the row is
        // asked for again inside it.
        const auto [id, saveText] = findLegacy(userName, password, nullptr);
        if (id == 0) return notFound("Incorrect Username or password.");
        // id and saveText are structured bindings, which a lambda cannot capture by reference
        // before C++20, so they are copied under the same names.
        return inWrite([&, id = id, saveText = saveText](Db& db) {
            if (!callerValid(db, *caller)) return unauthenticated();
            // Yields 1 for an account that is still free and 0 for a moved one. Asked within the
            // write, so that of two moves at the same time the second sees the first and gets 409.
            auto stmt = db.prepare("SELECT moved_to IS NULL FROM legacy_accounts WHERE id = ?");
            stmt.bind(1, id);
            if (!stmt.step()) return notFound("Incorrect Username or password.");
            if (stmt.int64(0) == 0 || saveText.find("migrated") != std::string::npos)
                return fail(409, "conflict", "this account has already been moved");
            // The profile has to exist before the account is marked; otherwise the older account
            // would be used up with no profile to record it.
            DocRow profile = loadDoc(db, publicPath(caller->uid));
            if (!profile.exists) return notFound("the caller's profile does not exist");
            db.prepare("UPDATE legacy_accounts SET moved_to = ?, moved_at = ? WHERE id = ?")
                .bind(1, caller->uid)
                .bind(2, nowSeconds())
                .bind(3, id)
                .run();
            // Set directly, since the access rules refuse this field to clients. It is saved in
            // the same transaction as moved_to, so both sides agree about the move.
            profile.data["migrated"] = userName;
            saveDoc(db, publicPath(caller->uid), profile.data, profile.revision + 1);
            return Reply{200, Json{{"ok", true}, {"saveText", saveText}}};
        });
    }

    // ---- wiring ----

    void routes(httplib::Server& s) {
        // The version has a fixed address of its own and goes through the same method as the other
        // documents.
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
        // Document paths hold slashes, so the pattern takes the whole rest of the address. The
        // patterns with a single name below stop at the next slash.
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
            // This handler also runs for error statuses that a route has set. Those answers
            // already have a body and must be left as they are.
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            std::string message = "request failed";
            if (res.status == 404) message = "no such route";
            else if (res.status == 413) message = "body too large (limit 1 MiB)";
            else if (res.status >= 500) message = "internal error";
            send(res, fail(res.status, codeForStatus(res.status), message));
            return httplib::Server::HandlerResponse::Handled;
        }));
        // Catches what gets past route(), which handles only exceptions derived from
        // std::exception and only around the method itself.
        s.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            send(res, internal());
        });
    }
};

Backend::Backend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The HTTP threads work on the Impl through a plain pointer, so they have to end before it is
// destroyed.
Backend::~Backend() { stop(); }

std::unique_ptr<Backend> Backend::open(const Settings& settings, std::string& error) {
    // sodium_init returns 1 when the library is already initialised, so only a negative value is a
    // failure. It has to come before the keys, random ids and hashes below.
    if (sodium_init() < 0) {
        error = "libsodium failed to initialise";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(settings);
    if (impl->settings.outboxDir.empty()) {
        const auto parent = std::filesystem::path(settings.dbPath).parent_path();
        // The outbox lies beside the database: "data/game.db" gives "data/outbox", and a bare
        // "game.db", whose parent is empty, gives "./outbox".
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
            // Ten random lower-case letters serve when the settings name no lobby. They are drawn
            // on each start but stored only if no id is there yet.
            for (auto& c : lobby) c = LETTERS[randombytes_uniform(26)];
        }
        impl->store->write([&](Db& db) {
            // An id that is already stored stays, so the one from the settings counts only for a
            // new database; setLobbyId changes it later.
            db.prepare("INSERT OR IGNORE INTO meta(key, value) VALUES('lobby_id', ?)").bind(1, lobby).run();
            // Seeded only while the document is absent, so values set by the operator outlive a
            // restart with the same settings.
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
    // Made with the same cost settings as real passwords, so checking against it takes as long. It
    // also shows at start-up whether the memory limit can be met, before the first sign-up would
    // find out.
    const auto dummy = impl->hashPassword(randomHex(16));
    if (!dummy) {
        error = "password hashing failed (memory limit too high?)";
        return nullptr;
    }
    impl->dummyHash = *dummy;
    // Moving the unique_ptr does not move the object, so the pointer stays good. The destructor of
    // Impl joins this thread before the members go away.
    Impl* raw = impl.get();
    impl->mailThread = std::thread([raw] { raw->mailLoop(); });
    return std::unique_ptr<Backend>(new Backend(std::move(impl)));
}

// Returns the port in use, or -1 when already started or unable to bind. Port 0 lets the system
// pick a free one, which is why the result matters.
int Backend::start(const std::string& host, int port) {
    if (impl_->server) return -1;
    auto server = std::make_unique<httplib::Server>();
    // httplib keeps a worker busy with a connection for as long as it is kept alive, so at least
    // two are made.
    const int threads = std::max(2, impl_->settings.httpThreads);
    server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server->set_payload_max_length(impl_->settings.maxBodyBytes);
    server->set_keep_alive_max_count(100000);
    server->set_keep_alive_timeout(std::max(1, impl_->settings.keepAliveSeconds));
    // Answers go out in two writes (head, body); without this, Nagle and delayed ACKs add 40 ms to each.
    server->set_tcp_nodelay(true);
    impl_->routes(*server);
    // httplib's default options add SO_REUSEPORT, which would let a second server share the port (and
    // split the players between two databases); only SO_REUSEADDR is wanted. Its listen backlog of 5 also
    // makes a burst of connecting players wait for SYN retries; listening again on the socket raises it.
    int listenFd = -1;
    const auto reuseAddress = [](socket_t fd) {
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    };
    // httplib calls this while it binds, with the listening socket; that is how its descriptor
    // gets here for the listen() call further down.
    server->set_socket_options([&listenFd, reuseAddress](socket_t fd) {
        reuseAddress(fd);
        listenFd = fd;
    });
    int bound = -1;
    if (port == 0) bound = server->bind_to_any_port(host);
    else if (server->bind_to_port(host.c_str(), port)) bound = port;
    if (bound > 0 && listenFd >= 0) ::listen(listenFd, 1024);
    // Replaces the callback that refers to the local listenFd, which ends with this function while
    // the server lives on.
    server->set_socket_options(reuseAddress);
    // The server is still a local here, so a failure destroys it, leaves impl_->server empty and
    // lets start() be called again, perhaps with another port.
    if (bound <= 0) {
        impl_->log("cannot listen on " + host + ":" + std::to_string(port));
        return -1;
    }
    // The thread gets the plain pointer because ownership moves to the Impl on the next line;
    // stop() joins the thread before it releases the server.
    httplib::Server* raw = server.get();
    impl_->server = std::move(server);
    impl_->serverThread = std::thread([raw] { raw->listen_after_bind(); });
    // httplib's stop() only reaches a server that is already running: a stop() that came first would leave
    // the thread blocked in accept() for good. So start() returns once the server runs.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!raw->is_running() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    impl_->log("backend listening on " + host + ":" + std::to_string(bound));
    return bound;
}

void Backend::stop() {
    // Calling this twice, or without a start, does nothing. The store and the mail thread keep
    // running, so start() can follow again.
    if (!impl_ || !impl_->server) return;
    impl_->server->stop();
    // The join must come before the reset, as the thread is still inside the server object until
    // listen_after_bind returns.
    if (impl_->serverThread.joinable()) impl_->serverThread.join();
    impl_->server.reset();
}

const token::PublicKey& Backend::publicKey() const { return impl_->keys.publicKey; }

namespace {

// Loads, changes and saves in one transaction, so that setting one entry leaves the others alone
// and does not overwrite a change made at the same time. If the document is absent, it is created
// from an empty object with revision 1.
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
    // The whole list is checked before anything is stored. The 64 counts bytes.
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
    // Both ends are allowed, so 0 and 1000 are accepted and -1 and 1001 are not.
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
            // Overwrites the stored id, unlike the insert in open(), which gives way to one that
            // is there.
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

nlohmann::json Backend::showConfig() {
    Json out;
    impl_->store->read([&](Db& db) {
        // Without a version document this is an empty object, because loadDoc reports an absent
        // one that way.
        out["version"] = loadDoc(db, "application/version").data;
        auto stmt = db.prepare("SELECT value FROM meta WHERE key = 'lobby_id'");
        out["lobbyId"] = stmt.step() ? stmt.text(0) : "";
    });
    // Only the public half of the key pair is put into the output.
    out["publicKey"] = token::toHex(impl_->keys.publicKey.data(), impl_->keys.publicKey.size());
    return out;
}

// Works in two passes: it checks and hashes each entry first, then stores all new rows in one
// transaction. Entries left out are counted as rejected or skipped and do not stop the rest.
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
        // "name:a:b" gives the name "name" and the password "a:b"; ":x", "x:" and "x" are
        // rejected. A node must also hold its save text as a string under "data".
        if (colon == std::string::npos || colon == 0 || colon + 1 == key.size() || !node.is_object() ||
            !node.contains("data") || !node["data"].is_string() || !plainText(key.substr(0, colon), MAX_NAME_BYTES)) {
            ++report.rejected;
            // The message carries a running number and not the key, since the key contains the
            // password.
            report.problems.push_back("node without a name, a password and a save text (" +
                                      std::to_string(report.rejected) + ")");
            continue;
        }
        const std::string name = key.substr(0, colon);
        const std::string password = key.substr(colon + 1);
        std::string movedTo;
        // An account with this name and password is already stored, so the same export can be
        // imported again without doubling it. Looking in the store is enough, as the keys within
        // one JSON object are unique.
        if (impl_->findLegacy(name, password, &movedTo).first != 0) {
            ++report.skipped;
            continue;
        }
        // Hashing many passwords takes long, so it is done here and not inside the write
        // transaction.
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
        // Reached only when the transaction has returned, so a failure leaves the count untouched
        // and adds a problem instead.
        report.imported = static_cast<int>(rows.size());
    } catch (const std::exception& e) {
        report.problems.push_back(std::string("import failed, nothing stored: ") + e.what());
    }
    return report;
}

}  // namespace vt::backend
