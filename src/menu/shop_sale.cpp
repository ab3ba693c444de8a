// The sale every coin purchase shares: the server's balance wins, the write is conditional on the
// revision read, and a conflict (the profile moved on, or the balance would fall below 0) is answered
// by reading and checking again, so no increment and no other device's purchase is lost.
#include <algorithm>

#include "account/fire.h"
#include "common/audio_fx.h"
#include "common/filtered_log.h"
#include "common/user.h"
#include "menu/main_menu_buttons.h"
#include "menu/shop.h"
#include "platform/auth.h"
#include "platform/log.h"

namespace shop {

std::vector<int64_t> widenSkins(const std::optional<std::vector<int64_t>>& skins) {
    std::vector<int64_t> out = skins.value_or(std::vector<int64_t>{});
    if (out.size() < static_cast<size_t>(SKIN_COUNT)) out.resize(SKIN_COUNT, 0);
    return out;
}

int totalUpgrades(const std::vector<int>& symbols) {
    int sum = 0;
    for (int level : symbols) sum += level;
    return sum;
}

void shopLog(const std::string& text) {
    FilteredLog::DebugLogByFilter(text, "shop");
    vt::log("[Shop] " + text);
}

}  // namespace shop

namespace {

vt::DocumentStore* database() { return Fire::database ? Fire::database : vt::docs(); }

template <class T>
vt::WaitCondition until(const vt::Task<T>& task) {
    return vt::waitUntil([task] { return task.isCompleted(); });
}

}  // namespace

bool MainMenuButtons::hasAccount() {
    vt::AuthService* service = Fire::auth ? Fire::auth : vt::auth();
    return User::loggedIn().userid != "guest" && service && service->currentUser().has_value();
}

void MainMenuButtons::failSound() {
    if (!AudioFX::soundMuted) AudioFX::actionFail();
}

vt::Routine MainMenuButtons::RunSale(CoinSale sale) {
    // Whichever way the routine ends (also stopped with its object), the menu is free again.
    struct Free {
        MainMenuButtons& menu;
        ~Free() {
            menu.StopLoading();
            menu.saleRunning_ = false;
        }
    } free{*this};
    saleRunning_ = true;
    StartLoading();
    vt::DocumentStore* store = database();
    if (!store) {
        shop::shopLog("Purchasing " + sale.what + " failed: no document database");
        co_return;
    }
    const std::string path = Fire::publicDocument(User::loggedIn().userid);
    // Writes still on their way (match coins) go first in the queue; the revision check covers them.
    (void)store->waitForPendingWrites();
    co_await vt::nextFrame();
    for (int attempt = 0; attempt < shop::MAX_SALE_ATTEMPTS; ++attempt) {
        const vt::Task<vt::DocumentSnapshot> read = store->get(path);
        co_await until(read);
        if (!read.isCompletedSuccessfully()) {
            shop::shopLog("Purchasing " + sale.what + " failed: the profile could not be read: " + read.error());
            co_return;
        }
        const vt::DocumentSnapshot server = read.result();
        const auto coins = server.getInt("coins");
        if (!server.exists || !coins) {
            shop::shopLog("Purchasing " + sale.what + " failed: the profile holds no coins");
            co_return;
        }
        UserData& record = User::loggedIn();
        if (*coins != record.Coins()) {
            shop::shopLog("Coins are out of sync with server. Correcting...");
            record.setCoins(static_cast<int>(std::clamp<int64_t>(*coins, 0, INT32_MAX)));
            User::CoinsChange.invoke();
        }
        if (*coins < sale.price) {
            failSound();
            co_return;
        }
        auto ops = sale.plan(server, attempt > 0);
        if (!ops) co_return;
        ops->push_back(vt::FieldOp::set("coins", *coins - sale.price));
        const vt::Task<vt::Done> write = store->update(path, std::move(*ops), {.ifRevision = server.revision});
        co_await until(write);
        if (write.isCompletedSuccessfully()) {
            StopLoading();
            sale.succeeded();
            co_return;
        }
        if (!vt::isWriteConflict(write.error())) {
            shop::shopLog("Purchasing " + sale.what + " failed: " + write.error());
            co_return;
        }
        shop::shopLog("The profile changed during the sale (" + write.error() + "); reading it again");
    }
    shop::shopLog("Purchasing " + sale.what + " failed: the profile kept changing");
}
