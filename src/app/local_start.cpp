#include "app/local_start.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "match/main_manager.h"
#include "match/world_objects.h"
#include "storm/vorl_update.h"
#include "menu/menu_net.h"
#include "platform/log.h"
#include "scenes/match_scene.h"
#include "session/session_networking.h"
#include "storm/camera_follow.h"

namespace local_start {

vt::GameObject* SpawnAndInitLocalPlayer(vt::NetworkRunner& runner, vt::PlayerRef player) {
    const vt::Vector3 at = SessionNetworking::GetRandomPosition();
    vt::GameObject* storm = nullptr;
    if (vt::NetworkObject* spawned = runner.spawn(PLAYER_TEMPLATE, at, vt::math::IDENTITY, vt::SpawnOptions{.inputAuthority = player}))
        storm = &spawned->gameObject();
    if (!storm) {
        vt::logWarning("[LocalStart] the runner cannot spawn; the player storm is made locally");
        storm = vt::engine().instantiate(PLAYER_TEMPLATE, at, vt::math::IDENTITY);
    }
    if (!storm) {
        vt::logError(std::string("[LocalStart] no player storm template \"") + PLAYER_TEMPLATE + "\"");
        return nullptr;
    }
    if (vt::Camera* camera = vt::engine().mainCamera())
        if (auto* follow = camera->gameObject().getComponent<CameraFollow>()) follow->MyVorl = storm;
    return storm;
}

bool startSinglePlayerMatch(VorlMode mode, std::string* error) {
    GlobleDeclaration::vorlMode = mode;
    MenuNet::VorlMode = static_cast<int>(mode);
    auto runner = std::make_shared<vt::SinglePlayerRunner>();
    MainManager::ActiveRunner = runner;
    scenes::registerMatchScene(vt::engine());
    const char* name = scenes::matchSceneNameFor(mode);
    if (!vt::engine().loadSceneNow(name)) {
        if (error) *error = std::string("no scene named ") + name;
        return false;
    }
    SpawnAndInitLocalPlayer(*runner, runner->localPlayer());
    return true;
}

}  // namespace local_start

// ---- autopilot -------------------------------------------------------------------------------------

namespace {

constexpr vt::Key KEYS[4] = {vt::Key::UpArrow, vt::Key::DownArrow, vt::Key::LeftArrow, vt::Key::RightArrow};

bool insideXZ(const vt::Vector3& p, const vt::Vector3& min, const vt::Vector3& max, float margin) {
    return p.x >= min.x - margin && p.x <= max.x + margin && p.z >= min.z - margin && p.z <= max.z + margin;
}

struct Box {
    vt::Vector3 min, max;
};

// The land boxes' bounds, polar strips included, read once for the many points tested against them.
std::vector<Box> boundsOf(const std::vector<vt::GameObject*>& lands) {
    std::vector<Box> boxes;
    for (vt::GameObject* land : lands)
        if (auto* box = land->getComponent<vt::BoxCollider>()) {
            Box b;
            box->worldBounds(b.min, b.max);
            boxes.push_back(b);
        }
    return boxes;
}

// Over a land box, polar strips included: a cloud there is out of reach too.
bool overLand(const vt::Vector3& p, const std::vector<Box>& lands) {
    return std::any_of(lands.begin(), lands.end(), [&](const Box& b) { return insideXZ(p, b.min, b.max, 0.0f); });
}

// How far the straight way there runs over land, polar strips included, in world units; both ends count.
float landAlong(const vt::Vector3& from, const vt::Vector3& to, const std::vector<Box>& lands) {
    constexpr float STEP = 0.5f;
    const vt::Vector3 way{to.x - from.x, 0.0f, to.z - from.z};
    const int samples = std::max(1, static_cast<int>(vt::math::magnitude(way) / STEP));
    float over = 0.0f;
    for (int i = 0; i <= samples; ++i)
        if (overLand(from + way * (static_cast<float>(i) / static_cast<float>(samples)), lands)) over += STEP;
    return over;
}

// The nearest of `points` the storm can reach with wind to spare: land on the way shrinks it (reckoned here
// at a mile an hour per unit, more for a big storm, keeping 40 mph over the minimum), so a small storm
// takes only ways over the sea. Nearest first: the way over land is dear to reckon, and costs at least the
// distance.
std::optional<vt::Vector3> nearestReachable(const vt::Vector3& me, float wind, const std::vector<Box>& lands,
                                            std::vector<vt::Vector3> points) {
    const auto distance = [&](const vt::Vector3& at) { return vt::math::distance(vt::Vector3{at.x, me.y, at.z}, me); };
    std::sort(points.begin(), points.end(), [&](const vt::Vector3& a, const vt::Vector3& b) { return distance(a) < distance(b); });
    const float landPerUnit = std::max(wind / 100.0f, 1.0f);
    float best = std::numeric_limits<float>::max();
    std::optional<vt::Vector3> found;
    for (const vt::Vector3& at : points) {
        if (distance(at) >= best) break;
        // The storm stops at the map's north and south edges.
        if (std::fabs(at.z) > MainManager::LimitEarthHeight - 0.5f) continue;
        const float land = landAlong(me, at, lands);
        if (land > 0.0f && land * landPerUnit >= wind - 40.0f) continue;
        const float cost = distance(at) + 3.0f * land;
        if (cost < best) {
            best = cost;
            found = at;
        }
    }
    return found;
}

std::vector<vt::Vector3> coinsLeft() {
    std::vector<vt::Vector3> points;
    for (const CoinUpdate* coin : vt::engine().findObjectsOfType<CoinUpdate>())
        if (!coin->pickedUp) points.push_back(coin->transform().position());
    return points;
}

std::vector<vt::Vector3> clouds() {
    std::vector<vt::Vector3> points;
    for (vt::GameObject* cloud : vt::engine().findGameObjectsWithTag("TAG_CLOUD")) points.push_back(cloud->transform().position());
    return points;
}

}  // namespace

bool local_start::overLand(const vt::Vector3& p, float margin) {
    for (vt::GameObject* land : vt::engine().findGameObjectsWithTag("TAG_LAND"))
        if (auto* box = land->getComponent<vt::BoxCollider>(); box && land->transform().siblingIndex() >= 2) {
            vt::Vector3 min, max;
            box->worldBounds(min, max);
            if (insideXZ(p, min, max, margin)) return true;
        }
    return false;
}

void MatchAutopilot::update() {
    MainManager* manager = MainManager::ofMainCamera();
    vt::GameObject* mine = manager ? manager->mineVorl.get() : nullptr;
    if (!mine || manager->isGameOver) {
        press(vt::Vector3{0.0f});
        return;
    }
    noteProgress(mine->transform().position());
    sinceRetarget_ += vt::Time::deltaTime();
    // A coin is small: heading for one is corrected every frame, or the storm circles it.
    if (sinceRetarget_ >= retargetSeconds || seekCoins) {
        sinceRetarget_ = 0.0f;
        steer = chooseDirection(*mine);
    }
    press(steer);
}

void MatchAutopilot::onDisable() { press(vt::Vector3{0.0f}); }

void MatchAutopilot::noteProgress(const vt::Vector3& me) {
    const float now = vt::Time::time();
    std::erase_if(avoided_, [&](const auto& a) { return a.second <= now; });
    if (!target_ || vt::math::distance(me, progressFrom_) > PROGRESS) {
        progressFrom_ = me;
        stillFor_ = 0.0f;
        return;
    }
    stillFor_ += vt::Time::deltaTime();
    if (stillFor_ < STUCK_SECONDS) return;
    avoided_.emplace_back(*target_, now + AVOID_SECONDS);
    progressFrom_ = me;
    stillFor_ = 0.0f;
}

std::vector<vt::Vector3> MatchAutopilot::notAvoided(std::vector<vt::Vector3> points) const {
    std::erase_if(points, [&](const vt::Vector3& p) {
        return std::any_of(avoided_.begin(), avoided_.end(), [&](const auto& a) { return vt::math::distance(p, a.first) < 1.0f; });
    });
    return points;
}

vt::Vector3 MatchAutopilot::chooseDirection(const vt::GameObject& mine) {
    const vt::Vector3 me = mine.transform().position();
    target_.reset();
    if (seek) {
        const vt::Vector3 to{seek->x - me.x, 0.0f, seek->z - me.z};
        return vt::math::magnitude(to) < 0.2f ? vt::Vector3{0.0f} : vt::math::normalized(to);
    }
    const auto lands = vt::engine().findGameObjectsWithTag("TAG_LAND");
    if (forceLand) {
        // The centre of the nearest land box that is not a polar strip.
        float best = std::numeric_limits<float>::max();
        vt::Vector3 target = me;
        for (vt::GameObject* land : lands) {
            auto* box = land->getComponent<vt::BoxCollider>();
            if (!box || land->transform().siblingIndex() < 2) continue;
            vt::Vector3 min, max;
            box->worldBounds(min, max);
            const vt::Vector3 c = (min + max) * 0.5f;
            const float d = vt::math::distance(vt::Vector3{c.x, me.y, c.z}, me);
            if (d < best) {
                best = d;
                target = c;
            }
        }
        const vt::Vector3 to{target.x - me.x, 0.0f, target.z - me.z};
        return vt::math::magnitude(to) < 1.0f ? vt::Vector3{0.0f} : vt::math::normalized(to);
    }

    const VorlUpdate* myStorm = VorlUpdate::stormOf(&mine);
    const float myWind = myStorm ? myStorm->windSpeed : 0.0f;
    vt::Vector3 dir{0.0f};
    const std::vector<Box> landBounds = boundsOf(lands);
    const auto straightTo = [&](const vt::Vector3& at) { return vt::math::normalized(vt::Vector3{at.x - me.x, 0.0f, at.z - me.z}); };
    // Seeking coins: straight for the nearest one in reach, over land if the wind allows.
    if (seekCoins)
        if ((target_ = nearestReachable(me, myWind, landBounds, notAvoided(coinsLeft())))) return straightTo(*target_);
    // Seek the nearest cloud in reach the same way. One beyond land the storm cannot cross held it at the
    // shore for good, pulled in by the cloud and pushed out by the land.
    const std::vector<vt::Vector3> cloudsNow = notAvoided(clouds());
    std::optional<vt::Vector3>& cloudAt = target_;
    cloudAt = nearestReachable(me, myWind, landBounds, cloudsNow);
    if (!cloudAt) {
        float best = std::numeric_limits<float>::max();
        for (const vt::Vector3& c : cloudsNow) {
            const float d = vt::math::distance(vt::Vector3{c.x, me.y, c.z}, me) + (overLand(c, landBounds) ? 30.0f : 0.0f);
            if (d < best) {
                best = d;
                cloudAt = c;
            }
        }
    }
    if (cloudAt) dir += straightTo(*cloudAt);
    // Away from land close by: push out from the box's centre.
    for (vt::GameObject* land : lands) {
        auto* box = land->getComponent<vt::BoxCollider>();
        if (!box) continue;
        vt::Vector3 min, max;
        box->worldBounds(min, max);
        if (!insideXZ(me, min, max, 1.5f)) continue;
        const vt::Vector3 c = (min + max) * 0.5f;
        const vt::Vector3 half = (max - min) * 0.5f;
        // Out along the axis where the nearest edge is; off a polar strip always toward the middle, since
        // its other edge is the end of the map.
        const float dx = half.x - std::fabs(me.x - c.x);
        const float dz = half.z - std::fabs(me.z - c.z);
        const bool polar = std::fabs(c.z) + half.z >= MainManager::LimitEarthHeight - 0.01f;
        if (polar) dir += vt::Vector3{0.0f, 0.0f, c.z < 0.0f ? 2.0f : -2.0f};
        else if (dx < dz) dir += vt::Vector3{me.x >= c.x ? 2.0f : -2.0f, 0.0f, 0.0f};
        else dir += vt::Vector3{0.0f, 0.0f, me.z >= c.z ? 2.0f : -2.0f};
    }
    // Away from stronger storms near by.
    if (MainManager* manager = MainManager::ofMainCamera())
        for (const auto& entry : manager->vorlList) {
            const vt::GameObject* other = entry.get();
            const VorlUpdate* storm = VorlUpdate::stormOf(other);
            if (!storm || other == &mine || storm->windSpeed <= myWind) continue;
            const vt::Vector3 away{me.x - other->transform().position().x, 0.0f, me.z - other->transform().position().z};
            const float d = vt::math::magnitude(away);
            if (d < 8.0f && d > 0.0f) dir += vt::math::normalized(away) * (3.0f * (8.0f - d) / 8.0f);
        }
    return vt::math::normalized(dir);
}

void MatchAutopilot::press(const vt::Vector3& dir) {
    const bool want[4] = {dir.z > 0.38f, dir.z < -0.38f, dir.x < -0.38f, dir.x > 0.38f};
    for (int i = 0; i < 4; ++i) {
        if (want[i] == held_[i]) continue;
        if (want[i]) vt::Input::pressKey(KEYS[i]);
        else vt::Input::releaseKey(KEYS[i]);
        held_[i] = want[i];
    }
}
