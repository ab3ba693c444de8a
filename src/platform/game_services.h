#pragma once
// The game services: a sign-in of their own (silent or interactive) and leaderboards. On the desktop the
// leaderboards are served by our backend and signing in succeeds for any account that is not a guest.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/task.h"

namespace vt {

struct LeaderboardEntry {
    std::string uid;
    std::string displayName;
    int64_t score = 0;
    int64_t rank = 0;  // 1 is the best; ties share a rank
};

class GameServices {
public:
    virtual ~GameServices() = default;
    // Completes with whether the player is now signed in to the game services.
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
