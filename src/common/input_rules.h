#pragma once
// The rules the account forms apply to typed text. `Login` and `MainMenuButtons` forward to these.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

struct LoginRules {
    static constexpr std::size_t PROFANITY_WORD_COUNT = 451;

    // True when one of the ASCII digits 0-9 occurs; other digit characters do not count.
    static bool HasNumber(const std::string& text);
    // True when the text, trimmed of surrounding white space, is one bare address (local@domain) and nothing else.
    static bool ValidateEmail(const std::string& email);
    // True when no entry of profanityWords() occurs in the text (exact, case-sensitive substring).
    static bool ProfanityCheck(const std::string& text);
    static const std::array<std::string_view, PROFANITY_WORD_COUNT>& profanityWords();
};

struct MainMenuButtonsRules {
    // The display-name pattern "^(?! )[^<>]{1,20}$": 1 to 20 UTF-16 units, no "<" or ">", not starting with a blank.
    static bool isAlphaNumeric(const std::string& strToCheck);
};
