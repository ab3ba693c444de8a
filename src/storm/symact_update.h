#pragma once
// A charge bar of the symbol panel. Set-up for the selected symbol only, for now.
#include "platform/engine.h"

class SymactUpdate : public vt::Component {
public:
    int symbolIndex = 0;
    bool isFull = false;
    void initSymact(int index) { symbolIndex = index; }
    // Charging, its capacity and the full bar's twinkle come with the symbol action; a bar takes no
    // charge until then.
    void addVal(float /*num*/) {}
};
