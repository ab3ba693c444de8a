// The survivor waiting room: the requirement over time, the countdown and its cancel, the match start
// and the rejoin of every peer, the restored queue after the restart, and the late-join gate.
#include "menu/menu_net.h"
#include "platform/ui.h"
#include "scenes/survivor_room.h"
#include "session/session_fixture.h"
#include "session/survivor_queue_manager.h"

namespace {

constexpr const char* ROOM = "Survivor-7";

class SurvivorTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        scenes::registerSurvivorTemplates();
        vt::Resources::registerTemplate("pre_vorl", [](vt::Engine& e) -> vt::GameObject& {
            vt::GameObject& o = e.createObject("pre_vorl");
            o.addComponent<vt::NetworkObject>();
            return o;
        });
        GlobleDeclaration::vorlMode = VorlMode::Survivor;
        MenuNet::VorlMode = 4;
        SurvivorQueueManager::MatchHasStarted = false;
    }

    // A session of `players` with this peer as player 1 and master, unless `master` says otherwise.
    std::shared_ptr<vt::FakeNetworkRunner> room(int players, vt::PlayerRef master = 1) {
        // Uses the plain fake runner without a session manager, so these tests see the queue's own
        // behavior. The loop starts at 2 because this peer is already player 1: room(3) adds
        // players 2 and 3.
        auto r = std::make_shared<vt::FakeNetworkRunner>();
        r->connected = true;
        r->master = master;
        r->session = vt::SessionInfo{ROOM, 1, 20, true, true, {}};
        for (int p = 2; p <= players; ++p) r->injectPlayerJoined(p, "user-" + std::to_string(p));
        return r;
    }
    // The queue belongs to the master and passes to the next one when the master leaves, so the
    // room keeps its state through such a change.
    static SurvivorQueueManager& spawnQueue(vt::FakeNetworkRunner& r) {
        vt::SpawnOptions options;
        options.masterOwned = true;
        options.handToMasterOnLeave = true;
        vt::NetworkObject* o = r.spawn(SurvivorQueueManager::TEMPLATE, vt::Vector3{0.0f}, vt::math::IDENTITY, options);
        EXPECT_NE(o, nullptr);
        return *o->gameObject().getComponent<SurvivorQueueManager>();
    }
    // The engine runs 60 frames to the second. Adding 0.5 rounds to the nearest frame, as a
    // difference of two floats can fall just short of a whole number and would lose a frame when
    // cut off: 0.1 s gives 6 frames.
    static void seconds(float s) { vt::engine().runFrames(static_cast<int>(s * 60.0f + 0.5f)); }
};

TEST_F(SurvivorTest, TheRequirementHoldsThirtySecondsThenFallsByOneEveryFifteenToTwo) {
    auto r = room(1);
    SurvivorQueueManager& q = spawnQueue(*r);
    // By the rule the requirement reaches 2 after 30 + 17 × 15 = 285 s (18 drops, the first at 30 s).
    const struct {
        // The times lie 0.2 s around the drops. At 29.8 s none has happened and 20 holds, at 30.2
        // s it is 19, and 15 s later 18. At 284.8 s there have been 17 drops, which leaves 3; the
        // last one gives 2, and 400 s shows that it stops there.
        float at;
        int required;
    } table[] = {{0.2f, 20}, {29.8f, 20}, {30.2f, 19}, {45.2f, 18}, {284.8f, 3}, {285.2f, 2}, {400.0f, 2}};
    float now = 0.0f;
    for (const auto& row : table) {
        // The table holds times since the spawn, so only the difference to the previous row is
        // run.
        seconds(row.at - now);
        now = row.at;
        EXPECT_EQ(q.CurrentMinRequired.get(), row.required) << "at " << row.at << " s";
    }
    EXPECT_EQ(q.CurrentState.get(), GameState::Lobby);
    EXPECT_EQ(SurvivorQueueUI::lobbyText(1, q.CurrentMinRequired.get()), "Waiting for more Players: 1 / 2");
    // A requirement of 0 is shown as the full 20.
    EXPECT_EQ(SurvivorQueueUI::lobbyText(1, 0), "Waiting for more Players: 1 / 20");
}

// The room's explanation lines: the waiting one, the countdown's one, never both (they share a place).
struct RoomLines {
    vt::GameObject *waiting = nullptr, *game = nullptr;
    vt::Text* title = nullptr;
    static RoomLines build() {
        // The canvas is built first because the room's panel is looked up beneath it. The lookup
        // must include inactive objects, as one of the two lines is always hidden.
        vt::engine().build([] { vt::engine().createObject("MainCanvas"); });
        vt::engine().build([] { scenes::buildSurvivorRoom(); });
        const auto at = [](const char* name) {
            return vt::engine().findIncludingInactive(std::string("/MainCanvas/Panel_survivor/") + name);
        };
        return {at("Text_queueExplain"), at("Text_gameExplain"), at("Text_title")->getComponent<vt::Text>()};
    }
    void expect(bool counting) const {
        EXPECT_EQ(waiting->activeSelf(), !counting);
        EXPECT_EQ(game->activeSelf(), counting);
        EXPECT_EQ(title->text, counting ? "Get Ready!" : "");
    }
};

TEST_F(SurvivorTest, EnoughPlayersCloseTheRoomAndCountDownAndTooFewReopenIt) {
    const RoomLines lines = RoomLines::build();
    auto r = room(1);
    SurvivorQueueManager& q = spawnQueue(*r);
    // One second past the last drop at 285 s, so a single further player is enough to start the
    // countdown.
    seconds(286.0f);
    lines.expect(false);
    ASSERT_EQ(q.CurrentMinRequired.get(), 2);
    r->injectPlayerJoined(2, "user-2");
    seconds(0.1f);
    EXPECT_EQ(q.CurrentState.get(), GameState::Starting);
    EXPECT_FALSE(r->session->isOpen);
    EXPECT_FALSE(r->session->isVisible);
    EXPECT_NEAR(q.GetCountdownTime(), 29.9f, 0.1f);
    EXPECT_EQ(SurvivorQueueUI::countdownText(30.0f, 2), "Match Starting in: 30.0s\n(2 Players)");
    lines.expect(true);
    seconds(10.0f);
    EXPECT_EQ(q.CurrentMinRequired.get(), 2) << "no drop during the countdown";
    // Leaves one player where two are required, which must stop the timer and undo both flags, or
    // the room could not fill up again.
    r->injectPlayerLeft(2);
    seconds(0.1f);
    EXPECT_EQ(q.CurrentState.get(), GameState::Lobby);
    EXPECT_TRUE(r->session->isOpen);
    EXPECT_TRUE(r->session->isVisible);
    EXPECT_FALSE(q.StartTimer.get().isRunning());
    lines.expect(false);
}

TEST_F(SurvivorTest, TheCountdownsEndLocksTheMatchAndSendsEveryPeerBackToTheSessionByName) {
    // The queue takes these defaults when it is spawned, so they are set before the spawn and put
    // back right after it. They are static, and zeros left behind would reach later tests.
    SurvivorQueueManager::defaultInitialHoldTime = 0.0f;  // as soon as the room has 2
    SurvivorQueueManager::defaultReductionInterval = 0.0f;
    auto r = room(3);
    SurvivorQueueManager& q = spawnQueue(*r);
    SurvivorQueueManager::defaultInitialHoldTime = 30.0f;
    SurvivorQueueManager::defaultReductionInterval = 15.0f;
    seconds(1.0f);
    ASSERT_EQ(q.CurrentState.get(), GameState::Starting);
    // The countdown began during the second before, so another 30 s carry it past its end.
    seconds(30.0f);
    EXPECT_EQ(q.CurrentState.get(), GameState::InGame);
    EXPECT_TRUE(q.IsMatchLocked.get());
    EXPECT_TRUE(SurvivorQueueManager::MatchHasStarted);
    EXPECT_EQ(q.AlivePlayerCount.get(), 3);
    ASSERT_EQ(r->sentRpcs.size(), 1u);
    // The payload begins with the session's name, which a receiving peer compares with its own
    // session before it acts.
    vt::RpcReader reader(r->sentRpcs[0].payload);
    std::string name;
    ASSERT_TRUE(reader.text(name));
    EXPECT_EQ(name, ROOM);
    EXPECT_TRUE(logged("[SurvivorQueueManager] Match started with 3 players"));
}

// The peer that is not master: a procedure from the queue's authority naming its own session sends it
// back into that session with the rejoin flag, so its storm spawns without the gate.
TEST_F(SurvivorTest, TheMatchStartProcedureActsOnlyFromTheQueuesAuthorityNamingThisSession) {
    signIn();
    SessionNetworking& session = makeSession();
    ScriptedRunner* lobby = current();
    ASSERT_NE(lobby, nullptr);
    lobby->joinedName = ROOM;
    // Makes the other player the master, so this peer can only receive the match start.
    lobby->master = 2;
    session.StartJoinSession();
    vt::engine().runFrames(3);
    ScriptedRunner* r = current();
    ASSERT_EQ(r->sessionInfo()->name, ROOM);
    r->injectPlayerJoined(2, "master-uid");
    vt::NetworkObject* queue = r->injectRemoteSpawn(SurvivorQueueManager::TEMPLATE, 2);
    ASSERT_NE(queue, nullptr);
    const auto call = [&](const std::string& named, vt::PlayerRef from) {
        vt::RpcWriter w;
        w.text(named);
        return r->injectRpc(queue->id(), 0, SurvivorQueueManager::RPC_RECONNECT_ALL_FOR_MATCH, from, w.bytes());
    };
    EXPECT_FALSE(call(ROOM, 3)) << "only the queue's state authority may send it";
    // This call comes from the rightful sender and so gets past the authority check. It is the
    // name that makes the procedure refuse it, which the log line shows.
    call("Survivor-other", 2);
    vt::engine().runFrames(3);
    EXPECT_FALSE(SurvivorQueueManager::MatchHasStarted);
    EXPECT_TRUE(logged("ReconnectAllForMatchRpc refused: it names another session"));
    EXPECT_EQ(current(), r);

    call(ROOM, 2);
    // The flag is set during the call, before this peer leaves its runner. Being static it
    // outlasts the change of runner, and the new session's queue can restore the match from it.
    EXPECT_TRUE(SurvivorQueueManager::MatchHasStarted);
    ASSERT_TRUE(runUntil([&] { return current() && current() != r && !current()->starts.empty(); }));
    EXPECT_EQ(current()->starts.back().sessionName, ROOM);
    EXPECT_EQ(current()->starts.back().sceneIndex, 5);
    EXPECT_TRUE(session._allowSurvivorInGameRejoin);
    current()->injectPlayerJoined(current()->local);
    EXPECT_TRUE(session.playerRefence) << "the rejoin spawns at once";
    // The permission is good for one spawn. If it stayed set, a later join could pass the gate
    // without being checked.
    EXPECT_FALSE(session._allowSurvivorInGameRejoin);
}

// Friends see the match as not joinable from its start; the rejoin writes the record anew from its
// session start, joinable again (a late friend then meets the late-join gate).
TEST_F(SurvivorTest, TheMatchStartNarrowsThePresenceAndTheRejoinWritesItAnew) {
    // An empty profile document is enough: the presence write needs the document to exist but no
    // field in it.
    const std::string doc = "users/u1/public/data";
    docs_->documents[doc] = vt::DocumentSnapshot{true, 1, vt::Json::object()};
    signIn("u1");
    SessionNetworking& session = makeSession();
    current()->joinedName = ROOM;
    current()->master = 2;
    session.StartJoinSession();
    vt::engine().runFrames(3);
    ScriptedRunner* r = current();
    ASSERT_EQ(docs_->documents[doc].getBool("presence.isOpen"), true);
    r->injectPlayerJoined(2, "master-uid");
    vt::NetworkObject* queue = r->injectRemoteSpawn(SurvivorQueueManager::TEMPLATE, 2);
    vt::RpcWriter w;
    w.text(ROOM);
    // Drops the first start's writes, so the list below begins with the match start.
    docs_->writes.clear();
    ASSERT_TRUE(r->injectRpc(queue->id(), 0, SurvivorQueueManager::RPC_RECONNECT_ALL_FOR_MATCH, 2, w.bytes()));
    EXPECT_EQ(docs_->documents[doc].getBool("presence.isOpen"), false);
    EXPECT_EQ(docs_->documents[doc].getString("presence.sessionName"), ROOM);

    ASSERT_TRUE(runUntil([&] { return current() != r && current() && !current()->starts.empty(); }));
    vt::engine().runFrames(2);
    // Keeps the first operation of each write, with a minus sign for a delete. The expected order
    // is the narrowing at the match start, the delete on leaving the old session and the new
    // record from the rejoin.
    std::vector<std::string> fields;
    for (const auto& [path, ops] : docs_->writes)
        fields.push_back((ops[0].kind == vt::FieldOp::Kind::Delete ? "-" : "") + ops[0].field);
    EXPECT_EQ(fields, (std::vector<std::string>{"presence.isOpen", "-presence", "presence"}));
    EXPECT_EQ(docs_->documents[doc].getBool("presence.isOpen"), true);
    EXPECT_EQ(docs_->documents[doc].getInt("presence.vorlMode"), 4);
}

TEST_F(SurvivorTest, TheRejoinedSessionsQueueRestoresTheLockedMatchAndHidesTheSessionAgain) {
    // Must be set before the spawn, because the new queue decides from it whether to restore the
    // match or to open a waiting room.
    SurvivorQueueManager::MatchHasStarted = true;
    auto r = room(2);  // the first two back; the session was found open and listed
    SurvivorQueueManager& q = spawnQueue(*r);
    seconds(0.2f);
    EXPECT_EQ(q.CurrentState.get(), GameState::InGame);
    EXPECT_TRUE(q.IsMatchLocked.get());
    // A running match waits for nobody, so no requirement is left. The two players present become
    // the alive count.
    EXPECT_EQ(q.CurrentMinRequired.get(), 0);
    EXPECT_EQ(q.AlivePlayerCount.get(), 2);
    EXPECT_FALSE(r->session->isOpen);
    EXPECT_FALSE(r->session->isVisible);
    EXPECT_TRUE(logged("SurvivorQueueManager: MatchHasStarted=true, restoring InGame state."));
    r->injectPlayerLeft(2);
    EXPECT_EQ(q.AlivePlayerCount.get(), 2) << "without a session manager nobody counts the leave";
}

TEST_F(SurvivorTest, PlayInSurvivorWithoutANameStartsAFreshMatch) {
    SurvivorQueueManager::MatchHasStarted = true;
    signIn();
    SessionNetworking& session = makeSession();
    // The missing name is what clears the flag. A start with a name, as in the test of a leave
    // during the match, keeps it, and that is how a rejoin finds its match again.
    session.StartJoinSession();
    vt::engine().runFrames(3);
    EXPECT_FALSE(SurvivorQueueManager::MatchHasStarted);
}

TEST_F(SurvivorTest, TheLateJoinGateSendsALockedMatchsJoinerHomeAndLetsOthersIn) {
    struct Case {
        const char* name;
        bool queue;
        bool locked;
        bool spawned;
        float within;  // seconds
    };
    const Case cases[] = {
        {"locked match", true, true, false, 0.5f},
        {"waiting room", true, false, true, 0.5f},
        {"no queue within 5 s", false, false, true, 5.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        signIn();
        SessionNetworking& session = makeSession();
        current()->master = 2;
        session.StartJoinSession(ROOM);
        vt::engine().runFrames(3);
        ScriptedRunner* r = current();
        if (c.queue) {
            vt::NetworkObject* q = r->injectRemoteSpawn(SurvivorQueueManager::TEMPLATE, 2);
            // The queue's state as it would arrive from its master, one value per word. Only the
            // state in word 1 and the lock in word 5 matter here; the others stay 0.
            std::vector<uint32_t> words(6, 0);
            words[1] = 2;                    // InGame
            words[5] = c.locked ? 1u : 0u;   // IsMatchLocked
            if (!c.locked) words[1] = 0;     // Lobby
            r->injectState(q->id(), words);
        }
        // The arrival of the local player starts the gate, so the queue's state must be in place
        // before it. Without a queue the gate lets the player in after its 5 s, hence the 5.5 s in
        // that row.
        r->injectPlayerJoined(r->local);
        if (!c.queue) {
            EXPECT_FALSE(session.playerRefence) << "the gate waits for a queue first";
        }
        seconds(c.within);
        EXPECT_EQ(bool(session.playerRefence), c.spawned);
        EXPECT_EQ(MainManager::disconnected, !c.spawned);
        if (!c.spawned) {
            // Sent home means one orderly shutdown and no runner left in the session manager. The
            // fixture still holds the runner, so it can be read here.
            EXPECT_EQ(r->shutdowns, std::vector<vt::ShutdownReason>{vt::ShutdownReason::Ok});
            EXPECT_EQ(session.runner(), nullptr);
        }
        TearDown();
    }
}

TEST_F(SurvivorTest, ALeaveDuringTheMatchLowersTheAliveCountOnTheMasterOnly) {
    SurvivorQueueManager::MatchHasStarted = true;
    signIn();
    SessionNetworking& session = makeSession();
    session.StartJoinSession(ROOM);
    vt::engine().runFrames(3);
    ScriptedRunner* r = current();
    r->injectPlayerJoined(2, "u2");
    r->injectPlayerJoined(3, "u3");
    // Spawned after the joins and with the match flag set, so the restored count covers this peer
    // and players 2 and 3. One leave then takes it from 3 to 2. Here a session manager is present
    // to pass the leave on, and this peer is the master.
    SurvivorQueueManager& q = spawnQueue(*r);
    seconds(0.2f);
    ASSERT_EQ(q.AlivePlayerCount.get(), 3);
    r->injectPlayerLeft(3);
    EXPECT_EQ(q.AlivePlayerCount.get(), 2);
    EXPECT_TRUE(logged("[Survivor] Player left. Alive count: 2"));
    (void)session;
}

}  // namespace
