#pragma once
// The frame-time overlay of debug builds; off unless the match set-up enables it.
#include "platform/engine.h"

class FPSDisplay : public vt::Component {
public:
    float deltaTime = 0.0f;
};
