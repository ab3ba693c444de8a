// Guest sign-in, the display-name rules, log-out and the account widgets against the backend fakes.
#include "account/account_widgets.h"
#include "account/device_blacklist.h"
#include "menu/menu_fixture.h"

namespace {

// Adds to MenuFixture the two documents of the account anon1 and a count of LogInChanged. The
// tests press a button or call the menu, run frames so that the sign-in routine can go on, then
// read what the authentication, document and moderation fakes recorded and what User::loggedIn()
// holds.
class GuestTest : public MenuFixture {
protected:
    // The base comes first because it provides docs_. The count is set back by hand since
    // FailuresEndTheRoadAsTheTableSays calls SetUp again on the same object, where the member
    // initialisers do not run a second time.
    void SetUp() override {
        MenuFixture::SetUp();
        // The backend makes both documents of every new account.
        for (const char* path : {"users/anon1/public/data", "users/anon1/private/data"}) {
            vt::DocumentSnapshot doc;
            doc.exists = true;
            docs_->documents[path] = doc;
        }
        changes_ = 0;
        listener_ = User::LogInChanged.add([this] { ++changes_; });
    }
    // The listener captures this, and the event is static and outlives the fixture. Left in place,
    // it would count into a destroyed object when a later test raises the event.
    void TearDown() override {
        User::LogInChanged.remove(listener_);
        MenuFixture::TearDown();
    }
    // Seconds of frames.
    static void run(float seconds) { vt::engine().runFrames(static_cast<int>(seconds * 60.0f + 0.5f)); }
    // Paths in the order in which the writes were asked for. Failed attempts are recorded too, so
    // a retry shows up as a second entry.
    std::vector<std::string> writtenPaths() const {
        std::vector<std::string> out;
        for (const auto& [path, ops] : docs_->writes) out.push_back(path);
        return out;
    }

    int changes_ = 0;
    vt::Event<>::Id listener_ = 0;
};

TEST_F(GuestTest, AFreshDeviceBecomesAGuestWithItsLocalProfile) {
    loadTitle();
    // A copy, not a reference: the sign-in changes the live record, and the values written must be
    // compared with those from before it.
    const UserData fresh = User::loggedIn();
    ASSERT_EQ(fresh.Coins(), 50);
    ASSERT_TRUE(clickOn(std::string(scenes::LOGIN_SCREEN) + "/Panel/Button_guest"));
    EXPECT_TRUE(shown(scenes::MENU_LOADING));
    run(6.0f);
    // The previous account's cache and queued writes must not reach the new one.
    EXPECT_EQ(docs_->persistenceClears, 1);

    // The order matters as well as the set: the public profile is written first, the private
    // device list second.
    ASSERT_EQ(writtenPaths(), (std::vector<std::string>{"users/anon1/public/data", "users/anon1/private/data"}));
    const auto& profile = docs_->writes[0].second;
    ASSERT_EQ(profile.size(), 5u);
    // The profile must carry over what the device already had, so the expected name, skins and
    // symbols come from the copy taken before the click.
    const std::pair<std::string, vt::Json> expected[] = {
        {"displayName", fresh.displayName}, {"coins", 50}, {"curSkin", 0}, {"skins", fresh.skins}, {"symbols", fresh.symbols}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(profile[i].kind, vt::FieldOp::Kind::Set);
        EXPECT_EQ(profile[i].field, expected[i].first);
        EXPECT_EQ(profile[i].value, expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(docs_->writes[0].second[3].value.size(), 9u);
    EXPECT_EQ(docs_->writes[0].second[4].value.size(), 10u);
    const auto& devices = docs_->writes[1].second;
    ASSERT_EQ(devices.size(), 1u);
    // A union adds this device to the list the account already has, where a Set would replace the
    // other devices.
    EXPECT_EQ(devices[0].kind, vt::FieldOp::Kind::Union);
    EXPECT_EQ(devices[0].value, vt::Json::array({vt::app().deviceId()}));

    EXPECT_EQ(User::loggedIn().userid, "anon1");
    EXPECT_EQ(auth_->user->displayName, fresh.displayName);
    EXPECT_EQ(changes_, 1);
    EXPECT_FALSE(shown(scenes::LOGIN_SCREEN));
    EXPECT_FALSE(shown(scenes::MENU_LOADING));
}

TEST_F(GuestTest, ASignInLaterThanTenSecondsIsCancelledAndItsLateAccountDiscarded) {
    MainMenuButtons& menu = loadTitle();
    // With holdAll on, the sign-in call gets no answer until release(). One frame lets the routine
    // make that call. The flag then goes off so that only this call hangs and later ones are
    // answered at once.
    auth_->script.holdAll = true;
    menu.LoginAsGuest();
    vt::engine().runFrames(1);
    auth_->script.holdAll = false;
    // 618 frames plus the one above make 619, or about 10.32 s, just past the limit of 600 frames.
    run(10.3f);
    EXPECT_FALSE(auth_->user.has_value());
    EXPECT_GE(auth_->signOutCalls, 1);
    EXPECT_FALSE(shown(scenes::MENU_LOADING));

    auth_->script.release();  // the account arrives after the form gave up
    vt::engine().runFrames(2);
    EXPECT_FALSE(auth_->user.has_value()) << "no account is remembered that the form reported as failed";
    EXPECT_TRUE(docs_->writes.empty());
    EXPECT_EQ(changes_, 0);
}

TEST_F(GuestTest, ASignInJustInsideTheBudgetGoesOn) {
    MainMenuButtons& menu = loadTitle();
    auth_->script.holdAll = true;
    menu.LoginAsGuest();
    vt::engine().runFrames(1);
    auth_->script.holdAll = false;
    // 588 frames plus the one above make 589, about 9.82 s, so the answer comes 11 frames before
    // the limit. The six seconds after the release leave time for the rest of the flow.
    run(9.8f);
    auth_->script.release();
    run(6.0f);
    EXPECT_EQ(User::loggedIn().userid, "anon1");
    EXPECT_EQ(changes_, 1);
}

TEST_F(GuestTest, FailuresEndTheRoadAsTheTableSays) {
    // The writes column shows how far the flow got. A refused device stops before any write, a
    // refused name after the profile. The count 2 has two meanings: for "profile write fails
    // twice" both are attempts at the public document, while in the other rows they are the
    // profile and the device list.
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool signedIn;      // the authentication service still has the account
        bool recordMoved;   // User.loggedIn took the new id
        size_t writes;      // document writes asked for
    } rows[] = {
        {"sign-in error", [this] { auth_->script.failOps["anonymous"] = "network"; }, false, false, 0},
        {"banned device", [this] { moderation_->bannedDevices.insert(vt::app().deviceId()); }, false, false, 0},
        {"ban lookup fails open", [this] { moderation_->script.failOps["isDeviceBanned"] = "down"; }, true, true, 2},
        {"profile write fails twice", [this] { docs_->failPaths["users/anon1/public/data"] = "denied"; }, true, false, 2},
        {"name refused", [this] { auth_->script.failOps["displayName"] = "bad"; }, true, false, 1},
        {"device list fails", [this] { docs_->failPaths["users/anon1/private/data"] = "denied"; }, true, true, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The test framework has already run SetUp once, so each row first ends the round before
        // it. The last row is ended by the framework itself.
        TearDown();
        SetUp();
        // The failure is set after SetUp, so it is still there when the menu loads. The lambdas
        // capture this and not the fakes, so they reach the ones of the current round.
        row.arrange();
        MainMenuButtons& menu = loadTitle();
        menu.LoginAsGuest();
        run(8.0f);
        EXPECT_EQ(auth_->user.has_value(), row.signedIn);
        EXPECT_EQ(User::loggedIn().userid == "anon1", row.recordMoved);
        EXPECT_EQ(docs_->writes.size(), row.writes);
        EXPECT_FALSE(shown(scenes::MENU_LOADING));
        // Only this row ends in a full sign-in. A failed device list still moves the record to the
        // new id but raises no event and leaves the sign-in screen up. The row is found by its
        // name, so a new name must be changed here as well.
        const bool success = std::string(row.name) == "ban lookup fails open";
        EXPECT_EQ(changes_, success ? 1 : 0);
        EXPECT_EQ(shown(scenes::LOGIN_SCREEN), !success);
    }
}

TEST_F(GuestTest, BlacklistLookupFailsOpenAndSaysWhy) {
    moderation_->script.failOps["isDeviceBanned"] = "unreachable";
    // Starts as the opposite of the expected outcome, so a lookup that never fills in the result
    // cannot pass.
    DeviceBlacklist::CheckResult result{true, false};
    // The lookup is a routine and needs a component to run on; this empty one serves only as its
    // host.
    struct Runner : vt::Component {};
    Runner* host = nullptr;
    vt::engine().build([&] { host = &vt::engine().createObject("host").addComponent<Runner>(); });
    host->startRoutine(DeviceBlacklist::IsBlacklisted(result));
    vt::engine().runFrames(2);
    EXPECT_FALSE(result.isBlacklisted);
    EXPECT_TRUE(result.failed);
    EXPECT_TRUE(logged("Blacklist check failed: unreachable"));
}

TEST_F(GuestTest, DisplayNameRules) {
    MainMenuButtons& menu = loadTitle();
    // Hidden first, so that the screen seen below can only come from the rename call.
    menu.loginScreen->setActive(false);
    menu.ChangeDisplayName("Someone");
    EXPECT_TRUE(shown(scenes::LOGIN_SCREEN)) << "no account: the sign-in screen";

    signIn("anon1");
    User::loggedIn().userid = "anon1";
    User::loggedIn().displayName = "Gale-7";
    menu.ChangeDisplayName("Gale-7");
    EXPECT_FALSE(shown(scenes::MENU_LOADING)) << "the same name does nothing";
    EXPECT_TRUE(docs_->writes.empty());

    // One name for each rule: a leading blank, either angle bracket, and 21 characters, one more
    // than the longest name accepted below.
    for (const std::string bad : {" Leading", "a<b", "a>b", "abcdefghijklmnopqrstu"}) {
        SCOPED_TRACE(bad);
        // Switched off in each round, otherwise the warning of the first bad name would satisfy
        // the check for all the others.
        menu.alphaNumWarning->setActive(false);
        // Fills the field without its change event, so the direct call below is the only rename
        // request.
        menu.displayName->setTextWithoutNotify(bad);
        menu.ChangeDisplayName(bad);
        EXPECT_TRUE(menu.alphaNumWarning->activeSelf());
        EXPECT_EQ(menu.displayName->text(), "Gale-7");
    }
    EXPECT_TRUE(docs_->writes.empty());

    const std::string good = "Storm Rider 2026 xyz";  // 20 characters with inner blanks and digits
    menu.ChangeDisplayName(good);
    run(0.5f);
    // An accepted name has to reach four places: the account, the public document, the local
    // record and the stored preference.
    EXPECT_EQ(auth_->user->displayName, good);
    ASSERT_EQ(docs_->writes.size(), 1u);
    EXPECT_EQ(docs_->writes[0].first, "users/anon1/public/data");
    EXPECT_EQ(User::loggedIn().displayName, good);
    EXPECT_EQ(vt::prefs().getString(User::PREF_MY_NAME), good);
    EXPECT_EQ(changes_, 0) << "a rename raises no LogInChanged";
}

TEST_F(GuestTest, ARenameWhoseDocumentWriteFailsTwiceResetsTheField) {
    MainMenuButtons& menu = loadTitle();
    signIn("anon1");
    User::loggedIn().displayName = "Gale-7";
    docs_->failPaths["users/anon1/public/data"] = "denied";
    menu.ChangeDisplayName("New Name");
    run(0.5f);
    // The first attempt and one retry. After the second failure the field and the record keep the
    // old name.
    EXPECT_EQ(docs_->writes.size(), 2u);
    EXPECT_EQ(menu.displayName->text(), "Gale-7");
    EXPECT_EQ(User::loggedIn().displayName, "Gale-7");
    EXPECT_FALSE(shown(scenes::MENU_LOADING));
}

TEST_F(GuestTest, LogOutReturnsToTheDefaultRecord) {
    // Signed in before the title loads, so the menu starts with an account to log out of.
    signIn("anon1");
    MainMenuButtons& menu = loadTitle();
    User::loggedIn().userid = "anon1";
    User::loggedIn().setCoins(900);
    menu.loginScreen->setActive(false);
    ASSERT_TRUE(clickOn("/menu_canvas/Panel_account/Button_logout"));
    EXPECT_FALSE(auth_->user.has_value());
    EXPECT_EQ(User::loggedIn().userid, "guest");
    // The balance falls from 900 to the default 50: the whole record is replaced, not just its id.
    EXPECT_EQ(User::loggedIn().Coins(), 50);
    EXPECT_TRUE(shown(scenes::LOGIN_SCREEN));
    EXPECT_EQ(changes_, 1);
    EXPECT_TRUE(menu.loginButton->activeSelf()) << "the buttons follow the sign-in state";
    EXPECT_FALSE(menu.logoutButton->activeSelf());
}

TEST_F(GuestTest, WidgetsFollowTheSignInState) {
    loadTitle();
    vt::GameObject* convert = at("/menu_canvas/Panel_account/Button_convert");
    EXPECT_TRUE(convert->activeSelf()) << "nobody signed in";
    // The fake's account is set directly, which raises no event, so each change here is followed
    // by LogInChanged by hand.
    auth_->user = vt::AuthUser{"anon1", "", "g", true};
    User::LogInChanged.invoke();
    EXPECT_TRUE(convert->activeSelf()) << "anonymous account";
    auth_->user = vt::AuthUser{"u9", "a@b.c", "g", false};
    User::LogInChanged.invoke();
    EXPECT_FALSE(convert->activeSelf()) << "e-mail account";

    auth_->user.reset();
    vt::GameObject* watched = nullptr;
    vt::engine().build([&] {
        watched = &vt::engine().createObject("watched");
        // With onlyOnce off the widget has to go on checking, since the sign-in comes two frames
        // after it was created.
        watched->addComponent<DisableIfSignedIn>().onlyOnce = false;
    });
    vt::engine().runFrames(2);
    EXPECT_TRUE(watched->activeSelf());
    signIn();
    vt::engine().runFrames(1);
    EXPECT_FALSE(watched->activeSelf()) << "hidden in the first frame after the sign-in";

    // The name label follows LogInChanged, not a rename.
    vt::Text* label = at("/menu_canvas/Panel_account/Text_playerName")->getComponent<vt::Text>();
    User::loggedIn().displayName = "Later";
    vt::engine().runFrames(1);
    EXPECT_NE(label->text, "Later");
    User::LogInChanged.invoke();
    EXPECT_EQ(label->text, "Later");
}

}  // namespace
