#pragma once
// The title scene's network start-up. Only the statics that outlive it are here so far.
#include <map>
#include <string>

class MenuNet {
public:
    // The chosen mode as an int (see VorlMode); starts as Live.
    static inline int VorlMode = 1;
    // Match configuration overrides; nothing fills it yet.
    static inline std::map<std::string, std::string> configDict;
};
