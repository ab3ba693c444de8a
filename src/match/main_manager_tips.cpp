// The tips banner: a message and a time line that slide in from the left, stay, and slide out again.
#include <chrono>
#include <ctime>
#include <string>

#include "common/audio_fx.h"
#include "match/main_manager.h"
#include "platform/ui.h"

namespace {

vt::RectTransform* rectOf(const vt::Ref<vt::GameObject>& object) {
    return object ? object->getComponent<vt::RectTransform>() : nullptr;
}

vt::Text* textInside(const vt::Ref<vt::GameObject>& object) {
    return object ? object->getComponentInChildren<vt::Text>(true) : nullptr;
}

// "h:mm tt": the hour without a leading zero, two-digit minutes, AM or PM.
std::string utcClock() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    // An hour of 0 becomes 12, so 00:05 reads "12:05 AM", while 13:07 reads "1:07 PM".
    int hour = utc.tm_hour % 12;
    if (hour == 0) hour = 12;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d:%02d %s", hour, utc.tm_min, utc.tm_hour < 12 ? "AM" : "PM");
    return buffer;
}

// Sets the block's text and fits the block to it; returns the width.
float fitBlock(const vt::Ref<vt::GameObject>& block, const std::string& text, float height, float y) {
    vt::Text* label = textInside(block);
    if (label) {
        label->text = text;
        label->raycastTarget = false;
    }
    if (auto* image = block ? block->getComponent<vt::Image>() : nullptr) image->raycastTarget = false;
    // Measured after the text is set, since the preferred width depends on it. A block without a
    // label ends up with width 0.
    const float width = label ? label->preferredWidth() : 0.0f;
    if (vt::RectTransform* rect = rectOf(block)) {
        rect->sizeDelta = vt::Vector2{width, height};
        // The block starts half its width left of the anchor and tipsSlideIn brings it to half its
        // width plus 6 on the right. A block 200 wide therefore travels from -100 to 106.
        rect->anchoredPosition = vt::Vector2{-0.5f * width, y};
    }
    return width;
}

void stepToward(const vt::Ref<vt::GameObject>& block, vt::Vector2 target) {
    // Each call covers 6.8% of the distance still left, so the motion is quick at first and then
    // eases. After 100 calls about 0.09% remains: a travel of 206 ends roughly 0.2 short of the
    // target.
    if (vt::RectTransform* rect = rectOf(block)) rect->anchoredPosition += (target - rect->anchoredPosition) * 0.068f;
}

float widthOf(const vt::Ref<vt::GameObject>& block) {
    const vt::RectTransform* rect = rectOf(block);
    return rect ? rect->sizeDelta.x : 0.0f;
}

}  // namespace

void MainManager::showTips(const std::string& str, float showTime, const std::string& dateStr) {
    // Both routines have to stop before a new banner starts. One left over from the previous call
    // would keep moving the same blocks, or switch the panel off while the new text is showing.
    if (panelTipsAnimBegin) stopRoutine(panelTipsAnimBegin);
    if (panelTipsAnimEnd) stopRoutine(panelTipsAnimEnd);
    panelTipsAnimBegin = {};
    panelTipsAnimEnd = {};

    fitBlock(imageTips, "  " + str + "  ", 34.0f, -17.0f);
    fitBlock(timeTips, dateStr.empty() ? "  " + utcClock() + " UTC  " : "  " + dateStr + "  ", 28.0f, -48.0f);
    // Flattened in y so that tipsSlideIn can unfold it.
    if (leftTips) leftTips->transform().setLocalScale(vt::Vector3{1.0f, 0.0f, 1.0f});
    if (panelTips) panelTips->setActive(true);

    panelTipsAnimBegin = startRoutine(tipsSlideIn(showTime));
    if (!AudioFX::soundMuted) AudioFX::tip();
}

vt::Routine MainManager::tipsSlideIn(float showTime) {
    // Ten halvings of the gap take the y scale from 0 to about 0.999 before the blocks begin to
    // move.
    for (int i = 0; i < 10; ++i) {
        co_await vt::waitSeconds(0.01f);
        if (leftTips) {
            const vt::Vector3 s = leftTips->transform().localScale();
            leftTips->transform().setLocalScale(s + (vt::Vector3{1.0f} - s) * 0.5f);
        }
    }
    for (int i = 0; i < 100; ++i) {
        co_await vt::waitSeconds(0.01f);
        stepToward(imageTips, vt::Vector2{0.5f * widthOf(imageTips) + 6.0f, -17.0f});
        stepToward(timeTips, vt::Vector2{0.5f * widthOf(timeTips) + 6.0f, -48.0f});
    }
    co_await vt::waitSeconds(showTime);
    // The handle is kept so that a later showTips can also cancel the slide-out.
    panelTipsAnimEnd = startRoutine(tipsSlideOut());
}

vt::Routine MainManager::tipsSlideOut() {
    for (int i = 0; i < 100; ++i) {
        co_await vt::waitSeconds(0.01f);
        stepToward(imageTips, vt::Vector2{-0.5f * widthOf(imageTips) - 6.0f, -17.0f});
        stepToward(timeTips, vt::Vector2{-0.5f * widthOf(timeTips) - 6.0f, -48.0f});
    }
    for (int i = 0; i < 10; ++i) {
        co_await vt::waitSeconds(0.01f);
        if (leftTips) {
            const vt::Vector3 s = leftTips->transform().localScale();
            // Only y shrinks, by half a step down to about a thousandth, while x and z keep
            // settling at 1.
            leftTips->transform().setLocalScale(vt::Vector3{s.x + (1.0f - s.x) * 0.5f, s.y * 0.5f, s.z + (1.0f - s.z) * 0.5f});
        }
    }
    // Comes last, as the panel has to stay active while it folds.
    if (panelTips) panelTips->setActive(false);
}
