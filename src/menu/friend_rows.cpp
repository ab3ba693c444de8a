// The rows of the social panel: a friend's online look, join and remove, and a blocked player's unblock.
#include <cctype>

#include "account/fire.h"
#include "account/sign_in_wait.h"
#include "menu/friend_manager_main_menu.h"
#include "platform/auth.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "session/session_networking.h"

namespace {

const vt::Color GREY{0.5f, 0.5f, 0.5f, 1.0f};
const vt::Color WHITE{1.0f};

using account::until;

// Removes uid from a list of the own public profile; faults while nobody is signed in.
vt::Task<vt::Done> removeFromOwnList(const std::string& field, const std::string& uid) {
    // The user is looked up at the moment of the call, so the write goes to whoever is signed in
    // then. With no service, user or store the caller gets an already failed task instead of an
    // exception, and handles it like any failed write.
    vt::AuthService* service = account::authService();
    const auto user = service ? service->currentUser() : std::nullopt;
    vt::DocumentStore* store = account::database();
    if (!user || !store) return vt::Task<vt::Done>::fromError("nobody is signed in");
    return store->update(Fire::publicDocument(user->uid), {vt::FieldOp::arrayRemove(field, vt::Json::array({uid}))});
}

// The button's colour shows through its image; its own tints stay white.
void paint(vt::Button& button, vt::Color color, bool interactable) {
    // Normal and disabled tints are both set, so grey or green reads the same whether or not the
    // button takes presses. Hover and pressed tints are left as the template has them.
    button.interactable = interactable;
    button.normalColor = button.disabledColor = WHITE;
    if (auto* image = button.gameObject().getComponent<vt::Image>()) image->color = color;
}

// A button that did its work: its label says so and it takes no more presses.
void markDone(const vt::Ref<vt::Button>& button, const vt::Ref<vt::Text>& label, const char* text) {
    if (vt::Text* t = label.get()) t->text = text;
    if (vt::Button* b = button.get()) paint(*b, GREY, false);
}

// Gives 0 to 15, or -1 for any other character. The cast to unsigned char is needed because
// std::tolower is undefined for negative char values.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

// The length picks the form: 3 or 4 digits use one digit per channel, 6 or 8 use two. Channels
// start at 1, so a text without alpha digits comes out opaque. One bad digit rejects the whole
// text.
vt::Color FriendObjMMFunctions::HexColor(const std::string& hex) {
    const size_t n = hex.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return vt::Color{0.0f};
    const bool shortForm = n <= 4;
    float channels[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const size_t width = shortForm ? 1 : 2;
    for (size_t i = 0; i * width < n; ++i) {
        int value = 0;
        for (size_t k = 0; k < width; ++k) {
            const int d = hexDigit(hex[i * width + k]);
            if (d < 0) return vt::Color{0.0f};
            value = value * 16 + d;
        }
        // Multiplying by 17 doubles a short digit: "B" is 11, and 11 * 17 = 187, the same as "BB".
        channels[i] = static_cast<float>(shortForm ? value * 17 : value) / 255.0f;
    }
    return vt::Color{channels[0], channels[1], channels[2], channels[3]};
}

// "00B324" gives 0, 179/255 and 36/255, about (0, 0.70, 0.14) with alpha 1.
const vt::Color FriendObjMMFunctions::OnlineColor = FriendObjMMFunctions::HexColor("00B324");
const vt::Color FriendObjMMFunctions::OfflineColor{1.0f, 0.0f, 0.0f, 1.0f};

// Redraws the row from isOnline and canJoinGame, so call it after changing either. The label is
// required: without it the light and the join button keep their look.
void FriendObjMMFunctions::UpdateStatusText() {
    vt::Text* status = statusText.get();
    if (!status) {
        vt::log("Updating status text for failed, null ref in editor");
        return;
    }
    status->text = isOnline ? "ONLINE" : "OFFLINE";
    status->color = WHITE;
    if (vt::Image* light = statusIndicatorOnline.get()) light->color = isOnline ? OnlineColor : OfflineColor;
    if (vt::Button* join = joinButton.get()) {
        const bool joinable = isOnline && canJoinGame;
        paint(*join, joinable ? OnlineColor : GREY, joinable);
    }
}

void FriendObjMMFunctions::JoinPlayer() {
    if (friendUserId.empty()) {
        vt::logWarning("JoinPlayer: friendUserId empty");
        return;
    }
    // The button's look dates from the last UpdateStatusText, so the current fields are tested
    // again here, along with the session name that the join call needs.
    if (!isOnline || !canJoinGame || friendSessionName.empty()) {
        vt::log(std::string("JoinPlayer: friend not joinable (online=") + (isOnline ? "True" : "False") +
                " canJoin=" + (canJoinGame ? "True" : "False") + " session=" + friendSessionName + ")");
        return;
    }
    SessionNetworking* session = SessionNetworking::Instance();
    if (!session) {
        vt::log("JoinPlayer: there is no session manager");
        return;
    }
    vt::log("JoinPlayer: Joining session '" + friendSessionName + "' (mode=" + std::to_string(friendVorlMode) + ")");
    session->JoinFriendBySessionName(friendSessionName, friendVorlMode);
}

void FriendObjMMFunctions::OnRemoveFriendButtonPressed() { startRoutine(RemoveFriend(friendUserId)); }

// Takes the id by value, because the routine goes on after the press handler has returned.
vt::Routine FriendObjMMFunctions::RemoveFriend(std::string uid) {
    const vt::Task<vt::Done> write = removeFromOwnList("friends", uid);
    co_await until(write);
    // A failed write leaves the button as it was, so the player can press again. After a success
    // the row stays in the panel and only its button changes.
    if (!write.isCompletedSuccessfully()) {
        vt::logWarning("Remove Friend " + uid + " fail");
        co_return;
    }
    vt::logWarning("Remove Friend " + uid + " success ");
    markDone(removeFriendButton, removeFriendText, "REMOVED");
}

void UnBlockObj::OnUnBlockFriendButtonPressed() { startRoutine(UnBlockPlayer(playerUserId)); }

// Works like RemoveFriend but on the "blocks" list, and a success is not logged.
vt::Routine UnBlockObj::UnBlockPlayer(std::string uid) {
    const vt::Task<vt::Done> write = removeFromOwnList("blocks", uid);
    co_await until(write);
    if (!write.isCompletedSuccessfully()) {
        vt::logWarning("Unblock player " + uid + " fail");
        co_return;
    }
    markDone(unBlockPlayerButton, unBlockFriendText, "UNBLOCKED");
}
