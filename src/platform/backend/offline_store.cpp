/*
 * Keeps two SQLite tables behind one mutex: a cached copy of each document per account and path,
 * and a queue of writes ordered by sequence number. open() has to succeed first; until then the
 * handle is null, statements come out empty, reads find nothing and writes are dropped. A write
 * enters through enqueue(), is read back with next() or pendingFor(), and stays queued until
 * remove() is called with its number. Documents and bodies are stored as JSON text and parsed
 * again on the way out.
 */
#include "platform/backend/offline_store.h"

#include <sqlite3.h>

#include "platform/log.h"

namespace vt::backend {
namespace {

using Json = nlohmann::json;

// A prepared statement that finalizes itself; every value goes in through a bound parameter.
class Stmt {
public:
    // A null database or SQL that fails to prepare leaves s_ null, which turns bind() into a no-op
    // and makes step() and run() return false, so callers need no check of their own.
    Stmt(sqlite3* db, const char* sql) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) s_ = nullptr;
    }
    ~Stmt() { sqlite3_finalize(s_); }
    explicit operator bool() const { return s_ != nullptr; }
    Stmt& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers pass temporaries such as
        // dump() results, which are gone before the statement runs.
        if (s_) sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, int64_t v) {
        if (s_) sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    // True only while there is a row to read; the end of the rows and an error both give false.
    // int64() and text() may be called only after a true result.
    bool step() { return s_ && sqlite3_step(s_) == SQLITE_ROW; }
    bool run() {
        if (!s_) return false;
        const int rc = sqlite3_step(s_);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    int64_t int64(int col) { return sqlite3_column_int64(s_, col); }
    std::string text(int col) {
        const auto* p = sqlite3_column_text(s_, col);
        // The length comes from SQLite rather than from a terminator, so text with embedded zero
        // bytes survives. The byte count is asked for after the text pointer, since it then
        // describes the UTF-8 form.
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s_, col))) : "";
    }

private:
    sqlite3_stmt* s_ = nullptr;
};

}  // namespace

OfflineStore::~OfflineStore() {
    if (db_) sqlite3_close(db_);
}

// Expects the caller to hold m_, as open() and clear() do; locking it here again would deadlock,
// because the mutex is not recursive.
bool OfflineStore::exec(const char* sql) {
    char* err = nullptr;
    const bool ok = sqlite3_exec(db_, sql, nullptr, nullptr, &err) == SQLITE_OK;
    if (!ok) logWarning(std::string("offline cache: ") + (err ? err : "error"));
    sqlite3_free(err);
    return ok;
}

bool OfflineStore::open(const std::filesystem::path& file, std::string& error) {
    std::lock_guard lock(m_);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails. It carries the error message, so
        // it is read first and closed afterwards.
        error = "cannot open " + file.string() + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    // The chain stops at the first failure, so sqlite3_errmsg below still describes the step that
    // failed. AUTOINCREMENT never hands out a number again, even after its row is deleted, so seq
    // order stays the order of writing.
    const bool ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL") &&
                    exec("CREATE TABLE IF NOT EXISTS documents(uid TEXT NOT NULL, path TEXT NOT NULL, "
                         "exists_flag INTEGER NOT NULL, revision INTEGER NOT NULL, data TEXT NOT NULL, "
                         "PRIMARY KEY(uid, path)) WITHOUT ROWID") &&
                    exec("CREATE TABLE IF NOT EXISTS pending(seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "uid TEXT NOT NULL, path TEXT NOT NULL, body TEXT NOT NULL)");
    if (!ok) {
        error = "cannot set up " + file.string() + ": " + sqlite3_errmsg(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

bool OfflineStore::isOpen() const { return db_ != nullptr; }

std::optional<CachedDocument> OfflineStore::cached(const std::string& uid, const std::string& path) {
    std::lock_guard lock(m_);
    Stmt s(db_, "SELECT exists_flag, revision, data FROM documents WHERE uid = ? AND path = ?");
    s.bind(1, uid).bind(2, path);
    if (!s.step()) return std::nullopt;
    CachedDocument doc;
    doc.exists = s.int64(0) != 0;
    doc.revision = s.int64(1);
    // With exceptions turned off, bad JSON parses to a discarded value, which is not an object and
    // so falls into the check below.
    doc.data = Json::parse(s.text(2), nullptr, false);
    if (!doc.data.is_object()) return std::nullopt;  // a damaged row reads as not cached
    return doc;
}

void OfflineStore::putCached(const std::string& uid, const std::string& path, const CachedDocument& doc) {
    std::lock_guard lock(m_);
    // The primary key is (uid, path), so an existing row is replaced whole. Revisions are not
    // compared: a copy with revision 3 overwrites one with revision 5.
    Stmt s(db_, "INSERT OR REPLACE INTO documents(uid, path, exists_flag, revision, data) VALUES(?, ?, ?, ?, ?)");
    s.bind(1, uid).bind(2, path).bind(3, int64_t{doc.exists ? 1 : 0}).bind(4, doc.revision).bind(5, doc.data.dump());
    s.run();
}

void OfflineStore::dropCached(const std::string& uid, const std::string& path) {
    std::lock_guard lock(m_);
    Stmt s(db_, "DELETE FROM documents WHERE uid = ? AND path = ?");
    s.bind(1, uid).bind(2, path).run();
}

int64_t OfflineStore::enqueue(const std::string& uid, const std::string& path, const Json& body) {
    std::lock_guard lock(m_);
    Stmt s(db_, "INSERT INTO pending(uid, path, body) VALUES(?, ?, ?)");
    s.bind(1, uid).bind(2, path).bind(3, body.dump());
    if (!s.run()) return 0;
    // Still under the lock, so no other enqueue() can insert in between and change the last row
    // id. Numbers start at 1, which leaves 0 free to mean failure.
    return sqlite3_last_insert_rowid(db_);
}

namespace {
// Reads columns by position, so each SELECT passed here must list seq, uid, path, body in that
// order. An unreadable body becomes null, but the write is still returned with its seq, so the
// caller can remove it.
std::optional<PendingWrite> rowToWrite(Stmt& s) {
    PendingWrite w;
    w.seq = s.int64(0);
    w.uid = s.text(1);
    w.path = s.text(2);
    w.body = Json::parse(s.text(3), nullptr, false);
    if (!w.body.is_object()) w.body = nullptr;
    return w;
}
}  // namespace

std::optional<PendingWrite> OfflineStore::next(const std::string& uid) {
    std::lock_guard lock(m_);
    Stmt s(db_, "SELECT seq, uid, path, body FROM pending WHERE uid = ? ORDER BY seq LIMIT 1");
    s.bind(1, uid);
    if (!s.step()) return std::nullopt;
    return rowToWrite(s);
}

std::vector<PendingWrite> OfflineStore::pendingFor(const std::string& uid, const std::string& path) {
    std::lock_guard lock(m_);
    std::vector<PendingWrite> out;
    Stmt s(db_, "SELECT seq, uid, path, body FROM pending WHERE uid = ? AND path = ? ORDER BY seq");
    s.bind(1, uid).bind(2, path);
    while (s.step()) out.push_back(*rowToWrite(s));
    return out;
}

bool OfflineStore::hasPendingUpTo(const std::string& uid, int64_t seq) {
    std::lock_guard lock(m_);
    // Pairs with lastSeq(): with writes 4 and 5 queued the mark is 5, and a write 6 added later
    // does not count. The result turns false once 4 and 5 are removed.
    Stmt s(db_, "SELECT 1 FROM pending WHERE uid = ? AND seq <= ? LIMIT 1");
    s.bind(1, uid).bind(2, seq);
    return s.step();
}

int64_t OfflineStore::lastSeq(const std::string& uid) {
    std::lock_guard lock(m_);
    // MAX over no rows is NULL, which COALESCE turns into 0, a number below every real seq.
    Stmt s(db_, "SELECT COALESCE(MAX(seq), 0) FROM pending WHERE uid = ?");
    s.bind(1, uid);
    return s.step() ? s.int64(0) : 0;
}

void OfflineStore::remove(int64_t seq) {
    std::lock_guard lock(m_);
    Stmt s(db_, "DELETE FROM pending WHERE seq = ?");
    s.bind(1, seq).run();
}

void OfflineStore::clear() {
    std::lock_guard lock(m_);
    if (!db_) return;
    // Empties both tables for all accounts, unsent writes included. SQLite keeps the AUTOINCREMENT
    // counter elsewhere, so later writes still get higher numbers.
    exec("DELETE FROM documents");
    exec("DELETE FROM pending");
}

}  // namespace vt::backend
