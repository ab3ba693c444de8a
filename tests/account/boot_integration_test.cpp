// The game boots through the boot scene against a real backend on loopback.
#include "boot_fixture.h"
#include "platform/backend/client.h"
#include "server/backend/test_server.h"

namespace {

using vt::backend::test::Server;
using vt::backend::test::TempDir;

// Each start pairs a real client with the test's own server. The client goes first on the way
// down: it disconnects before the base class clears the installed services and before the server
// is destroyed.
class BootAgainstServer : public BootFixture {
protected:
    std::unique_ptr<Server> server;
    // The same folder is handed to the client on every connect, so a restarted game finds what the
    // previous client stored there.
    TempDir data;

    void TearDown() override {
        vt::backend::disconnect();
        BootFixture::TearDown();
        server.reset();
    }
    void connectTo(int port) {
        vt::backend::ClientOptions options;
        options.baseUrl = "http://127.0.0.1:" + std::to_string(port);
        options.dataFolder = data.path;
        options.connectTimeoutSeconds = 2;
        std::string error;
        ASSERT_TRUE(vt::backend::connect(options, &error)) << error;
    }
    // A fresh engine and client, as a new start of the game.
    void restartGame() {
        vt::backend::disconnect();
        vt::Engine::reset();
        vt::MainThread::drain();
        // Clears the in-memory statics but leaves the preferences alone: the score and skin a test
        // saves on the device have to survive the restart.
        resetStatics();
        scenes::registerBootScene(vt::engine());
        scenes::registerTitlePlaceholder(vt::engine());
        connectTo(server->port);
    }
    // Either outcome ends the wait, so a case that takes the wrong branch fails at once on its
    // expectations instead of running into the timeout.
    bool settled() { return inTitle() || anyPopup(); }
};

TEST_F(BootAgainstServer, VersionGate) {
    struct Case {
        const char* name;
        std::vector<std::string> versions;
        bool maintenance;
        int multiplier;
        bool serverDown;
        const char* popup;  // nullptr: the title opens
        // resetStatics sets the multiplier to 1 before each case. A server value of 0 leaves it at
        // 1, and so does 3 under maintenance, but 3 with an unlisted version ends as 3 although
        // the update popup blocks the title.
        int multiplierAfter;
    };
    const std::vector<Case> cases = {
        {"listed", {"2.4.0", "2.5.0"}, false, 0, false, nullptr, 1},
        {"not listed", {"2.5.1"}, false, 0, false, scenes::UPDATE_POPUP, 1},
        {"maintenance", {"2.5.0"}, true, 3, false, scenes::MAINTENANCE_POPUP, 1},
        {"not listed, multiplier 3", {"2.5.1"}, false, 3, false, scenes::UPDATE_POPUP, 3},
        {"server down", {"2.5.0"}, false, 0, true, scenes::BAD_CONNECTION_POPUP, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vt::backend::disconnect();  // no client connection keeps the old server's threads waiting
        server.reset();
        server = std::make_unique<Server>();
        std::string error;
        ASSERT_TRUE(server->backend->setVersionNumbers(c.versions, error)) << error;
        ASSERT_TRUE(server->backend->setDownForMaintenance(c.maintenance, error)) << error;
        ASSERT_TRUE(server->backend->setCoinMultiplier(c.multiplier, error)) << error;
        // Stopped only after the settings are stored. restartGame still calls connect, which must
        // succeed with the backend down; the failure has to surface during start-up, as the popup.
        if (c.serverDown) server->backend->stop();
        restartGame();
        boot();
        ASSERT_TRUE(runUntil([&] { return settled(); }));
        // Extra frames give a late scene load the chance to show itself; checking at the instant
        // the popup appears could miss it.
        vt::engine().runFrames(10);
        if (c.popup) {
            EXPECT_TRUE(popupShown(c.popup));
            EXPECT_FALSE(inTitle()) << "no scene load";
            EXPECT_FALSE(Fire::BackendReady);
        } else {
            EXPECT_TRUE(inTitle());
            EXPECT_TRUE(Fire::BackendReady);
        }
        EXPECT_EQ(MainManager::coinMultiplier, c.multiplierAfter);
        EXPECT_EQ(scenes::TITLE_SCENE_NAME, std::string("game_title"));
    }
}

TEST_F(BootAgainstServer, RememberedPlayerIsLoadedBeforeTheTitle) {
    server = std::make_unique<Server>();
    std::string error;
    ASSERT_TRUE(server->backend->setVersionNumbers({"2.5.0"}, error));
    connectTo(server->port);
    const auto signIn = vt::auth()->signInAnonymously();
    ASSERT_TRUE(vt::backend::test::waitFor([&] { return signIn.isCompleted(); }));
    ASSERT_TRUE(signIn.isCompletedSuccessfully()) << signIn.error();
    const std::string uid = signIn.result().uid;
    const std::string pub = Fire::publicDocument(uid);

    // An older document: no skins and no score; the device keeps a score of its own.
    server->sql("UPDATE documents SET data = json_remove(data, '$.skins', '$.totalScore') WHERE path = '" + pub + "'");
    // The document has just lost its totalScore, so 1200 can reach the record only from this
    // preference.
    vt::prefs().setInt(Fire::PREF_SCORE, 1200);
    restartGame();
    ASSERT_TRUE(vt::auth()->currentUser()) << "the sign-in was remembered";
    boot();
    ASSERT_TRUE(runUntil(inTitle));
    const UserData& record = User::loggedIn();
    EXPECT_EQ(record.userid, uid);
    // The list was removed from the document, so these 20 entries are the loader's default.
    EXPECT_EQ(record.skins.size(), 20u);
    EXPECT_EQ(record.totalScore, 1200);
    EXPECT_EQ(Fire::Instance()->lobbyIdManager->lobbyId(), "testlobby");
    // The title can open while the score write is still on its way, so the pending writes are
    // awaited before the server is asked.
    const auto flushed = vt::docs()->waitForPendingWrites();
    ASSERT_TRUE(runUntil([&] { return flushed.isCompleted(); }));
    const auto token = vt::auth()->getIdToken();
    ASSERT_TRUE(runUntil([&] { return token.isCompleted(); }));
    // A separate client reads the server's own copy, which proves that the writes arrived and not
    // merely that the game's record holds the values.
    auto client = server->client();
    auto publicAnswer = client.read(pub, token.result());
    EXPECT_EQ(publicAnswer.body["data"]["totalScore"], 1200) << "the carried-over score was written";
    auto privateAnswer = client.read(Fire::privateDocument(uid), token.result());
    EXPECT_EQ(privateAnswer.body["data"]["uuids"], vt::Json::array({"device-1"}));

    // The skin selection saved on the device wins when the skin is owned.
    std::vector<int> skins(20, 0);
    // Only skin 5 is owned, while the document selects skin 2. A final curSkin of 5 can therefore
    // come only from the device preference set below.
    skins[5] = 1;
    ASSERT_EQ(client.update(pub, vt::Json::array({{{"op", "set"}, {"field", "skins"}, {"value", skins}},
                                                  {{"op", "set"}, {"field", "curSkin"}, {"value", 2}}}),
                            token.result())
                  .status,
              200);
    vt::prefs().setInt(LoadMainMenuWhenReady::PREF_SKIN_SELECTION, 5);
    restartGame();
    boot();
    ASSERT_TRUE(runUntil(inTitle));
    EXPECT_EQ(User::loggedIn().curSkin, 5);
    EXPECT_EQ(User::loggedIn().totalScore, 1200);
}

}  // namespace
