// The session manager's presence record in the public profile, and the two ways into a friend's session.
#include <algorithm>

#include "account/fire.h"
#include "account/sign_in_wait.h"
#include "common/user_id.h"
#include "platform/auth.h"
#include "platform/log.h"
#include "session/session_networking.h"
#include "session/survivor_queue_manager.h"

namespace {

// Where a presence write goes. It is worked out anew for each write, so a change of the signed-in
// user between two writes is followed.
struct PresenceTarget {
    vt::DocumentStore* store;
    std::string path;
};

// The signed-in player's public profile, or none for nobody signed in, a guest or no document store.
std::optional<PresenceTarget> presenceTarget() {
    const vt::AuthService* service = account::authService();
    const auto user = service ? service->currentUser() : std::nullopt;
    vt::DocumentStore* store = account::database();
    // The uid becomes part of a document path, so it must pass as a user id before
    // publicDocument() gets it. The empty result tells writePresence() there is nothing to do.
    if (!user || !store || user->uid == "guest" || !vt::isValidUserId(user->uid)) return std::nullopt;
    return PresenceTarget{store, Fire::publicDocument(user->uid)};
}

// The common route of the three presence operations: one field operation on the profile document.
// The completion captures a copy of the label and no session object, so it can run after the
// caller has returned.
void writePresence(vt::FieldOp op, const std::string& what) {
    const auto target = presenceTarget();
    if (!target) return;
    target->store->update(target->path, {std::move(op)}).then([what](const vt::Task<vt::Done>& done) {
        if (done.isCompletedSuccessfully())
            vt::log("[Presence] " + what + " done");
        else
            vt::logWarning("[Presence] " + what + " failed: " + done.error());
    });
}

// A mode number from another player's data counts only when it names one of the game's modes.
std::optional<VorlMode> knownMode(int mode) {
    // Relies on Live and Solo being the lowest and highest playable modes; a mode added outside
    // that range would be refused here. The check comes before the cast, so a foreign number never
    // turns into an enum value without a name.
    if (mode < static_cast<int>(VorlMode::Live) || mode > static_cast<int>(VorlMode::Solo)) return std::nullopt;
    return static_cast<VorlMode>(mode);
}

std::optional<vt::SessionInfo> openSessionStartedBy(const std::optional<std::vector<vt::SessionInfo>>& list,
                                                    const std::string& uid) {
    if (!list) return std::nullopt;
    for (const vt::SessionInfo& s : *list) {
        const auto it = s.properties.find("UID");
        // A "UID" property of another type gives a null pointer, just like a missing one, and the
        // session is passed over.
        const std::string* creator = it == s.properties.end() ? nullptr : std::get_if<std::string>(&it->second);
        if (s.isOpen && creator && *creator == uid) return s;
    }
    return std::nullopt;
}

}  // namespace

// ---- presence ------------------------------------------------------------------------------------------

void SessionNetworking::UpdateBackendPresence(const std::string& sessionName, VorlMode mode, bool isOpen) {
    vt::Json presence = vt::Json::object();
    presence["sessionName"] = sessionName;
    // Stored as a plain number, the form in which JoinFriendBySessionName() takes a friend's mode
    // and knownMode() checks it.
    presence["vorlMode"] = static_cast<int>(mode);
    presence["isOpen"] = isOpen;
    presence["timestamp"] = vt::FieldOp::serverTimestamp();
    writePresence(vt::FieldOp::set("presence", std::move(presence)), "presence write");
}

void SessionNetworking::UpdateBackendPresenceJoinability(bool isOpen) {
    writePresence(vt::FieldOp::set("presence.isOpen", isOpen), "presence joinability write");
}

void SessionNetworking::ClearBackendPresence() { writePresence(vt::FieldOp::remove("presence"), "presence clear"); }

// ---- friend joins --------------------------------------------------------------------------------------

void SessionNetworking::JoinFriendBySessionName(const std::string& sessionName, int friendVorlMode) {
    if (sessionName.empty()) {
        vt::log("JoinFriendBySessionName: sessionName is null or empty");
        return;
    }
    // The member and the global copy of the mode are set together, because the check below reads
    // the global one and JoinFriendSession() reads the member. An unknown number leaves both as
    // they were.
    if (const auto mode = knownMode(friendVorlMode)) {
        vorlMode = *mode;
        GlobleDeclaration::vorlMode = *mode;
    }
    if (GlobleDeclaration::vorlMode == VorlMode::Survivor && availableSessions) {
        const auto& list = *availableSessions;
        const auto it = std::find_if(list.begin(), list.end(), [&](const vt::SessionInfo& s) { return s.name == sessionName; });
        // Refuses only what the cached list shows as closed. With no list, or a session that is
        // not in it, the join goes ahead and the outcome is left to the connection.
        if (it != list.end() && !it->isOpen) {
            vt::logWarning("JoinFriendBySessionName: Survivor session '" + sessionName +
                           "' is closed (match in progress). Join refused.");
            return;
        }
        if (it != list.end()) SurvivorQueueManager::ResetMatchState();
    }
    vt::log("JoinFriendBySessionName: joining session '" + sessionName + "' (mode=" + std::to_string(friendVorlMode) + ")");
    // Passes false because this is a new entry into the session; the reconnects at match start in
    // the survivor queue pass true.
    StartReconnectToSession(sessionName, false);
}

void SessionNetworking::JoinFriendSession(const std::string& friendUserId) {
    if (friendUserId.empty()) {
        vt::log("JoinFriendSession: friendUserId is null or empty");
        return;
    }
    if (!vt::isValidUserId(friendUserId)) {
        vt::logWarning("JoinFriendSession: friendUserId is not a user id");
        return;
    }
    // Holds a bare this and is copied into the lobby callback below, so that callback must confirm
    // through self that the manager still exists before calling it.
    const auto join = [this](const vt::SessionInfo& session) {
        const auto it = session.properties.find("VorlMode");
        const int* number = it == session.properties.end() ? nullptr : std::get_if<int>(&it->second);
        // A missing, wrongly typed or out-of-range mode keeps the current one, and the join still
        // goes on.
        if (const auto mode = number ? knownMode(*number) : std::nullopt) {
            vorlMode = *mode;
            GlobleDeclaration::vorlMode = *mode;
        }
        if (vorlMode == VorlMode::Survivor) SurvivorQueueManager::ResetMatchState();
        StartReconnectToSession(session.name, false);
    };
    // A hit in the cached list ends the call here; an empty list or a miss falls through to the
    // new lobby connection.
    if (availableSessions && !availableSessions->empty()) {
        if (const auto found = openSessionStartedBy(availableSessions, friendUserId)) {
            vt::log("JoinFriendSession: found session " + found->name + " for friend " + friendUserId);
            join(*found);
            return;
        }
    }
    // The list may be old: look once more in the one the lobby sends on joining again.
    const vt::Ref<SessionNetworking> self(this);
    startRoutine(ConnectToServer([self, friendUserId, join] {
        if (SessionNetworking* s = self.get())
            if (const auto found = openSessionStartedBy(s->availableSessions, friendUserId)) join(*found);
    }));
}
