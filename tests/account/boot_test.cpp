#include "boot_fixture.h"
#include "fakes/fake_auth.h"
#include "fakes/fake_docs.h"
#include "fakes/fake_functions.h"
#include "platform/functions.h"
#include "platform/ui.h"

namespace {

class Boot : public BootFixture {
public:
    // Borrowed, like functions below: the installed service owns the object, and the pointer is
    // good until TearDown installs nullptr. The store is shared instead, so the fixture holds it
    // as well.
    vt::FakeAuthService* auth = nullptr;
    std::shared_ptr<vt::FakeDocumentStore> store;
    vt::FakeFunctionsClient* functions = nullptr;
    const std::string pub = Fire::publicDocument("u1");
    const std::string priv = Fire::privateDocument("u1");

    void SetUp() override {
        BootFixture::SetUp();
        auto a = std::make_unique<vt::FakeAuthService>();
        auth = a.get();
        vt::installAuth(std::move(a));
        store = std::make_shared<vt::FakeDocumentStore>();
        vt::installDocs(store);
        auto f = std::make_unique<vt::FakeFunctionsClient>();
        functions = f.get();
        functions->results["getPhData"] = {{"id", "lobbyA"}};
        vt::installFunctions(std::move(f));
        // Lists the version that resetStatics sets, so the gate passes unless a test changes one
        // of the two.
        store->documents[Fire::VERSION_DOCUMENT] = {true, 1, {{"versionNumbers", {"2.5.0"}}}};
    }
    void remember(bool anonymous) {
        // Sets the user straight on the fake, without a sign-in call, so call this before boot()
        // for the start-up to find a remembered player.
        auth->user = vt::AuthUser{"u1", anonymous ? "" : "a@b.c", "Gale", anonymous};
        store->documents[pub] = {true, 1, {{"coins", 70}, {"skins", std::vector<int>(20, 0)}, {"totalScore", 5}}};
        store->documents[priv] = {true, 1, {{"uuids", vt::Json::array()}, {"bannedUntil", ""}}};
    }
    static void click(const std::string& path) {
        vt::GameObject* object = vt::engine().findIncludingInactive(path);
        // Stops a wrong path from being dereferenced. The object found must also carry a Button,
        // since the component is used unchecked.
        ASSERT_NE(object, nullptr) << path;
        object->getComponent<vt::Button>()->click();
    }
};

TEST_F(Boot, OnlyTheFirstFlaggedPopupShows) {
    boot();
    vt::engine().runFrame(1.0f / 60.0f);  // the connection object starts
    Fire* fire = Fire::Instance();
    ASSERT_NE(fire, nullptr);
    fire->openUpdateRequiredPopup = true;
    fire->openBadConnectionPopup = true;
    fire->openDownForMaintenancePopup = true;
    vt::engine().runFrame(1.0f / 60.0f);
    // With all three flags raised before the same frame, the bad connection takes precedence over
    // the other two.
    EXPECT_TRUE(popupShown(scenes::BAD_CONNECTION_POPUP));
    EXPECT_FALSE(popupShown(scenes::UPDATE_POPUP));
    EXPECT_FALSE(popupShown(scenes::MAINTENANCE_POPUP));
    // The flags that lost are cleared as well, otherwise their popups would open on a later frame.
    EXPECT_FALSE(fire->openUpdateRequiredPopup || fire->openDownForMaintenancePopup || fire->openBadConnectionPopup);
}

TEST_F(Boot, FailuresBeforeTheGateOpenTheBadConnectionPopupAndCloseGoesOn) {
    struct Case {
        const char* name;
        std::function<void(Boot&)> breakIt;
    };
    const std::vector<Case> cases = {
        {"dependency check", [](Boot&) {
             vt::installDependencyCheck([] { return vt::Task<vt::DependencyStatus>::fromResult(vt::DependencyStatus::UnavailableOther); });
         }},
        {"dependency check faulted", [](Boot&) {
             vt::installDependencyCheck([] { return vt::Task<vt::DependencyStatus>::fromError("broken"); });
         }},
        {"version read", [](Boot& b) { b.store->failAll = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vt::Engine::reset();
        // Also clears Fire::auth and BackendReady, which the checks below read; a value left by
        // the previous case would send this one down the wrong branch.
        resetStatics();
        vt::installDependencyCheck(nullptr);
        store->failAll = false;
        scenes::registerBootScene(vt::engine());
        scenes::registerTitlePlaceholder(vt::engine());
        c.breakIt(*this);
        boot();
        ASSERT_TRUE(runUntil(anyPopup));
        EXPECT_TRUE(popupShown(scenes::BAD_CONNECTION_POPUP));
        EXPECT_FALSE(Fire::BackendReady);
        click(std::string(scenes::BAD_CONNECTION_POPUP) + "/Panel/Button_close");
        // No frame runs between the click and this check: closing the popup sets the flag within
        // the click itself.
        EXPECT_TRUE(Fire::BackendReady);
        EXPECT_FALSE(popupShown(scenes::BAD_CONNECTION_POPUP));
        // How far the start-up got decides what closing can lead to. With the auth handle taken,
        // the user check goes on to the title; without it there is nothing to ask, and only the
        // log line tells.
        if (Fire::auth) {
            ASSERT_TRUE(runUntil(inTitle)) << "nobody is remembered: the title opens";
        } else {
            // Something that must not happen cannot be awaited, so a fixed half second of game
            // time is run before looking.
            vt::engine().runFrames(30);
            EXPECT_FALSE(inTitle()) << "without the auth handle the boot scene stays";
            EXPECT_TRUE(logged("The authentication service has not loaded a user."));
        }
    }
}

TEST_F(Boot, UpdatePopupButtonsOpenTheStoreAndQuit) {
    // The stored document lists only 2.5.0, so this version is refused. It has to be set after
    // SetUp, which puts 2.5.0 back, and before the boot reads it.
    Fire::versionNumber = "2.6.0";
    boot();
    ASSERT_TRUE(runUntil(anyPopup));
    ASSERT_TRUE(popupShown(scenes::UPDATE_POPUP));
    EXPECT_TRUE(logged("Update required to continue."));
    click(std::string(scenes::UPDATE_POPUP) + "/Panel/Button_update");
    // Compares the whole list, so opening a second address would fail too.
    EXPECT_EQ(application->openedUrls, std::vector<std::string>{Fire::defaultDownloadURL});
    click(std::string(scenes::UPDATE_POPUP) + "/Panel/Button_quit");
    EXPECT_TRUE(application->quitCalled);
}

TEST_F(Boot, RestartBuildsAFreshConnectionObject) {
    // This document has no version list at all, yet the maintenance popup is expected and not the
    // update popup: maintenance is decided first.
    store->documents[Fire::VERSION_DOCUMENT] = {true, 1, {{"downForMaintenance", true}}};
    boot();
    ASSERT_TRUE(runUntil(anyPopup));
    ASSERT_TRUE(popupShown(scenes::MAINTENANCE_POPUP));
    // A Ref turns false once its object is destroyed. A raw pointer could not show that, and a new
    // object might even reuse the address.
    const vt::Ref<Fire> first(Fire::Instance());
    // The service recovers before the click, so the second start gets through the gate.
    store->documents[Fire::VERSION_DOCUMENT] = {true, 2, {{"versionNumbers", {"2.5.0"}}}};
    click(std::string(scenes::MAINTENANCE_POPUP) + "/Panel/Button_restart");
    EXPECT_TRUE(logged("Connection failed on startup. App restarting..."));
    ASSERT_TRUE(runUntil(inTitle));
    EXPECT_NE(Fire::Instance(), nullptr);
    EXPECT_FALSE(first) << "the old object is gone";
    EXPECT_EQ(vt::engine().findObjectsOfType<Fire>(true).size(), 1u) << "one connection object survives";
}

TEST_F(Boot, NobodyRememberedOpensTheTitleWithoutReads) {
    store->documents.erase(pub);
    bool signedOut = false;
    boot();
    // The component exists as soon as boot() has loaded the scene, and no frame has run yet, so a
    // listener added here is in time for the event.
    vt::engine().findObjectOfType<LoadMainMenuWhenReady>()->UserIsSignedOut.add([&] { signedOut = true; });
    ASSERT_TRUE(runUntil(inTitle));
    EXPECT_TRUE(signedOut);
    EXPECT_TRUE(store->writes.empty());
    EXPECT_EQ(User::loggedIn().userid, "guest");
}

TEST_F(Boot, RememberedPlayerIsLoadedThenTheLobbyIdThenTheTitle) {
    remember(true);
    bool signedIn = false;
    boot();
    vt::engine().findObjectOfType<LoadMainMenuWhenReady>()->UserIsSignedIn.add([&] { signedIn = true; });
    ASSERT_TRUE(runUntil(inTitle));
    EXPECT_TRUE(signedIn);
    EXPECT_EQ(User::loggedIn().userid, "u1");
    EXPECT_EQ(User::loggedIn().Coins(), 70);
    // remember() stored an empty list, so this entry was added by the start-up.
    EXPECT_EQ(store->documents[priv].getStringArray("uuids"), std::vector<std::string>{"device-1"});
    EXPECT_EQ(Fire::Instance()->lobbyIdManager->lobbyId(), "lobbyA");
    EXPECT_EQ(Fire::Instance()->deviceID, "device-1");
}

TEST_F(Boot, AFailedDeviceIdWriteStillOpensTheTitle) {
    remember(false);
    store->documents.erase(priv);  // reads as absent; the update then fails
    boot();
    ASSERT_TRUE(runUntil(inTitle));
    EXPECT_EQ(User::loggedIn().userid, "u1");
}

TEST_F(Boot, AFailedProfileReadKeepsAnAnonymousAccountAndShowsTheConnectionPopup) {
    for (const bool anonymous : {true, false}) {
        SCOPED_TRACE(anonymous ? "anonymous" : "e-mail");
        vt::Engine::reset();
        resetStatics();
        scenes::registerBootScene(vt::engine());
        scenes::registerTitlePlaceholder(vt::engine());
        remember(anonymous);
        // Only the public profile fails. The version document stays readable, so the start-up
        // passes the gate and breaks while loading the player.
        store->failPaths[pub] = "unavailable";
        bool badConnection = false;
        boot();
        vt::engine().findObjectOfType<LoadMainMenuWhenReady>()->BadConnection.add([&] { badConnection = true; });
        ASSERT_TRUE(runUntil([&] { return badConnection; }));
        vt::engine().runFrames(30);
        EXPECT_FALSE(inTitle());
        EXPECT_TRUE(popupShown(scenes::BAD_CONNECTION_POPUP));
        vt::GameObject* close = vt::engine().findIncludingInactive(std::string(scenes::BAD_CONNECTION_POPUP) + "/Panel/Button_close");
        // Unlike a failure before the gate, where closing the popup lets the start-up continue.
        EXPECT_FALSE(close->activeSelf()) << "start-up cannot go on from here: retry or quit";
        // Signing an anonymous account out would lose it for good.
        EXPECT_EQ(auth->user.has_value(), anonymous);
        store->failPaths.clear();
    }
}

// The record as the start-up load fills it from the two documents.
TEST_F(Boot, RecordFilledFromTheDocuments) {
    auth->user = vt::AuthUser{"u1", "", "Gale", true};
    // Builds an ownership list of n zeros and then sets the given index and value pairs:
    // skins({{5, 1}}) has 20 entries with only skin 5 owned.
    const auto skins = [](std::vector<std::pair<int, int>> owned, size_t n = 20) {
        std::vector<int> s(n, 0);
        for (auto [i, v] : owned) s[static_cast<size_t>(i)] = v;
        return s;
    };
    struct Case {
        const char* name;
        vt::Json doc;
        int savedSkin;
        int savedScore;
        // A missing list becomes 20 entries, but a shorter stored one keeps its length: 8 stays 8
        // and is not padded.
        size_t skinEntries;
        // The saved skin is taken when it is owned, as 5 is over the document's 2. When it is
        // unowned, or outside the list like 25 of 20, these cases end at skin 0.
        int curSkin;
        int totalScore;
        // True only where the document has no score and the device has one: 1200 is then taken
        // into the record and written back. With neither, the score is 0 and nothing is written.
        bool scoreWritten;
        const char* logLine;
    };
    const std::vector<Case> cases = {
        {"no skins: 20 entries", {{"totalScore", 3}}, 0, 0, 20, 0, 3, false, nullptr},
        {"older 8 entries kept", {{"skins", std::vector<int>(8, 0)}, {"totalScore", 3}}, 0, 0, 8, 0, 3, false, nullptr},
        {"owned saved skin wins", {{"skins", skins({{5, 1}})}, {"curSkin", 2}, {"totalScore", 1}}, 5, 0, 20, 5, 1, false, nullptr},
        {"unowned saved skin", {{"skins", skins({})}, {"curSkin", 2}, {"totalScore", 1}}, 5, 0, 20, 0, 1, false,
         "Skin saved to player prefs is not unlocked. Saved was: 5"},
        {"saved skin outside", {{"skins", skins({})}, {"totalScore", 1}}, 25, 0, 20, 0, 1, false, "Saved was: 25"},
        {"document skin outside", {{"skins", skins({}, 8)}, {"curSkin", 30}, {"totalScore", 1}}, 30, 0, 8, 0, 1, false, nullptr},
        {"score carried over", vt::Json::object(), 0, 1200, 20, 0, 1200, true, nullptr},
        {"no score anywhere", vt::Json::object(), 0, 0, 20, 0, 0, false, nullptr},
    };
    // Gives the carried-over score a document to land on, since an update of an absent one fails.
    store->documents[pub] = {true, 1, vt::Json::object()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logLines.clear();
        store->writes.clear();
        vt::prefs().setInt(LoadMainMenuWhenReady::PREF_SKIN_SELECTION, c.savedSkin);
        vt::prefs().setInt(Fire::PREF_SCORE, c.savedScore);
        int coinEvents = 0;
        const auto listener = User::CoinsChange.add([&] { ++coinEvents; });
        UserData& record = User::loggedIn();
        // Resets the shared logged-in record in place, so nothing loaded by the previous case can
        // satisfy this one.
        record = UserData(0);
        LoadMainMenuWhenReady::fillRecord(record, *auth->user, {true, 1, c.doc}, {true, 1, vt::Json::object()});
        // The listener refers to this iteration's counter, so it must be gone before the counter
        // goes out of scope.
        User::CoinsChange.remove(listener);
        EXPECT_EQ(record.skins.size(), c.skinEntries);
        EXPECT_EQ(record.curSkin, c.curSkin);
        EXPECT_EQ(record.totalScore, c.totalScore);
        EXPECT_EQ(record.Coins(), 0);
        // One notification is expected even though the balance stays 0.
        EXPECT_EQ(coinEvents, 1);
        EXPECT_EQ(record.symbols.size(), static_cast<size_t>(UserData::SYMBOL_ENTRIES));
        // Fatal on purpose: the score check below indexes the first write and would read past an
        // empty list.
        ASSERT_EQ(store->writes.size(), c.scoreWritten ? 1u : 0u);
        if (c.scoreWritten) {
            EXPECT_EQ(store->writes[0].second[0].value, c.totalScore);
        }
        if (c.logLine) {
            EXPECT_TRUE(logged(c.logLine));
        }
    }
}

TEST_F(Boot, ProfileWritesGoOnlyToTheSignedInOwnerOfTheRecord) {
    remember(true);
    store->writes.clear();
    // The signed-in user stays u1 throughout; only the record's id changes. Neither the guest
    // record nor a stranger's may write to u1's document.
    User::loggedIn().userid = "guest";
    Fire::UpdateScore(10);
    Fire::IncrementCoins(5);
    User::loggedIn().userid = "someone-else";
    Fire::UpdateScore(10);
    Fire::IncrementCoins(5);
    EXPECT_TRUE(store->writes.empty());

    User::loggedIn().userid = "u1";
    Fire::UpdateScore(10);
    Fire::IncrementCoins(5);
    EXPECT_EQ(store->documents[pub].getInt("totalScore"), 10);
    // The stored 70 plus 5: the increment applies to the document's balance, while the score above
    // simply replaces the stored 5 with 10.
    EXPECT_EQ(store->documents[pub].getInt("coins"), 75);

    Fire::LogOut();
    EXPECT_FALSE(auth->user);
    // Logging out resets the record along with the session, so later profile writes meet the guest
    // id that was refused above.
    EXPECT_EQ(User::loggedIn().userid, "guest");
}

}  // namespace
