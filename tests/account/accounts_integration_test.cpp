// The account roads of the title scene against a real backend on loopback (fresh SQLite file, the real
// client): registration, sign-out and sign-in, the reset through the outbox mail and the reset page,
// the guest conversion, the older account's move, and a banned device on every sign-in road.
#include <fstream>
#include <sstream>

#include "account/fire.h"
#include "account/login.h"
#include "account/register.h"
#include "platform/app.h"
#include "platform/backend/client.h"
#include "platform/ui.h"
#include "scenes/account_forms.h"
#include "scenes/title_scene.h"
#include "backend_client/connected_game.h"
#include "session/session_fixture.h"

namespace {

using vt::backend::test::Json;
using vt::backend::test::runReal;
using vt::backend::test::Server;
using vt::backend::test::TempDir;
namespace fs = std::filesystem;

class AccountsAgainstServer : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        startServer({});
    }
    void startServer(const std::function<void(vt::backend::Settings&)>& tweak) {
        vt::backend::disconnect();
        server = std::make_unique<Server>(tweak);
        vt::backend::test::connectGame(*server, data.path);
        OldAccountData::Clear();
        scenes::registerTitleScene(vt::engine());
        ASSERT_TRUE(vt::engine().loadSceneNow(scenes::TITLE_SCENE_NAME));
        vt::engine().runFrames(2);
    }
    void TearDown() override {
        OldAccountData::Clear();
        vt::backend::disconnect();
        SessionFixture::TearDown();
        vt::MainThread::drain();
        server.reset();
    }

    static vt::GameObject* at(const std::string& path) { return vt::engine().findIncludingInactive(path); }
    static void type(const char* screen, const std::string& field, const std::string& value) {
        at(std::string(screen) + "/Panel/" + field)->getComponent<vt::InputField>()->setText(value);
    }
    static void click(const std::string& path) { at(path)->getComponent<vt::Button>()->click(); }
    static void click(const char* screen, const std::string& button) { click(std::string(screen) + "/Panel/" + button); }
    static std::string errorOf(const char* screen) {
        return at(std::string(screen) + "/Panel/Text_error")->getComponent<vt::Text>()->text;
    }
    static Login& login() { return *at(scenes::SIGN_IN_SCREEN)->getComponent<Login>(); }
    static Register& registration() { return *at(scenes::REGISTER_SCREEN)->getComponent<Register>(); }
    static Register& migration() { return *at(scenes::MIGRATION_PANEL)->getComponent<Register>(); }
    static bool shown(const char* path) { return at(path) && at(path)->activeInHierarchy(); }

    // The e-mail sign-in through the sign-in screen; waits until the form has finished.
    void signInWithEmail(const std::string& email, const std::string& password) {
        at(scenes::SIGN_IN_SCREEN)->setActive(true);
        type(scenes::SIGN_IN_SCREEN, "InputField_email", email);
        type(scenes::SIGN_IN_SCREEN, "InputField_password", password);
        click(scenes::SIGN_IN_SCREEN, "Button_signIn");
        ASSERT_TRUE(runReal([] { return !login().busy(); }));
    }
    void registerAccount(const char* screen, const std::string& button, const std::string& email, const std::string& name) {
        vt::engine().runFrames(1);  // the form hooks its inputs as it starts
        type(screen, "InputField_email", email);
        type(screen, "InputField_name", name);
        type(screen, "InputField_password1", "password1");
        type(screen, "InputField_password2", "password1");
        click(screen, button);
        Register& form = *at(screen)->getComponent<Register>();
        ASSERT_TRUE(runReal([&] { return !form.busy(); }));
        vt::engine().runFrames(1);
    }
    void playAsGuest() {
        click(std::string(scenes::LOGIN_SCREEN) + "/Panel/Button_guest");
        ASSERT_TRUE(runReal([] { return !shown(scenes::MENU_LOADING); }));
    }
    // The public profile as the server holds it.
    Json serverProfile(const std::string& uid) {
        const auto token = vt::auth()->getIdToken();
        EXPECT_TRUE(runReal([&] { return token.isCompleted(); }));
        auto answer = server->client().read("users/" + uid + "/public/data", token.result());
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        return answer.body["data"];
    }
    // Bans this device with another player's account, as a cheat report from elsewhere would.
    void banThisDevice() {
        auto client = server->client();
        const Json other = client.anonymous();
        const auto answer = client.post("/v1/moderation/ban",
                                        {{"deviceId", vt::app().deviceId()}, {"susId", "x"}, {"susName", "Cheater"}},
                                        other["idToken"].get<std::string>());
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
    }
    // The newest mail in the outbox.
    std::string lastMail() const {
        std::string newest;
        for (const auto& entry : fs::directory_iterator(server->dir.path / "outbox"))
            if (entry.path().extension() == ".eml" && entry.path().string() > newest) newest = entry.path().string();
        std::ifstream in(newest);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<Server> server;
    TempDir data;
};

TEST_F(AccountsAgainstServer, RegisterSignOutSignInAndResetThroughTheOutboxMail) {
    click(std::string(scenes::LOGIN_SCREEN) + "/Panel/Button_register");
    ASSERT_TRUE(shown(scenes::REGISTER_SCREEN));
    registerAccount(scenes::REGISTER_SCREEN, "Button_create", "ann@example.com", "Annie");
    const std::string uid = User::loggedIn().userid;
    ASSERT_NE(uid, "guest");
    EXPECT_EQ(User::loggedIn().Coins(), 250);
    EXPECT_EQ(serverProfile(uid)["coins"], 250);
    EXPECT_EQ(serverProfile(uid)["displayName"], "Annie");
    EXPECT_FALSE(shown(scenes::REGISTER_SCREEN));

    click(std::string(scenes::MENU_CANVAS) + "/Panel_account/Button_logout");
    EXPECT_FALSE(vt::auth()->currentUser());
    EXPECT_EQ(User::loggedIn().userid, "guest");

    signInWithEmail("ann@example.com", "password1");
    EXPECT_EQ(User::loggedIn().userid, uid);
    EXPECT_EQ(User::loggedIn().Coins(), 250);
    EXPECT_EQ(User::loggedIn().displayName, "Annie");
    Fire::LogOut();

    // The reset mail, its link, the page behind it, and the new password.
    at(scenes::SIGN_IN_SCREEN)->setActive(true);
    type(scenes::SIGN_IN_SCREEN, "InputField_email", "ann@example.com");
    click(scenes::SIGN_IN_SCREEN, "Button_reset");
    ASSERT_TRUE(runReal([] { return !login().busy(); }));
    EXPECT_EQ(errorOf(scenes::SIGN_IN_SCREEN),
              "Password Reset email sent. Please check your email and follow the instructions.");
    ASSERT_TRUE(runReal([&] { return fs::exists(server->dir.path / "outbox") && !lastMail().empty(); }, 10.0));
    const std::string mail = lastMail();
    const std::string base = "http://127.0.0.1:" + std::to_string(server->port);
    const size_t where = mail.find(base + "/reset?code=");
    ASSERT_NE(where, std::string::npos) << mail;
    const std::string path = mail.substr(where + base.size(), mail.find_first_of(" \r\n", where) - where - base.size());
    const std::string code = vt::backend::test::findHexRun(path, 64);
    ASSERT_FALSE(code.empty()) << path;
    httplib::Client browser("127.0.0.1", server->port);
    const auto page = browser.Get(path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<form"), std::string::npos);
    const auto changed = browser.Post("/reset", httplib::Params{{"code", code}, {"password", "newpass12"}, {"again", "newpass12"}});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200) << changed->body;

    signInWithEmail("ann@example.com", "password1");
    EXPECT_EQ(errorOf(scenes::SIGN_IN_SCREEN), "Login Failed. wrong e-mail address or password");
    signInWithEmail("ann@example.com", "newpass12");
    EXPECT_EQ(User::loggedIn().userid, uid);
    EXPECT_EQ(User::loggedIn().Coins(), 250);
}

TEST_F(AccountsAgainstServer, AConvertedGuestKeepsItsCoins) {
    playAsGuest();
    ASSERT_TRUE(vt::auth()->currentUser() && vt::auth()->currentUser()->isAnonymous);
    User::loggedIn().setCoins(730);
    click(std::string(scenes::MENU_CANVAS) + "/Panel_account/Button_convert");
    ASSERT_TRUE(shown(scenes::REGISTER_SCREEN));
    registerAccount(scenes::REGISTER_SCREEN, "Button_convert", "gale@example.com", "Galeforce");
    const auto user = vt::auth()->currentUser();
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->isAnonymous);
    EXPECT_EQ(user->email, "gale@example.com");
    EXPECT_EQ(User::loggedIn().Coins(), 730);
    EXPECT_EQ(serverProfile(user->uid)["coins"], 730);
}

TEST_F(AccountsAgainstServer, AnImportedOlderAccountMovesOnceWithItsCredit) {
    const auto report = server->backend->importLegacy(Json{{"Users",
                                                            {{"olduser:oldpass1", {{"data", "[c]120/[s]1,5/"}}},
                                                             {"other:pw", {{"data", "[c]5/[s]13/"}}}}}});
    ASSERT_EQ(report.imported, 2);
    at(scenes::SIGN_IN_SCREEN)->setActive(true);
    type(scenes::SIGN_IN_SCREEN, "InputField_email", "olduser");
    type(scenes::SIGN_IN_SCREEN, "InputField_password", "oldpass1");
    click(scenes::SIGN_IN_SCREEN, "Button_signIn");
    ASSERT_TRUE(runReal([] { return !login().busy(); }));
    ASSERT_TRUE(shown(scenes::MIGRATION_PANEL));
    EXPECT_EQ(User::loggedIn().Coins(), 120);

    registerAccount(scenes::MIGRATION_PANEL, "Button_move", "old@example.com", "Oldtimer");
    EXPECT_FALSE(shown(scenes::MIGRATION_PANEL));
    const std::string uid = User::loggedIn().userid;
    EXPECT_EQ(User::loggedIn().Coins(), 120 + 2000 + 200 + 250);
    const Json profile = serverProfile(uid);
    EXPECT_EQ(profile["coins"], 2570);
    EXPECT_EQ(profile["migrated"], "olduser");
    EXPECT_EQ(profile["displayName"], "Oldtimer");
    EXPECT_EQ(profile["symbols"], Json(User::loggedIn().symbols));
    EXPECT_FALSE(OldAccountData::current());

    // The same old account cannot sign in, and cannot be moved, a second time.
    Fire::LogOut();
    at(scenes::SIGN_IN_SCREEN)->setActive(true);
    type(scenes::SIGN_IN_SCREEN, "InputField_email", "olduser");
    type(scenes::SIGN_IN_SCREEN, "InputField_password", "oldpass1");
    click(scenes::SIGN_IN_SCREEN, "Button_signIn");
    ASSERT_TRUE(runReal([] { return !login().busy(); }));
    EXPECT_EQ(errorOf(scenes::SIGN_IN_SCREEN), "Please use your email to login instead.");
    EXPECT_FALSE(shown(scenes::MIGRATION_PANEL));

    signInWithEmail("old@example.com", "password1");
    const auto again = vt::legacyAccounts()->migrate("olduser", "oldpass1", "Oldtimer", User::loggedIn().symbols);
    ASSERT_TRUE(runReal([&] { return again.isCompleted(); }));
    ASSERT_TRUE(again.isCompletedSuccessfully()) << again.error();
    EXPECT_FALSE(again.result().moved);
    EXPECT_EQ(serverProfile(uid)["coins"], 2570) << "no second credit";
}

TEST_F(AccountsAgainstServer, TooManyAttemptsAreRefusedWithAPlainError) {
    startServer([](vt::backend::Settings& s) { s.signInAttempts = 2; });
    server->backend->importLegacy(Json{{"Users", {{"olduser:oldpass1", {{"data", "[c]1/[s]/"}}}}}});
    const auto attempt = [](const std::string& user, const std::string& password) {
        at(scenes::SIGN_IN_SCREEN)->setActive(true);
        type(scenes::SIGN_IN_SCREEN, "InputField_email", user);
        type(scenes::SIGN_IN_SCREEN, "InputField_password", password);
        click(scenes::SIGN_IN_SCREEN, "Button_signIn");
        EXPECT_TRUE(runReal([] { return !login().busy(); }));
        return errorOf(scenes::SIGN_IN_SCREEN);
    };
    EXPECT_EQ(attempt("olduser", "guess1"), "Incorrect Username or password.");
    EXPECT_EQ(attempt("olduser", "guess2"), "Incorrect Username or password.");
    EXPECT_EQ(attempt("olduser", "oldpass1"), "too many sign-in attempts; try again later") << "the older store";
    EXPECT_FALSE(shown(scenes::MIGRATION_PANEL));
    EXPECT_EQ(attempt("ann@example.com", "wrongpass1"), "Login Failed. wrong e-mail address or password");
    EXPECT_EQ(attempt("ann@example.com", "wrongpass2"), "Login Failed. wrong e-mail address or password");
    EXPECT_EQ(attempt("ann@example.com", "wrongpass3"), "Login Failed. too many sign-in attempts; try again later")
        << "e-mail sign-in";
}

TEST_F(AccountsAgainstServer, ABannedDeviceIsRefusedOnEverySignInRoad) {
    // A guest made before the ban, for the conversion road.
    playAsGuest();
    const auto guest = vt::auth()->currentUser();
    ASSERT_TRUE(guest && guest->isAnonymous);
    banThisDevice();

    click(std::string(scenes::MENU_CANVAS) + "/Panel_account/Button_convert");
    registerAccount(scenes::REGISTER_SCREEN, "Button_convert", "gale@example.com", "Galeforce");
    EXPECT_EQ(errorOf(scenes::REGISTER_SCREEN), "This device has been blocked.");
    EXPECT_FALSE(vt::auth()->currentUser()) << "conversion";

    at(scenes::LOGIN_SCREEN)->setActive(true);
    playAsGuest();
    EXPECT_FALSE(vt::auth()->currentUser()) << "guest";

    click(std::string(scenes::LOGIN_SCREEN) + "/Panel/Button_register");
    registerAccount(scenes::REGISTER_SCREEN, "Button_create", "new@example.com", "Newcomer");
    EXPECT_EQ(errorOf(scenes::REGISTER_SCREEN), "This device has been blocked.");
    EXPECT_FALSE(vt::auth()->currentUser()) << "registration";

    // The conversion made its account before the lookup; it exists, so the e-mail road is tried with it.
    signInWithEmail("gale@example.com", "password1");
    EXPECT_EQ(errorOf(scenes::SIGN_IN_SCREEN), "This device has been blocked.");
    EXPECT_FALSE(vt::auth()->currentUser()) << "e-mail sign-in";
}

}  // namespace
