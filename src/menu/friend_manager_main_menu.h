#pragma once
// The title menu's social panel: the signed-in player's friends, each with an online light, a join and a
// remove button, and the blocked players, each with an unblock button. Both lists come from the player's
// own public profile; each friend's presence is read from the friend's profile when the list is built and
// every 15 s after, for the rows and the online badge.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/docs.h"
#include "platform/engine.h"

namespace vt {
class Button;
class Image;
class Text;
}  // namespace vt

// Where an online friend is playing.
struct FriendPresenceInfo {
    std::string sessionName;
    bool isOpen = false;
    int vorlMode = 0;
};

namespace friends {

// A presence older than this counts as left behind by a device that stopped without clearing it.
constexpr double PRESENCE_MAX_AGE_HOURS = 2.0;

// The ids of a profile's list field in stored order; null, empty and non-text elements are skipped, and a
// missing document, field or non-list gives none.
std::vector<std::string> listOf(const vt::DocumentSnapshot& profile, const std::string& field);
// The ids a panel shows: each distinct non-empty id other than self, in first-seen order. An id that is not
// a well-formed user id never reaches a document address: it is dropped with a log line.
std::vector<std::string> distinctOthers(const std::vector<std::string>& ids, const std::string& self);
// The friend's presence when the profile shows the friend online: a presence map with a session name whose
// timestamp is at most 2 hours old at nowMs (no timestamp: never stale). *error says why a presence that is
// there could not be read.
std::optional<FriendPresenceInfo> onlinePresence(const vt::DocumentSnapshot& profile, int64_t nowMs, std::string* error);
// The mode number of a presence's "vorlMode": an integer that fits 32 bits, otherwise 0.
int modeNumber(const vt::Json& value);
// name + " (" + the last four characters of uid + ")"; an id shorter than four shows whole.
std::string rowLabel(const std::string& name, const std::string& uid);

}  // namespace friends

class FriendManagerMainMenu : public vt::Component {
public:
    static constexpr float PRESENCE_REFRESH_INTERVAL = 15.0f;

    std::vector<std::string> friendList;
    std::vector<std::string> blockList;

    // Scene values: row templates (resource paths) and the objects the rows go under.
    std::string friendPrefab;
    vt::Ref<vt::GameObject> friendPanelContent;
    vt::Ref<vt::GameObject> noFriendsText;
    vt::Ref<vt::GameObject> onlineFriendCount;
    vt::Ref<vt::Text> onlineFriendCountText;
    std::string blockPrefab;
    vt::Ref<vt::GameObject> blockPanelContent;
    vt::Ref<vt::GameObject> noBlocksText;
    float rowHeight = 52.0f;
    float rowSpacing = 6.0f;

    // Scene hooks.
    void OnStartGetFriendList();
    void OnFinishedGettingFriendList(std::vector<std::string> list);
    void OnFinishedGettingBlockList(std::vector<std::string> list);

    vt::Routine GetBackendFriends();
    vt::Routine PopulateFriendPanel(std::vector<std::string> list);
    vt::Routine PopulateBlockPanel(std::vector<std::string> list);
    void AddFriendToPanel(const std::string& uid, const std::string& displayName);
    void AddBlockedPlayerToPanel(const std::string& uid, const std::string& displayName);
    vt::Routine CheckFriendsPresence(std::vector<std::string> ids);
    vt::Routine PeriodicPresenceRefresh();

protected:
    void onEnable() override;
    void onDisable() override;
    void start() override;
    void lateUpdate() override;
    void onDestroy() override;

private:
    // The start both panels share: the old rows go, and an empty list shows its text. True when rows are
    // to be made.
    bool ClearPanel(const vt::Ref<vt::GameObject>& content, const std::string& prefab, const vt::Ref<vt::GameObject>& emptyText,
                    bool empty, const char* emptyLine, const char* missingLine);
    // Reads each listed player's display name, one at a time, and makes a row for each read that succeeds.
    vt::Routine AddRowsByName(std::vector<std::string> ids, bool friendRows);
    void applyPresence(const std::map<std::string, FriendPresenceInfo>& online);
    void showOnlineCount(size_t count);
    // A new account's lists replace the old one's: nothing of the previous player stays on screen.
    void OnLogInChanged();

    vt::RoutineId load_;
    vt::RoutineId friendPanel_;
    vt::RoutineId blockPanel_;
    vt::RoutineId periodicRefresh_;
    uint64_t logInListener_ = 0;
    bool listening_ = false;
};

// One friend row: the friend's online state from the last presence check, joining the friend's session
// and removing the friend.
class FriendObjMMFunctions : public vt::Component {
public:
    static const vt::Color OnlineColor;
    static const vt::Color OfflineColor;

    std::string friendUserId;
    std::string friendDisplayName;
    bool isOnline = false;
    bool canJoinGame = false;
    std::string friendSessionName;
    int friendVorlMode = 0;

    // Template values.
    vt::Ref<vt::Text> statusText;
    vt::Ref<vt::Image> statusIndicatorOnline;
    vt::Ref<vt::Button> joinButton;
    vt::Ref<vt::Button> removeFriendButton;
    vt::Ref<vt::Text> removeFriendText;

    void OnRemoveFriendButtonPressed();
    void JoinPlayer();
    void UpdateStatusText();
    vt::Routine RemoveFriend(std::string uid);

    // The colour of "#" + hex read as an HTML colour (#RGB, #RGBA, #RRGGBB or #RRGGBBAA); transparent
    // black when it does not parse.
    static vt::Color HexColor(const std::string& hex);

protected:
    void onEnable() override { UpdateStatusText(); }
};

// One blocked-player row and its unblock button.
class UnBlockObj : public vt::Component {
public:
    std::string playerUserId;
    std::string playerDisplayName;

    // Template values.
    vt::Ref<vt::Button> unBlockPlayerButton;
    vt::Ref<vt::Text> unBlockFriendText;

    void OnUnBlockFriendButtonPressed();
    vt::Routine UnBlockPlayer(std::string uid);
};
