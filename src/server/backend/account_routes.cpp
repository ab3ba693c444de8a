// Accounts between players (blocking) and the older accounts: sign-in and the one-time move.
#include "server/backend/service.h"

#include "common/old_save_text.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace vt::backend {
namespace {

// The move's bonus, and its credit for each old symbol number.
constexpr int64_t MIGRATION_BONUS = 2000;
// The index is the symbol number, and a number is credited at most once per move. The sixteen
// credits add up to 7000, so with the bonus a move adds at most 9000 coins to the old balance.
constexpr int OldSymbolVal[16] = {0, 200, 250, 300, 200, 250, 300, 250, 300, 350, 250, 300, 350, 1000, 1200, 1500};

// An empty list passes, while null, an object or a fractional level such as 3.0 is refused. An
// unsigned number too large for int64_t turns negative in the conversion, so the lower bound
// refuses it too.
bool validSymbolLevels(const Json& symbols) {
    if (!symbols.is_array() || symbols.size() > 64) return false;
    for (const auto& level : symbols)
        if (!level.is_number_integer() || level.get<int64_t>() < 0 || level.get<int64_t>() > 5) return false;
    return true;
}

// The new account's coins after a move: the old balance (the first item), the bonus, and for each symbol
// number 0 to 15 whose decimal text occurs anywhere in the old symbol text (the second item) its credit.
// The test is a plain substring test, so "13" also credits 1 and 3. Empty when the text cannot be read.
std::optional<int64_t> migratedCoins(const std::string& saveText) {
    const auto save = OldSave::parse(saveText);
    if (!save) return std::nullopt;
    // The sum is kept in 64 bits so that a large old balance cannot overflow an int on the way.
    // With 100 old coins and the symbol text "13" the result is 100 + 2000 + 200 + 300 + 1000 =
    // 3600.
    int64_t coins = int64_t{save->coins} + MIGRATION_BONUS;
    for (int i = 0; i < 16; ++i)
        if (save->symbolText.find(std::to_string(i)) != std::string::npos) coins += OldSymbolVal[i];
    // Brings the 64-bit sum back into the range of int: an old balance of 2147483000 plus the
    // bonus ends at 2147483647.
    return std::clamp<int64_t>(coins, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

}  // namespace

Reply Backend::Impl::block(const httplib::Request& req) {
    Reply err;
    const auto body = parseBody(req, {"target"}, err);
    std::string target;
    if (!body || !takeString(*body, "target", target, err)) return err;
    if (!docs::validUid(target) || target == "guest") return badRequest("bad target user id");
    return authedWrite(req, [&](Db& db, const Caller& caller) {
        if (target == caller.uid) return badRequest("a player cannot block themselves");
        // Both profiles are loaded before anything is changed, so a missing one on either side
        // ends the call with nothing saved.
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
        // The operations change the loaded copies. Neither copy is saved until both calls have
        // succeeded, so an error in the second one does not leave the first half stored.
        if (!docs::apply(own.data, ownOps, nowMillis(), error) || !docs::apply(other.data, otherOps, nowMillis(), error))
            return badRequest(error);
        saveDoc(db, publicPath(caller.uid), own.data, own.revision + 1);
        saveDoc(db, publicPath(target), other.data, other.revision + 1);
        return Reply{200, Json{{"ok", true}}};
    });
}

// Finds the older account by name and password together. Several rows may share a user name, and
// the first whose hash matches wins. An id of 0 with an empty text means no match; movedTo may be
// null and is written on a match only.
std::pair<int64_t, std::string> Backend::Impl::findLegacy(const std::string& userName, const std::string& password,
                                                         std::string* movedTo) {
    struct Row {
        int64_t id;
        std::string hash, saveText, movedTo;
    };
    std::vector<Row> rows;
    // The rows are copied out first, so the slow password checks below run after the read has
    // ended.
    store->read([&](Db& db) {
        auto stmt = db.prepare("SELECT id, pass_hash, save_text, COALESCE(moved_to, '') FROM legacy_accounts WHERE user_name = ?");
        stmt.bind(1, userName);
        while (stmt.step()) rows.push_back({stmt.int64(0), stmt.text(1), stmt.text(2), stmt.text(3)});
    });
    // An unknown name still costs one password check, so the time of the answer does not tell
    // whether the name exists.
    if (rows.empty()) verifyPassword(dummyHash, password);
    for (const auto& row : rows) {
        if (verifyPassword(row.hash, password)) {
            if (movedTo) *movedTo = row.movedTo;
            return {row.id, row.saveText};
        }
    }
    return {0, ""};
}

// Shared by both legacy routes. It checks the shape first and charges the rate limits last, so a
// malformed request uses up no attempt. Whenever it returns false, err holds the answer.
bool Backend::Impl::legacyCredentials(const httplib::Request& req, const Json& body, std::string& userName,
                                      std::string& password, Reply& err) {
    if (!takeString(body, "userName", userName, err) || !takeString(body, "password", password, err)) return false;
    if (userName.empty() || !plainText(userName, MAX_NAME_BYTES) || password.size() > MAX_PASSWORD_BYTES) {
        err = badRequest("bad user name or password");
        return false;
    }
    const int64_t now = nowSeconds();
    // The prefix keeps legacy names apart from the "addr:" keys that signIn puts into the same
    // limiter. The per-client count has no prefix, so both kinds of sign-in from one address add
    // up. A refusal by name skips the client count.
    if (!signInLimiter.allow("legacy:" + userName, now) || !signInClientLimiter.allow(req.remote_addr, now)) {
        err = fail(429, "rate-limited", "too many sign-in attempts; try again later");
        return false;
    }
    return true;
}

Reply Backend::Impl::legacySignIn(const httplib::Request& req) {
    std::string userName, password, movedTo;
    Reply err;
    const auto body = parseBody(req, {"userName", "password"}, err);
    if (!body || !legacyCredentials(req, *body, userName, password, err)) return err;
    const auto turn = hashTurn();
    if (!turn) return busy();
    const auto [id, saveText] = findLegacy(userName, password, &movedTo);
    if (id == 0) return notFound("Incorrect Username or password.");
    // A moved account reads as its save text with the marker, as the older store held it.
    const bool moved = !movedTo.empty();
    // The flag is true on either sign of a move: a filled moved_to column, or a save text that
    // already contained the marker when it was imported.
    return Reply{200, Json{{"userName", userName}, {"saveText", moved ? saveText + "migrated" : saveText},
                           {"migrated", moved || saveText.find("migrated") != std::string::npos}}};
}

Reply Backend::Impl::legacyMigrate(const httplib::Request& req) {
    std::string userName, password, displayName;
    Reply err;
    const auto body = parseBody(req, {"userName", "password", "displayName", "symbols"}, err);
    if (!body || !legacyCredentials(req, *body, userName, password, err) ||
        !takeString(*body, "displayName", displayName, err))
        return err;
    if (displayName.empty() || !plainText(displayName, MAX_NAME_BYTES))
        return badRequest("the display name must be 1 to 128 bytes without control characters");
    // A missing field becomes null here, which validSymbolLevels refuses because it is not an
    // array.
    const Json symbols = body->value("symbols", Json());
    if (!validSymbolLevels(symbols)) return badRequest("symbols must be a list of at most 64 levels from 0 to 5");
    const auto caller = verifyToken(req);
    if (!caller) return unauthenticated();
    std::pair<int64_t, std::string> found;
    {
        // The inner scope gives the hashing turn back before the write transaction begins.
        const auto turn = hashTurn();
        if (!turn) return busy();
        // The marker is not asked for here, since it could change before the write; the
        // transaction reads it again.
        found = findLegacy(userName, password, nullptr);
    }
    const int64_t id = found.first;
    const std::string& saveText = found.second;
    if (id == 0) return notFound("Incorrect Username or password.");
    const auto coins = migratedCoins(saveText);
    if (!coins) return badRequest("the older account's save text cannot be read");
    // The credit, the new profile and both markers in one transaction: a second move finds the marker.
    return inWrite([&](Db& db) {
        // The token was checked before the slow hash, so it is checked against the database again:
        // a sign-out may have come in between.
        if (!callerValid(db, *caller)) return unauthenticated();
        auto stmt = db.prepare("SELECT moved_to IS NULL FROM legacy_accounts WHERE id = ?");
        stmt.bind(1, id);
        if (!stmt.step()) return notFound("Incorrect Username or password.");
        // The column covers moves made by this route, the text covers accounts that carried the
        // marker on import.
        if (stmt.int64(0) == 0 || saveText.find("migrated") != std::string::npos)
            return fail(409, "conflict", "this account has already been moved");
        DocRow profile = loadDoc(db, publicPath(caller->uid));
        if (!profile.exists) return notFound("the caller's profile does not exist");
        db.prepare("UPDATE legacy_accounts SET moved_to = ?, moved_at = ? WHERE id = ?")
            .bind(1, caller->uid)
            .bind(2, nowSeconds())
            .bind(3, id)
            .run();
        profile.data["displayName"] = displayName;
        // The computed amount replaces the profile's balance and is not added to it; the symbol
        // levels are replaced in the same way.
        profile.data["coins"] = *coins;
        profile.data["migrated"] = userName;
        profile.data["symbols"] = symbols;
        saveDoc(db, publicPath(caller->uid), profile.data, profile.revision + 1);
        return Reply{200, Json{{"ok", true}, {"coins", *coins}}};
    });
}

}  // namespace vt::backend
