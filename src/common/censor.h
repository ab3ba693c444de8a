#pragma once
// The chat word filter: each word is a pattern ("*" any run of characters, "?" one character) that matches
// whole words, ignoring case; every match becomes as many "*" as it has UTF-16 units.
#include <memory>
#include <string>
#include <vector>

class Censor {
public:
    Censor();
    explicit Censor(std::vector<std::string> words);

    const std::vector<std::string>& CensoredWords() const { return words_; }

    // Words apply in list order, each to the result of the ones before it. Empty text comes back unchanged.
    std::string CensorText(const std::string& text) const;
    bool HasCensoredWord(const std::string& text) const;

    // The regular expression for one word (ICU syntax): metacharacters escaped, "*" a lazy run, "?" one
    // character, the whole wrapped in word boundaries.
    static std::string ToRegexPattern(const std::string& wildcardSearch);
    // The replacement for one match: a "*" per UTF-16 unit of the matched text.
    static std::string StarCensoredMatch(const std::string& matchedText);

private:
    struct Compiled;
    std::vector<std::string> words_;
    // Built once per list and shared by copies; one entry per word, empty where a pattern would not compile.
    std::shared_ptr<const Compiled> compiled_;
};
