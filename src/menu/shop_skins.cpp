// The skin shop: tiles, the reward skin, the purchase, the start-up check that widens older skin arrays,
// and the outline row that keeps the selection here, in the preferences and in the cloud.
#include <algorithm>

#include "account/fire.h"
#include "common/audio_fx.h"
#include "common/user.h"
#include "menu/main_menu_buttons.h"
#include "menu/shop.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace {

// Fire::database takes precedence when it is set, otherwise vt::docs() answers. The result can be
// null, so the routines here test it before the first read or write.
vt::DocumentStore* database() { return Fire::database ? Fire::database : vt::docs(); }

template <class T>
vt::WaitCondition until(const vt::Task<T>& task) {
    // The task is captured by value, so the condition polls its own copy while the calling routine
    // is suspended and holds no reference to the argument.
    return vt::waitUntil([task] { return task.isCompleted(); });
}

void setActive(const vt::Ref<vt::GameObject>& object, bool active) {
    if (vt::GameObject* o = object.get()) o->setActive(active);
}

bool validSkin(int k) { return k >= 0 && k < shop::SKIN_COUNT; }

// The range is tested against the number of tiles wired into the menu, not SKIN_COUNT, so a menu
// with fewer tiles than skins yields null for the rest. Callers must test the result.
SkinButton* tileOf(const MainMenuButtons& menu, int k) {
    if (k < 0 || k >= static_cast<int>(menu.skinButtonList.size())) return nullptr;
    vt::GameObject* tile = menu.skinButtonList[static_cast<size_t>(k)].get();
    return tile ? tile->getComponent<SkinButton>() : nullptr;
}

}  // namespace

// ---- select or buy -------------------------------------------------------------------------------------

void MainMenuButtons::BtnSelectSkin(int k, int cost) {
    vt::log("Called BtnSelectSkin");
    if (!hasAccount()) {
        setActive(loginScreen, true);
        return;
    }
    UserData& record = User::loggedIn();
    // Skin 0 and anything below it need neither ownership nor coins. This branch comes before
    // validSkin, so a negative number ends here as skin 0 and not as a warning.
    if (k < 1) {
        ButtonSFX();
        record.curSkin = 0;
        return;
    }
    if (!validSkin(k)) {
        vt::logWarning("[Shop] no skin " + std::to_string(k));
        return;
    }
    if (record.CheckSkinPurchased(k)) {
        ButtonSFX();
        record.curSkin = k;
        vt::prefs().setInt(PREF_SKIN_SELECTION, k);
        return;
    }
    // RunSale holds this flag for the length of a sale, so a second click on an unowned skin is
    // dropped. Selecting an owned skin has already returned above and works during a sale.
    if (saleRunning()) return;
    // The local balance gives a quick answer with the sound and the coin flash. The balance that
    // decides is the one RunSale reads from the server.
    if (record.Coins() < cost) {
        failSound();
        startRoutine(CoinHighlight());
        return;
    }
    if (!AudioFX::soundMuted) AudioFX::gotCoinB();
    startRoutine(TryPurchaseSkin(k, cost));
}

// The caller must have checked k, since it indexes the arrays below directly. plan runs once for
// each read RunSale makes and may therefore run again after a conflict; succeeded runs once, after
// the write went through.
vt::Routine MainMenuButtons::TryPurchaseSkin(int k, int cost) {
    vt::log("Called TryPurchaseSkin");
    CoinSale sale{"Skin", cost, {}, {}};
    // Older profiles hold 8 or 9 entries or none: the sale's write widens the array in the same step.
    sale.plan = [k](const vt::DocumentSnapshot& server, bool) -> std::optional<std::vector<vt::FieldOp>> {
        if (!server.has("skins")) vt::log("The profile has no skins yet; the sale makes them");
        // Widening gives at least SKIN_COUNT entries, so index k exists. A profile with 8 entries
        // that buys skin 12 is written back with 20 entries, entry 12 set to 1 and entries 8 to 11
        // set to 0.
        std::vector<int64_t> skins = shop::widenSkins(server.getIntArray("skins"));
        if (skins[static_cast<size_t>(k)] > 0) {
            shop::shopLog("Skin has already been purchased.");
            // An empty plan ends RunSale before any write, so a skin bought meanwhile on another
            // device is not paid for twice.
            return std::nullopt;
        }
        skins[static_cast<size_t>(k)] = 1;
        // The whole array is replaced, which works because the write depends on the revision it
        // was read from. RunSale appends the new balance to the same list, so skin and coins
        // change together.
        return std::vector<vt::FieldOp>{vt::FieldOp::set("skins", skins)};
    };
    sale.succeeded = [this, k, cost] {
        UserData& record = User::loggedIn();
        // A profile loaded with a short array has no entry for this skin yet.
        if (record.skins.size() < static_cast<size_t>(shop::SKIN_COUNT)) record.skins.resize(shop::SKIN_COUNT, 0);
        record.skins[static_cast<size_t>(k)] = 1;
        // RunSale brought the record to the server's balance before the write, so the same
        // subtraction is repeated here. With 900 coins and a price of 300 the profile gets 600 and
        // the record goes from 900 to 600.
        record.setCoins(record.Coins() - cost);
        shop::shopLog("Purchase of Skin Successful.");
        // The new skin is selected at once. SkinSelect moves the outline, stores the preference
        // and starts the cloud write of curSkin, which is separate from the sale's own write.
        if (SkinSelectionMainMenu* menu = skinMenu.get()) menu->SkinSelect(k);
        if (SkinButton* tile = tileOf(*this, k)) tile->unlocked = true;
    };
    co_await RunSale(std::move(sale));
}

// Once per menu: one read for every tile, and a profile with fewer than 20 entries gets its widened array
// by a write conditional on the revision read (another device's write in between is read again).
vt::Routine MainMenuButtons::StartupSkinCheck() {
    vt::DocumentStore* store = database();
    if (!store || !hasAccount()) co_return;
    const std::string path = Fire::publicDocument(User::loggedIn().userid);
    std::vector<int64_t> skins;
    for (int attempt = 0; attempt < shop::MAX_SALE_ATTEMPTS; ++attempt) {
        const vt::Task<vt::DocumentSnapshot> read = store->get(path);
        co_await until(read);
        if (!read.isCompletedSuccessfully() || !read.result().exists) {
            vt::log("[Shop] the skin check could not read the profile: " + read.error());
            co_return;
        }
        const auto stored = read.result().getIntArray("skins");
        skins = shop::widenSkins(stored);
        // An array that is long enough needs no write. skins was filled just before, so the tiles
        // below have their data on this way out too.
        if (stored && stored->size() >= static_cast<size_t>(shop::SKIN_COUNT)) break;
        vt::log("[Shop] widening the profile's skins to " + std::to_string(shop::SKIN_COUNT) + " entries");
        const vt::Task<vt::Done> write =
            store->update(path, {vt::FieldOp::set("skins", skins)}, {.ifRevision = read.result().revision});
        co_await until(write);
        // A conflict alone leads to another read. After any other outcome the loop ends and the
        // tiles are set from the array last read, even if the widening was not stored.
        if (!vt::isWriteConflict(write.error())) break;
    }
    // The flag is only ever raised here: a tile unlocked while the reads were under way stays
    // unlocked although the array read earlier may not show it.
    for (int k = 0; k < shop::SKIN_COUNT; ++k)
        if (SkinButton* tile = tileOf(*this, k)) tile->unlocked = tile->unlocked || skins[static_cast<size_t>(k)] > 0;
}

// ---- tiles ---------------------------------------------------------------------------------------------

void SkinButton::SkinClick() {
    const int n = skinNum;
    MainMenuButtons* menu = MainMenuButtons::instance();
    SkinSelectionMainMenu* outline = skinMenu.get();
    if (n == 0) {
        if (outline) outline->SkinSelect(0);
        return;
    }
    // The reward skin is gated by the sum of all symbol levels, so levels 5, 3 and 1 count as 9.
    // Below the threshold the click has no effect at all.
    if (n == shop::REWARD_SKIN) {
        if (shop::totalUpgrades(User::loggedIn().symbols) < shop::REWARD_SKIN_LEVELS) return;
        unlocked = true;
        if (menu) menu->BtnSelectSkin(n, skinCost);
        if (outline) outline->SkinSelect(n);
        return;
    }
    if (menu) menu->BtnSelectSkin(n, skinCost);
    vt::log("Tried to purchase skin #" + std::to_string(n) + " for " + std::to_string(skinCost));
    // A purchase started above waits at least one frame inside RunSale, so unlocked still holds
    // the state before the click. A skin bought by this click is outlined later, by the sale's
    // succeeded step.
    if (unlocked && outline) outline->SkinSelect(n);
}

void SkinButton::update() {
    if (vt::Text* t = upgradePrice.get()) t->gameObject().setActive(!unlocked);
    if (vt::Text* t = purchasedText.get()) t->gameObject().setActive(unlocked);
}

// ---- outline row ---------------------------------------------------------------------------------------

void SkinSelectionMainMenu::setOutline(int index, bool on) {
    // The index is tested before it is used, so -1 or a number past the row gives no icon. Turning
    // an outline off then passes silently, while turning one on is logged.
    vt::GameObject* icon = index >= 0 && index < static_cast<int>(skinIcons.size()) ? skinIcons[static_cast<size_t>(index)].get() : nullptr;
    vt::Outline* outline = icon ? icon->getComponent<vt::Outline>() : nullptr;
    if (!outline) {
        if (on) vt::log("Tried to turn on outline for skin with index " + std::to_string(index) + " but Outline was unavailable");
        return;
    }
    outline->setEnabled(on);
}

void SkinSelectionMainMenu::start() {
    skinSelected = User::loggedIn().curSkin;
    for (int i = 0; i < static_cast<int>(skinIcons.size()); ++i) setOutline(i, false);
    setOutline(skinSelected, true);
}

void SkinSelectionMainMenu::onEnable() {
    // The check is started on the menu and not on this row, so it is the menu's routine and fills
    // the menu's tiles.
    if (MainMenuButtons* menu = MainMenuButtons::instance()) menu->startRoutine(menu->StartupSkinCheck());
}

void SkinSelectionMainMenu::SkinSelect(int i) {
    if (!validSkin(i)) {
        vt::logWarning("[Shop] no skin " + std::to_string(i));
        return;
    }
    // The old outline goes off before the new one goes on, and skinSelected changes last because
    // it names the old icon. Selecting the same skin again therefore leaves its outline on.
    setOutline(skinSelected, false);
    startRoutine(UpdateServerCurSkin(i));
    vt::prefs().setInt(MainMenuButtons::PREF_SKIN_SELECTION, i);
    setOutline(i, true);
    skinSelected = i;
    vt::log("selected skin " + std::to_string(i));
}

// This way in leaves the outline, skinSelected and the preference as they are; it writes the cloud
// value and, once that succeeds, the record's curSkin.
void SkinSelectionMainMenu::OnSkinSelectButtonPressed(int index) { startRoutine(UpdateServerCurSkin(index)); }

vt::Routine SkinSelectionMainMenu::UpdateServerCurSkin(int i) {
    vt::DocumentStore* store = database();
    if (!store || !MainMenuButtons::hasAccount()) {
        vt::logWarning("The skin selection stays on this device: nobody is signed in");
        co_return;
    }
    // Unlike a sale, this write carries no revision, so it is not refused when the profile has
    // changed in between.
    const vt::Task<vt::Done> write = store->merge(Fire::publicDocument(User::loggedIn().userid), {vt::FieldOp::set("curSkin", i)});
    co_await until(write);
    if (!write.isCompletedSuccessfully()) {
        vt::logWarning("Updating curSkin failed: " + write.error());
        co_return;
    }
    vt::logWarning("curSkin updated to " + std::to_string(i));
    // The record follows the cloud: curSkin is set here after the write has succeeded, so a failed
    // write leaves the record's previous selection in place.
    User::loggedIn().curSkin = i;
}
