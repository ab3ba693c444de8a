// Signed-out tokens at the relay, with the game's own server in this process: the backend over HTTP with a real
// SQLite file and the relay over real sockets.
#include "relay_harness.h"
#include "server/backend/revocation.h"
#include "server/backend/test_server.h"
#include "server/embedded_server.h"

using namespace vt::relay;
using namespace vt::relay::testing;
using vt::backend::test::Json;

namespace {

// Each test gets a server of its own on a fresh data folder. The helpers act as separate clients
// of it: signIn and signOut talk HTTP, join opens a relay link.
class RelaySignOut : public ::testing::Test {
protected:
    void SetUp() override {
        vt::EmbeddedServerOptions options;
        options.dataFolder = dir_.path;
        options.gameVersion = VERSION;
        options.argonOpsLimit = 1;
        options.argonMemLimit = 8192;
        std::string error;
        server_ = vt::startEmbeddedServer(options, &error);
        ASSERT_NE(server_, nullptr) << error;
        lobby_ = server_->backend().showConfig()["lobbyId"];
        // Takes the digits after the last colon, so a URL ending in ":8080" gives 8080. std::stoi
        // throws if no number follows.
        port_ = std::stoi(server_->httpUrl.substr(server_->httpUrl.rfind(':') + 1));
    }

    struct Player {
        std::string uid, idToken;
    };
    Player signIn() {
        // Missing fields become empty strings here, which is why the test checks that the token is
        // not empty before using it.
        const Json a = vt::backend::test::Client(port_).anonymous();
        return {a.value("uid", ""), a.value("idToken", "")};
    }
    int signOut(const Player& p) {
        return vt::backend::test::Client(port_).post("/v1/auth/signout", Json::object(), p.idToken).status;
    }

    // Connects to `relayPort` and asks to join the backend's lobby; waits for the answer.
    std::unique_ptr<RelayClient> join(uint16_t relayPort, const Player& p) {
        auto c = std::make_unique<RelayClient>();
        EXPECT_TRUE(c->connect("127.0.0.1", relayPort));
        pump(*c, [&] { return c->phase() == RelayClient::Phase::Connected; });
        c->joinLobby(lobby_, {{"p", p.uid}, {"v", VERSION}, {"l", lobby_}, {"d", "dev"}}, p.idToken);
        // Closed also counts as an answer, so a refusal ends the wait at once. A timeout is not
        // reported here; callers find it by checking the phase.
        pump(*c, [&] { return c->phase() == RelayClient::Phase::InLobby || c->phase() == RelayClient::Phase::Closed; });
        return c;
    }
    // Services the link until the condition holds and throws its events away. The condition is
    // tested before the deadline, so one that already holds succeeds without any servicing.
    static bool pump(RelayClient& c, const std::function<bool()>& done, int timeoutMs = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            c.service(1);
            c.takeEvents();
        }
        return true;
    }

    // Declared before server_, so it is destroyed after it and the folder object outlives the
    // server that uses it.
    vt::backend::test::TempDir dir_;
    std::unique_ptr<vt::EmbeddedServer> server_;
    std::string lobby_;
    int port_ = 0;
};

}  // namespace

TEST_F(RelaySignOut, SignOutEndsTheRelayConnectionAndTheOldTokenIsRefused) {
    const Player alice = signIn(), bob = signIn();
    ASSERT_FALSE(alice.idToken.empty());
    auto aliceLink = join(server_->relayPort, alice);
    auto bobLink = join(server_->relayPort, bob);
    ASSERT_EQ(aliceLink->phase(), RelayClient::Phase::InLobby);
    ASSERT_EQ(bobLink->phase(), RelayClient::Phase::InLobby);

    ASSERT_EQ(signOut(alice), 200);
    ASSERT_TRUE(pump(*aliceLink, [&] { return aliceLink->phase() == RelayClient::Phase::Closed; }))
        << "the signed-out user's connection ends";
    EXPECT_EQ(aliceLink->shutdownReason(), ShutdownReason::CustomAuthenticationFailed);
    // The condition never holds, so this simply keeps Bob's link running for 200 ms, giving a
    // wrongly sent disconnect time to arrive.
    pump(*bobLink, [] { return false; }, 200);
    EXPECT_EQ(bobLink->phase(), RelayClient::Phase::InLobby) << "nobody else's";

    auto again = join(server_->relayPort, alice);
    EXPECT_EQ(again->phase(), RelayClient::Phase::Closed) << "the old token no longer gets in";
    EXPECT_EQ(again->shutdownReason(), ShutdownReason::CustomAuthenticationFailed);

    // A relay in a process of its own reads the same database and refuses the same token.
    std::string error;
    auto reader = vt::backend::RevocationReader::open((dir_.path / "server" / "vortane.db").string(), error);
    ASSERT_NE(reader, nullptr) << error;
    RelayConfig own;
    // With the backend's key the signatures still verify, so revocation is what separates Alice's
    // token from Bob's.
    own.publicKey = server_->publicKey;
    // The callback holds reader by reference, so reader has to be declared before the relay and
    // outlive it.
    own.tokenRevoked = [&](const std::string& token) { return reader->isTokenRevoked(token); };
    RelayServer standalone(own);
    ASSERT_TRUE(standalone.start(&error)) << error;
    EXPECT_EQ(join(standalone.port(), alice)->shutdownReason(), ShutdownReason::CustomAuthenticationFailed);
    // Bob is the control: his token gets in, so this relay does not simply refuse everyone.
    EXPECT_EQ(join(standalone.port(), bob)->phase(), RelayClient::Phase::InLobby);
}
