/*
 * Adapts the backend to the callbacks that the relay asks at a lobby join, and forwards the
 * backend's sign-outs to the relay. Lobby settings are cached between refreshes, while revocation
 * is asked of the backend on every call. The callables hold a plain pointer or reference, so the
 * backend, and for sign-outs the relay too, has to outlive them.
 */
#include "server/relay_settings.h"

#include <chrono>
#include <exception>
#include <mutex>

namespace vt {

relay::SettingsProvider backendRelaySettings(backend::Backend& backend, double refreshSeconds) {
    struct Cache {
        std::mutex m;
        std::optional<relay::RelaySettings> value;
        std::chrono::steady_clock::time_point readAt;
    };
    // Shared, because copying a std::function copies its callable: all copies then use one cache
    // and one mutex.
    auto cache = std::make_shared<Cache>();
    backend::Backend* source = &backend;
    return [cache, source, refreshSeconds]() -> std::optional<relay::RelaySettings> {
        std::lock_guard lock(cache->m);
        const auto now = std::chrono::steady_clock::now();
        if (cache->value && std::chrono::duration<double>(now - cache->readAt).count() < refreshSeconds) return cache->value;
        const nlohmann::json config = source->showConfig();
        relay::RelaySettings settings;
        if (const auto it = config.find("lobbyId"); it != config.end() && it->is_string()) settings.lobbyId = *it;
        if (const auto v = config.find("version"); v != config.end() && v->is_object())
            if (const auto list = v->find("versionNumbers"); list != v->end() && list->is_array())
                for (const auto& entry : *list)
                    if (entry.is_string()) settings.allowedVersions.push_back(entry);
        // A backend that lost its lobby id cannot say which lobby is ours: refuse rather than accept any.
        if (settings.lobbyId.empty()) return cache->value;
        // Value and read time change together, and only after a read that gave a lobby id, so
        // after one without it the next call asks the backend again.
        cache->value = settings;
        cache->readAt = now;
        return cache->value;
    };
}

relay::RevocationCheck backendRevocationCheck(backend::Backend& backend) {
    backend::Backend* source = &backend;
    return [source](const std::string& idToken) -> std::optional<bool> {
        try {
            return source->isTokenRevoked(idToken);
        } catch (const std::exception&) {
            return std::nullopt;  // the store could not be read: the relay cannot admit on a guess
        }
    };
}

void endRelayConnectionsOnSignOut(backend::Backend& backend, relay::RelayServer& relay) {
    backend.onSignOut([&relay](const std::string& uid) { relay.signedOut(uid); });
}

}  // namespace vt
