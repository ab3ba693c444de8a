#pragma once
// One generator per process, seedable so tests can repeat a run.
#include <cstdint>

#include "platform/mathf.h"

namespace vt::Random {

void seed(uint32_t seed);
float value();                 // [0, 1]
float range(float a, float b); // both ends included; a > b draws in [b, a]
int range(int a, int b);       // a .. b-1; a when a >= b
Vector2 insideUnitCircle();
Vector3 insideUnitSphere();

}  // namespace vt::Random
