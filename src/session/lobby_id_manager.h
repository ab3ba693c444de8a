#pragma once
// The name of the one online lobby, fetched from the server function "getPhData" at start-up and after
// every sign-in. A fetch always ends with exactly one OnLobbyIdReady(true), whatever happened to it; a
// fetch that gets no usable name keeps the fallback.
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/event.h"

class LobbyIdManager : public vt::Component {
public:
    static constexpr const char* DEFAULT_FALLBACK_LOBBY_ID = "qwkelmvoti";
    static constexpr const char* FUNCTION_NAME = "getPhData";
    // A setting of the build or the command line; the lobby used when the server gives no name.
    static inline std::string fallbackLobbyId = DEFAULT_FALLBACK_LOBBY_ID;

    using LobbyIdResult = std::function<void(bool success)>;
    static inline vt::Event<bool> OnLobbyIdReady;
    // The title menu's loading screen, shown while a fetch after a sign-in runs; set by the title menu.
    static inline std::function<void(bool active)> ActiveLoadingScreen;

    const std::string& lobbyId() const { return lobbyId_; }
    void setLobbyId(std::string id) { lobbyId_ = std::move(id); }

    // Puts the fallback in place and asks the server; the answer arrives on the main thread.
    void FetchLobbyId();

protected:
    void awake() override;
    void onDestroy() override;

private:
    std::string lobbyId_;  // empty until the first fetch starts
    vt::Event<>::Id logInListener_ = 0;
};
