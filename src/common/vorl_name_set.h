#pragma once
// The storm names that bots and guest players are named after.
#include <array>
#include <string>

struct VorlNameSet {
    static const std::array<std::string, 36> NAMES;
};
