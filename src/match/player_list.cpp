/*
 * Fills a panel with the session's other players and runs the friend, block and mute actions of
 * its rows. Opening the panel, or a join or leave, starts UpdateSocialMenu as a routine: it clears
 * the old rows, reads the own profile once, then reads the other players' profiles in turn and
 * hands the results to AddPlayerToPanel. isRefreshing keeps two refreshes from overlapping, so the
 * routine must end through refreshEnded on whichever path it leaves. A row gets its flags from the
 * panel and afterwards changes them itself from its own reads and writes, without telling the
 * panel.
 */
#include "match/player_list.h"

#include <memory>

#include "account/fire.h"
#include "account/sign_in_wait.h"
#include "common/user.h"
#include "common/user_id.h"
#include "match/main_manager.h"
#include "platform/log.h"
#include "platform/moderation.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "session/session_networking.h"
#include "storm/vorl_update.h"

namespace {

using account::readPublicProfile;
using account::until;

// Grey marks an action that is refused or no longer needed, green a friend added just now.
const vt::Color GREY{0.5f, 0.5f, 0.5f, 1.0f};
const vt::Color GREEN{0.0f, 1.0f, 0.0f, 1.0f};

// Gives an empty string both without an auth service and without a signed-in user, so callers have
// one case to test.
std::string signedInUid() {
    vt::AuthService* auth = account::authService();
    const auto user = auth ? auth->currentUser() : std::nullopt;
    return user ? user->uid : std::string();
}

// The button keeps the colour given while it is not interactable (the template's disabled tint is white).
void setUnavailable(vt::Button* button, const vt::Color& color) {
    // Nothing in this file makes a button interactable again, so a row's button stays off once it
    // has been through here.
    if (!button) return;
    if (auto* image = button->getComponent<vt::Image>()) image->color = color;
    button->interactable = false;
}

void setText(vt::Text* label, const std::string& text) {
    if (label) label->text = text;
}

void show(vt::GameObject* object, bool shown) {
    if (object) object->setActive(shown);
}

}  // namespace

// The result is a set, so an id listed twice counts once and lookups need no search through the
// list.
std::set<std::string> ExtractIdSet(const vt::DocumentSnapshot* snapshot, const std::string& field) {
    std::set<std::string> ids;
    const vt::Json* list = snapshot ? snapshot->find(field) : nullptr;
    if (!list || !list->is_array()) return ids;
    for (const vt::Json& element : *list) {
        if (element.is_null()) continue;
        // An element that is not a string is kept as its JSON text: the number 42 becomes "42" and
        // matches an id written that way.
        std::string id = element.is_string() ? element.get<std::string>() : element.dump();
        if (!id.empty()) ids.insert(std::move(id));
    }
    return ids;
}

// ---- cool-down -----------------------------------------------------------------------------------

void SocialUpdateTimer::StartRefreshCooldown() {
    // The flag has to fall before the routine starts, because SocialRefreshTimer leaves at once
    // while it is true.
    hasBeenTenSeconds = false;
    // An older wait must not end the new cool-down early: started at 0 s and again at 6 s, the
    // flag would rise at 10 s instead of 16 s.
    stopRoutine(timerRoutine);
    timerRoutine = startRoutine(SocialRefreshTimer());
}

vt::Routine SocialUpdateTimer::SocialRefreshTimer() {
    if (hasBeenTenSeconds) co_return;
    co_await vt::waitSeconds(COOLDOWN_SECONDS);
    hasBeenTenSeconds = true;
}

// ---- one row -------------------------------------------------------------------------------------

void FriendInGameManager::onEnable() {
    // The local storm is looked up here and not on each press, so a row enabled before that storm
    // exists cannot mute until it is enabled again.
    mainManager = MainManager::ofMainCamera();
    vt::GameObject* mine = mainManager ? mainManager->mineVorl.get() : nullptr;
    playerVorlComponent = mine ? mine->getComponent<VorlUpdate>() : nullptr;
    ApplyRelationshipUiState();
}

void FriendInGameManager::ApplyRelationshipUiState() {
    // A block outranks a friendship: with both flags set the row reads BLOCKED and both buttons go
    // off, while a friend keeps a usable block button. With neither flag set nothing is changed,
    // so this cannot undo an earlier state.
    if (isBlockedByMe) {
        SetAddFriendUnavailable(BLOCKED);
        setText(blockFriendText.get(), BLOCKED);
        setUnavailable(blockPlayerButton.get(), GREY);
    } else if (isAlreadyFriend) {
        SetAddFriendUnavailable(ALREADY_FRIENDS);
    }
}

void FriendInGameManager::SetAddFriendUnavailable(const std::string& text) {
    setText(addFriendText.get(), text);
    setUnavailable(addFriendButton.get(), GREY);
}

void FriendInGameManager::SetAddFriendAdded() {
    setText(addFriendText.get(), ADDED);
    setUnavailable(addFriendButton.get(), GREEN);
}

// An empty result means that nothing may be done: signed out, no target, the player's own id, or
// an id too malformed to be put into a document address.
std::string FriendInGameManager::ownIdFor(const std::string& uid) const {
    const std::string own = signedInUid();
    if (own.empty() || uid.empty() || uid == own || !vt::isValidUserId(uid)) return {};
    return own;
}

void FriendInGameManager::OnAddFriendButtonPressed() { startRoutine(AddFriend()); }

// The id goes in by value, so the routine owns its copy across the wait.
void FriendInGameManager::OnBlockPlayerButtonPressed() { startRoutine(BlockPlayer(friendUserId)); }

// Reads the own profile, then the other player's, and writes to the own one if neither holds a
// block or a friendship. A failed read or write ends it without touching the row, so the button
// can be pressed again.
vt::Routine FriendInGameManager::AddFriend() {
    // Copied before the first wait, so the reads, the tests and the write all concern the same
    // player.
    const std::string target = friendUserId;
    const std::string own = ownIdFor(target);
    if (own.empty()) co_return;

    const auto ownRead = readPublicProfile(own);
    co_await until(ownRead);
    if (!ownRead.isCompletedSuccessfully()) co_return;
    const vt::DocumentSnapshot ownDoc = ownRead.result();
    if (ExtractIdSet(&ownDoc, "blocks").count(target)) {
        isBlockedByMe = true;
        ApplyRelationshipUiState();
        co_return;
    }
    if (ExtractIdSet(&ownDoc, "friends").count(target)) {
        isAlreadyFriend = true;
        ApplyRelationshipUiState();
        co_return;
    }

    // The server shows another player's lists only as far as they hold the caller.
    const auto theirRead = readPublicProfile(target);
    co_await until(theirRead);
    if (!theirRead.isCompletedSuccessfully()) co_return;
    const vt::DocumentSnapshot theirDoc = theirRead.result();
    // isBlockedByMe stays false here, since it stands for the opposite direction; the text is
    // therefore set directly.
    if (ExtractIdSet(&theirDoc, "blocks").count(own)) {
        SetAddFriendUnavailable(BLOCKED_YOU);
        co_return;
    }
    // A friendship found on the other side alone also counts, and the own list is then not
    // written.
    if (ExtractIdSet(&theirDoc, "friends").count(own)) {
        isAlreadyFriend = true;
        ApplyRelationshipUiState();
        co_return;
    }

    vt::DocumentStore* store = account::database();
    if (!store) co_return;
    // The button stays usable during the waits, so two presses can run side by side; a union adds
    // the id only if it is absent, which keeps the list free of duplicates.
    const auto write = store->update(Fire::publicDocument(own), {vt::FieldOp::arrayUnion("friends", vt::Json::array({target}))});
    co_await until(write);
    if (!write.isCompletedSuccessfully()) co_return;
    isAlreadyFriend = true;
    SetAddFriendAdded();
}

// The server's block operation writes both documents in one transaction: the target into the own
// blocks, and each player out of the other's friends. No client writes another player's document.
vt::Routine FriendInGameManager::BlockPlayer(std::string uid) {
    if (ownIdFor(uid).empty()) co_return;
    vt::ModerationService* service = vt::moderation();
    // A missing service becomes a failed task, so it takes the same path as a refused block.
    const auto block = service ? service->blockPlayer(uid) : vt::Task<vt::Done>::fromError("no moderation service");
    co_await until(block);
    if (!block.isCompletedSuccessfully()) {
        vt::logWarning("Block Player " + uid + " failed at add block step");
        co_return;
    }
    vt::logWarning("Block Player " + uid + " success at add block step");
    // Both flags follow the outcome of the block without reading the profile back.
    isAlreadyFriend = false;
    isBlockedByMe = true;
    ApplyRelationshipUiState();
}

void FriendInGameManager::MutePlayer() { setMuted(true); }

void FriendInGameManager::UnMutePlayer() { setMuted(false); }

// The mute list lives only in the local storm; without one the buttons do nothing.
void FriendInGameManager::setMuted(bool muted) {
    VorlUpdate* storm = playerVorlComponent.get();
    if (!storm) return;
    vt::logWarning(std::string(muted ? "Muting" : "Unmuting") + " Player " + friendUserId + " success ");
    if (muted)
        storm->MutePlayer(friendUserId);
    else
        storm->UnmutePlayer(friendUserId);
    // After a change one of the two buttons is shown, the one that reverses it.
    show(muteButton.get(), !muted);
    show(unmuteButton.get(), muted);
}

// ---- the panel -----------------------------------------------------------------------------------

void PlayerListManager::start() {
    SessionNetworking* session = SessionNetworking::Instance();
    if (!session) return;
    // Remembered so that onDestroy unsubscribes from this same session, whatever Instance()
    // returns by then.
    subscribedSession_ = session;
    // The listener holds a Ref instead of a bare pointer, so a call that comes after the panel is
    // gone finds null.
    const vt::Ref<PlayerListManager> self(this);
    const auto changed = [self] {
        if (PlayerListManager* list = self.get()) list->OnPlayerChanged();
    };
    joinedListener_ = session->OnPlayerJoined.add(changed);
    leftListener_ = session->OnPlayerLeft.add(changed);
}

// Opening the panel does not ask the cool-down, unlike joins and leaves; a running refresh does
// hold it back.
void PlayerListManager::onEnable() {
    if (vt::engine().mainCamera() && !isRefreshing) startRefresh();
}

// A refresh cut off by closing the panel (which stops its routine) must not block the next opening.
void PlayerListManager::onDisable() {
    if (!isRefreshing) return;
    stopRoutine(runningRefresh);
    refreshEnded();
}

void PlayerListManager::onDestroy() {
    if (SessionNetworking* session = subscribedSession_.get()) {
        session->OnPlayerJoined.remove(joinedListener_);
        session->OnPlayerLeft.remove(leftListener_);
    }
    subscribedSession_.reset();
}

// Joins and leaves inside the cool-down are dropped, not queued.
void PlayerListManager::OnPlayerChanged() {
    // A closed panel can ignore the change, because opening it refreshes anyway.
    if (!gameObject().activeInHierarchy() || isRefreshing) return;
    // Without a timer the list counts as ready.
    if (const SocialUpdateTimer* timer = socialUpdateTimer.get(); timer && !timer->hasBeenTenSeconds) return;
    startRefresh();
}

void PlayerListManager::startRefresh() {
    const vt::RoutineId id = startRoutine(UpdateSocialMenu());
    // A refresh that ended before its first wait leaves nothing to stop.
    if (isRefreshing) runningRefresh = id;
}

void PlayerListManager::refreshEnded() {
    isRefreshing = false;
    runningRefresh = {};
}

void PlayerListManager::destroyRows() {
    vt::GameObject* content = socialPanelContent.get();
    if (!content) return;
    for (int i = 0; i < content->transform().childCount(); ++i) vt::engine().destroy(&content->transform().child(i)->gameObject());
}

// Rows marked for destruction can still be children for a while. With five children, three of them
// destroyed, the count is 2, and the next row takes slot 2 instead of 5.
int PlayerListManager::liveRowCount() const {
    const vt::GameObject* content = socialPanelContent.get();
    int count = 0;
    for (int i = 0; content && i < content->transform().childCount(); ++i)
        if (!content->transform().child(i)->gameObject().isDestroyed()) ++count;
    return count;
}

vt::Routine PlayerListManager::UpdateSocialMenu() {
    // Set before any exit or wait, since startRefresh reads it right after starting the routine.
    isRefreshing = true;
    vt::log("Started UpdateSocialMenu");
    // The cool-down begins even if the refresh is aborted below, so a failed attempt also holds
    // back joins and leaves.
    if (SocialUpdateTimer* timer = socialUpdateTimer.get()) timer->StartRefreshCooldown();
    if (!socialPanelContent || socialPrefab.empty()) {
        vt::logWarning("UpdateSocialMenu aborted: the panel content or the row template is missing");
        refreshEnded();
        co_return;
    }
    // Held for the whole refresh, so a runner forgotten meanwhile stays valid until it ends.
    const std::shared_ptr<vt::NetworkRunner> runner = MainManager::ActiveRunner;
    const auto session = runner ? runner->sessionInfo() : std::nullopt;
    if (!session) {
        vt::logWarning("UpdateSocialMenu aborted: runner/session info unavailable");
        refreshEnded();
        co_return;
    }
    // Cleared only once the session is known: the aborts above leave the old rows standing, while
    // a lone player gets an empty panel.
    destroyRows();
    if (session->playerCount <= 1) {
        vt::log("Only one player in game, skipping social menu update");
        refreshEnded();
        co_return;
    }
    // Without a signed-in player no own document can be named: the panel stays empty.
    const std::string ownUid = signedInUid();
    if (ownUid.empty()) {
        refreshEnded();
        co_return;
    }
    std::set<std::string> ownFriends, ownBlocks;
    const auto ownRead = readPublicProfile(ownUid);
    co_await until(ownRead);
    // If this read fails both sets stay empty and the rows appear unmarked; AddFriend reads the
    // profile again before it writes.
    if (ownRead.isCompletedSuccessfully()) {
        const vt::DocumentSnapshot ownDoc = ownRead.result();
        ownFriends = ExtractIdSet(&ownDoc, "friends");
        ownBlocks = ExtractIdSet(&ownDoc, "blocks");
    }

    const std::string self = User::loggedIn().userid;
    std::set<std::string> seen;
    for (const vt::PlayerRef player : runner->activePlayers()) {
        const std::string uid = runner->userIdOf(player).value_or("");
        vt::log("Player ID: " + uid);
        // Both sources of the own id are checked, so the player is left out even if one of them is
        // empty. The insert comes last and fails for an id already seen, which gives one row per
        // id.
        if (uid.empty() || uid == self || uid == ownUid || !seen.insert(uid).second) continue;
        // Only a well-formed id may become a document address or a row's name.
        if (!vt::isValidUserId(uid)) {
            vt::logWarning("Player ID is not a valid user id; no row");
            continue;
        }
        // Profiles are read one after another, so rows appear while the refresh still runs; five
        // reads of 0.2 s take about a second.
        const auto read = readPublicProfile(uid);
        co_await until(read);
        // A failed read costs this player's row only, and the loop goes on.
        if (!read.isCompletedSuccessfully()) {
            vt::log("Bad Connection getting displayName for uID " + uid + " Try again later.");
            continue;
        }
        const std::string name = read.result().getString("displayName").value_or("");
        vt::log("Vorl Name for uID " + uid + " is " + name);
        AddPlayerToPanel(uid, name, ownFriends.count(uid) > 0, ownBlocks.count(uid) > 0);
    }
    refreshEnded();
}

void PlayerListManager::AddPlayerToPanel(const std::string& uid, const std::string& displayName, bool isAlreadyFriend,
                                         bool isBlocked) {
    vt::GameObject* content = socialPanelContent.get();
    if (!content || socialPrefab.empty()) {
        vt::log("AddPlayerToPanel: the panel content or the row template is missing");
        return;
    }
    // Counted before the new row is parented, or it would count itself and leave a gap.
    const int index = liveRowCount();
    vt::GameObject* row = vt::engine().instantiate(socialPrefab);
    if (!row) {
        vt::logWarning("Failed to instantiate friendObj.");
        return;
    }
    // Named by the player so a script can find the row's buttons.
    row->setName("Player_" + uid);
    row->transform().setParent(&content->transform(), false);
    // Rows stack downwards: index 2 with a sizeDelta.y of 40 and a spacing of 4 gives y = -2 * 44
    // = -88.
    if (auto* rect = row->getComponent<vt::RectTransform>())
        rect->anchoredPosition.y = -static_cast<float>(index) * (rect->sizeDelta.y + ROW_SPACING);

    vt::Transform* nameObject = row->transform().find("NameText");
    vt::Text* name = nameObject ? nameObject->gameObject().getComponent<vt::Text>() : nullptr;
    if (!name) {
        vt::logWarning("NameText child not found on friendObj.");
        return;
    }
    name->text = displayName;
    FriendInGameManager* friendRow = row->getComponentInChildren<FriendInGameManager>(true);
    if (!friendRow) {
        vt::logWarning("The row template has no FriendInGameManager.");
        return;
    }
    friendRow->friendDisplayName = displayName;
    friendRow->friendUserId = uid;
    friendRow->isAlreadyFriend = isAlreadyFriend;
    friendRow->isBlockedByMe = isBlocked;
    // Needed although onEnable calls it too, because the flags may still have had their defaults
    // then.
    friendRow->ApplyRelationshipUiState();
}
