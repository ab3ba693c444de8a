// Movement of the own storm over the wrapping map, the ground copies under it, the networked position,
// how other players' storms are placed and followed, and the effects and sounds of every player storm.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/audio_fx.h"
#include "match/main_manager.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "storm/storm_internal.h"
#include "storm/vorl_update.h"

using namespace vt;
using namespace storm_internal;

// Compares squared lengths, so points closer than 0.01 units count as equal.
bool VorlUpdate::V3Equal(const Vector3& a, const Vector3& b) {
    const Vector3 d = a - b;
    return glm::dot(d, d) < 0.0001f;
}

// Folds x into -100 to 100, leaving both borders as they are. 250 becomes 50, and 350 leaves a
// remainder of 150 and becomes -50. Infinity and NaN become 0, so they never reach the network.
float VorlUpdate::wrapNetX(float x) {
    if (!std::isfinite(x)) return 0.0f;
    // Whole map widths at once, so a far position costs no loop.
    if (x > 100.0f || x < -100.0f) {
        // fmod keeps the sign of x, so the remainder can still lie outside the range on either
        // side and needs one correction.
        x = std::fmod(x, 200.0f);
        if (x > 100.0f) x -= 200.0f;
        if (x < -100.0f) x += 200.0f;
    }
    return x;
}

// Chooses where the three ground copies stand for a storm at unwrapped x = g on a map of width e.
// earth goes under the storm; east and west carry storms with positive and negative x and go where
// those appear nearest. With e = 200, g = 70 gives earth 0 and west 200, so a storm at -80 shows
// at 120. At g = 130 earth is 200 and east is 0. The copy not assigned keeps its value from t.
VorlUpdate::GroundTargets VorlUpdate::groundTargets(float g, float e, GroundTargets t) {
    if (g == 0.0f || !(e > 0.0f) || !std::isfinite(g)) return t;
    const float r = e / 2.0f;
    const float q = e / 4.0f;
    // Truncates towards zero, so u counts half maps: 130 gives 1 and -130 gives -1 when r is 100.
    const int u = static_cast<int>(g / r);
    const float rest = std::fabs(std::fmod(g, r));
    // Tested against 0 and not 1, because a negative odd u leaves a remainder of -1.
    const bool odd = u % 2 != 0;
    if (g > 0.0f) {
        if (odd) {
            t.east = rest > q ? r * (u + 1) : r * (u - 1);
            t.earth = e * ((u - 1) / 2 + 1);
        } else {
            t.west = rest > q ? r * u + e : r * (u - 2) + e;
            // u = 0 needs its own case: the formula would give 2 * e there, while u = 2 correctly
            // gives e and u = 4 gives 2 * e.
            t.earth = u == 0 ? 0.0f : e * (std::abs(u - 2) / 2 + 1);
        }
    } else {
        if (odd) {
            t.west = rest > q ? r * (u - 1) : r * (u + 1);
            t.earth = -e * (std::abs(u + 1) / 2 + 1);
        } else {
            t.east = rest > q ? r * u - e : r * (u + 2) - e;
            t.earth = u == 0 ? 0.0f : -e * (std::abs(u + 2) / 2 + 1);
        }
    }
    return t;
}

void VorlUpdate::moveGroundCopies(float g) {
    GameObject* main = earth.get();
    GameObject* east = earthEast.get();
    GameObject* west = earthWest.get();
    // A missing copy is entered as 0, which does no harm because place skips it.
    const GroundTargets current{main ? main->transform().position().x : 0.0f, east ? east->transform().position().x : 0.0f,
                                west ? west->transform().position().x : 0.0f};
    const GroundTargets t = groundTargets(g, MainManager::EarthSize.x, current);
    // Moves a copy only when its target differs from the one last applied, so most frames leave
    // the transforms alone. Storms parented to a copy move along with it.
    const auto place = [](GameObject* copy, float target, float& last) {
        if (!copy || math::approximately(target, last)) return;
        copy->transform().setPosition(Vector3{target, 0.0f, 0.0f});
        last = target;
    };
    place(main, t.earth, lastEarthPosX);
    place(east, t.east, lastEarthEastPosX);
    place(west, t.west, lastEarthWestPosX);
}

void VorlUpdate::ownerFrame() {
    // The owner writes its own position, so its transform never interpolates; switched once.
    if (!interpolationSwitched_) {
        sharedInterpolationOff = true;
        interpolationSwitched_ = true;
    }
    const float dt = Time::deltaTime();

    Vector3 local = transform().localPosition();
    const float g = local.x;
    if (std::fabs(local.z) > MainManager::LimitEarthHeight) {
        // copysign keeps the storm on the side where it crossed the limit.
        local.z = std::copysign(MainManager::LimitEarthHeight, local.z);
        transform().setLocalPosition(local);
    }
    if (!earth) return;
    // The storm's own x is never wrapped; the ground is moved under it instead, and only the
    // position published below is folded into the map.
    moveGroundCopies(g);

    float m = 1.0f;
    if (isSkillSymact) m = symbol.MoveSpeed * (isOnLand ? symbol.MoveSpeedOverLand : 1.0f);
    if (moveSpeedScale > 0.0f) {
        const Vector3 p = vorlProperty.get();
        // The x property speeds the storm up and z dampens that gain: x = 1 with z = 0 gives a
        // factor of 1.33, and x = 1 with z = 1 gives 1.17.
        const float step = dt * skillSprintScale * moveSpeedScale * m * moveSpeed * slowedScale * (p.x / 3.0f / (p.z + 1.0f) + 1.0f);
        transform().translate(moveDirection * step);
    }

    Vector3 p = transform().localPosition();
    p.x = wrapNetX(p.x);
    posInEarth = p;
    const Vector3 moved = p - lastPosInEarth;
    // The threshold also keeps a zero vector out of normalized.
    if (glm::dot(moved, moved) >= 0.0001f) {
        const NetworkRunner* net = runner();
        const float halfRtt = net ? net->roundTripSeconds() * 0.5f : 0.0f;
        // Leads the published position along the direction of travel. The direction has length 1,
        // so a round trip of 0.1 s adds 0.05 units whatever the speed.
        netPosition = p + math::normalized(moved) * halfRtt;
    } else {
        netPosition = p;
    }
    netScaleX = transform().localScale().x;
    // Must come after moved is computed, or the difference would always be zero.
    lastPosInEarth = posInEarth;

    // A push takes precedence and cancels a running teleport. It runs after the position was
    // published, so other players get its effect from the next frame on. The speed shrinks by 2% a
    // frame until it falls below 0.1.
    if (beingPushed) {
        transform().setPosition(transform().position() + pushVelocity * dt);
        pushVelocity *= 0.98f;
        if (math::magnitude(pushVelocity) < 0.1f) beingPushed = false;
        teleporting = false;
    } else if (teleporting) {
        if (math::distance(transform().position(), teleEndPos) > 0.05f) {
            transform().setPosition(teleStartPos + (teleEndPos - teleStartPos) * math::clamp01(teleTime));
            // Progress grows by 7.2 per second, so going from 0 to 1 takes about 0.14 s.
            teleTime += dt * 7.2f;
        } else {
            teleporting = false;
        }
    }
}

// ---- every physics step ------------------------------------------------------------------------------

namespace {
// Child 1 is deliberately absent from the list and keeps its state.
void setChildrenActive(GameObject& o, bool on) {
    for (int i : {0, 2, 3, 4})
        if (Transform* c = o.transform().child(i)) c->gameObject().setActive(on);
}
}  // namespace

void VorlUpdate::remoteFollow() {
    MainManager* mm = manager();
    GameObject* mine = mm ? mm->mineVorl.get() : nullptr;
    if (!mine) return;
    const float step = Time::fixedDeltaTime();
    const Vector3 np = netPosition.get();
    const float ns = netScaleX.get();

    if (isFirstNetUpdate) {
        // Zero position or scale is taken to mean that no networked values have arrived, so the
        // storm stays unplaced and the check repeats on the next step.
        if (glm::dot(np, np) < 1e-10f || ns == 0.0f) return;
        transform().setLocalPosition(np);
        initPosX = np.x;
        if (GameObject* copy = initPosX < 0.0f ? mm->earthWest.get() : mm->earthEast.get())
            transform().setParent(&copy->transform(), false);
        transform().setLocalScale(Vector3{ns, 1.0f, ns});
        if (Renderer* r = stormRenderer()) r->setEnabled(true);
        if (ParticleSystem* w = wavePS.get()) {
            w->emissionEnabled = true;
            w->play();
        }
        if (GameObject* l = labelName.get()) l->setActive(true);
        isFirstNetUpdate = false;
        return;
    }

    const float d = math::distance(transform().position(), mine->transform().position());
    if (d > MainManager::FAR_FROM_ME_DIST_VORL) {
        // Acts only when the state changes, so renderers and children are not switched on each
        // step.
        if (!isFarFromMe) {
            if (Renderer* r = stormRenderer()) r->setEnabled(false);
            setChildrenActive(gameObject(), false);
            if (GameObject* l = labelName.get()) l->setActive(false);
            isFarFromMe = true;
        }
    } else if (isFarFromMe) {
        // A storm that hid while far away stays unseen on its return; the end of the hide shows
        // it. The far flag is cleared either way, so fixedUpdate animates it again.
        if (!isSkillHide) {
            if (Renderer* r = stormRenderer()) r->setEnabled(true);
            if (GameObject* l = labelName.get()) l->setActive(true);
            setChildrenActive(gameObject(), true);
        }
        isFarFromMe = false;
    }

    Transform* parent = transform().parent();
    GameObject* east = mm->earthEast.get();
    GameObject* west = mm->earthWest.get();
    // Changing parent keeps the local values, so x is shifted by one map width. Crossing the
    // border from -99 to 99 turns a local x of -99 into 101, close to the target, and the motion
    // stays smooth. Exactly 0 keeps the current parent.
    if (np.x > 0.0f && east && parent != &east->transform()) {
        transform().setParent(&east->transform(), false);
        Vector3 lp = transform().localPosition();
        lp.x += 200.0f;
        transform().setLocalPosition(lp);
    } else if (np.x < 0.0f && west && parent != &west->transform()) {
        transform().setParent(&west->transform(), false);
        Vector3 lp = transform().localPosition();
        lp.x -= 200.0f;
        transform().setLocalPosition(lp);
    }

    const Vector3 lp = transform().localPosition();
    // Large gaps are jumped rather than glided. This also covers a crossing at the middle of the
    // map: going from -1 to 1 the shift gives 199, and the storm is put straight at 1.
    if (math::distance(lp, np) > 10.0f)
        transform().setLocalPosition(np);
    else
        transform().setLocalPosition(math::lerp(lp, np, math::clamp01(step * 7.0f)));

    const Vector3 sc = transform().localScale();
    if (!math::approximately(sc.x, ns))
        transform().setLocalScale(math::lerp(sc, Vector3{ns, 1.0f, ns}, math::clamp01(step * 4.0f)));
}

// c runs from 1 at VORL_MIN_SIZE to 3 at VORL_OVER_SIZE, then on to 5 at VORL_MAX_SIZE. Halfway
// through the first range c is 2, giving 40 particles; at c = 3 both branches give 60, so the
// count does not jump. The wind speed picks the branch, not the size.
void VorlUpdate::refitWaveParticles(float s, float w) {
    ParticleSystem* ps = wavePS.get();
    if (!ps) return;
    float c = 0.0f;
    if (w <= VORL_WINDS_OVER) {
        c = (s - VORL_MIN_SIZE) / (VORL_OVER_SIZE - VORL_MIN_SIZE) * 2.0f + 1.0f;
        ps->maxParticles = static_cast<int>(c * 20.0f);
    } else {
        c = (s - VORL_OVER_SIZE) / (VORL_MAX_SIZE - VORL_OVER_SIZE) * 2.0f + 3.0f;
        ps->maxParticles = 60;
    }
    ps->startSpeedMin = ps->startSpeedMax = c * 0.4f;
    ps->startSizeMin = c * 3.0f;
    ps->startSizeMax = c * 4.0f;
    ps->emissionRate = c * 12.0f;
    ps->shapeRadius = c * 0.4f;
}

void VorlUpdate::fixedUpdate() {
    if (!isSpawned() || robot) return;
    if (!isOwner()) remoteFollow();

    largeChangeStep();
    // Comes before the distance check, so a line drawn by a far storm still advances and is
    // judged. remoteFollow runs earlier because it decides isFarFromMe.
    markLineStep();
    if (isFarFromMe) return;
    const float step = Time::fixedDeltaTime();
    const float k = isSkillSymact ? symbol.RotateRate : 1.0f;
    transform().rotate(rotateDirection * rotateSpeed * k * step);
    if (GameObject* body = symbolBody.get()) {
        Vector3 e = body->transform().localEulerAngles();
        e.y += -0.3f * rotateSpeed * k * step;
        body->transform().setLocalEulerAngles(e);
    }
    psuTimestamp += step;
    const float s = transform().localScale().x;
    // The timer is reset only after a refit, so once 2 seconds have passed with a steady size, the
    // next change is picked up at once.
    if (psuTimestamp > 2.0f && !math::approximately(s, lastPsuScaleX)) {
        refitWaveParticles(s, windSpeed);
        if (isOwner())
            if (Text* t = catText.get()) t->text = getCategoryName();
        psuTimestamp = 0.0f;
        lastPsuScaleX = s;
    }
    placeLabel();
}

// ---- property particles and sounds -------------------------------------------------------------------

Routine VorlUpdate::updateVorlProperty(float period) {
    while (!isGameOver) {
        co_await waitSeconds(period);
        // The match may have ended during the wait, so the loop condition alone is not enough.
        if (isGameOver) co_return;
        if (isFarFromMe) continue;
        ParticleSystem* a = propertyPSA.get();
        ParticleSystem* b = propertyPSB.get();
        ParticleSystem* c = propertyPSC.get();
        const bool owner = isOwner();
        if (windSpeed < VORL_WINDS_OVER) {
            for (ParticleSystem* ps : {a, b, c})
                if (ps) ps->stop(true);
            if (owner && thunderSoundCor) {
                stopRoutine(thunderSoundCor);
                thunderSoundCor = RoutineId{};
            }
            // Forgetting the perfect state makes the colours be worked out afresh if the storm
            // grows strong again.
            isPerfectStorm = false;
            continue;
        }
        const Vector3 p = vorlProperty.get();
        if (a) a->play();
        ParticleSystem* chosen = nullptr;
        // The weakest of the three properties decides: (0.7, 0.7, 0.5) plays b, and one value of
        // 0.3 or less leaves only a.
        if (p.x > 0.6f && p.y > 0.6f && p.z > 0.6f) {
            if (b) b->stop();
            chosen = c;
        } else if (p.x > 0.3f && p.y > 0.3f && p.z > 0.3f) {
            chosen = b;
        }
        if (chosen && !chosen->isPlaying()) {
            chosen->play();
            // The stored id keeps a second thunder loop from starting; it is cleared when the
            // storm drops below VORL_WINDS_OVER.
            if (owner && !thunderSoundCor) thunderSoundCor = startRoutine(thunderSound());
        }
        // Colours follow the properties until all three are exactly 1, then stay fixed.
        if (!isPerfectStorm) {
            if (p == Vector3{1.0f, 1.0f, 1.0f}) {
                if (a) a->startColorMin = a->startColorMax = Color{0.0f, 0.0f, 0.0f, 0.86f};
                if (b) b->startColorMin = b->startColorMax;
                if (c) c->startColorMin = c->startColorMax;
                isPerfectStorm = true;
                if (owner)
                    if (Text* t = catText.get()) t->text = getCategoryName();
            } else {
                // The three properties are read as red, green and blue; their hue colours the
                // particles, and z sets the opacity. With z = 0.5, a and b get an alpha of 0.43
                // and c gets 0.325.
                const Vector3 hsv = rgbToHsv(p);
                if (a) {
                    Color col = hsvToRgb(hsv.x, 0.32f, std::min(hsv.z, 0.78f));
                    col.a = p.z * 0.86f;
                    a->startColorMin = a->startColorMax = col;
                }
                Color bright = hsvToRgb(hsv.x, 0.78f, 1.0f);
                if (b) {
                    bright.a = p.z * 0.86f;
                    b->startColorMin = b->startColorMax = bright;
                }
                if (c) {
                    bright.a = p.z * 0.65f;
                    c->startColorMin = c->startColorMax = bright;
                }
            }
        }
        // d is 0 at VORL_OVER_SIZE and 1 at VORL_MAX_SIZE, so the sizes of a go from 5-8 up to
        // 10-16.
        const float d = (transform().localScale().x - VORL_OVER_SIZE) / (VORL_MAX_SIZE - VORL_OVER_SIZE);
        if (a) {
            a->startSizeMin = d * 5.0f + 5.0f;
            a->startSizeMax = d * 8.0f + 8.0f;
        }
        if (c) {
            c->startSizeMin = d * 5.0f + 5.0f;
            c->startSizeMax = d * 10.0f + 10.0f;
        }
        if (b) b->shapeRadius = transform().localScale().x;
    }
}

Routine VorlUpdate::windSound() {
    while (true) {
        // Waits before the first sound, while thunderSound plays first and waits afterwards. The
        // loop has no exit of its own and ends only when the routine is stopped.
        co_await waitSeconds(Random::range(12.0f, 22.0f));
        if (AudioFX::soundMuted) continue;
        if (Random::range(0, 2) == 0)
            AudioFX::winda(Random::range(0.05f, 0.4f));
        else
            AudioFX::windb(Random::range(0.05f, 0.8f));
    }
}

Routine VorlUpdate::thunderSound() {
    while (true) {
        if (!AudioFX::soundMuted) {
            if (Random::range(0, 2) == 0)
                AudioFX::thunderb();
            else
                AudioFX::thundera();
        }
        co_await waitSeconds(Random::range(10.0f, 20.0f));
    }
}
