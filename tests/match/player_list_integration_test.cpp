// The player list against a real backend on loopback (fresh SQLite file, the game's own client): a block
// goes through the server's operation and takes each player out of the other's friends, and the blocked
// player's add then reads "BLOCKED YOU" from the server's view of the other profile.
#include "fakes/fake_network_runner.h"
#include "match/match_fixture.h"
#include "match/player_list_fixture.h"
#include "backend_client/connected_game.h"

namespace {

using namespace player_list_test;
using vt::backend::test::Json;
using vt::backend::test::Server;
using vt::backend::test::TempDir;
using vt::backend::test::runReal;

// What a sign-up leaves behind: uid names the profile document, token authorises direct requests,
// and email signs the game itself in.
struct Account {
    std::string uid, token, email;
};

// The server is reached in two ways: accounts and checks go through direct clients, while the
// actions under test go through the game's own connection. A wrong write by the game therefore
// can't be hidden by the game's own view of the data.
class PlayerListAgainstServer : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        server_ = std::make_unique<Server>();
        vt::backend::test::connectGame(*server_, data_.path);
        Fire::auth = nullptr;
        Fire::database = nullptr;
        GlobleDeclaration::vorlMode = VorlMode::Live;
        runner_ = std::make_shared<vt::FakeNetworkRunner>();
        runner_->session = vt::SessionInfo{};
        // Counts the local player and one other, the same pair that playAs puts into players
        // before it opens the list.
        runner_->session->playerCount = 2;
        MainManager::ActiveRunner = runner_;
        makeLocalization();
        loadMatch();
        vt::engine().runFrames(2);
    }
    void TearDown() override {
        // The server goes last: the game is disconnected, the scene is torn down and queued
        // main-thread work is drained while it still exists.
        vt::backend::disconnect();
        GameFixture::TearDown();
        vt::MainThread::drain();
        server_.reset();
    }


    // Creates the account, then writes displayName into its public document with the token just
    // returned. That name is what the other player's row shows later.
    Account signUp(const std::string& email, const std::string& name) {
        auto client = server_->client();
        const auto up = client.post("/v1/auth/signup", {{"email", email}, {"password", "password1"}});
        EXPECT_EQ(up.status, 200) << up.body.dump();
        Account account{up.body["uid"], up.body["idToken"], email};
        EXPECT_EQ(client.update(vt::backend::test::publicDoc(account.uid), Json::array({{{"op", "set"}, {"field", "displayName"}, {"value", name}}}),
                                account.token)
                      .status,
                  200);
        return account;
    }
    // Changes only the list of who, with that player's own token, so a mutual friendship takes two
    // calls.
    void befriend(const Account& who, const Account& friendAccount) {
        const auto answer = server_->client().update(vt::backend::test::publicDoc(who.uid),
                                                     Json::array({{{"op", "union"}, {"field", "friends"}, {"value", {friendAccount.uid}}}}),
                                                     who.token);
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
    }
    Json serverProfile(const Account& account) {
        const auto answer = server_->client().read(vt::backend::test::publicDoc(account.uid), account.token);
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        return answer.body["data"];
    }

    // The game signed in as `me`, in a session with `other`, its player list open and built.
    void playAs(const Account& me, const Account& other) {
        // One game process plays both accounts in turn, so the previous player is signed out
        // first.
        vt::auth()->signOut();
        const auto in = vt::auth()->signInWithEmail(me.email, "password1");
        ASSERT_TRUE(runReal([&] { return in.isCompleted(); }));
        ASSERT_TRUE(in.isCompletedSuccessfully()) << in.error();
        // The game's record keeps its own user id beside the signed-in user, and both must name
        // the same player.
        User::loggedIn().userid = me.uid;
        runner_->players = {{1, me.uid}, {2, other.uid}};
        vt::GameObject* panel = at(scenes::SOCIAL_PANEL);
        // A panel left open by the previous player is closed first. Otherwise the next press would
        // close it instead of opening it and starting a refresh.
        if (panel->activeSelf()) press(at(scenes::SOCIAL_BUTTON));
        ASSERT_TRUE(press(at(scenes::SOCIAL_BUTTON)));
        // The profiles come from a live server, so this waits for a condition and not for a fixed
        // number of frames.
        ASSERT_TRUE(runReal([] { return !playerList().isRefreshing; }));
        vt::engine().runFrames(2);
        ASSERT_NE(row(other.uid), nullptr);
    }

    TempDir data_;
    std::unique_ptr<Server> server_;
    std::shared_ptr<vt::FakeNetworkRunner> runner_;
};

TEST_F(PlayerListAgainstServer, BlockTakesEachOutOfTheOthersFriendsAndTheBlockedPlayersAddShowsBlockedYou) {
    const Account ann = signUp("ann@example.com", "Ann");
    const Account bea = signUp("bea@example.com", "Breeze");
    befriend(ann, bea);
    befriend(bea, ann);

    playAs(ann, bea);
    EXPECT_EQ(labelOf(bea.uid, "NameText"), "Breeze");
    EXPECT_EQ(labelOf(bea.uid, "Button_addFriend"), "ALREADY FRIENDS");
    ASSERT_TRUE(press(rowPart(bea.uid, "Button_block")));
    ASSERT_TRUE(runReal([&] { return labelOf(bea.uid, "Button_block") == "BLOCKED"; }));
    EXPECT_EQ(labelOf(bea.uid, "Button_addFriend"), "BLOCKED");
    EXPECT_EQ(serverProfile(ann)["blocks"], Json::array({bea.uid}));
    EXPECT_EQ(serverProfile(ann)["friends"], Json::array());
    // Ann's single press also changed Bea's document, which the game never wrote directly.
    EXPECT_EQ(serverProfile(bea)["friends"], Json::array()) << "the blocked player no longer lists the blocker";

    playAs(bea, ann);
    EXPECT_EQ(labelOf(ann.uid, "NameText"), "Ann");
    // Bea's own lists no longer name Ann, so the row starts as an ordinary one; the block shows
    // only once the press looks at Ann's profile.
    EXPECT_EQ(labelOf(ann.uid, "Button_addFriend"), "ADD FRIEND");
    ASSERT_TRUE(press(rowPart(ann.uid, "Button_addFriend")));
    // Waits for any change of the label, so a wrong answer fails on the next line with its text
    // instead of running out the wait.
    ASSERT_TRUE(runReal([&] { return labelOf(ann.uid, "Button_addFriend") != "ADD FRIEND"; }));
    EXPECT_EQ(labelOf(ann.uid, "Button_addFriend"), "BLOCKED YOU");
    // Being blocked does not take away Bea's own right to block Ann.
    EXPECT_TRUE(buttonOf(ann.uid, "Button_block")->interactable);
    EXPECT_EQ(serverProfile(bea)["friends"], Json::array()) << "nothing is written";
}

}  // namespace
