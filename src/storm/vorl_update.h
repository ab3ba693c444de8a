#pragma once
// The storm. For now only the state the match manager reads: its wind speed and whether it is over.
#include "platform/engine.h"

class VorlUpdate : public vt::Component {
public:
    float windSpeed = 30.0f;  // mph
    bool isGameOver = false;
};
