/*
 * Wires the backend client together and tears it down again. Connecting checks the URL, drops an
 * earlier connection, builds a shared core (request pool, remembered session, cache) and hands it
 * to the services, which are then put into the process-wide slots. One static record keeps the
 * core and the document store, so that disconnecting can stop their threads after the slots are
 * emptied.
 */
#include <sodium.h>

#include "platform/backend/client.h"
#include "platform/backend/services.h"
#include "platform/backend_services.h"
#include "platform/log.h"

namespace vt::backend {
namespace {

struct Connection {
    std::shared_ptr<Core> core;
    std::shared_ptr<HttpDocumentStore> docs;
};

// A null core in this record means that nothing is connected; disconnect() relies on it to be
// harmless when repeated.
Connection& current() {
    static Connection c;
    return c;
}

}  // namespace

bool connect(const ClientOptions& options, std::string* error) {
    const auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const std::string& url = options.baseUrl;
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return fail("the server URL must be http or https");
    if (url.find_first_of(" \t\r\n") != std::string::npos) return fail("the server URL holds white space");
    if (sodium_init() < 0) return fail("libsodium failed to initialise");
    // Runs after the URL and libsodium checks, so a refused URL leaves an existing connection
    // untouched.
    disconnect();

    // Request paths begin with a slash of their own, so a base ending in "///" loses all three.
    std::string base = url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    auto core = std::make_shared<Core>();
    core->pool = std::make_unique<HttpPool>(base, options.workers, options.connectTimeoutSeconds, options.readTimeoutSeconds);
    core->session = std::make_shared<Session>(options.dataFolder.empty() ? std::filesystem::path()
                                                                          : options.dataFolder / TOKEN_FILE);
    core->session->load();
    core->cache = std::make_shared<OfflineStore>();
    std::string cacheError;
    if (!options.dataFolder.empty() && core->cache->open(options.dataFolder / CACHE_FILE, cacheError)) {
        core->persistent = true;
    } else {
        if (!cacheError.empty()) logWarning("offline cache unavailable: " + cacheError);
        core->cache = std::make_shared<OfflineStore>();
        std::string memoryError;
        if (!core->cache->open(":memory:", memoryError)) return fail("cannot open a cache: " + memoryError);
    }

    auto store = std::make_shared<HttpDocumentStore>(core, options.retryFirstMs, options.retryMaxMs);
    // The callback holds the store weakly, so a late wake-up after the store is gone does nothing.
    std::weak_ptr<HttpDocumentStore> weakStore = store;
    installAuth(makeAuthService(core, [weakStore] {
        if (auto s = weakStore.lock()) s->wake();
    }));
    installDocs(store);
    installFunctions(makeFunctionsClient(core));
    installModeration(makeModerationService(core));
    installGameServices(makeGameServices(core));
    installLegacyAccounts(makeLegacyAccountStore(core));
    const bool persistent = core->persistent;
    installDependencyCheck([persistent] {
        const bool ready = persistent && vt::auth() && vt::docs() && vt::functions();
        return Task<DependencyStatus>::fromResult(ready ? DependencyStatus::Available : DependencyStatus::UnavailableOther);
    });
    current() = {core, store};
    return true;
}

// Queued jobs use the document store through a plain pointer, so the pool is stopped while the
// record still keeps the store alive.
void disconnect() {
    Connection& c = current();
    if (!c.core) return;
    installAuth(nullptr);
    installDocs(nullptr);
    installFunctions(nullptr);
    installModeration(nullptr);
    installGameServices(nullptr);
    installLegacyAccounts(nullptr);
    installDependencyCheck(nullptr);
    // Jobs still queued end cancelled; then the sender stops (its queued rows stay for the next run).
    c.core->pool->stop();
    c.docs->stop();
    c = {};
}

}  // namespace vt::backend
