#pragma once
// Moderation and the one social operation that touches another player's document: the device-ban
// lookup every sign-in road waits for, banning a device, reporting a player, and blocking. The server
// takes the reporter from the caller's token and keeps these records append-only.
#include <memory>
#include <string>
#include <vector>

#include "platform/task.h"

namespace vt {

struct PlayerReport {
    std::string susId;    // the reported storm's user id or network id, as text
    std::string susName;  // its display name; empty makes the server file it under a generated id
    double windspeed = 0.0;
    double movespeed = 0.0;
    bool isRobot = false;
};

class ModerationService {
public:
    virtual ~ModerationService() = default;
    virtual Task<bool> isDeviceBanned(const std::string& deviceId) = 0;
    virtual Task<Done> banDevice(const std::string& deviceId, const std::string& susId, const std::string& susName) = 0;
    virtual Task<Done> reportPlayer(const PlayerReport& report) = 0;
    // Adds target to the caller's blocks and takes the two players out of each other's friends.
    virtual Task<Done> blockPlayer(const std::string& targetUid) = 0;
};

namespace detail {
inline std::unique_ptr<ModerationService>& moderationSlot() {
    static std::unique_ptr<ModerationService> slot;
    return slot;
}
}  // namespace detail

inline ModerationService* moderation() { return detail::moderationSlot().get(); }
inline void installModeration(std::unique_ptr<ModerationService> service) { detail::moderationSlot() = std::move(service); }
}  // namespace vt
