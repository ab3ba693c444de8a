/*
 * Runs a computer-steered storm from its random set-up to its removal. awake registers it with
 * MainManager and starts autoMove, which picks a new heading now and then; update overrides that
 * heading near the local player's storm, moves the bot and then settles its contacts. The trigger
 * callbacks keep objList, which growAndFight turns into a change of wind speed. setWindSpeed
 * derives size and speeds from the wind and calls die when too little is left; onDestroy then
 * takes the bot off MainManager's lists.
 */
#include "storm/robot_update.h"

#include <algorithm>
#include <cmath>

#include "common/filtered_log.h"
#include "common/vorl_name_set.h"
#include "match/main_manager.h"
#include "match/missile_update.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "storm/storm_internal.h"

using namespace vt;
using namespace storm_internal;

void RobotUpdate::awake() {
    FilteredLog::DebugLogByFilter("Robot Spawned", "robot");
    robot = true;
    moveSpeedScale = 0.0f;
    psuTimestamp = 0.0f;
    rotateSpeed = VORL_MAX_RSPEED;
    moveSpeed = VORL_MAX_MSPEED;
    lastPsuScaleX = VORL_MIN_SIZE;
    isGameOver = false;
    moveDirection = Vector3{0.0f};
    rotateDirection = Vector3{0.0f, 1.0f, 0.0f};
    vorlProperty = Vector3{0.0f};
    needSlowdown = false;
    slowdownPos = Vector3{0.0f};
    isHunting = false;
    isFighting = true;  // players fight bots
    isFarFromMe = isBigBoss = isSkillSymact = false;

    displayName = "#" + VorlNameSet::NAMES[static_cast<size_t>(Random::range(0, static_cast<int>(VorlNameSet::NAMES.size())))] + "#";
    robotSensitivity = Random::range(5.0f, 12.0f);
    robotMaxSpeedScale = 0.8f;

    if (Renderer* r = stormRenderer()) {
        r->sortingOrder = Random::range(1000, 2000);
        r->sortingLayer = "Vortane";
    }
    MainManager* mm = MainManager::ofMainCamera();
    mainManager = mm;
    earthWest = engine().find("/earth_west");
    earthEast = engine().find("/earth_east");

    if (mm && !mm->preLabelName.empty()) preLabelName = mm->preLabelName;
    myColor = randomStormColor();
    makeLabel(myColor.get(), displayName.get());
    if (mm) mm->vorlList.emplace_back(&gameObject());
    wavePS = childParticles(gameObject(), 0);

    // The draw's bounds are reversed (1, then 0); the engine answers such a draw with its lower bound.
    vorlNO = Random::range(1, 0);
    textureString = "vor_" + std::to_string(vorlNO);
    if (Renderer* r = stormRenderer()) r->texture = textureString;
    rotateDirection = Vector3{0.0f, 1.0f, 0.0f};

    // The sign of the starting x picks the map half to hang under: -3 goes to the west copy, 0 and
    // above to the east. update uses initPosX to notice a later change of half.
    initPosX = transform().localPosition().x;
    GameObject* west = mm ? mm->earthWest.get() : earthWest.get();
    GameObject* east = mm ? mm->earthEast.get() : earthEast.get();
    if (GameObject* copy = initPosX < 0.0f ? west : east) transform().setParent(&copy->transform(), false);

    if (ParticleSystem* w = wavePS.get()) {
        w->emissionEnabled = true;
        w->play();
    }
    moveDirection = Vector3{Random::range(-1.0f, 1.0f), 0.0f, Random::range(-1.0f, 1.0f)};
    moveSpeedScale = Random::range(0.0f, 1.0f);
    startRoutine(autoMove());
    // Set near the end because update does nothing before it, and onDestroy lowers countObjRobot
    // only when it is set.
    spawned = true;
    if (mm) mm->countObjRobot += 1;
}

// All wind changes in this code end here, so size, speeds and death follow from one value.
// Ordinary bots are capped at VORL_WINDS_MAX; a big boss is not.
void RobotUpdate::setWindSpeed(float winds) {
    if (!isBigBoss) winds = std::min(winds, VORL_WINDS_MAX);
    windSpeed = winds;
    const float w = windSpeed;
    if (w <= VORL_WINDS_GONE) {
        die();
        return;
    }
    float s = 0.0f;
    if (w <= VORL_WINDS_OVER) {
        const SizeFit f = sizeCurve(w);
        s = f.scale;
        rotateSpeed = f.rotateSpeed;
        moveSpeed = f.moveSpeed;
    } else {
        // a runs from 0 at VORL_WINDS_OVER to 1 at VORL_WINDS_MAX, so halfway gives the middle
        // size. A boss can pass 1 and outgrow VORL_MAX_SIZE; its speeds are pinned to the minimum
        // because the same formula would carry them below it.
        const float a = (w - VORL_WINDS_OVER) / (VORL_WINDS_MAX - VORL_WINDS_OVER);
        s = VORL_OVER_SIZE + a * (VORL_MAX_SIZE - VORL_OVER_SIZE);
        if (isBigBoss) {
            rotateSpeed = VORL_MIN_RSPEED;
            moveSpeed = VORL_MIN_MSPEED;
        } else {
            rotateSpeed = VORL_OVER_RSPEED - a * (VORL_OVER_RSPEED - VORL_MIN_RSPEED);
            moveSpeed = VORL_OVER_MSPEED - a * (VORL_OVER_MSPEED - VORL_MIN_MSPEED);
        }
    }
    transform().setLocalScale(Vector3{s, 1.0f, s});
}

void RobotUpdate::addWindSpeed(float value) { setWindSpeed(windSpeed + value); }

// Hides the storm and plays the burst, but leaves the object alive for needDisconnect to destroy a
// second later, so the burst has time to show. isGameOver stops update meanwhile.
void RobotUpdate::die() {
    if (isGameOver) return;  // a dead bot is not buried twice
    isGameOver = true;
    if (GameObject* l = labelName.get()) l->setActive(false);
    if (Renderer* r = stormRenderer()) r->setEnabled(false);
    if (ParticleSystem* w = wavePS.get()) w->emissionEnabled = false;
    if (ParticleSystem* burst = childParticles(gameObject(), 1)) burst->play();
    startRoutine(needDisconnect());
}

Routine RobotUpdate::needDisconnect() {
    co_await waitSeconds(1.0f);
    engine().destroy(&gameObject());
}

Routine RobotUpdate::autoMove() {
    while (true) {
        co_await waitSeconds(Random::range(5.0f, 20.0f));
        // During a hunt update owns the heading. Afterwards the last hunting or fleeing heading
        // stays until this loop next wakes, up to 20 seconds later.
        if (isHunting) continue;
        moveDirection = Vector3{Random::range(-1.0f, 1.0f), 0.0f, Random::range(-1.0f, 1.0f)};
        moveSpeedScale = Random::range(0.0f, 1.0f);
    }
}

void RobotUpdate::update() {
    if (isGameOver || !spawned) return;
    const float dt = Time::deltaTime();
    MainManager* mm = manager();

    // Hunt or flee.
    const VorlUpdate* mine = mm ? stormOf(mm->mineVorl.get()) : nullptr;
    const bool wasHunting = isHunting;
    if (mine && !mine->isSkillHide) {
        const Vector3 toMine = mine->transform().position() - transform().position();
        const float d = math::magnitude(toMine);
        if (d < robotSensitivity) {
            isHunting = true;
            // Closer than this the heading is kept, which also avoids dividing by a distance of
            // zero.
            if (d > 1.6f) {
                const Vector3 unit = toMine / d;
                // The bot chases only when its wind is strictly greater and the player's symbol
                // action is not running; at equal wind it flees.
                const bool hunt = windSpeed > mine->windSpeed && !mine->isSkillSymact;
                moveDirection = hunt ? unit : -unit;
            }
            // Drawn once on entering the range, not per frame, so the speed holds steady through
            // the encounter.
            if (!wasHunting) moveSpeedScale = Random::range(0.2f, robotMaxSpeedScale);
        } else {
            isHunting = false;
        }
    } else {
        isHunting = false;
    }

    // A push loses 2 % per frame: one that starts at speed 1 ends after about 114 frames. It is
    // applied before the wrap below, so a pushed bot cannot leave the map.
    if (beingPushed) {
        transform().setPosition(transform().position() + pushVelocity * dt);
        pushVelocity *= 0.98f;
        if (math::magnitude(pushVelocity) < 0.1f) beingPushed = false;
    }

    // Wrap around the map, overshoot carried over.
    const float h = MainManager::HalfEarthWidth;
    Vector3 local = transform().localPosition();
    if (local.x < -h) local.x += 2.0f * h;
    else if (local.x > h) local.x -= 2.0f * h;
    local.z = std::clamp(local.z, -MainManager::LimitEarthHeight, MainManager::LimitEarthHeight);
    transform().setLocalPosition(local);

    GameObject* west = mm ? mm->earthWest.get() : earthWest.get();
    GameObject* east = mm ? mm->earthEast.get() : earthEast.get();
    // initPosX matters only by its sign, which tells the current half. A wrap counts as a crossing
    // too: -h - 1 becomes h - 1 and moves the bot under the east copy.
    if (initPosX < 0.0f && local.x >= 0.0f) {
        if (east) transform().setParent(&east->transform(), false);
        initPosX = local.x;
    } else if (initPosX >= 0.0f && local.x < 0.0f) {
        if (west) transform().setParent(&west->transform(), false);
        initPosX = local.x;
    }

    if (moveSpeedScale > 0.0f) {
        transform().translate(moveDirection * moveSpeedScale * moveSpeed * slowedScale * dt);
        // Remembers a point just ahead for gliding to a stop once moveSpeedScale is 0. A point
        // beyond the map's edge is not used, as the glide would run into the wrap.
        slowdownPos = transform().localPosition() + moveDirection * moveSpeedScale;
        needSlowdown = std::fabs(slowdownPos.x) <= h;
    } else if (needSlowdown) {
        const Vector3 lp = transform().localPosition();
        transform().setLocalPosition(lp + (slowdownPos - lp) * math::clamp01(moveSpeed * dt));
        const Vector3 gap = slowdownPos - transform().localPosition();
        // The gap is squared, so the glide ends within 0.01 units of the point.
        if (glm::dot(gap, gap) < 1e-4f) needSlowdown = false;
    }

    if (!objList.empty()) growAndFight();
    // The fight may have just killed the bot.
    if (isGameOver) return;

    largeChangeStep();

    // A distant bot still moves and fights; only its spin, particles and label are skipped.
    if (isFarFromMe) return;
    transform().rotate(rotateDirection * rotateSpeed * dt);
    psuTimestamp += dt;
    const float s = transform().localScale().x;
    // Refits at most once in two seconds and only after a change of size. The timer runs on while
    // the size is steady, so a change after a long rest is taken up at once.
    if (psuTimestamp > 2.0f && s != lastPsuScaleX) {
        refitWaveParticles(s, windSpeed);
        psuTimestamp = 0.0f;
        lastPsuScaleX = s;
    }
    placeLabel();
}

// Adds up the effect of all contacts and applies it once at the end, so each is weighed against
// the same starting wind. Only this bot's wind changes here.
void RobotUpdate::growAndFight() {
    const float b = windSpeed;
    const Vector3 own = vorlProperty.get();
    const float u = own.y * own.z;
    float sum = 0.0f;
    bool firstLand = true;
    for (size_t i = 0; i < objList.size();) {
        GameObject* o = objList[i].get();
        VorlUpdate* other = o && o->compareTag("TAG_VORL") ? stormOf(o) : nullptr;
        if (!o || (other && other->windSpeed <= VORL_WINDS_GONE)) {
            // The next entry moves into this index, so i is not advanced.
            objList.erase(objList.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (o->compareTag("TAG_CLOUD")) {
            sum += VORL_GROWTH_CLOUD_OVER;
        } else if (other) {
            const float ow = other->windSpeed;
            const Vector3 op = other->vorlProperty.get();
            const float v = op.y * op.z;
            const auto factor = [](const VorlUpdate& s) {
                return s.isSkillSymact ? s.symbol.StormDamage * (s.isOnLand ? s.symbol.StormDamageWhileOverLand : 1.0f) : 1.0f;
            };
            const auto resist = [](const VorlUpdate& s) { return s.isSkillSymact ? s.symbol.DamageResistance : 0.0f; };
            // The weaker storm's wind sets the base, never below 0.1: 300 gives 0.3. The y times z
            // products then scale it: a lead of 1 for the stronger storm doubles that to 0.6, a
            // lag of 1 halves it to 0.15. Equal winds change nothing.
            if (b > ow) {
                float d = std::max(ow / 100.0f, 1.0f) * 0.1f;
                d = u > v ? d * (u - v + 1.0f) : d / (v - u + 1.0f);
                sum += (1.0f - resist(*other)) * factor(*this) * d;
            } else if (b < ow) {
                float d = std::max(b / 100.0f, 1.0f) * 0.1f;
                d = u < v ? d * (v - u + 1.0f) : d / (u - v + 1.0f);
                sum -= (1.0f - resist(*this)) * factor(*other) * d;
            }
        } else if (o->compareTag("TAG_LAND")) {
            // Land costs the same however many pieces are touched, while each cloud adds its own
            // share.
            if (firstLand) {
                sum -= 0.5f * VORL_GROWTH_LAND;
                firstLand = false;
            }
        }
        ++i;
    }
    addWindSpeed(sum);
}

void RobotUpdate::fixedUpdate() {
    MainManager* mm = manager();
    GameObject* mine = mm ? mm->mineVorl.get() : nullptr;
    if (!mine) return;
    const float d = math::distance(mine->transform().position(), transform().position());
    const bool far = d > MainManager::FAR_FROM_ME_DIST_VORL;
    // Work is done only when the bot crosses the distance. The satellite view raises that
    // distance, which brings far bots back into sight.
    if (far == isFarFromMe) return;
    if (Renderer* r = stormRenderer()) r->setEnabled(!far);
    if (Transform* wave = transform().child(0)) wave->gameObject().setActive(!far);
    if (GameObject* l = labelName.get()) {
        // update does not move the label of a distant bot, so it is placed before it is shown
        // again.
        if (!far) placeLabel();
        l->setActive(!far);
    }
    isFarFromMe = far;
}

// objList gets one entry per entering collider and onTriggerExit removes one, so an object that
// enters twice stays listed until its second exit. The blast counts only through
// colliderBombRange: wind 200 falls to 140.
void RobotUpdate::onTriggerEnter(Collider& other) {
    GameObject& o = other.gameObject();
    if (o.compareTag("TAG_CLOUD") || o.compareTag("TAG_VORL") || o.compareTag("TAG_LAND")) objList.emplace_back(&o);
    // A blast takes 30 % at once, not per second.
    if (const MissileUpdate* m = o.getComponent<MissileUpdate>(); m && m->isActivate && &other == m->colliderBombRange.get())
        addWindSpeed(-0.3f * windSpeed);
}

// Checked for as long as the contact lasts, because the colliders can touch before the centres are
// within HIT_DISTANCE.
void RobotUpdate::onTriggerStay(Collider& other) {
    MissileUpdate* m = other.gameObject().getComponent<MissileUpdate>();
    if (m && m->isActivate && &other == m->colliderBomb.get() &&
        math::distance(transform().position(), m->transform().position()) <= MissileUpdate::HIT_DISTANCE)
        m->bomb();
}

void RobotUpdate::onTriggerExit(Collider& other) {
    GameObject& o = other.gameObject();
    const auto it = std::find_if(objList.begin(), objList.end(), [&](const Ref<GameObject>& r) { return r.get() == &o; });
    if (it != objList.end()) objList.erase(it);
}

// The label is destroyed even when MainManager is already gone. The count and both lists are
// updated before CreateBotVorlWithDelay is called, so they no longer include this bot.
void RobotUpdate::onDestroy() {
    if (GameObject* label = labelName.get()) engine().destroy(label);
    MainManager* mm = MainManager::ofMainCamera();
    if (!mm) return;
    const Handle me = gameObject().handle();
    const auto drop = [&](std::vector<Ref<GameObject>>& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Ref<GameObject>& r) { return r.handle() == me; }),
                   list.end());
    };
    if (spawned) mm->countObjRobot -= 1;
    drop(mm->vorlList);
    drop(mm->vorlBots);
    mm->CreateBotVorlWithDelay();
}
