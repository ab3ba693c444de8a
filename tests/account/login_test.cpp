// The sign-in form: its submit rules, the e-mail sign-in and its failures, the reset mail, and the older
// accounts' sign-in, against the backend fakes.
#include "forms_fixture.h"

namespace {

using scenes::SIGN_IN_SCREEN;

// Shares the steps of filling in and sending the sign-in form. The account typed in and the fakes'
// scripts decide the outcome, so the tests differ mainly in what they arrange beforehand.
class LoginTest : public FormsFixture {
protected:
    // Only presses the button; the caller has to run frames for the sign-in to get any further.
    // Checks made straight after it see the form's own rules at work, before any held answer.
    void submit(const std::string& user, const std::string& password) {
        type(SIGN_IN_SCREEN, "InputField_email", user);
        type(SIGN_IN_SCREEN, "InputField_password", password);
        click(SIGN_IN_SCREEN, "Button_signIn");
    }
    std::string error() const { return text(login().errorText); }
};

TEST_F(LoginTest, SubmitRulesShowTheLastFailingPasswordRuleAndRouteUserNames) {
    const struct {
        const char* user;
        const char* password;
        const char* error;  // right after the press
        const char* road;   // "", "email" or "older"
    } rows[] = {
        {"ann@example.com", "abcdefgh", "Password must contain a number.", ""},
        {"ann@example.com", "abc", "Password must contain a number.", ""},
        {"ann@example.com", "abcdef1", "Password must be at least 8 characters.", ""},
        {"", "password1", "You must enter an email or username.", ""},
        {"ann@example.com", "password1", "", "email"},
        {" ann@example.com ", "password1", "", "email"},
        {"olduser", "ab1", "Password must be at least 8 characters.", "older"},
        {"Ann <ann@example.com>", "password1", "", "older"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.user) + " / " + row.password);
        auth_->script.calls.clear();
        legacy_->script.calls.clear();
        // Both services are held so that the message and the calls are read before an answer can
        // change them.
        legacy_->script.holdAll = true;
        auth_->script.holdAll = true;
        events_.clear();
        submit(row.user, row.password);
        EXPECT_EQ(error(), row.error);
        const std::string road = row.road;
        ASSERT_FALSE(events_.empty());
        // Only the first event is checked, as it is the form's verdict on the input.
        EXPECT_EQ(events_.front(), road.empty() ? "bad" : "good");
        // The whole call list is compared, so a repeated call fails the row just as a call to the
        // wrong service does.
        EXPECT_EQ(auth_->script.calls == std::vector<std::string>{"signIn"}, road == "email");
        EXPECT_EQ(legacy_->script.calls == std::vector<std::string>{"signIn"}, road == "older");
        // The pending sign-in is let go and given half a second to finish, then the user is
        // cleared, so the next row starts with nothing in flight and nobody signed in.
        legacy_->script.holdAll = auth_->script.holdAll = false;
        legacy_->script.release();
        auth_->script.release();
        run(0.5f);
        auth_->user.reset();
    }
}

TEST_F(LoginTest, ASignInFillsTheRecordAndTellsTheMenuAfterItsOwnEvent) {
    makeDocuments("user-ann@example.com", {{"coins", 730}, {"symbols", {0, 1, 0}}, {"memberSince", "2025-02-03"}});
    // This has to follow makeDocuments, which would reset the private document to an empty one.
    docs_->documents["users/user-ann@example.com/private/data"].data = {{"bannedUntil", "2026-01-31T10:00"}};
    int coinChanges = 0;
    const auto coins = User::CoinsChange.add([&] { ++coinChanges; });
    User::loggedIn().curSymbol = 0;
    vt::prefs().setInt("vorl_prefs_score", 1200);
    submit("ann@example.com", "password1");
    run(1.0f);
    User::CoinsChange.remove(coins);

    const UserData& record = User::loggedIn();
    EXPECT_EQ(record.userid, "user-ann@example.com");
    EXPECT_EQ(record.email, "ann@example.com");
    EXPECT_EQ(record.Coins(), 730);
    EXPECT_GE(coinChanges, 1);
    EXPECT_EQ(record.symbols, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(record.skins.size(), 20u) << "no skins in the document: 20 unowned";
    EXPECT_EQ(record.memberSince, "2025-02-03");
    // Only the first ten characters are kept: "2026-01-31T10:00" becomes "2026-01-31".
    EXPECT_EQ(record.bannedUntil, "2026-01-31");
    EXPECT_EQ(record.totalScore, 1200) << "carried over from the preferences";
    // Here the form's own event comes before LogInChanged; signing in to an older account raises
    // the two the other way round.
    EXPECT_EQ(events_, (std::vector<std::string>{"good", "signedIn", "LogInChanged"}));
    ASSERT_FALSE(docs_->writes.empty());
    // The last write of the sign-in puts this device's id into the device list of the private
    // document.
    const auto& devices = docs_->writes.back();
    EXPECT_EQ(devices.first, "users/user-ann@example.com/private/data");
    EXPECT_EQ(devices.second[0].value, vt::Json::array({vt::app().deviceId()}));
    EXPECT_FALSE(shown(SIGN_IN_SCREEN));
    EXPECT_FALSE(shown(scenes::LOGIN_SCREEN));
}

TEST_F(LoginTest, ShortBannedUntilAndMissingCoinsReadAsEmptyAndZero) {
    makeDocuments("user-ann@example.com");
    // "2026-1-31" has nine characters, one short of a full date, so it reads as empty instead of
    // being cut or kept.
    docs_->documents["users/user-ann@example.com/private/data"].data = {{"bannedUntil", "2026-1-31"}};
    // The old value shows that the sign-in really overwrites the field with an empty one and does
    // not just leave it alone.
    User::loggedIn().bannedUntil = "x";
    submit("ann@example.com", "password1");
    run(1.0f);
    EXPECT_EQ(User::loggedIn().Coins(), 0);
    EXPECT_EQ(User::loggedIn().bannedUntil, "");
}

// "internal error" is replaced by a general message, while the attempt limit is passed on behind
// "Login Failed.". A failed ban lookup does not stop the sign-in, but an actual ban does. The
// unreadable profile fails after the service has accepted the password, and the user must still
// end up signed out.
TEST_F(LoginTest, FailuresEndAsTheTableSays) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* error;
        const char* lastEvent;
        bool signedIn;
    } rows[] = {
        {"wrong password", [] {}, "Login Failed. wrong e-mail address or password", "failed", false},
        {"internal", [this] { auth_->script.failOps["signIn"] = "internal error"; },
         "Login Failed. Please Try Again.", "failed", false},
        {"too many attempts", [this] { auth_->script.failOps["signIn"] = "too many sign-in attempts; try again later"; },
         "Login Failed. too many sign-in attempts; try again later", "failed", false},
        {"banned device", [this] { banThisDevice(); }, "This device has been blocked.", "failed", false},
        {"ban lookup down", [this] { moderation_->script.failOps["isDeviceBanned"] = "down"; }, "",
         "LogInChanged", true},
        {"profile unreadable", [this] { docs_->failPaths["users/user-ann@example.com/private/data"] = "gone"; },
         "Bad Connection. Try again later.", "failed", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh fixture, so scripted failures and bans do not add up. The pairs
        // stay balanced: the first TearDown matches the framework's SetUp, and the framework's own
        // TearDown matches the last one here.
        TearDown();
        SetUp();
        // Runs after SetUp, which would otherwise wipe out the arrangement. The lambdas capture
        // this, not the fakes, so they use the pointers as they are at this moment.
        row.arrange();
        submit("ann@example.com", std::string(row.name) == "wrong password" ? "password2" : "password1");
        run(1.0f);
        EXPECT_EQ(error(), row.error);
        EXPECT_EQ(events_.back(), row.lastEvent);
        EXPECT_EQ(auth_->user.has_value(), row.signedIn);
        EXPECT_FALSE(login().busy());
    }
}

TEST_F(LoginTest, ADeviceListFailureEndsWithoutAnEventButSignedIn) {
    // A missing private document reads fine but refuses the update.
    docs_->documents.erase("users/user-ann@example.com/private/data");
    submit("ann@example.com", "password1");
    run(1.0f);
    EXPECT_TRUE(auth_->user.has_value());
    EXPECT_EQ(User::loggedIn().userid, "user-ann@example.com");
    // The account and the record are already in place when the device list is written, and the
    // failure does not undo them. Neither "signedIn" nor "LogInChanged" follows, so code waiting
    // for those events hears nothing.
    EXPECT_EQ(events_, std::vector<std::string>{"good"});
    EXPECT_FALSE(login().busy()) << "the cover lifts although no event came";
}

TEST_F(LoginTest, ASignInLateByTenSecondsIsCancelledAndItsAccountDiscarded) {
    auth_->script.holdAll = true;
    submit("ann@example.com", "password1");
    // The call already made stays held until release(); only later calls go through freely.
    auth_->script.holdAll = false;
    run(9.8f);
    EXPECT_EQ(error(), "");
    // 9.8 seconds are 588 frames and 0.4 more make 612, so the limit of 600 frames is crossed in
    // this step.
    run(0.4f);
    EXPECT_EQ(error(), "Login Failed. Please Try Again.");
    EXPECT_EQ(events_.back(), "failed");
    // The service now reports success for a sign-in the form has given up. The account must be
    // dropped without a LogInChanged, and the record must stay "guest".
    auth_->script.release();
    run(0.1f);
    EXPECT_FALSE(auth_->user.has_value()) << "the late account is signed out again";
    EXPECT_EQ(User::loggedIn().userid, "guest");
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "LogInChanged"), 0);
}

TEST_F(LoginTest, ASignInJustInsideTheBudgetGoesOn) {
    auth_->script.holdAll = true;
    submit("ann@example.com", "password1");
    auth_->script.holdAll = false;
    run(9.8f);
    // The answer comes at 9.8 seconds, within the limit. The checks run at 10.8 seconds, so they
    // also show that the timeout does not strike afterwards.
    auth_->script.release();
    run(1.0f);
    EXPECT_EQ(User::loggedIn().userid, "user-ann@example.com");
    EXPECT_EQ(events_.back(), "LogInChanged");
}

// A sent mail and a refused one both raise "failed", so only the text tells them apart. Input that
// is not an address raises "bad" and shows the same message whether it is empty or a user name.
TEST_F(LoginTest, ResetMail) {
    const struct {
        const char* user;
        bool failService;
        const char* error;
        const char* event;
    } rows[] = {
        {"", false, "You must use a valid email.", "bad"},
        {"olduser", false, "You must use a valid email.", "bad"},
        {"ann@example.com", false, "Password Reset email sent. Please check your email and follow the instructions.", "failed"},
        {"ann@example.com", true, "Password Reset failed: mail server down", "failed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.user);
        events_.clear();
        // The fixture is not rebuilt between these rows, so a scripted failure has to be cleared
        // by hand.
        auth_->script.failOps.clear();
        if (row.failService) auth_->script.failOps["reset"] = "mail server down";
        type(SIGN_IN_SCREEN, "InputField_email", row.user);
        click(SIGN_IN_SCREEN, "Button_reset");
        run(0.2f);
        EXPECT_EQ(error(), row.error);
        EXPECT_EQ(events_.back(), row.event);
    }
}

// Items are read by position, not by tag name: "[coins]" and "[c]" both give the coins, the second
// item gives the symbols, and a third is ignored. A save with a single item is rejected. The coins
// must be a whole number that fits an int, so "12a", an empty value and 99999999999999 give no
// save at all, whereas empty symbols are fine.
TEST_F(LoginTest, SaveTextParsing) {
    const struct {
        const char* text;
        std::optional<int> coins;
        const char* symbols;
    } rows[] = {
        {"[coins]120/[sym]1,5/", 120, "1,5"},
        {"[c]0/[s]/[more]x/", 0, ""},
        {"[c]120/", std::nullopt, ""},
        {"[c]12a/[s]1/", std::nullopt, ""},
        {"[c]/[s]1/", std::nullopt, ""},
        {"no items", std::nullopt, ""},
        {"[c]99999999999999/[s]1/", std::nullopt, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto save = OldSave::parse(row.text);
        ASSERT_EQ(save.has_value(), row.coins.has_value());
        // Rows that expect no save end here, since reading through the empty optional would be
        // undefined.
        if (!save) continue;
        EXPECT_EQ(save->coins, *row.coins);
        EXPECT_EQ(save->symbolText, row.symbols);
    }
}

// The "migrated" marker counts wherever it stands in the save text, even inside a tag, and such an
// account is sent to the e-mail sign-in although its items would parse. An unreachable store
// raises "failed" without any text. Only a good sign-in stores the older account and opens the
// migration panel.
TEST_F(LoginTest, OlderSignIn) {
    const struct {
        const char* name;
        const char* saveText;  // nullptr: no such account
        bool unreachable;
        const char* error;
        const char* event;
    } rows[] = {
        {"store unreachable", "[c]120/[s]1,5/", true, "", "failed"},
        {"wrong name or password", nullptr, false, "Incorrect Username or password.", "bad"},
        {"moved", "[c]120/[s]1,5/migrated", false, "Please use your email to login instead.", "bad"},
        {"marker inside an item", "[c]120/[smigrated]1,5/", false, "Please use your email to login instead.", "bad"},
        {"unreadable save", "[c]lots/[s]1/", false, "Login Failed. Please Try Again.", "failed"},
        {"good", "[c]120/[s]1,5/", false, "", "signedIn"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        // A null save text leaves the store without the account, which is how the wrong name or
        // password is played.
        if (row.saveText) legacy_->accounts["olduser:oldpass1"] = row.saveText;
        if (row.unreachable) legacy_->script.failOps["signIn"] = "unavailable";
        type(SIGN_IN_SCREEN, "InputField_email", "olduser");
        type(SIGN_IN_SCREEN, "InputField_password", "oldpass1");
        click(SIGN_IN_SCREEN, "Button_signIn");
        run(0.2f);
        EXPECT_EQ(text(login().errorText), row.error);
        EXPECT_EQ(events_.back(), row.event);
        const bool good = std::string(row.name) == "good";
        EXPECT_EQ(OldAccountData::current().has_value(), good);
        EXPECT_EQ(shown(scenes::MIGRATION_PANEL), good);
        if (!good) continue;
        EXPECT_EQ(User::loggedIn().displayName, "olduser");
        EXPECT_EQ(User::loggedIn().Coins(), 120);
        EXPECT_EQ(User::loggedIn().oldSymbolData, "1,5");
        EXPECT_EQ(User::loggedIn().userid, "guest") << "the record's identity is not touched";
        // The old password is kept with the older account while the migration is pending.
        EXPECT_EQ(OldAccountData::current()->oldPass, "oldpass1");
        // LogInChanged comes before "signedIn" here, so a listener to the form's event finds the
        // change already announced.
        EXPECT_EQ(events_, (std::vector<std::string>{"good", "LogInChanged", "signedIn"}));
        vt::engine().runFrames(1);
        EXPECT_EQ(text(migration().migrationNameText),
                  "You are logged in as olduser, we need you to provide some additional details and update your password.");
    }
}

TEST_F(LoginTest, TooManyOlderAttemptsShowTheRefusalAsAPlainError) {
    struct Limited : vt::FakeLegacyAccountStore {
        // Answers with a finished task, a refusal with its own reason, where the stock fake would
        // look the account up.
        vt::Task<vt::LegacySignIn> signIn(const std::string& name, const std::string&) override {
            return vt::Task<vt::LegacySignIn>::fromResult({false, name, "", "too many sign-in attempts; try again later"});
        }
    };
    // Replaces the store from SetUp, so legacy_ no longer reaches the one in use and must not be
    // used to script this test.
    vt::installLegacyAccounts(std::make_unique<Limited>());
    type(SIGN_IN_SCREEN, "InputField_email", "olduser");
    type(SIGN_IN_SCREEN, "InputField_password", "oldpass1");
    click(SIGN_IN_SCREEN, "Button_signIn");
    run(0.2f);
    // The store's reason is shown word for word, without the "Login Failed." that the e-mail
    // sign-in puts in front, and it counts as bad input.
    EXPECT_EQ(text(login().errorText), "too many sign-in attempts; try again later");
    EXPECT_EQ(events_.back(), "bad");
    // With rich text off, any markup in a reason from the store is shown as plain characters.
    EXPECT_FALSE(at(scenes::SIGN_IN_SCREEN + std::string("/Panel/Text_error"))->getComponent<vt::Text>()->richText);
}

TEST_F(LoginTest, TheOlderAccountIsForgottenWhenTheAccountChangesOrThePanelCloses) {
    legacy_->accounts["olduser:oldpass1"] = "[c]120/[s]1,5/";
    // Each way of forgetting needs an older account to start with, so this signs in anew and
    // checks that it is stored. The assertion inside returns from the lambda only, not from the
    // test.
    const auto signInOld = [] {
        type(SIGN_IN_SCREEN, "InputField_email", "olduser");
        type(SIGN_IN_SCREEN, "InputField_password", "oldpass1");
        click(SIGN_IN_SCREEN, "Button_signIn");
        run(0.2f);
        ASSERT_TRUE(OldAccountData::current().has_value());
    };
    signInOld();
    click(scenes::MIGRATION_PANEL, "Button_close");
    EXPECT_FALSE(OldAccountData::current().has_value());
    EXPECT_FALSE(shown(scenes::MIGRATION_PANEL));

    signInOld();
    Fire::LogOut();
    EXPECT_FALSE(OldAccountData::current().has_value()) << "log-out";

    signInOld();
    // An e-mail sign-in takes over from the older account, so a migration cannot go on with data
    // left from the previous one.
    submit("ann@example.com", "password1");
    run(1.0f);
    EXPECT_FALSE(OldAccountData::current().has_value()) << "another sign-in";
}

}  // namespace

namespace {

TEST_F(LoginTest, TheTitleMenuRereadsCoinsAndSkinFromThePublicProfile) {
    makeDocuments("u1", {{"coins", 990}, {"curSkin", 3}});
    // The menu picks the document by the record's userid, so setting it is enough and no sign-in
    // is needed.
    User::loggedIn().userid = "u1";
    MainMenuButtons& menu = *MainMenuButtons::instance();
    menu.GetCoinValue();
    menu.GetCurSkin();
    vt::engine().runFrames(2);
    EXPECT_EQ(User::loggedIn().Coins(), 990);
    EXPECT_EQ(User::loggedIn().curSkin, 3);
    EXPECT_TRUE(logged("Found curSkin to be 3"));

    User::loggedIn().userid = "nobody";  // no document: nothing changes
    menu.GetCoinValue();
    menu.GetCurSkin();
    vt::engine().runFrames(2);
    // A missing document keeps the known 990 coins, whereas a sign-in that finds a document
    // without coins sets them to 0.
    EXPECT_EQ(User::loggedIn().Coins(), 990);
    EXPECT_EQ(User::loggedIn().curSkin, 3);
}

}  // namespace
