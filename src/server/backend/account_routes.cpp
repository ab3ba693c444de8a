// Accounts between players (blocking) and the older accounts: sign-in and the one-time move.
#include "server/backend/service.h"

#include <vector>

namespace vt::backend {

Reply Backend::Impl::block(const httplib::Request& req) {
    Reply err;
    const auto body = parseBody(req, {"target"}, err);
    std::string target;
    if (!body || !takeString(*body, "target", target, err)) return err;
    if (!docs::validUid(target) || target == "guest") return badRequest("bad target user id");
    return authedWrite(req, [&](Db& db, const Caller& caller) {
        if (target == caller.uid) return badRequest("a player cannot block themselves");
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
        const std::vector<Op> otherOps{{OpKind::Remove, {"friends"}, "friends", Json::array({caller.uid})}};
        if (!docs::apply(own.data, ownOps, nowMillis(), error) || !docs::apply(other.data, otherOps, nowMillis(), error))
            return badRequest(error);
        saveDoc(db, publicPath(caller.uid), own.data, own.revision + 1);
        saveDoc(db, publicPath(target), other.data, other.revision + 1);
        return Reply{200, Json{{"ok", true}}};
    });
}

std::pair<int64_t, std::string> Backend::Impl::findLegacy(const std::string& userName, const std::string& password,
                                                         std::string* movedTo) {
    struct Row {
        int64_t id;
        std::string hash, saveText, movedTo;
    };
    std::vector<Row> rows;
    store->read([&](Db& db) {
        auto stmt = db.prepare("SELECT id, pass_hash, save_text, COALESCE(moved_to, '') FROM legacy_accounts WHERE user_name = ?");
        stmt.bind(1, userName);
        while (stmt.step()) rows.push_back({stmt.int64(0), stmt.text(1), stmt.text(2), stmt.text(3)});
    });
    if (rows.empty()) verifyPassword(dummyHash, password);
    for (const auto& row : rows) {
        if (verifyPassword(row.hash, password)) {
            if (movedTo) *movedTo = row.movedTo;
            return {row.id, row.saveText};
        }
    }
    return {0, ""};
}

bool Backend::Impl::legacyCredentials(const httplib::Request& req, std::string& userName, std::string& password, Reply& err) {
    const auto body = parseBody(req, {"userName", "password"}, err);
    if (!body || !takeString(*body, "userName", userName, err) || !takeString(*body, "password", password, err))
        return false;
    if (userName.empty() || !plainText(userName, MAX_NAME_BYTES) || password.size() > MAX_PASSWORD_BYTES) {
        err = badRequest("bad user name or password");
        return false;
    }
    const int64_t now = nowSeconds();
    if (!signInLimiter.allow("legacy:" + userName, now) || !signInClientLimiter.allow(req.remote_addr, now)) {
        err = fail(429, "rate-limited", "too many sign-in attempts; try again later");
        return false;
    }
    return true;
}

Reply Backend::Impl::legacySignIn(const httplib::Request& req) {
    std::string userName, password, movedTo;
    Reply err;
    if (!legacyCredentials(req, userName, password, err)) return err;
    const auto [id, saveText] = findLegacy(userName, password, &movedTo);
    if (id == 0) return notFound("Incorrect Username or password.");
    // A moved account reads as its save text with the marker, as the older store held it.
    const bool moved = !movedTo.empty();
    return Reply{200, Json{{"userName", userName}, {"saveText", moved ? saveText + "migrated" : saveText},
                           {"migrated", moved || saveText.find("migrated") != std::string::npos}}};
}

Reply Backend::Impl::legacyMigrate(const httplib::Request& req) {
    std::string userName, password;
    Reply err;
    if (!legacyCredentials(req, userName, password, err)) return err;
    const auto caller = verifyToken(req);
    if (!caller) return unauthenticated();
    const auto [id, saveText] = findLegacy(userName, password, nullptr);
    if (id == 0) return notFound("Incorrect Username or password.");
    return inWrite([&, id = id, saveText = saveText](Db& db) {
        if (!callerValid(db, *caller)) return unauthenticated();
        auto stmt = db.prepare("SELECT moved_to IS NULL FROM legacy_accounts WHERE id = ?");
        stmt.bind(1, id);
        if (!stmt.step()) return notFound("Incorrect Username or password.");
        if (stmt.int64(0) == 0 || saveText.find("migrated") != std::string::npos)
            return fail(409, "conflict", "this account has already been moved");
        DocRow profile = loadDoc(db, publicPath(caller->uid));
        if (!profile.exists) return notFound("the caller's profile does not exist");
        db.prepare("UPDATE legacy_accounts SET moved_to = ?, moved_at = ? WHERE id = ?")
            .bind(1, caller->uid)
            .bind(2, nowSeconds())
            .bind(3, id)
            .run();
        profile.data["migrated"] = userName;
        saveDoc(db, publicPath(caller->uid), profile.data, profile.revision + 1);
        return Reply{200, Json{{"ok", true}, {"saveText", saveText}}};
    });
}

}  // namespace vt::backend
