#pragma once
// The frame-time overlay of debug builds, upper left; off unless the match set-up enables it.
#include "platform/engine.h"

namespace vt {
class Text;
}

class FPSDisplay : public vt::Component {
public:
    float deltaTime = 0.0f;  // the smoothed frame time

    // "16.7 ms (60 fps)" for a frame time of 1/60 s.
    static std::string label(float deltaTime);

protected:
    void update() override;
    void onEnable() override;
    void onDisable() override;

private:
    vt::Ref<vt::GameObject> label_;
};
