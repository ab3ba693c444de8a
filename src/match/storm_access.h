#pragma once
// The storm as the world sees it: a few reads and calls on VorlUpdate and RobotUpdate, in one place so the
// world objects stay independent of how the storm stores its state. A member the storm does not have yet
// reads as its starting value and a call to it does nothing.
#include <string>

#include "platform/engine.h"
#include "storm/vorl_update.h"
#include "storm/robot_update.h"

namespace storm_access {

template <class S = VorlUpdate>
inline float windSpeed(const S& s) {
    if constexpr (requires { s.windSpeed(); }) return static_cast<float>(s.windSpeed());
    else return static_cast<float>(s.windSpeed);
}

template <class S = VorlUpdate>
inline vt::Vector3 vorlProperty(const S& s) {
    if constexpr (requires { s.vorlProperty(); }) return s.vorlProperty();
    else if constexpr (requires { s.vorlProperty; }) return static_cast<vt::Vector3>(s.vorlProperty);
    else return vt::Vector3{0.0f};
}

template <class S = VorlUpdate>
inline bool isGameOver(const S& s) {
    if constexpr (requires { s.isGameOver(); }) return s.isGameOver();
    else return static_cast<bool>(s.isGameOver);
}

template <class S = VorlUpdate>
inline bool isPerfectStorm(const S& s) {
    if constexpr (requires { s.isPerfectStorm(); }) return s.isPerfectStorm();
    else if constexpr (requires { s.isPerfectStorm; }) return static_cast<bool>(s.isPerfectStorm);
    else return false;
}

template <class S = VorlUpdate>
inline vt::Color myColor(const S& s) {
    if constexpr (requires { s.myColor(); }) return s.myColor();
    else if constexpr (requires { s.myColor; }) return static_cast<vt::Color>(s.myColor);
    else return vt::Color{1.0f};
}

template <class S = VorlUpdate>
inline std::string displayName(const S& s) {
    if constexpr (requires { s.displayName(); }) return std::string(s.displayName());
    else if constexpr (requires { s.displayName; }) return std::string(s.displayName);
    else return std::string();
}

template <class S = VorlUpdate>
inline void addWindSpeed(S& s, float v) {
    if constexpr (requires { s.addWindSpeed(v); }) s.addWindSpeed(v);
}

template <class S = VorlUpdate>
inline void addWindHudColorTip(S& s) {
    if constexpr (requires { s.addWindHudColorTip(); }) s.addWindHudColorTip();
}

template <class S = VorlUpdate>
inline void addVorlProperty(S& s, const vt::Vector3& p) {
    if constexpr (requires { s.addVorlProperty(p); }) s.addVorlProperty(p);
}

template <class S = VorlUpdate>
inline bool isSkillMarkAction(S& s) {
    if constexpr (requires { s.isSkillMarkAction(); }) return s.isSkillMarkAction();
    else return false;
}

template <class S = VorlUpdate>
inline void skillMarkRefresh(S& s) {
    if constexpr (requires { s.skillMarkRefresh(); }) s.skillMarkRefresh();
}

// The storm component of an object, or nullptr.
inline VorlUpdate* stormOf(const vt::GameObject* object) { return object ? object->getComponent<VorlUpdate>() : nullptr; }

}  // namespace storm_access
