/*
 * Keeps the lobby id current: a sign-in triggers a fetch, which first falls back to the default
 * and then takes the server's name if it is usable. The paths through a fetch meet in finishFetch,
 * which hides the loading screen and announces the result. The callbacks hold a Ref to the
 * component and check it, because they can run after it is gone.
 */
#include "session/lobby_id_manager.h"

#include "common/filtered_log.h"
#include "common/user.h"
#include "platform/auth.h"
#include "platform/functions.h"

namespace {

// The name from a result whose "id" entry is a non-empty string; other entries are ignored.
std::optional<std::string> lobbyNameFrom(const nlohmann::json& result) {
    if (!result.is_object()) return std::nullopt;
    const auto it = result.find("id");
    if (it == result.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
}

void finishFetch() {
    if (LobbyIdManager::ActiveLoadingScreen) LobbyIdManager::ActiveLoadingScreen(false);
    LobbyIdManager::OnLobbyIdReady.invoke(true);
}

}  // namespace

void LobbyIdManager::awake() {
    vt::Ref<LobbyIdManager> self(this);
    logInListener_ = User::LogInChanged.add([self] {
        LobbyIdManager* manager = self.get();
        if (!manager) return;
        const vt::AuthService* service = vt::auth();
        // The event may also arrive with nobody signed in; then there is nothing to fetch and the
        // loading screen stays untouched.
        if (!service || !service->currentUser()) return;
        if (ActiveLoadingScreen) ActiveLoadingScreen(true);
        manager->FetchLobbyId();
    });
}

void LobbyIdManager::onDestroy() {
    if (logInListener_) User::LogInChanged.remove(logInListener_);
    logInListener_ = 0;
}

void LobbyIdManager::FetchLobbyId() {
    // Set before the call, so the failure branches below need only log.
    lobbyId_ = fallbackLobbyId;
    vt::FunctionsClient* client = vt::functions();
    if (!client) {
        FilteredLog::DebugLogByFilter("no functions client; the lobby id stays " + lobbyId_, "LobbyId");
        finishFetch();
        return;
    }
    vt::Ref<LobbyIdManager> self(this);
    client->call(FUNCTION_NAME).then([self](const vt::Task<nlohmann::json>& task) {
        LobbyIdManager* manager = self.get();
        if (task.isFaulted()) {
            FilteredLog::DebugLogByFilter("getPhData failed: " + task.error(), "LobbyId");
        } else if (task.isCanceled()) {
            FilteredLog::DebugLogByFilter("getPhData was cancelled", "LobbyId");
        } else if (const auto name = lobbyNameFrom(task.result())) {
            // If the component is gone the name is dropped, but finishFetch still runs, since the
            // screen and the event are static.
            if (manager) manager->lobbyId_ = *name;
        } else {
            FilteredLog::DebugLogByFilter("getPhData gave no lobby id", "LobbyId");
        }
        finishFetch();
    });
}
