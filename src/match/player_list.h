#pragma once
// The in-match player list: a panel with one row per other player of the session, each with add
// friend, block, mute and unmute. Friends and blocks are the arrays of the public profile documents;
// mute lives only in the local storm and filters its chat.
#include <set>
#include <string>

#include "platform/docs.h"
#include "platform/engine.h"

namespace vt {
class Button;
class Text;
}  // namespace vt
class MainManager;
class SessionNetworking;
class VorlUpdate;

// The elements of a document's list field as text, without nulls and empty strings; empty for a failed
// read (nullptr), a missing field or a field that is not a list.
std::set<std::string> ExtractIdSet(const vt::DocumentSnapshot* snapshot, const std::string& field);

// The cool-down that keeps joins and leaves from refreshing the list more than once in 10 s.
class SocialUpdateTimer : public vt::Component {
public:
    static constexpr float COOLDOWN_SECONDS = 10.0f;
    // True until the first refresh: set here rather than at start, which runs after the panel's first
    // enable has already started the first cool-down.
    bool hasBeenTenSeconds = true;
    vt::RoutineId timerRoutine;

    void StartRefreshCooldown();
    vt::Routine SocialRefreshTimer();
};

// One row of the list: the player's id and name, the relationship flags and the row's buttons.
class FriendInGameManager : public vt::Component {
public:
    static constexpr const char* BLOCKED = "BLOCKED";
    static constexpr const char* BLOCKED_YOU = "BLOCKED YOU";
    static constexpr const char* ALREADY_FRIENDS = "ALREADY FRIENDS";
    static constexpr const char* ADDED = "ADDED";

    std::string friendUserId, friendDisplayName;
    bool isAlreadyFriend = false;
    bool isBlockedByMe = false;
    // Template values.
    vt::Ref<vt::Button> addFriendButton;
    vt::Ref<vt::Text> addFriendText;
    vt::Ref<vt::Button> blockPlayerButton;
    vt::Ref<vt::Text> blockFriendText;
    vt::Ref<vt::GameObject> muteButton, unmuteButton;
    // Found when the row is enabled.
    vt::Ref<VorlUpdate> playerVorlComponent;
    vt::Ref<MainManager> mainManager;

    void OnAddFriendButtonPressed();
    void OnBlockPlayerButtonPressed();
    void MutePlayer();
    void UnMutePlayer();
    void ApplyRelationshipUiState();
    void SetAddFriendUnavailable(const std::string& text);
    void SetAddFriendAdded();

    vt::Routine AddFriend();
    vt::Routine BlockPlayer(std::string uid);

protected:
    void onEnable() override;

private:
    // The signed-in player's id when uid may be acted on: a well-formed id that is not the own one.
    std::string ownIdFor(const std::string& uid) const;
    void setMuted(bool muted);
};

// The panel: builds the rows from the session's players when it is opened and when players join or
// leave (at most once per cool-down).
class PlayerListManager : public vt::Component {
public:
    static constexpr float ROW_SPACING = 4.0f;

    // Scene values.
    vt::Ref<vt::GameObject> socialPanelContent;  // parent of the rows
    std::string socialPrefab;                    // the row template
    vt::Ref<SocialUpdateTimer> socialUpdateTimer;  // may be absent
    // State.
    vt::RoutineId runningRefresh;
    bool isRefreshing = false;

    void OnPlayerChanged();
    vt::Routine UpdateSocialMenu();
    void AddPlayerToPanel(const std::string& uid, const std::string& displayName, bool isAlreadyFriend, bool isBlocked);

protected:
    void start() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    void startRefresh();
    void refreshEnded();
    void destroyRows();
    int liveRowCount() const;

    vt::Ref<SessionNetworking> subscribedSession_;
    vt::Event<>::Id joinedListener_ = 0;
    vt::Event<>::Id leftListener_ = 0;
};
