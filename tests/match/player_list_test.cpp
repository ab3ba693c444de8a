// The in-match player list in the real match scene over the backend fakes: which players get a row, the
// cool-down on joins and leaves, the add-friend checks in their order, blocking through the server's
// operation, mute and unmute, and the HUD button of the online modes.
#include "match/player_list_fixture.h"
#include "storm/vorl_update.h"

namespace {

using namespace player_list_test;
using vt::Json;

class PlayerListTest : public PlayerListFixture {};

const vt::Color GREY{0.5f, 0.5f, 0.5f, 1.0f};
const vt::Color GREEN{0.0f, 1.0f, 0.0f, 1.0f};

// Reads the button's own image without a null check, so the player's row must be in the list.
vt::Color colourOf(const std::string& uid, const std::string& button) {
    return rowPart(uid, button)->getComponent<vt::Image>()->color;
}

TEST(ExtractIdSetTest, KeepsTheListsTextElementsOnly) {
    const auto snapshot = [](Json data) { return vt::DocumentSnapshot{true, 1, std::move(data)}; };
    // The empty string and the null are dropped, the second "a" merges into the set, and the
    // number 7 is kept as the text "7".
    const vt::DocumentSnapshot mixed = snapshot({{"friends", {"a", "", nullptr, "b", "a", 7}}});
    EXPECT_EQ(ExtractIdSet(&mixed, "friends"), (std::set<std::string>{"a", "b", "7"}));
    // A field holding a plain string counts as no list, just like a missing field or a null
    // snapshot.
    const vt::DocumentSnapshot notAList = snapshot({{"friends", "a"}});
    EXPECT_TRUE(ExtractIdSet(&notAList, "friends").empty());
    EXPECT_TRUE(ExtractIdSet(&mixed, "blocks").empty());
    EXPECT_TRUE(ExtractIdSet(nullptr, "friends").empty());
}

TEST_F(PlayerListTest, EachOtherWellFormedPlayerGetsOneRowInTheRunnersOrder) {
    // Only p2 and p3 get profiles, and each name contains its uid, so a row that shows another
    // player's name is noticed.
    for (const char* uid : {"p2", "p3"}) profile(uid, {{"displayName", std::string("Name-") + uid}});
    const struct {
        const char* name;
        std::vector<std::string> others;
        std::vector<std::string> rows;
    } cases[] = {
        {"alone", {}, {}},
        {"one other player", {"p2"}, {"p2"}},
        {"the same id twice", {"p2", "p2"}, {"p2"}},
        {"the own id on another player", {"me"}, {}},
        {"an id that is no user id", {"../p2", "p3"}, {"p3"}},
        {"a player without an id", {"", "p3"}, {"p3"}},
        {"the runner's order", {"p3", "p2"}, {"p3", "p2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel is closed before the players change, because setPlayers raises no join event
        // and only the next opening rebuilds the rows. On the first pass it is already shut and
        // close does nothing.
        close();
        setPlayers(c.others);
        open();
        EXPECT_EQ(rowUids(), c.rows);
        for (const auto& uid : c.rows) EXPECT_EQ(labelOf(uid, "NameText"), "Name-" + uid);
    }
    // Comes from the first case, where the session holds the local player alone.
    EXPECT_TRUE(logged("Only one player in game, skipping social menu update"));
    // The rows stack from the top of the list.
    const auto top = [](const char* uid) { return row(uid)->getComponent<vt::RectTransform>()->anchoredPosition.y; };
    // The last case leaves p3 above p2: the first row sits at 0 and lower rows have smaller y
    // values.
    EXPECT_EQ(top("p3"), 0.0f);
    EXPECT_LT(top("p2"), top("p3"));
}

TEST_F(PlayerListTest, RowsShowTheOwnListsAndAFailedReadCostsOnlyThatRow) {
    // One player for each state: p2 is a friend, p3 is blocked, p4 is neither, and p5 has a
    // profile that can't be read.
    profile("me", {{"friends", {"p2"}}, {"blocks", {"p3"}}});
    join(2, "p2", "Breeze");
    join(3, "p3", "Gust");
    join(4, "p4", "Squall");
    join(5, "p5", "Lost");
    docs_->failPaths[Fire::publicDocument("p5")] = "unavailable";
    open();
    EXPECT_EQ(rowUids(), (std::vector<std::string>{"p2", "p3", "p4"}));
    EXPECT_TRUE(logged("Bad Connection getting displayName for uID p5 Try again later."));
    EXPECT_EQ(labelOf("p2", "Button_addFriend"), "ALREADY FRIENDS");
    EXPECT_FALSE(buttonOf("p2", "Button_addFriend")->interactable);
    EXPECT_TRUE(buttonOf("p2", "Button_block")->interactable);
    // A block closes the add button too, and its label takes the place of the normal one.
    EXPECT_EQ(labelOf("p3", "Button_addFriend"), "BLOCKED");
    EXPECT_EQ(labelOf("p3", "Button_block"), "BLOCKED");
    EXPECT_FALSE(buttonOf("p3", "Button_block")->interactable);
    EXPECT_EQ(colourOf("p3", "Button_block"), GREY);
    EXPECT_EQ(labelOf("p4", "Button_addFriend"), "ADD FRIEND");
    EXPECT_TRUE(buttonOf("p4", "Button_addFriend")->interactable);

    // Without the own profile every row can still be added and blocked.
    close();
    // With the own lists unreadable the rows fall back to empty ones: p2 loses ALREADY FRIENDS and
    // p3 its BLOCKED. p5 still fails, so three rows remain.
    docs_->failPaths[Fire::publicDocument("me")] = "unavailable";
    open();
    for (const char* uid : {"p2", "p3", "p4"}) {
        EXPECT_EQ(labelOf(uid, "Button_addFriend"), "ADD FRIEND") << uid;
        EXPECT_TRUE(buttonOf(uid, "Button_block")->interactable) << uid;
    }
}

// Events are ignored for a while after a refresh, but a refresh always reads the whole session. A
// dropped join is therefore made up for by the next refresh, not lost.
TEST_F(PlayerListTest, JoinsAndLeavesInsideTheCooldownAreDropped) {
    join(2, "p2", "Breeze");
    open();
    ASSERT_EQ(rowUids(), std::vector<std::string>{"p2"});
    // Eight frames of a quarter second, well inside the cool-down that began with the opening.
    advance(2.0f);
    join(3, "p3", "Gust");
    settle();
    EXPECT_EQ(rowUids(), std::vector<std::string>{"p2"}) << "a join 2 s after the refresh is dropped";
    // Counts the start message in the log, which shows that the join began no second refresh, not
    // merely that the rows look the same.
    EXPECT_EQ(refreshes(), 1);

    // With the 2 s before, over 11 s have passed since the refresh. The join of p4 now starts one,
    // and it brings in p3 as well.
    advance(9.0f);
    join(4, "p4", "Squall");
    settle();
    EXPECT_EQ(rowUids(), (std::vector<std::string>{"p2", "p3", "p4"})) << "a join after the cool-down refreshes";

    // Leaves that keep two or more players raise nothing; the last other player's leave empties the list.
    advance(11.0f);
    // Four players are in the session; these two leaves bring it to three and then to two, and
    // neither one refreshes the list.
    runner_->injectPlayerLeft(3);
    runner_->injectPlayerLeft(4);
    settle();
    // The rows of p3 and p4 stay although both players are gone.
    EXPECT_EQ(rowUids().size(), 3u);
    // Now the local player is alone, which clears the list even though no new row has to be built.
    runner_->injectPlayerLeft(2);
    settle();
    EXPECT_TRUE(rowUids().empty());

    // Opening the panel refreshes at once, cool-down or not.
    join(5, "p5", "Drizzle");
    settle();
    EXPECT_TRUE(rowUids().empty()) << "the join came inside the cool-down of the leave";
    // The panel is already open, so it must be closed first; only an opening gets past the
    // cool-down.
    close();
    open();
    EXPECT_EQ(rowUids(), std::vector<std::string>{"p5"});
}

TEST_F(PlayerListTest, ClosingDuringARefreshEndsItAndTheNextOpeningRefreshes) {
    join(2, "p2", "Breeze");
    // The store holds back its answers, so open() runs out its wait of 120 frames with the refresh
    // still going.
    docs_->holdAll = true;
    open();
    EXPECT_TRUE(playerList().isRefreshing);
    close();
    EXPECT_FALSE(playerList().isRefreshing);
    docs_->holdAll = false;
    // The held answers arrive while the panel is closed. They must not add rows, or the next
    // opening would show p2 twice.
    docs_->release();
    open();
    EXPECT_EQ(refreshes(), 2);
    EXPECT_EQ(rowUids(), std::vector<std::string>{"p2"});
}

TEST_F(PlayerListTest, AddFriendChecksInTheirOrderAndWritesOnlyWhenAllPass) {
    // The first two cases give two reasons at once, and the label tells which check comes first:
    // the own lists win over the other player's block. In the fifth case their block wins over
    // their friends list. An unreadable profile on either side stops the add and leaves the button
    // usable.
    const struct {
        const char* name;
        Json ownLists, theirLists;
        const char* failing;  // the document whose reads fail
        const char* label;
        // State after the press: usable is the add button, the next two are the row's flags, and
        // written means that a write to the own document was attempted, even if it failed.
        bool usable, friendAfter, blockedAfter, written;
    } cases[] = {
        {"blocked by me and by them", {{"blocks", {"p2"}}}, {{"blocks", {"me"}}}, "", "BLOCKED", false, false, true, false},
        {"already my friend, blocked by them", {{"friends", {"p2"}}}, {{"blocks", {"me"}}}, "", "ALREADY FRIENDS", false, true, false, false},
        {"own profile unreadable", Json::object(), Json::object(), "me", "ADD FRIEND", true, false, false, false},
        {"their profile unreadable", Json::object(), Json::object(), "p2", "ADD FRIEND", true, false, false, false},
        {"they blocked me and list me", Json::object(), {{"blocks", {"me"}}, {"friends", {"me"}}}, "", "BLOCKED YOU", false, false, false, false},
        {"they list me", Json::object(), {{"friends", {"me"}}}, "", "ALREADY FRIENDS", false, true, false, false},
        {"the write fails", Json::object(), Json::object(), "", "ADD FRIEND", true, false, false, true},
        {"all checks pass", Json::object(), Json::object(), "", "ADDED", false, true, false, true},
    };
    join(2, "p2", "Breeze");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The row is built from neutral profiles and the documents are changed behind it
        // afterwards. The expected label can then only come from reads made by the press, not from
        // what the list already knew.
        profile("me", {});
        profile("p2", {{"displayName", "Breeze"}});
        close();
        open();
        ASSERT_EQ(labelOf("p2", "Button_addFriend"), "ADD FRIEND");
        // What changed since the list was built.
        profile("me", c.ownLists);
        Json theirs = c.theirLists;
        theirs["displayName"] = "Breeze";
        profile("p2", theirs);
        // With the document gone the checks still pass, as an attempted write is expected here,
        // but the update has nothing to change. Failing the reads instead would stop the add
        // before any write.
        if (std::string(c.name) == "the write fails") docs_->documents.erase(Fire::publicDocument("me"));
        if (*c.failing) docs_->failPaths[Fire::publicDocument(c.failing)] = "unavailable";
        // profile() puts documents into the store directly, and clearing the record here leaves
        // only the writes of the press to be counted.
        docs_->writes.clear();
        ASSERT_TRUE(press(rowPart("p2", "Button_addFriend")));
        settle();
        // Cleared only after the press has settled, so that the next case can build its list from
        // readable profiles.
        docs_->failPaths.clear();

        EXPECT_EQ(labelOf("p2", "Button_addFriend"), c.label);
        EXPECT_EQ(buttonOf("p2", "Button_addFriend")->interactable, c.usable);
        EXPECT_EQ(rowManager("p2").isAlreadyFriend, c.friendAfter);
        EXPECT_EQ(rowManager("p2").isBlockedByMe, c.blockedAfter);
        EXPECT_EQ(buttonOf("p2", "Button_block")->interactable, !c.blockedAfter) << "only a block of mine closes the block button";
        EXPECT_EQ(ownWrites().size(), c.written ? 1u : 0u);
        EXPECT_EQ(docs_->writes.size(), ownWrites().size()) << "nothing else is written";
    }
    // Holds for the last case only, the one in which all checks pass and the write succeeds.
    EXPECT_EQ(own()["friends"], Json::array({"p2"}));
    EXPECT_EQ(colourOf("p2", "Button_addFriend"), GREEN);
}

TEST_F(PlayerListTest, BlockIsTheServersOperationAndAFailureLeavesTheRowAsItWas) {
    profile("me", {{"friends", {"p2"}}});
    join(2, "p2", "Breeze");
    open();
    // The failure is scripted in the moderation fake, since the block goes there and not through
    // the document store.
    moderation_->script.failOps["blockPlayer"] = "unavailable";
    ASSERT_TRUE(press(rowPart("p2", "Button_block")));
    settle();
    EXPECT_TRUE(logged("Block Player p2 failed at add block step"));
    EXPECT_EQ(labelOf("p2", "Button_block"), "BLOCK");
    EXPECT_TRUE(buttonOf("p2", "Button_block")->interactable) << "usable for another try";

    moderation_->script.failOps.clear();
    ASSERT_TRUE(press(rowPart("p2", "Button_block")));
    settle();
    EXPECT_EQ(moderation_->blocked, std::vector<std::string>{"p2"});
    EXPECT_TRUE(logged("Block Player p2 success at add block step"));
    EXPECT_TRUE(docs_->writes.empty()) << "the game writes neither document itself";
    EXPECT_EQ(labelOf("p2", "Button_block"), "BLOCKED");
    EXPECT_EQ(labelOf("p2", "Button_addFriend"), "BLOCKED");
    EXPECT_FALSE(buttonOf("p2", "Button_block")->interactable);
    EXPECT_FALSE(buttonOf("p2", "Button_addFriend")->interactable);
    EXPECT_TRUE(rowManager("p2").isBlockedByMe);
    // The row drops its friend flag along with the block, although p2 was a friend when the list
    // was built.
    EXPECT_FALSE(rowManager("p2").isAlreadyFriend);
}

TEST_F(PlayerListTest, WithoutASignedInPlayerTheListStaysEmptyAndItsButtonsDoNothing) {
    join(2, "p2", "Breeze");
    open();
    ASSERT_EQ(rowUids(), std::vector<std::string>{"p2"});
    // The sign-in ends while the rows are on screen. The presses below still succeed, because
    // press() reports only that a usable button was clicked.
    auth_->user.reset();
    for (const char* button : {"Button_addFriend", "Button_block"}) ASSERT_TRUE(press(rowPart("p2", button)));
    settle();
    EXPECT_TRUE(moderation_->script.calls.empty());
    EXPECT_TRUE(docs_->writes.empty());
    EXPECT_EQ(labelOf("p2", "Button_addFriend"), "ADD FRIEND");
    close();
    open();
    // Reopening without a user also removes the rows built earlier, and no refresh is left
    // hanging.
    EXPECT_TRUE(rowUids().empty());
    EXPECT_FALSE(playerList().isRefreshing);
}

TEST_F(PlayerListTest, MuteAndUnmuteSwapTheButtonsOnlyWithALocalStorm) {
    join(2, "p2", "Breeze");
    open();
    ASSERT_TRUE(press(rowPart("p2", "Button_mute")));
    EXPECT_TRUE(rowPart("p2", "Button_mute")->activeSelf()) << "no local storm: nothing happens";
    EXPECT_FALSE(rowPart("p2", "Button_unmute")->activeSelf());

    VorlUpdate* storm = nullptr;
    vt::engine().build([&] { storm = &vt::engine().createObject("mine").addComponent<VorlUpdate>(); });
    // mineVorl is how the match knows the local storm; until it is set, a mute has nowhere to be
    // stored.
    MainManager::ofMainCamera()->mineVorl = &storm->gameObject();
    close();
    open();  // the rows find the storm when they are made
    // The second round shows that unmuting restores the first state completely: muting again
    // stores p2 once, not twice.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(press(rowPart("p2", "Button_mute")));
        EXPECT_EQ(storm->mutedPlayers, std::vector<std::string>{"p2"});
        EXPECT_FALSE(rowPart("p2", "Button_mute")->activeSelf());
        EXPECT_TRUE(rowPart("p2", "Button_unmute")->activeSelf());
        ASSERT_TRUE(press(rowPart("p2", "Button_unmute")));
        EXPECT_TRUE(storm->mutedPlayers.empty());
        EXPECT_TRUE(rowPart("p2", "Button_mute")->activeSelf());
        EXPECT_FALSE(rowPart("p2", "Button_unmute")->activeSelf());
    }
    EXPECT_TRUE(logged("Muting Player p2 success "));
    EXPECT_TRUE(logged("Unmuting Player p2 success "));
}

TEST_F(PlayerListTest, TheHudButtonShowsInOnlineModesAndOpensAndClosesTheList) {
    const struct {
        VorlMode mode;
        bool shown;
    } cases[] = {{VorlMode::Live, true},     {VorlMode::Party, true}, {VorlMode::Survivor, true},
                 {VorlMode::Offline, false}, {VorlMode::Solo, false}, {VorlMode::None, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // The mode is set before the scene loads, and a fresh scene is loaded for each one, so no
        // button state carries over from the mode before.
        GlobleDeclaration::vorlMode = c.mode;
        loadMatch();
        vt::engine().runFrames(1);
        EXPECT_EQ(at(scenes::SOCIAL_BUTTON)->activeInHierarchy(), c.shown);
        EXPECT_FALSE(isOpen());
        // toggle() asserts that the press succeeds, which a hidden button would fail.
        if (!c.shown) continue;
        toggle();
        EXPECT_TRUE(isOpen());
        toggle();
        EXPECT_FALSE(isOpen());
    }
}

}  // namespace
