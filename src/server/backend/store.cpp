/*
 * Runs all database work over three kinds of connection. A caller of write() queues a job and
 * sleeps until the writer thread has committed the batch holding it, while read() runs on the
 * caller's own thread with a connection borrowed from a pool. Commits that leave a long WAL wake a
 * third thread, which checkpoints on its own connection. The constructor migrates the schema
 * before it starts either thread, and the destructor stops the writer before the checkpointer,
 * because commits still signal the latter.
 */
#include "server/backend/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <semaphore>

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
        updated_at INTEGER NOT NULL) WITHOUT ROWID;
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
        achieved_at INTEGER NOT NULL,
        PRIMARY KEY(board, uid));
    CREATE INDEX scores_by_rank ON scores(board, score DESC, achieved_at);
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
    // Refresh tokens rotate: each belongs to the chain begun at a sign-in, and a used one is kept (until
    // it expires) to notice when it comes back.
    R"sql(
    ALTER TABLE refresh_tokens ADD COLUMN family TEXT;
    ALTER TABLE refresh_tokens ADD COLUMN used_at INTEGER;
    CREATE INDEX refresh_tokens_by_family ON refresh_tokens(family);
    )sql",
};

// Follows from the array, so two entries give version 2. New steps go at the end: a database
// already at version 2 never runs entries 0 and 1 again, so editing those would not reach it.
constexpr int SCHEMA_VERSION = sizeof(MIGRATIONS) / sizeof(MIGRATIONS[0]);
// WAL pages after which the checkpoint thread is woken (SQLite's own automatic checkpoint is off).
constexpr int CHECKPOINT_PAGES = 1000;
// Enough to share one commit among all the requests that arrive while the previous commit runs.
constexpr size_t MAX_BATCH = 256;

}  // namespace

// The sqlite3_stmt itself stays in the connection's cache. Without the reset, a query left before
// its last row would stay active and the next user of the same SQL would continue it.
Stmt::~Stmt() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

// Parameter indexes count from 1, whereas the column indexes of the read methods count from 0.
// Returning *this lets binds be chained.
Stmt& Stmt::bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_.fail("bind");
    return *this;
}

Stmt& Stmt::bind(int index, double value) {
    if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) db_.fail("bind");
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at once, which the const char* overload relies on,
// since its temporary string is gone before step() runs. Passing the length keeps embedded zero
// bytes.
Stmt& Stmt::bind(int index, const std::string& value) {
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        db_.fail("bind");
    return *this;
}

Stmt& Stmt::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) db_.fail("bind");
    return *this;
}

// Anything but a row or a normal end throws, including a broken constraint or a lock still held
// after the busy timeout. There is no return at the end because fail() never returns.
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

// NULL comes back as an empty string, so use isNull() where the difference matters. The text is
// fetched before its size, so that the byte count refers to the converted UTF-8 form.
std::string Stmt::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

// NOMUTEX leaves locking to the callers: a connection must be used by one thread at a time. Store
// keeps to this by giving the writer and checkpoint threads one each and lending a reader to a
// single read().
Db::Db(const std::string& path, bool synchronousFull) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        // A failed open usually still yields a handle, which has to be closed here because the
        // destructor does not run when a constructor throws. The message is copied first, as it
        // belongs to the handle.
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

// Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
// ones.
Db::~Db() {
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

// The cache is keyed by the exact SQL text and never evicts, so varying values belong in bound
// parameters. Two live Stmts with the same text share one sqlite3_stmt and would disturb each
// other, so let the first go out of scope before preparing the same text again.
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

// Runs every statement in the string, which lets a migration be one script; prepare() compiles
// just the first. Nothing is cached or bound here.
void Db::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw StoreError("sqlite: " + message);
    }
}

// sqlite3_errmsg describes the latest call on this connection, so call this right after the
// failure, before any other SQLite call.
void Db::fail(const std::string& what) const {
    throw StoreError("sqlite " + what + ": " + sqlite3_errmsg(db_));
}

Store::Store(const std::string& path, bool synchronousFull) : path_(path), synchronousFull_(synchronousFull) {
    // Password hashes and the signing key live here: owner-only from the first byte on (SQLite gives the
    // -wal and -shm files the database file's mode). An older file is narrowed too.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) ::close(fd);
    ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
    writer_ = std::make_unique<Db>(path, synchronousFull);

    int version = 0;
    {
        // A new database reports 0 and runs every migration; one at version 1 runs only entry 1.
        // The enclosing block ends the Stmt, and so resets it, before the schema changes begin.
        auto stmt = writer_->prepare("PRAGMA user_version");
        if (stmt.step()) version = static_cast<int>(stmt.int64(0));
    }
    if (version > SCHEMA_VERSION)
        throw StoreError("database schema version " + std::to_string(version) + " is newer than this program's " +
                         std::to_string(SCHEMA_VERSION));
    for (int v = version; v < SCHEMA_VERSION; ++v) {
        // The step and its new version number commit together. If the process dies midway, the
        // next start finds the old number and repeats the whole step instead of running it on a
        // half-changed schema.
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
    // This must precede the hook: SQLite implements automatic checkpoints as a WAL hook, so
    // changing the setting afterwards would remove ours.
    writer_->exec("PRAGMA wal_autocheckpoint=0");
    sqlite3_wal_hook(writer_->handle(), &Store::walHook, this);
    // From here on the writer connection belongs to the writer thread alone; the constructor must
    // not touch it after the threads start.
    checkpointThread_ = std::thread([this] { checkpointLoop(); });
    writerThread_ = std::thread([this] { writerLoop(); });
}

// Called on the writer thread as a commit finishes, so it only sets a flag. `pages` is the current
// length of the WAL: 999 does nothing, 1000 wakes the checkpointer, and so does each later commit
// while the log stays that long. A result other than SQLITE_OK would surface as an error of the
// commit.
int Store::walHook(void* self, sqlite3*, const char*, int pages) {
    if (pages >= CHECKPOINT_PAGES) {
        auto* store = static_cast<Store*>(self);
        {
            std::lock_guard lock(store->checkpointMutex_);
            store->checkpointDue_ = true;
        }
        store->checkpointWake_.notify_one();
    }
    return SQLITE_OK;
}

// Opens its connection at the first wake-up and keeps it. Wake-ups that arrive during a checkpoint
// merge into one flag, and a stop request wins over a checkpoint that is due.
void Store::checkpointLoop() {
    std::unique_ptr<Db> db;
    while (true) {
        {
            std::unique_lock lock(checkpointMutex_);
            checkpointWake_.wait(lock, [&] { return checkpointDue_ || checkpointStopping_; });
            if (checkpointStopping_) return;
            // Cleared before the work, not after, so that a commit signalling during the
            // checkpoint leads to another round.
            checkpointDue_ = false;
        }
        try {
            if (!db) db = std::make_unique<Db>(path_, synchronousFull_);
            // Passive: copies what it can without blocking the writer or the readers.
            sqlite3_wal_checkpoint_v2(db->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        } catch (const StoreError&) {
            // The next wake-up tries again; the WAL only grows meanwhile.
        }
    }
}

// Lives on the stack of write(), which stays blocked until `done` is released. The writer thread
// must therefore not touch a Job, or the body it points to, after releasing it.
struct Store::Job {
    const std::function<bool(Db&)>* body = nullptr;
    bool kept = false;
    std::exception_ptr error;
    std::binary_semaphore done{0};
};

// Both flags are set under their mutex, otherwise a thread between testing its condition and going
// to sleep could miss the wake-up. The connections are destroyed only after both threads have been
// joined.
Store::~Store() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queueWake_.notify_all();
    if (writerThread_.joinable()) writerThread_.join();
    {
        std::lock_guard lock(checkpointMutex_);
        checkpointStopping_ = true;
    }
    checkpointWake_.notify_all();
    if (checkpointThread_.joinable()) checkpointThread_.join();
}

// A false result means the body declined its changes, while errors arrive as exceptions. Calling
// this from inside a body would deadlock: the writer thread would wait for a job that only it can
// run.
bool Store::write(const std::function<bool(Db&)>& body) {
    Job job;
    job.body = &body;
    {
        std::lock_guard lock(queueMutex_);
        if (stopping_) throw StoreError("the store is closing");
        queue_.push_back(&job);
    }
    queueWake_.notify_one();
    // The semaphore also orders memory, so `error` and `kept` can be read afterwards without a
    // lock.
    job.done.acquire();
    if (job.error) std::rethrow_exception(job.error);
    return job.kept;
}

// The queue lock is dropped while a batch runs, so new writes gather for the next one. With 300
// jobs waiting, the first round takes 256 and the second the other 44.
void Store::writerLoop() {
    std::vector<Job*> batch;
    while (true) {
        batch.clear();
        {
            std::unique_lock lock(queueMutex_);
            queueWake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Testing the queue rather than `stopping_` is what drains it on shutdown: the thread
            // leaves only when nothing is left.
            if (queue_.empty()) return;
            while (!queue_.empty() && batch.size() < MAX_BATCH) {
                batch.push_back(queue_.front());
                queue_.pop_front();
            }
        }
        runBatch(batch);
        for (Job* job : batch) job->done.release();
    }
}

// A failure is recorded in the jobs and never thrown, since it would otherwise end the writer
// thread. If the second of three bodies returns false, only its savepoint is undone and the first
// and third are still committed.
void Store::runBatch(std::vector<Job*>& batch) {
    Db& db = *writer_;
    try {
        db.exec("BEGIN IMMEDIATE");
        for (Job* job : batch) {
            db.exec("SAVEPOINT request");
            try {
                job->kept = (*job->body)(db);
            } catch (...) {
                job->error = std::current_exception();
                job->kept = false;
            }
            // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE is needed
            // in both cases.
            if (!job->kept) db.exec("ROLLBACK TO request");
            db.exec("RELEASE request");
        }
        db.exec("COMMIT");
    } catch (...) {
        // The transaction itself failed (disk full, I/O error): nothing of the batch is kept.
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        const auto error = std::current_exception();
        for (Job* job : batch) {
            // Bodies that had succeeded lose their result too, as their changes are gone. A job
            // whose own body threw keeps that more precise exception.
            job->kept = false;
            if (!job->error) job->error = error;
        }
    }
}

// BEGIN is deferred in SQLite, so the snapshot is fixed by the first query in the body, and all
// later ones see the same state whatever is committed meanwhile.
void Store::read(const std::function<void(Db&)>& body) {
    auto db = takeReader();
    try {
        db->exec("BEGIN");
        body(*db);
        db->exec("COMMIT");
    } catch (...) {
        // Uses the raw call and ignores its result, so that a failing ROLLBACK cannot replace the
        // exception being passed on.
        sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        giveBack(std::move(db));
        throw;
    }
    giveBack(std::move(db));
}

// Never waits for a free connection: when the pool is empty it opens another, after letting go of
// the lock so that the slow open does not hold up others. The pool thus grows to the highest
// number of reads that ran at once.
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
