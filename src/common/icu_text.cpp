/*
 * Converts between UTF-8 and ICU strings and builds the byte-string versions of the length and
 * trim rules on that round trip.
 */
#include "common/icu_text.h"

#include <unicode/uchar.h>

namespace vt::text {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

int utf16Length(std::string_view text) { return fromUtf8(text).length(); }

icu::UnicodeString trimWhiteSpace(const icu::UnicodeString& text) {
    int32_t begin = 0;
    int32_t end = text.length();
    while (begin < end && u_isUWhiteSpace(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
    // end is exclusive, so each pass steps back one whole code point before testing it. Stopping
    // at begin makes all-blank text come out empty.
    while (end > begin) {
        const int32_t prev = text.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(text.char32At(prev))) break;
        end = prev;
    }
    return icu::UnicodeString(text, begin, end - begin);
}

std::string trimWhiteSpace(std::string_view text) { return toUtf8(trimWhiteSpace(fromUtf8(text))); }

}  // namespace vt::text
