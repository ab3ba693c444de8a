/*
 * Keeps documents in a map and decides the outcome of each operation at the moment it is called.
 * Holding delays only the delivery: a held write has already changed the document, and a held read
 * keeps the snapshot it took. Writes pass through the scripted failures, the revision check and
 * the balance rule in that order, and the first refusal gives the error text.
 */
#include "fakes/fake_docs.h"

#include <algorithm>
#include <chrono>

namespace vt {
namespace {

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

template <class T>
Task<T> finishLater(bool hold, std::vector<std::function<void()>>& held, std::function<void(Promise<T>&)> finish) {
    // The promise is shared because the held closure must keep it alive after this function
    // returns, and std::function needs a closure that can be copied.
    auto promise = std::make_shared<Promise<T>>();
    if (hold)
        held.push_back([promise, finish] { finish(*promise); });
    else
        finish(*promise);
    return promise->task();
}
// The server's rule for balances: a write that leaves "coins" below 0 is refused as a conflict.
bool applyLikeServer(Json& data, const std::vector<FieldOp>& ops, std::string& why) {
    // Works on a copy, so a refused write leaves nothing half applied: coins at 5 that would drop
    // to -3 stay at 5, along with the other fields of that write.
    Json next = data;
    if (!applyFieldOps(next, ops, nowMs(), &why)) return false;
    // The balance is judged only when an op names "coins", so writes to other fields pass even if
    // the stored balance is already negative.
    const bool touchesCoins = std::any_of(ops.begin(), ops.end(), [](const FieldOp& op) { return op.field == "coins"; });
    if (touchesCoins && next.contains("coins") && next["coins"].is_number_integer() && next["coins"].get<int64_t>() < 0) {
        why = std::string(WRITE_CONFLICT) + "not enough coins";
        return false;
    }
    data = std::move(next);
    return true;
}

}  // namespace

Task<DocumentSnapshot> FakeDocumentStore::get(const std::string& path) {
    const bool fails = failAll || failPaths.count(path);
    const std::string why = failAll ? "unavailable" : (fails ? failPaths[path] : "");
    DocumentSnapshot snap;
    if (const auto it = documents.find(path); it != documents.end()) snap = it->second;
    return finishLater<DocumentSnapshot>(holdAll, held_, [fails, why, snap](Promise<DocumentSnapshot>& p) {
        if (fails)
            p.fail(why);
        else
            p.resolve(snap);
    });
}

Task<Done> FakeDocumentStore::update(const std::string& path, std::vector<FieldOp> ops, WriteOptions options) {
    // Logged before any check, so writes also lists the refused ones.
    writes.push_back({path, ops});
    std::string why;
    bool ok = !failAll && !failPaths.count(path);
    if (!ok) why = failAll ? "unavailable" : failPaths[path];
    auto it = documents.find(path);
    // Clearing ok here also keeps the later steps from dereferencing an end iterator.
    if (ok && (it == documents.end() || !it->second.exists)) ok = false, why = "no such document";
    // With the document at revision 3, a write that expects 3 succeeds and makes it 4; a second
    // one expecting 3 is then refused.
    if (ok && options.ifRevision && *options.ifRevision != it->second.revision) ok = false, why = std::string(WRITE_CONFLICT) + "stale revision";
    if (ok && !applyLikeServer(it->second.data, ops, why)) ok = false;
    if (ok) ++it->second.revision;
    return finishLater<Done>(holdAll, held_, [ok, why](Promise<Done>& p) { ok ? p.resolve({}) : p.fail(why); });
}

Task<Done> FakeDocumentStore::merge(const std::string& path, std::vector<FieldOp> ops, WriteOptions options) {
    writes.push_back({path, ops});
    std::string why;
    bool ok = !failAll && !failPaths.count(path);
    if (!ok) why = failAll ? "unavailable" : failPaths[path];
    // Unlike update, an unknown path gets a default entry here, even if the write is then refused;
    // exists is set only on success.
    auto& doc = documents[path];
    if (ok && options.ifRevision && *options.ifRevision != doc.revision) ok = false, why = std::string(WRITE_CONFLICT) + "stale revision";
    if (ok && !applyLikeServer(doc.data, ops, why)) ok = false;
    if (ok) {
        doc.exists = true;
        ++doc.revision;
    }
    return finishLater<Done>(holdAll, held_, [ok, why](Promise<Done>& p) { ok ? p.resolve({}) : p.fail(why); });
}

Task<Done> FakeDocumentStore::waitForPendingWrites() { return Task<Done>::fromResult({}); }

Task<Done> FakeDocumentStore::clearPersistence() {
    ++persistenceClears;
    return Task<Done>::fromResult({});
}

void FakeDocumentStore::release() {
    // The list is moved out first, since finishing a task may lead to a new held operation, and
    // growing held_ during the loop would invalidate its iterators. Such newcomers wait for the
    // next release.
    auto now = std::move(held_);
    held_.clear();
    for (auto& fn : now) fn();
}

}  // namespace vt
