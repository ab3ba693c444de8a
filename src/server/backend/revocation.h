#pragma once
// Whether an identity token was signed out. The backend keeps the hash of every signed-out token until
// the token expires; anything that admits players by their token (the relay) asks the same question of
// the same SQLite file, in the backend's process through Backend::isTokenRevoked or in a process of its
// own through a RevocationReader.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace vt::backend {

class Db;

// Inside a transaction of the backend's store.
bool tokenRevoked(Db& db, const std::string& idToken);

// A read-only connection to the backend's database file, safe to use from several threads.
class RevocationReader {
public:
    // Empty with `error` set when the file cannot be opened or holds no backend schema.
    static std::unique_ptr<RevocationReader> open(const std::string& dbPath, std::string& error);
    ~RevocationReader();
    RevocationReader(const RevocationReader&) = delete;
    RevocationReader& operator=(const RevocationReader&) = delete;

    // Empty when the file could not be read (busy for too long, removed): the caller decides.
    std::optional<bool> isTokenRevoked(const std::string& idToken);

private:
    RevocationReader(sqlite3* db, sqlite3_stmt* stmt);
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    std::mutex mutex_;
};

}  // namespace vt::backend
