#pragma once
// UTF-8 <-> ICU text, for the rules that count in UTF-16 units and need Unicode regexes.
#include <string>
#include <string_view>

#include <unicode/unistr.h>

namespace vt::text {

// Invalid UTF-8 bytes become U+FFFD, so every byte string is something the rules can judge.
icu::UnicodeString fromUtf8(std::string_view text);
std::string toUtf8(const icu::UnicodeString& text);
// Length in UTF-16 code units: a CJK character counts one, an emoji outside the BMP counts two.
int utf16Length(std::string_view text);
// Drops Unicode white space at both ends (ASCII blanks, no-break and ideographic spaces, ...).
icu::UnicodeString trimWhiteSpace(const icu::UnicodeString& text);
std::string trimWhiteSpace(std::string_view text);

}  // namespace vt::text
