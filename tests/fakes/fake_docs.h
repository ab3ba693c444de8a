#pragma once
// The in-memory document store the game tests run against.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/docs.h"

namespace vt {

// An in-memory store for tests: documents by path, applied the way the server applies them; a script of
// failures and delays (a path whose next operations fault, or stay running until released).
class FakeDocumentStore : public DocumentStore {
public:
    std::map<std::string, DocumentSnapshot> documents;
    std::vector<std::pair<std::string, std::vector<FieldOp>>> writes;  // every write asked for, in order
    bool failAll = false;
    std::map<std::string, std::string> failPaths;  // path -> error message
    bool holdAll = false;  // tasks stay running until release()
    int persistenceClears = 0;  // how often clearPersistence ran

    Task<DocumentSnapshot> get(const std::string& path) override;
    Task<Done> update(const std::string& path, std::vector<FieldOp> ops, WriteOptions options = {}) override;
    Task<Done> merge(const std::string& path, std::vector<FieldOp> ops, WriteOptions options = {}) override;
    Task<Done> waitForPendingWrites() override;
    Task<Done> clearPersistence() override;
    void release();  // finishes every held task

private:
    std::vector<std::function<void()>> held_;
};

}  // namespace vt
