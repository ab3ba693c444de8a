#pragma once
// Internals of the backend client: the worker pool that runs HTTP requests and the signed-in session
// (tokens, remembered in the token file, refreshed when they expire). Not for game code.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/auth.h"

namespace httplib {
class Client;
}

namespace vt::backend {

using Json = nlohmann::json;

struct HttpAnswer {
    int status = 0;  // 0: no answer (the server could not be reached)
    Json body;       // null when the answer was not JSON
    bool ok() const { return status >= 200 && status < 300; }
    bool reached() const { return status != 0; }
    // The server's error message, or a plain one for transport failures and bare statuses.
    std::string message() const;
};

// Runs jobs on a few threads, each with its own keep-alive connection to the server.
class HttpPool {
public:
    HttpPool(std::string baseUrl, int workers, int connectTimeoutSeconds, int readTimeoutSeconds);
    ~HttpPool();
    // A job runs on some worker with that worker's connection. Jobs still queued at stop() run with
    // `stopping` true so they can cancel their task.
    using Job = std::function<void(httplib::Client& client, bool stopping)>;
    void submit(Job job);
    void stop();
    // A fresh connection for threads of their own (the write sender).
    std::unique_ptr<httplib::Client> makeClient() const;

private:
    void run(int index);
    std::string baseUrl_;
    int connectTimeout_, readTimeout_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

HttpAnswer send(httplib::Client& client, const std::string& method, const std::string& path, const Json* body,
                const std::string& bearer);

// The signed-in account and its tokens. Thread-safe; every change of account bumps the generation.
class Session {
public:
    struct State {
        AuthUser user;
        std::string idToken;
        std::string refreshToken;
        int64_t expiresAt = 0;  // seconds since the epoch, read from the token's claims
    };

    // tokenFile empty: nothing is remembered.
    explicit Session(std::filesystem::path tokenFile);
    // Loads the remembered sign-in; false when none could be read (a broken file is ignored).
    bool load();

    std::optional<State> state() const;
    std::optional<AuthUser> user() const;
    std::string uid() const;  // empty when nobody is signed in
    uint64_t generation() const;

    // Takes a sign-in answer ({uid, idToken, refreshToken, isAnonymous, displayName, email}). False when
    // it is malformed; the session is then unchanged.
    bool adopt(const Json& answer);
    void setDisplayName(const std::string& name);
    // Forgets the account and deletes the token file; returns what it held.
    std::optional<State> clear();

    // A usable id token for a request, refreshed first when it has expired (or `force`). Empty when nobody
    // is signed in, or the refresh failed: `refused` then says whether the server turned the refresh
    // token down (the session is then cleared) rather than not answering.
    std::string bearer(httplib::Client& client, bool force, bool* refused = nullptr);

private:
    void saveLocked() const;
    std::filesystem::path file_;
    mutable std::mutex m_;
    std::mutex refreshMutex_;
    std::optional<State> state_;
    uint64_t generation_ = 0;
};

// A request on behalf of the signed-in user: the token is refreshed when it has expired, and once more
// when the server answers 401. Without a user the answer is a local 401. `optionalAuth` sends the request
// without a token when nobody is signed in.
HttpAnswer authedSend(Session& session, httplib::Client& client, const std::string& method, const std::string& path,
                      const Json* body, bool optionalAuth = false);

// Reads the unverified claims of an identity token: its expiry, for refresh timing only.
std::optional<int64_t> tokenExpiry(const std::string& idToken);

// Writes text to a file readable only by its owner (0600), through a temp file and a rename.
bool writePrivateFile(const std::filesystem::path& file, const std::string& text, std::string& error);

int64_t nowSeconds();

}  // namespace vt::backend
