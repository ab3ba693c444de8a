/*
 * Finds and stars out listed words, which may hold * and ? wildcards. The constructor turns each
 * word into an ICU pattern through ToRegexPattern; censorWith applies one pattern to one text.
 * CensorText chains the patterns, so a later word sees the stars left by earlier ones, while
 * HasCensoredWord tries them one by one on the original text.
 */
#include "common/censor.h"

#include <unicode/regex.h>

#include "common/icu_text.h"
#include "platform/log.h"

using icu::RegexMatcher;
using icu::RegexPattern;
using icu::UnicodeString;

// One entry per word and in the same order, null for a word that did not compile, because
// CensorText looks up words_ by the same index.
struct Censor::Compiled {
    std::vector<std::unique_ptr<RegexPattern>> patterns;
};

namespace {

// The characters the escape marks. Beyond the usual set ("\", "*", "+", "?", "|", "{", "[", "(", ")", "^", "$",
// ".", "#", white space) ICU also refuses a bare "}" and treats "]" inside sets, so both are escaped too; an
// escaped punctuation character is always a literal, so the match is the same.
bool needsEscape(char c) {
    switch (c) {
        case '\\': case '*': case '+': case '?': case '|': case '{': case '}': case '[': case ']':
        case '(': case ')': case '^': case '$': case '.': case '#':
            return true;
        default:
            return false;
    }
}

// Wildcards are escaped as well; ToRegexPattern then looks for exactly the "\*" and "\?" left by
// this.
std::string escape(const std::string& word) {
    std::string out;
    for (char c : word) {
        switch (c) {
            case ' ': out += "\\ "; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\f': out += "\\f"; break;
            default:
                if (needsEscape(c)) out += '\\';
                out += c;
        }
    }
    return out;
}

// Goes on after the inserted text, so a replacement that contains the searched text cannot loop
// forever. The searched text must not be empty.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
        s.replace(pos, from.size(), to);
    }
}

// One word's pass. Returns false (text untouched) when ICU reports an error, e.g. its backtracking limit.
bool censorWith(const RegexPattern& pattern, UnicodeString& text, bool& changed) {
    UErrorCode status = U_ZERO_ERROR;
    // The matcher reads text in place, so the result is collected in out and text is replaced only
    // after the last find.
    std::unique_ptr<RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status)) return false;
    UnicodeString out;
    int32_t last = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        out.append(text, last, start - last);
        // One star for each UTF-16 unit: a character outside the basic plane yields two.
        for (int32_t i = start; i < end; ++i) out.append(u'*');
        // An empty match, such as the pattern "\b\b" of an empty word produces, does not count as
        // a change.
        changed = changed || end > start;
        last = end;
    }
    if (U_FAILURE(status)) return false;
    out.append(text, last, text.length() - last);
    text = std::move(out);
    return true;
}

}  // namespace

Censor::Censor() : Censor(std::vector<std::string>{}) {}

Censor::Censor(std::vector<std::string> words) : words_(std::move(words)) {
    auto compiled = std::make_shared<Compiled>();
    for (const auto& word : words_) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<RegexPattern> pattern(RegexPattern::compile(
            vt::text::fromUtf8(ToRegexPattern(word)), UREGEX_CASE_INSENSITIVE, parseError, status));
        if (U_FAILURE(status)) {
            vt::logWarning("[Censor] word skipped, its pattern does not compile: " + word);
            pattern.reset();
        }
        compiled->patterns.push_back(std::move(pattern));
    }
    compiled_ = std::move(compiled);
}

// The word "b?d*" is escaped to "b\?d\*" and becomes "\bb.d.*?\b". The lazy star stops at the
// first word boundary, so it covers "badly" whole but only the first word of "bad day".
std::string Censor::ToRegexPattern(const std::string& wildcardSearch) {
    std::string s = escape(wildcardSearch);
    replaceAll(s, "\\*", ".*?");
    replaceAll(s, "\\?", ".");
    if (s.starts_with(".*?")) s.replace(0, 3, "(^\\b)*?");
    return "\\b" + s + "\\b";
}

std::string Censor::StarCensoredMatch(const std::string& matchedText) {
    return std::string(static_cast<size_t>(vt::text::utf16Length(matchedText)), '*');
}

std::string Censor::CensorText(const std::string& text) const {
    if (text.empty()) return text;
    UnicodeString work = vt::text::fromUtf8(text);
    bool changed = false;
    for (size_t i = 0; i < compiled_->patterns.size(); ++i) {
        const auto& pattern = compiled_->patterns[i];
        if (!pattern) continue;
        if (!censorWith(*pattern, work, changed)) {
            vt::logWarning("[Censor] word not applied to a line: " + words_[i]);
        }
    }
    // Unchanged text goes back byte for byte, invalid UTF-8 included.
    return changed ? vt::text::toUtf8(work) : text;
}

bool Censor::HasCensoredWord(const std::string& text) const {
    if (text.empty()) return false;
    const UnicodeString original = vt::text::fromUtf8(text);
    for (const auto& pattern : compiled_->patterns) {
        if (!pattern) continue;
        // censorWith overwrites its text, so each word gets a fresh copy.
        UnicodeString work = original;
        bool changed = false;
        // A match of "*" alone would be replaced by itself, so the texts are compared.
        if (censorWith(*pattern, work, changed) && changed && work != original) return true;
    }
    return false;
}
