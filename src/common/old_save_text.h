#pragma once
// The older account store's save text, as the game and the server both read it: a run of items, each
// "[" name "]" value "/". The first item's value is the coin balance (a decimal whole number), the
// second's the old symbol text; nothing else is read. Header-only: the server reads it too.
#include <charconv>
#include <optional>
#include <string>

struct OldSave {
    int coins = 0;
    std::string symbolText;

    // Empty for a text without two items ending in "/", or whose coins are no whole number.
    static std::optional<OldSave> parse(const std::string& saveText) {
        const auto coins = itemValue(saveText, 1);
        const auto symbols = itemValue(saveText, 2);
        if (!coins || !symbols || coins->empty()) return std::nullopt;
        OldSave out;
        const auto [end, ec] = std::from_chars(coins->data(), coins->data() + coins->size(), out.coins);
        if (ec != std::errc() || end != coins->data() + coins->size()) return std::nullopt;
        out.symbolText = *symbols;
        return out;
    }

private:
    // The value after the n-th "]" up to the next "/".
    static std::optional<std::string> itemValue(const std::string& text, int n) {
        size_t at = 0;
        for (int i = 0; i < n; ++i) {
            at = text.find(']', at);
            if (at == std::string::npos) return std::nullopt;
            ++at;
        }
        const size_t end = text.find('/', at);
        if (end == std::string::npos) return std::nullopt;
        return text.substr(at, end - at);
    }
};
