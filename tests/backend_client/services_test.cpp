/*
 * Drives the client's account, function, moderation, leaderboard and older-account services
 * against a real backend on loopback. Each call returns a task that completes only while the main
 * thread is pumped, so every result is awaited through value() when success is expected, or
 * through finish() when a fault is. The steps inside a test build on each other: accounts, bans,
 * scores and imported records made early are what later lines read back. The fixture starts a new
 * server and connection for each test.
 */
#include <fstream>

#include "client_fixture.h"
#include "platform/backend_services.h"
#include "platform/functions.h"
#include "platform/game_services.h"
#include "platform/moderation.h"

namespace vt::backend::test {
namespace {

class Services : public ClientFixture {};

// Reports a timeout or fault as a test failure and then still asks for the result. It uses EXPECT
// because the ASSERT macros work only in functions that return void.
template <class T>
T value(const Task<T>& t) {
    EXPECT_TRUE(finish(t));
    EXPECT_TRUE(t.isCompletedSuccessfully()) << t.error();
    return t.result();
}

TEST_F(Services, EmailAccountsDisplayNameAndResetMail) {
    const AuthUser created = value(auth()->createUserWithEmail("ann@example.com", "password1"));
    EXPECT_FALSE(created.isAnonymous);
    EXPECT_EQ(created.email, "ann@example.com");
    value(auth()->updateDisplayName("Ann"));
    EXPECT_EQ(auth()->currentUser()->displayName, "Ann");
    // Signing out first matters: otherwise the check that nobody is signed in after the wrong
    // password would still find the new account.
    auth()->signOut();

    const auto wrong = auth()->signInWithEmail("ann@example.com", "password2");
    ASSERT_TRUE(finish(wrong));
    EXPECT_TRUE(wrong.isFaulted());
    EXPECT_FALSE(wrong.error().empty());
    EXPECT_FALSE(auth()->currentUser());
    const auto taken = auth()->createUserWithEmail("ann@example.com", "password1");
    ASSERT_TRUE(finish(taken));
    EXPECT_TRUE(taken.isFaulted());

    const AuthUser back = value(auth()->signInWithEmail("ann@example.com", "password1"));
    EXPECT_EQ(back.uid, created.uid);
    EXPECT_EQ(back.displayName, "Ann");
    // Asking for a reset for an address without an account succeeds too, so the answer does not
    // reveal which addresses are registered.
    value(auth()->sendPasswordResetEmail("nobody@example.com"));
    EXPECT_FALSE(value(auth()->getIdToken()).empty());

    // The code of the reset mail sets a new password, once.
    value(auth()->sendPasswordResetEmail("ann@example.com"));
    std::string code;
    // The mail may reach the outbox after the call has completed, hence the polling. With the
    // error code, a folder that does not exist yet yields no entries instead of an exception.
    ASSERT_TRUE(waitFor([&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(server->dir.path / "outbox", ec)) {
            std::ifstream in(e.path());
            const std::string mail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            code = findHexRun(mail, 64);
        }
        return !code.empty();
    }));
    // The made-up code has the same length as a real one. Trying it first also shows that a wrong
    // attempt does not use up the real code.
    const auto wrongCode = auth()->confirmPasswordReset(std::string(64, 'a'), "newpass12");
    ASSERT_TRUE(finish(wrongCode));
    EXPECT_TRUE(wrongCode.isFaulted());
    value(auth()->confirmPasswordReset(code, "newpass12"));
    const auto reused = auth()->confirmPasswordReset(code, "newpass34");
    ASSERT_TRUE(finish(reused));
    EXPECT_NE(reused.error().find("not valid"), std::string::npos) << reused.error();
    auth()->signOut();
    EXPECT_EQ(value(auth()->signInWithEmail("ann@example.com", "newpass12")).uid, created.uid);
}

TEST_F(Services, FunctionsModerationLeaderboardsAndOlderAccounts) {
    EXPECT_EQ(value(checkBackendDependencies()), DependencyStatus::Available);
    EXPECT_EQ(value(functions()->call("getPhData")), Json({{"id", "testlobby"}}));
    const auto unknown = functions()->call("nothing");
    ASSERT_TRUE(finish(unknown));
    EXPECT_TRUE(unknown.isFaulted());

    const AuthUser me = signInAnonymously();
    EXPECT_FALSE(value(moderation()->isDeviceBanned("device-1")));
    value(moderation()->banDevice("device-1", me.uid, "storm"));
    EXPECT_TRUE(value(moderation()->isDeviceBanned("device-1")));
    const auto badId = moderation()->isDeviceBanned("../etc");
    ASSERT_TRUE(finish(badId));
    EXPECT_TRUE(badId.isFaulted()) << "a device id never becomes a path of its own making";
    value(moderation()->reportPlayer({me.uid, "storm", 5200.0, 3.0, false}));

    EXPECT_TRUE(value(gameServices()->authenticate(true)));
    EXPECT_FALSE(value(gameServices()->loadOwnEntry("2026_score")));
    EXPECT_EQ(value(gameServices()->submitScore("2026_score", 900)).score, 900);
    // Submitting 100 after 900 answers with 900, the score that stands, and not with the one just
    // sent.
    EXPECT_EQ(value(gameServices()->submitScore("2026_score", 100)).score, 900) << "the best is kept";
    const auto top = value(gameServices()->loadTop("2026_score", 5));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].uid, me.uid);
    EXPECT_EQ(top[0].rank, 1);

    EXPECT_FALSE(value(legacyAccounts()->signIn("olduser", "secret")).found);
    // The record's key joins name and password with a colon. The same sign-in found nothing one
    // line earlier, so the success below comes from this import.
    server->backend->importLegacy(Json{{"Users", {{"olduser:secret", {{"data", "[c]120/[s]1,5/"}}}}}});
    const LegacySignIn old = value(legacyAccounts()->signIn("olduser", "secret"));
    EXPECT_TRUE(old.found);
    EXPECT_EQ(old.saveText, "[c]120/[s]1,5/");
    EXPECT_TRUE(value(legacyAccounts()->migrate("olduser", "secret", "Olduser", std::vector<int>(10, 0))).moved);
    // After the move the old record still answers a sign-in, but its save text now carries a
    // "migrated" mark; the new account's public document names the old one.
    EXPECT_NE(value(legacyAccounts()->signIn("olduser", "secret")).saveText.find("migrated"), std::string::npos);
    EXPECT_EQ(read(publicDoc(me.uid)).getString("migrated"), "olduser");
}

TEST_F(Services, AnUnreachableServerFaultsCallsAndUnusableOptionsAreRefused) {
    // The client stays connected while its server goes away, so the calls below must end as
    // faulted tasks and not hang.
    server->backend->stop();
    const auto call = functions()->call("getPhData");
    const auto version = docs()->get("application/version");
    const auto signIn = auth()->signInAnonymously();
    for (const auto* t : {&call}) ASSERT_TRUE(finish(*t));
    ASSERT_TRUE(finish(version));
    ASSERT_TRUE(finish(signIn));
    EXPECT_TRUE(call.isFaulted());
    EXPECT_TRUE(version.isFaulted());
    EXPECT_TRUE(signIn.isFaulted());
    EXPECT_NE(version.error().find("unavailable"), std::string::npos) << version.error();
    const auto badPath = docs()->get("users/../../etc/passwd");
    ASSERT_TRUE(finish(badPath));
    EXPECT_TRUE(badPath.isFaulted());

    std::string error;
    ClientOptions bad = options(server->port);
    // Everything but the scheme comes from the working options, so the refusal can only be due to
    // the address.
    bad.baseUrl = "ftp://127.0.0.1";
    EXPECT_FALSE(connect(bad, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vt::backend::test
