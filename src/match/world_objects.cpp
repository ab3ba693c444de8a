// Shared conventions of the world objects, the destructible scenery and the display components.
#include "match/world_objects.h"

#include <algorithm>
#include <cmath>

#include "common/audio_fx.h"
#include "match/hud_widgets.h"
#include "match/main_manager.h"
#include "storm/vorl_update.h"
#include "platform/random.h"
#include "platform/render.h"

namespace {

using vt::math::hsvToRgb;

void setColliderEnabled(vt::GameObject& object, bool on) {
    if (auto* collider = object.getComponent<vt::Collider>()) collider->setEnabled(on);
}

}  // namespace

// ---- shared conventions ----------------------------------------------------------------------------------

MainManager* WorldObject::manager() const { return mainManager.get(); }

// There may be no manager, so users of manager() test it for null.
void WorldObject::takeMainManager() { mainManager = MainManager::ofMainCamera(); }

// Negative x belongs to the west copy, zero and above to the east one. The parent changes without
// converting the position, so the old local values now count from the copy.
void ground::joinCopy(vt::Transform& t, const MainManager* m, float x) {
    if (!m) return;
    vt::GameObject* copy = x < 0.0f ? m->earthWest.get() : m->earthEast.get();
    if (copy) t.setParent(&copy->transform(), false);
}

// An object beyond one edge is put exactly on the opposite one. Because the test is strict it
// stays there: with a half width of 10, x = 10.3 becomes -10, which is not beyond the limit at the
// next call.
void ground::wrapAtEdges(vt::Transform& t) {
    vt::Vector3 p = t.localPosition();
    const float z = p.z;
    if (std::fabs(p.x) > MainManager::HalfEarthWidth) p.x = p.x > 0.0f ? -MainManager::HalfEarthWidth : MainManager::HalfEarthWidth;
    if (std::fabs(z) > MainManager::LimitEarthHeight) p.z = z > 0.0f ? -MainManager::LimitEarthHeight : MainManager::LimitEarthHeight;
    t.setLocalPosition(p);
}

// initPosX holds the side the object was last assigned to, so the parent changes only when x
// crosses zero. From initPosX -0.2 to x 0.1 it moves to the east copy and initPosX becomes 0.1.
void ground::changeCopy(vt::Transform& t, const MainManager* m, float& initPosX) {
    if (!m) return;
    const float x = t.localPosition().x;
    vt::GameObject* target = nullptr;
    if (initPosX < 0.0f && x >= 0.0f) target = m->earthEast.get();
    else if (initPosX >= 0.0f && x < 0.0f) target = m->earthWest.get();
    // If the copy is missing, initPosX keeps its old sign and the next call tries again.
    if (!target) return;
    t.setParent(&target->transform(), false);
    initPosX = x;
}

void WorldObject::joinGroundCopy(float x) { ground::joinCopy(transform(), manager(), x); }

void WorldObject::wrapAtEdges() { ground::wrapAtEdges(transform()); }

void WorldObject::changeGroundCopy() { ground::changeCopy(transform(), manager(), initPosX); }

void WorldObject::hideByDistance(float viewDistance) {
    MainManager* m = manager();
    // Without an own storm there is nothing to measure from, and the object keeps its present
    // state.
    if (!m || !m->mineVorl) return;
    const float d = vt::math::distance(transform().position(), m->mineVorl->transform().position());
    // isFarFromMe remembers the last choice, so setShown runs only when the limit is crossed and
    // not on every call.
    if (d > viewDistance && !isFarFromMe) {
        setShown(false);
        isFarFromMe = true;
    } else if (d <= viewDistance && isFarFromMe) {
        setShown(true);
        isFarFromMe = false;
    }
}

// ---- touch lists -------------------------------------------------------------------------------------

void TouchList::enter(vt::Collider& other) {
    // Entries are not checked for duplicates: a storm entering with two colliders is listed twice,
    // and exit takes off one entry at a time, so it stays listed until both have left.
    if (other.gameObject().compareTag("TAG_VORL")) entries.emplace_back(&other.gameObject());
}

void TouchList::exit(vt::Collider& other) {
    if (!other.gameObject().compareTag("TAG_VORL")) return;
    const vt::Ref<vt::GameObject> storm(&other.gameObject());
    const auto it = std::find(entries.begin(), entries.end(), storm);
    if (it != entries.end()) entries.erase(it);
}

void TouchList::dropMissing() {
    // A Ref whose object is gone tests as false.
    std::erase_if(entries, [](const vt::Ref<vt::GameObject>& s) { return !s; });
}

// ---- destructibles -----------------------------------------------------------------------------------

float Destructible::farDistance() { return MainManager::FAR_FROM_ME_DIST_STUFF; }

// Once broken, the object no longer changes its list, in either direction.
void Destructible::onTriggerEnter(vt::Collider& other) {
    if (!updateFinish) vorlList.enter(other);
}

void Destructible::onTriggerExit(vt::Collider& other) {
    if (!updateFinish) vorlList.exit(other);
}

void Destructible::update() {
    if (updateFinish) return;
    // A hidden object neither wears nor breaks unless its class asks for it.
    if (isFarFromMe && !wearsWhileHidden()) return;
    // Life is tested before wear, so the break comes in the update after the one that used it up,
    // and the storms ranked are those in the list by then.
    if (stuffLife <= 0.0f) {
        breakApart();
        // Set here too, so the break runs once even for a breakApart that does not set it.
        updateFinish = true;
        return;
    }
    auto& entries = vorlList.entries;
    for (size_t i = 0; i < entries.size();) {
        const VorlUpdate* storm = VorlUpdate::stormOf(entries[i].get());
        if (!storm) {
            // No step forward after erasing, since the next entry has moved into slot i.
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Wear is taken once per list entry and update and is not scaled by time, so two storms
        // wear the object at their summed rate.
        stuffLife -= wearBy(storm->windSpeed, storm->vorlProperty.get());
        ++i;
    }
}

// Plays the crash, hides the mesh and credits the points. It does not destroy the object, which
// must outlive the particles; the caller does that after a delay.
void Destructible::breakWithPoints(int points) {
    updateFinish = true;
    if (auto* particles = gameObject().getComponentInChildren<vt::ParticleSystem>(true)) {
        particles->color = crashColor;
        // Equal bounds give the particles one colour instead of a random mix.
        particles->startColorMin = particles->startColorMax = crashColor;
        particles->play();
    }
    if (auto* mesh = getComponent<vt::MeshRenderer>()) mesh->setEnabled(false);
    MainManager* m = manager();
    auto& entries = vorlList.entries;
    if (!m || entries.empty()) return;
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return MainManager::vorlComparerClass(a, b) < 0; });
    // Points, power, sound and label come only if the local player's storm ranks first; another
    // storm in front, or a missing one, ends it here.
    if (!entries.front() || entries.front() != m->mineVorl) return;
    if (!AudioFX::soundMuted) {
        if (vt::Random::range(0, 2) != 0) AudioFX::stuffBrokenB();
        else AudioFX::stuffBroken();
    }
    m->addScore(points);
    m->heapPower(1.0f);
    // Named: GCC 12 at -O3 warns falsely (-Wrestrict) on "+" + a temporary string.
    const std::string amount = std::to_string(points);
    m->spawnLabel(transform().position(), "+" + amount, crashColor);
}

// City block.
void CityBlockUpdate::awake() {
    const float x = vt::Random::range(0.06f, 0.2f);
    const float z = vt::Random::range(0.06f, 0.2f);
    randomScale = vt::Vector3{x, 1.0f, z};
    crashColor = vt::Color{0.5f, 0.5f, 0.5f, 1.0f};
    // A larger footprint lasts longer: 0.15 by 0.11 gives 100 * 1.26 = 126.
    stuffLife = 100.0f * (1.0f + randomScale.x + randomScale.z);
}

void CityBlockUpdate::initBlock(int cityMC) {
    std::string material = cityMC == 0 ? "Materials/mat_city_0" : "Materials/mat_city_00";
    const int n = vt::Random::range(0, 16);
    // Numbers 1 to 5 replace the default material; any other draw keeps the one chosen by cityMC.
    if (n >= 1 && n <= 5) material = "Materials/mat_city_" + std::to_string(n);
    const vt::Material look = vt::Materials::get(material);
    if (auto* mesh = getComponent<vt::MeshRenderer>()) vt::setMaterial(*mesh, look);
    // The debris takes the colour of the wall it comes from.
    crashColor = look.color;
}

void CityBlockUpdate::start() {
    isFarFromMe = false;
    takeMainManager();
    // Read before joining a copy, because the new parent can shift the world position that decides
    // the side.
    initPosX = transform().position().x;
    joinGroundCopy(initPosX);
    transform().setLocalScale(randomScale);
    vt::Vector3 p = transform().position();
    // Sinking blocks to different depths gives them different heights above the ground, although
    // they share a y scale of 1.
    p.y = vt::Random::range(-0.4f, -0.16f);
    transform().setPosition(p);
    // The building stands on the ground: only the part above it is drawn, up to the block's top.
    if (auto* mesh = getComponent<vt::MeshRenderer>(); mesh && randomScale.y > 0.0f) {
        // Ground level is converted into the mesh's own units. With p.y -0.3, scale 1 and a mesh
        // of height 1 centred on 0, top is 0.5 and ground 0.3, so a part 0.2 high centred on 0.4
        // is drawn.
        const float top = mesh->center.y + mesh->size.y * 0.5f, ground = -p.y / randomScale.y;
        if (top > ground) mesh->setMesh(mesh->mesh, vt::Vector3{mesh->size.x, top - ground, mesh->size.z},
                                        vt::Vector3{mesh->center.x, 0.5f * (top + ground), mesh->center.z});
    }
    if (MainManager* m = manager()) ++m->countObjCityBlock;
}

// Points follow the footprint and are cut to a whole number: (0.15 + 0.11) * 120 = 31.2 gives 31.
int CityBlockUpdate::points() const { return static_cast<int>((randomScale.x + randomScale.z) * 120.0f); }

// Wind 80 with property.z 0 takes 0.1 per update, and property.z 1 doubles that; a life of 126
// then lasts about 1260 or 630 updates.
float CityBlockUpdate::wearBy(float windSpeed, const vt::Vector3& property) const {
    return windSpeed / 800.0f * (property.z + 1.0f);
}

void CityBlockUpdate::breakApart() {
    breakWithPoints(points());
    // The count falls at the break, not a second later when the object goes.
    if (MainManager* m = manager()) --m->countObjCityBlock;
    // self is a parameter and not a capture: parameters are copied into the coroutine's frame,
    // while captures would vanish with the temporary lambda before the wait ends.
    startRoutine([](CityBlockUpdate* self) -> vt::Routine {
        co_await vt::waitSeconds(1.0f);
        vt::engine().destroy(&self->gameObject());
    }(this));
}

void CityBlockUpdate::setShown(bool shown) {
    if (auto* mesh = getComponent<vt::MeshRenderer>()) mesh->setEnabled(shown);
    setColliderEnabled(gameObject(), shown);
}

// Tree.
void CityTreeUpdate::awake() {
    const float r = vt::Random::range(0.01f, 0.02f);
    // The height is five times the width: r = 0.016 gives 0.08.
    randomScale = vt::Vector3{r, r / 0.2f, r};
    stuffLife = 100.0f * (1.0f + 2.0f * r);
}

void CityTreeUpdate::start() {
    isFarFromMe = false;
    takeMainManager();
    vt::Transform* first = transform().child(0);
    if (auto* mesh = first ? first->gameObject().getComponent<vt::MeshRenderer>() : nullptr)
        vt::setMaterial(*mesh, vt::Materials::get(vt::Random::range(0, 2) != 0 ? "Materials/mattree2" : "Materials/mattree1"));
    initPosX = transform().position().x;
    joinGroundCopy(initPosX);
    transform().setLocalScale(randomScale);
    vt::Vector3 p = transform().position();
    // Lifted by half its height scale so that it rises from the ground: 0.08 puts it at 0.04.
    p.y = randomScale.y / 2.0f;
    transform().setPosition(p);
}

// Half the divisor of a city block, so the same wind wears a tree twice as fast.
float CityTreeUpdate::wearBy(float windSpeed, const vt::Vector3& property) const {
    return windSpeed / 400.0f * (property.z + 1.0f);
}

// A tree goes at once, with no points, sound or particles, so it needs no delayed removal.
void CityTreeUpdate::breakApart() {
    updateFinish = true;
    vt::engine().destroy(&gameObject());
}

void CityTreeUpdate::setShown(bool shown) {
    if (auto* mesh = getComponent<vt::MeshRenderer>()) mesh->setEnabled(shown);
    if (vt::Transform* first = transform().child(0))
        if (auto* mesh = first->gameObject().getComponent<vt::MeshRenderer>()) mesh->setEnabled(shown);
    setColliderEnabled(gameObject(), shown);
}

// Sea object.
float StuffUpdate::drawScale(int no) {
    // The scale sets more than the look, since life and points are multiplied by it: 0.56 is worth
    // 67 points.
    if (no == 204 || no == 212 || no == 215 || no == 216) return vt::Random::range(0.1f, 0.2f);
    if (no == 209) return 0.56f;
    return vt::Random::range(0.2f, 0.5f);
}

vt::Color StuffUpdate::crashColorOf(int no) {
    switch (no) {
        case 204: return hsvToRgb(8, 0.65f, 0.81f);
        case 205: case 206: return hsvToRgb(29, 0.45f, 0.75f);
        case 209: case 210: case 211: return hsvToRgb(60, 0.03f, 0.44f);
        case 212: return hsvToRgb(24, 0.73f, 0.94f);
        case 213: return hsvToRgb(87, 0.85f, 0.45f);
        case 214: return hsvToRgb(100, 0.53f, 0.52f);
        case 215: return hsvToRgb(8, 0.82f, 0.94f);
        case 216: return hsvToRgb(190, 0.65f, 0.85f);
        default: return hsvToRgb(218, 0.04f, 0.77f);  // 200..203, 207, 208
    }
}

void StuffUpdate::awake() {
    if (auto* mesh = getComponent<vt::MeshRenderer>()) mesh->sortingLayer = "Stuff";
    crashColor = vt::Color{0.5f, 0.5f, 0.5f, 1.0f};
    // The number comes first because the scale depends on it.
    stuffNO = vt::Random::range(200, 217);
    randScale = drawScale(stuffNO);
}

void StuffUpdate::start() {
    updateFinish = false;
    isFarFromMe = false;
    takeMainManager();
    if (auto* mesh = getComponent<vt::MeshRenderer>()) mesh->texture = "stuff/stuff_" + std::to_string(stuffNO);
    // Multiplied in place, so this may run only once per object: a life of 100 at scale 0.3
    // becomes 30, and a second run would make it 9.
    stuffLife *= randScale;
    crashColor = crashColorOf(stuffNO);
    transform().setLocalScale(vt::Vector3{randScale, 0.2f, randScale});
    transform().setLocalRotation(vt::math::angleAxis(static_cast<float>(vt::Random::range(0, 360)), vt::Vector3{0, 1, 0}));
    initPosX = transform().position().x;
    joinGroundCopy(initPosX);
    if (MainManager* m = manager()) ++m->countObjStuff;
}

void StuffUpdate::onDestroy() {
    // Balances the increment in start. Unlike a city block, a broken object stays counted until it
    // is destroyed.
    if (MainManager* m = manager()) --m->countObjStuff;
}

int StuffUpdate::points() const { return static_cast<int>(randScale * 120.0f); }

float StuffUpdate::wearBy(float windSpeed, const vt::Vector3& /*property*/) const {
    const auto& runner = MainManager::ActiveRunner;
    // Without a running network runner the object does not wear at all; with one, wind 60 takes
    // 0.2 per update whatever the storm's property.
    return runner && runner->isRunning() ? windSpeed / 300.0f : 0.0f;
}

void StuffUpdate::breakApart() {
    breakWithPoints(points());
    // As with the city block, self is passed in so that it survives the wait.
    startRoutine([](StuffUpdate* self) -> vt::Routine {
        co_await vt::waitSeconds(2.0f);
        vt::engine().destroy(&self->gameObject());
    }(this));
}

void StuffUpdate::setShown(bool shown) {
    if (auto* mesh = getComponent<vt::MeshRenderer>()) mesh->setEnabled(shown);
    setColliderEnabled(gameObject(), shown);
}

// ---- display components ------------------------------------------------------------------------------

void EarthUpdate::start() {
    if (auto* renderer = getComponent<vt::Renderer>()) renderer->sortingLayer = "Earth";
}

void WaveUpdate::start() {
    if (auto* renderer = getComponent<vt::Renderer>()) renderer->sortingLayer = "Wave";
}

void PrewarmParticle::awake() { system_ = getComponent<vt::ParticleSystem>(); }

void PrewarmParticle::start() {
    vt::ParticleSystem* system = system_.get();
    if (!system) return;
    // Runs the system ahead first, so it is already filled when it starts to play; the speed scale
    // is set afterwards.
    system->simulate(secondsToWarm);
    system->play();
    system->simulationSpeed = simulationSpeedScale;
}

// Copies x to the other axes in lateUpdate, after scale changes made in update: (0.3, 1, 2)
// becomes 0.3 throughout.
void ScaleEven::lateUpdate() {
    const float x = transform().localScale().x;
    transform().setLocalScale(vt::Vector3{x});
}

void CopyParentsScale::update() {
    // The parent's scale still applies on top, so a parent at 0.5 leaves this object at 0.25
    // overall.
    if (vt::Transform* parent = transform().parent()) transform().setLocalScale(vt::Vector3{parent->localScale().x});
}
