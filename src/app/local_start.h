#pragma once
// Starting an Offline or Solo match without the session manager: a single-player runner, the match
// scene for the mode, and the local storm spawned the way the session manager spawns it. Also the
// autopilot that steers the local storm in headless runs.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/globle_declaration.h"
#include "platform/engine.h"
#include "platform/net.h"

namespace local_start {

constexpr const char* PLAYER_TEMPLATE = "pre_vorl";

// Spawns the player storm through the runner at one of the session manager's spawn points with the player
// as input authority and points the follow camera at it. Where the runner cannot spawn, the template is
// instantiated instead.
vt::GameObject* SpawnAndInitLocalPlayer(vt::NetworkRunner& runner, vt::PlayerRef player);

// Sets the mode, makes the single-player runner, registers the scenes and templates, loads the scene and
// spawns the local storm. False (with a message) when the scene cannot be loaded.
bool startSinglePlayerMatch(VorlMode mode, std::string* error = nullptr);

// Whether a point lies over one of the land areas (the polar strips aside), or within margin of one.
bool overLand(const vt::Vector3& p, float margin = 0.0f);

}  // namespace local_start

// Steers the local storm by the arrow keys: toward clouds and the sea, away from land and from stronger
// storms. With seekCoins set it heads for the coins it can reach (across land only with wind to spare)
// and for clouds while there is none; with forceLand set it heads for the nearest land and stays there.
class MatchAutopilot : public vt::Component {
public:
    bool forceLand = false;
    bool seekCoins = false;
    // Heads for this point instead while set (the skill pilot uses it).
    std::optional<vt::Vector3> seek;
    float retargetSeconds = 0.5f;
    vt::Vector3 steer{0.0f};  // the last direction chosen

protected:
    void update() override;
    void onDisable() override;

private:
    vt::Vector3 chooseDirection(const vt::GameObject& mine);
    void press(const vt::Vector3& dir);
    // A coin or cloud the storm made no way towards for a while (held between a pull and a push it cannot
    // see) is passed over for a time.
    void noteProgress(const vt::Vector3& me);
    std::vector<vt::Vector3> notAvoided(std::vector<vt::Vector3> points) const;
    static constexpr float PROGRESS = 2.0f, STUCK_SECONDS = 5.0f, AVOID_SECONDS = 30.0f;
    std::optional<vt::Vector3> target_;  // what the storm heads for, when it is a coin or a cloud
    std::vector<std::pair<vt::Vector3, float>> avoided_;  // where, and until when (game time)
    vt::Vector3 progressFrom_{0.0f};
    float stillFor_ = 0.0f;
    float sinceRetarget_ = 1e9f;
    bool held_[4] = {false, false, false, false};
};
