// Document reads and writes, and the cloud function.
#include "server/backend/access_rules.h"
#include "server/backend/service.h"

namespace vt::backend {

namespace {

// A missing document is still a 200 on reads: the client tells it apart by `exists`, not by the
// status.
Reply docReply(const DocRow& row) {
    return Reply{200, Json{{"exists", row.exists}, {"revision", row.revision}, {"data", row.data}}};
}

}  // namespace

Reply Backend::Impl::readDoc(const httplib::Request& req, const std::string& rawPath) {
    const auto path = docs::parsePath(rawPath);
    if (!path) return notFound("no such document path");
    // Answered without looking at a token, so a client can read the version document before it has
    // signed in.
    if (path->kind == docs::DocKind::Version) return inRead([&](Db& db) { return docReply(loadDoc(db, path->text)); });
    return authedRead(req, [&](Db& db, const Caller& caller) {
        if (path->uid != caller.uid && path->kind == docs::DocKind::Private)
            return forbidden("another player's private document");
        DocRow row = loadDoc(db, path->text);
        // Only `data` is reduced for another player; the revision sent is still that of the full
        // document.
        if (path->uid != caller.uid && row.exists) row.data = docs::publicView(row.data, caller.uid);
        return docReply(row);
    });
}

Reply Backend::Impl::writeDoc(const httplib::Request& req, const std::string& rawPath) {
    const auto path = docs::parsePath(rawPath);
    if (!path) return notFound("no such document path");
    const auto caller = verifyToken(req);
    if (!caller) return unauthenticated();
    std::string error;
    const auto body = docs::parseJson(req.body, error);
    if (!body) return badRequest(error);
    const auto write = docs::parseWrite(*body, error);
    if (!write) return badRequest(error);
    // One refused op rejects the whole request, before the store is touched.
    for (const auto& op : write->ops) {
        const RuleDecision rule = checkWrite(*path, caller->uid, op);
        if (rule.status == 403) return forbidden(rule.message);
        if (rule.status != 200) return badRequest(rule.message);
    }
    return inWrite([&](Db& db) {
        if (!callerValid(db, *caller)) return unauthenticated();
        // Must come before the revision check: a write with ifRevision 4 that made revision 5
        // would, when retried, fail as stale instead of getting its 5 again. The lookup is per
        // user, so two players may use the same writeId.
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
        if (!row.exists && !write->merge) return notFound("the document does not exist");
        if (write->ifRevision && *write->ifRevision != row.revision)
            return fail(412, "stale-revision",
                        "the document has changed (revision " + std::to_string(row.revision) + ")");
        std::string applyError;
        // The ops change only the loaded row; every return before saveDoc leaves the stored
        // document as it was.
        if (!docs::apply(row.data, write->ops, nowMillis(), applyError)) return badRequest(applyError);
        // checkWrite saw each op alone; this judges the document they produce together.
        if (const RuleDecision result = checkResult(*path, write->ops, row.data); result.status != 200)
            return fail(result.status, "conflict", result.message);
        // Measured on the result, since small writes can add up to a large document; exactly the
        // limit still passes.
        const std::string text = row.data.dump();
        if (text.size() > settings.maxBodyBytes) return fail(413, "too-large", "the document would exceed 1 MiB");
        // One step per request, however many ops it has: three ops on revision 7 give 8.
        const int64_t revision = row.revision + 1;
        saveDoc(db, path->text, row.data, revision);
        // Keeps the new revision for the lookup above to return on a retry.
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

Reply Backend::Impl::callFunction(const httplib::Request& req, const std::string& name) {
    if (name != "getPhData") return notFound("no such function");
    Reply err;
    const auto body = parseBody(req, {"data"}, err);
    if (!body) return err;
    return inRead([&](Db& db) {
        auto stmt = db.prepare("SELECT value FROM meta WHERE key = 'lobby_id'");
        // Without a lobby_id row in meta the call fails as an internal error rather than returning
        // an empty id.
        if (!stmt.step()) return internal();
        // The double braces make the inner value an object, {"data":{"id":...}}; a single pair
        // would become a two-element array.
        return Reply{200, Json{{"data", {{"id", stmt.text(0)}}}}};
    });
}

}  // namespace vt::backend
