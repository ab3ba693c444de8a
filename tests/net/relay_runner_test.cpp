// The relay runner against a real relay on an ephemeral loopback port. The second peer runs as its own
// process, since the engine is one per process.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "net/net_fixture.h"
#include "net/relay_runner.h"
#include "server/relay/relay_server.h"
#include "server/token.h"

// Starts a relay server inside the test process, drives one RelayRunner against it by running
// engine frames by hand, and starts a helper program as the second player. The fixture's key pair
// ties the parts together: the server gets the public half and tokenFor signs with the secret
// half. Results, join events and remote state arrive while frames run, so the tests poll through
// frameUntil instead of blocking. The environment declared here is copied for the helper, with its
// token added.
extern char** environ;

namespace vt::test {
namespace {

// Keeps runner callbacks as strings in arrival order, so a test can wait for one event by its
// exact text or look at the whole history.
class Heard : public Component, public NetworkRunnerCallbacks {
public:
    std::vector<std::string> events;
    void onConnectedToServer(NetworkRunner&) override { events.push_back("connected"); }
    void onPlayerJoined(NetworkRunner&, PlayerRef p) override { events.push_back("joined:" + std::to_string(p)); }
    void onPlayerLeft(NetworkRunner&, PlayerRef p) override { events.push_back("left:" + std::to_string(p)); }
    void onShutdown(NetworkRunner&, ShutdownReason r) override { events.push_back(std::string("shutdown:") + toString(r)); }
    bool heard(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

class RelayRunnerTest : public NetTest {
protected:
    // Runs the base setup first because the listener is built in the engine. The listener is kept
    // across scene loads, since the first test loads a scene while joining and still needs the
    // join event afterwards.
    void SetUp() override {
        NetTest::SetUp();
        relay::RelayConfig config;
        config.publicKey = keys.publicKey;
        config.peerTimeoutMs = 3000;
        server = std::make_unique<relay::RelayServer>(config);
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        engine().build([&] {
            GameObject& go = engine().createObject("listener");
            go.dontDestroyOnLoad();
            heard = &go.addComponent<Heard>();
        });
    }
    // Stops the server before the base class tears down the rest.
    void TearDown() override {
        if (server) server->stop();
        NetTest::TearDown();
    }
    // The two times lie on either side of the present, 10 seconds back and 3600 ahead, so a small
    // clock difference or a slow run does not matter.
    std::string tokenFor(const std::string& uid) const {
        const auto now = static_cast<int64_t>(std::time(nullptr));
        return token::issue({uid, false, now - 10, now + 3600}, keys.secretKey);
    }
    // The session name is repeated on the helper's command line; change both together or the two
    // peers will not meet.
    StartGameArgs argsFor(const std::string& uid, const std::string& token) const {
        StartGameArgs args;
        args.sessionName = "it-room";
        args.lobby = "lobby-a";
        args.properties["VorlMode"] = 1;
        args.auth = AuthValues{{{"p", uid}, {"v", "1.0.3"}, {"l", "lobby-a"}, {"d", "device-" + uid}}, token};
        return args;
    }
    // Runs frames until the condition holds; false after the deadline.
    static bool frameUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
        // The deadline is wall time, while each frame advances the engine by a fixed 1/60 s
        // however long it really took. The condition is tested before the deadline, so one that
        // already holds returns true without running a frame.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine().runFrame(1.0f / 60.0f);
            // Gives the server and the helper process time to work between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    token::KeyPair keys = token::generateKeyPair();
    std::unique_ptr<relay::RelayServer> server;
    // Points at a component owned by the engine's object, so it is not deleted here.
    Heard* heard = nullptr;
};

TEST_F(RelayRunnerTest, TwoPeersExchangeSpawnsStateAndProcedures) {
    auto runner = std::make_shared<RelayRunner>("127.0.0.1", server->port());
    int loads = 0;
    engine().registerScene(2, "match", [&](Engine&) { ++loads; });
    StartGameArgs args = argsFor("uid-alpha", tokenFor("uid-alpha"));
    args.sceneIndex = 2;
    std::optional<StartResult> result;
    runner->startGame(args, [&](const StartResult& r) { result = r; });
    ASSERT_TRUE(frameUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok) << result->message;
    // The join event is awaited separately, as it need not have arrived together with the start
    // result.
    ASSERT_TRUE(frameUntil([&] { return heard->heard("joined:" + std::to_string(runner->localPlayer())); }));
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(runner->isConnected());
    EXPECT_TRUE(runner->isMasterClient());
    EXPECT_EQ(runner->verifiedUserId(), "uid-alpha");
    EXPECT_EQ(runner->userIdOf(runner->localPlayer()), "uid-alpha");
    EXPECT_EQ(runner->sessionInt("VorlMode"), 1);
    EXPECT_EQ(runner->sessionInfo()->name, "it-room");

    NetworkObject* mineObj = runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY);
    ASSERT_NE(mineObj, nullptr);
    StormState* mine = stateOf(mineObj);
    mine->displayName = "Alpha";
    // A fresh spawn carries a provisional id at or above the base. Dropping below it shows that
    // the relay has assigned the real one.
    ASSERT_TRUE(frameUntil([&] { return mineObj->id() < RelayRunner::PROVISIONAL_ID_BASE; }));

    // The second peer, in its own process.
    const std::string port = std::to_string(server->port());
    const std::string env = "VT_PEER_TOKEN=" + tokenFor("uid-bravo");
    // Holds bare pointers into environ and env, so env must outlive the posix_spawn call. The list
    // has to end with a null pointer.
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(const_cast<char*>(env.c_str()));
    envp.push_back(nullptr);
    const char* argv[] = {VT_RELAY_PEER, port.c_str(), "uid-bravo", "it-room", nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, with 0 for success.
    ASSERT_EQ(posix_spawn(&pid, VT_RELAY_PEER, nullptr, nullptr, const_cast<char* const*>(argv), envp.data()), 0);

    StormState* theirs = nullptr;
    bool answered = false;
    int status = -1;
    bool exited = false;
    // The child is polled with WNOHANG because a blocking wait would stop the frames, and with
    // them this peer's answers to the helper.
    const bool ok = frameUntil([&] {
        for (NetworkObject* o : runner->spawnedObjects())
            if (!o->hasStateAuthority()) theirs = stateOf(o);
        // Answers once, after the other storm has appeared. If the call is refused, answered stays
        // false and the next frame tries again.
        if (theirs && !answered) {
            mine->windSpeed = 88.0f;
            answered = mine->call(5);  // to all, owner only
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        return exited;
    });
    if (!ok) {
        // Kill and reap before the assertion below, which would leave the test with the helper
        // still running.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ok) << "the second peer did not finish";
    // The exit code means something only after a normal exit, so this check comes first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Compared with null and not dereferenced, because the helper has exited and its storm may be
    // gone.
    ASSERT_NE(theirs, nullptr);

    // Everything the second peer did arrived here with it as the source.
    bool pushedHere = false;
    // Procedure 2 goes to the state authority, which is this peer for its own storm. A source
    // other than the local player proves that the call crossed the relay.
    for (const auto& [index, source] : mine->calls) pushedHere |= index == 2 && source != runner->localPlayer();
    EXPECT_TRUE(pushedHere);
    // Its storm goes when it leaves.
    ASSERT_TRUE(frameUntil([&] { return runner->spawnedObjects().size() == 1; }));
    // Matches by prefix, since the helper's player number is not kept.
    EXPECT_TRUE(std::any_of(heard->events.begin(), heard->events.end(),
                            [](const std::string& e) { return e.rfind("left:", 0) == 0; }));
    // Plain "despawned", without ":authority", because this peer did not hold the storm.
    EXPECT_EQ(events.back(), "despawned");

    bool done = false;
    runner->shutdownAsync(ShutdownReason::Ok, [&] { done = true; });
    // No frame runs in between, so the callback must have fired before shutdownAsync returned.
    EXPECT_TRUE(done);
    EXPECT_TRUE(heard->heard("shutdown:Ok"));
    EXPECT_FALSE(runner->isRunning());
}

TEST_F(RelayRunnerTest, RemoteStateAndCallsFromTheSecondPeerArriveInOrder) {
    // The same exchange seen from this side: the storm of the other process, its 20-character name cut to
    // 16, its wind speed and its procedure to all, called before the relay had confirmed the object.
    auto runner = std::make_shared<RelayRunner>("127.0.0.1", server->port());
    std::optional<StartResult> result;
    runner->startGame(argsFor("uid-alpha", tokenFor("uid-alpha")), [&](const StartResult& r) { result = r; });
    ASSERT_TRUE(frameUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok);
    // Used at once, without waiting for the relay's id as the first test does.
    StormState* mine = stateOf(runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY));
    mine->displayName = "Alpha";

    const std::string port = std::to_string(server->port());
    const std::string env = "VT_PEER_TOKEN=" + tokenFor("uid-bravo");
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(const_cast<char*>(env.c_str()));
    envp.push_back(nullptr);
    const char* argv[] = {VT_RELAY_PEER, port.c_str(), "uid-bravo", "it-room", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, VT_RELAY_PEER, nullptr, nullptr, const_cast<char* const*>(argv), envp.data()), 0);

    StormState* theirs = nullptr;
    bool answered = false;
    const bool ok = frameUntil([&] {
        for (NetworkObject* o : runner->spawnedObjects())
            if (!o->hasStateAuthority()) theirs = stateOf(o);
        if (!theirs) return false;
        if (!answered) {
            mine->windSpeed = 88.0f;
            answered = mine->call(5);
        }
        bool called = false;
        for (const auto& [index, source] : theirs->calls) called |= index == 1 && source == theirs->object()->stateAuthority();
        // Waits for both, as the call and the state may arrive in different frames.
        return called && theirs->windSpeed.get() == 77.0f;
    });
    int status = 0;
    if (!ok) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ok);
    // Read while the helper's storm is still spawned; the later waits may remove it.
    const PlayerRef bravo = theirs->object()->stateAuthority();
    EXPECT_EQ(theirs->displayName.get(), "abcdefghijklmnop");
    EXPECT_EQ(runner->userIdOf(bravo), "uid-bravo");  // the id the relay verified from the token
    EXPECT_TRUE(heard->heard("joined:" + std::to_string(bravo)));
    // This peer's write to the other's storm stays local until its next update.
    theirs->isFighting = true;
    EXPECT_TRUE(theirs->isFighting.get());
    ASSERT_TRUE(frameUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GE(runner->roundTripSeconds(), 0.0f);
    // Ticks follow the session clock and drive the behaviours.
    const int32_t from = runner->tick();
    const int before = mine->ticks;
    ASSERT_TRUE(frameUntil([&] { return runner->tick() >= from + 3; }));
    // At least three, because the loop may stop after a frame that ran more than one tick.
    EXPECT_GE(mine->ticks - before, 3);
}

TEST_F(RelayRunnerTest, RefusedSignInAndSpawnsWithoutSession) {
    auto runner = std::make_shared<RelayRunner>("127.0.0.1", server->port());
    EXPECT_EQ(runner->spawn("pre_storm", Vector3{0.0f}, math::IDENTITY), nullptr);
    std::optional<StartResult> result;
    AuthValues bad{{{"p", "uid-x"}, {"v", "1.0.3"}, {"l", "lobby-a"}, {"d", "device"}}, "not-a-token"};
    runner->joinLobby("lobby-a", bad, [&](const StartResult& r) { result = r; });
    ASSERT_TRUE(frameUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->ok);
    EXPECT_EQ(result->reason, ShutdownReason::CustomAuthenticationFailed);
    EXPECT_TRUE(heard->heard("shutdown:CustomAuthenticationFailed"));
    EXPECT_FALSE(runner->isRunning());

    // Nobody listening: the connection fails with a timeout.
    relay::ClientConfig quick;
    quick.connectTimeoutMs = 300;
    auto lost = std::make_shared<RelayRunner>("127.0.0.1", 1, quick);
    // Cleared so that the earlier refusal cannot satisfy the next wait.
    result.reset();
    lost->joinLobby("lobby-a", bad, [&](const StartResult& r) { result = r; });
    ASSERT_TRUE(frameUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->ok);
}

}  // namespace
}  // namespace vt::test
