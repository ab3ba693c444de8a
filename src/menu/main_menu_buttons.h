#pragma once
// The title menu. Only the process-wide statics that the match uses are here so far.
#include <functional>

class MainMenuButtons {
public:
    // The mute switch: every sound call site tests it before it plays. Set by the title menu.
    static inline bool soundMuted = false;
    // Run after a successful sign-in to the game services; set by the match while it runs.
    static inline std::function<void()> OnAuthenticatedCallback;
};
