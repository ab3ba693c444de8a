#pragma once
// The text rules of the in-match chat, apart from the storm so they can be tested on their own.
#include <string>

#include "platform/engine.h"

namespace chat {

constexpr int MAX_TEXT_UNITS = 256;  // UTF-16 units a typed line keeps
constexpr int MAX_BOX_UNITS = 512;   // UTF-16 units the chat box holds

// Keeps letters, digits, blanks and . , ? ! ' " - of a typed line.
std::string clean(const std::string& typed);
// The first 256 UTF-16 units and "..." when longer; a surrogate pair is never split (the cut then keeps
// 255 units).
std::string cut(const std::string& cleaned);
// "<color=#RRGGBBAA>name:</color> text".
std::string line(const vt::Color& color, const std::string& name, const std::string& text);
// A received line as the chat box may show it: the one colour tag around the name stays markup,
// anything else in it shows as typed.
std::string forDisplay(const std::string& received);
// The box's text with a new line on top, cut before its last line break when over 512 units.
std::string prepend(const std::string& newLine, const std::string& box);
// The first 10 characters of a user id, the part the mute test compares.
std::string mutePrefix(const std::string& userId);

}  // namespace chat
