// World population, its periodic top-up, the bots and the boss.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/globle_declaration.h"
#include "match/main_manager.h"
#include "storm/robot_update.h"
#include "match/world_objects.h"
#include "menu/menu_net.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/ui.h"

namespace {

using vt::Vector3;

// False for a missing runner and for single player as well, so callers that should also act
// offline test the mode separately.
bool masterOfSharedSession(const vt::NetworkRunner* runner) {
    return runner && !runner->isSinglePlayer() && runner->isMasterClient();
}

// The shift moves the box, not the point, and the faces count as inside. With shiftX -5, a box
// spanning 7 to 9 in x is tested as 2 to 4.
bool boundsContain(const vt::BoxCollider& box, const Vector3& p, float shiftX) {
    Vector3 min, max;
    box.worldBounds(min, max);
    min.x += shiftX;
    max.x += shiftX;
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

void setActiveAt(const char* path, bool active) {
    if (vt::GameObject* canvas = vt::engine().findIncludingInactive("/MainCanvas"))
        if (vt::Transform* t = canvas->transform().find(path)) t->gameObject().setActive(active);
}


}  // namespace

// ---- points ----------------------------------------------------------------------------------------

Vector3 MainManager::randomMapPoint() {
    const float x = vt::Random::range(-HalfEarthWidth, HalfEarthWidth);
    const float z = vt::Random::range(-LimitEarthHeight, LimitEarthHeight);
    return Vector3{x, 0.0f, z};
}

// The point is drawn in the box's own space and then transformed, so the box's position, rotation
// and scale are all respected.
Vector3 MainManager::GetRandomPointInsideCollider(const vt::BoxCollider& box) const {
    const Vector3 s = box.size;
    const float x = vt::Random::range(-s.x / 2.0f, s.x / 2.0f);
    const float y = vt::Random::range(-s.y / 2.0f, s.y / 2.0f);
    const float z = vt::Random::range(-s.z / 2.0f, s.z / 2.0f);
    return box.transform().transformPoint(Vector3{x, y, z} + box.center);
}

// The draw starts at index 2, so the first two land boxes are never chosen. Too few boxes or an
// empty reference gives nullopt, and callers then skip that object.
std::optional<Vector3> MainManager::landPoint() const {
    if (landBC.size() < static_cast<size_t>(MIN_LAND_BOXES)) return std::nullopt;
    const vt::BoxCollider* box = landBC[static_cast<size_t>(vt::Random::range(2, static_cast<int>(landBC.size())))].get();
    if (!box) return std::nullopt;
    return GetRandomPointInsideCollider(*box);
}

// Like landPoint, but drawn from the world bounds with the earth's current x subtracted, and with
// y set by the caller. With bounds from 6 to 14 in x and the earth at 3, x falls between 3 and 11.
// z is not shifted.
std::optional<Vector3> MainManager::earthRelativeBoxPoint(float y) const {
    if (landBC.size() < static_cast<size_t>(MIN_LAND_BOXES)) return std::nullopt;
    const vt::BoxCollider* box = landBC[static_cast<size_t>(vt::Random::range(2, static_cast<int>(landBC.size())))].get();
    if (!box) return std::nullopt;
    Vector3 min, max;
    box->worldBounds(min, max);
    const Vector3 c = (min + max) * 0.5f;
    const Vector3 e = (max - min) * 0.5f;
    const float ex = earth ? earth->transform().position().x : 0.0f;
    const float x = vt::Random::range(c.x - e.x - ex, c.x + e.x - ex);
    const float z = vt::Random::range(c.z - e.z, c.z + e.z);
    return Vector3{x, y, z};
}

// ---- set-up ----------------------------------------------------------------------------------------

void MainManager::InitEnviroment() {
    // Missiles are networked objects: in a shared session only the master spawns them, or each
    // client would add its own set. Offline mode has no such master, so it is let in by the second
    // test.
    if (masterOfSharedSession(ActiveRunner.get()) || GlobleDeclaration::vorlMode == VorlMode::Offline) {
        for (int i = 0; i < MAX_MISSILE; ++i) {
            const auto at = landPoint();
            // Not awaited; a runner that cannot spawn leaves the map without missiles.
            if (at && ActiveRunner && vt::Resources::hasTemplate("pre_missile"))
                (void)ActiveRunner->spawn("pre_missile", *at, vt::math::IDENTITY, vt::SpawnOptions{.masterOwned = true});
        }
    }
    InitBoatVorl();
    for (int i = 0; i < MAX_COIN; ++i) SpawnCoin();
    // MAX_STUFF_SEA is a number of attempts here, not of objects, because points on land are
    // dropped. checkStuff makes up the shortfall later.
    for (int i = 0; i < MAX_STUFF_SEA; ++i) seaObjectAttempt(0.0f);
    for (int i = 0; i < MAX_DROP; ++i) vt::engine().instantiate(preDrop, Vector3{0.0f}, vt::math::IDENTITY);
    for (int i = 0; i < MAX_MYCLOUDS; ++i)
        vt::engine().instantiate("pre_mycloud_" + std::to_string(vt::Random::range(1, 7)), Vector3{0.0f}, vt::math::IDENTITY);
    for (int i = 0; i < MAX_CITY; ++i)
        if (const auto at = landPoint()) makeCity(*at);
}

// One attempt: a random sea point, dropped when any land box (shifted by earthShiftX) holds it.
void MainManager::seaObjectAttempt(float earthShiftX) {
    Vector3 p = randomMapPoint();
    p.y = 0.1f;
    for (const auto& box : landBC)
        if (box && boundsContain(*box, p, earthShiftX)) return;
    vt::engine().instantiate(preStuff, p, vt::math::IDENTITY);
}

void MainManager::SpawnCoin() {
    const Vector3 p = randomMapPoint();
    vt::engine().instantiate("pre_coin", Vector3{p.x, 0.3f, p.z}, vt::math::euler(-90.0f, 0.0f, 0.0f));
}

void MainManager::makeCity(const Vector3& cityPos) {
    // Drawn once per city, so all its blocks get the same kind.
    const int kind = vt::Random::range(0, 2);
    const float radius = vt::Random::range(1.0f, 2.0f);
    const int blocks = vt::Random::range(8, 12);
    for (int i = 0; i < blocks; ++i) {
        // Blocks lie within a radius of 1 to 2 around the centre. Trees further down use a fixed
        // radius of 3, so some of them stand outside the blocks.
        const vt::Vector2 u = vt::Random::insideUnitCircle();
        vt::GameObject* block = vt::engine().instantiate(
            "pre_city_block", Vector3{cityPos.x + radius * u.x, cityPos.y, cityPos.z + radius * u.y}, vt::math::IDENTITY);
        if (auto* update = block ? block->getComponent<CityBlockUpdate>() : nullptr) update->initBlock(kind);
    }
    const int trees = vt::Random::range(4, 6);
    for (int i = 0; i < trees; ++i) {
        const vt::Vector2 u = vt::Random::insideUnitCircle();
        const float angle = vt::Random::range(0.0f, 360.0f);
        vt::engine().instantiate("pre_city_tree", Vector3{cityPos.x + 3.0f * u.x, cityPos.y, cityPos.z + 3.0f * u.y},
                                 vt::math::angleAxis(angle, Vector3{0.0f, 1.0f, 0.0f}));
    }
}

// ---- bots ------------------------------------------------------------------------------------------

vt::GameObject* MainManager::CreateBotVorl() {
    // Only x and z of the random point are used; bots start at height 0.3. The new bot is recorded
    // in vorlBots, which botAfterDelay counts and DestoryAllBotVorl empties.
    const Vector3 p = randomMapPoint();
    vt::GameObject* bot = vt::engine().instantiate(preVorlRobot, Vector3{p.x, 0.3f, p.z}, vt::math::IDENTITY);
    if (!bot) {
        vt::logWarning("[MainManager] no bot template \"" + preVorlRobot + "\"");
        return nullptr;
    }
    const float winds = vt::Random::range(VORL_WINDS_MIN, 300.0f);
    const float sensitivity = vt::Random::range(5.0f, 8.0f);
    if (auto* robot = bot->getComponent<RobotUpdate>()) {
        robot->setWindSpeed(winds);
        robot->robotSensitivity = sensitivity;
        robot->robotMaxSpeedScale = 0.8f;
    }
    vorlBots.emplace_back(bot);
    return bot;
}

// Takes the best source at hand: the session's own count, then the list of active players, then 1
// for single player. Without a runner the answer is 0, which botAfterDelay treats as a reason not
// to spawn.
int MainManager::sessionPlayerCount() const {
    const vt::NetworkRunner* runner = ActiveRunner.get();
    if (!runner) return 0;
    if (const auto info = runner->sessionInfo()) return info->playerCount;
    if (const auto players = runner->activePlayers(); !players.empty()) return static_cast<int>(players.size());
    return runner->isSinglePlayer() ? 1 : 0;
}

void MainManager::InitBoatVorl() {
    vorlBots.clear();  // bots of the old list stay in the world, untracked
    ++botGeneration;   // and replacements still waiting for them are void
    switch (GlobleDeclaration::vorlMode) {
        case VorlMode::Live: {
            const auto info = ActiveRunner ? ActiveRunner->sessionInfo() : std::nullopt;
            // One bot per seat of the session, or 20 when the session info is missing or gives no
            // limit.
            MAX_ROBOT = info && info->maxPlayers > 0 ? info->maxPlayers : 20;
            break;
        }
        case VorlMode::Offline:
            MAX_ROBOT = 31;
            if (chatBox) chatBox->setActive(false);
            setActiveAt("Button_chat", false);
            if (chatButtonClose) chatButtonClose->setActive(false);
            break;
        case VorlMode::Party:
        case VorlMode::Survivor:
            MAX_ROBOT = 0;
            break;
        case VorlMode::Solo:
            MAX_ROBOT = 0;
            if (chatBox) chatBox->setActive(false);
            setActiveAt("Button_chat", false);
            if (chatButtonClose) chatButtonClose->setActive(false);
            break;
        // Other modes keep whatever MAX_ROBOT already holds.
        default:
            break;
    }
    // Runs after the switch because the mode decides the count; with MAX_ROBOT at 0 no bot is
    // made.
    for (int i = 0; i < MAX_ROBOT; ++i) CreateBotVorl();
}

void MainManager::CreateBotVorlWithDelay() {
    // No routine is started on a destroyed or inactive object.
    if (gameObject().isDestroyed() || !gameObject().activeInHierarchy()) return;
    // The current generation travels with the routine, so it can tell after its wait whether
    // InitBoatVorl has rebuilt the list in the meantime.
    startRoutine(botAfterDelay(botGeneration));
}

vt::Routine MainManager::botAfterDelay(int generation) {
    co_await vt::waitSeconds(4.0f);
    // Replacements are only for a player who is alone. A second player joining during the 4
    // seconds, or a new generation, cancels this one.
    if (generation != botGeneration || sessionPlayerCount() != 1) co_return;
    // References to destroyed bots test false but still take up entries. Without this step they
    // would count toward MAX_ROBOT below and block the replacement.
    std::erase_if(vorlBots, [](const vt::Ref<vt::GameObject>& bot) { return !bot; });
    if (static_cast<int>(vorlBots.size()) >= MAX_ROBOT) co_return;
    CreateBotVorl();
}

// The generation is left as it is, so a waiting replacement is not voided here; it is held back by
// the player count in botAfterDelay.
void MainManager::DestoryAllBotVorl() {
    for (const auto& bot : vorlBots) vt::engine().destroy(bot.get());
    vorlBots.clear();
}

void MainManager::OnOtherPlayerJoined() {
    if (GlobleDeclaration::vorlMode == VorlMode::Live || GlobleDeclaration::vorlMode == VorlMode::Offline)
        DestoryAllBotVorl();
}

void MainManager::OnOtherPlayerLeft() {
    if (GlobleDeclaration::vorlMode == VorlMode::Live || GlobleDeclaration::vorlMode == VorlMode::Offline) InitBoatVorl();
}

// ---- periodic top-up ---------------------------------------------------------------------------------

vt::Routine MainManager::checkCloud() {
    // The wait opens each pass, so the continue below still yields before the next test. It also
    // lets a client that becomes master later take over the work.
    for (;;) {
        co_await vt::waitSeconds(10.0f);
        if (!masterOfSharedSession(ActiveRunner.get())) continue;
        // Clouds are counted by tag in the scene, unlike the other top-ups, which read counters.
        const int n = static_cast<int>(vt::engine().findGameObjectsWithTag("TAG_CLOUD").size());
        for (int i = n; i < MAX_CLOUDS; ++i)
            (void)ActiveRunner->spawn("pre_cloud_" + std::to_string(vt::Random::range(1, 6)), Vector3{0.0f},
                                      vt::math::IDENTITY, vt::SpawnOptions{.masterOwned = true});
    }
}

vt::Routine MainManager::checkStuff() {
    for (;;) {
        co_await vt::waitSeconds(8.0f);
        // Zero or negative when there are enough objects, and the loop then does nothing.
        const int missing = MAX_STUFF_SEA - countObjStuff;
        // The land boxes have moved with the earth while the random points are relative to it, so
        // the boxes are shifted back. With the earth at x 5 the shift is -5.
        const float shift = earth ? -earth->transform().position().x : 0.0f;
        for (int i = 0; i < missing; ++i) seaObjectAttempt(shift);
    }
}

vt::Routine MainManager::checkDrop() {
    for (;;) {
        co_await vt::waitSeconds(15.0f);
        const int missing = MAX_DROP - countObjDrop;
        for (int i = 0; i < missing; ++i) vt::engine().instantiate(preDrop, Vector3{0.0f}, vt::math::IDENTITY);
    }
}

vt::Routine MainManager::checkMyclouds() {
    for (;;) {
        co_await vt::waitSeconds(7.0f);
        const int missing = MAX_MYCLOUDS - countObjMycloud;
        for (int i = 0; i < missing; ++i)
            vt::engine().instantiate("pre_mycloud_" + std::to_string(vt::Random::range(1, 7)), Vector3{0.0f},
                                     vt::math::IDENTITY);
    }
}

vt::Routine MainManager::checkCity() {
    for (;;) {
        co_await vt::waitSeconds(15.0f);
        // makeCity draws at least 8 blocks, so MAX_CITY * 8 is the least a full set of cities
        // holds. With MAX_CITY at 9, fewer than 72 blocks brings up to 3 new cities. At 2 or less
        // the division below would give 0 anyway.
        if (countObjCityBlock >= MAX_CITY * 8 || MAX_CITY <= 2) continue;
        for (int i = 0; i < MAX_CITY / 3; ++i)
            if (const auto at = earthRelativeBoxPoint(0.0f)) makeCity(*at);
    }
}

vt::Routine MainManager::checkMissile() {
    // A runner that exists but is not running ends the routine for good. A runner still missing
    // does not, and is tested again on each pass.
    if (ActiveRunner && !ActiveRunner->isRunning()) co_return;
    for (;;) {
        co_await vt::waitSeconds(8.0f);
        const bool acts = masterOfSharedSession(ActiveRunner.get()) || MenuNet::VorlMode == static_cast<int>(VorlMode::Offline);
        // Missing template: the failed spawns would only fill the log.
        if (!acts || !ActiveRunner || !ActiveRunner->isRunning() || !vt::Resources::hasTemplate("pre_missile")) continue;
        // MAX_MISSILE grows by 5 with each boss, so a later pass here fills the gap with extra
        // missiles. countObjMissile is kept by MissileUpdate in start and onDestroy.
        const int missing = MAX_MISSILE - countObjMissile;
        for (int i = 0; i < missing; ++i)
            if (const auto at = earthRelativeBoxPoint(-0.2f))
                (void)ActiveRunner->spawn("pre_missile", *at, vt::math::IDENTITY, vt::SpawnOptions{.masterOwned = true});
    }
}

// Single player only, and never in Solo mode. A boss comes when one storm is left in vorlList,
// tested every 10 seconds.
vt::Routine MainManager::checkBoss() {
    if (MenuNet::VorlMode == static_cast<int>(VorlMode::Solo)) co_return;
    for (;;) {
        co_await vt::waitSeconds(10.0f);
        if (!ActiveRunner || !ActiveRunner->isSinglePlayer() || isGameOver) continue;
        // Counts live references, since entries of destroyed storms may still be in the list.
        const auto storms = std::count_if(vorlList.begin(), vorlList.end(), [](const auto& s) { return bool(s); });
        if (storms != 1) continue;
        // A negative value means no boss has come yet. Successive bosses then get 10000, 15000,
        // 20000 and so on.
        if (bigBossWinds < 0.0f) bigBossWinds = 10000.0f;
        // Widens the distance at which objects such as missiles are hidden from the player. It is
        // shared by all of them and is not set back here.
        FAR_FROM_ME_DIST_VORL = 8888.0f;
        const Vector3 p = randomMapPoint();
        float bossWinds = bigBossWinds;
        // The boss is not added to vorlBots, so it does not count toward MAX_ROBOT and
        // DestoryAllBotVorl does not remove it.
        if ([[maybe_unused]] vt::GameObject* boss = vt::engine().instantiate(preVorlRobot, Vector3{p.x, 0.3f, p.z}, vt::math::IDENTITY)) {
            if (auto* robot = boss->getComponent<RobotUpdate>()) {
                robot->isBigBoss = true;
                robot->setWindSpeed(bigBossWinds);
                // Read back from the robot so that the message shows the speed it really holds.
                bossWinds = robot->windSpeed;
            }
        } else {
            vt::logWarning("[MainManager] no bot template \"" + preVorlRobot + "\" for the boss");
        }
        showTips("A boss has appeared! (" + std::to_string(static_cast<long long>(std::trunc(bossWinds))) + " MPH)", 5.0f);
        MAX_MISSILE += 5;
        bigBossWinds += 5000.0f;
    }
}
