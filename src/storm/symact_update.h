#pragma once
// A charge bar of the symbol panel. Breaking world objects charges the bars one after another; a full
// bar pays for one symbol action. The capacity, shared by every bar, grows with the local storm's wind.
#include <optional>

#include "platform/engine.h"

namespace vt {
class Image;
}
class MainManager;

class SymactUpdate : public vt::Component {
public:
    static inline float SKILL_SYMACT_FULL = 300.0f;  // recomputed on every charge
    static const vt::Color TWINK_COLOR_A, TWINK_COLOR_B;
    static constexpr float FILL_WIDTH = 46.0f;

    bool isFull = false;
    float currentVal = 0.0f;
    vt::Ref<MainManager> mainManager;
    bool whiteAnim = false;
    vt::Color normalColor{1.0f};
    vt::Ref<vt::Image> bgImg;  // the fill image, child 0 of child 0

    void initSymact(int index);
    void addVal(float num);
    void updateIcon();

    // Capacity of a bar for a local storm of wind w.
    static float capacityFor(float w);
    // The bars' and the extra-attack button's colour for a symbol index 1..15.
    static std::optional<vt::Color> barColor(int index);
    // The full bar's twinkle at real time t: A -> B -> A every 2 s.
    static vt::Color twinkle(float t);

protected:
    void start() override;
    void update() override;
};
