#include "app/local_start.h"

#include <cmath>
#include <limits>

#include "match/main_manager.h"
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
    sinceRetarget_ += vt::Time::deltaTime();
    if (sinceRetarget_ >= retargetSeconds) {
        sinceRetarget_ = 0.0f;
        steer = chooseDirection(*mine);
    }
    press(steer);
}

void MatchAutopilot::onDisable() { press(vt::Vector3{0.0f}); }

vt::Vector3 MatchAutopilot::chooseDirection(const vt::GameObject& mine) const {
    const vt::Vector3 me = mine.transform().position();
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
    // Seek the nearest cloud over the sea.
    float best = std::numeric_limits<float>::max();
    vt::Vector3 cloudAt = me;
    for (vt::GameObject* cloud : vt::engine().findGameObjectsWithTag("TAG_CLOUD")) {
        const vt::Vector3 c = cloud->transform().position();
        const float d = vt::math::distance(vt::Vector3{c.x, me.y, c.z}, me) + (local_start::overLand(c) ? 30.0f : 0.0f);
        if (d < best) {
            best = d;
            cloudAt = c;
        }
    }
    if (best < std::numeric_limits<float>::max()) dir += vt::math::normalized(vt::Vector3{cloudAt.x - me.x, 0.0f, cloudAt.z - me.z});
    // Away from land close by: push out from the box's centre.
    for (vt::GameObject* land : lands) {
        auto* box = land->getComponent<vt::BoxCollider>();
        if (!box) continue;
        vt::Vector3 min, max;
        box->worldBounds(min, max);
        if (!insideXZ(me, min, max, 1.5f)) continue;
        const vt::Vector3 c = (min + max) * 0.5f;
        const vt::Vector3 half = (max - min) * 0.5f;
        // Out along the axis where the nearest edge is.
        const float dx = half.x - std::fabs(me.x - c.x);
        const float dz = half.z - std::fabs(me.z - c.z);
        if (dx < dz) dir += vt::Vector3{me.x >= c.x ? 2.0f : -2.0f, 0.0f, 0.0f};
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
