/*
 * Answers whether a token was signed out by looking up its hash in the backend's database. One
 * path uses the backend's own open store; the other holds a separate read-only connection with a
 * single prepared statement, which a mutex lends to one thread at a time. Both run the same query,
 * so they cannot drift apart.
 */
#include "server/backend/revocation.h"

#include "server/backend/service.h"

#include <sqlite3.h>

namespace vt::backend {

namespace {
// EXISTS always gives one row, 0 or 1, so the reader can take a missing row as a failed read.
constexpr const char* REVOKED_SQL = "SELECT EXISTS(SELECT 1 FROM revoked_tokens WHERE token_hash = ?)";
}  // namespace

bool tokenRevoked(Db& db, const std::string& idToken) {
    auto stmt = db.prepare(REVOKED_SQL);
    stmt.bind(1, hashToken(idToken));
    return stmt.step() && stmt.int64(0) != 0;
}

RevocationReader::RevocationReader(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

RevocationReader::~RevocationReader() {
    // The statement goes first: sqlite3_close() refuses to close a connection that still has one.
    sqlite3_finalize(stmt_);
    sqlite3_close(db_);
}

std::unique_ptr<RevocationReader> RevocationReader::open(const std::string& dbPath, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error = "cannot open " + dbPath + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // A failed open usually still leaves a handle to free; closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* stmt = nullptr;
    // Preparing the query also proves that the table exists.
    if (sqlite3_prepare_v2(db, REVOKED_SQL, -1, &stmt, nullptr) != SQLITE_OK) {
        error = dbPath + " holds no backend database: " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<RevocationReader>(new RevocationReader(db, stmt));
}

std::optional<bool> RevocationReader::isTokenRevoked(const std::string& idToken) {
    const std::string hash = hashToken(idToken);
    std::lock_guard lock(mutex_);
    sqlite3_reset(stmt_);
    sqlite3_bind_text(stmt_, 1, hash.c_str(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt_);
    std::optional<bool> revoked;
    if (rc == SQLITE_ROW) revoked = sqlite3_column_int64(stmt_, 0) != 0;
    // Ends the read, so that no lock on the file outlasts the call.
    sqlite3_reset(stmt_);
    return revoked;
}

}  // namespace vt::backend
