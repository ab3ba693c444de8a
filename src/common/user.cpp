/*
 * Holds the single profile record of the running game and answers what that profile owns. The
 * record starts with a guest name kept in the preferences; Refresh then copies in the signed-in
 * account's id, email and display name and restores the saved symbol. symbols and skins hold a
 * level per item number, where 0 means not owned. Refresh leaves coins, symbols and skins alone.
 */
#include "common/user.h"

#include "common/vorl_name_set.h"
#include "platform/auth.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"

namespace {

int levelAt(const std::vector<int>& entries, int index) {
    if (index < 0 || index >= static_cast<int>(entries.size())) return 0;
    return entries[static_cast<size_t>(index)];
}

}  // namespace

BasicEvent User::LogInChanged;
BasicEvent User::CoinsChange;

UserData& User::loggedIn() {
    // Built on the first call, which reads the preferences for the guest name and may write a new
    // one.
    static UserData record{0};
    return record;
}

UserData::UserData(int /*notUsed*/)
    : displayName(GetGuestName()),
      symbols(SYMBOL_ENTRIES, 0),
      skins(DEFAULT_SKIN_ENTRIES, 0) {}

void UserData::setCoins(int value) {
    // Stored before the event fires so that listeners read the new value. Setting the same value
    // fires it again.
    coins_ = value;
    User::CoinsChange.invoke();
}

int UserData::curSymbolUpgrade() const { return levelAt(symbols, curSymbol < 0 ? 0 : curSymbol); }

bool UserData::CheckSymbolPurchased(int symbol) const { return symbol < 1 || levelAt(symbols, symbol) > 0; }

bool UserData::CheckSymbolPurchased(int symbol, int upgradeLevel) const {
    if (symbol < 1) return true;
    // A number past the end is refused even for upgradeLevel 0. With a stored level of 2, asking
    // for 2 succeeds and asking for 3 fails.
    if (symbol >= static_cast<int>(symbols.size())) return false;
    return symbols[static_cast<size_t>(symbol)] >= upgradeLevel;
}

int UserData::CheckSymbolUpgrade(int symbol) const { return symbol < 1 ? 0 : levelAt(symbols, symbol); }

bool UserData::CheckSkinPurchased(int skin) const { return skin < 1 || levelAt(skins, skin) > 0; }

std::string UserData::GetGuestName() {
    auto& store = vt::prefs();
    std::string name = store.getString(PREF_GUEST_NAME, "");
    if (!name.empty()) return name;
    const auto& names = VorlNameSet::NAMES;
    const int pick = vt::Random::range(0, static_cast<int>(names.size()));
    name = names[static_cast<size_t>(pick)] + "-" + std::to_string(vt::Random::range(1, 9999));
    // Saved at once so that later calls return this name instead of drawing another.
    store.setString(PREF_GUEST_NAME, name);
    store.save();
    return name;
}

void User::Refresh() {
    const vt::AuthService* service = vt::auth();
    const auto current = service ? service->currentUser() : std::nullopt;
    if (!current) {
        vt::logWarning("User.Refresh without a signed-in user; the profile is left as it is");
        return;
    }
    UserData& record = loggedIn();
    record.userid = current->uid;
    record.email = current->email;
    record.displayName = current->displayName;

    auto& store = vt::prefs();
    const int selected = store.getInt(PREF_SYMBOL_SELECTION, 0);
    // The check reads the symbol levels as they stand now, so they must be filled in before this
    // runs. A saved 3 is kept if symbols[3] is above 0; otherwise the selection falls back to 0.
    record.curSymbol = record.CheckSymbolPurchased(selected) ? selected : 0;

    store.setString(PREF_MY_NAME, record.displayName);
    store.save();
}
