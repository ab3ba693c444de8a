// Auth, functions, moderation, game services and the older accounts over HTTP. Each call queues one job
// on the pool; the job's outcome finishes the task, whose continuations then run on the main thread.
#include <httplib.h>

#include "platform/backend/services.h"
#include "platform/log.h"

namespace vt::backend {
namespace {

using Client = httplib::Client;

// Queues a job whose answer `finish` turns into the task's outcome.
template <class T>
Task<T> request(const std::shared_ptr<Core>& core, std::function<void(Client&, Promise<T>&)> job) {
    // The promise is shared between this function and the queued lambda. The pointer also keeps
    // the lambda copyable, which std::function requires whatever Promise itself allows.
    auto promise = std::make_shared<Promise<T>>();
    core->pool->submit([promise, job = std::move(job)](Client& client, bool stopping) {
        // At shutdown the job body is skipped, so no request goes out, and the waiting task ends
        // as cancelled instead of hanging.
        if (stopping) {
            promise->cancel();
            return;
        }
        // Nothing here settles the promise after the job returns, so a job must resolve or fail it
        // on each of its paths.
        job(client, *promise);
    });
    // A worker may already have finished the job by now; the local pointer keeps the promise alive
    // for this call.
    return promise->task();
}

// Checks names that are pasted unescaped into a URL path. A slash, question mark, percent sign or
// space would change the route, so "weekly:2" passes while "a/b" does not. 64 characters pass, 65
// and the empty string fail.
bool plainName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != ':') return false;
    return true;
}

// Score and rank are required and must be JSON integers: {"score":120,"rank":3} gives an entry,
// while a score of 120.0 parses as a float and gives nothing. The uid and display name are
// optional and keep their defaults when missing or of another type.
std::optional<LeaderboardEntry> entryFrom(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    LeaderboardEntry e;
    // contains() has to come first, because operator[] on a const Json may not be used with a
    // missing key.
    if (!j.contains("score") || !j["score"].is_number_integer() || !j.contains("rank") || !j["rank"].is_number_integer())
        return std::nullopt;
    e.score = j["score"].get<int64_t>();
    e.rank = j["rank"].get<int64_t>();
    if (j.contains("uid") && j["uid"].is_string()) e.uid = j["uid"].get<std::string>();
    if (j.contains("displayName") && j["displayName"].is_string()) e.displayName = j["displayName"].get<std::string>();
    return e;
}

// ---- auth -----------------------------------------------------------------------------------------------

class HttpAuthService : public AuthService {
public:
    // onSignIn is called from a pool job, so it runs on a worker thread and must not assume the
    // main thread.
    HttpAuthService(std::shared_ptr<Core> core, std::function<void()> onSignIn)
        : core_(std::move(core)), onSignIn_(std::move(onSignIn)) {}

    std::optional<AuthUser> currentUser() const override { return core_->session->user(); }

    Task<AuthUser> signInAnonymously() override { return signInRoad("/v1/auth/anonymous", Json::object()); }
    Task<AuthUser> createUserWithEmail(const std::string& email, const std::string& password) override {
        return signInRoad("/v1/auth/signup", Json{{"email", email}, {"password", password}});
    }
    Task<AuthUser> signInWithEmail(const std::string& email, const std::string& password) override {
        return signInRoad("/v1/auth/signin", Json{{"email", email}, {"password", password}});
    }

    Task<Done> updateDisplayName(const std::string& name) override {
        // Checked on the caller's thread, so the task fails at once without queueing a job.
        if (core_->session->uid().empty()) return Task<Done>::fromError("nobody is signed in");
        // Remembered before queueing, because the account can change while the job waits or the
        // request runs. If this reads 4 and the session is at 5 when the answer arrives, the local
        // name is left alone, yet the task still resolves since the server accepted the change.
        const uint64_t generation = core_->session->generation();
        return request<Done>(core_, [core = core_, name, generation](Client& c, Promise<Done>& p) {
            // The double braces make an object, {"displayName": name}. With single braces
            // nlohmann::json would build a two-element array.
            const Json body{{"displayName", name}};
            const HttpAnswer a = authedSend(*core->session, c, "POST", "/v1/auth/display-name", &body);
            // The cast to void lets a lambda without a result settle the promise and leave in one
            // statement; the same form recurs in the other jobs.
            if (!a.ok()) return void(p.fail(a.message()));
            // Only the account that asked takes the name.
            if (core->session->generation() == generation) core->session->setDisplayName(name);
            p.resolve({});
        });
    }

    Task<Done> sendPasswordResetEmail(const std::string& email) override {
        return request<Done>(core_, [email](Client& c, Promise<Done>& p) {
            const Json body{{"email", email}};
            // Sent with an empty bearer through send(), not authedSend(), since a player who
            // forgot the password has no session to draw a token from.
            const HttpAnswer a = send(c, "POST", "/v1/auth/reset", &body, "");
            a.ok() ? void(p.resolve({})) : void(p.fail(a.message()));
        });
    }

    // The code travels under the key "token". Success does not touch the session, so the player
    // still has to sign in afterwards.
    Task<Done> confirmPasswordReset(const std::string& code, const std::string& newPassword) override {
        return request<Done>(core_, [code, newPassword](Client& c, Promise<Done>& p) {
            const Json body{{"token", code}, {"password", newPassword}};
            const HttpAnswer a = send(c, "POST", "/v1/auth/reset/confirm", &body, "");
            a.ok() ? void(p.resolve({})) : void(p.fail(a.message()));
        });
    }

    void signOut() override {
        // Clearing comes first, so callers see nobody signed in as soon as this returns. The old
        // state is handed back because its token is needed for the last request; a second sign-out
        // gets nothing back and sends nothing.
        auto old = core_->session->clear();
        if (!old) return;
        // The server forgets the tokens too; the player is signed out here whatever it answers.
        const std::string idToken = old->idToken;
        // Submitted directly instead of through request(), as there is no task to settle; at
        // shutdown the job is simply dropped.
        core_->pool->submit([idToken](Client& c, bool stopping) {
            if (stopping) return;
            const Json body = Json::object();
            // The saved token is passed by hand because the session no longer holds it. No refresh
            // is tried on a 401; a failure is just logged.
            const HttpAnswer a = send(c, "POST", "/v1/auth/signout", &body, idToken);
            if (!a.ok()) log("sign-out not confirmed by the server: " + a.message());
        });
    }

    // Goes through the pool because an expired token is refreshed over the network before it can
    // be returned.
    Task<std::string> getIdToken() override {
        if (core_->session->uid().empty()) return Task<std::string>::fromError("nobody is signed in");
        return request<std::string>(core_, [core = core_](Client& c, Promise<std::string>& p) {
            // An empty token has two causes, and this flag separates them: the server turned the
            // refresh token down, so a new sign-in is needed, or it did not answer, so a later try
            // may work.
            bool refused = false;
            const std::string token = core->session->bearer(c, false, &refused);
            if (!token.empty()) return void(p.resolve(token));
            p.fail(refused ? "the sign-in has expired" : "unavailable: the server cannot be reached");
        });
    }

private:
    // Shared path of the three sign-ins. The order matters: the session adopts the account, then
    // onSignIn runs, then the task resolves, so continuations already find the new account in
    // place.
    Task<AuthUser> signInRoad(const std::string& route, Json body) {
        return request<AuthUser>(core_, [core = core_, route, body, onSignIn = onSignIn_](Client& c, Promise<AuthUser>& p) {
            const HttpAnswer a = send(c, "POST", route, &body, "");
            if (!a.ok()) return void(p.fail(a.message()));
            // A malformed answer leaves the session as it was, so an account signed in earlier
            // stays signed in.
            if (!core->session->adopt(a.body)) return void(p.fail("malformed answer from the server"));
            if (onSignIn) onSignIn();
            p.resolve(*core->session->user());
        });
    }

    // Jobs copy this pointer instead of capturing the service, so a queued job still has its Core
    // after the service is destroyed.
    std::shared_ptr<Core> core_;
    std::function<void()> onSignIn_;
};

// ---- functions ------------------------------------------------------------------------------------------

class HttpFunctionsClient : public FunctionsClient {
public:
    explicit HttpFunctionsClient(std::shared_ptr<Core> core) : core_(std::move(core)) {}

    Task<Json> call(const std::string& name, const Json& data) override {
        // Stricter than the other names: plainName lets dots and colons through, but here
        // "shop.buy" is refused before anything is queued.
        if (!plainName(name) || name.find_first_of(".:") != std::string::npos)
            return Task<Json>::fromError("no such function");
        return request<Json>(core_, [core = core_, name, data](Client& c, Promise<Json>& p) {
            const Json body{{"data", data}};
            // The final true lets the call go out without a token when nobody is signed in; the
            // other authedSend calls here get a local 401 in that case.
            const HttpAnswer a = authedSend(*core->session, c, "POST", "/v1/functions/" + name, &body, true);
            if (!a.ok()) return void(p.fail(a.message()));
            // Just the presence of "data" is checked, so a function that returns null still
            // resolves, with a null Json.
            if (!a.body.is_object() || !a.body.contains("data")) return void(p.fail("malformed answer from the server"));
            p.resolve(a.body["data"]);
        });
    }

private:
    std::shared_ptr<Core> core_;
};

// ---- moderation -----------------------------------------------------------------------------------------

class HttpModerationService : public ModerationService {
public:
    explicit HttpModerationService(std::shared_ptr<Core> core) : core_(std::move(core)) {}

    Task<bool> isDeviceBanned(const std::string& deviceId) override {
        // This id becomes part of the path, hence the check. banDevice sends its id inside the
        // JSON body and needs none for the route.
        if (!plainName(deviceId)) return Task<bool>::fromError("bad device id");
        return request<bool>(core_, [core = core_, deviceId](Client& c, Promise<bool>& p) {
            const HttpAnswer a = authedSend(*core->session, c, "GET", "/v1/moderation/ban/" + deviceId, nullptr);
            if (!a.ok()) return void(p.fail(a.message()));
            // A missing or non-boolean flag is a failure, not false, so a garbled answer cannot be
            // read as "not banned".
            if (!a.body.is_object() || !a.body.contains("banned") || !a.body["banned"].is_boolean())
                return void(p.fail("malformed answer from the server"));
            p.resolve(a.body["banned"].get<bool>());
        });
    }

    Task<Done> banDevice(const std::string& deviceId, const std::string& susId, const std::string& susName) override {
        return post("/v1/moderation/ban", Json{{"deviceId", deviceId}, {"susId", susId}, {"susName", susName}});
    }

    Task<Done> reportPlayer(const PlayerReport& r) override {
        return post("/v1/moderation/report", Json{{"susId", r.susId},
                                                  {"susName", r.susName},
                                                  {"windspeed", r.windspeed},
                                                  {"movespeed", r.movespeed},
                                                  {"isRobot", r.isRobot}});
    }

    Task<Done> blockPlayer(const std::string& targetUid) override {
        return post("/v1/social/block", Json{{"target", targetUid}});
    }

private:
    // Used by the calls whose answer carries nothing to read: the status alone decides. With
    // nobody signed in, the local 401 from authedSend fails the task.
    Task<Done> post(const std::string& route, Json body) {
        return request<Done>(core_, [core = core_, route, body](Client& c, Promise<Done>& p) {
            const HttpAnswer a = authedSend(*core->session, c, "POST", route, &body);
            a.ok() ? void(p.resolve({})) : void(p.fail(a.message()));
        });
    }
    std::shared_ptr<Core> core_;
};

// ---- game services --------------------------------------------------------------------------------------

class BackendGameServices : public GameServices {
public:
    explicit BackendGameServices(std::shared_ptr<Core> core) : core_(std::move(core)) {}

    // The desktop's game-services account is the backend account: any signed-in one will do, so the
    // services are signed in exactly while the backend is.
    Task<bool> authenticate(bool /*silent*/) override {
        // Read once, so the event and the returned task agree even if the session changes before
        // the event is delivered.
        const std::string uid = core_->session->uid();
        // The status event comes on the main thread, as a sign-in's callback would.
        MainThread::post([this, alive = std::weak_ptr<int>(alive_), uid] {
            if (alive.expired()) return;  // the services were uninstalled meanwhile
            // Stays empty when nobody is signed in; listeners then get the reason in the second
            // argument, which is empty on success.
            std::optional<GameServicesAuthResult> result;
            if (!uid.empty()) result = GameServicesAuthResult{GameServicesPlayer{uid, true}};
            authStatusChanged.invoke(result, uid.empty() ? std::string("nobody is signed in") : std::string());
        });
        // Already settled, with no request made. Being signed out gives false rather than an
        // error.
        return Task<bool>::fromResult(!uid.empty());
    }
    bool isAuthenticated() const override { return !core_->session->uid().empty(); }

    Task<LeaderboardEntry> submitScore(const std::string& board, int64_t score) override {
        if (!plainName(board)) return Task<LeaderboardEntry>::fromError("no such leaderboard");
        return request<LeaderboardEntry>(core_, [core = core_, board, score](Client& c, Promise<LeaderboardEntry>& p) {
            const Json body{{"score", score}};
            const HttpAnswer a = authedSend(*core->session, c, "POST", "/v1/leaderboards/" + board + "/scores", &body);
            if (!a.ok()) return void(p.fail(a.message()));
            auto e = entryFrom(a.body);
            if (!e) return void(p.fail("malformed answer from the server"));
            // The entry belongs to the signed-in player, so its uid comes from the session whether
            // or not the answer carried one.
            e->uid = core->session->uid();
            p.resolve(*e);
        });
    }

    Task<std::optional<LeaderboardEntry>> loadOwnEntry(const std::string& board) override {
        using Out = std::optional<LeaderboardEntry>;
        if (!plainName(board)) return Task<Out>::fromError("no such leaderboard");
        return request<Out>(core_, [core = core_, board](Client& c, Promise<Out>& p) {
            const HttpAnswer a = authedSend(*core->session, c, "GET", "/v1/leaderboards/" + board + "/me", nullptr);
            // A 404 alone is not enough, since an unknown board could give one too. The message
            // must match this text exactly; a 404 with other wording falls through to the failure
            // below.
            const bool noEntry = a.status == 404 && a.body.is_object() && a.body.contains("error") &&
                                 a.body["error"].value("message", "") == "no score on this board";
            if (noEntry) return void(p.resolve(std::nullopt));
            if (!a.ok()) return void(p.fail(a.message()));
            auto e = entryFrom(a.body);
            if (!e) return void(p.fail("malformed answer from the server"));
            e->uid = core->session->uid();
            // Callers can tell three outcomes apart: an entry, an empty optional for a player
            // without a score, and a failed task.
            p.resolve(e);
        });
    }

    Task<std::vector<LeaderboardEntry>> loadTop(const std::string& board, int limit) override {
        using Out = std::vector<LeaderboardEntry>;
        if (!plainName(board)) return Task<Out>::fromError("no such leaderboard");
        // Out-of-range limits are adjusted, not refused: 0 becomes 1, 25 stays, 500 becomes 100.
        limit = std::clamp(limit, 1, 100);
        return request<Out>(core_, [core = core_, board, limit](Client& c, Promise<Out>& p) {
            const HttpAnswer a = authedSend(*core->session, c, "GET",
                                            "/v1/leaderboards/" + board + "/top?limit=" + std::to_string(limit), nullptr);
            if (!a.ok()) return void(p.fail(a.message()));
            if (!a.body.is_object() || !a.body.contains("entries") || !a.body["entries"].is_array())
                return void(p.fail("malformed answer from the server"));
            Out out;
            for (const auto& j : a.body["entries"]) {
                auto e = entryFrom(j);
                // One bad entry fails the whole list, so callers never get a board with silent
                // gaps. An empty array is valid and resolves to an empty vector.
                if (!e) return void(p.fail("malformed answer from the server"));
                out.push_back(std::move(*e));
            }
            p.resolve(std::move(out));
        });
    }

private:
    std::shared_ptr<Core> core_;
    // Lives exactly as long as this object; the int's value is unused. Events posted by
    // authenticate() hold a weak pointer to it and test it before touching the raw `this`.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// ---- older accounts -------------------------------------------------------------------------------------

class HttpLegacyAccountStore : public LegacyAccountStore {
public:
    explicit HttpLegacyAccountStore(std::shared_ptr<Core> core) : core_(std::move(core)) {}

    Task<LegacySignIn> signIn(const std::string& userName, const std::string& password) override {
        // No Core is captured: checking an older account neither needs nor changes the current
        // session.
        return request<LegacySignIn>(core_, [userName, password](Client& c, Promise<LegacySignIn>& p) {
            const Json body{{"userName", userName}, {"password", password}};
            const HttpAnswer a = send(c, "POST", "/v1/legacy/signin", &body, "");
            // A 404 and a 429 are resolved as ordinary results, so callers must look at the
            // result's fields and not just at task failure. The 429 also passes on the server's
            // message.
            if (a.status == 404) return void(p.resolve(LegacySignIn{}));
            if (a.status == 429) return void(p.resolve(LegacySignIn{false, userName, "", a.message()}));
            if (!a.ok()) return void(p.fail(a.message()));
            if (!a.body.is_object() || !a.body.contains("saveText") || !a.body["saveText"].is_string())
                return void(p.fail("malformed answer from the server"));
            p.resolve(LegacySignIn{true, userName, a.body["saveText"].get<std::string>(), ""});
        });
    }

    Task<LegacyMove> migrate(const std::string& userName, const std::string& password, const std::string& displayName,
                             const std::vector<int>& symbols) override {
        if (core_->session->uid().empty()) return Task<LegacyMove>::fromError("nobody is signed in");
        // The arguments are copied into the job, which outlives this call. Core is captured by
        // name, so the lambda does not depend on `this`.
        return request<LegacyMove>(core_, [=, core = core_](Client& c, Promise<LegacyMove>& p) {
            const Json body{{"userName", userName}, {"password", password}, {"displayName", displayName}, {"symbols", symbols}};
            const HttpAnswer a = authedSend(*core->session, c, "POST", "/v1/legacy/migrate", &body);
            // A conflict resolves with a default LegacyMove, while other error statuses fail the
            // task.
            if (a.status == 409) return void(p.resolve(LegacyMove{}));
            if (!a.ok()) return void(p.fail(a.message()));
            if (!a.body.is_object() || !a.body.contains("coins") || !a.body["coins"].is_number_integer())
                return void(p.fail("malformed answer from the server"));
            p.resolve(LegacyMove{true, a.body["coins"].get<int>()});
        });
    }

private:
    std::shared_ptr<Core> core_;
};

}  // namespace

// The classes above are local to this source, so these factories are the way to create them.
// Callers own the returned service and share the Core with it.
std::unique_ptr<AuthService> makeAuthService(std::shared_ptr<Core> core, std::function<void()> onSignIn) {
    return std::make_unique<HttpAuthService>(std::move(core), std::move(onSignIn));
}
std::unique_ptr<FunctionsClient> makeFunctionsClient(std::shared_ptr<Core> core) {
    return std::make_unique<HttpFunctionsClient>(std::move(core));
}
std::unique_ptr<ModerationService> makeModerationService(std::shared_ptr<Core> core) {
    return std::make_unique<HttpModerationService>(std::move(core));
}
std::unique_ptr<GameServices> makeGameServices(std::shared_ptr<Core> core) {
    return std::make_unique<BackendGameServices>(std::move(core));
}
std::unique_ptr<LegacyAccountStore> makeLegacyAccountStore(std::shared_ptr<Core> core) {
    return std::make_unique<HttpLegacyAccountStore>(std::move(core));
}

}  // namespace vt::backend
