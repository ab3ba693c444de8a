#pragma once
// The extra-attack button of the symbol panel. Set-up for the selected symbol only, for now.
#include "platform/engine.h"

class ExtraAttackButton : public vt::Component {
public:
    int symbolIndex = 0;
    void initSymact(int index) { symbolIndex = index; }
};
