// The presence record against the in-memory store, and the two friend joins against scripted runners.
#include "session/session_fixture.h"
#include "session/survivor_queue_manager.h"

namespace {

constexpr const char* DOC = "users/u1/public/data";
using List = std::vector<vt::SessionInfo>;

// Tests that loop over a table call SetUp and TearDown by hand for each row, so that a row starts
// from new fakes. GoogleTest has already run SetUp before the body and runs TearDown again after
// it, so both must stand being called twice in a row.
class PresenceTest : public SessionFixture {
protected:
    // The profile document has to exist before a presence write, because a write to a missing
    // document fails. MatchHasStarted is static and outlives a test, so it is put back here.
    void SetUp() override {
        SessionFixture::SetUp();
        docs_->documents[DOC] = vt::DocumentSnapshot{true, 1, vt::Json{{"displayName", "Gale-7"}}};
        SurvivorQueueManager::MatchHasStarted = false;
    }

    // Null stands both for a missing document and for a document without the field. The pointer
    // leads into the stored document, so the tests fetch it again after a write or a delete and
    // don't keep it.
    const vt::Json* presence() const {
        const auto it = docs_->documents.find(DOC);
        return it == docs_->documents.end() ? nullptr : it->second.find("presence");
    }
    // The presence writes so far, as "set presence", "set presence.isOpen" and "delete presence".
    std::vector<std::string> presenceWrites() const {
        // Gives one entry per field operation, in the order of the writes. The rfind call with
        // position 0 is a prefix test, so "presence.isOpen" counts too, while a write to
        // "displayName" would be left out.
        std::vector<std::string> out;
        for (const auto& [path, ops] : docs_->writes)
            for (const vt::FieldOp& op : ops)
                if (op.field.rfind("presence", 0) == 0)
                    out.push_back((op.kind == vt::FieldOp::Kind::Delete ? "delete " : "set ") + op.field);
        return out;
    }
    // A session manager in the lobby whose next runner (the one a friend join makes) lists `list`.
    SessionNetworking& inLobby(std::optional<List> list = std::nullopt) {
        // The list is set only after makeSession, because makeRunner copies nextLobbyList into a
        // runner when it creates it. The lobby runner that exists by then is not given this list;
        // the runner made by a later lobby join is.
        signIn("u1");
        SessionNetworking& session = makeSession();
        nextLobbyList = std::move(list);
        return session;
    }
    // The session start a friend join ended in, or null when none was asked for.
    const vt::StartGameArgs* friendJoinStart(int frames = 30) {
        // The runner can be absent while the session manager changes from one to the next, so
        // current() is tested before its starts are read. A null result means that the frames ran
        // out, 30 by default, without a start. The returned pointer leads into the runner's starts
        // and holds until another start is added there.
        runUntil([&] { return current() && !current()->starts.empty(); }, frames);
        return current() && !current()->starts.empty() ? &current()->starts.back() : nullptr;
    }
};

// Builds a visible session with 3 of 20 players whose UID property names the user who started it.
// Passing nullopt as the mode leaves the VorlMode property out altogether.
vt::SessionInfo listed(const std::string& name, bool open, const std::string& uid, std::optional<int> mode = 1) {
    vt::SessionInfo s{name, 3, 20, open, true, {{"UID", uid}}};
    if (mode) s.properties["VorlMode"] = *mode;
    return s;
}

TEST_F(PresenceTest, TheThreeWritesShapeTheRecordAndLogTheirOutcome) {
    signIn("u1");
    SessionNetworking& session = makeSession();
    // Drops whatever making the session wrote, so the list compared further down holds just the
    // three calls of this test.
    docs_->writes.clear();
    session.UpdateBackendPresence("Live-9", VorlMode::Survivor, true);
    vt::engine().runFrames(1);
    ASSERT_NE(presence(), nullptr);
    const vt::Json& p = *presence();
    // The size is checked along with the fields: name, mode, open flag and timestamp make four, so
    // a fifth field slipping into the record fails here.
    EXPECT_EQ(p.size(), 4u);
    EXPECT_EQ(p["sessionName"], "Live-9");
    EXPECT_EQ(p["vorlMode"], 4);
    EXPECT_EQ(p["isOpen"], true);
    EXPECT_TRUE(docs_->documents[DOC].getTimestampMs("presence.timestamp").has_value()) << p.dump();
    EXPECT_TRUE(logged("[Presence] presence write done"));

    // The narrowing and the clear are checked without running a frame, since the fake store
    // applies a write at once. Only the logged outcome of the first write is given a frame.
    session.UpdateBackendPresenceJoinability(false);
    EXPECT_EQ((*presence())["isOpen"], false);
    EXPECT_EQ((*presence())["sessionName"], "Live-9") << "the narrowing touches only isOpen";
    session.ClearBackendPresence();
    EXPECT_EQ(presence(), nullptr);
    // The delete takes out the presence field alone; the rest of the profile document has to
    // survive it.
    EXPECT_EQ(docs_->documents[DOC].data["displayName"], "Gale-7");
    EXPECT_EQ(presenceWrites(), (std::vector<std::string>{"set presence", "set presence.isOpen", "delete presence"}));

    // A missing profile document: the failure is logged and nothing else happens.
    docs_->documents.erase(DOC);
    session.UpdateBackendPresence("Live-9", VorlMode::Live, true);
    vt::engine().runFrames(1);
    EXPECT_TRUE(logged("[Presence] presence write failed: no such document"));
    // Counts the key and doesn't index the map, because indexing would insert the very document
    // whose absence is checked.
    EXPECT_EQ(docs_->documents.count(DOC), 0u);
}

TEST_F(PresenceTest, NobodySignedInAGuestOrNoStoreWritesNothing) {
    const struct {
        const char* name;
        std::optional<std::string> uid;
        bool store;
    } cases[] = {
        {"nobody signed in", std::nullopt, true},
        {"guest", std::string("guest"), true},
        {"empty id", std::string(""), true},
        {"no document store", std::string("u1"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SessionNetworking& session = makeSession();
        // The first row leaves the user unset, which works because SetUp installs a new auth fake
        // for each row.
        if (c.uid) auth_->user = vt::AuthUser{*c.uid, "", "Gale-7", true};
        // Only the installed store is removed. The fixture still holds its own fake in docs_, so
        // its list of writes can be read below.
        if (!c.store) vt::installDocs(nullptr);
        session.UpdateBackendPresence("Live-1", VorlMode::Live, true);
        session.UpdateBackendPresenceJoinability(false);
        session.ClearBackendPresence();
        vt::engine().runFrames(1);
        EXPECT_TRUE(docs_->writes.empty());
        // Not even a failure may be logged: these cases return before a write is tried, unlike the
        // missing document above, which logs one.
        EXPECT_FALSE(logged("[Presence]"));
        TearDown();
    }
}

TEST_F(PresenceTest, ASessionStartWritesItsPresenceByMode) {
    GlobleDeclaration::sessionName = "room77";
    const struct {
        VorlMode mode;
        std::optional<bool> isOpen;  // none: no presence
        const char* name;
    } rows[] = {
        {VorlMode::Live, true, "Live-1"},         {VorlMode::Party, false, "room77"},
        {VorlMode::Survivor, true, "Live-1"},     {VorlMode::Offline, std::nullopt, ""},
        {VorlMode::Solo, std::nullopt, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.mode));
        SetUp();
        // SetUp clears the name, so each row sets it again afterwards. Only Party uses it: its
        // session is called "room77". Live and Survivor start without a name, so the scripted
        // runner puts them into its joinedName, "Live-1", and the record must carry the name of
        // the session reached.
        GlobleDeclaration::sessionName = "room77";
        signIn("u1");
        SessionNetworking& session = makeSession();
        GlobleDeclaration::vorlMode = r.mode;
        session.StartJoinSession();
        ASSERT_TRUE(runUntil([&] { return current() && !current()->starts.empty(); }));
        vt::engine().runFrames(2);
        if (!r.isOpen) {
            EXPECT_EQ(presence(), nullptr);
            const auto writes = presenceWrites();
            // Compares whole entries, so a delete is allowed in a mode without presence, but
            // writing the record is not, even if it were removed again before the check.
            EXPECT_EQ(std::count(writes.begin(), writes.end(), "set presence"), 0);
        } else {
            ASSERT_NE(presence(), nullptr);
            EXPECT_EQ((*presence())["isOpen"], *r.isOpen);
            EXPECT_EQ((*presence())["sessionName"], r.name);
            EXPECT_EQ((*presence())["vorlMode"], static_cast<int>(r.mode));
        }
        TearDown();
    }
}

TEST_F(PresenceTest, AFailedSessionStartWritesNoPresence) {
    signIn("u1");
    SessionNetworking& session = makeSession();
    // A Live start is made on the runner that is already in the lobby, so the failure is set on
    // that runner.
    current()->startOk = false;
    GlobleDeclaration::vorlMode = VorlMode::Live;
    session.StartJoinSession();
    vt::engine().runFrames(3);
    EXPECT_EQ(presence(), nullptr);
}

TEST_F(PresenceTest, EveryWayOutOfTheSessionClearsThePresence) {
    // The write lists are compared whole, so the number and the order of the writes are fixed too.
    // An exit clears twice, and a continue must delete the old record before it sets the new one;
    // the other way round the player would end up without presence.
    const struct {
        const char* name;
        std::function<void(SessionNetworking&, ScriptedRunner&)> leave;
        std::vector<std::string> writesAfter;
    } cases[] = {
        {"exit", [](SessionNetworking& s, ScriptedRunner&) { s.StartExitGame(); },
         {"delete presence", "delete presence"}},
        {"lost connection",
         [](SessionNetworking&, ScriptedRunner& r) {
             r.running = false;
             r.raiseShutdown(vt::ShutdownReason::ConnectionTimeout);
         },
         {"delete presence"}},
        {"cancel", [](SessionNetworking& s, ScriptedRunner&) { s.CancelRunner(); }, {"delete presence"}},
        {"continue", [](SessionNetworking& s, ScriptedRunner&) { s.ReConnect(); }, {"delete presence", "set presence"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        signIn("u1");
        SessionNetworking& session = makeSession();
        GlobleDeclaration::vorlMode = VorlMode::Live;
        session.StartJoinSession();
        ASSERT_TRUE(runUntil([&] { return presence() != nullptr; }));
        // The record is there by now, so its own write is dropped and only what leaving causes is
        // left to compare.
        docs_->writes.clear();
        c.leave(session, *current());
        vt::engine().runFrames(10);
        EXPECT_EQ(presenceWrites(), c.writesAfter);
        // One side is made a std::string so that the text is compared; two const char pointers
        // would be compared by address.
        EXPECT_EQ(presence() != nullptr, c.name == std::string("continue"));
        TearDown();
    }
}

TEST_F(PresenceTest, JoinBySessionNameKeepsOrSwitchesTheModeAndRefusesAClosedSurvivorSession) {
    // MatchHasStarted starts as true in the Survivor rows so that a reset can be seen. Only the
    // row whose list shows "Friend-1" open turns it to false. Without a list, or with a list that
    // lacks the session, nothing shows that the match is new, so the flag stays true and the
    // late-join gate decides. A refusal leaves it alone as well.
    const struct {
        const char* name;
        VorlMode current;
        int friendMode;
        std::optional<List> list;
        bool matchStarted;  // SurvivorQueueManager::MatchHasStarted before the join
        std::optional<VorlMode> joinedAs;  // none: refused
        bool matchStartedAfter;
    } cases[] = {
        {"mode 0 keeps Live", VorlMode::Live, 0, std::nullopt, false, VorlMode::Live, false},
        {"mode 4 switches to Survivor", VorlMode::Live, 4, std::nullopt, true, VorlMode::Survivor, true},
        {"an unknown mode number is no mode", VorlMode::Live, 9, std::nullopt, false, VorlMode::Live, false},
        {"closed Survivor session refused", VorlMode::Live, 4,
         List{listed("Friend-1", false, "f1", 4)}, true, std::nullopt, true},
        {"open listed Survivor session is a fresh match", VorlMode::Live, 4,
         List{listed("Other", false, "x", 4), listed("Friend-1", true, "f1", 4)}, true,
         VorlMode::Survivor, false},
        {"unlisted Survivor session goes to the gate", VorlMode::Survivor, 0,
         List{listed("Other", false, "x", 4)}, true, VorlMode::Survivor, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SessionNetworking& session = inLobby();
        session.availableSessions = c.list;
        GlobleDeclaration::vorlMode = c.current;
        MenuNet::VorlMode = static_cast<int>(c.current);
        SurvivorQueueManager::MatchHasStarted = c.matchStarted;
        // The address can be compared after the join because runners_ keeps the old runner alive,
        // so a new runner can't be given the same address.
        ScriptedRunner* lobby = current();
        session.JoinFriendBySessionName("Friend-1", c.friendMode);
        const vt::StartGameArgs* start = friendJoinStart();
        EXPECT_EQ(SurvivorQueueManager::MatchHasStarted, c.matchStartedAfter);
        EXPECT_EQ(MenuNet::VorlMode, static_cast<int>(c.current)) << "the menu's mode stays";
        if (!c.joinedAs) {
            EXPECT_EQ(start, nullptr);
            EXPECT_EQ(current(), lobby) << "the player stays where they are";
            EXPECT_TRUE(logged(
                "JoinFriendBySessionName: Survivor session 'Friend-1' is closed (match in progress). Join refused."));
        } else {
            ASSERT_NE(start, nullptr);
            EXPECT_NE(current(), lobby) << "through a fresh lobby runner";
            EXPECT_EQ(start->sessionName, "Friend-1");
            EXPECT_EQ(start->sceneIndex, scenes::matchSceneIndexFor(*c.joinedAs));
            EXPECT_EQ(GlobleDeclaration::vorlMode, *c.joinedAs);
            EXPECT_EQ(session.vorlMode, *c.joinedAs);
            EXPECT_FALSE(session._allowSurvivorInGameRejoin) << "a friend join goes through the late-join gate";
            EXPECT_TRUE(logged("JoinFriendBySessionName: joining session 'Friend-1' (mode=" +
                               std::to_string(c.friendMode) + ")"));
        }
        TearDown();
    }
}

TEST_F(PresenceTest, JoinBySessionNameWithoutANameDoesNothing) {
    SessionNetworking& session = inLobby();
    ScriptedRunner* lobby = current();
    session.JoinFriendBySessionName("", 1);
    EXPECT_EQ(friendJoinStart(), nullptr);
    EXPECT_EQ(current(), lobby);
    EXPECT_TRUE(logged("JoinFriendBySessionName: sessionName is null or empty"));
}

TEST_F(PresenceTest, JoinFriendSessionTakesTheFirstOpenSessionTheFriendStarted) {
    SessionNetworking& session = inLobby();
    // Each entry before "theirs" fails one condition: the first is closed, the second has another
    // UID, and the third gets a number as its UID below. "theirs-too" would match as well, but the
    // search ends at the first hit.
    session.availableSessions = List{
        listed("closed", false, "f1", 1),
        listed("someone-else", true, "f2", 1),
        listed("untyped-uid", true, "", 1),
        listed("theirs", true, "f1", 4),
        listed("theirs-too", true, "f1", 1),
    };
    (*session.availableSessions)[2].properties["UID"] = 7;  // a number is no user id
    // Both values differ from what the join must leave behind, so the change to Survivor, taken
    // from mode 4 of the found session, and the reset of the match flag can be told from values
    // that were never touched.
    GlobleDeclaration::vorlMode = VorlMode::Live;
    SurvivorQueueManager::MatchHasStarted = true;
    session.JoinFriendSession("f1");
    const vt::StartGameArgs* start = friendJoinStart();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->sessionName, "theirs");
    EXPECT_EQ(GlobleDeclaration::vorlMode, VorlMode::Survivor) << "the session's own mode";
    EXPECT_FALSE(SurvivorQueueManager::MatchHasStarted) << "a Survivor join starts from a fresh match state";
    EXPECT_FALSE(session._allowSurvivorInGameRejoin);
    EXPECT_TRUE(logged("JoinFriendSession: found session theirs for friend f1"));
}

TEST_F(PresenceTest, JoinFriendSessionLooksOnceMoreInTheListOfANewLobbyJoin) {
    const struct {
        const char* name;
        std::optional<List> before, after;
        const char* joined;  // null: nothing further happens
    } cases[] = {
        {"no list, the new one has it", std::nullopt, List{listed("theirs", true, "f1")}, "theirs"},
        {"empty list, the new one has it", List{}, List{listed("theirs", true, "f1")}, "theirs"},
        {"stale list without it, the new one has it", List{listed("old", true, "f2")},
         List{listed("theirs", true, "f1")}, "theirs"},
        {"the new list lacks it too", List{}, List{listed("closed", false, "f1")}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The row's second list goes to the runner of the next lobby join, while the first is put
        // straight into availableSessions. The friend is therefore missing at first and can be
        // found only by joining the lobby again.
        SessionNetworking& session = inLobby(c.after);
        session.availableSessions = c.before;
        ScriptedRunner* lobby = current();
        session.JoinFriendSession("f1");
        const vt::StartGameArgs* start = friendJoinStart();
        ASSERT_NE(current(), lobby) << "the lobby was joined again";
        if (c.joined) {
            ASSERT_NE(start, nullptr);
            EXPECT_EQ(start->sessionName, c.joined);
        } else {
            EXPECT_EQ(start, nullptr);
            // A later list with the friend's session does not start a join by itself.
            ScriptedRunner* again = current();
            // The search ended with the second lobby join, so a list that arrives later must find
            // no join still waiting for it. The runner count of 2 is the first lobby plus the one
            // repeat.
            again->sessions = {listed("theirs", true, "f1")};
            again->raiseSessionListUpdated();
            EXPECT_EQ(friendJoinStart(), nullptr);
            EXPECT_EQ(current(), again);
            EXPECT_EQ(runners_.size(), 2u) << "one more lobby join and no more";
        }
        TearDown();
    }
}

TEST_F(PresenceTest, JoinFriendSessionRefusesIdsThatAreNoUserIds) {
    for (const std::string& id : {std::string(""), std::string("../x"), std::string("a b"), std::string("f1/public"),
                                 std::string(65, 'a'), std::string("f\xc3\xa9")}) {
        SCOPED_TRACE(id);
        SetUp();
        // The refused id is also the UID of an open session, both in the current list and in the
        // one a new lobby join would bring. Without the check of the id itself the join would go
        // through, so a missing start can't come from a friend who wasn't found.
        SessionNetworking& session = inLobby(List{listed("theirs", true, id)});
        session.availableSessions = List{listed("theirs", true, id)};
        ScriptedRunner* lobby = current();
        session.JoinFriendSession(id);
        EXPECT_EQ(friendJoinStart(), nullptr);
        EXPECT_EQ(current(), lobby) << "no lobby join again";
        EXPECT_TRUE(logged(id.empty() ? "JoinFriendSession: friendUserId is null or empty"
                                      : "JoinFriendSession: friendUserId is not a user id"));
        TearDown();
    }
}

}  // namespace
