// The social panel: which listed ids get rows, when a friend counts as online and joinable, the order and
// the badge after a presence check, the periodic refresh, remove and unblock, join, and a change of account.
#include <climits>

#include "menu/friends_fixture.h"
#include "scenes/title_shop.h"

namespace {

using vt::Json;

constexpr int64_t HOUR_MS = 3600 * 1000;

// Builds an existing document around one presence value. A discarded value means the field is left
// out altogether, while nullptr stores a field that holds null, so the two cases stay distinct.
vt::DocumentSnapshot withPresence(Json presenceValue) {
    vt::DocumentSnapshot doc{true, 1, {{"displayName", "Gale"}}};
    if (!presenceValue.is_discarded()) doc.data["presence"] = std::move(presenceValue);
    return doc;
}

TEST(FriendPresence, OnlineNeedsASessionNameAndATimestampAtMostTwoHoursOld) {
    // The clock is passed in, which makes the limit exact to the millisecond: two hours are
    // 7,200,000 ms, so a stamp of 1,799,992,800,000 is still fresh and one of 1,799,992,799,999 is
    // stale.
    const int64_t now = 1'800'000'000'000;
    const Json stamp2h{{"$ts", now - 2 * HOUR_MS}};
    const Json stampOver{{"$ts", now - 2 * HOUR_MS - 1}};
    // A case is joinable only when it is online and isOpen is the boolean true. A readError is
    // expected just for a presence of the wrong type; an absent or null presence is an ordinary
    // offline friend.
    const struct {
        const char* name;
        vt::DocumentSnapshot doc;
        bool online;
        bool joinable;
        bool readError;
    } cases[] = {
        {"exactly two hours old is fresh", withPresence({{"sessionName", "Live-1"}, {"isOpen", true}, {"timestamp", stamp2h}}), true, true, false},
        {"a moment over two hours is stale", withPresence({{"sessionName", "Live-1"}, {"isOpen", true}, {"timestamp", stampOver}}), false, false, false},
        {"no timestamp is never stale", withPresence({{"sessionName", "Live-1"}, {"isOpen", true}}), true, true, false},
        {"a timestamp that is no timestamp is never stale", withPresence({{"sessionName", "Live-1"}, {"timestamp", 5}}), true, false, false},
        {"a future timestamp is fresh", withPresence({{"sessionName", "Live-1"}, {"timestamp", {{"$ts", now + HOUR_MS}}}}), true, false, false},
        {"closed session: online, not joinable", withPresence({{"sessionName", "Party-2"}, {"isOpen", false}}), true, false, false},
        {"isOpen as text is not joinable", withPresence({{"sessionName", "Live-1"}, {"isOpen", "true"}}), true, false, false},
        {"empty session name", withPresence({{"sessionName", ""}, {"isOpen", true}}), false, false, false},
        {"no session name", withPresence({{"isOpen", true}, {"timestamp", stamp2h}}), false, false, false},
        {"no presence", withPresence(Json(Json::value_t::discarded)), false, false, false},
        {"presence cleared to null", withPresence(nullptr), false, false, false},
        {"presence that is not a map", withPresence("Live-1"), false, false, true},
        {"no such document", vt::DocumentSnapshot{false, 0, {}}, false, false, false},
    };
    for (const auto& c : cases) {
        // A new string for each case keeps one case's error from showing up in the next.
        std::string error;
        const auto info = friends::onlinePresence(c.doc, now, &error);
        EXPECT_EQ(info.has_value(), c.online) << c.name;
        // The left side guards the dereference, so an offline case counts as not joinable even
        // when its map says isOpen is true, as with the empty session name.
        EXPECT_EQ(info && info->isOpen, c.joinable) << c.name;
        EXPECT_EQ(!error.empty(), c.readError) << c.name << ": " << error;
    }
}

// Signed and unsigned integers are both accepted if they fit an int. 2^40 is 1,099,511,627,776 and
// becomes 0 instead of being cut down to its low bits; 3.0 becomes 0 too, since it is stored as a
// floating-point number although its value is whole.
TEST(FriendPresence, TheModeIsAnIntegerThatFitsOtherwiseZero) {
    const struct {
        Json value;
        int mode;
    } cases[] = {{Json(int64_t{4}), 4},         {Json(int32_t{3}), 3},          {Json(uint64_t{5}), 5},
                 {Json(int64_t{1} << 40), 0},    {Json(-(int64_t{1} << 40)), 0}, {Json(uint64_t{UINT64_MAX}), 0},
                 {Json(3.0), 0},                 {Json("3"), 0},                 {Json(true), 0}};
    for (const auto& c : cases) EXPECT_EQ(friends::modeNumber(c.value), c.mode) << c.value.dump();
    // With no timestamp in the map the age is not judged, so a clock of 0 does no harm, and a
    // caller that does not want the error text may pass nullptr.
    const auto info = friends::onlinePresence(withPresence({{"sessionName", "S-4"}, {"vorlMode", int64_t{4}}}), 0, nullptr);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->vorlMode, 4);
}

TEST(FriendLists, TextIdsKeepTheirOrderAndPanelsTakeEachOtherValidIdOnce) {
    // listOf drops what is not non-empty text (null, "" and 5) but keeps the second b1, because
    // removing repeats is left to distinctOthers. A field that is plain text, such as blocks here,
    // gives an empty list and not a list of one.
    const vt::DocumentSnapshot doc{true, 1, {{"friends", Json::array({"b1", nullptr, "", 5, "a2", "b1"})}, {"blocks", "c3"}}};
    EXPECT_EQ(friends::listOf(doc, "friends"), (std::vector<std::string>{"b1", "a2", "b1"}));
    EXPECT_TRUE(friends::listOf(doc, "blocks").empty()) << "not a list";
    EXPECT_TRUE(friends::listOf(doc, "missing").empty());
    EXPECT_TRUE(friends::listOf(vt::DocumentSnapshot{}, "friends").empty());

    // Own id, blanks, repeats and malformed ids fall out, and the first sighting sets the order:
    // b1 comes before a2.
    EXPECT_EQ(friends::distinctOthers({"me", "b1", "", "b1", "../x", "a2", "me", "a2"}, "me"), (std::vector<std::string>{"b1", "a2"}));
    // An id of 65 characters is refused, and so is one with a space in it.
    EXPECT_TRUE(friends::distinctOthers({std::string(65, 'a'), "a b"}, "me").empty());
}

TEST(FriendLists, TheRowLabelEndsWithTheLastFourCharactersOfTheId) {
    // Ten characters are cut to the last four, 3456. Ids of four characters or fewer are used
    // whole, so the suffix never reaches before the start of a short id.
    EXPECT_EQ(friends::rowLabel("Gale", "uid-123456"), "Gale (3456)");
    EXPECT_EQ(friends::rowLabel("Gale", "abcd"), "Gale (abcd)");
    EXPECT_EQ(friends::rowLabel("Gale", "ab"), "Gale (ab)") << "a short id shows whole";
    // An empty name still keeps the space before the bracket.
    EXPECT_EQ(friends::rowLabel("", "abcdef"), " (cdef)");
}

TEST(FriendRowColours, HexTextReadsAsAnHtmlColourAndAnythingElseIsTransparentBlack) {
    // Each pair of hex digits is one channel: B3 is 179 and 24 is 36, each divided by 255. Six
    // digits leave alpha at 1.
    const vt::Color online = FriendObjMMFunctions::HexColor("00B324");
    EXPECT_NEAR(online.r, 0.0f, 1e-6f);
    EXPECT_NEAR(online.g, 179.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(online.b, 36.0f / 255.0f, 1e-6f);
    EXPECT_EQ(online.a, 1.0f);
    EXPECT_EQ(FriendObjMMFunctions::OnlineColor, online);
    // In the three-digit form each digit is doubled, so f00 reads as FF0000.
    EXPECT_EQ(FriendObjMMFunctions::HexColor("f00"), vt::Color(1.0f, 0.0f, 0.0f, 1.0f));
    // With eight digits the last pair is alpha: 80 is 128, about half opaque.
    EXPECT_NEAR(FriendObjMMFunctions::HexColor("FFFFFF80").a, 128.0f / 255.0f, 1e-6f);
    // The text must hold hex digits alone: a leading # is refused, as are a wrong length, other
    // letters and a space inside. The result has all four channels at zero, alpha included.
    for (const char* bad : {"", "12345", "GG0000", "#00B324", "00B3 4"})
        EXPECT_EQ(FriendObjMMFunctions::HexColor(bad), vt::Color(0.0f)) << bad;
}

// Gives the panel tests a suite name of their own; all the set-up comes from the fixture.
class FriendsPanelTest : public FriendsFixture {};

TEST_F(FriendsPanelTest, AListWithSelfBlanksRepeatsAndBadIdsGivesOneRowPerOtherIdInFirstSeenOrder) {
    player("breeze01", "Breeze");
    player("alder002", "Alder");
    player("cinder03", "Cinder");
    // Reading this one document fails, while the other players' names still load.
    docs_->failPaths[Fire::publicDocument("dusk0004")] = "offline";
    FriendManagerMainMenu& m = openTitle(Json::array({ME, "breeze01", "", "breeze01", "dusk0004", "bad/../id", "alder002"}),
                                         Json::array({"cinder03", ME, "cinder03"}));
    // The counts are taken after blanks are dropped but before own id, repeats and malformed ids
    // are: seven friend entries less one blank make 6, and all 3 block entries count.
    EXPECT_TRUE(logged("Friends loaded: 6 entries. Blocks loaded: 3 entries."));
    // Of the six ids, own id, the repeat and the malformed one are filtered out, and dusk0004 has
    // no name to show, which leaves two rows in list order.
    EXPECT_EQ(rowNames(scenes::FRIEND_ROWS), (std::vector<std::string>{"Friend_breeze01", "Friend_alder002"}));
    EXPECT_EQ(textAt(scenes::friendRowPath("breeze01") + "/NameText"), "Breeze (ze01)");
    EXPECT_EQ(friendRow("alder002")->friendDisplayName, "Alder");
    // A friend whose name could not be read has no row and still takes part in the checks.
    EXPECT_EQ(m.friendList, (std::vector<std::string>{"breeze01", "dusk0004", "alder002"}));
    EXPECT_TRUE(logged("Bad Connection getting displayName for uID dusk0004 Try again later."));
    EXPECT_TRUE(logged("Skipping a listed player whose id is not a user id"));
    EXPECT_FALSE(logged("bad/../id")) << "a malformed id never reaches a document address or the log";
    EXPECT_EQ(rowNames(scenes::BLOCKED_ROWS), (std::vector<std::string>{"Blocked_cinder03"}));
    EXPECT_EQ(textAt(scenes::blockedRowPath("cinder03") + "/NameText"), "Cinder");
    EXPECT_EQ(at(scenes::blockedRowPath("cinder03"))->getComponent<UnBlockObj>()->playerUserId, "cinder03");
    EXPECT_FALSE(at(scenes::NO_FRIENDS_TEXT)->activeSelf());
    EXPECT_FALSE(at(scenes::NO_BLOCKS_TEXT)->activeSelf());
}

TEST_F(FriendsPanelTest, EmptyListsShowTheirTextsAndGetNoPresenceCheck) {
    openTitle(Json::array(), Json::array());
    EXPECT_TRUE(at(scenes::NO_FRIENDS_TEXT)->activeSelf());
    EXPECT_TRUE(at(scenes::NO_BLOCKS_TEXT)->activeSelf());
    EXPECT_TRUE(logged("No friends to display."));
    EXPECT_TRUE(logged("No blocked players to display."));
    EXPECT_EQ(timesLogged("friends online for this player"), 0) << "an empty list gets no presence check";

    // By the pointer, as a player opens and closes it: nothing on the menu covers the button.
    buttonAt(scenes::SOCIAL_CLOSE)->click();
    // The daily panel is put away first, so the pointer clicks that follow test what remains on
    // the menu.
    at(scenes::DAILY_PANEL)->setActive(false);
    EXPECT_TRUE(clickOn(scenes::SOCIAL_BUTTON));
    EXPECT_TRUE(shown(scenes::SOCIAL_SHADE));
    EXPECT_TRUE(clickOn(scenes::SOCIAL_CLOSE));
    EXPECT_FALSE(shown(scenes::SOCIAL_SHADE));
}

// Covers fresh, stale, closed and absent presence together. The ids f2, f4 and f5 are online; f3
// is not, because its stamp is three hours old.
TEST_F(FriendsPanelTest, OnlineRowsMoveToTheTopInReversePanelOrderAndTheBadgeCountsEveryOnlineId) {
    player("f1aaaa", "One");
    player("f2aaaa", "Two", friendPresence("Live-2", true, int64_t{1}, HOUR_MS));
    player("f3aaaa", "Three", friendPresence("Live-3", true, 1, 3 * HOUR_MS));  // left behind
    player("f4aaaa", "Four", friendPresence("Party-4", false, 3, 0));
    player("f5aaaa", "Five", friendPresence("Surv-5", true, uint64_t{4}, 0));
    player("f9aaaa", "Nine", friendPresence("Live-9", true, 1, 0));  // online, but not listed: no row
    FriendManagerMainMenu& m = openTitle(Json::array({"f1aaaa", "f2aaaa", "f3aaaa", "f4aaaa", "f5aaaa"}));
    // Each online row is moved to the top as the list is walked. From f1 f2 f3 f4 f5, moving f2
    // gives f2 f1 f3 f4 f5, then f4 gives f4 f2 f1 f3 f5, then f5 gives f5 f4 f2 f1 f3. Offline
    // rows keep their relative order.
    EXPECT_EQ(rowNames(scenes::FRIEND_ROWS),
              (std::vector<std::string>{"Friend_f5aaaa", "Friend_f4aaaa", "Friend_f2aaaa", "Friend_f1aaaa", "Friend_f3aaaa"}));
    EXPECT_TRUE(logged("There are 3 friends online for this player"));
    EXPECT_TRUE(at(scenes::SOCIAL_BADGE)->activeSelf());
    EXPECT_EQ(textAt(std::string(scenes::SOCIAL_BADGE) + "/Text"), "3");

    const struct {
        const char* uid;
        const char* status;
        bool joinable;
        const char* session;
        int mode;
    } rows[] = {{"f1aaaa", "OFFLINE", false, "", 0},
                {"f2aaaa", "ONLINE", true, "Live-2", 1},
                {"f3aaaa", "OFFLINE", false, "", 0},
                {"f4aaaa", "ONLINE", false, "Party-4", 3},
                {"f5aaaa", "ONLINE", true, "Surv-5", 4}};
    // An offline row carries an empty session and mode 0. That holds for f3 as well, whose stale
    // map still names Live-3, so an old session name cannot be joined from the row.
    for (const auto& r : rows) {
        FriendObjMMFunctions* f = friendRow(r.uid);
        // The row is dereferenced below, so a missing one must stop the test here.
        ASSERT_NE(f, nullptr) << r.uid;
        EXPECT_EQ(textAt(scenes::friendRowPath(r.uid) + "/Text_status"), r.status) << r.uid;
        EXPECT_EQ(f->statusIndicatorOnline->color, std::string(r.status) == "ONLINE" ? FriendObjMMFunctions::OnlineColor
                                                                                   : FriendObjMMFunctions::OfflineColor)
            << r.uid;
        EXPECT_EQ(f->joinButton->interactable, r.joinable) << r.uid;
        const vt::Color joinColour = f->joinButton->gameObject().getComponent<vt::Image>()->color;
        EXPECT_EQ(joinColour == FriendObjMMFunctions::OnlineColor, r.joinable) << r.uid << " join is grey unless joinable";
        EXPECT_EQ(f->friendSessionName, r.session) << r.uid;
        EXPECT_EQ(f->friendVorlMode, r.mode) << r.uid;
    }

    // Online ids without a row count in the badge too.
    m.startRoutine(m.CheckFriendsPresence({"f9aaaa", "f2aaaa", "f1aaaa"}));
    // A few frames let the routine finish. f9aaaa and f2aaaa are online and f1aaaa is not, so the
    // badge falls from 3 to 2.
    vt::engine().runFrames(5);
    EXPECT_EQ(textAt(std::string(scenes::SOCIAL_BADGE) + "/Text"), "2");
}

// Time is counted in frames, 60 to the second. The log line written by each check serves as the
// counter, so the test needs no access to the timer.
TEST_F(FriendsPanelTest, ThePresenceRefreshRunsEveryFifteenSecondsAndEndsWithThePanel) {
    player("f1aaaa", "One");
    openTitle(Json::array({"f1aaaa"}));
    EXPECT_EQ(textAt(scenes::friendRowPath("f1aaaa") + "/Text_status"), "OFFLINE");
    EXPECT_FALSE(at(scenes::SOCIAL_BADGE)->activeSelf());
    // Opening the title and the panel has already caused checks, so later counts are compared with
    // this number and not with zero.
    const int checks = timesLogged("friends online for this player");
    player("f1aaaa", "One", friendPresence("Live-1", true, 1, 0));
    // openTitle ran 40 frames after its click, so these 840 bring the time since then to about
    // 14.7 s, just short of the period. The 120 after them carry it past 15 s but not near 30 s,
    // hence exactly one more check.
    vt::engine().runFrames(14 * 60);
    EXPECT_EQ(timesLogged("friends online for this player"), checks) << "not before 15 s";
    vt::engine().runFrames(2 * 60);
    EXPECT_EQ(timesLogged("friends online for this player"), checks + 1);
    EXPECT_EQ(textAt(scenes::friendRowPath("f1aaaa") + "/Text_status"), "ONLINE");
    EXPECT_EQ(textAt(std::string(scenes::SOCIAL_BADGE) + "/Text"), "1");

    // Gone offline: the next check hides the badge.
    player("f1aaaa", "One");
    // One whole period has room for the next check wherever in the cycle the test now stands.
    vt::engine().runFrames(15 * 60);
    EXPECT_FALSE(at(scenes::SOCIAL_BADGE)->activeSelf());
    EXPECT_EQ(textAt(scenes::friendRowPath("f1aaaa") + "/Text_status"), "OFFLINE");

    vt::engine().destroy(at(scenes::SOCIAL_PANEL));
    // The frame lets the destruction take effect before the count is taken.
    vt::engine().runFrames(1);
    const int beforeDestroyed = timesLogged("friends online for this player");
    // 31 seconds span two periods, so a routine that had outlived the panel would show up in the
    // log.
    vt::engine().runFrames(31 * 60);
    EXPECT_EQ(timesLogged("friends online for this player"), beforeDestroyed);
}

TEST_F(FriendsPanelTest, AListEmptiedOnReloadShowsTheEmptyTextAndTheRefreshChecksNothing) {
    player("f1aaaa", "One", friendPresence("Live-1", true, 1, 0));
    openTitle(Json::array({"f1aaaa"}));
    ASSERT_TRUE(at(scenes::SOCIAL_BADGE)->activeSelf());
    // The stored profile is replaced while the panel still shows the old list; the click below is
    // what loads it again.
    profile(ME, {{"friends", Json::array()}, {"blocks", Json::array()}});
    buttonAt(scenes::SOCIAL_BUTTON)->click();
    vt::engine().runFrames(5);
    EXPECT_TRUE(at(scenes::SOCIAL_SHADE)->activeSelf());
    EXPECT_TRUE(rowNames(scenes::FRIEND_ROWS).empty());
    EXPECT_TRUE(at(scenes::NO_FRIENDS_TEXT)->activeSelf());
    // Counted after the reload, so checks made for the earlier list do not matter. The 31 seconds
    // that follow would hold two refreshes if the list were not empty.
    const int checks = timesLogged("friends online for this player");
    vt::engine().runFrames(31 * 60);
    EXPECT_EQ(timesLogged("friends online for this player"), checks);
    buttonAt(scenes::SOCIAL_CLOSE)->click();
    EXPECT_FALSE(at(scenes::SOCIAL_SHADE)->activeSelf());
}

TEST_F(FriendsPanelTest, AFailedProfileReadKeepsTheRowsAndListsItHad) {
    player("f1aaaa", "One");
    FriendManagerMainMenu& m = openTitle(Json::array({"f1aaaa"}));
    // The failure is set only after a good load, so there are rows and a list to keep when the
    // button's reload fails.
    docs_->failPaths[Fire::publicDocument(ME)] = "offline";
    buttonAt(scenes::SOCIAL_BUTTON)->click();
    vt::engine().runFrames(5);
    EXPECT_TRUE(logged("Bad Connection while getting friends"));
    EXPECT_EQ(rowNames(scenes::FRIEND_ROWS), (std::vector<std::string>{"Friend_f1aaaa"}));
    EXPECT_EQ(m.friendList, (std::vector<std::string>{"f1aaaa"}));
}

// b1aaaa is both a friend and blocked, which lets the end of the test show that unblocking touches
// just one of the two lists.
TEST_F(FriendsPanelTest, RemoveAndUnblockChangeTheLabelAndKeepTheRowUntilTheNextLoad) {
    player("f1aaaa", "One");
    player("b1aaaa", "Blocked");
    const struct {
        const char* name;
        bool fails;
    } cases[] = {{"the write fails", true}, {"the write succeeds", false}};
    // The failing case runs first. openTitle then stores both lists afresh and loads them again,
    // so the second case does not depend on what the first one did.
    for (const auto& c : cases) {
        openTitle(Json::array({"f1aaaa", "b1aaaa"}), Json::array({"b1aaaa"}));
        // Without this, lines logged by the case before would satisfy or break the checks on
        // success and failure below.
        logLines_.clear();
        // Set after openTitle, because the same document must first be read for the rows to exist.
        if (c.fails) docs_->failPaths[Fire::publicDocument(ME)] = "offline";
        const std::string removePath = scenes::friendRowPath("f1aaaa") + "/Button_remove";
        const std::string unblockPath = scenes::blockedRowPath("b1aaaa") + "/Button_unblock";
        buttonAt(removePath)->click();
        buttonAt(unblockPath)->click();
        vt::engine().runFrames(3);
        EXPECT_EQ(textAt(removePath + "/Text"), c.fails ? "Remove" : "REMOVED") << c.name;
        EXPECT_EQ(textAt(unblockPath + "/Text"), c.fails ? "Unblock" : "UNBLOCKED") << c.name;
        EXPECT_EQ(buttonAt(removePath)->interactable, c.fails) << c.name << ": a failure leaves the button for another try";
        EXPECT_EQ(buttonAt(unblockPath)->interactable, c.fails) << c.name;
        // Both rows stay even after a successful write; only the label and the button tell the
        // player that it is done.
        EXPECT_EQ(rowNames(scenes::FRIEND_ROWS).size(), 2u) << c.name;
        EXPECT_EQ(rowNames(scenes::BLOCKED_ROWS).size(), 1u) << c.name;
        EXPECT_EQ(logged("Remove Friend f1aaaa fail"), c.fails) << c.name;
        EXPECT_EQ(logged("Remove Friend f1aaaa success "), !c.fails) << c.name;
        EXPECT_EQ(logged("Unblock player b1aaaa fail"), c.fails) << c.name;
        // The next openTitle reads this document, so the failure must be lifted before the loop
        // goes round.
        docs_->failPaths.clear();
    }
    // Unblocking leaves the friends list alone.
    const vt::DocumentSnapshot& own = docs_->documents[Fire::publicDocument(ME)];
    // Only f1aaaa has left the friends list, and blocks is an empty list.
    EXPECT_EQ(own.getStringArray("friends"), (std::vector<std::string>{"b1aaaa"}));
    EXPECT_EQ(own.getStringArray("blocks"), std::vector<std::string>{});
    // The join button still works on a removed friend's row.
    EXPECT_NE(buttonAt(scenes::friendRowPath("f1aaaa") + "/Button_join"), nullptr);
}

TEST_F(FriendsPanelTest, JoinReachesTheSessionManagerOnlyForAJoinableFriend) {
    player("f1aaaa", "One", friendPresence("Live-7", true, 1, 0));
    player("f2aaaa", "Two", friendPresence("Party-2", false, 3, 0));
    player("f3aaaa", "Three");
    openTitle(Json::array({"f1aaaa", "f2aaaa", "f3aaaa"}));
    // The lines show what the row holds after the presence check: no session for f3, which has no
    // presence, and a session that is known but closed for f2.
    const struct {
        const char* uid;
        const char* line;
    } cases[] = {{"f3aaaa", "JoinPlayer: friend not joinable (online=False canJoin=False session=)"},
                 {"f2aaaa", "JoinPlayer: friend not joinable (online=True canJoin=False session=Party-2)"},
                 {"f1aaaa", "JoinPlayer: Joining session 'Live-7' (mode=1)"}};
    for (const auto& c : cases) {
        // Called directly and not through the button, which is disabled for f2 and f3, so that
        // JoinPlayer's own check is what turns them away.
        friendRow(c.uid)->JoinPlayer();
        EXPECT_TRUE(logged(c.line)) << c.uid;
    }
    bool reached = false;
    // Both parts must be in the same line: a call logged for another session would not count.
    for (const auto& line : logLines_)
        reached |= line.find("JoinFriendBySessionName") != std::string::npos && line.find("'Live-7'") != std::string::npos;
    EXPECT_TRUE(reached);
    EXPECT_EQ(timesLogged("JoinFriendBySessionName"), 1) << "only the joinable friend is joined";
    // The row's own button offers no join there.
    EXPECT_FALSE(buttonAt(scenes::friendRowPath("f2aaaa") + "/Button_join")->interactable);
}

TEST_F(FriendsPanelTest, AnotherAccountReplacesTheListsAndSigningOutLeavesNothingOfTheOldOne) {
    player("f1aaaa", "One", friendPresence("Live-1", true, 1, 0));
    player("f2aaaa", "Two");
    openTitle(Json::array({"f1aaaa"}), Json::array({"f2aaaa"}));
    ASSERT_TRUE(at(scenes::SOCIAL_BADGE)->activeSelf());

    // Signing out is enough to clear the panel: no click and no reload is needed for the rows, the
    // list and the badge to go.
    Fire::LogOut();
    vt::engine().runFrames(5);
    EXPECT_TRUE(rowNames(scenes::FRIEND_ROWS).empty());
    EXPECT_TRUE(rowNames(scenes::BLOCKED_ROWS).empty());
    EXPECT_TRUE(at(scenes::NO_FRIENDS_TEXT)->activeSelf());
    EXPECT_FALSE(at(scenes::SOCIAL_BADGE)->activeSelf());
    EXPECT_TRUE(manager()->friendList.empty());

    // This profile has no blocks field, which must read as an empty list. Its friend f2aaaa was
    // blocked by the earlier account, so a leftover blocked row would be noticed.
    profile("other01", {{"friends", Json::array({"f2aaaa"})}});
    signIn("other01");
    // The id is set before the event is raised, so the listeners find the new account when they
    // load its lists.
    User::loggedIn().userid = "other01";
    User::LogInChanged.invoke();
    vt::engine().runFrames(10);
    EXPECT_EQ(rowNames(scenes::FRIEND_ROWS), (std::vector<std::string>{"Friend_f2aaaa"}));
    EXPECT_TRUE(rowNames(scenes::BLOCKED_ROWS).empty());
}

}  // namespace
