#pragma once
// The one in-memory profile of the player and its two account events.
#include <array>
#include <string>
#include <vector>

#include "platform/event.h"

// A parameterless event; listeners come from the scene or are added by code.
class BasicEvent : public vt::Event<> {};

class UserData {
public:
    static constexpr int SYMBOL_ENTRIES = 10;
    static constexpr int DEFAULT_SKIN_ENTRIES = 9;
    static constexpr int LOADED_SKIN_ENTRIES = 20;  // a profile read without its own skin array

    explicit UserData(int notUsed = 0);

    std::string userid = "guest";
    std::string email;
    std::string displayName;
    std::vector<int> symbols;  // level per symbol number: 0 not owned, 1 bought, up to 5; entry 0 unused
    std::string memberSince;   // "yyyy-MM-dd"
    std::string bannedUntil;
    int curSymbol = 0;
    std::string oldSymbolData;
    int totalScore = 0;
    std::vector<int> skins;  // above 0 owned; entry 0 is the default skin
    int curSkin = 0;
    std::vector<std::string> friends;

    // The balance; every write raises User::CoinsChange, also when the value does not change.
    int Coins() const { return coins_; }
    void setCoins(int value);

    // The level of the selected symbol.
    int curSymbolUpgrade() const;

    // Numbers below 1 count as owned; numbers beyond the record's arrays are not owned (level 0).
    bool CheckSymbolPurchased(int symbol) const;
    bool CheckSymbolPurchased(int symbol, int upgradeLevel) const;
    int CheckSymbolUpgrade(int symbol) const;
    bool CheckSkinPurchased(int skin) const;

    // The device's guest name: made once from a storm name and a number, then kept in the preferences.
    static std::string GetGuestName();

    static constexpr const char* PREF_GUEST_NAME = "displayName";

private:
    int coins_ = 50;
};

class User {
public:
    // The live record, made on first use (so the guest name is drawn from the installed preferences).
    // Replace it wholesale with `User::loggedIn() = UserData(0);`.
    static UserData& loggedIn();
    static BasicEvent LogInChanged;
    static BasicEvent CoinsChange;
    static constexpr std::array<int, 6> UpgradePrices{0, 300, 800, 1900, 7000, 15000};

    // Takes the authentication service's current user into loggedIn: identity, the selected symbol when
    // owned, and the display name into the preferences. Does nothing when nobody is signed in.
    static void Refresh();

    static constexpr const char* PREF_SYMBOL_SELECTION = "vorl_prefs_symsel";
    static constexpr const char* PREF_MY_NAME = "vorl_myname";
};
