// The session manager against scripted runners: settings by mode, choosing a session, joins and leaves,
// shutdown reasons, spawning and the ways out of a match.
#include <variant>

#include "session/session_fixture.h"
#include "session/session_networking.h"

namespace {

class SessionTest : public SessionFixture {};

TEST_F(SessionTest, SessionSettingsByModeFollowTheTable) {
    // Party takes its name from this global and not from the argument: "x" goes in and "room77"
    // comes out. Offline and Solo also ignore the argument and use "offline" with a single closed,
    // hidden place.
    GlobleDeclaration::sessionName = "room77";
    struct Row {
        VorlMode mode;
        std::string given, name;
        vt::GameMode network;
        int players;
        bool open, visible;
        int scene;
    } rows[] = {
        {VorlMode::None, "n", "n", vt::GameMode::Shared, 20, true, true, 2},
        {VorlMode::Live, "", "", vt::GameMode::Shared, 20, true, true, 2},
        {VorlMode::Offline, "x", "offline", vt::GameMode::Single, 1, false, false, 2},
        {VorlMode::Party, "x", "room77", vt::GameMode::Shared, 20, true, false, 2},
        {VorlMode::Survivor, "s", "s", vt::GameMode::Shared, 20, true, true, 5},
        {VorlMode::Solo, "", "offline", vt::GameMode::Single, 1, false, false, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.mode));
        // Static, so the table needs neither a session manager nor a runner.
        const auto args = SessionNetworking::SessionArgsFor(r.mode, r.given);
        EXPECT_EQ(args.sessionName, r.name);
        EXPECT_EQ(args.mode, r.network);
        EXPECT_EQ(args.maxPlayers, r.players);
        EXPECT_EQ(args.isOpen, r.open);
        EXPECT_EQ(args.isVisible, r.visible);
        EXPECT_EQ(args.sceneIndex, r.scene);
    }
}

vt::SessionInfo info(const std::string& name, int count, int max, bool open, std::optional<int> mode) {
    vt::SessionInfo s{name, count, max, open, true, {}};
    // Without a mode the property is left out altogether, which is how the "untyped" session below
    // is made.
    if (mode) s.properties["VorlMode"] = *mode;
    return s;
}

TEST_F(SessionTest, GetSessionNamePicksTheFullestOpenSessionOfTheMode) {
    signIn();
    SessionNetworking& session = makeSession();
    EXPECT_EQ(session.GetSessionName(1), std::nullopt) << "no list yet";

    // For mode 1, "full" has no place left, "closed" is not open, "party" has another mode and
    // "untyped" has none, although its 9 players would beat 7. That leaves 7, 7 and 2 players, and
    // the tie goes to the earlier entry, "first".
    session.availableSessions = std::vector<vt::SessionInfo>{
        info("full", 20, 20, true, 1),   info("closed", 15, 20, false, 1), info("party", 12, 20, true, 3),
        info("first", 7, 20, true, 1),   info("second", 7, 20, true, 1),   info("small", 2, 20, true, 1),
        info("untyped", 9, 20, true, {}),
    };
    EXPECT_EQ(session.GetSessionName(1), "first");
    EXPECT_EQ(session.GetSessionName(3), "party");
    // Sessions of other modes are no substitute: with no entry for mode 4 the result is empty.
    EXPECT_EQ(session.GetSessionName(4), std::nullopt);
    // A "VorlMode" of text is no mode.
    session.availableSessions = std::vector<vt::SessionInfo>{info("text", 3, 20, true, {})};
    (*session.availableSessions)[0].properties["VorlMode"] = std::string("1");
    EXPECT_EQ(session.GetSessionName(1), std::nullopt);
}

TEST_F(SessionTest, StartUpJoinsTheLobbyWithTheCustomAuthenticationValues) {
    signIn("u1");
    SessionNetworking& session = makeSession();
    ASSERT_NE(current(), nullptr);
    // Exactly one join: the frames run by makeSession must not ask for the lobby twice.
    ASSERT_EQ(current()->lobbyJoins.size(), 1u);
    const auto& [lobby, values] = current()->lobbyJoins[0];
    EXPECT_EQ(lobby, LobbyIdManager::fallbackLobbyId);
    EXPECT_EQ(values.values.at("p"), "u1");
    EXPECT_EQ(values.values.at("v"), Fire::versionNumber);
    // The lobby name travels twice, as the argument of the join and among the authentication
    // values, and the two have to agree.
    EXPECT_EQ(values.values.at("l"), lobby);
    EXPECT_EQ(values.values.at("d"), vt::app().deviceId());
    EXPECT_EQ(values.token, "token-u1");
    EXPECT_TRUE(session.isConnectedToLobby);
}

TEST_F(SessionTest, NobodySignedInJoinsNoLobbyAndStartsNoSession) {
    SessionNetworking& session = makeSession();
    // The runner is made even without a user; what is held back is the lobby join, and later the
    // session start.
    ASSERT_NE(current(), nullptr);
    EXPECT_TRUE(current()->lobbyJoins.empty());
    EXPECT_FALSE(session.isConnectedToLobby);
    GlobleDeclaration::vorlMode = VorlMode::Live;
    session.StartJoinSession();
    vt::engine().runFrames(3);
    EXPECT_TRUE(current()->starts.empty());
}

TEST_F(SessionTest, LiveWithAnEmptyListAsksForFillRoomWithTheSessionProperties) {
    signIn("u1");
    SessionNetworking& session = makeSession();
    GlobleDeclaration::vorlMode = VorlMode::Live;
    session.StartJoinSession();
    ASSERT_TRUE(runUntil([&] { return !current()->starts.empty(); }));
    const auto& args = current()->starts[0];
    // An empty name is the request for a fill room. The fake then answers with joinedName,
    // "Live-1", which the check of previousSessionName below relies on.
    EXPECT_EQ(args.sessionName, "");
    ASSERT_EQ(args.properties.size(), 4u);
    for (const char* key : {"WindDirX", "WindDirZ"}) {
        // get_if gives null when the property holds another type, so the test reports the key
        // instead of ending in an exception from std::get.
        const int* v = std::get_if<int>(&args.properties.at(key));
        ASSERT_NE(v, nullptr) << key;
        EXPECT_GE(*v, -1000);
        EXPECT_LE(*v, 1000);
    }
    EXPECT_EQ(std::get<int>(args.properties.at("VorlMode")), 1);
    EXPECT_EQ(std::get<std::string>(args.properties.at("UID")), "u1");
    vt::engine().runFrames(2);
    EXPECT_EQ(GlobleDeclaration::previousSessionName, "Live-1") << "the name of the session actually joined";
    // The match code reaches the runner through this static, so it has to be the same object that
    // the session manager holds.
    EXPECT_EQ(MainManager::ActiveRunner.get(), session.runner());
}

TEST_F(SessionTest, OfflineReplacesTheLobbyRunnerWithALocalOne) {
    signIn();
    SessionNetworking& session = makeSession();
    // The plain pointer stays valid after the manager lets the runner go, because runners_ still
    // owns it.
    ScriptedRunner* lobby = current();
    GlobleDeclaration::vorlMode = VorlMode::Offline;
    session.StartJoinSession();
    // The old runner is shut down before the new one takes its place, so current() may be null or
    // still the lobby runner for some frames; the predicate has to rule out both.
    ASSERT_TRUE(runUntil([&] { return current() && current() != lobby && !current()->starts.empty(); }));
    EXPECT_EQ(lobby->shutdowns, std::vector<vt::ShutdownReason>{vt::ShutdownReason::Ok});
    EXPECT_TRUE(current()->isSinglePlayer());
    EXPECT_EQ(current()->starts[0].sessionName, "offline");
    EXPECT_TRUE(current()->lobbyJoins.empty()) << "a local session needs no lobby";
}

TEST_F(SessionTest, AFailedStartHidesTheLoadingPanelAndClearsTheRejoinFlag) {
    signIn();
    SessionNetworking& session = makeSession();
    vt::GameObject* panel = nullptr;
    vt::engine().build([&] { panel = &vt::engine().createObject("pnl"); });
    // Keeps the panel through a scene load, so that the pointer can still be checked at the end.
    panel->dontDestroyOnLoad();
    session.pnlLoading = panel;
    current()->startOk = false;
    // With an immediate answer, request and failure would fall into one call and the panel could
    // not be seen while shown. Holding the answer opens a gap of two frames between them.
    current()->holdStart = true;
    session._allowSurvivorInGameRejoin = true;
    GlobleDeclaration::vorlMode = VorlMode::Live;
    GlobleDeclaration::previousSessionName = "before";
    session.StartJoinSession();
    vt::engine().runFrames(2);
    EXPECT_TRUE(panel->activeSelf()) << "shown while the session starts";
    current()->answerStart();
    vt::engine().runFrames(2);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_FALSE(session._allowSurvivorInGameRejoin);
    // The remembered name changes on a successful start alone, so a failed attempt does not lose
    // the session that could be continued.
    EXPECT_EQ(GlobleDeclaration::previousSessionName, "before");
}

TEST_F(SessionTest, JoinTipsAtTheSecondAndEveryFifthPlayerOnlyInAMatch) {
    signIn();
    SessionNetworking& session = makeSession();
    int joined = 0;
    session.OnPlayerJoined.add([&] { ++joined; });
    ScriptedRunner* runner = current();
    // A second player would earn a banner in a match; here the event must still be raised while
    // the banner is held back.
    runner->injectPlayerJoined(2);
    EXPECT_EQ(joined, 1) << "the event comes without a match scene";
    EXPECT_TRUE(tips_.empty()) << "no banner before the match scene is in";

    loadMatch();
    // Drops whatever the scene load may have shown, so the tips counted below come from the joins.
    tips_.clear();
    for (int p = 3; p <= 10; ++p) runner->injectPlayerJoined(p);
    // Counts 3..10: tips at 5 and 10 only.
    EXPECT_EQ(tips_, (std::vector<std::string>{SessionNetworking::TIP_PLAYER_JOINED, SessionNetworking::TIP_PLAYER_JOINED}));
    // One join before the match scene and eight in it, for players 3 to 10: the event is raised
    // for each join, with or without a tip.
    EXPECT_EQ(joined, 9);
}

TEST_F(SessionTest, ALeaveThatLeavesOnePlayerBringsTheLonelyTip) {
    signIn();
    SessionNetworking& session = makeSession();
    loadMatch();
    int left = 0;
    // The event is not raised for each leave: in Live it comes when the leave brings the count
    // down to one.
    session.OnPlayerLeft.add([&] { ++left; });
    ScriptedRunner* runner = current();
    GlobleDeclaration::vorlMode = VorlMode::Live;
    runner->injectPlayerJoined(2);
    runner->injectPlayerJoined(3);
    tips_.clear();
    // Three players become two, which is still company, so neither the event nor the tip comes.
    // The next leave takes two to one and brings both.
    runner->injectPlayerLeft(3);
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(tips_.empty());
    runner->injectPlayerLeft(2);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(tips_, std::vector<std::string>{SessionNetworking::TIP_LONELY});

    // The same fall from two players to one, but in Survivor it must raise neither the event nor
    // the tip.
    GlobleDeclaration::vorlMode = VorlMode::Survivor;
    runner->injectPlayerJoined(4);
    tips_.clear();
    runner->injectPlayerLeft(4);
    EXPECT_EQ(left, 1) << "Survivor counts its own leaves";
    EXPECT_TRUE(tips_.empty());
}

TEST_F(SessionTest, ShutdownReasonsThatReturnToTheTitleScene) {
    const struct {
        vt::ShutdownReason reason;
        bool home;
    } rows[] = {
        {vt::ShutdownReason::Ok, false},
        {vt::ShutdownReason::Error, true},
        {vt::ShutdownReason::GameFull, false},
        {vt::ShutdownReason::GameClosed, false},
        {vt::ShutdownReason::GameNotFound, false},
        {vt::ShutdownReason::CustomAuthenticationFailed, false},
        {vt::ShutdownReason::DisconnectedByServer, true},
        {vt::ShutdownReason::ConnectionTimeout, true},
        {vt::ShutdownReason::OperationTimeout, true},
        {vt::ShutdownReason::ServiceTimeout, true},
    };
    signIn();
    SessionNetworking& session = makeSession();
    // The rows share one session manager. Each shutdown leaves it without a runner, and the end of
    // the loop connects a fresh one for the next row.
    for (const auto& row : rows) {
        SCOPED_TRACE(vt::toString(row.reason));
        EXPECT_EQ(SessionNetworking::ReturnsHome(row.reason), row.home);
        vt::engine().registerScene(7, "elsewhere", [](vt::Engine&) {});
        // Moves away from the title scene first. A row that went home would otherwise leave
        // "game_title" active and spoil the check of a following row that must stay.
        vt::engine().loadSceneNow("elsewhere");
        MainManager::disconnected = false;
        session.StartJoinSession();
        GlobleDeclaration::vorlMode = VorlMode::Live;
        vt::engine().runFrames(2);
        ScriptedRunner* runner = current();
        ASSERT_NE(runner, nullptr);
        runner->running = false;  // lost by itself
        runner->raiseShutdown(row.reason);
        vt::engine().runFrames(1);
        // Compares two truth values, so a row fails both when it wrongly goes home and when it
        // wrongly stays.
        EXPECT_EQ(vt::engine().activeSceneName() == "game_title", row.home);
        EXPECT_EQ(MainManager::disconnected, row.home);
        // Holds for all rows: the runner is dropped even for the reasons that do not change the
        // scene.
        EXPECT_EQ(session.runner(), nullptr) << "a runner that stopped is forgotten";
        EXPECT_EQ(MainManager::ActiveRunner, nullptr);
        // The next start makes a fresh runner and joins the lobby again.
        session.startRoutine(session.ConnectToServer(nullptr));
        vt::engine().runFrames(2);
    }
}

TEST_F(SessionTest, EverySpawnPointLiesInAZoneAtHeightPointThree) {
    // The outer zones reach to the edges of the world, so the limits are fixed here to known
    // numbers that the table below repeats as H and L.
    MainManager::HalfEarthWidth = 100.0f;
    MainManager::LimitEarthHeight = 40.0f;
    const float H = 100.0f, L = 40.0f;
    // Each row holds the lowest and highest x, then the lowest and highest z. The last two
    // rectangles overlap for x from 85 to 100 and z from -40 to -21.
    const float zones[8][4] = {{-H, -46, -L, 11}, {-H, -69, 11, 32}, {-32, -9, 6, 32}, {-20, 5, -L, 2},
                               {23, 62, -L, -2},  {76, H, 0, 28},    {85, H, -L, 0},   {62, H, -L, -21}};
    int hits[8] = {};
    for (int i = 0; i < 4000; ++i) {
        const vt::Vector3 p = SessionNetworking::GetRandomPosition();
        EXPECT_FLOAT_EQ(p.y, 0.3f);
        bool inside = false;
        // The search does not stop at the first match, so a point in the overlap counts for both
        // zones and the hits can add up to more than 4000.
        for (int z = 0; z < 8; ++z)
            if (p.x >= zones[z][0] && p.x <= zones[z][1] && p.z >= zones[z][2] && p.z <= zones[z][3]) {
                inside = true;
                ++hits[z];
            }
        EXPECT_TRUE(inside) << p.x << ", " << p.z;
    }
    // An even draw among eight zones gives about 500 of 4000 to each. Asking for more than 300
    // leaves room for chance, yet fails if a zone is left out.
    for (int z = 0; z < 8; ++z) EXPECT_GT(hits[z], 300) << "zone " << z << " is drawn";
}

TEST_F(SessionTest, TheLocalJoinSpawnsTheStormWithInputAuthority) {
    // The spawn needs a template of this name, and the NetworkObject on it is what carries the
    // input authority checked below.
    vt::Resources::registerTemplate("pre_vorl", [](vt::Engine& e) -> vt::GameObject& {
        vt::GameObject& o = e.createObject("pre_vorl");
        o.addComponent<vt::NetworkObject>();
        return o;
    });
    signIn();
    SessionNetworking& session = makeSession();
    ScriptedRunner* runner = current();
    // Set before the join is reported, because the join counts as the local one when its player
    // number equals this.
    runner->local = 3;
    runner->injectPlayerJoined(3);
    ASSERT_TRUE(session.playerRefence);
    EXPECT_EQ(session.playerRefence->inputAuthority(), 3);
    EXPECT_EQ(session.localPlayer, 3);
    runner->injectPlayerLeft(3);
    EXPECT_FALSE(session.playerRefence) << "the local leave despawns the storm";
}

TEST_F(SessionTest, ASecondSessionManagerRemovesItselfAndTheFirstKeepsItsRunner) {
    signIn();
    SessionNetworking& first = makeSession();
    vt::NetworkRunner* runner = first.runner();
    // The result is left unused because the second manager removes itself.
    makeSession();
    vt::engine().runFrames(1);
    EXPECT_EQ(SessionNetworking::Instance(), &first);
    EXPECT_EQ(first.runner(), runner);
    EXPECT_EQ(runners_.size(), 1u) << "the copy made no runner";
}

TEST_F(SessionTest, NotificationsOfAForgottenRunnerAreIgnored) {
    signIn();
    SessionNetworking& session = makeSession();
    // Sharing ownership keeps the runner alive past CancelRunner, so it can still send the late
    // notifications.
    std::shared_ptr<ScriptedRunner> old = runners_.back();
    session.CancelRunner();
    ASSERT_EQ(session.runner(), nullptr);
    int joined = 0;
    session.OnPlayerJoined.add([&] { ++joined; });
    old->injectPlayerJoined(2);
    // ConnectionTimeout is one of the reasons that lead home and set the disconnected flag, so the
    // flag staying false shows that the notification was not acted on.
    old->raiseShutdown(vt::ShutdownReason::ConnectionTimeout);
    vt::engine().runFrames(1);
    EXPECT_EQ(joined, 0);
    EXPECT_FALSE(MainManager::disconnected);
}

TEST_F(SessionTest, ExitShutsDownRejoinsTheLobbyAndLoadsTheTitleScene) {
    signIn();
    SessionNetworking& session = makeSession();
    GlobleDeclaration::vorlMode = VorlMode::Live;
    session.StartJoinSession();
    vt::engine().runFrames(3);
    loadMatch();
    // Held by shared pointer so the finished runner outlives the exit and its shutdowns can be
    // read afterwards.
    std::shared_ptr<ScriptedRunner> match = runners_.back();
    session.StartExitGame();
    ASSERT_TRUE(runUntil([] { return vt::engine().activeSceneName() == "game_title"; }));
    // A single entry: the exit shuts the match runner down once, with Ok, which is not a reason
    // that counts as a disconnect.
    EXPECT_EQ(match->shutdowns, std::vector<vt::ShutdownReason>{vt::ShutdownReason::Ok});
    // The lobby is joined again on another runner; the one that was shut down is not used again.
    EXPECT_NE(current(), match.get());
    EXPECT_TRUE(session.isConnectedToLobby);
    EXPECT_FALSE(MainManager::disconnected);
    EXPECT_EQ(MainManager::ActiveRunner, nullptr);
}

TEST_F(SessionTest, ExitReachesTheTitleSceneWithThePopupWhenTheLobbyJoinFails) {
    signIn();
    SessionNetworking& session = makeSession();
    loadMatch();
    // The first runner has already joined its lobby, so this hits the runner made during the exit.
    // Leaving works and the rejoin fails, and the player must still get out of the match.
    nextLobbyOk = false;
    session.StartExitGame();
    ASSERT_TRUE(runUntil([] { return vt::engine().activeSceneName() == "game_title"; }));
    EXPECT_TRUE(MainManager::disconnected);
    EXPECT_FALSE(session.isConnectedToLobby);
}

TEST_F(SessionTest, ContinueRejoinsThePreviousSessionByName) {
    signIn();
    SessionNetworking& session = makeSession();
    GlobleDeclaration::vorlMode = VorlMode::Live;
    session.StartJoinSession();
    vt::engine().runFrames(3);
    ASSERT_EQ(GlobleDeclaration::previousSessionName, "Live-1");
    MainManager& manager = loadMatch();
    // Set by hand to stand for a match waiting to be continued; a successful rejoin has to clear
    // it.
    manager.needReConnect = true;
    std::shared_ptr<ScriptedRunner> match = runners_.back();
    session.ReConnect();
    // Waits for a start on a new runner, since the old match runner already has one of its own in
    // starts.
    ASSERT_TRUE(runUntil([&] { return current() && current() != match.get() && !current()->starts.empty(); }));
    // The remembered name is passed explicitly. An empty name would ask for a fill room and could
    // land in another session.
    EXPECT_EQ(current()->starts[0].sessionName, "Live-1");
    vt::engine().runFrames(2);
    EXPECT_FALSE(manager.needReConnect);
    EXPECT_EQ(match->shutdowns, std::vector<vt::ShutdownReason>{vt::ShutdownReason::Ok});
}

TEST_F(SessionTest, AFailedContinueLeadsToTheTitleSceneInsteadOfAMatchWithoutARunner) {
    signIn();
    SessionNetworking& session = makeSession();
    loadMatch();
    // The continue needs a new runner, and that one is refused by the lobby, so the attempt ends
    // before a session is started.
    nextLobbyOk = false;
    session.ReConnect();
    ASSERT_TRUE(runUntil([] { return vt::engine().activeSceneName() == "game_title"; }));
    EXPECT_TRUE(MainManager::disconnected);
}

TEST_F(SessionTest, DisconnectAndFailedConnectionReturnHome) {
    signIn();
    makeSession();
    // This callback carries no shutdown reason, yet it has to take the same way home as a lost
    // connection.
    current()->raiseDisconnectedFromServer();
    vt::engine().runFrames(1);
    EXPECT_EQ(vt::engine().activeSceneName(), "game_title");
    EXPECT_TRUE(MainManager::disconnected);
}

}  // namespace
