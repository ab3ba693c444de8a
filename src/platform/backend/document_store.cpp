// Documents over HTTP with an offline cache and a queue of pending writes. Writes go into the queue
// (SQLite) first and are sent by one sender thread, oldest first, each with its own write id so a
// retry after a lost answer is applied once. A write's task completes when the server has taken it, and
// faults when the server refuses it; while the server cannot be reached it stays running and the write
// is retried, also after a restart. The cache holds the server's copy of each document read; reads fall
// back to it, with the own pending writes laid over it, when the server cannot be reached. The version
// document is always read from the server: it decides whether this build may play.
#include <sodium.h>

#include <chrono>

#include <httplib.h>

#include "platform/backend/services.h"
#include "platform/log.h"

namespace vt::backend {
namespace {

// The one path outside users/ that get() accepts. It needs no sign-in, goes out through send()
// instead of authedSend(), and skips both the cache and the overlay. write() refuses it, because
// isUserDocument() does not match it.
constexpr const char* VERSION_PATH = "application/version";

// Accepted paths are joined to the request URL without escaping, so a segment must not hold a
// slash, a question mark or a percent sign. Empty segments and those over 64 characters fail too.
bool validSegment(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    // The unsigned type matters: std::isalnum is undefined for negative char values.
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    return true;
}

// Wall-clock time of this machine, not the server's, handed to applyFieldOps() when operations are
// applied locally.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string newWriteId() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    // 32 hex digits for the 16 bytes, plus the terminator that sodium_bin2hex writes.
    char hex[33];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// These words are stored in the queue as well as sent, so opsFromJson() must keep understanding
// them: rows written by an earlier run still carry them.
const char* opName(FieldOp::Kind k) {
    switch (k) {
        case FieldOp::Kind::Set: return "set";
        case FieldOp::Kind::Increment: return "inc";
        case FieldOp::Kind::Union: return "union";
        case FieldOp::Kind::Remove: return "remove";
        case FieldOp::Kind::Delete: return "delete";
    }
    return "set";
}

// All three fields are checked for presence and type first, because get<>() would throw on a
// mismatch. Any failure gives nullopt, which get() reports as a malformed answer.
std::optional<DocumentSnapshot> snapshotFrom(const Json& body) {
    if (!body.is_object()) return std::nullopt;
    const auto e = body.find("exists"), r = body.find("revision"), d = body.find("data");
    if (e == body.end() || !e->is_boolean() || r == body.end() || !r->is_number_integer() || d == body.end() ||
        !d->is_object())
        return std::nullopt;
    return DocumentSnapshot{e->get<bool>(), r->get<int64_t>(), *d};
}

template <class T>
void cancelled(Promise<T>& p) {
    p.cancel();
}

}  // namespace

// For users/abc/public/data the uid is abc and the remainder /public/data, which must match in
// full, so extra segments are refused. The uid is written only on success, and the pointer may be
// null.
bool isUserDocument(const std::string& path, std::string* uid) {
    // users/<uid>/public/data or users/<uid>/private/data
    const std::string prefix = "users/";
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    const size_t slash = path.find('/', prefix.size());
    if (slash == std::string::npos) return false;
    const std::string who = path.substr(prefix.size(), slash - prefix.size());
    const std::string rest = path.substr(slash);
    if (!validSegment(who) || (rest != "/public/data" && rest != "/private/data")) return false;
    if (uid) *uid = who;
    return true;
}

bool validDocumentPath(const std::string& path) { return path == VERSION_PATH || isUserDocument(path); }

Json opsToJson(const std::vector<FieldOp>& ops) {
    Json out = Json::array();
    for (const auto& op : ops) {
        Json j{{"op", opName(op.kind)}, {"field", op.field}};
        // A delete has no value to carry; opsFromJson() reads the absent value back as null.
        if (op.kind != FieldOp::Kind::Delete) j["value"] = op.value;
        out.push_back(std::move(j));
    }
    return out;
}

// One malformed or unknown operation rejects the entire list, so callers never get a partly parsed
// one. error is written only on failure.
std::optional<std::vector<FieldOp>> opsFromJson(const Json& ops, std::string& error) {
    if (!ops.is_array()) {
        error = "ops must be a list";
        return std::nullopt;
    }
    std::vector<FieldOp> out;
    for (const auto& j : ops) {
        if (!j.is_object() || !j.contains("op") || !j["op"].is_string() || !j.contains("field") ||
            !j["field"].is_string()) {
            error = "malformed op";
            return std::nullopt;
        }
        const std::string name = j["op"].get<std::string>();
        FieldOp op;
        op.field = j["field"].get<std::string>();
        op.value = j.contains("value") ? j["value"] : Json();
        if (name == "set") op.kind = FieldOp::Kind::Set;
        else if (name == "inc") op.kind = FieldOp::Kind::Increment;
        else if (name == "union") op.kind = FieldOp::Kind::Union;
        else if (name == "remove") op.kind = FieldOp::Kind::Remove;
        else if (name == "delete") op.kind = FieldOp::Kind::Delete;
        else {
            error = "unknown op " + name;
            return std::nullopt;
        }
        out.push_back(std::move(op));
    }
    return out;
}

// The clamps keep the first wait at 1 ms or more, because runSender() reads a wait of 0 as no
// retry pending, and keep the maximum from falling below the first. The maximum is computed from
// retryFirstMs_, which therefore has to be declared before retryMaxMs_.
HttpDocumentStore::HttpDocumentStore(std::shared_ptr<Core> core, int retryFirstMs, int retryMaxMs)
    : core_(std::move(core)), retryFirstMs_(std::max(1, retryFirstMs)), retryMaxMs_(std::max(retryFirstMs_, retryMaxMs)) {
    // Started in the body, once the members are constructed, because runSender() uses the mutex,
    // the condition variable and core_ straight away.
    sender_ = std::thread([this] { runSender(); });
}

HttpDocumentStore::~HttpDocumentStore() { stop(); }

void HttpDocumentStore::stop() {
    {
        std::lock_guard lock(m_);
        if (stopping_) return;
        stopping_ = true;
        cv_.notify_all();
    }
    // Joined with m_ released: runSender() needs the lock to see stopping_, so joining while
    // holding it would deadlock. The join also waits out a request already in flight.
    if (sender_.joinable()) sender_.join();
    std::lock_guard lock(m_);
    // The rows stay in the file and are sent by the next run; only these tasks end here.
    for (auto& [seq, p] : writes_) p->cancel();
    writes_.clear();
    for (auto& w : waiters_) w.promise->cancel();
    waiters_.clear();
}

// Ends an idle wait early. During a retry wait the flag is not looked at, so that wait still runs
// its full time.
void HttpDocumentStore::wake() {
    std::lock_guard lock(m_);
    woken_ = true;
    cv_.notify_all();
}

// Replays the account's queued writes over a server copy in the order the cache returns them. An
// update cannot create a document but a merge can: on a missing document with update, merge,
// update queued, the first is skipped, the merge creates it and the last then applies.
DocumentSnapshot HttpDocumentStore::overlay(const std::string& uid, const std::string& path, DocumentSnapshot snap) {
    for (const auto& w : core_->cache->pendingFor(uid, path)) {
        if (!w.body.is_object()) continue;
        std::string error;
        const auto ops = opsFromJson(w.body.value("ops", Json()), error);
        const bool merge = w.body.value("mode", "") == "merge";
        if (!ops || (!merge && !snap.exists)) continue;
        if (applyFieldOps(snap.data, *ops, nowMs(), &error)) snap.exists = true;
    }
    return snap;
}

Task<DocumentSnapshot> HttpDocumentStore::get(const std::string& path) {
    if (!validDocumentPath(path)) return Task<DocumentSnapshot>::fromError("no such document path: " + path);
    const bool isVersion = path == VERSION_PATH;
    const std::string uid = core_->session->uid();
    if (!isVersion && uid.empty()) return Task<DocumentSnapshot>::fromError("nobody is signed in");
    auto promise = std::make_shared<Promise<DocumentSnapshot>>();
    core_->pool->submit([this, core = core_, promise, path, uid, isVersion](httplib::Client& client, bool stopping) {
        if (stopping) return cancelled(*promise);
        const HttpAnswer answer = isVersion ? send(client, "GET", "/v1/docs/" + path, nullptr, "")
                                            : authedSend(*core->session, client, "GET", "/v1/docs/" + path, nullptr);
        if (answer.ok()) {
            auto snap = snapshotFrom(answer.body);
            if (!snap) return void(promise->fail("malformed answer from the server"));
            if (!isVersion) {
                // The server's copy is cached before the overlay. Caching the overlaid one would
                // apply the pending writes a second time on the next offline read.
                core->cache->putCached(uid, path, {snap->exists, snap->revision, snap->data});
                *snap = overlay(uid, path, std::move(*snap));
            }
            promise->resolve(std::move(*snap));
            return;
        }
        // Only an unreachable server or a 5xx falls back to the cache. A 4xx is the server's
        // decision about this request, so it fails the task even when a cached copy exists.
        if (!isVersion && (!answer.reached() || answer.status >= 500)) {
            if (const auto cached = core->cache->cached(uid, path)) {
                promise->resolve(overlay(uid, path, DocumentSnapshot{cached->exists, cached->revision, cached->data}));
                return;
            }
        }
        promise->fail(answer.message());
    });
    return promise->task();
}

Task<Done> HttpDocumentStore::update(const std::string& path, std::vector<FieldOp> ops, WriteOptions options) {
    return write(path, false, std::move(ops), options);
}

Task<Done> HttpDocumentStore::merge(const std::string& path, std::vector<FieldOp> ops, WriteOptions options) {
    return write(path, true, std::move(ops), options);
}

Task<Done> HttpDocumentStore::write(const std::string& path, bool merge, std::vector<FieldOp> ops, WriteOptions options) {
    std::string owner;
    if (!isUserDocument(path, &owner)) return Task<Done>::fromError("not allowed: no such document path: " + path);
    // The word guest would pass as an ordinary uid in isUserDocument(), so it needs its own
    // refusal before anything is queued.
    if (owner == "guest") return Task<Done>::fromError("not allowed: nothing is written for the guest");
    const std::string uid = core_->session->uid();
    if (uid.empty()) return Task<Done>::fromError("nobody is signed in");
    // Nothing to send, so the task completes without a queue row.
    if (ops.empty()) return Task<Done>::fromResult({});

    // The whole body is stored in the queue and sent as stored, so each retry carries the same
    // writeId.
    Json body{{"mode", merge ? "merge" : "update"}, {"ops", opsToJson(ops)}, {"writeId", newWriteId()}};
    if (options.ifRevision) body["ifRevision"] = *options.ifRevision;
    const int64_t seq = core_->cache->enqueue(uid, path, body);
    if (seq == 0) return Task<Done>::fromError("the write could not be queued");

    auto promise = std::make_shared<Promise<Done>>();
    {
        std::lock_guard lock(m_);
        // The row is already in the queue at this point and stays there; only the task is
        // cancelled, and a later run can still send the write.
        if (stopping_) {
            promise->cancel();
            return promise->task();
        }
        writes_[seq] = promise;
        woken_ = true;
        cv_.notify_all();
    }
    return promise->task();
}

// Waits only for what is queued now: with upTo at 7, a write queued later as 8 does not hold the
// task back. A refused write counts as finished too, since runSender() removes its row either way.
Task<Done> HttpDocumentStore::waitForPendingWrites() {
    const std::string uid = core_->session->uid();
    const int64_t upTo = uid.empty() ? 0 : core_->cache->lastSeq(uid);
    if (upTo == 0 || !core_->cache->hasPendingUpTo(uid, upTo)) return Task<Done>::fromResult({});
    auto promise = std::make_shared<Promise<Done>>();
    std::lock_guard lock(m_);
    if (stopping_) {
        promise->cancel();
        return promise->task();
    }
    waiters_.push_back({uid, upTo, promise});
    return promise->task();
}

Task<Done> HttpDocumentStore::clearPersistence() {
    core_->cache->clear();
    std::lock_guard lock(m_);
    // The dropped writes will never be sent.
    for (auto& [seq, p] : writes_) p->cancel();
    writes_.clear();
    // With the queue emptied there is nothing left to wait for, so waiters complete, while the
    // tasks of the dropped writes are cancelled.
    for (auto& w : waiters_) w.promise->resolve({});
    waiters_.clear();
    return Task<Done>::fromResult({});
}

// Finished waiters are collected under the lock and resolved after it is released. runSender()
// calls this after each final answer and whenever the queue is empty, which also catches a waiter
// added after its last write had gone.
void HttpDocumentStore::settleWaiters() {
    std::vector<std::shared_ptr<Promise<Done>>> done;
    {
        std::lock_guard lock(m_);
        for (auto it = waiters_.begin(); it != waiters_.end();) {
            if (!core_->cache->hasPendingUpTo(it->uid, it->upTo)) {
                done.push_back(it->promise);
                it = waiters_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& p : done) p->resolve({});
}

// The outer loop waits and the inner one drains the queue one write at a time, so a later write of
// an account does not overtake an earlier one. The inner loop ends on a sign-out, an empty queue
// or an attempt to be retried.
void HttpDocumentStore::runSender() {
    auto client = core_->pool->makeClient();
    // 0 means no retry is pending. With a first wait of 100 and a maximum of 5000, repeated
    // failures wait 100, 200, 400, 800, 1600, 3200 and then 5000 ms.
    int backoffMs = 0;
    // Hands over the promise and forgets it, so the caller settles it without holding m_. It is
    // null for rows left by an earlier run, which have nobody waiting.
    const auto takePromise = [this](int64_t seq) {
        std::lock_guard lock(m_);
        std::shared_ptr<Promise<Done>> p;
        if (const auto it = writes_.find(seq); it != writes_.end()) {
            p = it->second;
            writes_.erase(it);
        }
        return p;
    };
    while (true) {
        {
            std::unique_lock lock(m_);
            // A new write does not cut a retry wait short: the server is still away. Idle, the sender also
            // looks now and then, for writes of an account that has signed in again.
            if (backoffMs > 0)
                cv_.wait_for(lock, std::chrono::milliseconds(backoffMs), [this] { return stopping_; });
            else
                cv_.wait_for(lock, std::chrono::seconds(1), [this] { return woken_ || stopping_; });
            if (stopping_) return;
            woken_ = false;
        }
        while (true) {
            {
                // Checked before each write, so stopping does not have to wait for a long queue to
                // drain.
                std::lock_guard lock(m_);
                if (stopping_) return;
            }
            const std::string uid = core_->session->uid();
            if (uid.empty()) break;
            const auto w = core_->cache->next(uid);
            if (!w) {
                backoffMs = 0;
                settleWaiters();
                break;
            }
            // Such a row can never be sent, and left in place it would block the writes behind it.
            if (!w->body.is_object()) {
                core_->cache->remove(w->seq);
                if (auto p = takePromise(w->seq)) p->fail("the queued write was damaged");
                continue;
            }
            const HttpAnswer answer = authedSend(*core_->session, *client, "POST", "/v1/docs/" + w->path, &w->body);
            // A 401 is retried only if the signed-in account changed while the request ran. For
            // the same account it is a refusal, like other 4xx answers except 429, and the write
            // is dropped.
            const bool retry = !answer.reached() || answer.status >= 500 || answer.status == 429 ||
                               (answer.status == 401 && core_->session->uid() != w->uid);
            if (retry) {
                // Try again later; a sign-out leaves the write for when that account is back.
                backoffMs = backoffMs == 0 ? retryFirstMs_ : std::min(backoffMs * 2, retryMaxMs_);
                break;
            }
            backoffMs = 0;
            // The row goes only after a final answer. If the process ends before this, the next
            // run sends the write again under the same writeId.
            core_->cache->remove(w->seq);
            auto promise = takePromise(w->seq);
            if (answer.ok()) {
                // The cached copy is the server's: it takes the write now that the server has.
                if (auto cached = core_->cache->cached(w->uid, w->path)) {
                    std::string error;
                    const auto ops = opsFromJson(w->body.value("ops", Json()), error);
                    const bool merge = w->body.value("mode", "") == "merge";
                    if (ops && (cached->exists || merge) && applyFieldOps(cached->data, *ops, nowMs(), &error)) {
                        cached->exists = true;
                        if (answer.body.is_object() && answer.body.contains("revision") &&
                            answer.body["revision"].is_number_integer())
                            cached->revision = answer.body["revision"].get<int64_t>();
                        core_->cache->putCached(w->uid, w->path, *cached);
                    } else {
                        // A copy that cannot take the write no longer matches the server, so it is
                        // dropped and the next successful read fills it again.
                        core_->cache->dropCached(w->uid, w->path);
                    }
                }
                if (promise) promise->resolve({});
            } else {
                // 409 and 412 are conflicts the caller can answer by reading again.
                const bool conflict = answer.status == 409 || answer.status == 412;
                // A faulted task carries only text, so the prefix is what lets a caller tell a
                // conflict from other refusals.
                const std::string message = (conflict ? WRITE_CONFLICT : "") + answer.message();
                if (promise) promise->fail(message);
                else logWarning("a queued write was refused by the server: " + message);
            }
            settleWaiters();
        }
    }
}

}  // namespace vt::backend
