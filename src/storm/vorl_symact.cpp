// The symbol action, its extra attack and the attack objects they release.
#include <algorithm>

#include "common/audio_fx.h"
#include "match/main_manager.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "storm/extra_attack_button.h"
#include "storm/symact_update.h"
#include "storm/vorl_attack.h"
#include "storm/vorl_update.h"

using namespace vt;

namespace {

// Carries a symbol action from the owner's key press to its effects on the peers, plus the extra
// attack fired while it lasts. The press only checks, locks and sends a procedure; the effects
// start when that procedure is received. symactBegin then grows a body, or releases an aura for
// Lightning, and hands over to symactEnd, which times the action, recharges the owner's button and
// removes the body. Both routines share symbolBody and isSkillSymact, so the lock opens only after
// symactEnd has cleaned up. The extra attack restarts the recharge by setting the button's charge
// to zero.
std::string attackTemplate(SymbolType t) { return "symbol/new/symbol_attack_" + std::to_string(static_cast<int>(t)); }
std::string bodyTemplate(SymbolType t) { return "symbol/new/symbol_body_" + std::to_string(static_cast<int>(t)); }
const char* symbolName(SymbolType t) {
    switch (t) {
        case SymbolType::Earth: return "Earth";
        case SymbolType::Shield: return "Shield";
        case SymbolType::Wind: return "Wind";
        case SymbolType::Fire: return "Fire";
        case SymbolType::Lightning: return "Lightning";
        default: return "None";
    }
}

}  // namespace

bool VorlUpdate::skillSymact() {
    if (!isOwner() || isSkillSymact || isGameOver) {
        if (!AudioFX::soundMuted) AudioFX::actionFail();
        return false;
    }
    if (!AudioFX::soundMuted) AudioFX::symact();
    // Set before the procedure runs, so a second press in the same frame is refused.
    isSkillSymact = true;
    // The procedure targets all peers, so this storm's own effects also begin in onSkillSymact.
    // The receiver reads the position but passes on only the direction.
    skillSymactRpc(transform().position(), moveDirection);
    return true;
}

void VorlUpdate::onSkillSymact(const Vector3& direction) {
    // A repeated action replaces the running one. Both routines are stopped, because a leftover
    // symactEnd would shrink and destroy the body the new symactBegin is growing.
    if (symactBeginCoroutine) stopRoutine(symactBeginCoroutine);
    if (symactEndCoroutine) stopRoutine(symactEndCoroutine);
    symactBeginCoroutine = symactEndCoroutine = RoutineId{};
    symactBeginCoroutine = startRoutine(symactBegin(direction));
}

// Returns null when the template or its VorlAttack component is absent, so callers test the
// result. Placement and dieAfterTime are left to the caller, since they differ for each symbol.
VorlAttack* VorlUpdate::makeAttack(const Vector3& direction) {
    GameObject* made = engine().instantiate(attackTemplate(symbol.Type), transform().position(), math::IDENTITY);
    VorlAttack* attack = made ? made->getComponent<VorlAttack>() : nullptr;
    if (!attack) return nullptr;
    attack->takeSymbol(symbol, *this, direction);
    attack->damageAudio.clip = AudioFX::sStuffHit;
    attack->extraAudio.clip = AudioFX::thunderA;
    return attack;
}

// The direction is taken by value: the routine outlives the receiving handler's local vector, and
// a reference would dangle after the first wait.
Routine VorlUpdate::symactBegin(Vector3 direction) {
    // Set again here because copies on other peers never pass through skillSymact.
    isSkillSymact = true;
    // The button belongs to the local player's screen, so a remote storm's action gets null and
    // leaves it alone.
    ExtraAttackButton* button = hasStateAuthority() ? extraAttackButton.get() : nullptr;
    if (button) {
        button->addVal(5.0f);
        button->isFull = true;
    }
    log("[Symbol] " + displayName.get() + " starts its " + symbolName(symbol.Type) + " action for " +
        std::to_string(symbol.PowerLifeTime) + " s");
    // Lightning has no body to grow. Its aura hangs on the storm for PowerLifeTime, and the
    // routine goes straight on to symactEnd.
    if (symbol.Type == SymbolType::Lightning) {
        if (button) button->currentVal = 0.0f;
        if (VorlAttack* aura = makeAttack(direction)) {
            aura->transform().setParent(&transform(), false);
            aura->transform().setLocalPosition(Vector3{0.0f, 0.1f, 0.0f});
            aura->dieAfterTime = symbol.PowerLifeTime;
        }
    } else if (GameObject* body = engine().instantiate(bodyTemplate(symbol.Type))) {
        if (GameObject* old = symbolBody.get()) engine().destroy(old);
        body->transform().setParent(&transform(), false);
        body->transform().setLocalPosition(Vector3{0.0f});
        body->transform().setLocalScale(Vector3{0.3f, 1.0f, 0.3f});
        symbolBody = body;
        for (int i = 0; i < 20; ++i) {
            co_await waitSeconds(0.02f);
            // Looked up again after each wait, since the body may have been destroyed meanwhile.
            if (GameObject* b = symbolBody.get()) {
                Vector3 s = b->transform().localScale();
                // Twenty steps of 0.023 widen x and z from 0.3 to 0.76 in about 0.4 s; the height
                // stays 1.
                b->transform().setLocalScale(Vector3{s.x + 0.023f, s.y, s.z + 0.023f});
            }
        }
    }
    if (symactEndCoroutine) stopRoutine(symactEndCoroutine);
    symactEndCoroutine = startRoutine(symactEnd());
    symactBeginCoroutine = RoutineId{};
}

Routine VorlUpdate::symactEnd() {
    // The lifetime counts from here, after the growth, so a body with a 10 s symbol stands for
    // about 10.8 s including growing and shrinking.
    const float t0 = Time::time();
    const float life = symbol.PowerLifeTime;
    if (ExtraAttackButton* button = hasStateAuthority() ? extraAttackButton.get() : nullptr) {
        // 15 a second since the last use: ready again 34 / 15 s after each.
        button->currentVal = 0.0f;
        float r = Time::time();
        while (Time::time() - t0 < life) {
            co_await nextFrame();
            button = extraAttackButton.get();
            // Losing the button ends only the recharge; the plain wait below still runs out the
            // lifetime.
            if (!button) break;
            // Zero means the extra attack was just used. The clock restarts, and the 0.01 makes
            // the value nonzero so the next frame takes the other branch.
            if (button->currentVal == 0.0f) {
                r = Time::time();
                button->addVal(0.01f);
            } else {
                // Passes only the difference to the elapsed-time target: 1 s after a use the
                // target is 15, so a charge of 14.8 gets 0.2. Frame rate therefore does not change
                // the speed.
                button->addVal((Time::time() - r) * 15.0f - button->currentVal);
            }
        }
    }
    while (Time::time() - t0 < life) co_await nextFrame();
    for (int i = 0; i < 20; ++i) {
        co_await waitSeconds(0.02f);
        GameObject* body = symbolBody.get();
        // Lightning normally leaves here after one short wait, having no body.
        if (!body) break;
        const Vector3 s = body->transform().localScale();
        body->transform().setLocalScale(Vector3{s.x - 0.023f, s.y, s.z - 0.023f});
    }
    if (GameObject* body = symbolBody.get()) engine().destroy(body);
    symbolBody.reset();
    isSkillSymact = false;
    symactEndCoroutine = RoutineId{};
    log("[Symbol] " + displayName.get() + " ends its " + symbolName(symbol.Type) + " action");
}

void VorlUpdate::ExtraSymbolAttack() {
    if (!isOwner()) return;
    // symactEnd watches for this zero to restart the recharge.
    if (ExtraAttackButton* button = extraAttackButton.get()) button->currentVal = 0.0f;
    _extraSymbolAttackRpc(netPosition.get(), moveDirection);
}

void VorlUpdate::onExtraSymbolAttack(const Vector3& worldPos, const Vector3& direction) {
    // The sent position is relative to a ground copy, chosen by the sign of its x; zero counts as
    // west. A missing copy adds no offset.
    GameObject* copy = worldPos.x > 0.0f ? earthEast.get() : earthWest.get();
    const Vector3 p = copy ? copy->transform().position() : Vector3{0.0f};
    log(std::string("[Symbol] ") + displayName.get() + " fires its " + symbolName(symbol.Type) + " extra attack");
    switch (symbol.Type) {
        case SymbolType::Earth:
            // Four percent of the wind, held within 30 to 80: 500 mph gives 30, 1000 gives 40 and
            // 3000 gives 80.
            addWindSpeedBigVal += std::clamp(0.04f * static_cast<float>(windSpeed), 30.0f, 80.0f);
            if (VorlAttack* attack = makeAttack(direction)) {
                attack->transform().setParent(&transform(), false);
                attack->transform().setLocalPosition(Vector3{0.0f});
                // Detached after being centred on the storm, so the attack stays where it was
                // released. The Shield attack remains a child and moves along.
                attack->transform().setParent(nullptr, true);
                attack->transform().setLocalScale(attack->transform().localScale() * 1.2f);
                attack->dieAfterTime = 0.65f;
            }
            break;
        case SymbolType::Shield:
            if (VorlAttack* attack = makeAttack(direction)) {
                attack->transform().setParent(&transform(), false);
                attack->transform().setLocalPosition(Vector3{0.0f});
                attack->dieAfterTime = 0.5f;
            }
            break;
        case SymbolType::Wind:
        case SymbolType::Fire:
            if (VorlAttack* attack = makeAttack(direction)) {
                attack->transform().setPosition(worldPos + p + direction);
                attack->transform().setRotation(math::euler(-90.0f, 0.0f, 0.0f));
                attack->dieAfterTime = symbol.PowerLifeTime * 0.5f;
            }
            break;
        case SymbolType::Lightning: {
            const Vector3 from = transform().position();
            // Other peers also reach this call, but Teleport returns at once there. With a unit
            // direction and a PowerDamagePerSecond of 0.1 the glide covers 5 units.
            Teleport(from, from + moveDirection * symbol.PowerDamagePerSecond * 50.0f);
            // The glide's sound comes from the aura, and only while it is there.
            for (VorlAttack* aura : gameObject().getComponentsInChildren<VorlAttack>(false)) {
                aura->extraAudio.play();
                break;
            }
            break;
        }
        default:
            break;
    }
}

// Moves nothing itself: it records the end points and raises the flag for the movement code. A
// call during a glide replaces it and restarts its time.
void VorlUpdate::Teleport(const Vector3& startPos, const Vector3& endPos) {
    if (!isOwner()) return;
    teleTime = 0.0f;
    teleStartPos = startPos;
    teleEndPos = endPos;
    teleporting = true;
}

void VorlUpdate::ResetPowerCharges() {
    // Both this lookup and the component searches include inactive objects, so charges are cleared
    // even while the panel is hidden.
    GameObject* panel = engine().findIncludingInactive("/MainCanvas/Panel_sym");
    if (!panel) return;
    for (SymactUpdate* bar : panel->getComponentsInChildren<SymactUpdate>(true)) {
        bar->currentVal = 0.0f;
        bar->isFull = false;
        bar->updateIcon();
    }
    if (ExtraAttackButton* button = panel->getComponentInChildren<ExtraAttackButton>(true)) {
        button->currentVal = 0.0f;
        button->isFull = false;
        button->updateIcon();
    }
}
