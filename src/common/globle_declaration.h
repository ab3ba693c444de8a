#pragma once
// The match mode and the process-wide values that outlive every scene.
#include <string>

enum class VorlMode : int {
    None = 0,
    Live = 1,
    Offline = 2,
    Party = 3,
    Survivor = 4,
    Solo = 5,
};

class GlobleDeclaration {
public:
    static inline VorlMode vorlMode = VorlMode::None;
    static inline std::string previousSessionName;  // the session joined last; continue rejoins it
    static inline std::string sessionName;          // the party room name
};
