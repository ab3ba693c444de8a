// The registration form: the live hint, the submit rules, registration with the sign-up bonus, the guest
// conversion, their failures, and the older account's move, against the backend fakes.
#include "forms_fixture.h"

namespace {

using scenes::MIGRATION_PANEL;
using scenes::REGISTER_SCREEN;

// Each test drives the forms as a player would: it types and clicks, lets frames or seconds pass,
// then reads the error label, the recorded events, the logged-in user and the backend fakes. One
// fill helper serves the registration screen and the migration panel because both use the same
// four input names. Tests with a table either reuse one open form for their rows or rebuild the
// whole fixture before each row.
class RegisterTest : public FormsFixture {
protected:
    static void fill(const char* screen, const std::string& email, const std::string& name, const std::string& p1,
                     const std::string& p2) {
        type(screen, "InputField_email", email);
        type(screen, "InputField_name", name);
        type(screen, "InputField_password1", p1);
        type(screen, "InputField_password2", p2);
    }
    // Reads the registration form only; tests of the move read the migration form's own errorText.
    std::string error() const { return text(registration().errorText); }
    // Opens the registration screen from the guest screen; the form hooks its inputs as it starts.
    void openRegister() {
        click(scenes::LOGIN_SCREEN, "Button_register");
        vt::engine().runFrames(1);
    }
    // Signs in as an older account and opens the migration panel.
    void signInOld(const std::string& saveText) {
        // The fake's key is the name and the password joined by a colon, so it must match the two
        // values typed below; the mapped text is the account's save.
        legacy_->accounts["olduser:oldpass1"] = saveText;
        type(scenes::SIGN_IN_SCREEN, "InputField_email", "olduser");
        type(scenes::SIGN_IN_SCREEN, "InputField_password", "oldpass1");
        click(scenes::SIGN_IN_SCREEN, "Button_signIn");
        run(0.2f);
        // A failure here ends this helper only, not the test that called it.
        ASSERT_TRUE(shown(MIGRATION_PANEL));
    }
};

TEST_F(RegisterTest, TheHintFollowsTypingInItsOwnOrder) {
    // Some rows break two rules at once to fix which message wins: row one has a bad email and
    // unequal passwords and must show the email message, and xxxAnne with the password pass must
    // show the profanity message, not the length one.
    const struct {
        const char* email;
        const char* name;
        const char* p1;
        const char* p2;
        const char* hint;
    } rows[] = {
        {"bad", "Ann", "password1", "other1", "You must use a valid email."},
        {"ann@example.com", "Ann", "password1", "other1", "Passwords must match."},
        {"ann@example.com", "An", "password1", "password1", "Display Name must be between 3 and 20 characters."},
        {"ann@example.com", "Anne", "password1", "password1", ""},  // 4 characters pass the hint
        {"ann@example.com", "xxxAnne", "pass", "pass", "Display Name cannot contain profanity."},
        {"ann@example.com", "Anne", "pass1", "pass1", "Password must be at least 8 characters."},
        {"ann@example.com", "Anne", "password", "password", "Password must contain a number."},
        {"ann@example.com", "ABCDEFGHIJKLMNOPQRSTU", "password1", "password1", "Display Name must be between 3 and 20 characters."},
    };
    openRegister();
    // The rows share one open form, so each must overwrite all four inputs. The row with an empty
    // hint also proves that the message of the row before it is cleared.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.email) + " " + row.name);
        fill(REGISTER_SCREEN, row.email, row.name, row.p1, row.p2);
        vt::engine().runFrames(1);
        EXPECT_EQ(error(), row.hint);
    }
}

TEST_F(RegisterTest, SubmitRulesAndTheHintAfterARefusal) {
    // The submit rules differ from the hint's: Anne, with 4 characters, passes the hint but is
    // refused here, where the lower bound is 5. The pair pass1 and pass2 is both too short and
    // unequal, and the length message must win.
    const struct {
        const char* email;
        const char* name;
        const char* p1;
        const char* p2;
        const char* error;
    } rows[] = {
        {"", "Annie", "password1", "password1", "You must use a valid email."},
        {"ann@example.com", "Annie", "pass1", "pass2", "Password must be at least 8 characters."},
        {"ann@example.com", "Annie", "password", "password", "Password must contain a number."},
        {"ann@example.com", "Annie", "password1", "password2", "Passwords must match."},
        {"ann@example.com", "Anne", "password1", "password1", "UserName must be between 5 and 20 characters."},
        {"ann@example.com", "ABCDEFGHIJKLMNOPQRSTU", "password1", "password1", "UserName must be between 5 and 20 characters."},
        {"ann@example.com", "xxxAnnie", "password1", "password1", "Display Name cannot contain profanity."},
    };
    openRegister();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        // Cleared for each row, so that the comparison below proves exactly one "bad" event per
        // click.
        events_.clear();
        fill(REGISTER_SCREEN, row.email, row.name, row.p1, row.p2);
        click(REGISTER_SCREEN, "Button_create");
        // The frames give the live hint a chance to overwrite the refusal; the text must still be
        // the submit rule's afterwards.
        vt::engine().runFrames(2);
        EXPECT_EQ(error(), row.error) << "the hint stays off until an input changes";
        EXPECT_EQ(events_, std::vector<std::string>{"bad"});
        // The calls are not cleared between rows, so this also shows that no earlier refused form
        // reached the account backend.
        EXPECT_TRUE(auth_->script.calls.empty());
    }
    // Only the name changes; the other inputs keep the valid values of the last row, so the name
    // rule is the one that speaks.
    type(REGISTER_SCREEN, "InputField_name", "An");
    vt::engine().runFrames(1);
    EXPECT_EQ(error(), "Display Name must be between 3 and 20 characters.") << "the hint again after a change";
}

TEST_F(RegisterTest, RegistrationPaysTheBonusAndConversionKeepsTheGuestsCoins) {
    const struct {
        bool convert;
        int coinsBefore;
        // Registration adds 200 to what the guest had, 50 + 200 = 250, while a conversion leaves
        // 730 at 730.
        int coinsAfter;
    } rows[] = {{false, 50, 250}, {true, 730, 730}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.convert ? "conversion" : "registration");
        // GoogleTest has already called SetUp once and will call TearDown once more at the end, so
        // tearing down first keeps the calls paired while each row gets a fresh fixture.
        TearDown();
        SetUp();
        // The id and name here differ from the ones expected below, so a conversion that kept
        // anon9 or Gale-7 would fail the checks.
        if (row.convert) auth_->user = vt::AuthUser{"anon9", "", "Gale-7", true};
        User::loggedIn().setCoins(row.coinsBefore);
        // A recognisable pattern, so that the profile check below can tell the player's own
        // symbols from a default list.
        User::loggedIn().symbols = {0, 1, 2, 0, 0, 0, 0, 0, 0, 0};
        if (row.convert)
            at(std::string(scenes::MENU_CANVAS) + "/Panel_account/Button_convert")->getComponent<vt::Button>()->click();
        else
            click(scenes::LOGIN_SCREEN, "Button_register");
        vt::engine().runFrames(1);
        EXPECT_EQ(shown(panelPath(REGISTER_SCREEN, "Button_convert")), row.convert);
        fill(REGISTER_SCREEN, "new@example.com", "Stormy", "password1", "password1");
        click(REGISTER_SCREEN, row.convert ? "Button_convert" : "Button_create");
        // Read straight after the click with no frame in between: the form must show its progress
        // text at once.
        EXPECT_EQ(error(), "Loading...");
        run(0.1f);
        EXPECT_TRUE(registration().busy());
        run(1.0f);

        EXPECT_EQ(User::loggedIn().userid, "user1");
        EXPECT_EQ(User::loggedIn().email, "new@example.com");
        EXPECT_EQ(User::loggedIn().displayName, "Stormy");
        EXPECT_EQ(User::loggedIn().Coins(), row.coinsAfter);
        // Only the length is checked, which keeps the test independent of the day it runs.
        EXPECT_EQ(User::loggedIn().memberSince.size(), 10u);
        const auto& profile = docs_->documents["users/user1/public/data"].data;
        EXPECT_EQ(profile["displayName"], "Stormy");
        EXPECT_EQ(profile["coins"], row.coinsAfter);
        EXPECT_EQ(profile["symbols"], vt::Json({0, 1, 2, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(profile.size(), 3u) << "skins, the skin and the score are left to the backend";
        EXPECT_EQ(docs_->documents["users/user1/private/data"].data["uuids"], vt::Json::array({vt::app().deviceId()}));
        // The success event comes on the frame after the menu is told.
        const std::vector<std::string> tail(events_.end() - 2, events_.end());
        // Just the last two events are compared, in order; whatever came before them is left open.
        EXPECT_EQ(tail, (std::vector<std::string>{"LogInChanged", "created"}));
        EXPECT_FALSE(shown(REGISTER_SCREEN));
        EXPECT_FALSE(registration().busy());
    }
}

TEST_F(RegisterTest, FailuresEndAsTheTableSays) {
    const struct {
        const char* name;
        // Runs after the row's SetUp, because it changes the fakes that the fixture holds. The
        // lambdas capture this and look the members up when called, so they reach the current
        // fakes and not those of an earlier row.
        std::function<void()> arrange;
        // How long to wait before looking. With the document never made, the form is still loading
        // after 10 seconds and has given up by 12.5, so the two rows bracket the limit.
        float seconds;
        const char* error;
        // Whether the account exists in spite of the error: a refused sign-up leaves nobody signed
        // in, but a refused name comes after the account was made, so the user stays.
        bool signedIn;
        bool failedEvent;
    } rows[] = {
        {"address in use", [this] { auth_->passwords["new@example.com"] = "x"; }, 1.0f,
         "the e-mail address is already in use", false, true},
        {"internal", [this] { auth_->script.failOps["signUp"] = "internal error"; }, 1.0f,
         "Connection Failed. Please try again later.", false, true},
        {"banned device", [this] { banThisDevice(); }, 1.0f, "This device has been blocked.", false, true},
        {"name refused", [this] { auth_->script.failOps["displayName"] = "no"; }, 1.0f,
         "Connection Failed. Please try again later.", true, true},
        {"document never made", [this] { docs_->documents.erase("users/user1/public/data"); }, 10.0f,
         "Loading...", true, false},
        {"document never made, at the end", [this] { docs_->documents.erase("users/user1/public/data"); },
         12.5f, "Connection Failed. Please try again later.", true, true},
        {"device list fails", [this] { docs_->documents.erase("users/user1/private/data"); }, 2.0f,
         "Loading...", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        row.arrange();
        openRegister();
        fill(REGISTER_SCREEN, "new@example.com", "Stormy", "password1", "password1");
        click(REGISTER_SCREEN, "Button_create");
        run(row.seconds);
        EXPECT_EQ(error(), row.error);
        EXPECT_EQ(auth_->user.has_value(), row.signedIn);
        EXPECT_EQ(events_.back() == "failed", row.failedEvent);
        EXPECT_EQ(User::loggedIn().userid, "guest") << "the menu still shows the earlier state";
    }
}

TEST_F(RegisterTest, AProfileWriteRefusedTwiceLeavesTheBonusInTheRecord) {
    struct Refusing : vt::FakeDocumentStore {
        vt::Task<vt::Done> update(const std::string& path, std::vector<vt::FieldOp> ops, vt::WriteOptions o) override {
            if (path == "users/user1/public/data") {
                // The base method is not reached for this path, so the attempt is recorded here;
                // the count of two below depends on it.
                writes.push_back({path, ops});
                return vt::Task<vt::Done>::fromError("denied");
            }
            return FakeDocumentStore::update(path, std::move(ops), o);
        }
    };
    auto store = std::make_shared<Refusing>();
    // The new store needs the documents prepared for user1; without the public one the form would
    // wait for it and never reach the refused write.
    store->documents = docs_->documents;
    vt::installDocs(store);
    openRegister();
    fill(REGISTER_SCREEN, "new@example.com", "Stormy", "password1", "password1");
    click(REGISTER_SCREEN, "Button_create");
    run(2.0f);
    EXPECT_EQ(error(), "User Creation Incomplete. Please try Contacting Support Via Discord Server.");
    EXPECT_EQ(store->writes.size(), 2u) << "sent once more at once";
    // The 200 bonus on top of 50 stays in the local record although both writes were refused.
    EXPECT_EQ(User::loggedIn().Coins(), 250);
}

TEST_F(RegisterTest, ACreationLateByTenSecondsIsCancelledAndItsAccountDiscarded) {
    openRegister();
    fill(REGISTER_SCREEN, "new@example.com", "Stormy", "password1", "password1");
    // Holding is on only during the click, so the request it sends is caught while later calls
    // would be answered normally.
    auth_->script.holdAll = true;
    click(REGISTER_SCREEN, "Button_create");
    auth_->script.holdAll = false;
    run(10.3f);
    EXPECT_EQ(error(), "Connection Failed. Please try again later.");
    EXPECT_EQ(events_.back(), "failed");
    // The held sign-up now succeeds, long after the form gave up. The checks below require that
    // its account is dropped, no profile is written and the coins stay at 50.
    auth_->script.release();
    run(0.1f);
    EXPECT_FALSE(auth_->user.has_value());
    EXPECT_TRUE(docs_->writes.empty());
    EXPECT_EQ(User::loggedIn().Coins(), 50);
}

TEST_F(RegisterTest, MigrationRulesUseTheSubmitOrderAndNameBounds) {
    signInOld("[c]120/[s]1,5/");
    const struct {
        const char* name;
        const char* p2;
        const char* error;  // "" : the move starts
    } rows[] = {
        {"Abcd", "password1", "UserName must be between 5 and 20 characters."},
        {"ABCDEFGHIJKLMNOPQRSTU", "password1", "UserName must be between 5 and 20 characters."},
        {"Abcde", "password2", "Passwords must match."},
        {"Abcde", "password1", ""},
    };
    // The rows share one panel, so the accepted row has to come last: it starts a move and leaves
    // the form loading.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        events_.clear();
        fill(MIGRATION_PANEL, "new@example.com", row.name, "password1", row.p2);
        click(MIGRATION_PANEL, "Button_move");
        // An empty error string means the move is accepted, and the label must then read
        // "Loading..." directly after the click.
        EXPECT_EQ(text(migration().errorText), *row.error ? row.error : "Loading...");
        EXPECT_EQ(events_.front(), *row.error ? "bad" : "good");
    }
}

TEST_F(RegisterTest, TheMoveTakesTheServersCreditAndCannotBeRepeated) {
    // Chosen to match neither the save's 120 coins nor 120 plus the sign-up bonus, so the final
    // balance can only come from the server's answer.
    legacy_->movedCoins = 2570;
    User::loggedIn().symbols = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    signInOld("[c]120/[s]1,5/");
    fill(MIGRATION_PANEL, "new@example.com", "Stormy", "password1", "password1");
    click(MIGRATION_PANEL, "Button_move");
    run(2.0f);

    ASSERT_EQ(legacy_->moves.size(), 1u);
    EXPECT_EQ(legacy_->moves[0].userName, "olduser");
    EXPECT_EQ(legacy_->moves[0].displayName, "Stormy");
    EXPECT_EQ(legacy_->moves[0].symbols, User::loggedIn().symbols);
    EXPECT_EQ(User::loggedIn().Coins(), 2570);
    EXPECT_EQ(User::loggedIn().userid, "user1");
    EXPECT_EQ(User::loggedIn().displayName, "Stormy");
    EXPECT_EQ(events_.back(), "created");
    EXPECT_FALSE(OldAccountData::current().has_value());
    EXPECT_FALSE(shown(MIGRATION_PANEL));
    EXPECT_TRUE(docs_->writes.size() <= 1u) << "the profile is written by the server, only the device list here";

    // The same old name and password again.
    auth_->user.reset();
    at(scenes::SIGN_IN_SCREEN)->setActive(true);
    type(scenes::SIGN_IN_SCREEN, "InputField_email", "olduser");
    type(scenes::SIGN_IN_SCREEN, "InputField_password", "oldpass1");
    click(scenes::SIGN_IN_SCREEN, "Button_signIn");
    run(0.2f);
    EXPECT_EQ(text(login().errorText), "Please use your email to login instead.");
}

TEST_F(RegisterTest, MoveFailures) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* error;
        bool keepsOldAccount;
    } rows[] = {
        {"moved meanwhile elsewhere", [this] { legacy_->accounts["olduser:oldpass1"] += "migrated"; },
         "Please use your email to login instead.", true},
        {"move refused twice", [this] { legacy_->script.failOps["migrate"] = "down"; },
         "User Creation Incomplete. Please try Contacting Support Via Discord Server.", true},
        {"creation refused", [this] { auth_->passwords["new@example.com"] = "x"; },
         "the e-mail address is already in use", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        signInOld("[c]120/[s]1,5/");
        // Must follow signInOld: the sign-in has to succeed with the account still unmoved, and
        // only then is the trouble put in place.
        row.arrange();
        fill(MIGRATION_PANEL, "new@example.com", "Stormy", "password1", "password1");
        click(MIGRATION_PANEL, "Button_move");
        run(2.0f);
        EXPECT_EQ(text(migration().errorText), row.error);
        EXPECT_EQ(events_.back(), "failed");
        EXPECT_EQ(OldAccountData::current().has_value(), row.keepsOldAccount);
        // The 120 comes from the [c] entry of the save text; a failed move adds neither a bonus
        // nor a credit.
        EXPECT_EQ(User::loggedIn().Coins(), 120);
    }
}

}  // namespace

namespace {

TEST_F(RegisterTest, AMoveLateByTenSecondsIsGivenUpAndItsLateAnswerNotTaken) {
    legacy_->movedCoins = 2570;
    signInOld("[c]120/[s]1,5/");
    fill(MIGRATION_PANEL, "new@example.com", "Stormy", "password1", "password1");
    // Set after the sign-in, which needs this same backend to answer. The account and document
    // fakes are not held, so the flow gets as far as the move itself.
    legacy_->script.holdAll = true;
    click(MIGRATION_PANEL, "Button_move");
    run(2.0f);
    ASSERT_EQ(legacy_->script.heldCount(), 1u) << "the move is asked for";
    // The move was already pending at the check above, so ten more seconds take it past its limit.
    run(10.0f);
    EXPECT_EQ(text(migration().errorText), "Connection Failed. Please try again later.");
    EXPECT_EQ(events_.back(), "failed");
    legacy_->script.release();
    run(0.5f);
    EXPECT_EQ(User::loggedIn().Coins(), 120) << "the late answer changes nothing";
    EXPECT_TRUE(shown(MIGRATION_PANEL));
}

TEST_F(RegisterTest, NamesAreShownAsTypedNeverAsMarkup) {
    signInOld("[c]120/[s]1,5/");
    vt::engine().runFrames(1);
    vt::Text* greeting = migration().migrationNameText.get();
    ASSERT_NE(greeting, nullptr);
    // Searches for the name instead of comparing the whole greeting, so the wording around it may
    // change.
    EXPECT_NE(greeting->text.find("olduser"), std::string::npos);
    // Labels that can show a player's name or a message; with rich text off, tags typed into a
    // name are drawn as plain characters.
    const std::string labels[] = {panelPath(MIGRATION_PANEL, "Text_greeting"), panelPath(MIGRATION_PANEL, "Text_error"),
                                  panelPath(REGISTER_SCREEN, "Text_error"), panelPath(scenes::SIGN_IN_SCREEN, "Text_error"),
                                  std::string(scenes::MENU_CANVAS) + "/Panel_account/Text_playerName"};
    for (const auto& path : labels) {
        SCOPED_TRACE(path);
        ASSERT_NE(at(path), nullptr);
        EXPECT_FALSE(at(path)->getComponent<vt::Text>()->richText);
    }
}

}  // namespace
