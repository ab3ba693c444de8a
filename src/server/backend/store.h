#pragma once
// The SQLite store: one writer connection behind a mutex (SQLite admits one writer at a time anyway, and
// waiting on our own mutex beats SQLite's sleeping busy handler), a pool of reader connections for WAL
// snapshots, prepared statements cached per connection, and schema migrations versioned in code.
// Every statement binds its parameters; no SQL is ever built from input.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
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

    // Runs `body` in one write transaction (BEGIN IMMEDIATE). The body returns true to commit and false to
    // roll back; an exception also rolls back and is passed on.
    bool write(const std::function<bool(Db&)>& body);
    // Runs `body` in one read transaction on a pooled reader connection (a consistent WAL snapshot).
    void read(const std::function<void(Db&)>& body);

    int schemaVersion() const { return schemaVersion_; }

private:
    std::unique_ptr<Db> takeReader();
    void giveBack(std::unique_ptr<Db> db);

    std::string path_;
    bool synchronousFull_;
    int schemaVersion_ = 0;
    std::mutex writeMutex_;
    std::unique_ptr<Db> writer_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Db>> readers_;
};

}  // namespace vt::backend
