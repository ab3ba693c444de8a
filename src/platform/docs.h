#pragma once
// The document database: documents by path ("users/<uid>/public/data"), read once, updated field by
// field. Values keep ints, floats, bools, strings, arrays and maps apart; a timestamp is the object
// {"$ts": <ms since the epoch>}. Field paths may be dotted ("presence.isOpen").
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/task.h"

namespace vt {

using Json = nlohmann::json;

struct DocumentSnapshot {
    bool exists = false;
    int64_t revision = 0;
    Json data = Json::object();

    // The value at a dotted path; null when absent.
    const Json* find(const std::string& fieldPath) const;
    bool has(const std::string& fieldPath) const { return find(fieldPath) != nullptr; }
    // Typed reads: absent when missing or of another type (an int field is not a float and vice versa).
    std::optional<int64_t> getInt(const std::string& fieldPath) const;
    std::optional<double> getFloat(const std::string& fieldPath) const;  // ints widen to floats
    std::optional<bool> getBool(const std::string& fieldPath) const;
    std::optional<std::string> getString(const std::string& fieldPath) const;
    std::optional<std::vector<int64_t>> getIntArray(const std::string& fieldPath) const;
    std::optional<std::vector<std::string>> getStringArray(const std::string& fieldPath) const;
    std::optional<int64_t> getTimestampMs(const std::string& fieldPath) const;
};

struct FieldOp {
    enum class Kind { Set, Increment, Union, Remove, Delete };
    Kind kind = Kind::Set;
    std::string field;
    Json value;

    static FieldOp set(std::string field, Json value) { return {Kind::Set, std::move(field), std::move(value)}; }
    static FieldOp increment(std::string field, Json by) { return {Kind::Increment, std::move(field), std::move(by)}; }
    static FieldOp arrayUnion(std::string field, Json values) { return {Kind::Union, std::move(field), std::move(values)}; }
    static FieldOp arrayRemove(std::string field, Json values) { return {Kind::Remove, std::move(field), std::move(values)}; }
    static FieldOp remove(std::string field) { return {Kind::Delete, std::move(field), nullptr}; }
    // The value the server replaces with its own clock.
    static Json serverTimestamp() { return Json{{"$serverTime", true}}; }
};

struct WriteOptions {
    std::optional<int64_t> ifRevision;  // refused (faulted) when the document has moved on
};

// A write refused as a conflict (the document moved past ifRevision, or the write would take a balance
// below 0) faults with a message that starts with this; the caller may read again and decide again.
inline constexpr const char* WRITE_CONFLICT = "conflict: ";
inline bool isWriteConflict(const std::string& error) { return error.rfind(WRITE_CONFLICT, 0) == 0; }

class DocumentStore {
public:
    virtual ~DocumentStore() = default;
    virtual Task<DocumentSnapshot> get(const std::string& path) = 0;
    // Fails when the document does not exist.
    virtual Task<Done> update(const std::string& path, std::vector<FieldOp> ops, WriteOptions options = {}) = 0;
    // Creates the document when it is missing.
    virtual Task<Done> merge(const std::string& path, std::vector<FieldOp> ops, WriteOptions options = {}) = 0;
    // Completes once every write queued so far has reached the server (or failed for good).
    virtual Task<Done> waitForPendingWrites() = 0;
    // Drops the local cache and the queue of writes not yet sent.
    virtual Task<Done> clearPersistence() = 0;
};

// The process's store, or nullptr while the backend is not set up.
DocumentStore* docs();
void installDocs(std::shared_ptr<DocumentStore> store);

// Applies ops to a document's data the way the server does (server timestamps from nowMs). False with
// *error set, the data left as it was, when an op cannot apply. The offline cache applies queued writes
// with it, and the tests' in-memory store too.
bool applyFieldOps(Json& data, const std::vector<FieldOp>& ops, int64_t nowMs, std::string* error = nullptr);

}  // namespace vt
