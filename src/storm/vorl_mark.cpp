// The mark skill: marks on the map and the laser line drawn through them, judged on every peer against
// that peer's own storm and bots.
#include <algorithm>

#include "common/audio_fx.h"
#include "common/bl_utils.h"
#include "match/hud_widgets.h"
#include "match/main_manager.h"
#include "menu/menu_net.h"
#include "platform/log.h"
#include "platform/render.h"
#include "storm/robot_update.h"
#include "storm/vorl_update.h"

using namespace vt;

namespace {

// A missing manager or mark set counts as 0 marks, so callers can compare the result without null
// checks of their own.
int markCount(const MainManager* mm) {
    const GameObject* set = mm ? mm->markSet.get() : nullptr;
    return set ? set->transform().childCount() : 0;
}

void showButton(const Ref<GameObject>& button, bool on) {
    if (GameObject* b = button.get()) b->setActive(on);
}

// The symbol's resistance counts only while isSkillSymact is set; otherwise the storm takes the
// full loss.
float resistanceOf(const VorlUpdate& s) { return s.isSkillSymact ? s.symbol.DamageResistance : 0.0f; }

// Tests each stroke between neighbouring points, but not a closing stroke from the last point back
// to the first. Writing the bound as i + 1 < size avoids unsigned wrap-around on an empty figure;
// fewer than two points give false.
bool cutBy(const std::vector<Vector2>& figure, Vector2 center, float radius) {
    for (size_t i = 0; i + 1 < figure.size(); ++i)
        if (BLUtils::LineInCircle(figure[i], figure[i + 1], center, radius)) return true;
    return false;
}

}  // namespace

// Gives the share of the victim's wind at stake, from the drawer's speed W and the victim's speed
// w. With W = 20 and w = 100, a storm inside gets 0.4, while one merely cut gets 0.133, raised to
// the floor of 0.2. With equal speeds, inside gives 1 and cut gives about 0.67.
float VorlUpdate::markLineFactor(bool inside, bool cut, float W, float w, bool survivor) {
    if (!inside && !cut) return 0.0f;
    if (survivor) return 1.0f;
    // Written as a negated comparison so that NaN is caught along with zero and negative speeds,
    // before w is used as a divisor.
    if (!(w > 0.0f)) return 1.0f;
    return inside ? std::clamp(2.0f * W / w, 0.3f, 1.0f) : std::clamp(W / w / 1.5f, 0.2f, 1.0f);
}

LineRenderer* VorlUpdate::markLine() const { return markLine_.get(); }

// Stays true after the last mark is reached, because the index then equals the number of points
// and returns to -1 only when skillMarkLineEnd cleans up.
bool VorlUpdate::isSkillMarkAction() const { return markLineDrawIndex >= 0; }

void VorlUpdate::skillMark() {
    MainManager* mm = manager();
    // A missing manager is treated as too few coins, so the refusal below also guards each later
    // use of mm.
    const bool coinsShort = !mm || mm->coinNum() < MainManager::SKILL_COIN_MARK;
    if (!isOwner() || isGameOver || coinsShort || markLineDrawIndex >= 0) {
        refuseSkill(coinsShort);
        return;
    }
    if (!AudioFX::soundMuted) AudioFX::mark();
    mm->addCoin(-MainManager::SKILL_COIN_MARK);
    GameObject* mark = engine().instantiate(mm->preMark, transform().position(), math::IDENTITY);
    if (mark) {
        if (GameObject* set = mm->markSet.get()) {
            mark->transform().setParent(&set->transform(), false);
            mark->transform().setLocalPosition(transform().position());
        }
        // The extra size follows the average of vorlProperty: an average of 0.5 adds 0.03 to
        // MARK_MIN_SIZE.
        if (auto* update = mark->getComponent<MarkUpdate>())
            update->setMarkSize(MarkUpdate::MARK_MIN_SIZE + BLUtils::V3avg(vorlProperty.get()) * 0.06f, this);
    }
    showButton(mm->buttonMarkCancel, true);
    // The new mark is already a child of the set here, so the third mark brings up the action
    // button. That matches skillMarkAction, which refuses two marks or fewer.
    if (markCount(mm) > 2) showButton(mm->buttonMarkAction, true);
    log("[Skill] mark: -" + std::to_string(MainManager::SKILL_COIN_MARK) + " coins, " + std::to_string(markCount(mm)) + " marks");
}

void VorlUpdate::skillMarkRefresh() {
    MainManager* mm = manager();
    if (!mm) return;
    // Counts the children present at the moment of the call. Cancel needs at least 2 here and
    // action at least 4, one more than skillMark asks for.
    const int n = markCount(mm);
    showButton(mm->buttonMarkCancel, n > 1);
    showButton(mm->buttonMarkAction, n > 3);
}

void VorlUpdate::skillMarkAction() {
    MainManager* mm = manager();
    GameObject* set = mm ? mm->markSet.get() : nullptr;
    // The line object outlives the drawing by a second, so testing it refuses a second line until
    // the first has been cleaned up.
    if (!isOwner() || !set || markCount(mm) <= 2 || markLine()) {
        if (!AudioFX::soundMuted) AudioFX::actionFail();
        return;
    }
    if (!AudioFX::soundMuted) AudioFX::laserC();
    const GameObject* main = earth.get();
    // Points are sent relative to the main ground copy, since each peer has its copies at
    // different places. With earth at x = 200, a mark at 230 is sent as 30, and a receiver whose
    // matching copy stands at -200 draws it at -170.
    const float ex = main ? main->transform().position().x : 0.0f;
    std::vector<Vector3> points;
    for (int i = 0; i < set->transform().childCount(); ++i) {
        const Vector3 p = set->transform().child(i)->position();
        points.push_back(Vector3{p.x - ex, p.y, p.z});
    }
    if (!skillMarkActionRpc(points)) logWarning("[Skill] mark line of " + std::to_string(points.size()) + " points refused");
    showButton(mm->buttonMarkCancel, false);
    showButton(mm->buttonMarkAction, false);
}

void VorlUpdate::skillMarkCancel() {
    MainManager* mm = manager();
    if (!AudioFX::soundMuted) AudioFX::actionFail();  // the cancel sound too
    // Once a line is being drawn the marks can no longer be taken back; skillMarkLineEnd removes
    // them without a refund.
    if (!isOwner() || markLineDrawIndex >= 0 || !mm) return;
    int refunded = 0;
    // Each mark returns a fixed 1 coin. The loop walks by index while destroying, so it reaches
    // every mark only as long as destroy leaves the child list unchanged until the loop is over.
    if (GameObject* set = mm->markSet.get())
        for (int i = 0; i < set->transform().childCount(); ++i) {
            engine().destroy(&set->transform().child(i)->gameObject());
            mm->addCoin(1);
            ++refunded;
        }
    if (LineRenderer* line = markLine()) engine().destroy(line);
    markLineDrawIndex = -1;
    markLineDrawCount = markLineDrawDist = 0.0f;
    markLineDrawPoss.clear();
    showButton(mm->buttonMarkCancel, false);
    showButton(mm->buttonMarkAction, false);
    log("[Skill] mark cancel: " + std::to_string(refunded) + " marks refunded");
}

// Builds the line and resets the drawing state; markLineStep then extends it on later physics
// steps. An empty list must be turned away first, because front() is read below.
void VorlUpdate::onSkillMarkAction(std::vector<Vector3> poss) {
    if (poss.empty()) return;
    // A new line replaces one still held from before, with its pending clean-up.
    if (LineRenderer* old = markLine()) engine().destroy(old);
    // Without this, the old clean-up would wake during the new drawing, destroy the new line and
    // clear its points.
    if (markLineEndRoutine_) stopRoutine(markLineEndRoutine_);
    markLineEndRoutine_ = RoutineId{};

    const float a = BLUtils::V3avg(vorlProperty.get());
    auto& line = gameObject().addComponent<LineRenderer>();
    setMaterial(line, Materials::get("Materials/mat_mark_line"));
    line.sortingLayer = "MarkLine";
    line.loop = false;
    line.useWorldSpace = true;
    line.castShadows = line.receiveShadows = false;
    line.startColor = markLineStartColor;
    line.endColor = myColor.get();
    line.startWidth = 0.1f;
    // The far end widens with the storm's properties: an average of 0.5 gives 0.3.
    line.endWidth = a * 0.2f + 0.2f;
    line.numCapVertices = line.numCornerVertices = 6;
    // Position 0 is the first mark and position 1 is the moving head. markLineStep adds one more
    // position for each further mark it reaches.
    line.setPositionCount(2);
    markLine_ = &line;

    MainManager* mm = manager();
    if (mm && mm->mineVorl) {
        // Turns the sent points back into world positions. The drawer uses its main copy; other
        // peers pick the west or east copy by the sign of x, the same rule remoteFollow uses to
        // place that storm.
        const bool owner = hasStateAuthority();
        for (Vector3& p : poss) {
            const GameObject* copy = owner ? earth.get() : (p.x < 0.0f ? earthWest.get() : earthEast.get());
            if (copy) p.x += copy->transform().position().x;
        }
    }
    // From here on poss is moved from, so the points must be read from markLineDrawPoss.
    markLineDrawPoss = std::move(poss);
    markLineDrawIndex = 0;
    markLineDrawCount = 0.0f;
    line.setPosition(0, markLineDrawPoss.front());
    line.setPosition(1, markLineDrawPoss.front());
    log("[Skill] " + displayName.get() + " draws a mark line through " + std::to_string(markLineDrawPoss.size()) + " marks");
}

// Moves the head from mark k towards mark k + 1. With 3 marks the index runs 0, 1, 2, 3 and the
// line grows to 4 positions; at the last mark b equals a, so the next step finds the target
// reached and completes the line.
void VorlUpdate::markLineStep() {
    const int n = static_cast<int>(markLineDrawPoss.size());
    const int k = markLineDrawIndex;
    LineRenderer* line = markLine();
    if (k < 0 || k >= n || !line) return;
    const Vector3 a = markLineDrawPoss[static_cast<size_t>(k)];
    const Vector3 b = k + 1 < n ? markLineDrawPoss[static_cast<size_t>(k + 1)] : a;
    markLineDrawDist = math::distance(a, b);
    if (BLUtils::V3Equal(line->getPosition(k + 1), b)) {
        markLineDrawCount = 0.0f;
        markLineDrawIndex = k + 1;
        if (k + 1 < n) {
            line->setPositionCount(k + 3);
            // The new head starts on the mark just reached, so the next stroke grows from there.
            line->setPosition(k + 2, line->getPosition(k + 1));
        } else {
            completeMarkLine();
        }
        return;
    }
    // Storms with higher properties draw more slowly: an average of 0.4 gives 8 units per second.
    const float speed = 10.0f - 5.0f * BLUtils::V3avg(vorlProperty.get());
    markLineDrawCount = math::moveTowards(markLineDrawCount, markLineDrawDist, speed * Time::fixedDeltaTime());
    line->setPosition(k + 1, a + math::normalized(b - a) * markLineDrawCount);
}

void VorlUpdate::completeMarkLine() {
    LineRenderer* line = markLine();
    if (!line) return;
    Color c = markLineStartColor;
    c.a = 0.76f;
    line->startColor = line->endColor = c;
    const std::vector<Vector2> figure = BLUtils::V3AtoV2Axz(line->positions());
    // Each peer judges only its own player's storm, so the drawer's device skips this and just
    // plays the sound. Bots are judged on both sides.
    if (!hasStateAuthority()) judgeMarkLineOnLocalStorm(figure);
    else if (!AudioFX::soundMuted) AudioFX::laserB();
    judgeMarkLineOnBots(figure);
    markLineEndRoutine_ = startRoutine(skillMarkLineEnd());
}

void VorlUpdate::judgeMarkLineOnLocalStorm(const std::vector<Vector2>& figure) {
    MainManager* mm = manager();
    GameObject* mine = mm ? mm->mineVorl.get() : nullptr;
    VorlUpdate* local = stormOf(mine);
    if (!local || local == this) return;
    const Vector2 at = BLUtils::V3toV2xz(mine->transform().position());
    const bool inside = BLUtils::PointInPolygon(figure, at);
    // The cut test is skipped for a storm already inside, so the two cases never overlap.
    const bool cut = !inside && cutBy(figure, at, mine->transform().localScale().x * 1.6f);
    const float w = local->windSpeed;
    const float f = markLineFactor(inside, cut, windSpeed, w, MenuNet::VorlMode == static_cast<int>(VorlMode::Survivor));
    if (f <= 0.0f) return;
    // Assigned, not added, so it replaces any value still held there. With w = 100, a resistance
    // of 0.25 and f = 0.4 the change is -30.
    local->addWindSpeedBigVal = -(1.0f - resistanceOf(*local)) * w * f;
    if (!AudioFX::soundMuted) {
        AudioFX::laserB();
        AudioFX::laserHit();
    }
    log("[Skill] mark line of " + displayName.get() + (inside ? " holds " : " cuts ") + local->displayName.get() + ": " +
        std::to_string(local->addWindSpeedBigVal) + " mph");
    // A storm under spawn protection loses nothing, so no kill happened.
    if (!local->invulnerable && VORL_WINDS_GONE >= w + local->addWindSpeedBigVal) local->killedByOtherRpc(networkId());
}

void VorlUpdate::judgeMarkLineOnBots(const std::vector<Vector2>& figure) {
    MainManager* mm = manager();
    if (!mm) return;
    const float a = BLUtils::V3avg(vorlProperty.get());
    // Iterates over a copy, so the loop stays valid if a hit or a kill changes vorlList.
    const std::vector<Ref<GameObject>> storms = mm->vorlList;
    for (const Ref<GameObject>& entry : storms) {
        auto* bot = entry ? entry->getComponent<RobotUpdate>() : nullptr;
        if (!bot || bot == this || bot->isGameOver) continue;
        const Vector2 at = BLUtils::V3toV2xz(entry->transform().position());
        const float b = bot->windSpeed;
        bool killed = false;
        if (BLUtils::PointInPolygon(figure, at)) {
            // This loss goes through addWindSpeed, so the kill test reads windSpeed afterwards.
            // The branch for a cut sets a pending change instead and has to predict the result.
            bot->addWindSpeed(-0.4f * b);
            killed = bot->windSpeed <= VORL_WINDS_GONE;
        } else if (cutBy(figure, at, entry->transform().localScale().x * 1.6f)) {
            // With b = 100, a = 1 and a y property of 1 the bot loses 50 / (2 * 2) = 12.5; with
            // both at 0 it loses about 16.7.
            bot->addWindSpeedBigVal = -0.5f * b / ((3.0f - a) * (bot->vorlProperty.get().y + 1.0f));
            killed = VORL_WINDS_GONE >= b + bot->addWindSpeedBigVal;
        } else {
            continue;
        }
        log("[Skill] mark line of " + displayName.get() + " hits bot " + bot->displayName.get() + " at " + std::to_string(static_cast<int>(b)) +
            " mph");
        // Bots are each device's own: only the line owner's device earns their kill.
        if (killed && hasStateAuthority()) killAddScore(bot->isBigBoss ? 1000 : 100, &bot->gameObject());
    }
}

Routine VorlUpdate::skillMarkLineEnd() {
    co_await waitSeconds(1.0f);
    if (LineRenderer* line = markLine()) engine().destroy(line);
    // The marks and the button belong to the drawer's device; other peers only have the line and
    // its state to clear.
    if (hasStateAuthority())
        if (MainManager* mm = manager()) {
            if (GameObject* set = mm->markSet.get())
                for (int i = 0; i < set->transform().childCount(); ++i) engine().destroy(&set->transform().child(i)->gameObject());
            showButton(mm->buttonMarkCancel, false);
        }
    // Going back to -1 is what lets skillMark accept new marks again.
    markLineDrawIndex = -1;
    markLineDrawCount = markLineDrawDist = 0.0f;
    markLineDrawPoss.clear();
    // Cleared so that the next onSkillMarkAction does not try to stop a routine that has already
    // ended.
    markLineEndRoutine_ = RoutineId{};
}
