/*
 * Checks that a sign-in outlives the client through a token file in its data folder, and when that
 * file is made private, ignored, rewritten or removed. Disconnecting and connecting again plays
 * the part of a game restart, because the data folder outlasts both. The tests damage the file
 * only between the two calls, while no client is using it.
 */
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "client_fixture.h"

namespace vt::backend::test {
namespace {

class RememberedSignIn : public ClientFixture {
protected:
    fs::path tokenFile() const { return data.path / TOKEN_FILE; }
    // Parses without exceptions: a missing or broken file gives a discarded value, which fails
    // is_object.
    Json tokenFileJson() const {
        std::ifstream in(tokenFile());
        std::stringstream s;
        s << in.rdbuf();
        return Json::parse(s.str(), nullptr, false);
    }
    unsigned mode() const {
        struct stat st{};
        EXPECT_EQ(::stat(tokenFile().c_str(), &st), 0);
        // Drops the file type bits so that the result compares directly with 0600.
        return st.st_mode & 0777;
    }
};

TEST_F(RememberedSignIn, OwnerOnlyFileSurvivesARestartAndStaysOutOfTheLog) {
    const AuthUser user = signInAnonymously();
    EXPECT_TRUE(user.isAnonymous);
    ASSERT_TRUE(fs::exists(tokenFile()));
    EXPECT_EQ(mode(), 0600u);
    const Json saved = tokenFileJson();
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(saved["uid"], user.uid);

    disconnect();
    connectClient();
    const auto remembered = auth()->currentUser();
    ASSERT_TRUE(remembered) << "the sign-in is remembered across a restart";
    EXPECT_EQ(remembered->uid, user.uid);
    EXPECT_TRUE(remembered->isAnonymous);
    EXPECT_TRUE(read(publicDoc(user.uid)).exists) << "and its tokens still work";

    const std::string logs = allLogs();
    for (const char* key : {"idToken", "refreshToken"}) {
        const std::string secret = saved[key].get<std::string>();
        // Guards the search below: a short value could turn up in the log by chance, and an empty
        // one is found in any text.
        ASSERT_GE(secret.size(), 16u);
        EXPECT_EQ(logs.find(secret), std::string::npos) << key << " appeared in the log";
    }

    auth()->signOut();
    EXPECT_FALSE(auth()->currentUser());
    EXPECT_FALSE(fs::exists(tokenFile()));
    disconnect();
    connectClient();
    EXPECT_FALSE(auth()->currentUser()) << "a sign-out is remembered too";
}

TEST_F(RememberedSignIn, AFileOthersCouldReadIsMadePrivateAndABrokenOneIgnored) {
    signInAnonymously();
    disconnect();
    // Gives group and others read access, which the next connect has to take away while still
    // accepting the sign-in.
    ASSERT_EQ(::chmod(tokenFile().c_str(), 0644), 0);
    connectClient();
    EXPECT_TRUE(auth()->currentUser());
    EXPECT_EQ(mode(), 0600u);

    disconnect();
    // In order: an empty file, cut-off JSON, JSON that is no object, a uid with path parts, and a
    // token that is not a string.
    for (const char* broken : {"", "{", "[]", R"({"uid": "../x", "idToken": "a", "refreshToken": "b", "anonymous": true})",
                               R"({"uid": "u", "idToken": 5, "refreshToken": "b", "anonymous": true})"}) {
        // The temporary stream closes at the end of the statement, so the text is on file before
        // the client reads it.
        std::ofstream(tokenFile()) << broken;
        connectClient();
        EXPECT_FALSE(auth()->currentUser()) << broken;
        disconnect();
    }
}

TEST_F(RememberedSignIn, ExpiredIdTokensAreRefreshedAndARevokedSignInEnds) {
    disconnect();
    // The client is already disconnected from the first server, which this one, with id tokens
    // lasting 2 seconds, replaces.
    server = std::make_unique<Server>([](Settings& s) { s.idTokenSeconds = 2; });
    connectClient();
    const AuthUser user = signInAnonymously();
    const std::string firstToken = tokenFileJson()["idToken"];
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_TRUE(read(publicDoc(user.uid)).exists) << "the expired token was refreshed";
    // Read from the file again, which shows that a refresh also updates what is remembered.
    const std::string refreshed = tokenFileJson()["idToken"];
    EXPECT_NE(refreshed, firstToken);

    // Signed out from elsewhere: the server no longer takes the refresh token.
    ASSERT_EQ(server->client().post("/v1/auth/signout", Json::object(), refreshed).status, 200);
    // Lets that id token expire too, so the next read depends on the refresh token the server now
    // refuses.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    const auto denied = docs()->get(publicDoc(user.uid));
    ASSERT_TRUE(finish(denied));
    EXPECT_TRUE(denied.isFaulted());
    EXPECT_FALSE(auth()->currentUser());
    EXPECT_FALSE(fs::exists(tokenFile()));
}

}  // namespace
}  // namespace vt::backend::test
