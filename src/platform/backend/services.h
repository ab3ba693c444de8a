#pragma once
// The backend client's services over one pool and one session. Internal to the backend client.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/auth.h"
#include "platform/backend/http.h"
#include "platform/backend/offline_store.h"
#include "platform/docs.h"
#include "platform/functions.h"
#include "platform/game_services.h"
#include "platform/moderation.h"

namespace vt::backend {

struct Core {
    std::unique_ptr<HttpPool> pool;
    std::shared_ptr<Session> session;
    std::shared_ptr<OfflineStore> cache;
    bool persistent = false;  // the cache lives in the data folder (not in memory)
};

// Checks a document path against the shapes the game uses; writes also refuse the guest.
bool validDocumentPath(const std::string& path);
bool isUserDocument(const std::string& path, std::string* uid = nullptr);

Json opsToJson(const std::vector<FieldOp>& ops);
// Empty (with `error`) when the JSON is not a list of ops as opsToJson writes them.
std::optional<std::vector<FieldOp>> opsFromJson(const Json& ops, std::string& error);

class HttpDocumentStore : public DocumentStore {
public:
    HttpDocumentStore(std::shared_ptr<Core> core, int retryFirstMs, int retryMaxMs);
    ~HttpDocumentStore() override;

    Task<DocumentSnapshot> get(const std::string& path) override;
    Task<Done> update(const std::string& path, std::vector<FieldOp> ops, WriteOptions options = {}) override;
    Task<Done> merge(const std::string& path, std::vector<FieldOp> ops, WriteOptions options = {}) override;
    Task<Done> waitForPendingWrites() override;
    Task<Done> clearPersistence() override;

    // Makes the sender look at the queue now (a sign-in may have made writes sendable).
    void wake();
    void stop();

private:
    Task<Done> write(const std::string& path, bool merge, std::vector<FieldOp> ops, WriteOptions options);
    void runSender();
    void settleWaiters();
    DocumentSnapshot overlay(const std::string& uid, const std::string& path, DocumentSnapshot snap);

    std::shared_ptr<Core> core_;
    int retryFirstMs_, retryMaxMs_;
    std::mutex m_;
    std::condition_variable cv_;
    bool woken_ = false;
    bool stopping_ = false;
    std::map<int64_t, std::shared_ptr<Promise<Done>>> writes_;
    struct Waiter {
        std::string uid;
        int64_t upTo;
        std::shared_ptr<Promise<Done>> promise;
    };
    std::vector<Waiter> waiters_;
    std::thread sender_;
};

std::unique_ptr<AuthService> makeAuthService(std::shared_ptr<Core> core, std::function<void()> onSignIn);
std::unique_ptr<FunctionsClient> makeFunctionsClient(std::shared_ptr<Core> core);
std::unique_ptr<ModerationService> makeModerationService(std::shared_ptr<Core> core);
std::unique_ptr<GameServices> makeGameServices(std::shared_ptr<Core> core);
std::unique_ptr<LegacyAccountStore> makeLegacyAccountStore(std::shared_ptr<Core> core);

}  // namespace vt::backend
