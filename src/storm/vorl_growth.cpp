// Wind speed, growth and fights of the own storm: everything that changes its wind goes through
// addWindSpeed, which keeps the caps, ends the storm at 25 mph and fits its size.
#include <algorithm>
#include <cmath>

#include "common/audio_fx.h"
#include "common/filtered_log.h"
#include "common/localization_manager.h"
#include "match/main_manager.h"
#include "menu/tutorials.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "storm/robot_update.h"
#include "storm/storm_internal.h"
#include "storm/vorl_update.h"

using namespace vt;
using namespace storm_internal;

namespace {

// Multiplier on cloud growth and on fight damage, 1 without the symbol skill. isOnLand is set
// inside contactLoop, so contacts visited before the land entry still see the previous frame's
// value.
float damageFactor(const VorlUpdate& s) {
    if (!s.isSkillSymact) return 1.0f;
    return s.symbol.StormDamage * (s.isOnLand ? s.symbol.StormDamageWhileOverLand : 1.0f);
}

float resistance(const VorlUpdate& s) { return s.isSkillSymact ? s.symbol.DamageResistance : 0.0f; }

// Product of two properties that the setters here cap at 1: y 0.5 and z 0.8 give 0.4. Both sides
// of a fight compare this figure.
float fightPower(const VorlUpdate& s) {
    const Vector3 p = s.vorlProperty.get();
    return p.y * p.z;
}

// Falls back to the key itself when there is no localization manager, so callers always get some
// text.
std::string localized(const std::string& key) {
    const LocalizationManager* texts = LocalizationManager::instance();
    return texts ? texts->GetLocalizedValue(key) : key;
}

}  // namespace

// Two straight lines that meet at VORL_WINDS_OVER: there d is 1 in the first and 0 in the second,
// and both give the OVER values, so size and speeds don't jump. The input is not clamped, so a
// speed under VORL_WINDS_MIN extends the first line with a negative d.
VorlUpdate::SizeFit VorlUpdate::sizeCurve(float w) {
    if (w <= VORL_WINDS_OVER) {
        const float d = (w - VORL_WINDS_MIN) / (VORL_WINDS_OVER - VORL_WINDS_MIN);
        return {VORL_MIN_SIZE + d * (VORL_OVER_SIZE - VORL_MIN_SIZE), VORL_MAX_RSPEED - d * (VORL_MAX_RSPEED - VORL_OVER_RSPEED),
                VORL_MAX_MSPEED - d * (VORL_MAX_MSPEED - VORL_OVER_MSPEED)};
    }
    const float d = (w - VORL_WINDS_OVER) / (VORL_WINDS_MAX - VORL_WINDS_OVER);
    return {VORL_OVER_SIZE + d * (VORL_MAX_SIZE - VORL_OVER_SIZE), VORL_OVER_RSPEED - d * (VORL_OVER_RSPEED - VORL_MIN_RSPEED),
            VORL_OVER_MSPEED - d * (VORL_OVER_MSPEED - VORL_MIN_MSPEED)};
}

// With applyScale false only the stored scale and the two speeds change and the transform is left
// alone; setWindSpeed uses this for storms that are not its own.
void VorlUpdate::fitSize(float w, bool applyScale) {
    const SizeFit f = sizeCurve(w);
    netScaleX = f.scale;
    rotateSpeed = f.rotateSpeed;
    moveSpeed = f.moveSpeed;
    if (applyScale) transform().setLocalScale(Vector3{f.scale, 1.0f, f.scale});
}

// Works only for the owner, before game over and with the HUD in place. The colour timer advances
// even for a zero change, but the colour and the wind need a real one.
void VorlUpdate::addWindSpeed(float value) {
    if (!isOwner() || isGameOver || !mphText || !indcImage) return;
    timeCountHUDTip += Time::deltaTime();
    if (value == 0.0f) return;
    if (Image* bg = hudbgImage.get())
        bg->color = lerpColor(hudbgColorNormal, value > 0.0f ? hudbgColorGreen : hudbgColorRed, triangleWave(timeCountHUDTip));
    // Placed after the colour change, so an invulnerable storm still flashes red although it loses
    // nothing.
    if (value < 0.0f && invulnerable) return;

    float w = windSpeed + value;
    // Tested on the sum before the cap, and reported again on each later change that stays at or
    // above the step.
    if (w >= TutorialSoloMode::WIND_STEP)
        if (MainManager* mm = manager(); mm && mm->tutorialSoloMode)
            if (auto* tutorial = mm->tutorialSoloMode->getComponent<TutorialSoloMode>()) tutorial->CompleteWindTutorialStep();
    // A sum above the cap is stored as the cap and leaves before the label, the round winds and
    // the size are touched; a sum of exactly the cap still updates the first two.
    if (w > VORL_WINDS_MAX) {
        windSpeed = VORL_WINDS_MAX;
        FilteredLog::DebugLogByFilter("<color=red>[" + displayName.get() + "]</color> Incress value :" + std::to_string(value) +
                                          " || Max Speed : 5000",
                                      "vorl");
        return;
    }
    // The floor makes the end test below exact: 30 with a change of -10 would be 20, is raised to
    // 25, shows as 25 and then ends the storm. Once isGameOver is set, the guard at the top
    // refuses further changes.
    w = std::max(w, VORL_WINDS_GONE);
    windSpeed = w;
    if (Text* t = mphText.get()) t->text = std::to_string(static_cast<int>(w));
    if (MainManager* mm = manager()) mm->setRoundWinds(w);
    if (w >= VORL_WINDS_MAX) return;
    if (w <= VORL_WINDS_GONE) {
        playerGameOverRpc();
        return;
    }
    fitSize(w, true);
    if (Text* t = mphText.get()) t->text = std::to_string(static_cast<int>(w));
}

// Stores a value directly: it has the upper cap but no floor, and it neither updates the HUD nor
// ends the storm.
void VorlUpdate::setWindSpeed(float winds) {
    windSpeed = std::min(winds, VORL_WINDS_MAX);
    fitSize(windSpeed, isOwner());
}

int VorlUpdate::GetWindSpeed() const { return static_cast<int>(windSpeed.get()); }

void VorlUpdate::addVorlProperty(const Vector3& prop) {
    MainManager* mm = manager();
    if (!isOwner() || isGameOver || !mm) return;
    GameObject* bars[3] = {mm->imagePropertyR.get(), mm->imagePropertyG.get(), mm->imagePropertyB.get()};
    // All three bars must exist before the property changes, so the value and its display start
    // from the same call.
    if (!bars[0] || !bars[1] || !bars[2]) return;
    // Capped per component: 0.9 plus 0.3 is stored as 1. Nothing here limits the lower side.
    const Vector3 p = glm::min(vorlProperty.get() + prop, Vector3{1.0f});
    vorlProperty = p;
    for (int i = 0; i < 3; ++i) {
        // Channels that gain nothing keep their colour and their bar width.
        if (prop[i] <= 0.0f) continue;
        if (Image* img = bars[i]->getComponent<Image>()) {
            const Color before = img->color;
            img->color = propertyColorNormal;
            startRoutine(flashProperty(img, before));
        }
        // A full property is 186 wide, so 0.5 gives 93. The fill has to be the bar's first child.
        if (Transform* fill = bars[i]->transform().child(0))
            if (auto* rect = fill->gameObject().getComponent<RectTransform>()) rect->sizeDelta = Vector2{p[i] * 186.0f, 0.0f};
    }
}

// Each of the ten steps closes 20% of the remaining gap, which leaves about 11% of it after one
// second. The image is resolved again after every wait because it may be destroyed in between.
Routine VorlUpdate::flashProperty(Ref<Image> bar, Color before) {
    for (int i = 0; i < 10; ++i) {
        co_await waitSeconds(0.1f);
        Image* img = bar.get();
        if (!img) co_return;
        img->color = lerpColor(img->color, before, 0.2f);
    }
}

void VorlUpdate::setVorlProperty(const Vector3& prop) { vorlProperty = glm::min(prop, Vector3{1.0f}); }

void VorlUpdate::addWindHudColorTip() {
    Image* bg = hudbgImage.get();
    if (!bg) return;
    bg->color = hudbgColorGreen;
    startRoutine(greenTip());
}

Routine VorlUpdate::greenTip() {
    // isGameOver is tested again after the wait, since the storm can end during the 0.1 s.
    for (int i = 0; i < 10 && !isGameOver; ++i) {
        co_await waitSeconds(0.1f);
        if (isGameOver) co_return;
        if (Image* bg = hudbgImage.get()) bg->color = lerpColor(bg->color, hudbgColorNormal, 0.2f);
    }
}

// Only collects into addOtherWinds; contactLoop adds the sum through addWindSpeed and clears it.
// Weak storms gain up to almost double: at half of VORL_WINDS_OVER with z 0.5, one call adds
// 0.00828 * 1.5 * 1.5, about 0.0186.
void VorlUpdate::fromOtherWinds() {
    const float w = windSpeed;
    const float z = vorlProperty.get().z;
    if (w < VORL_WINDS_OVER)
        addOtherWinds += 0.0138f * 0.6f * (z + 1.0f) * ((VORL_WINDS_OVER - w) / VORL_WINDS_OVER + 1.0f);
    else
        addOtherWinds += 0.0138f * 0.6f * (z + 1.0f);
}

void VorlUpdate::endOtherWinds() {
    // While contacts remain, they still drive the colour through addWindSpeed, so it is reset only
    // when the list is empty.
    if (hudbgImage && objList.empty()) {
        hudbgImage->color = hudbgColorNormal;
        timeCountHUDTip = 0.0f;
    }
}

std::string VorlUpdate::getCategoryName() const {
    const float w = windSpeed;
    // The bounds must stay in ascending order because the first one above the speed wins. A speed
    // exactly on a bound belongs to the next category: VORL_WINDS_CAT1 itself gives zlv_cat1.
    static const std::pair<float, const char*> BOUNDS[] = {
        {VORL_WINDS_TS, "zlv_td"},   {VORL_WINDS_CAT1, "zlv_ts"},  {VORL_WINDS_CAT2, "zlv_cat1"}, {VORL_WINDS_CAT3, "zlv_cat2"},
        {VORL_WINDS_CAT4, "zlv_cat3"}, {VORL_WINDS_CAT5, "zlv_cat4"}, {VORL_WINDS_OVER, "zlv_cat5"}};
    for (const auto& [bound, key] : BOUNDS)
        if (w < bound) return localized(key);
    return localized(isPerfectStorm ? "zlv_ps" : "zlv_ms");
}

// ---- contacts ----------------------------------------------------------------------------------------

namespace {
bool countsAsContact(const GameObject& o) {
    return o.compareTag("TAG_CLOUD") || o.compareTag("TAG_VORL") || o.compareTag("TAG_LAND");
}
}  // namespace

void VorlUpdate::onTriggerEnter(Collider& other) {
    if (!isOwner()) return;
    GameObject& o = other.gameObject();
    if (!countsAsContact(o)) return;
    // Every enter adds an entry without looking for duplicates, and every exit removes one, so an
    // object with two colliders stays listed until both have left.
    objList.emplace_back(&o);
    if (o.compareTag("TAG_VORL")) {
        VorlUpdate* s = stormOf(&o);
        if (!s) return;
        // A hidden storm becomes visible on this device while it touches the own one;
        // onTriggerExit hides it again.
        if (s->isSkillHide) {
            if (Renderer* r = s->stormRenderer()) r->setEnabled(true);
            if (GameObject* l = s->labelName.get()) l->setActive(true);
        }
        Renderer* mine = stormRenderer();
        Renderer* theirs = s->stormRenderer();
        // Draws the own storm above the one it meets: with both at 5, this one goes to 6.
        if (mine && theirs && theirs->sortingOrder >= mine->sortingOrder) mine->sortingOrder = theirs->sortingOrder + 1;
        // The flag is read from the other side: in contactLoop and onTriggerStay a storm looks at
        // its opponent's isFighting.
        isFighting = !s->invulnerable;
    } else if (o.compareTag("TAG_LAND")) {
        MainManager* mm = manager();
        if (mm && mm->isFirstPlayLand) {
            mm->isFirstPlayLand = false;
            mm->showTips(localized("tips_land"), 2.0f);
            prefs().setInt(MainManager::PREF_FIRST_PLAY_LAND, 0);
        }
    }
}

void VorlUpdate::onTriggerExit(Collider& other) {
    if (!isOwner()) return;
    GameObject& o = other.gameObject();
    const auto it = std::find_if(objList.begin(), objList.end(), [&](const Ref<GameObject>& r) { return r.get() == &o; });
    if (it != objList.end()) objList.erase(it);
    if (o.compareTag("TAG_VORL")) {
        if (VorlUpdate* s = stormOf(&o); s && s->isSkillHide) {
            if (Renderer* r = s->stormRenderer()) r->setEnabled(false);
            if (GameObject* l = s->labelName.get()) l->setActive(false);
        }
        // Runs after the erase, so the leaving storm no longer counts and fighting goes on while
        // another one is still in contact.
        const bool stormLeft = std::any_of(objList.begin(), objList.end(), [](const Ref<GameObject>& r) {
            return r.get() && r->compareTag("TAG_VORL");
        });
        if (!stormLeft) isFighting = false;
    }
    if (objList.empty()) {
        if (Image* bg = hudbgImage.get()) bg->color = hudbgColorNormal;
        timeCountHUDTip = 0.0f;
    }
}

void VorlUpdate::onTriggerStay(Collider& other) {
    if (!isOwner() || isGameOver) return;
    GameObject& o = other.gameObject();
    if (o.compareTag("TAG_MISSILE")) missileStay(other);
    if (!o.compareTag("TAG_VORL")) return;
    VorlUpdate* s = stormOf(&o);
    if (!s) return;
    // Limits the collision sound. The timer is shared by all touching storms, so two contacts fill
    // it twice as fast; it restarts even when the sound was muted or a storm was already at the
    // floor.
    if (timeCountVorl > 0.12f) {
        if (!AudioFX::soundMuted && s->isFighting.get() && s->windSpeed > VORL_WINDS_GONE && windSpeed > VORL_WINDS_GONE)
            AudioFX::vorlColl();
        timeCountVorl = 0.0f;
    } else {
        timeCountVorl += Time::deltaTime();
    }
}

// ---- the per-frame contact loop ----------------------------------------------------------------------

void VorlUpdate::contactLoop() {
    // Speed and property are read once, so every contact in this pass is judged by the same
    // values, and the sum reaches addWindSpeed in a single call. hadContacts is taken before
    // entries can be removed, so a list that empties during the pass still has its sum applied.
    const bool hadContacts = !objList.empty();
    const float w = windSpeed;
    const Vector3 prop = vorlProperty.get();
    float s = 0.0f;
    bool noLand = true;
    // The next entry slides into index i, so callers must continue without raising i or they would
    // skip it.
    const auto removed = [&](size_t i) {
        objList.erase(objList.begin() + static_cast<std::ptrdiff_t>(i));
        if (objList.empty()) {
            if (Image* bg = hudbgImage.get()) bg->color = hudbgColorNormal;
            timeCountHUDTip = 0.0f;
        }
    };
    for (size_t i = 0; i < objList.size();) {
        GameObject* o = objList[i].get();
        if (!o) {
            removed(i);
            continue;
        }
        if (o->compareTag("TAG_CLOUD")) {
            // The same boost for weak storms as in fromOtherWinds, falling from nearly 2 to 1 at
            // VORL_WINDS_OVER.
            const float lift = w < VORL_WINDS_OVER ? (VORL_WINDS_OVER - w) / VORL_WINDS_OVER + 1.0f : 1.0f;
            s += damageFactor(*this) * VORL_GROWTH_CLOUD * (prop.z + 1.0f) * lift;
        } else if (o->compareTag("TAG_LAND")) {
            // Only the first land entry counts, so overlapping several pieces costs no more than
            // one.
            if (noLand) {
                isOnLand = true;
                noLand = false;
                const float lr = isSkillSymact ? symbol.DamageResistanceFromLand : 0.0f;
                // Stronger storms lose more and property y softens it: at speed 300, y 0.5 and no
                // resistance the loss is VORL_GROWTH_LAND * 3 / 1.5, twice the base.
                s -= VORL_GROWTH_LAND * (1.0f - lr) * std::max(w / 100.0f, 1.0f) / (prop.y + 1.0f);
            }
        } else if (o->compareTag("TAG_VORL")) {
            VorlUpdate* other = stormOf(o);
            if (other && other->isFighting.get()) {
                const float wo = other->windSpeed;
                if (wo > VORL_WINDS_GONE) {
                    const float pSelf = fightPower(*this);
                    const float pOther = fightPower(*other);
                    // Each owner computes only its own side, and the two branches mirror each
                    // other. Speeds 400 and 300 with powers 0.6 and 0.2 give 0.3 * 1.4 = 0.42,
                    // gained by the faster and lost by the slower before damage and resistance.
                    // Equal speeds change nothing.
                    if (w > wo) {
                        float d = std::max(wo / 100.0f, 1.0f) * 0.1f;
                        d = pSelf > pOther ? d * (pSelf - pOther + 1.0f) : d / (pOther - pSelf + 1.0f);
                        s += (1.0f - resistance(*other)) * damageFactor(*this) * d;
                    } else if (w < wo) {
                        float d = std::max(w / 100.0f, 1.0f) * 0.1f;
                        d = pOther > pSelf ? d * (pOther - pSelf + 1.0f) : d / (pSelf - pOther + 1.0f);
                        s -= (1.0f - resistance(*this)) * damageFactor(*other) * d;
                    }
                } else {
                    // The opponent is at the floor, so this storm takes the kill: 1000 for a big
                    // boss, 100 for another bot, 500 for a player. Dropping the entry keeps the
                    // next frame from reporting it again.
                    const auto* bot = dynamic_cast<RobotUpdate*>(other);
                    killAddScore(bot ? (bot->isBigBoss ? 1000 : 100) : 500, o);
                    removed(i);
                    continue;
                }
            }
        }
        ++i;
    }
    if (hadContacts) {
        addWindSpeed(s + addOtherWinds);
        addOtherWinds = 0.0f;
    } else if (!math::approximately(addOtherWinds, 0.0f)) {
        addWindSpeed(addOtherWinds);
        addOtherWinds = 0.0f;
    }
    // Placed after the wind change so that the marker shows the new speed. Its x grows by hudWidth
    // for every 200 mph and stops at 560.
    if (GameObject* indc = indcImage.get())
        if (auto* rect = indc->getComponent<RectTransform>())
            rect->anchoredPosition = Vector2{std::min(hudWidth * static_cast<float>(windSpeed) / 200.0f, 560.0f), -9.8f};
    // Cleared only after a whole pass without land.
    if (noLand) isOnLand = false;
}

// Spreads a large change over several calls in whole steps of 10, so 25 takes three calls and adds
// 30. The count also advances when addWindSpeed refuses a step, so the change still comes to an
// end.
void VorlUpdate::largeChangeStep() {
    if (math::approximately(addWindSpeedBigVal, 0.0f)) return;
    const float step = addWindSpeedBigVal > 0.0f ? 10.0f : -10.0f;
    addWindSpeed(step);
    addWindSpeedBigValCount += step;
    if ((addWindSpeedBigVal > 0.0f && addWindSpeedBigValCount >= addWindSpeedBigVal) ||
        (addWindSpeedBigVal < 0.0f && addWindSpeedBigValCount <= addWindSpeedBigVal)) {
        addWindSpeedBigVal = 0.0f;
        addWindSpeedBigValCount = 0.0f;
    }
}
