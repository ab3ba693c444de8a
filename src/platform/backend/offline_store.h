#pragma once
// The local SQLite file of the document client: the last read (or locally written) copy of each
// document, and the queue of writes not yet acknowledged by the server, in the order they were made.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;

namespace vt::backend {

struct CachedDocument {
    bool exists = false;
    int64_t revision = 0;
    nlohmann::json data = nlohmann::json::object();
};

struct PendingWrite {
    int64_t seq = 0;
    std::string uid;   // the account that made it; only that account sends it
    std::string path;
    nlohmann::json body;  // the request body, writeId included
};

class OfflineStore {
public:
    OfflineStore() = default;
    ~OfflineStore();
    OfflineStore(const OfflineStore&) = delete;
    OfflineStore& operator=(const OfflineStore&) = delete;

    // False with `error` when the file cannot be opened or set up; the store then keeps nothing.
    bool open(const std::filesystem::path& file, std::string& error);
    bool isOpen() const;

    // Documents are kept per account, so one account never reads another's copy.
    std::optional<CachedDocument> cached(const std::string& uid, const std::string& path);
    void putCached(const std::string& uid, const std::string& path, const CachedDocument& doc);
    void dropCached(const std::string& uid, const std::string& path);

    // Returns the write's sequence number, or 0 when it could not be kept.
    int64_t enqueue(const std::string& uid, const std::string& path, const nlohmann::json& body);
    std::optional<PendingWrite> next(const std::string& uid);  // the oldest write of that account
    std::vector<PendingWrite> pendingFor(const std::string& uid, const std::string& path);
    bool hasPendingUpTo(const std::string& uid, int64_t seq);
    int64_t lastSeq(const std::string& uid);
    void remove(int64_t seq);
    void clear();

private:
    bool exec(const char* sql);
    std::mutex m_;
    sqlite3* db_ = nullptr;
};

}  // namespace vt::backend
