#pragma once
// The HTTP client of our backend service. connect() installs auth(), docs(), functions(), moderation(),
// gameServices(), legacyAccounts() and the dependency check for the process.
#include <filesystem>
#include <string>

namespace vt::backend {

struct ClientOptions {
    std::string baseUrl;               // "http://127.0.0.1:8080"; http or https
    std::filesystem::path dataFolder;  // the user's data folder: the remembered sign-in and the offline cache
    int workers = 4;                   // the pool that runs requests
    int connectTimeoutSeconds = 5;
    int readTimeoutSeconds = 15;
    // Pending writes are retried after a failed attempt, waiting from the first to the last value, doubling.
    int retryFirstMs = 100;
    int retryMaxMs = 5000;
};

// Installs the services. False (with `error`) when the URL is unusable; a data folder that cannot be used
// still connects, without the remembered sign-in and offline cache, and the dependency check then reports
// the client as unavailable.
bool connect(const ClientOptions& options, std::string* error = nullptr);
// Uninstalls the services and stops the client's threads; running tasks end cancelled. For tests and
// shut-down; safe without a connect.
void disconnect();

// The names of the files connect() keeps in the data folder.
inline constexpr const char* TOKEN_FILE = "session.json";
inline constexpr const char* CACHE_FILE = "offline_cache.db";

}  // namespace vt::backend
