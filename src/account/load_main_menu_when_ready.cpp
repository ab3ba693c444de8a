/*
 * Loads the remembered player's profile at boot and then opens the title scene. update waits for
 * Fire::BackendReady and calls CheckState once; without a user that goes straight to the title.
 * With one, LoadUserData reads both profile documents, lets fillRecord turn them into the player's
 * record and adds the device id to the private document. The title then opens when
 * LobbyIdManager::OnLobbyIdReady fires, or at once when there is no lobby manager. A failed
 * profile read raises BadConnection and loads no scene.
 */
#include "account/load_main_menu_when_ready.h"

#include <limits>

#include "account/fire.h"
#include "common/filtered_log.h"
#include "common/scene_ids.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "session/lobby_id_manager.h"

namespace {

// Limits the value before narrowing it: 3000000000 becomes 2147483647 instead of wrapping to a
// negative number.
int toInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Empty means that the field is absent. A stored empty array comes back as an empty vector, so the
// callers' zero-filled defaults do not replace it.
std::optional<std::vector<int>> intArray(const vt::DocumentSnapshot& doc, const std::string& key) {
    const auto values = doc.getIntArray(key);
    if (!values) return std::nullopt;
    std::vector<int> out;
    out.reserve(values->size());
    for (int64_t v : *values) out.push_back(toInt(v));
    return out;
}

}  // namespace

void LoadMainMenuWhenReady::update() {
    // BackendReady is polled each frame, and subscribed makes the passage happen once; without it
    // every later frame would start another load.
    if (subscribed || !Fire::BackendReady) return;
    subscribed = true;
    CheckState();
}

void LoadMainMenuWhenReady::CheckState() {
    if (!Fire::auth) {
        vt::logError("The authentication service has not loaded a user.");
        return;
    }
    if (Fire::auth->currentUser()) {
        User::Refresh();
        startRoutine(LoadUserData());
        return;
    }
    UserIsSignedOut.invoke();
    vt::engine().loadScene(scenes::TITLE_SCENE_INDEX);
}

void LoadMainMenuWhenReady::fillRecord(UserData& record, const vt::AuthUser& user, const vt::DocumentSnapshot& pub,
                                       const vt::DocumentSnapshot& priv) {
    auto& store = vt::prefs();
    record.userid = user.uid;
    record.displayName = user.displayName;
    record.setCoins(toInt(pub.getInt("coins").value_or(0)));
    record.symbols = intArray(pub, "symbols").value_or(std::vector<int>(UserData::SYMBOL_ENTRIES, 0));
    record.skins = intArray(pub, "skins").value_or(std::vector<int>(UserData::LOADED_SKIN_ENTRIES, 0));
    record.curSkin = toInt(pub.getInt("curSkin").value_or(0));
    if (const auto score = pub.getInt("totalScore")) {
        record.totalScore = toInt(*score);
    } else {
        record.totalScore = store.getInt(Fire::PREF_SCORE, 0);
        // Needs record.userid from above: UpdateScore writes just when the record and the
        // signed-in account have the same uid. A stored score of 0 counts as present and does not
        // come this way.
        if (record.totalScore > 0) Fire::UpdateScore(record.totalScore);
    }
    record.memberSince = pub.getString("memberSince").value_or("");
    (void)priv.getString("bannedUntil");  // read and not taken over at start-up
    record.bannedUntil.clear();
    const int symbol = store.getInt(User::PREF_SYMBOL_SELECTION, 0);
    record.curSymbol = record.CheckSymbolPurchased(symbol) ? symbol : 0;

    const int saved = store.getInt(PREF_SKIN_SELECTION, 0);
    const auto owned = [&](int skin) {
        // The range is tested before the index is used. With skins {1, 0, 2}, skins 0 and 2 are
        // owned, while 1 is locked and 3 is out of range.
        return skin >= 0 && skin < static_cast<int>(record.skins.size()) && record.skins[static_cast<size_t>(skin)] >= 1;
    };
    // An owned saved selection wins over the document's. With 2 in the document and 3 saved, the
    // result is 3 when skin 3 is owned and 0 when it is not; it does not go back to 2.
    if (saved != record.curSkin) {
        if (!owned(saved)) {
            vt::log("Skin saved to player prefs is not unlocked. Saved was: " + std::to_string(saved));
            record.curSkin = 0;
        } else {
            record.curSkin = saved;
        }
    }
    // The document's own selection is an index too; one outside the skins falls back to the default skin.
    if (record.curSkin < 0 || record.curSkin >= static_cast<int>(record.skins.size())) record.curSkin = 0;
}

vt::Routine LoadMainMenuWhenReady::LoadUserData() {
    vt::DocumentStore* database = Fire::database;
    std::optional<vt::AuthUser> user;
    if (Fire::auth) user = Fire::auth->currentUser();
    if (!database || !user) co_return;
    // The waits capture the tasks by reference: they live in this routine's frame, and a by-value capture
    // inside a co_await operand is miscompiled by the GCC we build with (the local reads empty afterwards).
    vt::Task<vt::DocumentSnapshot> pub = database->get(Fire::publicDocument(user->uid));
    // Started before the first wait, so the two reads overlap instead of following each other.
    vt::Task<vt::DocumentSnapshot> priv = database->get(Fire::privateDocument(user->uid));
    co_await vt::waitUntil([&pub] { return pub.isCompleted(); });
    co_await vt::waitUntil([&priv] { return priv.isCompleted(); });

    if (!pub.isCompletedSuccessfully() || !priv.isCompletedSuccessfully()) {
        vt::logWarning("The profile could not be read: " + (pub.isCompletedSuccessfully() ? priv.error() : pub.error()));
        BadConnection.invoke();
        // An anonymous account cannot be signed in again: signing it out would lose it for good, so the
        // remembered session stays for the next start.
        if (!user->isAnonymous && Fire::auth) Fire::auth->signOut();
        co_return;
    }
    fillRecord(User::loggedIn(), *user, pub.result(), priv.result());

    Fire* fire = Fire::Instance();
    const std::string deviceId = vt::app().deviceId();
    if (fire) fire->deviceID = deviceId;
    vt::Task<vt::Done> uuids = database->update(Fire::privateDocument(user->uid),
                                        {vt::FieldOp::arrayUnion("uuids", vt::Json::array({deviceId}))});
    co_await vt::waitUntil([&uuids] { return uuids.isCompleted(); });
    // The outcome is just logged: a device id that could not be added does not keep the player
    // from the title.
    FilteredLog::DebugLogByFilter(uuids.isCompletedSuccessfully() ? "device id added" : "device id not added: " + uuids.error(),
                                  "Fire");

    vt::Ref<LoadMainMenuWhenReady> self(this);
    // Subscribed before FetchLobbyId is called, so an answer that arrives during that call is not
    // missed.
    readyListener_ = LobbyIdManager::OnLobbyIdReady.add([self](bool) {
        LoadMainMenuWhenReady* loader = self.get();
        // A zero id means that the event was already handled or the loader is being torn down. The
        // listener removes itself before the scene loads, so the title is opened once, whatever
        // the bool says.
        if (!loader || !loader->readyListener_) return;
        LobbyIdManager::OnLobbyIdReady.remove(loader->readyListener_);
        loader->readyListener_ = 0;
        vt::engine().loadScene(scenes::TITLE_SCENE_INDEX);
    });
    LobbyIdManager* lobby = fire ? fire->lobbyIdManager.get() : nullptr;
    if (lobby) {
        lobby->FetchLobbyId();
    } else {
        vt::logWarning("no lobby id manager; the title opens without a lobby id");
        // No fetch is started on this path, so the listener is taken back and the title opened
        // directly; left in place, it could load the title a second time.
        LobbyIdManager::OnLobbyIdReady.remove(readyListener_);
        readyListener_ = 0;
        vt::engine().loadScene(scenes::TITLE_SCENE_INDEX);
    }
    UserIsSignedIn.invoke();
}

void LoadMainMenuWhenReady::onDestroy() {
    // Covers a loader destroyed while the lobby id is still awaited.
    if (readyListener_) LobbyIdManager::OnLobbyIdReady.remove(readyListener_);
    readyListener_ = 0;
}
