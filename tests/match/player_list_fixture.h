#pragma once
// The real match scene in Live mode with its player list, over the backend fakes: the session manager's
// scripted runner is the match's runner, the local player is "me" (player 1), and the other players
// join through the runner as they would through the relay.
#include <string>
#include <vector>

#include "account/fire.h"
#include "match/player_list.h"
#include "platform/ui.h"
#include "scenes/match_extras.h"
#include "session/session_fixture.h"

namespace player_list_test {

inline vt::GameObject* at(const std::string& path) { return vt::engine().findIncludingInactive(path); }

inline vt::GameObject* row(const std::string& uid) { return at(scenes::playerRowPath(uid)); }
inline FriendInGameManager& rowManager(const std::string& uid) { return *row(uid)->getComponent<FriendInGameManager>(); }

// A part of a player's row ("Button_addFriend", "NameText", ...).
inline vt::GameObject* rowPart(const std::string& uid, const std::string& part) { return at(scenes::playerRowPath(uid) + "/" + part); }

inline std::string textOf(vt::GameObject* object) {
    const vt::Text* text = object ? object->getComponentInChildren<vt::Text>(true) : nullptr;
    return text ? text->text : "<missing>";
}

inline std::string labelOf(const std::string& uid, const std::string& button) { return textOf(rowPart(uid, button)); }

inline vt::Button* buttonOf(const std::string& uid, const std::string& button) {
    vt::GameObject* object = rowPart(uid, button);
    return object ? object->getComponent<vt::Button>() : nullptr;
}

// As a tap: only an active, interactable button reacts.
inline bool press(vt::GameObject* object) {
    vt::Button* button = object ? object->getComponent<vt::Button>() : nullptr;
    if (!button || !button->interactable || !object->activeInHierarchy()) return false;
    button->click();
    return true;
}

inline PlayerListManager& playerList() { return *at(scenes::SOCIAL_PANEL)->getComponent<PlayerListManager>(); }

// The uids of the rows in the list, top to bottom.
inline std::vector<std::string> rowUids() {
    std::vector<std::string> uids;
    vt::Transform& rows = at(scenes::SOCIAL_ROWS)->transform();
    for (int i = 0; i < rows.childCount(); ++i) {
        const vt::GameObject& row = rows.child(i)->gameObject();
        if (!row.isDestroyed()) uids.push_back(row.name().substr(std::string("Player_").size()));
    }
    return uids;
}

}  // namespace player_list_test

class PlayerListFixture : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        signIn("me");
        User::loggedIn().userid = "me";
        GlobleDeclaration::vorlMode = VorlMode::Live;
        MenuNet::VorlMode = static_cast<int>(VorlMode::Live);
        makeSession();
        runner_ = current();
        ASSERT_NE(runner_, nullptr);
        runner_->connected = false;  // the match then leaves its world empty
        runner_->session = vt::SessionInfo{};
        runner_->session->name = "Live-1";
        runner_->session->playerCount = 1;
        runner_->players = {{1, "me"}};
        MainManager::ActiveRunner = runners_.back();
        profile("me", {});
        makeLocalization();
        loadMatch();
        vt::engine().runFrames(2);
    }

    // A public profile in the store, with empty lists unless given.
    void profile(const std::string& uid, vt::Json data) {
        if (!data.contains("friends")) data["friends"] = vt::Json::array();
        if (!data.contains("blocks")) data["blocks"] = vt::Json::array();
        docs_->documents[Fire::publicDocument(uid)] = vt::DocumentSnapshot{true, 1, std::move(data)};
    }
    vt::Json own() const { return docs_->documents.at(Fire::publicDocument("me")).data; }
    void join(vt::PlayerRef player, const std::string& uid, const std::string& name = "") {
        if (!name.empty()) profile(uid, {{"displayName", name}});
        runner_->injectPlayerJoined(player, uid);
    }
    // The session as given, without any join event.
    void setPlayers(const std::vector<std::string>& others) {
        runner_->players = {{1, "me"}};
        for (size_t i = 0; i < others.size(); ++i) runner_->players[static_cast<vt::PlayerRef>(i + 2)] = others[i];
        runner_->session->playerCount = static_cast<int>(runner_->players.size());
    }

    void toggle() { ASSERT_TRUE(player_list_test::press(player_list_test::at(scenes::SOCIAL_BUTTON))); }
    bool isOpen() const { return player_list_test::at(scenes::SOCIAL_PANEL)->activeSelf(); }
    void open() {
        if (!isOpen()) toggle();
        settle();
    }
    void close() {
        if (isOpen()) toggle();
    }
    // Frames until the refresh and the rows' routines are over and the old rows are gone.
    void settle() {
        runUntil([] { return !player_list_test::playerList().isRefreshing; }, 120);
        vt::engine().runFrames(4);
    }
    // Game time in steps of a quarter second.
    void advance(float seconds) {
        for (float t = 0.0f; t < seconds; t += 0.25f) vt::engine().runFrame(0.25f);
    }
    int refreshes() const {
        int n = 0;
        for (const auto& line : logLines_) n += line.find("Started UpdateSocialMenu") != std::string::npos;
        return n;
    }
    std::vector<std::pair<std::string, std::vector<vt::FieldOp>>> ownWrites() const {
        std::vector<std::pair<std::string, std::vector<vt::FieldOp>>> out;
        for (const auto& w : docs_->writes)
            if (w.first == Fire::publicDocument("me")) out.push_back(w);
        return out;
    }

    ScriptedRunner* runner_ = nullptr;
};
