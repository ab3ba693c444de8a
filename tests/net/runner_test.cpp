// The runner core through the single-player runner and the scriptable fake: backing values, authority,
// procedure delivery and limits, source rules, lifecycle order, ticks and the network transform.
#include <cstring>
#include <memory>

#include "fakes/fake_network_runner.h"
#include "net/net_fixture.h"

namespace vt::test {
namespace {

// A queue-like behaviour: a timer and a counter in networked state.
class QueueState : public NetworkBehaviour {
public:
    // Each field takes one word, so the block is two words long, the size of the zeroed block
    // passed in the tick test.
    Networked<TickTimer> timer{*this};
    Networked<int32_t> required{*this};
};

// Collects join, leave and shutdown events as text, so tests can compare the full sequence and not
// just look for one entry.
class Listener : public Component, public NetworkRunnerCallbacks {
public:
    std::vector<std::string> heard;
    void onPlayerJoined(NetworkRunner&, PlayerRef p) override { heard.push_back("joined:" + std::to_string(p)); }
    void onPlayerLeft(NetworkRunner&, PlayerRef p) override { heard.push_back("left:" + std::to_string(p)); }
    void onShutdown(NetworkRunner&, ShutdownReason r) override { heard.push_back(std::string("shutdown:") + toString(r)); }
};

class RunnerTest : public NetTest {
protected:
    // Adds a queue template and a listener to the base setup. The procedure test calls it again by
    // hand for every case, so it must stay repeatable.
    void SetUp() override {
        NetTest::SetUp();
        Resources::registerTemplate("pre_queue", [](Engine& e) -> GameObject& {
            GameObject& go = e.createObject("queue");
            // A template needs a NetworkObject to be spawned; pre_plain, which has none, makes
            // spawn return null.
            go.addComponent<NetworkObject>();
            go.addComponent<QueueState>();
            return go;
        });
        engine().build([&] { listener = &engine().createObject("listener").addComponent<Listener>(); });
    }
    // Owned by the engine. A scene load destroys the object, so a test that loads one must build a
    // new listener before reading this again.
    Listener* listener = nullptr;
};

TEST_F(RunnerTest, BackingValuesHoldUntilSpawnAndComeBackAtDespawn) {
    GameObject* go = nullptr;
    // Instantiated by the engine and not by a runner, so there is no block and the fields live in
    // their backing values.
    engine().build([&] { go = engine().instantiate("pre_storm"); });
    StormState* s = go->getComponent<StormState>();
    EXPECT_FALSE(s->isSpawned());
    EXPECT_EQ(s->windSpeed.get(), 30.0f);
    s->windSpeed = 44.0f;
    s->displayName = "abcdefghijklmnopqrstuvwxyz";
    EXPECT_EQ(s->windSpeed.get(), 44.0f);
    // The 26 letters are cut to the first 16 on writing, even before a spawn.
    EXPECT_EQ(s->displayName.get(), "abcdefghijklmnop");
    EXPECT_TRUE(s->block().empty());
    // Removed so that the search for "storm" at the end can find only the spawned one.
    engine().destroyImmediate(go);

    auto runner = std::make_shared<SinglePlayerRunner>();
    NetworkObject* o = runner->spawn("pre_storm", Vector3{1, 0, 2}, math::IDENTITY);
    s = stateOf(o);
    ASSERT_TRUE(s->isSpawned());
    EXPECT_EQ(s->windSpeed.get(), 30.0f);  // the backing value went into the block
    EXPECT_EQ(s->netScaleX.get(), 0.2f);
    s->windSpeed = 77.0f;
    // While spawned, a write goes to the block and leaves the backing value alone: 77 is read
    // back, but 30 is still underneath.
    EXPECT_EQ(s->windSpeed.backing(), 30.0f);
    runner->despawn(o);
    // The component can still be read here because the object is destroyed in the next frame and
    // not inside despawn.
    EXPECT_FALSE(s->isSpawned());
    EXPECT_EQ(s->windSpeed.get(), 77.0f);  // the block's last value is the backing value now
    EXPECT_EQ(events.back(), "despawned:authority");
    engine().runFrames(1);
    EXPECT_EQ(runner->findObject(1), nullptr);
    EXPECT_EQ(engine().find("storm"), nullptr);
}

TEST_F(RunnerTest, WritesWithoutAuthorityStayLocalUntilTheNextUpdate) {
    auto runner = std::make_shared<FakeNetworkRunner>();
    runner->connected = true;
    NetworkObject* theirs = runner->injectRemoteSpawn("pre_storm", 2);
    StormState* t = stateOf(theirs);
    t->windSpeed = 55.0f;  // no error, no send
    EXPECT_EQ(t->windSpeed.get(), 55.0f);
    // Two frames make one 30 Hz tick, so there was a tick in which the local write could have been
    // sent.
    engine().runFrames(2);
    EXPECT_TRUE(runner->sentStates.empty());
    std::vector<uint32_t> words = t->block();
    const float w = 31.0f;
    // windSpeed is the first field declared and sits in word 0. Its float bits are copied
    // unchanged, and the other words keep their present values.
    std::memcpy(&words[0], &w, 4);
    ASSERT_TRUE(runner->injectState(theirs->id(), words));
    // The incoming block replaces the local 55 with 31.
    EXPECT_EQ(t->windSpeed.get(), 31.0f);

    NetworkObject* mine = runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY);
    // Lets the new object's first state go out, so that clearing the list leaves just the change
    // made next.
    engine().runFrames(1);
    runner->sentStates.clear();
    stateOf(mine)->windSpeed = 60.0f;
    engine().runFrames(1);
    ASSERT_EQ(runner->sentStates.size(), 1u);
    EXPECT_EQ(runner->sentStates[0].object, mine->id());
    engine().runFrames(1);
    EXPECT_EQ(runner->sentStates.size(), 1u);  // unchanged blocks are not sent again
}

// Covers every mix of target, authority and connection. A call to the state authority runs here if
// this peer holds the object, else it is sent, and without a connection it fails. A call to all
// runs here in every case and is also sent when connected.
TEST_F(RunnerTest, ProcedureDeliveryFollowsTargetAuthorityAndConnection) {
    struct Case {
        int index;  // 2: to the state authority, 1: to all
        bool holds, connected;
        bool ranHere, sent, result;
    };
    const std::vector<Case> cases = {
        {2, true, true, true, false, true},   {2, true, false, true, false, true},
        {2, false, true, false, true, true},  {2, false, false, false, false, false},
        {1, true, true, true, true, true},    {1, true, false, true, false, true},
        {1, false, true, true, true, true},   {1, false, false, true, false, true},
    };
    for (const auto& c : cases) {
        // Starts each case afresh, so the events and objects of one case do not reach the next.
        SetUp();
        auto runner = std::make_shared<FakeNetworkRunner>();
        runner->connected = c.connected;
        // Spawning makes this peer the holder; the injected object belongs to player 2.
        NetworkObject* o = c.holds ? runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY)
                                   : runner->injectRemoteSpawn("pre_storm", 2);
        StormState* s = stateOf(o);
        const std::string label = std::to_string(c.index) + (c.holds ? " holds" : " other") +
                                  (c.connected ? " connected" : " offline");
        // With index 2, not held and offline, nobody can run the call, so it returns false. Index
        // 1 in the same situation still returns true because it ran here.
        EXPECT_EQ(s->call(c.index), c.result) << label;
        EXPECT_EQ(!s->calls.empty(), c.ranHere) << label;
        if (c.ranHere) {
            EXPECT_EQ(s->calls[0].second, 1) << label;  // the caller's player is the source
        }
        EXPECT_EQ(!runner->sentRpcs.empty(), c.sent) << label;
        if (c.sent) {
            EXPECT_EQ(runner->sentRpcs[0].object, o->id());
            EXPECT_EQ(runner->sentRpcs[0].index, c.index);
        }
    }
    // The single-player runner holds everything and runs every call here.
    SetUp();
    auto single = std::make_shared<SinglePlayerRunner>();
    StormState* s = stateOf(single->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY));
    EXPECT_TRUE(s->call(2));
    EXPECT_TRUE(s->call(1));
    EXPECT_TRUE(s->call(7));  // the local player is the master
    // One entry per call: each ran exactly once, although they have different targets and source
    // rules.
    EXPECT_EQ(s->calls.size(), 3u);
}

TEST_F(RunnerTest, CallsOverFiveHundredTwelveFramedBytesAreRefusedOnTheCaller) {
    auto runner = std::make_shared<FakeNetworkRunner>();
    runner->connected = true;
    StormState* s = stateOf(runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY));
    // A list costs 4 bytes for its count and 12 for each point, on top of 8 bytes of framing. 41
    // points give 8 + 4 + 492 = 504, and one more gives 516.
    const auto markLine = [](int points) {
        RpcWriter w;
        w.vec3s(std::vector<Vector3>(static_cast<size_t>(points), Vector3{1.0f}));
        return w;
    };
    EXPECT_EQ(markLine(41).framedSize(), 504u);
    EXPECT_TRUE(s->call(9, markLine(41)));
    // Accepted calls to all count twice, once as sent and once as run here. The refused one below
    // must change neither number.
    EXPECT_EQ(runner->sentRpcs.size(), 1u);
    EXPECT_EQ(s->calls.size(), 1u);
    EXPECT_FALSE(s->call(9, markLine(42)));  // 516 bytes
    EXPECT_EQ(runner->sentRpcs.size(), 1u);
    EXPECT_EQ(s->calls.size(), 1u);
    EXPECT_TRUE(logged("516 bytes"));

    // Each text takes a 4-byte length and its bytes, padded to a multiple of 4. "uid1" is 4 + 4 =
    // 8, and 493 letters are 497, padded to 500.
    const auto chat = [](const std::string& msg, const std::string& sender) {
        RpcWriter w;
        w.text(msg);
        w.text(sender);
        return w;
    };
    const std::string sender = "uid1";                         // 8 bytes
    EXPECT_TRUE(s->call(10, chat(std::string(492, 'a'), sender)));   // 8 + 496 + 8 = 512
    EXPECT_FALSE(s->call(10, chat(std::string(493, 'a'), sender)));  // padded to 500: 516
    std::string wide;
    // The limit counts bytes and not characters: 246 characters of two bytes each fill the same
    // space as 492 letters. This relies on the source file being read as UTF-8.
    for (int i = 0; i < 246; ++i) wide += "é";                       // 492 bytes of UTF-8
    EXPECT_TRUE(s->call(10, chat(wide, sender)));
    // One more byte makes 493, which pads to 500 and frames to 516, just as in the plain text
    // case.
    EXPECT_FALSE(s->call(10, chat(wide + "a", sender)));
    EXPECT_EQ(rpcTextBytes(wide + "a"), 500u);
    // The three accepted calls are the 41 points, the 492 letters and the 246 wide characters.
    EXPECT_EQ(runner->sentRpcs.size(), 3u);
    EXPECT_EQ(s->calls.size(), 3u);
    EXPECT_FALSE(s->call(3));  // not declared
}

TEST_F(RunnerTest, SourceRulesAreCheckedOnReceiptAndOnTheCaller) {
    auto runner = std::make_shared<FakeNetworkRunner>();
    runner->connected = true;
    // Each role belongs to a different player: 1 is local, 2 owns the object, 3 has input
    // authority and 4 is master. A rule that checked the wrong role would therefore show up.
    runner->local = 1;
    runner->master = 4;
    SpawnOptions opts;
    opts.inputAuthority = 3;
    // Held by player 2, so on this peer the calls arrive as they would at a bystander.
    NetworkObject* theirs = runner->injectRemoteSpawn("pre_storm", 2, Vector3{0.0f}, math::IDENTITY, opts);
    StormState* t = stateOf(theirs);
    const uint32_t id = theirs->id();
    struct Case {
        int index;
        PlayerRef source;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {5, 2, true}, {5, 3, false},   // owner only
        {7, 4, true}, {7, 2, false},   // master only
        {1, 9, true},                  // anyone
        {2, 2, false},                 // for the state authority, but this peer is not it
    };
    for (const auto& c : cases) {
        t->calls.clear();
        // The second argument picks the behaviour on the object, 0 being the storm. The result
        // says whether the call was accepted, and the list below shows whether it ran.
        EXPECT_EQ(runner->injectRpc(id, 0, c.index, c.source), c.accepted) << c.index << " from " << c.source;
        EXPECT_EQ(t->calls.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            // The handler must see the sender given with the call, not the local player.
            EXPECT_EQ(t->calls[0].second, c.source);
        }
    }
    EXPECT_FALSE(runner->injectRpc(id, 0, 12, 2));  // unknown procedure
    EXPECT_FALSE(runner->injectRpc(id, 5, 1, 2));   // unknown behaviour

    // Input-authority calls to the state authority, on an object this peer holds.
    NetworkObject* mine = runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY, opts);
    // Procedure 6 passes two checks: this peer holds the object, and player 3 is its input
    // authority. Player 2 fails the second one.
    EXPECT_TRUE(runner->injectRpc(mine->id(), 0, 6, 3));
    EXPECT_FALSE(runner->injectRpc(mine->id(), 0, 6, 2));

    // The caller breaking a rule sends nothing and runs nothing.
    t->calls.clear();
    EXPECT_FALSE(t->call(5));  // not the owner
    EXPECT_FALSE(t->call(7));  // not the master
    // The connection is up, so an empty list means the source rule stopped the calls before
    // sending.
    EXPECT_TRUE(runner->sentRpcs.empty());
    EXPECT_TRUE(t->calls.empty());
}

TEST_F(RunnerTest, SpawnedRunsAfterCreationAndBeforeStart) {
    auto runner = std::make_shared<FakeNetworkRunner>();
    runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY);
    // The whole list is compared, so it also shows that start has not run yet; it comes with the
    // next frame.
    EXPECT_EQ(events, (std::vector<std::string>{"awake", "enable", "spawned"}));
    engine().runFrames(1);
    EXPECT_EQ(events.back(), "start");

    // Inside another build (a scene builder spawning) the creation callbacks still come first.
    events.clear();
    NetworkObject* inner = nullptr;
    engine().build([&] {
        engine().createObject("other");
        // During a build the object exists and has its id at once, but awake, enable and spawned
        // wait until the build ends. Code in a builder must not rely on the networked block yet.
        inner = runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY);
        EXPECT_NE(inner->id(), 0u);
        EXPECT_FALSE(stateOf(inner)->isSpawned());
        EXPECT_TRUE(events.empty());
    });
    EXPECT_EQ(events, (std::vector<std::string>{"awake", "enable", "spawned"}));

    events.clear();
    runner->injectRemoteSpawn("pre_storm", 2);
    // A remote spawn goes through the same order as a local one.
    EXPECT_EQ(events, (std::vector<std::string>{"awake", "enable", "spawned"}));
    engine().runFrames(1);
    EXPECT_EQ(events.back(), "start");

    // Both failures return null: the first name has no template, the second has a template without
    // the needed component.
    EXPECT_EQ(runner->spawn("pre_missing", Vector3{0.0f}, math::IDENTITY), nullptr);
    EXPECT_EQ(runner->spawn("pre_plain", Vector3{0.0f}, math::IDENTITY), nullptr);
    EXPECT_TRUE(logged("has no NetworkObject"));
}

TEST_F(RunnerTest, TicksRunThirtyTimesASecondAndTimersAgree) {
    auto runner = std::make_shared<SinglePlayerRunner>();
    NetworkObject* o = runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY);
    StormState* s = stateOf(o);
    // Sixty frames are one second of engine time. Ticks come on every second frame, giving 30,
    // while render runs on each frame, giving 60.
    engine().runFrames(60);
    EXPECT_EQ(runner->tick(), 30);
    EXPECT_EQ(s->ticks, 30);
    EXPECT_EQ(s->renders, 60);
    // Six frames would have added 3 ticks and 6 renders, but a disabled behaviour gets neither.
    s->setEnabled(false);
    engine().runFrames(6);
    EXPECT_EQ(s->ticks, 30);
    EXPECT_EQ(s->renders, 60);
    s->setEnabled(true);

    const TickTimer t = TickTimer::createFromSeconds(*runner, 1.0f);
    // One second is 30 ticks, counted from the runner's current tick.
    EXPECT_EQ(t.targetTick, runner->tick() + 30);
    EXPECT_NEAR(t.remainingSeconds(*runner), 1.0f, 1e-5f);
    // 58 frames are 29 ticks, one short of the target. The next two frames bring tick 30, on which
    // the timer expires.
    engine().runFrames(58);
    EXPECT_FALSE(t.expired(*runner));
    engine().runFrames(2);
    EXPECT_TRUE(t.expired(*runner));
    EXPECT_EQ(t.remainingSeconds(*runner), 0.0f);
    EXPECT_FALSE(TickTimer::none().expired(*runner));  // never set, never expires
    EXPECT_EQ(TickTimer::none().remainingSeconds(*runner), 0.0f);

    // In networked state: a zeroed block reads as a timer that is not running; a set one survives a copy.
    auto fake = std::make_shared<FakeNetworkRunner>();
    // The temporary pointer lives until the end of the whole call, so the zeroed block is valid
    // while the spawn reads it.
    NetworkObject* q = fake->injectRemoteSpawn("pre_queue", 2, Vector3{0.0f}, math::IDENTITY, {},
                                               std::make_unique<std::vector<uint32_t>>(2, 0u).get());
    auto* qs = q->getComponent<QueueState>();
    EXPECT_FALSE(qs->timer.get().isRunning());
    EXPECT_FALSE(qs->timer.get().expired(*fake));
    NetworkObject* mine = fake->spawn("pre_queue", Vector3{0.0f}, math::IDENTITY);
    auto* ms = mine->getComponent<QueueState>();
    // A timer set to tick 0 is running and already over, so it must be stored differently from the
    // all-zero word that means no timer.
    ms->timer = TickTimer{0};
    EXPECT_TRUE(ms->timer.get().isRunning());
    EXPECT_TRUE(ms->timer.get().expired(*fake));
    ms->timer = TickTimer::createFromSeconds(*fake, 30.0f);
    // 30 seconds at 30 ticks each are 900 ticks.
    EXPECT_EQ(ms->timer.get().targetTick, fake->tick() + 900);
}

TEST_F(RunnerTest, SinglePlayerSessionStartsJoinsAndShutsDown) {
    int loads = 0;
    engine().registerScene(4, "solo", [&](Engine&) { ++loads; });
    auto runner = std::make_shared<SinglePlayerRunner>();
    EXPECT_TRUE(runner->isRunning());
    EXPECT_TRUE(runner->isMasterClient());
    EXPECT_EQ(runner->localPlayer(), 1);
    StartResult got;
    // Left at the default mode, which the single-player runner refuses.
    StartGameArgs shared;
    runner->startGame(shared, [&](const StartResult& r) { got = r; });
    EXPECT_FALSE(got.ok);

    StartGameArgs args;
    args.mode = GameMode::Single;
    args.sceneIndex = 4;
    args.properties["VorlMode"] = 5;
    runner->startGame(args, [&](const StartResult& r) { got = r; });
    // Read straight after startGame, so the result callback has to come before it returns. The
    // scene itself loads in the following frame.
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(runner->sessionInt("VorlMode"), 5);
    EXPECT_EQ(runner->sessionInfo()->name, "offline");
    EXPECT_EQ(runner->sessionInfo()->maxPlayers, 1);
    engine().runFrames(1);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(engine().activeSceneName(), "solo");
    // The listener did not survive the scene load; a new one hears the local join.
    engine().build([&] { listener = &engine().createObject("listener").addComponent<Listener>(); });
    // The join is delivered in a frame after the load, which leaves time to build the new listener
    // first.
    engine().runFrames(1);
    EXPECT_EQ(listener->heard, std::vector<std::string>{"joined:1"});

    NetworkObject* o = runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY);
    ASSERT_NE(o, nullptr);
    bool done = false;
    runner->shutdownAsync(ShutdownReason::Ok, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(runner->isRunning());
    EXPECT_EQ(listener->heard.back(), "shutdown:Ok");
    // Shutdown despawns the remaining objects, and this runner held the storm, hence the authority
    // ending.
    EXPECT_EQ(events.back(), "despawned:authority");
    runner->shutdown(ShutdownReason::Error);  // a second call does nothing
    // Two entries in all, joined:1 and shutdown:Ok, so the second shutdown reported nothing.
    EXPECT_EQ(listener->heard.size(), 2u);
    EXPECT_EQ(runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY), nullptr);
    // Destruction finishes in a frame, so the object is looked up after one.
    engine().runFrames(1);
    EXPECT_EQ(engine().find("storm"), nullptr);
}

TEST_F(RunnerTest, FakePlaysOtherPeersJoiningAndLeaving) {
    auto runner = std::make_shared<FakeNetworkRunner>();
    runner->connected = true;
    // This peer starts as an ordinary member, so that it can take over when player 1 leaves.
    runner->local = 2;
    runner->master = 1;
    runner->players = {{1, "uid-a"}, {2, "uid-b"}};
    EXPECT_FALSE(runner->isMasterClient());
    runner->injectPlayerJoined(3, "uid-c");
    EXPECT_EQ(runner->userIdOf(3), "uid-c");
    EXPECT_EQ(runner->activePlayers(), (std::vector<PlayerRef>{1, 2, 3}));

    SpawnOptions handOver;
    // These options separate the two objects of player 1: the queue is to pass to the next master,
    // while the storm, with default options, goes with its owner.
    handOver.handToMasterOnLeave = true;
    handOver.masterOwned = true;
    NetworkObject* queue = runner->injectRemoteSpawn("pre_queue", 1, Vector3{0.0f}, math::IDENTITY, handOver);
    NetworkObject* storm = runner->injectRemoteSpawn("pre_storm", 1);
    // Copied now because the storm will be gone when the id is looked up.
    const uint32_t stormId = storm->id();
    queue->requestStateAuthority();  // held by the master, and this peer is not it
    EXPECT_EQ(queue->stateAuthority(), 1);

    runner->injectPlayerLeft(1);
    // Players 2 and 3 remain, and 2 becomes master.
    EXPECT_EQ(runner->master, 2);
    EXPECT_TRUE(runner->isMasterClient());
    EXPECT_TRUE(queue->hasStateAuthority());  // handed to the new master
    EXPECT_EQ(runner->findObject(stormId), nullptr);
    EXPECT_EQ(events.back(), "despawned");
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"joined:3", "left:1"}));
    // The count covers the whole test, the explicit request and the handover together.
    EXPECT_EQ(runner->authorityRequests.size(), 1u);

    // A remote despawn comes only from the object's authority.
    NetworkObject* other = runner->injectRemoteSpawn("pre_storm", 3);
    // Player 2 is named as the sender, but 3 holds the object. Without a named sender the despawn
    // is accepted.
    EXPECT_FALSE(runner->injectRemoteDespawn(other->id(), 2));
    EXPECT_TRUE(runner->injectRemoteDespawn(other->id()));
    // And this peer cannot despawn what it does not hold.
    NetworkObject* third = runner->injectRemoteSpawn("pre_storm", 3);
    runner->despawn(third);
    // The refused despawn leaves the object registered under its id.
    EXPECT_NE(runner->findObject(third->id()), nullptr);
}

TEST_F(RunnerTest, NetworkTransformFollowsTheShortWayAcrossTheSeam) {
    auto runner = std::make_shared<FakeNetworkRunner>();
    runner->connected = true;
    NetworkObject* mine = runner->spawn("pre_moving", Vector3{98.0f, 0.3f, 5.0f}, math::IDENTITY);
    auto* nt = mine->getComponent<NetworkTransform>();
    // The spawn position is in the block before any frame has run.
    EXPECT_EQ(nt->statePosition(), Vector3(98.0f, 0.3f, 5.0f));
    mine->transform().setLocalScale(Vector3{2.0f, 1.0f, 2.0f});
    engine().runFrames(1);
    EXPECT_EQ(nt->stateScale(), Vector3(2.0f, 1.0f, 2.0f));
    // From here the object's own position and the state differ on purpose: the object is at 0 and
    // the state stays at 98.
    nt->setEnabled(false);
    mine->transform().setLocalPosition(Vector3{0.0f});
    engine().runFrames(1);
    EXPECT_EQ(nt->statePosition().x, 98.0f);  // switched off: no writes

    std::vector<uint32_t> words = nt->block();
    // Starts the follower from the owner's block. The spawn position of 0 must lose against the 98
    // in it.
    NetworkObject* theirs = runner->injectRemoteSpawn("pre_moving", 2, Vector3{0.0f}, math::IDENTITY, {}, &words);
    auto* follower = theirs->getComponent<NetworkTransform>();
    EXPECT_EQ(theirs->transform().localPosition(), Vector3(98.0f, 0.3f, 5.0f));  // snapped at spawn
    // The owner crossed the seam at +100 and is at -99 now.
    NetCodec<Vector3>::encode(Vector3{-99.0f, 0.3f, 5.0f}, words.data());
    // From 98 to -99 is 3 units across the seam, but 197 through the middle.
    ASSERT_TRUE(runner->injectState(theirs->id(), words));
    float lastX = 98.0f;
    bool wrapped = false;
    for (int i = 0; i < 60; ++i) {
        engine().runFrames(1);
        const float x = theirs->transform().localPosition().x;
        EXPECT_GE(x, -100.0f);
        EXPECT_LT(x, 100.0f);
        // Stays set once x has turned negative, which splits the path into its parts before and
        // after the seam.
        if (x < 0.0f) wrapped = true;
        if (!wrapped) {
            EXPECT_GE(x, lastX);  // eastwards to the seam, never back through the middle
        } else {
            // After the seam x climbs from -100 towards -99 and must not overshoot the target.
            EXPECT_LE(x, -99.0f + 1e-3f);
        }
        lastX = x;
    }
    // Without this, a follower that never moved would pass the checks in the loop.
    EXPECT_TRUE(wrapped);
    EXPECT_NEAR(theirs->transform().localPosition().x, -99.0f, 1e-2f);

    follower->setEnabled(false);
    NetCodec<Vector3>::encode(Vector3{10.0f, 0.3f, 5.0f}, words.data());
    // The new state is accepted while the follower is off; only the movement towards 10 must not
    // happen.
    ASSERT_TRUE(runner->injectState(theirs->id(), words));
    engine().runFrames(5);
    EXPECT_NEAR(theirs->transform().localPosition().x, -99.0f, 1e-2f);  // switched off: no following
}

}  // namespace
}  // namespace vt::test
