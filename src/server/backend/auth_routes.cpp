// Sign-in roads: anonymous, e-mail sign-up and sign-in, refresh, sign-out, display name and password reset.
#include "server/backend/service.h"

#include <sodium.h>

#include <ctime>
#include <vector>

namespace vt::backend {

// Counts the bytes that do not have the form 10xxxxxx, which are the ones that start a character.
// "é" is the two bytes C3 A9 and counts as 1. Malformed text is counted, not refused.
size_t service::utf8Chars(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

namespace {

constexpr size_t MAX_EMAIL_BYTES = 254;

// UTC keeps the date independent of the server's time zone, and gmtime_r fills a local struct
// where gmtime would share one between request threads. The ten characters and the terminator fit
// into the buffer.
std::string todayUtc() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// Draws 28 characters out of 62, about 166 random bits, so no lookup for a taken id is made. The
// bound of 62 leaves out the terminating zero of ALPHABET and must change together with it.
std::string newUid() {
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string uid(28, 'x');
    for (auto& c : uid) c = ALPHABET[randombytes_uniform(62)];
    return uid;
}

bool validEmail(const std::string& email) {
    if (email.empty() || email.size() > MAX_EMAIL_BYTES) return false;
    const size_t at = email.find('@');
    // Exactly one '@' is allowed, with at least one byte on each side; find and rfind disagree as
    // soon as there is a second one.
    if (at == 0 || at == std::string::npos || at != email.rfind('@') || at + 1 >= email.size()) return false;
    if (email.find('.', at) == std::string::npos || email.back() == '.') return false;
    // Refusing control characters keeps line breaks out of an address that reset() later puts into
    // a mail. Bytes from 0x80 up pass, so non-ASCII letters are accepted.
    for (unsigned char c : email)
        if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == '"' || c == '\\') return false;
    return true;
}

// Changes A to Z and nothing else, whatever the locale is, so the bytes of UTF-8 characters stay
// intact.
std::string lowerAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The account and its two profile documents, in the caller's transaction.
void createAccount(Db& db, const std::string& uid, const std::optional<std::string>& email,
                   const std::optional<std::string>& passHash) {
    // An account without an address is an anonymous one: the flag is derived from `email` and not
    // passed separately. The caller's transaction must cover all three inserts, or a user could
    // exist without its documents.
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
    // New documents start at revision 1, and later saves pass the loaded revision plus 1.
    saveDoc(db, publicPath(uid), publicData, 1);
    saveDoc(db, privatePath(uid), privateData, 1);
}

// Checks {email, password} for sign-up and sign-in; the address comes back lower-cased.
bool credentials(const httplib::Request& req, std::string& email, std::string& password, Reply& err) {
    // An empty request body is read as an empty object, so it fails at takeString with a message
    // about the missing field.
    const auto body = parseBody(req, {"email", "password"}, err);
    if (!body || !takeString(*body, "email", email, err) || !takeString(*body, "password", password, err))
        return false;
    email = lowerAscii(email);
    if (!validEmail(email)) {
        err = badRequest("the e-mail address is not valid");
        return false;
    }
    // The upper bound limits what is handed to the hash. The minimum length is not checked here
    // but in signUp and applyReset, where a password is set.
    if (password.size() > MAX_PASSWORD_BYTES) {
        err = badRequest("the password is too long");
        return false;
    }
    return true;
}

}  // namespace

// What every sign-in road answers, read in its transaction, with a new refresh token (stored hashed).
// A sign-in starts a chain of refresh tokens; a refresh continues the chain `family`.
Backend::Impl::SessionInfo Backend::Impl::session(Db& db, const std::string& uid, const std::string& family) const {
    // Must run in the transaction that creates or checks the user, because it reads the user's row
    // and inserts the refresh token beside it.
    auto stmt = db.prepare("SELECT anonymous, display_name, COALESCE(email, '') FROM users WHERE uid = ?");
    stmt.bind(1, uid);
    // The exception passes through the transaction to route(), which logs it and answers 500.
    if (!stmt.step()) throw StoreError("user vanished while signing in");
    // The struct is filled by position, which is why the columns are read out of their order. A
    // change to its fields has to be matched here. The 32 random bytes become a token of 64 hex
    // digits.
    SessionInfo info{uid, randomHex(32), stmt.text(1), stmt.text(2), stmt.int64(0) != 0};
    const int64_t now = nowSeconds();
    const std::string tokenHash = hashToken(info.refreshToken);
    // The plain token exists in the answer alone; the table gets its hash. An empty family makes
    // the token's own hash the name of a new chain, and each successor is stored under that same
    // name.
    db.prepare("INSERT INTO refresh_tokens(token_hash, uid, created_at, expires_at, family) VALUES(?, ?, ?, ?, ?)")
        .bind(1, tokenHash)
        .bind(2, uid)
        .bind(3, now)
        .bind(4, now + settings.refreshTokenSeconds)
        .bind(5, family.empty() ? tokenHash : family)
        .run();
    return info;
}

// Signed after the commit, off the writer thread.
Reply Backend::Impl::sessionReply(const SessionInfo& info) const {
    // One reading of the clock gives both issue and expiry time, so the lifetime is exactly
    // idTokenSeconds.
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
Reply Backend::Impl::withSession(const std::function<Reply(Db&, SessionInfo&)>& body) {
    // The body must fill `info` before it returns an ok reply, since the tokens in the final
    // answer come from it. On an error `info` is ignored and the body's own reply goes out.
    SessionInfo info;
    const Reply reply = inWrite([&](Db& db) { return body(db, info); });
    return reply.ok() ? sessionReply(info) : reply;
}

Reply Backend::Impl::anonymous(const httplib::Request& req) {
    Reply err;
    // With an empty list of allowed fields an absent body or {} is accepted, and a request with
    // any field in it is refused.
    if (!parseBody(req, {}, err)) return err;
    return withSession([&](Db& db, SessionInfo& info) {
        const std::string uid = newUid();
        createAccount(db, uid, std::nullopt, std::nullopt);
        info = session(db, uid);
        return Reply{};
    });
}

Reply Backend::Impl::signUp(const httplib::Request& req) {
    std::string email, password;
    Reply err;
    if (!credentials(req, email, password, err)) return err;
    // The minimum counts characters and the maximum in credentials() counts bytes, so eight
    // two-byte letters are long enough although they take 16 bytes.
    if (utf8Chars(password) < MIN_PASSWORD_CHARS)
        return badRequest("the password is too weak: use at least 8 characters");
    // Hashing takes a while on purpose; it stays outside the write transaction so other writes go on.
    const auto turn = hashTurn();
    if (!turn) return busy();
    const auto hash = hashPassword(password);
    // No hash usually means that the memory for it could not be had, which is the server's trouble
    // and not the caller's, hence a 500.
    if (!hash) return internal();
    return withSession([&](Db& db, SessionInfo& info) {
        // The check shares the transaction with the insert, so no other sign-up can take the
        // address between the two.
        auto stmt = db.prepare("SELECT 1 FROM users WHERE email = ?");
        stmt.bind(1, email);
        if (stmt.step()) return fail(409, "conflict", "the e-mail address is already in use");
        const std::string uid = newUid();
        createAccount(db, uid, email, *hash);
        info = session(db, uid);
        return Reply{};
    });
}

Reply Backend::Impl::signIn(const httplib::Request& req) {
    std::string email, password;
    Reply err;
    if (!credentials(req, email, password, err)) return err;
    const int64_t now = nowSeconds();
    // Two counts apply, one for the address tried and one for the client. Both are charged before
    // the lookup, so unknown addresses use up attempts as well.
    if (!signInLimiter.allow("addr:" + email, now) || !signInClientLimiter.allow(req.remote_addr, now))
        return fail(429, "rate-limited", "too many sign-in attempts; try again later");
    std::string uid, hash;
    store->read([&](Db& db) {
        // Accounts without a password cannot be signed in to this way. If no row matches, uid and
        // hash stay empty, and the code below takes the empty uid as the sign of that.
        auto stmt = db.prepare("SELECT uid, pass_hash FROM users WHERE email = ? AND pass_hash IS NOT NULL");
        stmt.bind(1, email);
        if (stmt.step()) {
            uid = stmt.text(0);
            hash = stmt.text(1);
        }
    });
    bool match = false;
    {
        const auto turn = hashTurn();
        if (!turn) return busy();
        // The password check stands first in the expression so that it runs even for an unknown
        // address, then against dummyHash. Testing uid first would skip the slow step and make
        // that answer come back faster.
        match = verifyPassword(uid.empty() ? dummyHash : hash, password) && !uid.empty();
    }
    // One answer for an unknown address and a wrong password.
    if (!match) return fail(401, "invalid-credentials", "wrong e-mail address or password");
    // No family is passed, so this sign-in starts its own chain and leaves the player's other
    // sessions alone.
    return withSession([&](Db& db, SessionInfo& info) {
        info = session(db, uid);
        return Reply{};
    });
}

// Each refresh token works once: the answer carries its successor. An old one coming back means the chain
// leaked (or was stolen), so the whole chain ends and the player signs in again.
Reply Backend::Impl::refresh(const httplib::Request& req) {
    Reply err;
    const auto body = parseBody(req, {"refreshToken"}, err);
    std::string refreshToken;
    if (!body || !takeString(*body, "refreshToken", refreshToken, err)) return err;
    SessionInfo info;
    Reply reply;
    // Uses the store directly and not inWrite, because inWrite keeps a transaction only when the
    // reply is ok. Here a reused token has to commit a deletion and still answer with an error.
    store->write([&](Db& db) {
        const std::string tokenHash = hashToken(refreshToken);
        // An expired token finds no row and is answered like an unknown one. A row without a
        // family counts as the start of its own chain, so its hash stands in for the name.
        auto stmt = db.prepare(
            "SELECT uid, COALESCE(family, token_hash), used_at IS NOT NULL FROM refresh_tokens "
            "WHERE token_hash = ? AND expires_at > ?");
        stmt.bind(1, tokenHash).bind(2, nowSeconds());
        if (!stmt.step()) {
            reply = unauthenticated("the refresh token is not valid");
            return false;
        }
        const std::string uid = stmt.text(0), family = stmt.text(1);
        // For a chain A, B, C in which A comes back, all three rows share A's hash as family and
        // are deleted together, so C stops working too.
        if (stmt.int64(2) != 0) {
            db.prepare("DELETE FROM refresh_tokens WHERE COALESCE(family, token_hash) = ?").bind(1, family).run();
            reply = unauthenticated("the refresh token was already used; sign in again");
            return true;  // the chain's end is kept although the answer is an error
        }
        // The row is marked and not deleted, because the mark is what lets a second use be told
        // from an unknown token. prune() removes it after its expiry.
        db.prepare("UPDATE refresh_tokens SET used_at = ? WHERE token_hash = ?").bind(1, nowSeconds()).bind(2, tokenHash).run();
        // Passing the family on ties the successor to the chain; without it a later reuse would
        // not reach the newer tokens.
        info = session(db, uid, family);
        reply = Reply{};
        return true;
    });
    return reply.ok() ? sessionReply(info) : reply;
}

Reply Backend::Impl::signOut(const httplib::Request& req) {
    Reply err;
    if (!parseBody(req, {}, err)) return err;
    const auto caller = verifyToken(req);
    if (!caller) return unauthenticated();
    const Reply reply = inWrite([&](Db& db) {
        if (!callerValid(db, *caller)) return unauthenticated();
        // The refresh tokens go for the whole user, so other devices cannot renew their sessions
        // either. Of the id tokens, the one presented here is put on the revoked list.
        db.prepare("DELETE FROM refresh_tokens WHERE uid = ?").bind(1, caller->uid).run();
        // The expiry is stored so that prune() can drop the entry once the token would be refused
        // for its age anyway. OR IGNORE makes a repeated entry harmless.
        db.prepare("INSERT OR IGNORE INTO revoked_tokens(token_hash, expires_at) VALUES(?, ?)")
            .bind(1, caller->tokenHash)
            .bind(2, caller->expiresAt)
            .run();
        return Reply{200, Json{{"ok", true}}};
    });
    // Listeners are told after the commit, so they never hear of a sign-out that was rolled back.
    if (reply.ok()) signedOut(caller->uid);
    return reply;
}

Reply Backend::Impl::me(const httplib::Request& req) {
    return authedRead(req, [&](Db& db, const Caller& caller) {
        auto stmt = db.prepare("SELECT anonymous, display_name, COALESCE(email, '') FROM users WHERE uid = ?");
        stmt.bind(1, caller.uid);
        // The token can outlive its user row; such a caller is answered as not signed in.
        if (!stmt.step()) return unauthenticated();
        return Reply{200, Json{{"uid", caller.uid},
                               {"isAnonymous", stmt.int64(0) != 0},
                               {"displayName", stmt.text(1)},
                               {"email", stmt.text(2)}}};
    });
}

Reply Backend::Impl::displayName(const httplib::Request& req) {
    Reply err;
    const auto body = parseBody(req, {"displayName"}, err);
    std::string name;
    if (!body || !takeString(*body, "displayName", name, err)) return err;
    if (name.empty() || !plainText(name, MAX_NAME_BYTES))
        return badRequest("the display name must be 1 to 128 bytes without control characters");
    return authedWrite(req, [&](Db& db, const Caller& caller) {
        // This changes the name in the users row, which session() and me() report. The
        // "displayName" in the public profile document is a separate value and is not touched
        // here.
        db.prepare("UPDATE users SET display_name = ? WHERE uid = ?").bind(1, name).bind(2, caller.uid).run();
        return Reply{200, Json{{"uid", caller.uid}, {"displayName", name}}};
    });
}

Reply Backend::Impl::reset(const httplib::Request& req) {
    Reply err;
    const auto body = parseBody(req, {"email"}, err);
    std::string email;
    if (!body || !takeString(*body, "email", email, err)) return err;
    email = lowerAscii(email);
    if (!validEmail(email)) return badRequest("the e-mail address is not valid");
    const int64_t now = nowSeconds();
    if (!resetLimiter.allow("addr:" + email, now) || !resetClientLimiter.allow(req.remote_addr, now))
        return fail(429, "rate-limited", "too many reset requests; try again later");
    // Set inside the transaction and used after it: a value that is still empty then means that no
    // account matched and no mail is due. Queuing afterwards means that a failed write sends
    // nothing.
    std::string resetToken;
    const Reply reply = inWrite([&](Db& db) {
        auto stmt = db.prepare("SELECT uid FROM users WHERE email = ? AND pass_hash IS NOT NULL");
        stmt.bind(1, email);
        if (stmt.step()) {
            resetToken = randomHex(32);
            // The table holds the hash while the mail carries the plain token, as with refresh
            // tokens. Earlier links of the same user stay valid until one of them is used or they
            // expire.
            db.prepare("INSERT INTO reset_tokens(token_hash, uid, expires_at) VALUES(?, ?, ?)")
                .bind(1, hashToken(resetToken))
                .bind(2, stmt.text(0))
                .bind(3, now + settings.resetTokenSeconds)
                .run();
        }
        return Reply{200, Json{{"ok", true}}};
    });
    // Sent by the mail thread, so the answer takes as long whether or not the address has an account.
    if (!resetToken.empty()) queueMail(resetMail(resetLinkBase(), email, resetToken));
    // The same answer whether or not the address has an account.
    return reply;
}

Reply Backend::Impl::resetConfirm(const httplib::Request& req) {
    Reply err;
    const auto body = parseBody(req, {"token", "password"}, err);
    std::string resetToken, password;
    if (!body || !takeString(*body, "token", resetToken, err) || !takeString(*body, "password", password, err))
        return err;
    return applyReset(resetToken, password);
}

// Order matters here: the cheap checks on the password come first, then the link, then the hash,
// then the write. An unusable link therefore never takes a hashing turn.
Reply Backend::Impl::applyReset(const std::string& resetToken, const std::string& password) {
    if (password.size() > MAX_PASSWORD_BYTES) return badRequest("the password is too long");
    if (utf8Chars(password) < MIN_PASSWORD_CHARS)
        return badRequest("the password is too weak: use at least 8 characters");
    // The link is checked before the costly hash, and again in the write.
    bool linkValid = false;
    store->read([&](Db& db) {
        auto stmt = db.prepare("SELECT 1 FROM reset_tokens WHERE token_hash = ? AND expires_at > ?");
        stmt.bind(1, hashToken(resetToken)).bind(2, nowSeconds());
        linkValid = stmt.step();
    });
    if (!linkValid) return badRequest("the reset link is not valid or has expired");
    std::optional<std::string> hash;
    {
        // The turn ends with this scope, so waiting for the write does not keep others from
        // hashing.
        const auto turn = hashTurn();
        if (!turn) return busy();
        hash = hashPassword(password);
    }
    if (!hash) return internal();
    // Hashing takes long enough for the same link to be used by a second request. The repeated
    // check and the deletion below share one transaction, so one of the two requests wins and the
    // other gets the error.
    return inWrite([&](Db& db) {
        auto stmt = db.prepare("SELECT uid FROM reset_tokens WHERE token_hash = ? AND expires_at > ?");
        stmt.bind(1, hashToken(resetToken)).bind(2, nowSeconds());
        if (!stmt.step()) return badRequest("the reset link is not valid or has expired");
        const std::string uid = stmt.text(0);
        db.prepare("UPDATE users SET pass_hash = ? WHERE uid = ?").bind(1, *hash).bind(2, uid).run();
        // Removes each open link of the user, not just the one used, so an older mail cannot
        // change the new password.
        db.prepare("DELETE FROM reset_tokens WHERE uid = ?").bind(1, uid).run();
        // A new password ends the sessions that the old one opened.
        db.prepare("DELETE FROM refresh_tokens WHERE uid = ?").bind(1, uid).run();
        return Reply{200, Json{{"ok", true}}};
    });
}

// A configured base takes precedence; otherwise the address found by start() is used. The lock is
// needed because start() writes ownResetLink under the same mutex.
std::string Backend::Impl::resetLinkBase() const {
    std::lock_guard lock(linkMutex);
    return settings.resetLinkBase.empty() ? ownResetLink : settings.resetLinkBase;
}

}  // namespace vt::backend
