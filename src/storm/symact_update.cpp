/*
 * Fills, colours and animates one charge bar. initSymact must run first: it empties the bar and
 * finds the fill image, without which update does nothing. addVal then refits the shared capacity
 * to the local storm, adds the charge and redraws through updateIcon, which also starts a flash
 * from white. From there update either fades the fill back to its own colour or, once the bar is
 * full, makes it twinkle.
 */
#include "storm/symact_update.h"

#include <algorithm>

#include "common/audio_fx.h"
#include "match/main_manager.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "storm/storm_internal.h"
#include "storm/vorl_update.h"

using namespace vt;

namespace {
Color rgb255(float r, float g, float b, float a) { return Color{r / 255.0f, g / 255.0f, b / 255.0f, a}; }
}  // namespace

const Color SymactUpdate::TWINK_COLOR_A = rgb255(225.0f, 0.0f, 35.0f, 0.5f);
const Color SymactUpdate::TWINK_COLOR_B = rgb255(241.0f, 223.0f, 106.0f, 1.0f);

std::optional<Color> SymactUpdate::barColor(int index) {
    static const Color COLORS[5] = {
        {0.105882f, 0.541176f, 0.952941f, 1.0f}, {0.960784f, 0.223529f, 0.207843f, 1.0f},
        {0.984314f, 0.619608f, 0.113725f, 1.0f}, {0.592157f, 0.682353f, 0.694118f, 1.0f},
        {0.690196f, 0.392157f, 0.964706f, 1.0f}};
    if (index < 1 || index > 15) return std::nullopt;
    // Three neighbouring indexes share a colour: 1 to 3 give entry 0, and 15 gives 14 / 3 = 4, the
    // last entry.
    return COLORS[(index - 1) / 3];
}

Color SymactUpdate::twinkle(float t) { return storm_internal::lerpColor(TWINK_COLOR_A, TWINK_COLOR_B, storm_internal::triangleWave(t)); }

float SymactUpdate::capacityFor(float w) {
    // The two slopes meet at 1000 mph: 0.28 * 1000 + 20 = 300. Above that growth is slower, and
    // the cap of 1000 is reached at 9750 mph.
    if (w < 1001.0f) return std::min(std::max(0.28f * w + 20.0f, 20.0f), 300.0f);
    return std::min((w - 1000.0f) * 0.08f + 300.0f, 1000.0f);
}

void SymactUpdate::start() { whiteAnim = false; }

void SymactUpdate::initSymact(int index) {
    log("triggered initSymact");
    const auto color = barColor(index);
    // An index outside 1..15 leaves the bar as it was.
    if (!color) return;
    isFull = false;
    currentVal = 0.0f;
    mainManager = MainManager::ofMainCamera();
    if (Transform* fill = transform().child(0))
        if (Transform* image = fill->child(0)) bgImg = image->gameObject().getComponent<Image>();
    normalColor = *color;
    if (Transform* icon = transform().child(1)) {
        if (Image* img = icon->gameObject().getComponent<Image>(); img && mainManager) img->sprite = mainManager->mainSymbolSprite;
        icon->gameObject().setActive(true);
    }
    updateIcon();
}

void SymactUpdate::addVal(float num) {
    if (isFull) return;
    MainManager* mm = mainManager ? mainManager.get() : MainManager::ofMainCamera();
    const GameObject* mine = mm ? mm->mineVorl.get() : nullptr;
    // Without a local storm the capacity of the last charge stays in force.
    if (const VorlUpdate* storm = mine ? mine->getComponent<VorlUpdate>() : nullptr) SKILL_SYMACT_FULL = capacityFor(storm->windSpeed);
    const float c = SKILL_SYMACT_FULL;
    // In a release build a num of 2 adds 10; charge beyond the capacity is lost.
    currentVal = std::min(currentVal + num * (app().isDebugBuild() ? 100.0f : 5.0f), c);
    if (currentVal >= c) {
        isFull = true;
        AudioFX::symfull();
    }
    updateIcon();
}

void SymactUpdate::updateIcon() {
    if (Transform* fill = transform().child(0))
        if (auto* rect = fill->gameObject().getComponent<RectTransform>())
            rect->sizeDelta.x = isFull ? FILL_WIDTH : currentVal / SKILL_SYMACT_FULL * FILL_WIDTH;
    if (Image* img = bgImg.get()) img->color = Color{1.0f, 1.0f, 1.0f, 1.0f};
    whiteAnim = true;
}

void SymactUpdate::update() {
    Image* img = bgImg.get();
    if (!img) return;
    if (isFull) {
        img->color = twinkle(Time::realtimeSinceStartup());
    } else if (whiteAnim) {
        // The blend starts from the current colour in each frame, so the fade is quick at first
        // and then eases out.
        img->color = storm_internal::lerpColor(img->color, normalColor, math::clamp01(Time::deltaTime()));
        if (math::approximately(img->color.r, normalColor.r)) whiteAnim = false;
    }
}
