#include "app/skill_pilot.h"

#include <cmath>
#include <limits>

#include "app/local_start.h"
#include "match/main_manager.h"
#include "match/missile_update.h"
#include "match/world_objects.h"
#include "platform/ui.h"
#include "storm/extra_attack_button.h"
#include "storm/robot_update.h"
#include "storm/symact_update.h"
#include "storm/vorl_update.h"

namespace {

// Seconds into each round and the key pressed then.
struct Press {
    float at;
    vt::Key key;
};
constexpr Press ROUND[] = {
    {1.0f, vt::Key::Alpha3},   // sprint
    {4.0f, vt::Key::Alpha1},   // three marks on the way, then the line
    {5.0f, vt::Key::Alpha1},
    {6.0f, vt::Key::Alpha1},
    {7.0f, vt::Key::Q},
    {10.0f, vt::Key::Alpha4},  // hide
    {56.0f, vt::Key::Alpha2},  // satellite view
};

vt::GameObject* nearest(const vt::Vector3& from, const std::vector<vt::GameObject*>& candidates) {
    vt::GameObject* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (vt::GameObject* o : candidates) {
        if (!o) continue;
        const float d = vt::math::distance(o->transform().position(), from);
        if (d < bestDistance) {
            bestDistance = d;
            best = o;
        }
    }
    return best;
}

// A bot's own land flag is never set, but it keeps the land it touches among its contacts.
bool touchesLand(const VorlUpdate& storm) {
    for (const auto& o : storm.objList)
        if (o && o->compareTag("TAG_LAND")) return true;
    return false;
}

// The Earth blast stays where it was made, so it is fired only with another storm this close (centre
// to centre); its trigger reaches 1.56 units from a small storm, more from a big one.
constexpr float EARTH_REACH = 1.4f;

bool stormInReach(const MainManager& manager, const VorlUpdate& mine) {
    const vt::Vector3 me = mine.transform().position();
    for (const auto& ref : manager.vorlList) {
        const VorlUpdate* other = VorlUpdate::stormOf(ref.get());
        if (other && other != &mine && !other->isGameOver &&
            vt::math::distance(other->transform().position(), me) <= EARTH_REACH)
            return true;
    }
    return false;
}

}  // namespace

void SkillPilot::tap(vt::Key key) {
    if (held_ != vt::Key::None) vt::Input::releaseKey(held_);
    vt::Input::pressKey(key);
    held_ = key;
}

void SkillPilot::update() {
    if (held_ != vt::Key::None) {
        vt::Input::releaseKey(held_);
        held_ = vt::Key::None;
    }
    MainManager* manager = MainManager::ofMainCamera();
    VorlUpdate* mine = manager && manager->mineVorl ? manager->mineVorl->getComponent<VorlUpdate>() : nullptr;
    if (!mine || manager->isGameOver) return;
    const float before = std::fmod(elapsed_, ROUND_SECONDS);
    elapsed_ += vt::Time::deltaTime();
    const float now = std::fmod(elapsed_, ROUND_SECONDS);
    for (const Press& p : ROUND)
        if ((before < p.at && now >= p.at) || (now < before && p.at <= now)) {
            tap(p.key);
            break;
        }
    if (held_ == vt::Key::None && manager->panelSym && !mine->isSkillSymact)
        if (vt::Transform* bar = manager->panelSym->transform().child(0))
            if (const auto* charge = bar->gameObject().getComponent<SymactUpdate>(); charge && charge->isFull) tap(vt::Key::F);
    if (mine->isSkillSymact && (mine->symbol.Type != SymbolType::Earth || stormInReach(*manager, *mine)))
        if (auto* extra = vt::engine().findObjectOfType<ExtraAttackButton>())
            if (auto* button = extra->getComponent<vt::Button>(); button && button->interactable) button->click();
    steer();
}

// During the symbol action toward the nearest bot (Earth: see below); between 10 and 28 s of a round,
// when strong enough to live through a blast, toward the nearest missile; from 30 s on toward the
// nearest sea object, whose breaking charges the symbol bars; otherwise the autopilot's own choice.
void SkillPilot::steer() {
    MatchAutopilot* pilot = autopilot.get();
    MainManager* manager = MainManager::ofMainCamera();
    if (!pilot || !manager || !manager->mineVorl) return;
    const vt::Vector3 me = manager->mineVorl->transform().position();
    const VorlUpdate* mine = manager->mineVorl->getComponent<VorlUpdate>();
    const float now = std::fmod(elapsed_, ROUND_SECONDS);
    vt::GameObject* target = nullptr;
    // The Earth blast works on land only: a weaker bot over land, or else the land itself to wait on.
    const bool earth = mine->isSkillSymact && mine->symbol.Type == SymbolType::Earth;
    if (mine->isSkillSymact) {
        std::vector<vt::GameObject*> bots;
        for (const auto& ref : manager->vorlBots) {
            const VorlUpdate* bot = VorlUpdate::stormOf(ref.get());
            if (bot && (!earth || (touchesLand(*bot) && bot->windSpeed < mine->windSpeed))) bots.push_back(ref.get());
        }
        target = nearest(me, bots);
    } else if (now >= 10.0f && now < 28.0f && mine->windSpeed >= SEEK_MISSILE_WIND) {
        std::vector<vt::GameObject*> missiles;
        for (MissileUpdate* m : vt::engine().findObjectsOfType<MissileUpdate>())
            if (!m->updateFinish) missiles.push_back(&m->gameObject());
        target = nearest(me, missiles);
    }
    if (!target && !mine->isSkillSymact && now >= 30.0f) {
        // Broken things charge the symbol bars.
        std::vector<vt::GameObject*> things;
        for (StuffUpdate* thing : vt::engine().findObjectsOfType<StuffUpdate>())
            if (!thing->updateFinish) things.push_back(&thing->gameObject());
        target = nearest(me, things);
    }
    if (target) pilot->seek = target->transform().position();
    else pilot->seek.reset();
    if (const bool toLand = earth && !target; toLand != landForEarth_) {
        pilot->forceLand = toLand;
        landForEarth_ = toLand;
    }
}
