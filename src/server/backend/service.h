#pragma once
// What the backend's route files share: the service state, the request plumbing and small helpers.
// Each group of routes lives in its own file (auth_routes.cpp, document_routes.cpp, ...); backend.cpp
// holds the plumbing and routes(), the one table of every route.
#include "server/backend/backend.h"
#include "server/backend/doc_ops.h"
#include "server/backend/http_server.h"
#include "server/backend/mail.h"
#include "server/backend/store.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// The helpers sit in a namespace of their own: the game's backend client shares vt::backend.
namespace vt::backend::service {

using docs::Json;

constexpr size_t MAX_PASSWORD_BYTES = 1024;
constexpr size_t MIN_PASSWORD_CHARS = 8;
constexpr size_t MAX_NAME_BYTES = 128;

int64_t nowSeconds();
int64_t nowMillis();
std::string randomHex(size_t bytes);
// Refresh, reset and revoked tokens are stored as their hash only.
std::string hashToken(const std::string& text);
using docs::plainText;
// Characters (code points) of UTF-8 text.
size_t utf8Chars(const std::string& s);

struct Reply {
    int status = 200;
    Json body = Json::object();
    bool ok() const { return status >= 200 && status < 300; }
};

Reply fail(int status, const std::string& code, const std::string& message);
Reply badRequest(const std::string& message);
Reply unauthenticated(const std::string& message = "missing or invalid token");
Reply forbidden(const std::string& message);
Reply notFound(const std::string& message);
Reply internal();
Reply busy();

// A body that must be a JSON object holding only the given keys.
std::optional<Json> parseBody(const httplib::Request& req, std::initializer_list<const char*> allowed, Reply& err);
// A required string member (already known to be an allowed key).
bool takeString(const Json& body, const char* key, std::string& out, Reply& err);

// Fixed-window counters per key; enough to slow down guessing without keeping much state.
class RateLimiter {
public:
    RateLimiter(int limit, int windowSeconds) : limit_(limit), window_(windowSeconds) {}
    bool allow(const std::string& key, int64_t now);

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

// Bounds how many password hashes run at once, each taking the Argon2id memory limit.
class HashBudget {
public:
    HashBudget(size_t budgetBytes, size_t bytesPerHash);
    // Waits up to `wait` for a turn; false when none came.
    bool acquire(std::chrono::milliseconds wait);
    void release();

    // One turn, given back when it goes out of scope.
    class Turn {
    public:
        explicit Turn(HashBudget* budget) : budget_(budget) {}
        Turn(Turn&& other) noexcept : budget_(std::exchange(other.budget_, nullptr)) {}
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (budget_) budget_->release();
        }

    private:
        HashBudget* budget_;
    };

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    size_t free_;
};

struct Caller {
    std::string uid;
    bool anonymous = false;
    std::string tokenHash;
    int64_t expiresAt = 0;
};

struct DocRow {
    bool exists = false;
    int64_t revision = 0;
    Json data = Json::object();
};

DocRow loadDoc(Db& db, const std::string& path);
void saveDoc(Db& db, const std::string& path, const Json& data, int64_t revision);
std::string publicPath(const std::string& uid);
std::string privatePath(const std::string& uid);

}  // namespace vt::backend::service

namespace vt::backend {

using namespace service;

struct Backend::Impl {
    Settings settings;
    std::unique_ptr<Store> store;
    token::KeyPair keys;
    mutable std::mutex linkMutex;
    std::string ownResetLink;  // the own reset page at the address served; set by start()
    std::string dummyHash;  // verified against when an address is unknown, so both cases cost the same
    RateLimiter signInLimiter;
    RateLimiter signInClientLimiter;
    RateLimiter resetLimiter;
    RateLimiter resetClientLimiter;
    HashBudget hashBudget;
    std::unique_ptr<HttpServer> server;
    std::thread serverThread;
    std::atomic<uint64_t> writeCount{0};
    std::atomic<int64_t> lastTick{0};  // see nextTick()

    std::mutex signOutMutex;
    std::vector<std::function<void(const std::string&)>> signOutListeners;

    std::mutex mailMutex;
    std::condition_variable mailWake;
    std::deque<Mail> mailQueue;
    bool mailStopping = false;
    std::thread mailThread;

    explicit Impl(const Settings& s);
    ~Impl();

    void queueMail(Mail mail);
    void mailLoop();
    void log(const std::string& line) const;
    // Tells the listeners that `uid` signed out.
    void signedOut(const std::string& uid);

    // Keys, passwords and identity. Every hash or check of a password runs inside a turn of the budget;
    // without one (the server is busy hashing) the route answers busy().
    bool loadKeys(std::string& error);
    std::optional<HashBudget::Turn> hashTurn();
    std::optional<std::string> hashPassword(const std::string& password) const;
    bool verifyPassword(const std::string& hash, const std::string& password) const;
    std::optional<Caller> verifyToken(const httplib::Request& req) const;
    // The account still exists and this token was not signed out.
    static bool callerValid(Db& db, const Caller& caller);

    // Request plumbing.
    using RouteBody = std::function<Reply(const httplib::Request&)>;
    httplib::Server::Handler route(RouteBody body);
    void send(httplib::Response& res, const Reply& reply) const;
    // Runs a write transaction that commits only when the reply is a success.
    Reply inWrite(const std::function<Reply(Db&)>& body);
    Reply inRead(const std::function<Reply(Db&)>& body);
    void prune();

    // Token check plus the account check inside the request's transaction.
    template <class Fn>
    Reply authedWrite(const httplib::Request& req, Fn fn) {
        const auto caller = verifyToken(req);
        if (!caller) return unauthenticated();
        return inWrite([&](Db& db) { return callerValid(db, *caller) ? fn(db, *caller) : unauthenticated(); });
    }

    template <class Fn>
    Reply authedRead(const httplib::Request& req, Fn fn) {
        const auto caller = verifyToken(req);
        if (!caller) return unauthenticated();
        return inRead([&](Db& db) { return callerValid(db, *caller) ? fn(db, *caller) : unauthenticated(); });
    }

    void routes(httplib::Server& s);

    // Auth (auth_routes.cpp).
    struct SessionInfo {
        std::string uid, refreshToken, displayName, email;
        bool anonymous = false;
    };
    SessionInfo session(Db& db, const std::string& uid, const std::string& family = "") const;
    Reply sessionReply(const SessionInfo& info) const;
    Reply withSession(const std::function<Reply(Db&, SessionInfo&)>& body);
    Reply anonymous(const httplib::Request& req);
    Reply signUp(const httplib::Request& req);
    Reply signIn(const httplib::Request& req);
    Reply refresh(const httplib::Request& req);
    Reply signOut(const httplib::Request& req);
    Reply me(const httplib::Request& req);
    Reply displayName(const httplib::Request& req);
    Reply reset(const httplib::Request& req);
    Reply resetConfirm(const httplib::Request& req);
    // Sets the password of the reset code's account; the code is used up and the account's sessions end.
    Reply applyReset(const std::string& resetToken, const std::string& password);
    // The link base of reset mails: the configured one, or the own reset page.
    std::string resetLinkBase() const;
    // The page where the reset mail's link leads: a form for the new password, and its answer.
    void resetPage(const httplib::Request& req, httplib::Response& res);
    void resetPageSubmit(const httplib::Request& req, httplib::Response& res);

    // Documents and the cloud function (document_routes.cpp).
    Reply readDoc(const httplib::Request& req, const std::string& rawPath);
    Reply writeDoc(const httplib::Request& req, const std::string& rawPath);
    Reply callFunction(const httplib::Request& req, const std::string& name);

    // Leaderboards (leaderboard_routes.cpp).
    int64_t nextTick();
    Reply submitScore(const httplib::Request& req, const std::string& board);
    Reply myScore(const httplib::Request& req, const std::string& board);
    Reply topScores(const httplib::Request& req, const std::string& board);

    // Moderation (moderation_routes.cpp).
    Reply banLookup(const httplib::Request& req, const std::string& deviceId);
    Reply addBan(const httplib::Request& req);
    Reply addReport(const httplib::Request& req);

    // Accounts: blocking and the older accounts (account_routes.cpp).
    Reply block(const httplib::Request& req);
    // The row id and save text of the older account with this name and password; 0 when none matches.
    std::pair<int64_t, std::string> findLegacy(const std::string& userName, const std::string& password,
                                               std::string* movedTo);
    bool legacyCredentials(const httplib::Request& req, const Json& body, std::string& userName, std::string& password,
                           Reply& err);
    Reply legacySignIn(const httplib::Request& req);
    Reply legacyMigrate(const httplib::Request& req);
};

}  // namespace vt::backend
