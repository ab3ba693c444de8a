#pragma once
// The backend client as a whole: its start-up dependency check and the analytics collection switch.
// The check reports whether the client's parts are in place (services installed, local cache open);
// whether the server answers shows at the first request.
#include <functional>

#include "platform/auth.h"
#include "platform/docs.h"
#include "platform/functions.h"
#include "platform/task.h"

namespace vt {

enum class DependencyStatus { Available, UnavailableMissing, UnavailableOther };

namespace detail {
inline std::function<Task<DependencyStatus>()>& dependencyCheckSlot() {
    static std::function<Task<DependencyStatus>()> slot;
    return slot;
}
inline bool& analyticsSlot() {
    static bool on = false;
    return on;
}
}  // namespace detail

// The installed check; without one: available exactly when the auth, document and functions services
// are installed.
inline Task<DependencyStatus> checkBackendDependencies() {
    if (const auto& check = detail::dependencyCheckSlot()) return check();
    const bool ready = auth() && docs() && functions();
    return Task<DependencyStatus>::fromResult(ready ? DependencyStatus::Available : DependencyStatus::UnavailableMissing);
}
inline void installDependencyCheck(std::function<Task<DependencyStatus>()> check) {
    detail::dependencyCheckSlot() = std::move(check);
}

// Nothing is collected on the desktop; the switch is kept so the game can set and read it.
inline void setAnalyticsCollectionEnabled(bool on) { detail::analyticsSlot() = on; }
inline bool analyticsCollectionEnabled() { return detail::analyticsSlot(); }

}  // namespace vt
