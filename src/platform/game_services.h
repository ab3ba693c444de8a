#pragma once
// The game services: a sign-in of their own (silent or interactive) and leaderboards. On the desktop the
// leaderboards are served by our backend, and the services are signed in while the backend is.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/event.h"
#include "platform/task.h"

namespace vt {

struct LeaderboardEntry {
    std::string uid;
    std::string displayName;
    int64_t score = 0;
    int64_t rank = 0;  // 1 is the best; ties share a rank
};

// What a sign-in came to: the local player, when the services know one, and whether it is signed in.
struct GameServicesPlayer {
    std::string uid;
    bool authenticated = false;
};
struct GameServicesAuthResult {
    std::optional<GameServicesPlayer> localPlayer;
};

class GameServices {
public:
    virtual ~GameServices() = default;
    // The sign-in status: raised on the main thread whenever a sign-in ends, with its result (none when
    // the services gave none) and the error's description (empty when none).
    Event<const std::optional<GameServicesAuthResult>&, const std::string&> authStatusChanged;

    // Completes with whether the player is now signed in to the game services; the status event follows.
    virtual Task<bool> authenticate(bool silent) = 0;
    virtual bool isAuthenticated() const = 0;
    // The board keeps each player's best; the answer is the kept entry.
    virtual Task<LeaderboardEntry> submitScore(const std::string& board, int64_t score) = 0;
    // Empty when the player has no entry on the board.
    virtual Task<std::optional<LeaderboardEntry>> loadOwnEntry(const std::string& board) = 0;
    virtual Task<std::vector<LeaderboardEntry>> loadTop(const std::string& board, int limit) = 0;
};

namespace detail {
inline std::unique_ptr<GameServices>& gameServicesSlot() {
    static std::unique_ptr<GameServices> slot;
    return slot;
}
}  // namespace detail

inline GameServices* gameServices() { return detail::gameServicesSlot().get(); }
inline void installGameServices(std::unique_ptr<GameServices> services) { detail::gameServicesSlot() = std::move(services); }
}  // namespace vt
