// The symbol shop: tiles, selection, purchase and upgrade, the coin flash and the owned-symbol filter.
#include <algorithm>

#include "common/audio_fx.h"
#include "common/user.h"
#include "match/main_manager.h"
#include "menu/main_menu_buttons.h"
#include "menu/shop.h"
#include "menu/tutorials.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace {

const char* const TITLE_SCENE = "game_title";

void setActive(const vt::Ref<vt::GameObject>& object, bool active) {
    if (vt::GameObject* o = object.get()) o->setActive(active);
}

// Entries are clamped to 0..5 and the result has at least SYMBOL_ENTRIES of them, so {1, 7, -2}
// becomes 1, 5, 0 followed by zeros. A longer server array keeps its length.
std::vector<int> toLevels(const std::vector<int64_t>& server) {
    std::vector<int> out(std::max(server.size(), static_cast<size_t>(UserData::SYMBOL_ENTRIES)), 0);
    for (size_t i = 0; i < server.size(); ++i) out[i] = static_cast<int>(std::clamp<int64_t>(server[i], 0, 5));
    return out;
}

// Arrays of different lengths compare entry by entry, a missing entry counting as 0.
bool sameLevels(const std::vector<int64_t>& server, const std::vector<int>& local) {
    // The longer length is walked, so {1, 0} equals {1}, while {1, 2} differs from {1} at the
    // second entry.
    const size_t n = std::max(server.size(), local.size());
    for (size_t i = 0; i < n; ++i) {
        const int64_t a = i < server.size() ? server[i] : 0;
        const int64_t b = i < local.size() ? local[i] : 0;
        if (a != b) return false;
    }
    return true;
}

// The server's levels, compared with the local ones. A difference on the first read refuses the sale (the
// player decided on levels the server does not hold); after a conflict another device's sale explains it,
// so the server's levels are taken and the sale is judged on them.
std::optional<std::vector<int64_t>> serverLevels(const vt::DocumentSnapshot& server, bool again, const std::function<void()>& refuse) {
    auto levels = server.getIntArray("symbols");
    // A missing array refuses the sale on every attempt, also after a conflict, because there are
    // no levels to judge it on.
    if (!levels) {
        shop::shopLog("The profile holds no symbols");
        refuse();
        return std::nullopt;
    }
    if (!sameLevels(*levels, User::loggedIn().symbols)) {
        shop::shopLog("Symbols are out of sync with server. Correcting...");
        // The local levels are corrected even when the sale is refused below, so the player's next
        // click is decided on what the server holds.
        User::loggedIn().symbols = toLevels(*levels);
        if (!again) {
            refuse();
            return std::nullopt;
        }
    }
    // Widening comes after the comparison and gives the plans an array they can index by symbol
    // number. The padded array is also what they write back.
    if (levels->size() < static_cast<size_t>(UserData::SYMBOL_ENTRIES)) levels->resize(UserData::SYMBOL_ENTRIES, 0);
    return levels;
}

// The local array may be shorter than the server's. Setting symbol 5 in an array of 3 entries
// first grows it to 6, with the gap filled by 0.
void setLocalLevel(int symbol, int level) {
    auto& symbols = User::loggedIn().symbols;
    if (symbols.size() <= static_cast<size_t>(symbol)) symbols.resize(static_cast<size_t>(symbol) + 1, 0);
    symbols[static_cast<size_t>(symbol)] = level;
}

}  // namespace

// ---- handlers ------------------------------------------------------------------------------------------

void MainMenuButtons::BtnSelectSign(int n) {
    if (!hasAccount()) {
        setActive(loginScreen, true);
        return;
    }
    // This bound also keeps tooltips[n - 1] inside its five entries. Numbers below 1 pass, since
    // they mean that no symbol is selected.
    if (n > shop::SYMBOL_COUNT) {
        vt::logWarning("[Shop] no symbol " + std::to_string(n));
        return;
    }
    const std::string tooltipKey = PREF_TOOLTIP + std::to_string(n);
    // A tooltip is shown once for each symbol, and the same click then goes on to select or buy.
    // In any other scene a symbol whose tooltip has not been shown yet is left alone, and nothing
    // is selected or bought.
    if (vt::prefs().getInt(tooltipKey) == 0) {
        if (vt::engine().activeSceneName() != TITLE_SCENE) return;
        const vt::Ref<vt::GameObject> tooltips[] = {earthTooltip, iceTooltip, windTooltip, fireTooltip, lightningTooltip};
        // Number 0 has no tooltip, but its key is stored like the others, so this block is passed
        // over from then on.
        if (n >= 1) setActive(tooltips[n - 1], true);
        vt::prefs().setInt(tooltipKey, 1);
    }
    UserData& record = User::loggedIn();
    if (n < 1) {
        ButtonSFX();
        record.curSymbol = 0;
        return;
    }
    if (record.CheckSymbolPurchased(n)) {
        ButtonSFX();
        record.curSymbol = n;
        vt::prefs().setInt(User::PREF_SYMBOL_SELECTION, n);
        // The manager is looked up on the main camera when the reference is empty. Outside a match
        // it may stay empty, which the test below allows for.
        if (!mainManager) {
            vt::Camera* camera = vt::engine().mainCamera();
            mainManager = camera ? camera->gameObject().getComponent<MainManager>() : nullptr;
            vt::log("mainManager was null, so reassigned");
        }
        // In a running match the new choice has to reach the icon at once, so the manager sets it
        // up again after curSymbol has changed.
        if (MainManager* manager = mainManager.get(); manager && vt::engine().activeSceneName() == "game_main") {
            vt::log("Selected symbol " + std::to_string(n) + ", match symbol index " + std::to_string(manager->mainSymbolIndex));
            manager->SymbolIconSetup();
        }
        return;
    }
    if (saleRunning()) return;
    // As with skins, the local balance only decides whether a sale is worth starting; RunSale
    // checks the server's balance before it writes.
    if (record.Coins() >= SYMBOL_PRICE) {
        if (!AudioFX::soundMuted) AudioFX::gotCoinB();
        startRoutine(TryPurchaseSymbol(n));
        return;
    }
    failSound();
    if (vt::engine().activeSceneName() == TITLE_SCENE) startRoutine(CoinHighlight());
}

void MainMenuButtons::UpgradeSymbol(int n) {
    if (!hasAccount()) {
        setActive(loginScreen, true);
        return;
    }
    const int level = User::loggedIn().CheckSymbolUpgrade(n);
    // Level 0 is not owned and has to be bought first, and 5 is the top, so upgrades start from
    // levels 1 to 4. A running sale drops the click.
    if (n < 1 || n > shop::SYMBOL_COUNT || level < 1 || level >= 5 || saleRunning()) return;
    // Prices are indexed by the level to be reached: going from level 2 to 3 costs
    // UpgradePrices[3]. The bounds above keep the index between 2 and 5.
    const int cost = User::UpgradePrices[static_cast<size_t>(level + 1)];
    if (User::loggedIn().Coins() < cost) {
        failSound();
        startRoutine(CoinHighlight());
        return;
    }
    if (!AudioFX::soundMuted) AudioFX::gotCoinB();
    // The target level and its price travel together, so the plan can tell whether the server
    // still stands exactly one step below.
    startRoutine(TryUpgradeSymbol(n, level + 1, cost));
}

// ---- sales ---------------------------------------------------------------------------------------------

vt::Routine MainMenuButtons::TryPurchaseSymbol(int n) {
    CoinSale sale{"Symbol", SYMBOL_PRICE, {}, {}};
    sale.plan = [this, n](const vt::DocumentSnapshot& server, bool again) -> std::optional<std::vector<vt::FieldOp>> {
        auto levels = serverLevels(server, again, [this] { failSound(); });
        if (!levels) return std::nullopt;
        // After a conflict the levels may include the symbol, bought on another device. Returning
        // no plan ends the sale without charging for it again.
        if ((*levels)[static_cast<size_t>(n)] >= 1) {
            shop::shopLog("Symbol has already been purchased.");
            return std::nullopt;
        }
        (*levels)[static_cast<size_t>(n)] = 1;
        return std::vector<vt::FieldOp>{vt::FieldOp::set("symbols", *levels)};
    };
    sale.succeeded = [this, n] {
        // Level, coins and selection are changed after the write succeeded, so a failed sale
        // leaves no symbol in the record that the profile lacks.
        setLocalLevel(n, 1);
        User::loggedIn().setCoins(User::loggedIn().Coins() - SYMBOL_PRICE);
        shop::shopLog("Purchase of Symbol Successful.");
        User::loggedIn().curSymbol = n;
        // The first purchase moves the title tutorial on: its symbol prompt is replaced by the
        // final panel. Without a tutorial or a symbol prompt this is passed over.
        if (Tutorial* t = tutorial.get(); t && t->symbolTutorial) {
            t->symbolTutorial->setActive(false);
            setActive(t->finalTutorial, true);
        }
    };
    co_await RunSale(std::move(sale));
}

vt::Routine MainMenuButtons::TryUpgradeSymbol(int n, int newUpgradeVal, int cost) {
    CoinSale sale{"Symbol Upgrade", cost, {}, {}};
    sale.plan = [this, n, newUpgradeVal](const vt::DocumentSnapshot& server, bool again) -> std::optional<std::vector<vt::FieldOp>> {
        auto levels = serverLevels(server, again, [this] { failSound(); });
        if (!levels) return std::nullopt;
        const int64_t level = (*levels)[static_cast<size_t>(n)];
        // With target level 3, a server level of 2 is raised to 3, a level of 3 or more ends here
        // as already bought, and a level of 1 is refused below.
        if (level >= newUpgradeVal) {
            shop::shopLog("Symbol Upgrade has already been purchased.");
            return std::nullopt;
        }
        if (level != newUpgradeVal - 1) {
            // Another device changed this symbol: the price asked for is no longer this step's.
            failSound();
            return std::nullopt;
        }
        (*levels)[static_cast<size_t>(n)] = newUpgradeVal;
        return std::vector<vt::FieldOp>{vt::FieldOp::set("symbols", *levels)};
    };
    sale.succeeded = [n, newUpgradeVal, cost] {
        setLocalLevel(n, newUpgradeVal);
        User::loggedIn().setCoins(User::loggedIn().Coins() - cost);
        shop::shopLog("Purchase of Symbol Upgrade Successful.");
    };
    co_await RunSale(std::move(sale));
}

// The label turns red at once, white after 0.5 s, red after 1 s and white after 1.5 s. It is
// fetched anew at each step, so a label that goes away in between is skipped.
vt::Routine MainMenuButtons::CoinHighlight() {
    const vt::Color red{1.0f, 0.0f, 0.0f, 1.0f}, white{1.0f, 1.0f, 1.0f, 1.0f};
    const vt::Color steps[] = {red, white, red, white};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) co_await vt::waitSeconds(0.5f);
        if (vt::Text* label = coinValueText.get()) label->color = steps[i];
    }
}

// ---- tiles ---------------------------------------------------------------------------------------------

bool SymbolButton::unlocked() const { return User::loggedIn().CheckSymbolPurchased(symbolNum); }
int SymbolButton::upgrade() const { return User::loggedIn().CheckSymbolUpgrade(symbolNum); }
bool SymbolButton::selected() const { return symbolNum == User::loggedIn().curSymbol; }

void SymbolButton::awake() {
    // An image that is already assigned is kept; the component's own object is searched only when
    // there is none.
    if (!image) image = gameObject().getComponent<vt::Image>();
}

void SymbolButton::SymbolClick() {
    if (MainMenuButtons* menu = MainMenuButtons::instance()) menu->BtnSelectSign(symbolNum);
    vt::log("Symbol Click by player");
}

void SymbolButton::UpgradeClick() {
    if (MainMenuButtons* menu = MainMenuButtons::instance()) menu->UpgradeSymbol(symbolNum);
    vt::log("Symbol Upgrade Click by player");
}

void SymbolButton::update() {
    vt::Image* tile = image.get();
    // Selection is tested first. The selected and the owned tile both go on to the upgrade part,
    // while a locked one hides its upgrade button and returns.
    if (selected()) {
        if (tile) tile->color = selectedColor;
    } else if (!unlocked()) {
        if (tile) tile->color = disabledColor;
        setActive(coin, true);
        if (vt::Text* t = purchasedText.get()) t->gameObject().setActive(true);
        setActive(upgradeButton, false);
        return;
    } else {
        if (tile) tile->color = unlockedColor;
        setActive(coin, false);
        if (vt::Text* t = purchasedText.get()) t->gameObject().setActive(false);
    }
    const int level = upgrade();
    if (level >= 5) {
        setActive(upgradeButton, false);
        return;
    }
    setActive(upgradeButton, true);
    // The price shown is the entry UpgradeSymbol charges: level 2 shows UpgradePrices[3]. The
    // lower limit of 0 keeps the index at 1 or above.
    if (vt::Text* t = upgradePrice.get())
        t->text = "    " + std::to_string(User::UpgradePrices[static_cast<size_t>(std::max(level, 0) + 1)]);
}

void ShowAvailableSymbols::awake() {
    const UserData& record = User::loggedIn();
    // The order ties each flag to its symbol number, entry k - 1 to symbol k. onEnable lists flags
    // and objects in the same order, and all three arrays must stay aligned.
    bool* owned[] = {&earth1, &ice2, &wind3, &fire4, &lightning5};
    for (int k = 1; k <= shop::SYMBOL_COUNT; ++k) *owned[k - 1] = record.CheckSymbolUpgrade(k) > 0;
}

// The flags taken in awake decide here, not the current record, so a symbol bought since then does
// not count. Objects are only hidden; an owned one keeps the state it had.
void ShowAvailableSymbols::onEnable() {
    const bool owned[] = {earth1, ice2, wind3, fire4, lightning5};
    const vt::Ref<vt::GameObject> objects[] = {earth, ice, wind, fire, lightning};
    for (int i = 0; i < shop::SYMBOL_COUNT; ++i)
        if (!owned[i]) setActive(objects[i], false);
}
