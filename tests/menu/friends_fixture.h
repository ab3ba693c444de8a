#pragma once
// The title scene with a signed-in player whose public profile lists friends and blocked players, over
// the in-memory document store.
#include <chrono>
#include <string>
#include <vector>

#include "menu/friend_manager_main_menu.h"
#include "menu/menu_fixture.h"
#include "scenes/social_panel.h"

// A presence map as the session manager writes it, stamped ageMs before now.
inline vt::Json friendPresence(const std::string& session, bool open, vt::Json mode, int64_t ageMs) {
    using namespace std::chrono;
    const int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return {{"sessionName", session}, {"vorlMode", std::move(mode)}, {"isOpen", open}, {"timestamp", {{"$ts", now - ageMs}}}};
}

class FriendsFixture : public MenuFixture {
protected:
    static constexpr const char* ME = "me01";

    void profile(const std::string& uid, vt::Json data) {
        docs_->documents[Fire::publicDocument(uid)] = vt::DocumentSnapshot{true, 1, std::move(data)};
    }
    // A listed player with a name and, when given, a presence.
    void player(const std::string& uid, const std::string& name, vt::Json presenceMap = nullptr) {
        vt::Json data{{"displayName", name}};
        if (!presenceMap.is_null()) data["presence"] = std::move(presenceMap);
        profile(uid, std::move(data));
    }
    // Signs in as ME with these lists, opens the title scene (the lists load at its start) and then the
    // social panel with its button (which loads them again).
    FriendManagerMainMenu& openTitle(vt::Json friendIds, vt::Json blockIds = vt::Json::array()) {
        profile(ME, {{"displayName", "Me"}, {"friends", std::move(friendIds)}, {"blocks", std::move(blockIds)}});
        signIn(ME);
        User::loggedIn().userid = ME;
        loadTitle();
        vt::engine().runFrames(40);
        at(scenes::SOCIAL_BUTTON)->getComponent<vt::Button>()->click();
        vt::engine().runFrames(40);
        return *manager();
    }
    static FriendManagerMainMenu* manager() {
        vt::GameObject* o = at(scenes::SOCIAL_PANEL);
        return o ? o->getComponent<FriendManagerMainMenu>() : nullptr;
    }
    static std::vector<std::string> rowNames(const char* content) {
        std::vector<std::string> names;
        vt::Transform& t = at(content)->transform();
        for (int i = 0; i < t.childCount(); ++i)
            if (!t.child(i)->gameObject().isDestroyed()) names.push_back(t.child(i)->gameObject().name());
        return names;
    }
    static FriendObjMMFunctions* friendRow(const std::string& uid) {
        vt::GameObject* o = at(scenes::friendRowPath(uid));
        return o ? o->getComponent<FriendObjMMFunctions>() : nullptr;
    }
    static std::string textAt(const std::string& path) {
        vt::GameObject* o = at(path);
        auto* t = o ? o->getComponent<vt::Text>() : nullptr;
        return t ? t->text : "<none>";
    }
    static vt::Button* buttonAt(const std::string& path) {
        vt::GameObject* o = at(path);
        return o ? o->getComponent<vt::Button>() : nullptr;
    }
    int timesLogged(const std::string& part) const {
        int n = 0;
        for (const auto& line : logLines_) n += line.find(part) != std::string::npos;
        return n;
    }
};
