// The title menu's account handlers: guest sign-in, display-name change, log-out and the two profile
// re-reads.
#include <algorithm>
#include <cstdint>

#include "account/device_blacklist.h"
#include "account/fire.h"
#include "account/sign_in_wait.h"
#include "common/input_rules.h"
#include "common/user.h"
#include "menu/main_menu_buttons.h"
#include "platform/app.h"
#include "platform/auth.h"
#include "platform/docs.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace {

using account::authService;
using account::database;
using account::until;

// A reference that is unset or whose object is gone is passed over, so the handlers can call this
// without checking first.
void setActive(const vt::Ref<vt::GameObject>& object, bool active) {
    if (vt::GameObject* o = object.get()) o->setActive(active);
}

// An already failed task stands in for a write that could not be started, so a missing store takes
// the same error path as a refused write.
vt::Task<vt::Done> failed(const char* why) { return vt::Task<vt::Done>::fromError(why); }

}  // namespace

bool MainMenuButtons::isAlphaNumeric(const std::string& strToCheck) { return MainMenuButtonsRules::isAlphaNumeric(strToCheck); }

// Reads the record at the moment of the call; the retry in TryLoginGuest calls it afresh and so
// sends the values of that moment.
std::vector<vt::FieldOp> MainMenuButtons::GuestProfileWrite() {
    const UserData& record = User::loggedIn();
    return {
        vt::FieldOp::set("displayName", record.displayName),
        vt::FieldOp::set("coins", record.Coins()),
        vt::FieldOp::set("curSkin", record.curSkin),
        vt::FieldOp::set("skins", record.skins),
        vt::FieldOp::set("symbols", record.symbols),
    };
}

void MainMenuButtons::LoginAsGuest() { startRoutine(TryLoginGuest()); }

// Runs sign-in, ban check, profile write, display name and device list strictly in this order,
// each step waiting for the one before. Each exit closes loadingScreen, but loginScreen closes and
// LogInChanged fires just when the whole chain has succeeded.
vt::Routine MainMenuButtons::TryLoginGuest() {
    vt::AuthService* service = authService();
    setActive(loadingScreen, true);
    if (!service) {
        vt::log("[Guest] no authentication service");
        setActive(loadingScreen, false);
        co_return;
    }
    if (vt::DocumentStore* store = database()) {
        const auto cleared = store->clearPersistence();
        // Waits for completion alone: the result is not read, so a failed clear does not stop the
        // sign-in.
        co_await until(cleared);
    }

    const vt::Task<vt::AuthUser> signIn = service->signInAnonymously();
    bool timedOut = false;
    co_await account::WithinBudget(signIn, timedOut);
    // Tested before the task's own state, because a sign-in that missed its budget may still be
    // pending and has no result to read.
    if (timedOut) {
        // Too late: the sign-in is cancelled, and an account that still arrives is not kept.
        account::DiscardLate(signIn);
        setActive(loadingScreen, false);
        co_return;
    }
    if (!signIn.isCompletedSuccessfully()) {
        vt::log("[Guest] anonymous sign-in failed: " + signIn.error());
        setActive(loadingScreen, false);
        co_return;
    }

    DeviceBlacklist::CheckResult ban;
    co_await DeviceBlacklist::IsBlacklisted(ban);
    // The account is already signed in at this point, so a blocked device has to be signed out
    // again. A lookup that failed leaves isBlacklisted false and the guest goes on.
    if (ban.isBlacklisted) {
        vt::log("[Guest] This device has been blocked.");
        service->signOut();
        setActive(loadingScreen, false);
        co_return;
    }

    const std::string uid = signIn.result().uid;
    vt::DocumentStore* store = database();
    co_await vt::waitSeconds(1.0f);
    auto write = store ? store->update(Fire::publicDocument(uid), GuestProfileWrite()) : failed("no document store");
    co_await until(write);
    // One more attempt follows after a second. The new task replaces the first in the same
    // variable, so the inner check judges the second attempt alone.
    if (!write.isCompletedSuccessfully()) {
        co_await vt::waitSeconds(1.0f);
        write = store ? store->update(Fire::publicDocument(uid), GuestProfileWrite()) : failed("no document store");
        co_await until(write);
        if (!write.isCompletedSuccessfully()) {
            vt::log("[Guest] profile write failed: " + write.error());
            setActive(loadingScreen, false);
            co_return;
        }
    }

    co_await vt::waitSeconds(1.0f);
    const auto named = service->updateDisplayName(User::loggedIn().displayName);
    co_await until(named);
    if (!named.isCompletedSuccessfully()) {
        vt::log("[Guest] display name refused: " + named.error());
        setActive(loadingScreen, false);
        co_return;
    }

    co_await vt::waitSeconds(1.0f);
    // Read again because signIn still holds the user as of the sign-in, before the display name
    // was set.
    const auto current = service->currentUser();
    if (!current) {
        setActive(loadingScreen, false);
        co_return;
    }
    // Until this line the record does not carry the new uid, so Fire::UpdateScore and
    // Fire::IncrementCoins find no matching owner and write nothing.
    User::loggedIn().userid = current->uid;
    User::loggedIn().displayName = current->displayName;
    const auto devices = store ? store->update(Fire::privateDocument(current->uid),
                                               {vt::FieldOp::arrayUnion("uuids", vt::Json::array({DeviceBlacklist::DeviceId()}))})
                               : failed("no document store");
    co_await until(devices);
    if (!devices.isCompletedSuccessfully()) {
        vt::log("[Guest] device list update failed: " + devices.error());
        setActive(loadingScreen, false);
        co_return;
    }
    // Comes after the record has its uid and name, since listeners such as DisplayNamePull read
    // the record as soon as this fires.
    User::LogInChanged.invoke();
    setActive(loginScreen, false);
    setActive(loadingScreen, false);
}

void MainMenuButtons::ChangeDisplayName(const std::string& newName) {
    vt::AuthService* service = authService();
    if (!service || !service->currentUser()) {
        setActive(loginScreen, true);
        return;
    }
    // An unchanged name ends here, without a loading screen or a write.
    if (newName == User::loggedIn().displayName) return;
    if (!isAlphaNumeric(newName)) {
        // The old name goes back without a notification, so restoring the field is not taken for
        // another edit.
        if (vt::InputField* field = displayName.get()) field->setTextWithoutNotify(User::loggedIn().displayName);
        setActive(alphaNumWarning, true);
        return;
    }
    startRoutine(TryChangeDisplayName(newName));
}

// The name is taken by value because the routine goes on after its caller has returned; a
// reference could dangle after the first co_await.
vt::Routine MainMenuButtons::TryChangeDisplayName(std::string newName) {
    // Works on each failed path because the record keeps the old name: nothing in this routine
    // writes to it before User::Refresh.
    const auto resetField = [this] {
        if (vt::InputField* field = displayName.get()) field->setTextWithoutNotify(User::loggedIn().displayName);
    };
    vt::AuthService* service = authService();
    setActive(loadingScreen, true);
    const auto user = service ? service->currentUser() : std::nullopt;
    if (!user) {
        resetField();
        setActive(loadingScreen, false);
        co_return;
    }
    // The service is asked first, so a name it refuses never reaches the profile document.
    const auto named = service->updateDisplayName(newName);
    co_await until(named);
    if (!named.isCompletedSuccessfully()) {
        resetField();
        setActive(loadingScreen, false);
        co_return;
    }
    vt::DocumentStore* store = database();
    const std::string path = Fire::publicDocument(user->uid);
    auto write = store ? store->update(path, {vt::FieldOp::set("displayName", newName)}) : failed("no document store");
    co_await until(write);
    if (!write.isCompletedSuccessfully()) {
        // The second attempt follows at once, without the pause that the guest sign-in makes.
        write = store ? store->update(path, {vt::FieldOp::set("displayName", newName)}) : failed("no document store");
        co_await until(write);
        if (!write.isCompletedSuccessfully()) {
            resetField();
            setActive(loadingScreen, false);
            co_return;
        }
    }
    User::Refresh();
    setActive(loadingScreen, false);
}

void MainMenuButtons::GetCoinValue() {
    vt::DocumentStore* store = database();
    if (!store) return;
    store->get(Fire::publicDocument(User::loggedIn().userid)).then([](const vt::Task<vt::DocumentSnapshot>& read) {
        if (!read.isCompletedSuccessfully() || !read.result().exists) return;
        // Clamped as a 64-bit value before the cast: -5 becomes 0 and 3000000000 becomes
        // 2147483647. A document without the field leaves the coins as they are.
        if (const auto coins = read.result().getInt("coins")) User::loggedIn().setCoins(static_cast<int>(std::clamp<int64_t>(*coins, 0, INT32_MAX)));
    });
}

void MainMenuButtons::GetCurSkin() {
    vt::DocumentStore* store = database();
    if (!store) return;
    store->get(Fire::publicDocument(User::loggedIn().userid)).then([](const vt::Task<vt::DocumentSnapshot>& read) {
        if (!read.isCompletedSuccessfully() || !read.result().exists) return;
        if (const auto skin = read.result().getInt("curSkin")) {
            User::loggedIn().curSkin = static_cast<int>(std::clamp<int64_t>(*skin, 0, INT32_MAX));
            // Logs the value as stored, before the clamp: a stored -1 is logged as -1 while the
            // record holds 0.
            vt::log("Found curSkin to be " + std::to_string(*skin));
        }
    });
}

void MainMenuButtons::BtnLogout() {
    // The login screen is already open when LogOut fires its events, so their listeners run with
    // it in place.
    setActive(loginScreen, true);
    ButtonSFX();
    Fire::LogOut();
}
