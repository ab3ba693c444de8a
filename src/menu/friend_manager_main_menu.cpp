/*
 * Loads the signed-in player's friends and blocks from the public profile, builds rows for them in
 * two menu panels and marks which friends are online. Loading begins at start and again after a
 * login change; the profile read hands each list to its own panel rebuild. These routines suspend
 * while they wait for the network, so the load and both rebuilds keep handles through which a
 * newer run stops an older one. Once the friend rows stand, presence is checked at once and then
 * on a timer, and results find their rows by the player id stored on them.
 */
#include "menu/friend_manager_main_menu.h"

#include <chrono>
#include <climits>
#include <set>

#include "account/fire.h"
#include "account/sign_in_wait.h"
#include "common/user.h"
#include "common/user_id.h"
#include "platform/auth.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace friends {

// A missing profile, a missing field or a value that is not an array all give an empty list.
// Elements that are not text, or are empty, are dropped one by one: ["a", 7, ""] gives just "a".
// Duplicates stay in; distinctOthers removes them.
std::vector<std::string> listOf(const vt::DocumentSnapshot& profile, const std::string& field) {
    std::vector<std::string> ids;
    const vt::Json* list = profile.exists ? profile.find(field) : nullptr;
    if (!list || !list->is_array()) return ids;
    for (const auto& element : *list)
        if (element.is_string() && !element.get<std::string>().empty()) ids.push_back(element.get<std::string>());
    return ids;
}

std::vector<std::string> distinctOthers(const std::vector<std::string>& ids, const std::string& self) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const auto& id : ids) {
        // The insert comes last and does two jobs: it records the id and reports a repeat, so the
        // first occurrence keeps its place. With "me" as self, the list b, me, b, c becomes b, c.
        // An invalid id is recorded too, so its repeats do not warn again.
        if (id.empty() || id == self || !seen.insert(id).second) continue;
        if (!vt::isValidUserId(id)) {
            // Not echoed: the text is whatever the list held.
            vt::logWarning("Skipping a listed player whose id is not a user id (" + std::to_string(id.size()) + " bytes)");
            continue;
        }
        kept.push_back(id);
    }
    return kept;
}

int modeNumber(const vt::Json& value) {
    // Unsigned values are range-checked before any signed read, so a huge one cannot wrap into a
    // valid mode: 3000000000 gives 0. Fractions and text also give 0, while negative whole numbers
    // within int range are kept.
    if (value.is_number_unsigned()) return value.get<uint64_t>() <= INT_MAX ? static_cast<int>(value.get<uint64_t>()) : 0;
    if (!value.is_number_integer()) return 0;
    const int64_t mode = value.get<int64_t>();
    return mode >= INT_MIN && mode <= INT_MAX ? static_cast<int>(mode) : 0;
}

// No result means offline. The error is filled just for a presence of the wrong type, which lets
// the caller log that case and stay quiet about a player who is simply away.
std::optional<FriendPresenceInfo> onlinePresence(const vt::DocumentSnapshot& profile, int64_t nowMs, std::string* error) {
    const vt::Json* presence = profile.exists ? profile.find("presence") : nullptr;
    if (!presence || presence->is_null()) return std::nullopt;
    if (!presence->is_object()) {
        if (error) *error = "presence is not a map";
        return std::nullopt;
    }
    FriendPresenceInfo info;
    info.sessionName = profile.getString("presence.sessionName").value_or("");
    info.isOpen = profile.getBool("presence.isOpen").value_or(false);
    info.vorlMode = presence->contains("vorlMode") ? modeNumber((*presence)["vorlMode"]) : 0;
    const auto stamp = profile.getTimestampMs("presence.timestamp");
    // The age is computed as a double so that part hours count: 5400000 ms is 1.5 hours. A
    // presence without a timestamp is not stale, nor is one stamped slightly ahead of this
    // device's clock, since its age is negative.
    const bool stale = stamp && static_cast<double>(nowMs - *stamp) / 3600000.0 > PRESENCE_MAX_AGE_HOURS;
    if (info.sessionName.empty() || stale) return std::nullopt;
    return info;
}

// The tail tells apart friends who share a display name: "Ann" with id "abcdef1234" becomes "Ann
// (1234)". An id of four bytes or fewer is shown whole.
std::string rowLabel(const std::string& name, const std::string& uid) {
    // Ids are checked to be ASCII before they get a row, so four bytes are four characters.
    const std::string tail = uid.size() > 4 ? uid.substr(uid.size() - 4) : uid;
    return name + " (" + tail + ")";
}

}  // namespace friends

namespace {

using account::database;
using account::readPublicProfile;
using account::until;

// The own public profile, or none while nobody is signed in.
std::optional<std::string> ownDocument() {
    vt::AuthService* service = account::authService();
    const auto user = service ? service->currentUser() : std::nullopt;
    if (!user) return std::nullopt;
    return Fire::publicDocument(user->uid);
}

int64_t nowMs() {
    using namespace std::chrono;
    // Wall-clock time since the epoch, because it is compared with timestamps stored in profiles;
    // a steady clock would have no common origin with them.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void setActive(const vt::Ref<vt::GameObject>& object, bool active) {
    if (vt::GameObject* o = object.get()) o->setActive(active);
}

// The rows under a panel's content in their current order; rows already on their way out are not counted.
std::vector<vt::GameObject*> rowsOf(vt::GameObject* content) {
    // The result is a separate list, so callers may destroy or reorder rows while walking it
    // without disturbing the loop.
    std::vector<vt::GameObject*> rows;
    if (!content) return rows;
    vt::Transform& t = content->transform();
    for (int i = 0; i < t.childCount(); ++i)
        if (vt::GameObject& row = t.child(i)->gameObject(); !row.isDestroyed()) rows.push_back(&row);
    return rows;
}

void destroyRows(vt::GameObject* content) {
    for (vt::GameObject* row : rowsOf(content)) vt::engine().destroy(row);
}

// Stacks the rows from the content's top edge in sibling order; the content grows to hold them so that its
// scroll view can scroll.
void stackRows(vt::GameObject* content, float height, float spacing) {
    auto* rect = content ? content->getComponent<vt::RectTransform>() : nullptr;
    if (!rect) return;
    float y = 0.0f;
    for (vt::GameObject* row : rowsOf(content)) {
        auto* r = row->getComponent<vt::RectTransform>();
        if (!r) continue;
        // Anchor and pivot both sit at the top centre, so a position of -y places the row's top
        // edge y units below the content's top.
        r->anchorMin = r->anchorMax = vt::Vector2{0.5f, 1.0f};
        r->pivot = vt::Vector2{0.5f, 1.0f};
        r->anchoredPosition = vt::Vector2{0.0f, -y};
        y += height + spacing;
    }
    // The loop leaves one spacing too many after the last row. Three rows of height 50 with
    // spacing 10 start at 0, 60 and 120 and leave y at 180, so the content becomes 170 high;
    // without rows it is 0.
    rect->sizeDelta.y = y > 0.0f ? y - spacing : 0.0f;
}

// A row made from the template under the content, named for its player, with its name label set.
vt::GameObject* makeRow(const std::string& prefab, vt::GameObject* content, const std::string& name, const std::string& label) {
    if (!content || prefab.empty() || !vt::Resources::hasTemplate(prefab)) {
        vt::log("The panel content or the row template is missing");
        return nullptr;
    }
    vt::GameObject* row = vt::engine().instantiate(prefab);
    if (!row) return nullptr;
    row->transform().setParent(&content->transform(), false);
    row->setName(name);
    vt::Transform* text = row->transform().find("NameText");
    // A template without a NameText child still yields a usable row, just with no label set.
    if (auto* t = text ? text->gameObject().getComponent<vt::Text>() : nullptr) t->text = label;
    return row;
}

}  // namespace

void FriendManagerMainMenu::onEnable() {
    // The listener holds a reference that is checked on each call, so a login event does nothing
    // once this component is gone.
    const vt::Ref<FriendManagerMainMenu> self(this);
    logInListener_ = User::LogInChanged.add([self] {
        if (FriendManagerMainMenu* m = self.get()) m->OnLogInChanged();
    });
    listening_ = true;
}

void FriendManagerMainMenu::onDisable() {
    // The flag ensures that remove is called only with a handle that onEnable obtained and that
    // has not been removed already.
    if (listening_) User::LogInChanged.remove(logInListener_);
    listening_ = false;
}

void FriendManagerMainMenu::start() { OnStartGetFriendList(); }

// Layout is redone each frame after the updates, because rows arrive one at a time, get destroyed
// and change sibling order when presence is applied; none of those places has to restack.
void FriendManagerMainMenu::lateUpdate() {
    stackRows(friendPanelContent.get(), rowHeight, rowSpacing);
    stackRows(blockPanelContent.get(), rowHeight, rowSpacing);
}

void FriendManagerMainMenu::onDestroy() {
    // The refresh loop has no end of its own, so it has to be stopped here.
    if (periodicRefresh_) stopRoutine(periodicRefresh_);
    periodicRefresh_ = {};
}

void FriendManagerMainMenu::OnStartGetFriendList() {
    // A newer load makes the answer of an older one moot.
    if (load_) stopRoutine(load_);
    load_ = startRoutine(GetBackendFriends());
}

void FriendManagerMainMenu::OnFinishedGettingFriendList(std::vector<std::string> list) {
    // Two rebuilds side by side would each add their rows: the newer one replaces the older.
    if (friendPanel_) stopRoutine(friendPanel_);
    friendPanel_ = startRoutine(PopulateFriendPanel(std::move(list)));
}

void FriendManagerMainMenu::OnFinishedGettingBlockList(std::vector<std::string> list) {
    if (blockPanel_) stopRoutine(blockPanel_);
    blockPanel_ = startRoutine(PopulateBlockPanel(std::move(list)));
}

void FriendManagerMainMenu::OnLogInChanged() {
    friendList.clear();
    blockList.clear();
    // Rebuilding with empty lists clears the former player's rows at once and also stops a rebuild
    // still in progress, which could otherwise go on adding them. The new load follows last, and
    // if nobody is signed in it leaves the panels empty.
    OnFinishedGettingFriendList({});
    OnFinishedGettingBlockList({});
    showOnlineCount(0);
    OnStartGetFriendList();
}

vt::Routine FriendManagerMainMenu::GetBackendFriends() {
    const auto own = ownDocument();
    vt::DocumentStore* store = database();
    if (!own || !store) co_return;
    const vt::Task<vt::DocumentSnapshot> read = store->get(*own);
    co_await until(read);
    // A failed read leaves the lists and rows as they were. A successful read of a profile that
    // does not exist goes on and empties both panels.
    if (!read.isCompletedSuccessfully()) {
        vt::logWarning("Bad Connection while getting friends");
        co_return;
    }
    const vt::DocumentSnapshot profile = read.result();
    friendList = friends::listOf(profile, "friends");
    blockList = friends::listOf(profile, "blocks");
    vt::log("Friends loaded: " + std::to_string(friendList.size()) + " entries. Blocks loaded: " +
            std::to_string(blockList.size()) + " entries.");
    OnFinishedGettingFriendList(friendList);
    OnFinishedGettingBlockList(blockList);
}

vt::Routine FriendManagerMainMenu::PopulateFriendPanel(std::vector<std::string> list) {
    if (!ClearPanel(friendPanelContent, friendPrefab, noFriendsText, list.empty(), "No friends to display.",
                    "The friend panel or its row template is missing"))
        co_return;
    const std::vector<std::string> kept = friends::distinctOthers(list, User::loggedIn().userid);
    // Awaited before the presence check, since applyPresence can mark only rows that already
    // exist.
    co_await AddRowsByName(kept, true);
    friendList = kept;
    startRoutine(CheckFriendsPresence(friendList));
    // Each rebuild restarts the timer, so one refresh loop runs at a time and its first wait
    // counts from the newest rows.
    if (periodicRefresh_) stopRoutine(periodicRefresh_);
    periodicRefresh_ = startRoutine(PeriodicPresenceRefresh());
}

vt::Routine FriendManagerMainMenu::PopulateBlockPanel(std::vector<std::string> list) {
    if (!ClearPanel(blockPanelContent, blockPrefab, noBlocksText, list.empty(), "No blocked players to display.",
                    "The block panel or its row template is missing"))
        co_return;
    co_await AddRowsByName(friends::distinctOthers(list, User::loggedIn().userid), false);
}

// Returns true when there are players to list and a template to build them from. Old rows go
// first, whatever the result. With a missing panel or template the empty text is left as it was,
// since the list is not in fact empty.
bool FriendManagerMainMenu::ClearPanel(const vt::Ref<vt::GameObject>& content, const std::string& prefab,
                                       const vt::Ref<vt::GameObject>& emptyText, bool empty, const char* emptyLine,
                                       const char* missingLine) {
    destroyRows(content.get());
    if (empty) {
        vt::log(emptyLine);
        setActive(emptyText, true);
        return false;
    }
    if (!content || prefab.empty() || !vt::Resources::hasTemplate(prefab)) {
        vt::log(missingLine);
        return false;
    }
    setActive(emptyText, false);
    return true;
}

// Profiles are read one after another, which keeps rows in list order. The ids are taken by value
// because the routine outlives many suspensions, and a reference might not. A player whose read
// fails gets no row in this pass, but the rest still do.
vt::Routine FriendManagerMainMenu::AddRowsByName(std::vector<std::string> ids, bool friendRows) {
    for (const std::string& id : ids) {
        vt::log("There is a Friend with Player ID: " + id);
        const vt::Task<vt::DocumentSnapshot> read = readPublicProfile(id);
        co_await until(read);
        if (!read.isCompletedSuccessfully()) {
            vt::log("Bad Connection getting displayName for uID " + id + " Try again later.");
            continue;
        }
        const std::string name = read.result().getString("displayName").value_or("");
        vt::log("Vorl Name for uID " + id + " is " + name);
        if (friendRows)
            AddFriendToPanel(id, name);
        else
            AddBlockedPlayerToPanel(id, name);
    }
}

void FriendManagerMainMenu::AddFriendToPanel(const std::string& uid, const std::string& displayName) {
    vt::GameObject* row = makeRow(friendPrefab, friendPanelContent.get(), "Friend_" + uid, friends::rowLabel(displayName, uid));
    if (!row) return;
    if (auto* f = row->getComponent<FriendObjMMFunctions>()) {
        f->friendDisplayName = displayName;
        // This id is the key by which applyPresence later finds the friend's state; the row's name
        // and label play no part in that.
        f->friendUserId = uid;
    }
}

void FriendManagerMainMenu::AddBlockedPlayerToPanel(const std::string& uid, const std::string& displayName) {
    vt::GameObject* row = makeRow(blockPrefab, blockPanelContent.get(), "Blocked_" + uid, displayName);
    if (!row) return;
    auto* b = row->getComponent<UnBlockObj>();
    if (!b) {
        vt::log("The blocked-player row has no UnBlockObj");
        return;
    }
    b->playerDisplayName = displayName;
    b->playerUserId = uid;
}

vt::Routine FriendManagerMainMenu::CheckFriendsPresence(std::vector<std::string> ids) {
    std::map<std::string, FriendPresenceInfo> online;
    const std::string self = User::loggedIn().userid;
    for (const std::string& id : ids) {
        // The filter is repeated because friendList holds the unfiltered profile list from the
        // moment a load finishes until the rows are rebuilt, and a timed refresh may fall in
        // between.
        if (id.empty() || id == self || !vt::isValidUserId(id)) continue;
        const vt::Task<vt::DocumentSnapshot> read = readPublicProfile(id);
        co_await until(read);
        // A friend whose profile cannot be read is left out of the map, and so appears offline
        // until a later check succeeds.
        if (!read.isCompletedSuccessfully()) continue;
        std::string error;
        if (const auto info = friends::onlinePresence(read.result(), nowMs(), &error))
            online[id] = *info;
        else if (!error.empty())
            vt::log("CheckFriendsPresence: Error reading presence for " + id + ": " + error);
    }
    vt::log("There are " + std::to_string(online.size()) + " friends online for this player");
    showOnlineCount(online.size());
    applyPresence(online);
}

void FriendManagerMainMenu::showOnlineCount(size_t count) {
    vt::Text* text = onlineFriendCountText.get();
    // Zero hides the counter instead of showing "0"; a missing text object hides it as well.
    if (count > 0 && onlineFriendCount && text) {
        text->text = std::to_string(count);
        setActive(onlineFriendCount, true);
    } else {
        setActive(onlineFriendCount, false);
    }
}

void FriendManagerMainMenu::applyPresence(const std::map<std::string, FriendPresenceInfo>& online) {
    for (vt::GameObject* row : rowsOf(friendPanelContent.get())) {
        auto* f = row->getComponent<FriendObjMMFunctions>();
        if (!f) {
            vt::logWarning("Skipping " + row->name() + ": No FriendObjMMFunctions found.");
            continue;
        }
        const auto it = online.find(f->friendUserId);
        f->isOnline = it != online.end();
        // Every field is reset for an offline friend, so a session name or join permission from an
        // earlier check cannot linger on the row.
        f->friendSessionName = f->isOnline ? it->second.sessionName : "";
        f->canJoinGame = f->isOnline && it->second.isOpen;
        f->friendVorlMode = f->isOnline ? it->second.vorlMode : 0;
        // Online rows move to the front one by one, so the last one visited ends up first. With A,
        // B, C and both A and C online, A stays in front, then C passes it, giving C, A, B.
        if (f->isOnline) row->transform().setSiblingIndex(0);
        f->UpdateStatusText();
    }
}

vt::Routine FriendManagerMainMenu::PeriodicPresenceRefresh() {
    while (true) {
        // The wait comes first because PopulateFriendPanel has just started a check of its own.
        co_await vt::waitSeconds(PRESENCE_REFRESH_INTERVAL);
        // Not awaited: a slow check may overlap the next one, and the last to finish decides the rows.
        if (!friendList.empty()) startRoutine(CheckFriendsPresence(friendList));
    }
}
