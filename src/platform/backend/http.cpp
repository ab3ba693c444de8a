/*
 * Carries requests to the server and keeps the sign-in that authorises them. Worker threads, each
 * with its own client, run queued jobs; send() turns one exchange into a status and a JSON body,
 * with status 0 for no answer. The session keeps the account and its tokens in memory behind a
 * lock and mirrors them to a private file when one is configured. authedSend() joins the two: it
 * takes a token from the session, refreshed if needed, sends the request, and tries once more with
 * a fresh token after a 401.
 */
#include "platform/backend/http.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include <httplib.h>

#include "platform/log.h"

namespace vt::backend {

int64_t nowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The server's own text is preferred, also for a 5xx. Without it, a 503 reads "internal error" and
// a 404 "the server answered 404".
std::string HttpAnswer::message() const {
    if (status == 0) return "unavailable: the server cannot be reached";
    if (body.is_object() && body.contains("error") && body["error"].is_object()) {
        const auto& e = body["error"];
        if (e.contains("message") && e["message"].is_string()) return e["message"].get<std::string>();
    }
    if (status >= 500) return "internal error";
    return "the server answered " + std::to_string(status);
}

// ---- pool -----------------------------------------------------------------------------------------------

HttpPool::HttpPool(std::string baseUrl, int workers, int connectTimeoutSeconds, int readTimeoutSeconds)
    : baseUrl_(std::move(baseUrl)), connectTimeout_(connectTimeoutSeconds), readTimeout_(readTimeoutSeconds) {
    if (workers < 1) workers = 1;
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this, i] { run(i); });
}

HttpPool::~HttpPool() { stop(); }

std::unique_ptr<httplib::Client> HttpPool::makeClient() const {
    auto client = std::make_unique<httplib::Client>(baseUrl_);
    client->set_connection_timeout(connectTimeout_, 0);
    client->set_read_timeout(readTimeout_, 0);
    client->set_write_timeout(readTimeout_, 0);
    client->set_keep_alive(true);
    return client;
}

void HttpPool::submit(Job job) {
    {
        std::lock_guard lock(m_);
        if (!stopping_) {
            jobs_.push_back(std::move(job));
            cv_.notify_one();
            return;
        }
    }
    // After stop: the job only gets the chance to end its task.
    auto client = makeClient();
    job(*client, true);
}

// The workers need m_ to drain the queue, so they are joined with it released. A job must not call
// this, as its worker would join itself.
void HttpPool::stop() {
    {
        std::lock_guard lock(m_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
        cv_.notify_all();
    }
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

void HttpPool::run(int /*index*/) {
    auto client = makeClient();
    while (true) {
        Job job;
        bool stopping = false;
        {
            std::unique_lock lock(m_);
            cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // An empty queue gets past the wait only when stopping, so a worker leaves after the
            // jobs still queued have been run with stopping set.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            stopping = stopping_;
        }
        // An exception that left the thread function would end the whole process, so it is logged
        // and the worker goes on.
        try {
            job(*client, stopping);
        } catch (const std::exception& e) {
            logError(std::string("backend request failed: ") + e.what());
        }
    }
}

HttpAnswer send(httplib::Client& client, const std::string& method, const std::string& path, const Json* body,
                const std::string& bearer) {
    httplib::Headers headers;
    if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
    httplib::Result result = method == "GET"
                                 ? client.Get(path.c_str(), headers)
                                 : client.Post(path.c_str(), headers, body ? body->dump() : std::string("{}"),
                                               "application/json");
    HttpAnswer answer;
    if (!result) return answer;
    answer.status = result->status;
    // Parsing does not throw here. A body that is not JSON, such as a proxy's error page, becomes
    // null while the status still counts.
    answer.body = Json::parse(result->body, nullptr, false);
    if (answer.body.is_discarded()) answer.body = nullptr;
    if (answer.status == 0) answer.status = 599;  // an answer, but no status line we could read
    return answer;
}

// ---- tokens ---------------------------------------------------------------------------------------------

std::optional<int64_t> tokenExpiry(const std::string& idToken) {
    // The part before the first dot must be unpadded URL-safe base64 of a JSON object with a
    // whole-number "exp". Anything else gives nullopt, which stateFrom() turns into an expiry of
    // 0.
    const size_t dot = idToken.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 4096) return std::nullopt;
    // Decoding shrinks the text, 8 characters giving 6 bytes, so a buffer of the encoded length is
    // large enough.
    std::string claims(dot, '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(claims.data()), claims.size(), idToken.data(), dot, nullptr,
                          &length, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return std::nullopt;
    claims.resize(length);
    const Json json = Json::parse(claims, nullptr, false);
    if (!json.is_object() || !json.contains("exp") || !json["exp"].is_number_integer()) return std::nullopt;
    return json["exp"].get<int64_t>();
}

// Writes a temporary file beside the target and renames it over the target, so a reader finds
// either the old text or the new one whole, and a failed write leaves the old file in place.
bool writePrivateFile(const std::filesystem::path& file, const std::string& text, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const std::string temp = file.string() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot write " + temp;
        return false;
    }
    // The mode given to open() only applies to a new file; a leftover temp file keeps its own.
    bool ok = ::fchmod(fd, 0600) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // The text is flushed before the rename; otherwise a crash could leave the final name with
    // incomplete content.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

namespace {

// Follows the same rule as a path segment in the document store, so an accepted uid fits into a
// document path.
bool validUid(const std::string& uid) {
    if (uid.empty() || uid.size() > 64) return false;
    for (unsigned char c : uid)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

// Reads both the stored file and a server answer, which differ here only in the name of the
// anonymous flag. A missing e-mail or display name becomes empty, but one of the wrong type
// rejects the whole state, as does an empty refresh token.
std::optional<Session::State> stateFrom(const Json& j, bool fromFile) {
    if (!j.is_object()) return std::nullopt;
    const auto str = [&](const char* key, bool required) -> std::optional<std::string> {
        if (!j.contains(key)) return required ? std::nullopt : std::optional<std::string>("");
        if (!j[key].is_string()) return std::nullopt;
        return j[key].get<std::string>();
    };
    const auto uid = str("uid", true), idToken = str("idToken", true), refresh = str("refreshToken", true);
    const auto name = str("displayName", false), email = str("email", false);
    const char* anonKey = fromFile ? "anonymous" : "isAnonymous";
    if (!uid || !idToken || !refresh || !name || !email || !validUid(*uid) || refresh->empty()) return std::nullopt;
    if (!j.contains(anonKey) || !j[anonKey].is_boolean()) return std::nullopt;
    Session::State s;
    s.user = {*uid, *email, *name, j[anonKey].get<bool>()};
    s.idToken = *idToken;
    s.refreshToken = *refresh;
    // An expiry of 0 counts as long past, so bearer() refreshes before using a token whose expiry
    // cannot be read.
    s.expiresAt = tokenExpiry(*idToken).value_or(0);
    return s;
}

}  // namespace

Session::Session(std::filesystem::path tokenFile) : file_(std::move(tokenFile)) {}

bool Session::load() {
    if (file_.empty()) return false;
    std::ifstream in(file_, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    auto state = stateFrom(Json::parse(text.str(), nullptr, false), true);
    if (!state) {
        logWarning("the remembered sign-in could not be read; starting signed out");
        return false;
    }
    // A copy that others could read is made private again.
    struct stat st{};
    if (::stat(file_.c_str(), &st) == 0 && (st.st_mode & 077)) ::chmod(file_.c_str(), 0600);
    std::lock_guard lock(m_);
    state_ = std::move(state);
    ++generation_;
    return true;
}

std::optional<Session::State> Session::state() const {
    std::lock_guard lock(m_);
    return state_;
}

std::optional<AuthUser> Session::user() const {
    std::lock_guard lock(m_);
    if (!state_) return std::nullopt;
    return state_->user;
}

std::string Session::uid() const {
    std::lock_guard lock(m_);
    return state_ ? state_->user.uid : std::string();
}

// Counts changes of account: a load, a sign-out, a rejected refresh and adopting a different uid
// raise it, while new tokens for the same account do not. Two differing readings therefore reveal
// a switch.
uint64_t Session::generation() const {
    std::lock_guard lock(m_);
    return generation_;
}

bool Session::adopt(const Json& answer) {
    auto state = stateFrom(answer, false);
    if (!state) return false;
    std::lock_guard lock(m_);
    if (!state_ || state_->user.uid != state->user.uid) ++generation_;
    state_ = std::move(state);
    saveLocked();
    return true;
}

void Session::setDisplayName(const std::string& name) {
    std::lock_guard lock(m_);
    if (!state_) return;
    state_->user.displayName = name;
    saveLocked();
}

std::optional<Session::State> Session::clear() {
    std::lock_guard lock(m_);
    auto old = std::move(state_);
    // A moved-from optional still counts as holding a value, so it must be reset.
    state_.reset();
    ++generation_;
    if (!file_.empty()) {
        std::error_code ec;
        std::filesystem::remove(file_, ec);
    }
    return old;
}

// The caller holds m_. The expiry is not stored, since stateFrom() works it out again from the
// token.
void Session::saveLocked() const {
    if (file_.empty() || !state_) return;
    const Json j{{"uid", state_->user.uid},
                 {"email", state_->user.email},
                 {"displayName", state_->user.displayName},
                 {"anonymous", state_->user.isAnonymous},
                 {"idToken", state_->idToken},
                 {"refreshToken", state_->refreshToken}};
    std::string error;
    if (!writePrivateFile(file_, j.dump(), error)) logWarning("the sign-in cannot be remembered: " + error);
}

// Returns an empty string when there is no usable token. The refused flag is set only when the
// server rejects the refresh token, so callers can tell an ended sign-in from a passing failure.
// refreshMutex_ lets one refresh run at a time, and m_ is free during the request so that others
// can still read the session.
std::string Session::bearer(httplib::Client& client, bool force, bool* refused) {
    if (refused) *refused = false;
    std::string seenToken;
    {
        std::lock_guard lock(m_);
        if (!state_) return {};
        // A minute of slack so a token does not expire on its way.
        if (!force && state_->expiresAt > nowSeconds() + 60) return state_->idToken;
        // Kept to tell, after waiting for refreshMutex_, whether another worker has replaced the
        // token; a replacement with enough time left is used even with force.
        seenToken = state_->idToken;
    }
    std::lock_guard refreshing(refreshMutex_);
    std::string refreshToken, uid;
    {
        std::lock_guard lock(m_);
        if (!state_) return {};
        // Another worker refreshed while this one waited.
        if (state_->idToken != seenToken && state_->expiresAt > nowSeconds() + 60) return state_->idToken;
        refreshToken = state_->refreshToken;
        uid = state_->user.uid;
    }
    const Json body{{"refreshToken", refreshToken}};
    const HttpAnswer answer = send(client, "POST", "/v1/auth/refresh", &body, "");
    // Passing troubles keep the sign-in, so a later call can try the same refresh token again.
    if (!answer.reached() || answer.status >= 500 || answer.status == 429) return {};
    std::lock_guard lock(m_);
    if (!state_ || state_->user.uid != uid) return {};  // signed out or switched meanwhile
    if (answer.ok()) {
        auto next = stateFrom(answer.body, false);
        if (next && next->user.uid == uid) {
            state_ = std::move(next);
            saveLocked();
            return state_->idToken;
        }
        return {};
    }
    // The server no longer knows this sign-in (signed out elsewhere, expired, account gone).
    if (answer.status == 400 || answer.status == 401 || answer.status == 403) {
        logWarning("the remembered sign-in has expired; signed out");
        state_.reset();
        ++generation_;
        std::error_code ec;
        if (!file_.empty()) std::filesystem::remove(file_, ec);
        if (refused) *refused = true;
    }
    return {};
}

HttpAnswer authedSend(Session& session, httplib::Client& client, const std::string& method, const std::string& path,
                      const Json* body, bool optionalAuth) {
    bool refused = false;
    std::string token = session.bearer(client, false, &refused);
    if (token.empty()) {
        if (optionalAuth && session.uid().empty()) return send(client, method, path, body, "");
        HttpAnswer local;
        if (session.uid().empty() || refused) {
            local.status = 401;
            local.body = Json{{"error", {{"code", "unauthenticated"}, {"message", "nobody is signed in"}}}};
        }
        return local;  // status 0: the refresh could not reach the server
    }
    HttpAnswer answer = send(client, method, path, body, token);
    if (answer.status != 401) return answer;
    token = session.bearer(client, true, &refused);
    // The 401 is passed on only if the sign-in has ended. Otherwise the refresh merely failed, and
    // status 0 lets the document sender keep a queued write and retry it instead of dropping it as
    // refused.
    if (token.empty()) return refused || session.uid().empty() ? answer : HttpAnswer{};
    return send(client, method, path, body, token);
}

}  // namespace vt::backend
