/*
 * Brings up the backend connection at boot and writes score and coin changes to the player's
 * profile. start launches ConnectToBackend, whose dependency check leads to
 * InitializeOtherBackendServices and from there to versionGate. These steps run in callbacks and
 * raise a flag when they fail; update turns the flag into a popup. The service handles are static,
 * and the profile writes fall back to the platform's handle while the static one is null.
 */
#include "account/fire.h"

#include <limits>

#include "common/filtered_log.h"
#include "common/scene_ids.h"
#include "common/user.h"
#include "match/main_manager.h"
#include "platform/app.h"
#include "platform/backend_services.h"
#include "platform/log.h"
#include "session/lobby_id_manager.h"

namespace {

// The signed-in account when it is the one the profile record belongs to; profile writes go only there.
std::optional<std::string> profileOwner() {
    const vt::AuthService* service = vt::auth();
    const auto current = service ? service->currentUser() : std::nullopt;
    const std::string& uid = User::loggedIn().userid;
    // With the service on account "a1" and the record still on "guest", the result is empty and
    // the caller writes nothing, so one player's score or coins cannot land in another's document.
    if (!current || uid.empty() || uid == "guest" || current->uid != uid) return std::nullopt;
    return uid;
}

}  // namespace

void Fire::start() {
    // A second copy, as when the boot scene loads again, destroys itself before it touches the
    // shared state; otherwise it would reset the record and BackendReady under the live
    // connection.
    if (Fire* live = instance_.get(); live && live != this) {
        vt::engine().destroy(&gameObject());
        return;
    }
    instance_ = this;
    gameObject().dontDestroyOnLoad();
    deviceID = vt::app().deviceId();
    User::loggedIn() = UserData(0);
    BackendReady = false;
    startRoutine(ConnectToBackend());
}

void Fire::onDestroy() {
    // A duplicate destroyed by start also comes through here and must leave the live instance
    // registered.
    if (instance_.get() == this || !instance_) instance_.reset();
}

vt::Routine Fire::ConnectToBackend() {
    co_await vt::waitSeconds(1.0f);
    vt::Ref<Fire> self(this);
    vt::checkBackendDependencies().then([self](const vt::Task<vt::DependencyStatus>& check) {
        Fire* fire = self.get();
        if (!fire) return;
        if (!check.isCompletedSuccessfully() || check.result() != vt::DependencyStatus::Available) {
            FilteredLog::DebugLogByFilter("backend dependencies not available: " +
                                              (check.isCompletedSuccessfully() ? std::to_string(static_cast<int>(check.result()))
                                                                               : check.error()),
                                          "Fire");
            fire->openBadConnectionPopup = true;
            return;
        }
        fire->InitializeOtherBackendServices();
    });
}

void Fire::InitializeOtherBackendServices() {
    // Persistence is always on in our client: the cache and the write queue live in the data folder.
    auth = vt::auth();
    database = vt::docs();
    functions = vt::functions();
    vt::setAnalyticsCollectionEnabled(true);
    // One missing handle is treated like a lost connection, before the version document is asked
    // for.
    if (!auth || !database || !functions) {
        openBadConnectionPopup = true;
        return;
    }
    vt::Ref<Fire> self(this);
    database->get(VERSION_DOCUMENT).then([self](const vt::Task<vt::DocumentSnapshot>& read) {
        if (Fire* fire = self.get()) fire->versionGate(read);
    });
}

void Fire::versionGate(const vt::Task<vt::DocumentSnapshot>& read) {
    if (!read.isCompletedSuccessfully()) {
        vt::logWarning("Bad Connection.");
        openBadConnectionPopup = true;
        return;
    }
    const vt::DocumentSnapshot version = read.result();
    const auto versions = version.getStringArray("versionNumbers");
    const bool maintenance = version.getBool("downForMaintenance").value_or(false);
    // An absent field reads as 0, and just values above 1 are taken over below, so coinMultiplier
    // then keeps the value it had.
    const int64_t multiplier = version.getInt("coinMultiplier").value_or(0);
    // Maintenance is judged before the version: a listed version is held back too, and
    // BackendReady stays false.
    if (maintenance) {
        vt::logWarning("The backend is down for maintenance.");
        openDownForMaintenancePopup = true;
        return;
    }
    // Stays false when the document has no versionNumbers array, which leads to the update popup.
    bool listed = false;
    if (versions)
        for (const auto& v : *versions)
            if (v == versionNumber) {
                listed = true;
                break;
            }
    // Kept within an int so a huge value cannot wrap around into a negative factor.
    if (multiplier > 1)
        MainManager::coinMultiplier = static_cast<int>(std::min<int64_t>(multiplier, std::numeric_limits<int>::max()));
    if (listed) {
        BackendReady = true;
    } else {
        vt::logWarning("Update required to continue.");
        openUpdateRequiredPopup = true;
    }
}

void Fire::update() {
    vt::GameObject* popup = nullptr;
    // One popup opens per pass, a bad connection before an update and an update before
    // maintenance. Clearing the three flags together keeps the popup from being opened again on
    // the next frame.
    if (openBadConnectionPopup)
        popup = BadConnectionPopup.get();
    else if (openUpdateRequiredPopup)
        popup = UpdateRequiredPopup.get();
    else if (openDownForMaintenancePopup)
        popup = DownForMaintenancePopup.get();
    else
        return;
    if (popup) popup->setActive(true);
    openBadConnectionPopup = openUpdateRequiredPopup = openDownForMaintenancePopup = false;
}

void Fire::UpdateScore(int val) {
    vt::DocumentStore* store = database ? database : vt::docs();
    const auto uid = profileOwner();
    if (!store || !uid) return;
    store->update(publicDocument(*uid), {vt::FieldOp::set("totalScore", val)});
}

void Fire::IncrementCoins(int amount) {
    vt::DocumentStore* store = database ? database : vt::docs();
    const auto uid = profileOwner();
    if (!store || !uid || amount == 0) return;
    // The change is sent instead of a total: with 50 coins stored, an amount of 20 gives 70
    // whatever the local record says.
    store->update(publicDocument(*uid), {vt::FieldOp::increment("coins", amount)});
}

void Fire::LogOut() {
    if (vt::AuthService* service = auth ? auth : vt::auth()) service->signOut();
    // The record is reset before the events fire, so listeners such as DisplayNamePull read the
    // signed-out values.
    User::loggedIn() = UserData(0);
    User::LogInChanged.invoke();
    User::CoinsChange.invoke();
}

void Fire::CloseApp() {
    vt::app().quit();
    vt::engine().quit();
}

void Fire::RestartApp() {
    vt::logWarning("Connection failed on startup. App restarting...");
    // Our handles are borrowed from the backend client, which lives for the process; forgetting them is
    // the disposal.
    auth = nullptr;
    database = nullptr;
    functions = nullptr;
    // Released before the boot scene loads; otherwise start in the new scene could take this
    // object for the live one and destroy its own.
    instance_.reset();
    vt::engine().destroy(&gameObject());
    vt::engine().loadScene(scenes::BOOT_SCENE_INDEX);
}

void Fire::GoToDownloadSite() { vt::app().openUrl(downloadURL); }

void Fire::ClosePopUp(vt::GameObject* popup) {
    BackendReady = true;
    if (popup) popup->setActive(false);
}
