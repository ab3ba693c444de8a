#include "common/input_rules.h"

#include <memory>

#include <unicode/regex.h>
#include <unicode/uchar.h>

#include "common/icu_text.h"

namespace {

using icu::UnicodeString;

bool isAtext(UChar32 c) {
    if (c >= 0x80) return !u_isUWhiteSpace(c) && !u_iscntrl(c);  // internationalised addresses
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::u16string_view(u"!#$%&'*+-/=?^_`{|}~").find(static_cast<char16_t>(c)) != std::u16string_view::npos;
}

// dot-atom: atoms of atext joined by single dots, no dot at either end.
bool isDotAtom(const UnicodeString& s) {
    if (s.isEmpty() || s.charAt(0) == u'.' || s.charAt(s.length() - 1) == u'.') return false;
    bool lastDot = false;
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
        const UChar32 c = s.char32At(i);
        if (c == '.') {
            if (lastDot) return false;
            lastDot = true;
            continue;
        }
        lastDot = false;
        if (!isAtext(c)) return false;
    }
    return true;
}

// "..." with printable characters and backslash pairs inside.
bool isQuotedString(const UnicodeString& s) {
    if (s.length() < 2 || s.charAt(0) != u'"' || s.charAt(s.length() - 1) != u'"') return false;
    for (int32_t i = 1; i < s.length() - 1; ++i) {
        const char16_t c = s.charAt(i);
        if (c == u'\\') {
            if (++i >= s.length() - 1) return false;
            continue;
        }
        if (c == u'"' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// [ ... ] with no brackets, backslashes or controls inside.
bool isDomainLiteral(const UnicodeString& s) {
    if (s.length() < 3 || s.charAt(0) != u'[' || s.charAt(s.length() - 1) != u']') return false;
    for (int32_t i = 1; i < s.length() - 1; ++i) {
        const char16_t c = s.charAt(i);
        if (c == u'[' || c == u']' || c == u'\\' || c <= 0x20 || c == 0x7f) return false;
    }
    return true;
}

int32_t findAtOutsideQuotes(const UnicodeString& s) {
    if (s.isEmpty() || s.charAt(0) != u'"') return s.lastIndexOf(u'@');
    for (int32_t i = 1; i < s.length(); ++i) {
        if (s.charAt(i) == u'\\') {
            ++i;
        } else if (s.charAt(i) == u'"') {
            return i + 1 < s.length() && s.charAt(i + 1) == u'@' ? i + 1 : -1;
        }
    }
    return -1;
}

}  // namespace

bool LoginRules::HasNumber(const std::string& text) {
    return text.find_first_of("0123456789") != std::string::npos;
}

bool LoginRules::ValidateEmail(const std::string& email) {
    // The whole trimmed text must parse as one address: a display name, angle brackets, a comment or a
    // second address around it leaves characters that neither part accepts.
    const UnicodeString t = vt::text::trimWhiteSpace(vt::text::fromUtf8(email));
    const int32_t at = findAtOutsideQuotes(t);
    if (at <= 0 || at == t.length() - 1) return false;
    const UnicodeString local(t, 0, at);
    const UnicodeString domain(t, at + 1);
    return (isDotAtom(local) || isQuotedString(local)) && (isDotAtom(domain) || isDomainLiteral(domain));
}

bool LoginRules::ProfanityCheck(const std::string& text) {
    // Entries are ASCII, so a byte search over UTF-8 finds exactly what a search over characters would.
    for (const std::string_view word : profanityWords()) {
        if (text.find(word) != std::string::npos) return false;
    }
    return true;
}

bool MainMenuButtonsRules::isAlphaNumeric(const std::string& strToCheck) {
    const UnicodeString text = vt::text::fromUtf8(strToCheck);
    // A match holds at most 20 units plus the one final line feed that "$" may stand before.
    if (text.length() > 21) return false;
    // ICU counts code points where the rule counts UTF-16 units, so the run is matched here and its
    // length checked in units below. The lazy run stops at the first place "$" can match, as {1,20} would.
    // UNIX_LINES keeps "$" to a final "\n" only.
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        return std::unique_ptr<icu::RegexPattern>(
            icu::RegexPattern::compile(u"^(?! )([^<>]+?)$", UREGEX_UNIX_LINES, parseError, status));
    }();
    if (!pattern) return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return false;
    const int32_t units = matcher->end(1, status) - matcher->start(1, status);
    return U_SUCCESS(status) && units >= 1 && units <= 20;
}
