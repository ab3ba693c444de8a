#pragma once
// The SQLite store: one writer thread that owns the writer connection, a pool of reader connections for
// WAL snapshots, prepared statements cached per connection, and schema migrations versioned in code.
// Every statement binds its parameters; no SQL is ever built from input.
//
// Writes are group-committed: the writer thread takes every write waiting in its queue, runs each in its
// own savepoint (so each request is atomic and sees the ones before it) and commits them together; a write
// returns only after that commit. SQLite admits one writer at a time anyway, and one commit for many
// requests is what makes the update rates possible. Checkpoints (copying the WAL into the database file,
// with its fsyncs) run on a thread of their own so that commits never wait for them.
#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <thread>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace vt::backend {

// A failed SQLite call. It ends the request with a 500 "internal" answer and rolls the transaction back.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Db;

// A cached prepared statement; reset and cleared of its bindings when the Stmt goes out of scope.
class Stmt {
public:
    Stmt(Db& db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt();

    Stmt& bind(int index, int64_t value);
    Stmt& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    Stmt& bind(int index, double value);
    Stmt& bind(int index, const std::string& value);
    Stmt& bind(int index, const char* value) { return bind(index, std::string(value)); }
    Stmt& bindNull(int index);
    Stmt& bind(int index, const std::optional<std::string>& value) {
        return value ? bind(index, *value) : bindNull(index);
    }

    // True while a row is available.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    int64_t int64(int column) const { return sqlite3_column_int64(stmt_, column); }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }
    std::string text(int column) const;
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

private:
    Db& db_;
    sqlite3_stmt* stmt_;
};

class Db {
public:
    Db(const std::string& path, bool synchronousFull);
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db();

    Stmt prepare(const std::string& sql);
    void exec(const std::string& sql);
    int64_t changes() const { return sqlite3_changes64(db_); }
    [[noreturn]] void fail(const std::string& what) const;
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

class Store {
public:
    // Opens (creating when missing) the database, makes it owner-only and brings the schema up to date.
    // Throws StoreError when the file cannot be opened or migrated.
    Store(const std::string& path, bool synchronousFull);
    // Finishes the queued writes, then stops the writer thread.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Runs `body` as one atomic unit on the writer thread and returns once it is committed. The body
    // returns true to keep its changes and false to roll them back; an exception also rolls back and is
    // passed on to the caller. Never call write() from inside a body.
    bool write(const std::function<bool(Db&)>& body);
    // Runs `body` in one read transaction on a pooled reader connection (a consistent WAL snapshot).
    void read(const std::function<void(Db&)>& body);

    int schemaVersion() const { return schemaVersion_; }

private:
    std::unique_ptr<Db> takeReader();
    void giveBack(std::unique_ptr<Db> db);

    struct Job;
    void writerLoop();
    void runBatch(std::vector<Job*>& batch);
    void checkpointLoop();
    static int walHook(void* self, sqlite3* db, const char* name, int pages);

    std::string path_;
    bool synchronousFull_;
    int schemaVersion_ = 0;
    std::unique_ptr<Db> writer_;
    std::mutex queueMutex_;
    std::condition_variable queueWake_;
    std::deque<Job*> queue_;
    bool stopping_ = false;
    std::thread writerThread_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool checkpointDue_ = false;
    bool checkpointStopping_ = false;
    std::thread checkpointThread_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Db>> readers_;
};

}  // namespace vt::backend
