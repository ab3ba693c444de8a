// The main road against the game's own server in this process: the backend over HTTP with a real SQLite
// file and the relay over real sockets, the game's backend client and relay runner.
#include <chrono>
#include <filesystem>
#include <thread>

#include "account/fire.h"
#include "match/match_fixture.h"
#include "menu/main_menu_buttons.h"
#include "net/relay_runner.h"
#include "platform/auth.h"
#include "platform/backend/client.h"
#include "platform/moderation.h"
#include "scenes/title_scene.h"
#include "server/backend/test_server.h"
#include "server/embedded_server.h"
#include "session/lobby_id_manager.h"
#include "session/session_networking.h"

namespace {

using vt::backend::test::TempDir;

// Runs the game's client, session manager and relay runner against a server started for each test.
// Since the engine, the backend connection and several settings are global, whatever SetUp points
// at this server has to be put back in TearDown.
class OnlineTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        vt::EmbeddedServerOptions options;
        options.dataFolder = dir_.path;
        options.gameVersion = Fire::versionNumber;
        // The low Argon2 cost keeps password hashing from slowing the tests.
        options.argonOpsLimit = 1;
        options.argonMemLimit = 8192;
        std::string error;
        server_ = vt::startEmbeddedServer(options, &error);
        ASSERT_NE(server_, nullptr) << error;
        connectClient();
        // The lobby the relay accepts is the backend's.
        lobbyId_ = server_->backend().showConfig()["lobbyId"];
        LobbyIdManager::fallbackLobbyId = lobbyId_;
        const std::string host = server_->relayHost;
        const uint16_t port = server_->relayPort;
        // Host and port are captured by value, so the factory does not depend on the fixture or
        // the server object when it is called.
        SessionNetworking::onlineRunnerFactory = [host, port] { return std::make_shared<vt::RelayRunner>(host, port); };
    }
    // Goes from the users of the server down to the server itself: first the global hooks, then
    // the scene objects, then the backend client, and the server last. Stopping the server earlier
    // would leave live runners and client requests without a peer.
    void TearDown() override {
        SessionNetworking::onlineRunnerFactory = nullptr;
        LobbyIdManager::fallbackLobbyId = LobbyIdManager::DEFAULT_FALLBACK_LOBBY_ID;
        GameFixture::TearDown();  // drops the scene objects, and with them the session manager's runner
        vt::backend::disconnect();
        // Runs what is still queued for the main thread, so that it does not carry over into the
        // next test.
        vt::MainThread::drain();
        server_.reset();
    }

    // Also called in the middle of a test to imitate a restart: the data folder stays the same, so
    // whatever the client stored on disk is found again.
    void connectClient() {
        vt::backend::ClientOptions client;
        client.baseUrl = server_->httpUrl;
        client.dataFolder = dir_.path / "client";
        std::filesystem::create_directories(client.dataFolder);
        client.workers = 3;
        std::string error;
        ASSERT_TRUE(vt::backend::connect(client, &error)) << error;
    }

    // Frames in real time until done (at most `seconds`).
    static bool pumpUntil(const std::function<bool()>& done, double seconds = 30.0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The deadline is wall time while each frame advances the game by 1/60 s. With a sleep of
        // about 1 ms per frame, game time can run well ahead of the clock.
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            vt::engine().runFrame(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One last look, so a condition met during the final frame still counts.
        return done();
    }
    // True means the task ended, not that it succeeded; callers check isCompletedSuccessfully
    // separately.
    template <class T>
    static bool finish(const vt::Task<T>& task) {
        return pumpUntil([&] { return task.isCompleted(); });
    }

    // Registers a bare match scene holding a tagged camera, and a "pre_vorl" template with just
    // the two network components, so a session can start without the real match content. Tests
    // that enter a session call this first.
    static void registerMatchStubs() {
        vt::engine().registerScene(scenes::MATCH_SCENE_INDEX, scenes::MATCH_SCENE_NAME, [](vt::Engine& e) {
            vt::GameObject& camera = e.createObject("Main Camera");
            camera.setTag("MainCamera");
            camera.addComponent<vt::Camera>();
        });
        vt::Resources::registerTemplate("pre_vorl", [](vt::Engine& e) -> vt::GameObject& {
            vt::GameObject& o = e.createObject("pre_vorl");
            o.addComponent<vt::NetworkObject>();
            o.addComponent<vt::NetworkTransform>();
            return o;
        });
    }

    // An anonymous account signed in on the game's client, with its session manager in the lobby.
    SessionNetworking& signedInSessionManager() {
        const auto guest = vt::auth()->signInAnonymously();
        // These are EXPECT checks because the ASSERT macros return without a value and cannot be
        // used in a function that returns a reference.
        EXPECT_TRUE(finish(guest));
        EXPECT_TRUE(guest.isCompletedSuccessfully()) << guest.error();
        SessionNetworking* session = nullptr;
        vt::engine().build([&] { session = &vt::engine().createObject("SessionNetworking").addComponent<SessionNetworking>(); });
        EXPECT_TRUE(pumpUntil([&] { return session->isConnectedToLobby; })) << "lobby join";
        return *session;
    }

    // Play in Live: the session joined, with the local storm spawned.
    static std::optional<vt::SessionInfo> startLive(SessionNetworking& session) {
        // The mode is a global, so it is set before the join starts.
        GlobleDeclaration::vorlMode = VorlMode::Live;
        session.StartJoinSession();
        // Waits for both the local player object and the runner's session state. The runner is
        // tested for null because it can be absent while the session manager moves from lobby to
        // session.
        if (!pumpUntil([&] { return session.playerRefence && session.runner() && session.runner()->isInSession(); }))
            return std::nullopt;
        return session.runner()->sessionInfo();
    }

    vt::backend::test::Client& http() {
        // Created on first use and then kept, so a test's HTTP calls share one client.
        if (!http_) http_ = std::make_unique<vt::backend::test::Client>(std::stoi(server_->httpUrl.substr(server_->httpUrl.rfind(':') + 1)));
        return *http_;
    }

    // A second player with an account of its own and a runner outside the game's session manager.
    struct OtherPlayer {
        std::string uid, token, lobby;
        std::shared_ptr<vt::RelayRunner> runner;
        // Leaves the session when the test ends. Copies would share the runner, and the first one
        // destroyed would shut it down for the others, so pass this struct by reference.
        ~OtherPlayer() {
            if (runner) runner->shutdown(vt::ShutdownReason::Ok);
        }
        // A Live session, by fill-room when the name is empty; `claimedUid` is the "UID" it sends.
        bool start(const std::string& name, const std::string& claimedUid = {}) {
            vt::StartGameArgs args = SessionNetworking::SessionArgsFor(VorlMode::Live, name);
            args.sceneIndex = -1;
            // Only this property carries the claimed id. The authentication values below keep the
            // account's real uid, so a false claim still comes with a valid sign-in.
            args.properties = {{"WindDirX", 0}, {"WindDirZ", 0}, {"VorlMode", 1}, {"UID", claimedUid.empty() ? uid : claimedUid}};
            args.lobby = lobby;
            vt::AuthValues auth;
            auth.values = {{"p", uid}, {"v", Fire::versionNumber}, {"l", lobby}, {"d", "second-device"}};
            auth.token = token;
            args.auth = auth;
            std::optional<vt::StartResult> result;
            runner->startGame(args, [&](const vt::StartResult& r) { result = r; });
            // A timeout returns false quietly, while a refused start also records the server's
            // message.
            if (!pumpUntil([&] { return result.has_value(); })) return false;
            EXPECT_TRUE(result->ok) << result->message;
            return result->ok;
        }
    };
    OtherPlayer otherPlayer() {
        const vt::Json account = http().anonymous();
        // Built directly in the return statement, so no temporary is destroyed and the runner
        // stays up.
        return OtherPlayer{account["uid"], account["idToken"], lobbyId_,
                           std::make_shared<vt::RelayRunner>(server_->relayHost, server_->relayPort)};
    }

    TempDir dir_;
    std::unique_ptr<vt::EmbeddedServer> server_;
    std::unique_ptr<vt::backend::test::Client> http_;
    std::string lobbyId_;
};

TEST_F(OnlineTest, ADeviceBannedOnTheServerIsRefusedOnTheGuestRoad) {
    // Another account of this device was banned earlier.
    const auto first = vt::auth()->signInAnonymously();
    ASSERT_TRUE(finish(first));
    ASSERT_TRUE(first.isCompletedSuccessfully()) << first.error();
    // The ban names both the device and the first account. The guest sign-in below comes from the
    // same device, so the refusal does not depend on reusing that account.
    const auto ban = vt::moderation()->banDevice(vt::app().deviceId(), first.result().uid, "cheater");
    ASSERT_TRUE(finish(ban));
    ASSERT_TRUE(ban.isCompletedSuccessfully()) << ban.error();
    vt::auth()->signOut();

    scenes::registerTitleScene(vt::engine());
    ASSERT_TRUE(vt::engine().loadSceneNow(scenes::TITLE_SCENE_NAME));
    vt::engine().runFrames(2);
    MainMenuButtons* menu = MainMenuButtons::instance();
    ASSERT_NE(menu, nullptr);
    // The loading object is looked up with inactive ones included, since it is hidden until a
    // login begins.
    vt::GameObject* loading = vt::engine().findIncludingInactive(scenes::MENU_LOADING);
    menu->LoginAsGuest();
    // No frame has run since the call, so the login must show the loading object synchronously.
    // Its hiding again then marks the end of the attempt.
    ASSERT_TRUE(loading->activeSelf());
    ASSERT_TRUE(pumpUntil([&] { return !loading->activeSelf(); }));

    EXPECT_TRUE(logged("This device has been blocked."));
    EXPECT_FALSE(vt::auth()->currentUser().has_value());
    EXPECT_EQ(User::loggedIn().userid, "guest");
    EXPECT_TRUE(vt::engine().findIncludingInactive(scenes::LOGIN_SCREEN)->activeSelf());
    // Nothing remembered: a restarted client has nobody signed in.
    EXPECT_FALSE(std::filesystem::exists(dir_.path / "client" / vt::backend::TOKEN_FILE));
    // The title scene is loaded afresh before the client is disconnected and connected again on
    // the same folder.
    vt::engine().loadSceneNow(scenes::TITLE_SCENE_NAME);
    vt::backend::disconnect();
    connectClient();
    const auto after = vt::auth()->currentUser();
    EXPECT_FALSE(after.has_value()) << (after ? after->uid : "") << " first " << first.result().uid;
}

TEST_F(OnlineTest, TwoClientsJoinTheSameLiveSessionByFillRoom) {
    registerMatchStubs();

    // The first player: the game's road, a guest who presses Play in Live.
    SessionNetworking& session = signedInSessionManager();
    int joined = 0;
    session.OnPlayerJoined.add([&] { ++joined; });
    const auto mine = startLive(session);
    ASSERT_TRUE(mine.has_value());

    // The second player: its own account and runner, asking for fill-room in Live.
    OtherPlayer other = otherPlayer();
    ASSERT_TRUE(other.start(""));
    ASSERT_TRUE(pumpUntil([&] { return joined >= 1; })) << "the first player hears the second join";
    const auto theirs = other.runner->sessionInfo();
    ASSERT_TRUE(theirs.has_value());
    // Equal names prove that fill-room put the second player into the existing session and did not
    // open another.
    EXPECT_EQ(theirs->name, mine->name);
    EXPECT_EQ(GlobleDeclaration::previousSessionName, mine->name);
    // The player count reaches this runner over the network, so it is waited for and not read
    // once.
    EXPECT_TRUE(pumpUntil([&] { return session.runner()->activePlayers().size() == 2; }));
}

TEST_F(OnlineTest, APresenceWriteReachesTheServerAndAnotherPlayerReadsItThroughTheProjection) {
    registerMatchStubs();
    SessionNetworking& session = signedInSessionManager();
    const std::string uid = vt::auth()->currentUser()->uid;
    const auto mine = startLive(session);
    ASSERT_TRUE(mine.has_value());
    // The presence write is asynchronous; without this wait the read below could reach the server
    // first.
    ASSERT_TRUE(finish(vt::docs()->waitForPendingWrites()));

    // Another signed-in player reads the public document: the projection, presence included.
    const vt::Json reader = http().anonymous();
    const std::string doc = "users/" + uid + "/public/data";
    // Makes a new request each time with the reader's token. That account is independent of the
    // game's client, so reads go on working after the game signs out.
    const auto read = [&] {
        const auto answer = http().read(doc, reader["idToken"]);
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        return answer.body["data"];
    };
    const vt::Json seen = read();
    ASSERT_TRUE(seen.contains("presence")) << seen.dump();
    const vt::Json& presence = seen["presence"];
    EXPECT_EQ(presence["sessionName"], mine->name);
    EXPECT_EQ(presence["vorlMode"], 1);
    EXPECT_EQ(presence["isOpen"], true);
    ASSERT_TRUE(presence["timestamp"].contains("$ts")) << presence.dump();
    EXPECT_TRUE(presence["timestamp"]["$ts"].is_number_integer());
    // An allowed list: a field newly added to the public document fails here until it is named,
    // which guards against exposing private data by accident.
    for (const auto& [key, value] : seen.items())
        EXPECT_TRUE(key == "displayName" || key == "curSkin" || key == "presence" || key == "friends" || key == "blocks")
            << "another player sees " << key;

    // The runner's shutdown clears it.
    session.CancelRunner();
    ASSERT_TRUE(finish(vt::docs()->waitForPendingWrites()));
    EXPECT_FALSE(read().contains("presence"));

    // Signed out (a guest): nothing is written, so nothing reaches the document.
    vt::engine().runFrames(2);
    const auto presenceLines = [&] {
        return std::count_if(logLines_.begin(), logLines_.end(), [](const std::string& l) { return l.find("[Presence]") != std::string::npos; });
    };
    const auto before = presenceLines();
    vt::auth()->signOut();
    // Both the backend sign-in and the game's own user record are reset, since signing out of the
    // first is a separate step here.
    User::loggedIn() = UserData(0);
    session.UpdateBackendPresence("Live-guest", VorlMode::Live, true);
    session.UpdateBackendPresenceJoinability(true);
    ASSERT_TRUE(finish(vt::docs()->waitForPendingWrites()));
    vt::engine().runFrames(2);
    EXPECT_FALSE(read().contains("presence"));
    // The document had no presence before these calls either, so the unchanged log count is what
    // shows that no write was attempted.
    EXPECT_EQ(presenceLines(), before) << "no write was made to complete";
}

TEST_F(OnlineTest, AFriendJoinFindsTheSessionByTheIdTheRelayWroteNotTheOneTheCreatorSent) {
    registerMatchStubs();
    SessionNetworking& session = signedInSessionManager();
    const std::string me = vt::auth()->currentUser()->uid;
    OtherPlayer other = otherPlayer();
    // The session property says "me", while the sign-in carries the other account's uid. The two
    // ids lead to different outcomes in the searches below.
    ASSERT_TRUE(other.start("friends-room", me));  // claims to be this player
    ASSERT_TRUE(pumpUntil([&] {
        return session.availableSessions && !session.availableSessions->empty();
    })) << "the lobby lists the friend's session";

    // Holding the old lobby runner keeps its address from being reused, so the pointer comparison
    // below reliably means that a new runner exists.
    auto lobbyRunner = session.weakRunner().lock();
    session.JoinFriendSession(me);
    ASSERT_TRUE(pumpUntil([&] { return session.runner() != lobbyRunner.get() && session.isConnectedToLobby; }))
        << "not in the list: the lobby is joined again and searched once";
    // Released once the comparison is done, so the test no longer keeps the old runner alive.
    lobbyRunner.reset();
    // A negative check: the full second is expected to pass without a session, so this wait is
    // kept far below the default 30 seconds.
    EXPECT_FALSE(pumpUntil([&] { return session.runner() && session.runner()->isInSession(); }, 1.0))
        << "not by the id the creator sent";

    // The same call with the account's real uid finds the room, so the earlier miss came from the
    // id and not from an unlisted session.
    session.JoinFriendSession(other.uid);
    ASSERT_TRUE(pumpUntil([&] { return session.runner() && session.runner()->isInSession(); }));
    EXPECT_EQ(session.runner()->sessionInfo()->name, "friends-room");
    EXPECT_TRUE(pumpUntil([&] { return session.runner()->activePlayers().size() == 2; }));
}

}  // namespace
