// The social panel against a real backend on loopback (fresh SQLite file, the real client): player B writes
// its own presence, and player A, who lists B as a friend and C as blocked, sees B online through the
// server's read projection, then removes B and unblocks C on the server.
#include "menu/friends_fixture.h"
#include "backend_client/connected_game.h"

namespace {

using vt::Json;
using vt::backend::test::Server;
using vt::backend::test::TempDir;
using vt::backend::test::runReal;

// Each test gets its own server and temporary data directory. Replies arrive over a connection and
// not after a known number of frames, so the test waits on conditions through runReal.
class FriendsAgainstServer : public FriendsFixture {
protected:
    void SetUp() override {
        FriendsFixture::SetUp();
        server = std::make_unique<Server>();
        vt::backend::test::connectGame(*server, data.path);
    }
    // The order matters: the game disconnects first, work still queued for the main thread is
    // drained after the base tear-down, and the server goes last, so nothing drained can outlive
    // it.
    void TearDown() override {
        vt::backend::disconnect();
        FriendsFixture::TearDown();
        vt::MainThread::drain();
        server.reset();
    }
    template <class T>
    static T awaited(const vt::Task<T>& task) {
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns T. After a failed wait the code therefore still goes on to
        // result().
        EXPECT_TRUE(runReal([&] { return task.isCompleted(); }));
        EXPECT_TRUE(task.isCompletedSuccessfully()) << task.error();
        return task.result();
    }
    // Another player, signed in on its own connection: its uid and token.
    std::pair<std::string, std::string> otherPlayer(const std::string& name) {
        auto client = server->client();
        const Json account = client.anonymous();
        const std::string uid = account["uid"], token = account["idToken"];
        // The player writes its own public document with its own token, which is also how B's
        // presence is written below.
        EXPECT_EQ(client.update(Fire::publicDocument(uid), Json::array({{{"op", "set"}, {"field", "displayName"}, {"value", name}}}), token).status, 200);
        return {uid, token};
    }

    std::unique_ptr<Server> server;
    TempDir data;
};

TEST_F(FriendsAgainstServer, AFriendsOwnPresenceShowsAnOnlineRowAndRemoveAndUnblockReachTheServer) {
    const auto [b, bToken] = otherPlayer("Breeze");
    const auto [c, cToken] = otherPlayer("Cinder");
    auto client = server->client();
    // The server fills in the time, so the stamp is fresh when A reads it, whatever the test
    // machine's clock did before.
    const Json presence{{"sessionName", "Live-7"}, {"vorlMode", 1}, {"isOpen", true}, {"timestamp", {{"$serverTime", true}}}};
    ASSERT_EQ(client.update(Fire::publicDocument(b), Json::array({{{"op", "set"}, {"field", "presence"}, {"value", presence}}}), bToken).status, 200);

    const vt::AuthUser a = awaited(vt::auth()->signInAnonymously());
    const std::string own = Fire::publicDocument(a.uid);
    awaited(vt::docs()->update(own, {vt::FieldOp::arrayUnion("friends", Json::array({b})), vt::FieldOp::arrayUnion("blocks", Json::array({c}))}));
    // The title scene reads the lists as it loads, so both additions must have reached the server
    // first.
    awaited(vt::docs()->waitForPendingWrites());
    User::loggedIn().userid = a.uid;

    loadTitle();
    at(scenes::SOCIAL_BUTTON)->getComponent<vt::Button>()->click();
    const std::string row = scenes::friendRowPath(b);
    ASSERT_TRUE(runReal([&] { return textAt(row + "/Text_status") == "ONLINE"; })) << textAt(row + "/Text_status");
    // The label ends with the last four characters of the id: an id ending in 7f3a gives "Breeze
    // (7f3a)".
    EXPECT_EQ(textAt(row + "/NameText"), "Breeze (" + b.substr(b.size() - 4) + ")");
    EXPECT_TRUE(buttonAt(row + "/Button_join")->interactable);
    EXPECT_EQ(friendRow(b)->friendSessionName, "Live-7");
    EXPECT_EQ(friendRow(b)->friendVorlMode, 1);
    // B is A's one friend and is online; C is blocked and adds nothing to the count.
    EXPECT_EQ(textAt(std::string(scenes::SOCIAL_BADGE) + "/Text"), "1");
    EXPECT_EQ(textAt(scenes::blockedRowPath(c) + "/NameText"), "Cinder");

    buttonAt(row + "/Button_remove")->click();
    buttonAt(scenes::blockedRowPath(c) + "/Button_unblock")->click();
    ASSERT_TRUE(runReal([&] { return textAt(row + "/Button_remove/Text") == "REMOVED"; }));
    ASSERT_TRUE(runReal([&] { return textAt(scenes::blockedRowPath(c) + "/Button_unblock/Text") == "UNBLOCKED"; }));
    awaited(vt::docs()->waitForPendingWrites());
    const std::string aToken = awaited(vt::auth()->getIdToken());
    // This client is separate from the game's own, so the read shows what the server stores and
    // not what the game holds locally.
    const auto stored = client.read(own, aToken);
    ASSERT_EQ(stored.status, 200) << stored.body.dump();
    EXPECT_EQ(stored.body["data"]["friends"], Json::array());
    EXPECT_EQ(stored.body["data"]["blocks"], Json::array());
}

}  // namespace
