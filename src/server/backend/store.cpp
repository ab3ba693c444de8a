#include "server/backend/store.h"

#include <sys/stat.h>

namespace vt::backend {
namespace {

// Schema migrations, applied in order; entry i brings the schema from version i to i + 1.
// Keep the SQL portable (no SQLite-only types) so another store can follow the same steps.
const char* const MIGRATIONS[] = {
    R"sql(
    CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
    CREATE TABLE users(
        uid TEXT PRIMARY KEY,
        email TEXT UNIQUE,
        pass_hash TEXT,
        display_name TEXT NOT NULL DEFAULT '',
        anonymous INTEGER NOT NULL,
        created_at INTEGER NOT NULL,
        revoked_before INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE refresh_tokens(
        token_hash TEXT PRIMARY KEY,
        uid TEXT NOT NULL,
        created_at INTEGER NOT NULL,
        expires_at INTEGER NOT NULL);
    CREATE INDEX refresh_tokens_by_uid ON refresh_tokens(uid);
    CREATE TABLE revoked_tokens(
        token_hash TEXT PRIMARY KEY,
        expires_at INTEGER NOT NULL);
    CREATE TABLE reset_tokens(
        token_hash TEXT PRIMARY KEY,
        uid TEXT NOT NULL,
        expires_at INTEGER NOT NULL);
    CREATE TABLE documents(
        path TEXT PRIMARY KEY,
        data TEXT NOT NULL,
        revision INTEGER NOT NULL,
        updated_at INTEGER NOT NULL);
    CREATE TABLE write_ids(
        uid TEXT NOT NULL,
        write_id TEXT NOT NULL,
        path TEXT NOT NULL,
        revision INTEGER NOT NULL,
        created_at INTEGER NOT NULL,
        PRIMARY KEY(uid, write_id));
    CREATE INDEX write_ids_by_age ON write_ids(created_at);
    CREATE TABLE scores(
        board TEXT NOT NULL,
        uid TEXT NOT NULL,
        score INTEGER NOT NULL,
        updated_at INTEGER NOT NULL,
        PRIMARY KEY(board, uid));
    CREATE INDEX scores_by_rank ON scores(board, score DESC, updated_at);
    CREATE TABLE device_bans(
        id INTEGER PRIMARY KEY,
        device_id TEXT NOT NULL,
        sus_id TEXT NOT NULL,
        sus_name TEXT NOT NULL,
        reporter TEXT NOT NULL,
        created_at INTEGER NOT NULL);
    CREATE INDEX device_bans_by_device ON device_bans(device_id);
    CREATE TABLE reports(
        id INTEGER PRIMARY KEY,
        report_key TEXT NOT NULL,
        entry_id TEXT NOT NULL,
        reporter TEXT NOT NULL,
        sus_id TEXT NOT NULL,
        sus_name TEXT NOT NULL,
        windspeed REAL NOT NULL,
        movespeed REAL NOT NULL,
        data_mismatch INTEGER NOT NULL,
        is_robot INTEGER NOT NULL,
        created_at INTEGER NOT NULL);
    CREATE INDEX reports_by_key ON reports(report_key);
    CREATE TABLE legacy_accounts(
        id INTEGER PRIMARY KEY,
        user_name TEXT NOT NULL,
        pass_hash TEXT NOT NULL,
        save_text TEXT NOT NULL,
        moved_to TEXT,
        moved_at INTEGER);
    CREATE INDEX legacy_accounts_by_name ON legacy_accounts(user_name);
    )sql",
};

constexpr int SCHEMA_VERSION = sizeof(MIGRATIONS) / sizeof(MIGRATIONS[0]);

}  // namespace

Stmt::~Stmt() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Stmt& Stmt::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_.fail("bind");
    return *this;
}

Stmt& Stmt::bind(int index, double value) {
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) db_.fail("bind");
    return *this;
}

Stmt& Stmt::bind(int index, const std::string& value) {
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        db_.fail("bind");
    return *this;
}

Stmt& Stmt::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) db_.fail("bind");
    return *this;
}

bool Stmt::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_.fail("step");
}

void Stmt::run() {
    while (step()) {
    }
}

std::string Stmt::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

Db::Db(const std::string& path, bool synchronousFull) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open database " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    // The mutex in Store serialises writers; the timeout only covers another process (an operator command).
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    // In WAL mode a commit has reached the operating system before it returns, so NORMAL already keeps every
    // acknowledged write through a process kill; FULL adds an fsync per commit for power loss as well.
    exec(synchronousFull ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
}

Db::~Db() {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

Stmt Db::prepare(const std::string& sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail("prepare");
        it = cache_.emplace(sql, stmt).first;
    }
    return Stmt(*this, it->second);
}

void Db::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw StoreError("sqlite: " + message);
    }
}

void Db::fail(const std::string& what) const {
    throw StoreError("sqlite " + what + ": " + sqlite3_errmsg(db_));
}

Store::Store(const std::string& path, bool synchronousFull) : path_(path), synchronousFull_(synchronousFull) {
    writer_ = std::make_unique<Db>(path, synchronousFull);
    // Password hashes and the signing key live here: owner-only. SQLite gives the -wal and -shm files the
    // database file's mode.
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR);

    int version = 0;
    {
        auto stmt = writer_->prepare("PRAGMA user_version");
        if (stmt.step()) version = static_cast<int>(stmt.int64(0));
    }
    if (version > SCHEMA_VERSION)
        throw StoreError("database schema version " + std::to_string(version) + " is newer than this program's " +
                         std::to_string(SCHEMA_VERSION));
    for (int v = version; v < SCHEMA_VERSION; ++v) {
        writer_->exec("BEGIN IMMEDIATE");
        try {
            writer_->exec(MIGRATIONS[v]);
            writer_->exec("PRAGMA user_version=" + std::to_string(v + 1));
            writer_->exec("COMMIT");
        } catch (...) {
            writer_->exec("ROLLBACK");
            throw;
        }
    }
    schemaVersion_ = SCHEMA_VERSION;
}

bool Store::write(const std::function<bool(Db&)>& body) {
    std::lock_guard lock(writeMutex_);
    Db& db = *writer_;
    db.exec("BEGIN IMMEDIATE");
    bool commit = false;
    try {
        commit = body(db);
    } catch (...) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (!commit) {
        db.exec("ROLLBACK");
        return false;
    }
    try {
        db.exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return true;
}

void Store::read(const std::function<void(Db&)>& body) {
    auto db = takeReader();
    try {
        db->exec("BEGIN");
        body(*db);
        db->exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        giveBack(std::move(db));
        throw;
    }
    giveBack(std::move(db));
}

std::unique_ptr<Db> Store::takeReader() {
    {
        std::lock_guard lock(poolMutex_);
        if (!readers_.empty()) {
            auto db = std::move(readers_.back());
            readers_.pop_back();
            return db;
        }
    }
    return std::make_unique<Db>(path_, synchronousFull_);
}

void Store::giveBack(std::unique_ptr<Db> db) {
    std::lock_guard lock(poolMutex_);
    readers_.push_back(std::move(db));
}

}  // namespace vt::backend
