/*
 * Exercises accounts from start to end over HTTP: creation, sign-in, token refresh, sign-out, rate
 * limits and password reset by mail. Each test has its own server, so accounts and attempt counts
 * do not carry over. A session answer holds an idToken, which authorises calls, and a
 * refreshToken, which is traded for a new session; several tests keep these from earlier steps to
 * see when they stop working. Reset tests take the code out of a mail file in the server's outbox
 * folder and send it back.
 */
#include "server/token.h"
#include "test_server.h"

#include <fstream>

using namespace vt::backend::test;

namespace {

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Can be polled before the folder exists: with the error_code overload a missing directory gives
// an end iterator, so the result is empty instead of an exception. The order is unspecified, so
// callers wait for exactly one file before taking the front.
std::vector<fs::path> outboxFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".eml") files.push_back(e.path());
    return files;
}

}  // namespace

TEST(BackendAuth, AnonymousAccountComesWithBothProfileDocuments) {
    Server server;
    auto c = server.client();
    const Json session = c.anonymous();
    EXPECT_TRUE(session["isAnonymous"].get<bool>());
    EXPECT_EQ(session["displayName"], "");
    const std::string uid = session["uid"], token = session["idToken"];

    // The relay verifies the token with the published key alone.
    const auto key = c.get("/v1/auth/public-key");
    ASSERT_EQ(key.status, 200);
    vt::token::PublicKey pk{};
    ASSERT_TRUE(vt::token::fromHex(key.body["publicKey"], pk.data(), pk.size()));
    EXPECT_EQ(pk, server.backend->publicKey());
    const auto claims = vt::token::verify(token, pk, nowSeconds());
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->uid, uid);
    EXPECT_TRUE(claims->anonymous);

    const auto pub = c.read(publicDoc(uid), token);
    ASSERT_EQ(pub.status, 200);
    EXPECT_TRUE(pub.body["exists"].get<bool>());
    // Creating the account counts as the first write of the public document, so later revisions
    // count up from 1.
    EXPECT_EQ(pub.body["revision"], 1);
    const Json& data = pub.body["data"];
    EXPECT_EQ(data["coins"], 0);
    EXPECT_EQ(data["symbols"].size(), 10u);
    EXPECT_EQ(data["skins"].size(), 20u);
    EXPECT_EQ(data["curSkin"], 0);
    EXPECT_TRUE(isShape(data["memberSince"].get<std::string>(), "dddd-dd-dd"));
    EXPECT_EQ(data["friends"], Json::array());
    EXPECT_EQ(data["blocks"], Json::array());
    EXPECT_FALSE(data.contains("totalScore"));  // absent, so the client carries a device score over

    const auto priv = c.read(privateDoc(uid), token);
    ASSERT_EQ(priv.status, 200);
    EXPECT_EQ(priv.body["data"]["uuids"], Json::array());
    EXPECT_EQ(priv.body["data"]["bannedUntil"], "");

    const auto me = c.get("/v1/auth/me", token);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body["uid"], uid);
    EXPECT_TRUE(me.body["isAnonymous"].get<bool>());
}

TEST(BackendAuth, SignUpSignInRefreshAndSignOut) {
    Server server;
    auto c = server.client();
    // The address is written in a different case in each of the next three requests. The second
    // sign-up conflicts and the sign-in finds the same uid, so letter case does not tell accounts
    // apart.
    const auto up = c.post("/v1/auth/signup", {{"email", "Ann@Example.com"}, {"password", "secret123"}});
    ASSERT_EQ(up.status, 200) << up.body.dump();
    EXPECT_FALSE(up.body["isAnonymous"].get<bool>());
    const std::string uid = up.body["uid"];
    EXPECT_EQ(c.read(publicDoc(uid), up.body["idToken"]).body["exists"], true);

    const auto again = c.post("/v1/auth/signup", {{"email", "ann@example.com"}, {"password", "other1234"}});
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.errorCode(), "conflict");

    const auto in = c.post("/v1/auth/signin", {{"email", "ann@example.COM"}, {"password", "secret123"}});
    ASSERT_EQ(in.status, 200);
    EXPECT_EQ(in.body["uid"], uid);

    // Unknown address and wrong password read the same.
    const auto wrong = c.post("/v1/auth/signin", {{"email", "ann@example.com"}, {"password", "secret124"}});
    const auto unknown = c.post("/v1/auth/signin", {{"email", "bob@example.com"}, {"password", "secret123"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(unknown.status, 401);
    // The whole bodies are compared, since a different code or message would reveal which
    // addresses have accounts.
    EXPECT_EQ(wrong.body, unknown.body);

    // Changed after the session was issued, so the refresh below must read the stored name rather
    // than repeat what the old session held.
    const auto name = c.post("/v1/auth/display-name", {{"displayName", "Stormy"}}, in.body["idToken"]);
    ASSERT_EQ(name.status, 200);
    const auto refreshed = c.post("/v1/auth/refresh", {{"refreshToken", in.body["refreshToken"]}});
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(refreshed.body["uid"], uid);
    EXPECT_EQ(refreshed.body["displayName"], "Stormy");
    EXPECT_EQ(refreshed.body["email"], "ann@example.com");

    const std::string token = refreshed.body["idToken"];
    ASSERT_EQ(c.post("/v1/auth/signout", Json::object(), token).status, 200);
    EXPECT_EQ(c.get("/v1/auth/me", token).status, 401);
    EXPECT_EQ(c.post("/v1/auth/refresh", {{"refreshToken", in.body["refreshToken"]}}).status, 401);
    // The sign-up's refresh token was not used before and belongs to another session, so its
    // refusal shows that signing out reaches past the session that asked for it.
    EXPECT_EQ(c.post("/v1/auth/refresh", {{"refreshToken", up.body["refreshToken"]}}).status, 401);
    // Signing in again works after the sign-out.
    EXPECT_EQ(c.post("/v1/auth/signin", {{"email", "ann@example.com"}, {"password", "secret123"}}).status, 200);
}

TEST(BackendAuth, BadCredentialsAndTokensAreRefused) {
    // The test keeps the secret half of the server's key pair, which lets it sign a valid token
    // for an account that was never created.
    const auto keys = vt::token::generateKeyPair();
    Server server([&](vt::backend::Settings& s) {
        s.signingKeyHex = vt::token::toHex(keys.secretKey.data(), keys.secretKey.size());
    });
    EXPECT_EQ(server.backend->publicKey(), keys.publicKey);
    auto c = server.client();
    struct Case {
        const char* name;
        const char* route;
        Json body;
        int status;
    };
    // 400 marks a body that is wrong in itself: a bad format, a missing or unknown field, a wrong
    // type. 401 marks a well-formed request whose credentials do not hold. The address with a line
    // break must be stopped here, because it could otherwise add a header of its own to the mail.
    const Case cases[] = {
        {"weak password", "/v1/auth/signup", {{"email", "a@b.io"}, {"password", "short1"}}, 400},
        {"bad address", "/v1/auth/signup", {{"email", "not-an-address"}, {"password", "secret123"}}, 400},
        {"address with a line break", "/v1/auth/reset", {{"email", "a@b.io\r\nBcc: x@y.io"}}, 400},
        {"missing password", "/v1/auth/signin", {{"email", "a@b.io"}}, 400},
        {"password not a string", "/v1/auth/signin", {{"email", "a@b.io"}, {"password", 12345678}}, 400},
        {"unknown field", "/v1/auth/anonymous", {{"admin", true}}, 400},
        {"forged refresh token", "/v1/auth/refresh", {{"refreshToken", "00ff"}}, 401},
        {"display name without token", "/v1/auth/display-name", {{"displayName", "x"}}, 401},
    };
    for (const auto& k : cases) {
        const auto a = c.post(k.route, k.body);
        EXPECT_EQ(a.status, k.status) << k.name << ": " << a.body.dump();
        EXPECT_FALSE(a.errorMessage().empty()) << k.name;
    }
    const auto other = vt::token::generateKeyPair();
    const std::string forged = vt::token::issue({"someone", false, nowSeconds(), nowSeconds() + 60}, other.secretKey);
    EXPECT_EQ(c.get("/v1/auth/me", forged).status, 401);
    EXPECT_EQ(c.get("/v1/auth/me", "garbage").status, 401);
    // A well-signed token of an account that does not exist.
    const std::string ghost = vt::token::issue({"ghost", false, nowSeconds(), nowSeconds() + 60}, keys.secretKey);
    // The signature and the times hold, so the refusal has to come from looking up the account.
    EXPECT_EQ(c.get("/v1/auth/me", ghost).status, 401);
}

TEST(BackendAuth, SignInAndResetAreRateLimited) {
    Server server([](vt::backend::Settings& s) {
        s.signInAttempts = 3;
        s.resetRequests = 2;
    });
    auto c = server.client();
    ASSERT_EQ(c.post("/v1/auth/signup", {{"email", "r@x.io"}, {"password", "secret123"}}).status, 200);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.post("/v1/auth/signin", {{"email", "r@x.io"}, {"password", "wrong1234"}}).status, 401);
    // The password is right this time, yet the answer is 429: three failed attempts have used up
    // the limit of 3, and the limit is applied before the password can decide the outcome.
    const auto limited = c.post("/v1/auth/signin", {{"email", "r@x.io"}, {"password", "secret123"}});
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.errorCode(), "rate-limited");

    // Resets have their own count. Sign-in is already limited for this address, yet two requests
    // pass and the third is refused.
    EXPECT_EQ(c.post("/v1/auth/reset", {{"email", "r@x.io"}}).status, 200);
    EXPECT_EQ(c.post("/v1/auth/reset", {{"email", "r@x.io"}}).status, 200);
    EXPECT_EQ(c.post("/v1/auth/reset", {{"email", "r@x.io"}}).status, 429);
}

TEST(BackendAuth, PasswordResetMailAndConfirmation) {
    Server server;
    auto c = server.client();
    const auto up = c.post("/v1/auth/signup", {{"email", "mail@x.io"}, {"password", "secret123"}});
    ASSERT_EQ(up.status, 200);
    // Known and unknown addresses get the same answer; only the known one gets a mail.
    const auto unknown = c.post("/v1/auth/reset", {{"email", "nobody@x.io"}});
    const auto known = c.post("/v1/auth/reset", {{"email", "mail@x.io"}});
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(known.body, unknown.body);
    const fs::path outbox = server.dir.path / "outbox";
    // The answer can arrive before the mail file does, so the test polls for it.
    ASSERT_TRUE(waitFor([&] { return outboxFiles(outbox).size() == 1; }));
    // Gives a second, unwanted mail time to appear; without the pause the count of 1 could pass
    // too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(outboxFiles(outbox).size(), 1u);
    std::ifstream in(outboxFiles(outbox).front());
    const std::string mail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(mail.find("To: mail@x.io"), std::string::npos);
    // The code is recognised by its form alone, a run of 64 hex digits, so the test does not
    // depend on the wording of the mail.
    const std::string code = findHexRun(mail, 64);
    ASSERT_FALSE(code.empty()) << mail;

    // A password that is too short is refused without using up the code, as the successful
    // confirmation with the same code below shows.
    EXPECT_EQ(c.post("/v1/auth/reset/confirm", {{"token", code}, {"password", "short"}}).status, 400);
    EXPECT_EQ(c.post("/v1/auth/reset/confirm", {{"token", std::string(64, 'a')}, {"password", "newpass123"}}).status, 400);
    ASSERT_EQ(c.post("/v1/auth/reset/confirm", {{"token", code}, {"password", "newpass123"}}).status, 200);
    // One use only; the old password and the old sessions are gone.
    EXPECT_EQ(c.post("/v1/auth/reset/confirm", {{"token", code}, {"password", "newpass456"}}).status, 400);
    EXPECT_EQ(c.post("/v1/auth/signin", {{"email", "mail@x.io"}, {"password", "secret123"}}).status, 401);
    EXPECT_EQ(c.post("/v1/auth/refresh", {{"refreshToken", up.body["refreshToken"]}}).status, 401);
    EXPECT_EQ(c.post("/v1/auth/signin", {{"email", "mail@x.io"}, {"password", "newpass123"}}).status, 200);
}

TEST(BackendAuth, ASignInRightAfterASignOutKeepsItsToken) {
    Server server;
    auto c = server.client();
    const auto first = c.post("/v1/auth/signup", {{"email", "again@x.io"}, {"password", "secret123"}});
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(c.post("/v1/auth/signout", Json::object(), first.body["idToken"]).status, 200);
    // Sign-out and sign-in can fall within the same second, and the token times are whole seconds.
    // A revocation that went by issue time alone could refuse this new token too.
    const auto second = c.post("/v1/auth/signin", {{"email", "again@x.io"}, {"password", "secret123"}});
    ASSERT_EQ(second.status, 200);
    EXPECT_EQ(c.get("/v1/auth/me", second.body["idToken"]).status, 200) << "the sign-out revoked only the first token";
    EXPECT_EQ(c.get("/v1/auth/me", first.body["idToken"]).status, 401);
}

// The mail's link opens the backend's own reset page: a form for the new password with the game's
// rules, sent back to the same address; the code works once.
TEST(BackendAuth, TheResetMailLinksToTheResetPage) {
    Server server;
    auto c = server.client();
    ASSERT_EQ(c.post("/v1/auth/signup", {{"email", "page@x.io"}, {"password", "secret123"}}).status, 200);
    ASSERT_EQ(c.post("/v1/auth/reset", {{"email", "page@x.io"}}).status, 200);
    const fs::path outbox = server.dir.path / "outbox";
    ASSERT_TRUE(waitFor([&] { return outboxFiles(outbox).size() == 1; }));
    std::ifstream in(outboxFiles(outbox).front());
    const std::string mail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string code = findHexRun(mail, 64);
    const std::string link = "http://127.0.0.1:" + std::to_string(server.port) + "/reset?code=" + code;
    ASSERT_NE(mail.find(link), std::string::npos) << mail;

    httplib::Client browser("127.0.0.1", server.port);
    const auto page = browser.Get("/reset?code=" + code);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The page puts the code into the form, so that submitting it sends the code along with the
    // new password.
    EXPECT_NE(page->body.find("name=\"code\" value=\"" + code + "\""), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
    // These headers limit where the code can go, as it is part of the page's address: by default
    // no content loads, no Referer header carries the address to another site, and no cache keeps
    // the page.
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");

    // Decodes to "<script>", which is no valid code; the page must neither repeat it nor offer a
    // form.
    const auto bad = browser.Get("/reset?code=%3Cscript%3E");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_EQ(bad->body.find("<script>"), std::string::npos) << "nothing typed into the link is echoed";
    EXPECT_EQ(bad->body.find("<form"), std::string::npos);

    // The rows share one code and run in order. Three refused passwords leave it usable, the
    // fourth row spends it, and the fifth fails although its password is acceptable. That is why
    // only the first three answers are expected to hold a form: the fifth is also a 400, so it is
    // singled out by its password.
    const struct {
        const char* password;
        const char* again;
        int status;
        const char* says;
    } rows[] = {
        {"short1", "short1", 400, "Password must be at least 8 characters."},
        {"lettersonly", "lettersonly", 400, "Password must contain a number."},
        {"newpass12", "newpass13", 400, "Passwords must match."},
        {"newpass12", "newpass12", 200, "Your password has been changed."},
        {"newpass34", "newpass34", 400, "not valid or has expired"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.says);
        const auto answer = browser.Post("/reset", httplib::Params{{"code", code}, {"password", row.password}, {"again", row.again}});
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, row.status);
        EXPECT_NE(answer->body.find(row.says), std::string::npos) << answer->body;
        // A refused password may be tried again on the same page; a done or used code may not.
        EXPECT_EQ(answer->body.find("<form") != std::string::npos, row.status == 400 && std::string(row.password) != "newpass34");
    }
    EXPECT_EQ(c.post("/v1/auth/signin", {{"email", "page@x.io"}, {"password", "newpass12"}}).status, 200);
}

TEST(BackendAuth, AConfiguredLinkBaseLeadsTheMailElsewhere) {
    // The code is appended to the base with nothing between, so a configured base must end with
    // its own separator, here "#". Browsers do not send what follows "#" to the web server.
    Server server([](vt::backend::Settings& s) { s.resetLinkBase = "https://vortane.example/reset#"; });
    auto c = server.client();
    ASSERT_EQ(c.post("/v1/auth/signup", {{"email", "far@x.io"}, {"password", "secret123"}}).status, 200);
    ASSERT_EQ(c.post("/v1/auth/reset", {{"email", "far@x.io"}}).status, 200);
    const fs::path outbox = server.dir.path / "outbox";
    ASSERT_TRUE(waitFor([&] { return outboxFiles(outbox).size() == 1; }));
    std::ifstream in(outboxFiles(outbox).front());
    const std::string mail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(mail.find("https://vortane.example/reset#" + findHexRun(mail, 64)), std::string::npos) << mail;
}
