/*
 * Checks what several real clients see of one another through a running relay: admission to the
 * lobby, session starts and listing, object state, procedure calls, hand-over of the master role,
 * and the reasons given when a link ends. A test brings its peers to the needed phase with the
 * harness helpers, acts through one client and pumps until the effect shows at the others. Where a
 * refusal brings no event to wait for, the test pumps for a fixed span and then looks for the
 * absence of the effect or at the server's counters.
 */
#include "relay_harness.h"

#include <enet/enet.h>

#include <algorithm>

using namespace vt::relay;
using namespace vt::relay::testing;
using vt::token::issue;

namespace {

// The default object size in spawnSeen(). The state test writes up to word 29 of such objects, so
// the size must stay above that.
constexpr size_t STORM_WORDS = 53;

// Each test gets a fresh relay with the harness's settings. A test that needs other settings stops
// this relay, changes config and calls start() again.
class Relay : public ::testing::Test, public RelayHarness {
protected:
    void SetUp() override { start(); }

    // The result points into the client's current list, which later pumping may replace, so wait
    // conditions look the name up anew each time.
    static const SessionInfo* listed(const Peer& p, const std::string& name) {
        for (const auto& s : p.client->sessionList())
            if (s.name == name) return &s;
        return nullptr;
    }

    // Spawns and waits until every peer in `all` holds the object; returns its id.
    NetworkId spawnSeen(Peer& owner, std::vector<Peer*> all, uint8_t flags = 0, std::vector<ProcedureRule> rules = {},
                        std::vector<uint32_t> words = std::vector<uint32_t>(STORM_WORDS, 0)) {
        // spawn() returns only a local reference; the id arrives later in the owner's Spawned
        // event carrying the same reference. Until then id is 0, which also keeps the check on the
        // other peers from running too early.
        const uint32_t ref = owner->spawn(11, owner->localPlayer(), flags, words, rules);
        NetworkId id = 0;
        EXPECT_TRUE(pumpUntil([&] {
            for (const auto& e : owner.log)
                if (e.type == ClientEventType::Spawned && e.localRef == ref) id = e.object;
            if (!id) return false;
            return std::all_of(all.begin(), all.end(), [&](Peer* p) { return p->client->object(id) != nullptr; });
        }));
        return id;
    }
};

}  // namespace

TEST_F(Relay, LobbyJoinTakesTheUserIdFromTheTokenAndRefusesBadAuthentication) {
    Peer& good = inLobby("alice");
    EXPECT_EQ(good->userId(), "alice");
    EXPECT_TRUE(good.saw(ClientEventType::SessionList)) << "the list comes with the join";

    const auto stranger = vt::token::generateKeyPair();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    auto values = authValues("bob");
    struct Case {
        const char* name;
        std::string lobby;
        std::map<std::string, std::string> values;
        std::string token;
    };
    // A null value removes the key, so one helper makes both the wrong and the missing variants.
    auto with = [&](const char* key, const char* value) {
        auto v = values;
        if (value) v[key] = value;
        else v.erase(key);
        return v;
    };
    // Each case spoils one thing in an otherwise valid join for bob. In the case "lobby not the
    // backend's" the lobby and the l value are changed together, so they agree with each other and
    // only the relay's settings speak against them; the case after it makes the two disagree.
    const Case cases[] = {
        {"signed by another key", LOBBY, values, issue({"bob", false, now, now + 60}, stranger.secretKey)},
        {"expired token", LOBBY, values, issue({"bob", false, now - 120, now - 60}, keys.secretKey)},
        {"garbage token", LOBBY, values, "not-a-token"},
        {"p names somebody else", LOBBY, with("p", "alice"), tokenFor("bob")},
        {"no p at all", LOBBY, with("p", nullptr), tokenFor("bob")},
        {"version not allowed", LOBBY, with("v", "0.9"), tokenFor("bob")},
        {"no version", LOBBY, with("v", nullptr), tokenFor("bob")},
        {"lobby not the backend's", "lobby-b", with("l", "lobby-b"), tokenFor("bob")},
        {"lobby id differs from the lobby", LOBBY, with("l", "lobby-b"), tokenFor("bob")},
        {"no lobby id", LOBBY, with("l", nullptr), tokenFor("bob")},
    };
    for (const auto& c : cases) {
        Peer& p = connect("bob");
        p->joinLobby(c.lobby, c.values, c.token);
        ASSERT_TRUE(pumpUntil([&] { return p.saw(ClientEventType::Shutdown); })) << c.name;
        EXPECT_EQ(p->shutdownReason(), ShutdownReason::CustomAuthenticationFailed) << c.name;
        EXPECT_FALSE(p.saw(ClientEventType::LobbyJoined)) << c.name;
        forget(p);
    }
    // Exactly one failure per case, ten in all, so alice's good join was not counted. The check
    // stands before carol's attempt, which fails for another reason.
    EXPECT_EQ(server->stats().authFailures, std::size(cases));

    setSettingsAvailable(false);
    Peer& late = connect("carol");
    late->joinLobby(LOBBY, authValues("carol"), tokenFor("carol"));
    ASSERT_TRUE(pumpUntil([&] { return late.saw(ClientEventType::Shutdown); }));
    EXPECT_EQ(late->shutdownReason(), ShutdownReason::ServiceTimeout) << "no word from the backend";
}

TEST_F(Relay, SessionListFollowsCreationJoinsFlagsAndLeaves) {
    Peer& watcher = inLobby("watcher");
    StartSession request = named("room-1", 4);
    // The request claims a UID of its own, which the relay must replace with the id from the
    // host's token.
    request.properties = {{"VorlMode", 1}, {"UID", std::string("forged")}};
    Peer& host = start("host", request);
    ASSERT_TRUE(host->inSession());

    ASSERT_TRUE(pumpUntil([&] { return listed(watcher, "room-1") != nullptr; }));
    const SessionInfo* info = listed(watcher, "room-1");
    EXPECT_EQ(info->playerCount, 1);
    EXPECT_EQ(info->maxPlayers, 4);
    EXPECT_EQ(info->properties.at("UID"), PropertyValue(std::string("host"))) << "the creator's verified id";
    EXPECT_EQ(info->properties.at("VorlMode"), PropertyValue(1));

    Peer& guest = start("guest", named("room-1"));
    ASSERT_TRUE(guest->inSession());
    EXPECT_TRUE(pumpUntil([&] { return listed(watcher, "room-1") && listed(watcher, "room-1")->playerCount == 2; }));

    // The arguments are open, then visible. Closed but visible keeps the entry in the list with
    // open false, while open but hidden takes it out.
    host->setSessionFlags(false, true);
    EXPECT_TRUE(pumpUntil([&] { return listed(watcher, "room-1") && !listed(watcher, "room-1")->open; }));
    host->setSessionFlags(true, false);
    EXPECT_TRUE(pumpUntil([&] { return !listed(watcher, "room-1"); })) << "hidden sessions are not listed";
    host->setSessionFlags(true, true);
    EXPECT_TRUE(pumpUntil([&] { return listed(watcher, "room-1") != nullptr; }));

    // The session is open and visible again by now, so it ends with its last member. A closed and
    // hidden one would be kept for the grace period.
    guest->disconnect();
    host->disconnect();
    EXPECT_TRUE(pumpUntil([&] { return !listed(watcher, "room-1"); })) << "an empty session goes away";
}

TEST_F(Relay, ASessionListOfLongPropertiesStillReachesTheLobby) {
    // Ten sessions with every property at its longest take more than one frame.
    StartSession big = named("");
    // The loop stops one short of MAX_PROPERTIES, which leaves a place for the UID property that
    // the relay puts in itself.
    for (size_t i = 0; i + 1 < MAX_PROPERTIES; ++i)
        big.properties["p" + std::to_string(i)] = std::string(MAX_PROPERTY_STRING_BYTES, 'x');
    for (int i = 0; i < 10; ++i) {
        big.name = "big-" + std::to_string(i);
        ASSERT_TRUE(start("host" + std::to_string(i), big)->inSession());
    }
    Peer& watcher = inLobby("watcher");
    ASSERT_TRUE(pumpUntil([&] { return watcher.saw(ClientEventType::SessionList); }));
    const size_t listed = watcher->sessionList().size();
    // The list is cut to what fits rather than dropped, so the watcher sees at least five of the
    // ten sessions but not all of them.
    EXPECT_GE(listed, 5u) << "as many as fit";
    EXPECT_LT(listed, 10u);
}

TEST_F(Relay, NamedAndFillStartsJoinCreateOrFailWithTheRightReason) {
    StartSession live;
    live.mode = StartMode::Fill;
    live.properties = {{"VorlMode", 1}};
    Peer& a = start("a", live);
    ASSERT_TRUE(a->inSession());
    const std::string made = a->session().name;
    EXPECT_FALSE(made.empty()) << "the relay names a filled room";

    Peer& b = start("b", live);
    EXPECT_EQ(b->session().name, made) << "fill joins the open room of the same mode";

    StartSession survivor = live;
    survivor.properties = {{"VorlMode", 4}};
    Peer& c = start("c", survivor);
    EXPECT_NE(c->session().name, made) << "another mode gets its own room";

    Peer& small = start("d", named("duo", 2));
    // This request carries the default limit of 20, but the session exists already and keeps its
    // limit of 2.
    Peer& second = start("e", named("duo"));
    ASSERT_TRUE(small->inSession());
    ASSERT_TRUE(second->inSession());
    EXPECT_EQ(second->session().maxPlayers, 2) << "a join keeps the creator's settings";

    Peer& third = start("f", named("duo"));
    EXPECT_EQ(third.last(ClientEventType::StartFailed)->reason, ShutdownReason::GameFull);
    EXPECT_EQ(third->phase(), RelayClient::Phase::InLobby) << "a failed start stays in the lobby";

    // The session is closed first and then one of its two places is freed. With a place free, the
    // next refusal can only come from the closed flag and no longer from a full game. Both waits
    // make sure the relay has taken in each change before f asks again.
    small->setSessionFlags(false, true);
    ASSERT_TRUE(pumpUntil([&] { return !second->session().open; }));
    second->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return small->players().size() == 1; }));
    startFrom(third, named("duo"));
    EXPECT_EQ(third.last(ClientEventType::StartFailed)->reason, ShutdownReason::GameClosed);

    StartSession only = named("nowhere");
    // JoinOnly must not create the missing session, where Named would.
    only.mode = StartMode::JoinOnly;
    startFrom(third, only);
    EXPECT_EQ(third.last(ClientEventType::StartFailed)->reason, ShutdownReason::GameNotFound);

    StartSession fill = live;
    // With the only room of this mode closed, the fill start has to make a new one.
    a->setSessionFlags(false, true);
    ASSERT_TRUE(pumpUntil([&] { return !b->session().open; }));
    startFrom(third, fill);
    ASSERT_TRUE(third->inSession());
    EXPECT_NE(third->session().name, made) << "fill never joins a closed room";
}

TEST_F(Relay, StateWrittenEveryTickReachesEveryPeerAndLateJoinersGetTheSnapshot) {
    Peer& a = start("a", named("arena"));
    Peer& b = start("b", named("arena"));
    Peer& c = start("c", named("arena"));
    std::vector<Peer*> all{&a, &b, &c};
    ASSERT_TRUE(pumpUntil([&] { return a->players().size() == 3 && b->players().size() == 3; }));

    std::map<Peer*, NetworkId> storms;
    for (Peer* p : all) storms[p] = spawnSeen(*p, all);

    // Every peer writes position-like words every tick; the rest stays as spawned.
    for (uint32_t tick = 1; tick <= 20; ++tick) {
        for (Peer* p : all) {
            // The seed tells owner and tick apart: for player 1 at tick 20 it is 1020, so words 26
            // to 29 get 1020 to 1023 and word 0 gets 3060.
            const uint32_t seed = static_cast<uint32_t>(p->client->localPlayer()) * 1000 + tick;
            ASSERT_TRUE(p->client->writeState(storms[p], 26, {seed, seed + 1, seed + 2, seed + 3}));
            ASSERT_TRUE(p->client->writeState(storms[p], 0, {seed * 3}));
            p->client->flush();
        }
        pumpUntil([] { return false; }, 5);
    }
    // Compares every peer's copy with the owner's, word for word, so the words that were never
    // written must match too.
    auto holdsEveryLastBlock = [&] {
        for (Peer* holder : all)
            for (Peer* owner : all) {
                const ClientObject* mine = owner->client->object(storms[owner]);
                const ClientObject* copy = holder->client->object(storms[owner]);
                if (!mine || !copy || copy->words != mine->words) return false;
            }
        return true;
    };
    ASSERT_TRUE(pumpUntil(holdsEveryLastBlock));
    // The last tick is 20 and word 29 holds seed + 3, hence the player number times 1000 plus 23.
    EXPECT_EQ(b->object(storms[&a])->words[29], a->localPlayer() * 1000u + 23) << "the last write wins";

    // A write by a peer without authority changes only its own copy.
    ASSERT_TRUE(b->writeState(storms[&a], 0, {777}));
    b->flush();
    // A refused write sends nothing to wait for, so the test gives a wrong delivery 100 ms to show
    // up.
    pumpUntil([] { return false; }, 100);
    EXPECT_NE(c->object(storms[&a])->words[0], 777u);
    EXPECT_NE(a->object(storms[&a])->words[0], 777u);

    Peer& late = start("late", named("arena"));
    ASSERT_TRUE(late->inSession());
    ASSERT_TRUE(pumpUntil([&] {
        // The snapshot is compared with each owner's copy and not with b's, because b still holds
        // its own 777 in a's object.
        return std::all_of(all.begin(), all.end(), [&](Peer* owner) {
            const ClientObject* copy = late->object(storms[owner]);
            return copy && copy->words == owner->client->object(storms[owner])->words;
        });
    })) << "the snapshot holds the latest state of every object";

    // Only the state authority may despawn.
    b->despawn(storms[&a]);
    pumpUntil([] { return false; }, 100);
    EXPECT_NE(c->object(storms[&a]), nullptr);
    a->despawn(storms[&a]);
    EXPECT_TRUE(pumpUntil([&] {
        return !late->object(storms[&a]) && !b->object(storms[&a]) && !c->object(storms[&a]) && !a->object(storms[&a]);
    }));
    EXPECT_GE(server->stats().refused, 1u);
}

TEST_F(Relay, ProceduresReachTheirTargetWithTheSourceAndForgedCallsAreRefused) {
    Peer& a = start("a", named("proc"));
    Peer& b = start("b", named("proc"));
    Peer& c = start("c", named("proc"));
    std::vector<Peer*> all{&a, &b, &c};
    ASSERT_TRUE(pumpUntil([&] { return c->players().size() == 3; }));
    // Index 5 may come only from the storm's owner, 7 only from the master; 2 from anyone.
    const NetworkId storm = spawnSeen(b, all, 0, {{5, SourceRule::StateAuthority}, {7, SourceRule::Master}});

    // The pointers lead into the peer's log, so they are used before the next pump and the list is
    // built anew for each check.
    auto callsOf = [](const Peer& p, uint8_t index) {
        std::vector<const ClientEvent*> out;
        for (const auto& e : p.log)
            if (e.type == ClientEventType::ProcedureCalled && e.procedure == index) out.push_back(&e);
        return out;
    };

    EXPECT_EQ(c->callProcedure(storm, 2, ProcedureTarget::StateAuthority, {1, 2, 3, 4}), CallResult::Sent);
    ASSERT_TRUE(pumpUntil([&] { return callsOf(b, 2).size() == 1; }));
    EXPECT_EQ(callsOf(b, 2)[0]->player, c->localPlayer()) << "the source comes with the call";
    EXPECT_EQ(callsOf(b, 2)[0]->payload, (std::vector<uint8_t>{1, 2, 3, 4}));
    // b holds the object, so a call aimed at the state authority is its own to run and is not
    // sent.
    EXPECT_EQ(b->callProcedure(storm, 2, ProcedureTarget::StateAuthority, {}), CallResult::RunLocally);

    EXPECT_EQ(b->callProcedure(storm, 5, ProcedureTarget::All, {9}), CallResult::Sent);
    ASSERT_TRUE(pumpUntil([&] { return callsOf(a, 5).size() == 1 && callsOf(c, 5).size() == 1; }));
    EXPECT_EQ(callsOf(a, 5)[0]->player, b->localPlayer());
    EXPECT_TRUE(callsOf(b, 5).empty()) << "the caller ran it itself";

    // Forged: a peer that is not the owner sends an owner-only call, a non-master a master-only call.
    const uint64_t refusedBefore = server->stats().refused;
    // Three messages from peers without the right to send them: c does not hold the object, for
    // the call as for the state write, and b is not the master. They account for the 3 added to
    // the refused counter below.
    c->sendRaw(CallProcedure{storm, 5, ProcedureTarget::All, {6, 6}});
    b->sendRaw(CallProcedure{storm, 7, ProcedureTarget::All, {6, 6}});
    c->sendRaw(StateDelta{storm, {{0, {0xdead}}}});
    a->callProcedure(storm, 7, ProcedureTarget::All, {1});  // the master may
    ASSERT_TRUE(pumpUntil([&] { return callsOf(b, 7).size() == 1; }));
    // The master's call has arrived by now, but the forged ones came over other connections, so
    // they get another 100 ms to turn up.
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(callsOf(a, 5).size(), 1u);
    EXPECT_TRUE(callsOf(a, 7).empty()) << "the master's own call is not echoed";
    // One call with index 7, and from a, shows that b's forged one did not get through.
    EXPECT_TRUE(callsOf(c, 7).size() == 1 && callsOf(c, 7)[0]->player == a->localPlayer());
    EXPECT_NE(a->object(storm)->words[0], 0xdeadu);
    EXPECT_EQ(server->stats().refused, refusedBefore + 3);

    // 512 bytes with framing is the most a call may take.
    EXPECT_EQ(a->callProcedure(storm, 2, ProcedureTarget::All, std::vector<uint8_t>(504, 1)), CallResult::Sent);
    EXPECT_EQ(a->callProcedure(storm, 2, ProcedureTarget::All, std::vector<uint8_t>(505, 1)), CallResult::Refused);
    // The earlier call with index 2 went to b alone, so c's count starts at zero here.
    ASSERT_TRUE(pumpUntil([&] { return callsOf(c, 2).size() == 1; }));
    EXPECT_EQ(callsOf(c, 2)[0]->payload.size(), 504u);
}

TEST_F(Relay, MalformedInputIsCountedAndDropped) {
    Peer& a = start("a", named("noise"));
    Peer& b = start("b", named("noise"));
    ASSERT_TRUE(pumpUntil([&] { return a->players().size() == 2; }));
    const uint64_t before = server->stats().malformed;
    const std::vector<std::vector<uint8_t>> junk = {
        {0xff, 0xff, 0xff, 0xff, 0xff, 0x01},        // a length beyond the packet
        {3, 0xee, 0, 0},                             // unknown type
        {2, CLIENT_TYPE<Despawn>, 0x80},  // cut varint
        {1, CLIENT_TYPE<JoinLobby>},      // a second lobby join, and short
    };
    for (const auto& packet : junk) a->sendRawBytes(packet);
    // Each packet must be counted at least once. The spawn that follows uses the same link, which
    // shows that junk is dropped without cutting its sender off.
    ASSERT_TRUE(pumpUntil([&] { return server->stats().malformed >= before + junk.size(); }));
    const NetworkId id = spawnSeen(a, {&a, &b});
    EXPECT_NE(id, 0u) << "the connection still works";
}

TEST_F(Relay, MasterHandOverMovesObjectsAndFlagRightsToTheEarliestJoinerLeft) {
    Peer& a = start("a", named("hand"));
    Peer& b = start("b", named("hand"));
    Peer& c = start("c", named("hand"));
    std::vector<Peer*> all{&a, &b, &c};
    ASSERT_TRUE(pumpUntil([&] { return c->players().size() == 3; }));
    EXPECT_TRUE(a->isMaster());
    for (Peer* p : all) {
        EXPECT_EQ(p->client->userIdOf(b->localPlayer()), "b") << "every member knows every verified id";
    }

    // Three objects with different fates when a leaves: the queue is flagged to pass to the next
    // master, the missile has no flags and goes with its owner, and the storm belongs to c and
    // stays.
    const NetworkId queue = spawnSeen(a, all, OBJECT_HAND_TO_MASTER | OBJECT_MASTER_OWNED, {}, {0, 0, 0, 0, 0, 0});
    const NetworkId missile = spawnSeen(a, all, 0, {}, {});
    const NetworkId storm = spawnSeen(c, all);

    // A tick timer written by the first master.
    const uint32_t due = TickTimer::fromNow(a->tick(), a->tickRate(), 60).targetTick;
    ASSERT_TRUE(a->writeState(queue, 0, {due}));
    a->flush();
    ASSERT_TRUE(pumpUntil([&] { return c->object(queue)->words[0] == due; }));

    ASSERT_TRUE(b->writeState(queue, 1, {99}));  // not the holder yet: only b's copy changes
    b->setSessionFlags(false, false);  // not the master: refused
    b->requestAuthority(queue);
    ASSERT_TRUE(pumpUntil([&] { return b.saw(ClientEventType::AuthorityDenied); }));
    EXPECT_TRUE(c->session().open) << "only the master changes the flags";

    a->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return b->isMaster() && c->master() == b->localPlayer(); }));
    const ClientEvent* left = c.last(ClientEventType::PlayerLeft);
    ASSERT_NE(left, nullptr);
    // A proper disconnect is reported as Ok, unlike the timeout that a vanished client leaves
    // behind.
    EXPECT_EQ(left->reason, ShutdownReason::Ok);
    ASSERT_TRUE(pumpUntil([&] {
        return b->hasStateAuthority(queue) && c->object(queue) && c->object(queue)->stateAuthority == b->localPlayer() &&
               !c->object(missile) && !b->object(missile);
    })) << "the queue goes to the new master; the missile goes with its owner";
    EXPECT_EQ(b->object(queue)->words[0], due) << "the timer means the same to the new master";
    // The 99 is what b wrote before it held the queue, when only its own copy changed. On the
    // hand-over that copy counts, so c must now receive the value although b does not write it
    // again.
    EXPECT_TRUE(pumpUntil([&] { return c->object(queue)->words[1] == 99; }))
        << "the new holder's copy becomes everyone's, so no peer is left with a different block";
    EXPECT_NE(c->object(storm), nullptr);

    // Taking over the queue may already have logged such an event, so the test counts from here:
    // two requests, two answers.
    const size_t grantsBefore = b.count(ClientEventType::AuthorityChanged);
    b->requestAuthority(queue);
    b->requestAuthority(queue);
    ASSERT_TRUE(pumpUntil([&] { return b.count(ClientEventType::AuthorityChanged) == grantsBefore + 2; }));
    EXPECT_TRUE(b->hasStateAuthority(queue)) << "asking again changes nothing";
    // A member that is not the master is denied the queue, which was spawned as owned by the
    // master.
    c->requestAuthority(queue);
    ASSERT_TRUE(pumpUntil([&] { return c.saw(ClientEventType::AuthorityDenied); }));

    b->setSessionFlags(false, false);
    EXPECT_TRUE(pumpUntil([&] { return !c->session().open && !c->session().visible; }));
}

TEST_F(Relay, AClientThatVanishesTimesOutForTheOthers) {
    Peer& a = start("a", named("ghost"));
    Peer& b = start("b", named("ghost"));
    ASSERT_TRUE(pumpUntil([&] { return a->players().size() == 2; }));
    const NetworkId storm = spawnSeen(b, {&a, &b});
    // Removed from the pump first, so that b is not serviced again. The relay then has to notice
    // the silence by itself, with the harness's peer timeout of 1500 ms, which is why the wait
    // below has a longer deadline than usual.
    forget(b);
    b->abandon();
    ASSERT_TRUE(pumpUntil([&] { return a.saw(ClientEventType::PlayerLeft); }, 15000));
    EXPECT_EQ(a.last(ClientEventType::PlayerLeft)->reason, ShutdownReason::ConnectionTimeout);
    EXPECT_TRUE(pumpUntil([&] { return !a->object(storm); }));
    EXPECT_EQ(a->players().size(), 1u);
}

TEST_F(Relay, ClosedHiddenSessionKeepsItsMembersPlacesForTheGracePeriod) {
    Peer& a = start("a", named("survive"));
    Peer& b = start("b", named("survive"));
    ASSERT_TRUE(pumpUntil([&] { return a->players().size() == 2; }));
    spawnSeen(a, {&a, &b});
    // Closed and hidden together is the state in which the relay holds an emptied session for its
    // members.
    a->setSessionFlags(false, false);
    ASSERT_TRUE(pumpUntil([&] { return !b->session().open; }));

    Peer& outsider = start("x", named("survive"));
    EXPECT_EQ(outsider.last(ClientEventType::StartFailed)->reason, ShutdownReason::GameClosed);

    // Everyone leaves and rejoins by name, as the match start does.
    b->disconnect();
    a->disconnect();
    // A new connection under the same user id: the relay knows a returning member by the id in the
    // token, not by the link.
    Peer& b2 = start("b", named("survive"));
    Peer& a2 = start("a", named("survive"));
    ASSERT_TRUE(b2->inSession());
    ASSERT_TRUE(a2->inSession());
    EXPECT_FALSE(b2->session().open);
    EXPECT_FALSE(b2->session().visible);
    EXPECT_TRUE(b2->objects().empty()) << "objects do not survive the restart";
    // a was the master before, but the order of return decides, and b came back first.
    EXPECT_TRUE(b2->isMaster()) << "the first to come back leads";

    startFrom(outsider, named("survive"));
    EXPECT_EQ(outsider.last(ClientEventType::StartFailed)->reason, ShutdownReason::GameClosed);

    // a2 is still connected here, so the same user asks for a place that its older link holds.
    Peer& again = start("a", named("survive"));
    EXPECT_TRUE(again->inSession()) << "a member whose old link is still there gets back in";
}

TEST_F(Relay, GraceRunsOutAndTheNameIsFreeAgain) {
    // SetUp() has already started a relay with a grace of 15 seconds; the shorter one takes effect
    // with a new server.
    server->stop();
    config.graceSeconds = 0.3;
    start();
    Peer& a = start("a", named("brief"));
    a->setSessionFlags(false, false);
    ASSERT_TRUE(pumpUntil([&] { return !a->session().open && server->stats().sessions == 1; }));
    a->disconnect();
    // a waits in the lobby and does not rejoin, because a member's return within the grace period
    // would keep the old session.
    Peer& late = inLobby("a");
    ASSERT_TRUE(pumpUntil([&] { return server->stats().sessions == 0; }));
    startFrom(late, named("brief"));
    ASSERT_TRUE(late->inSession());
    // The old session was closed, so an open one under this name must be new.
    EXPECT_TRUE(late->session().open) << "a new session under the old name";
}

TEST_F(Relay, AConnectionThatNeverJoinsALobbyIsLetGo) {
    server->stop();
    config.joinTimeoutMs = 300;
    start();
    Peer& idle = connect("idle");
    ASSERT_TRUE(pumpUntil([&] { return idle.saw(ClientEventType::Shutdown); }));
    EXPECT_EQ(idle->shutdownReason(), ShutdownReason::OperationTimeout);
    Peer& prompt = inLobby("prompt");
    // Twice the join limit of 300 ms passes, enough to show that the limit no longer applies after
    // a lobby join.
    pumpUntil([] { return false; }, 600);
    EXPECT_EQ(prompt->phase(), RelayClient::Phase::InLobby) << "a joined connection stays";
}

TEST_F(Relay, PeersAgreeOnTheSessionTick) {
    Peer& a = start("a", named("clock"));
    pumpUntil([] { return false; }, 300);
    Peer& b = start("b", named("clock"));
    pumpUntil([] { return false; }, 300);  // a few clock samples
    // Both ticks are made signed first, since an unsigned difference would wrap to a huge number
    // when b is ahead.
    const int64_t diff = static_cast<int64_t>(a->tick()) - static_cast<int64_t>(b->tick());
    EXPECT_LE(std::abs(diff), 1);
    // The two waits add up to at least 600 ms, which at 30 ticks a second is 18 ticks, so 15
    // leaves some slack.
    EXPECT_GE(a->tick(), 15u) << "the clock started with the session";
    EXPECT_EQ(a->tickRate(), 30);
}

TEST_F(Relay, ShutdownReasonsTellTimeoutsAndServerStopsApart) {
    Peer& a = start("a", named("bye"));
    ASSERT_TRUE(a->inSession());
    server->stop();
    ASSERT_TRUE(pumpUntil([&] { return a.saw(ClientEventType::Shutdown); }));
    EXPECT_EQ(a->shutdownReason(), ShutdownReason::DisconnectedByServer);
    EXPECT_TRUE(a.saw(ClientEventType::Disconnected));

    // Nobody listens: the connection never comes up.
    ClientConfig quick;
    quick.connectTimeoutMs = 300;
    quick.peerTimeoutMs = 300;
    // connect() takes a shutdown as an outcome too, so the failed attempt comes back as a peer
    // that can be asked for its reason.
    Peer& lost = connect("lost", quick);
    EXPECT_TRUE(lost.saw(ClientEventType::ConnectFailed));
    EXPECT_EQ(lost->shutdownReason(), ShutdownReason::ConnectionTimeout);

    // Somebody listens but never answers: the lobby join times out.
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = 0;
    // A bare ENet host completes the connection but knows nothing of the relay's messages, so the
    // join gets no reply. Port 0 takes a free port, which is then read back from the socket.
    ENetHost* mute = enet_host_create(&address, 4, 1, 0, 0);
    ASSERT_NE(mute, nullptr);
    ENetAddress bound{};
    enet_socket_get_address(mute->socket, &bound);
    // The operation limit is far below the peer timeout, so the unanswered join ends the wait and
    // not a lost link.
    quick.operationTimeoutMs = 300;
    quick.peerTimeoutMs = 5000;
    // The harness's connect() always dials the relay, so this peer is built by hand. `owner` frees
    // it, and it is added to peers so that pumpUntil() services it.
    Peer& waiting = *[&] {
        auto* p = new Peer;
        p->client = std::make_unique<RelayClient>(quick);
        return p;
    }();
    std::unique_ptr<Peer> owner(&waiting);
    peers.push_back(&waiting);
    ASSERT_TRUE(waiting->connect("127.0.0.1", bound.port));
    ENetEvent event;
    ASSERT_TRUE(pumpUntil([&] {
        // The mute host runs on this same thread and makes progress only when serviced, so the
        // condition does that on each round; otherwise the connection would never come up.
        while (enet_host_service(mute, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        return waiting->phase() == RelayClient::Phase::Connected;
    }));
    waiting->joinLobby(LOBBY, authValues("w"), tokenFor("w"));
    ASSERT_TRUE(pumpUntil([&] {
        // Servicing goes on while the join waits, so that the link itself stays alive and only the
        // answer is missing.
        while (enet_host_service(mute, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        return waiting.saw(ClientEventType::Shutdown);
    }));
    EXPECT_EQ(waiting->shutdownReason(), ShutdownReason::OperationTimeout);
    // The order matters: the peer leaves the pump's list before it is freed, and its client is
    // gone before the host it was connected to.
    forget(waiting);
    owner.reset();
    enet_host_destroy(mute);
}
