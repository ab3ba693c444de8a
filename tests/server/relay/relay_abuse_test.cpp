// The relay under attack: an address that grabs every slot, and members that send far more than play does.
#include "relay_attackers.h"
#include "relay_harness.h"

using namespace vt::relay;
using namespace vt::relay::testing;

namespace {

class RelayAbuse : public ::testing::Test, public RelayHarness {
protected:
    void SetUp() override {
        config.budget.rejoinBackoffMs = 400;  // short, so the test can wait it out
        start();
    }

    // A fresh connection of uid asking to join the lobby; it ends in the lobby or shut down.
    Peer& tryJoin(const std::string& uid) {
        Peer& p = connect(uid);
        p->joinLobby(LOBBY, authValues(uid), tokenFor(uid));
        EXPECT_TRUE(pumpUntil([&] { return p->phase() == RelayClient::Phase::InLobby || p.saw(ClientEventType::Shutdown); }));
        return p;
    }

    // A peer in `session` holding one object of its own, seen by everyone in `all`.
    NetworkId holdObject(Peer& owner, const std::vector<Peer*>& all) {
        const uint32_t ref = owner->spawn(11, owner->localPlayer(), 0, std::vector<uint32_t>(8, 0));
        NetworkId id = 0;
        EXPECT_TRUE(pumpUntil([&] {
            for (const auto& e : owner.log)
                if (e.type == ClientEventType::Spawned && e.localRef == ref) id = e.object;
            return id && std::all_of(all.begin(), all.end(), [&](Peer* p) { return p->client->object(id) != nullptr; });
        }));
        return id;
    }

    static size_t calls(const Peer& p) { return p.count(ClientEventType::ProcedureCalled); }
};

}  // namespace

TEST_F(RelayAbuse, AnAddressFullOfSilentConnectionsLeavesSlotsForEveryoneElse) {
    SilentCrowd crowd("127.0.0.2", server->port(), 1030);
    ASSERT_TRUE(crowd.ok()) << "127.0.0.2 cannot be bound";
    ASSERT_TRUE(pumpUntil([&] { return crowd.connected() >= config.maxUnjoinedPerAddress; }));
    pumpUntil([] { return false; }, 300);  // the rest of the crowd keeps knocking

    Peer& honest = inLobby("honest");
    EXPECT_EQ(honest->phase(), RelayClient::Phase::InLobby) << "an honest join gets through while the crowd holds";
    EXPECT_LE(crowd.connected(), config.maxUnjoinedPerAddress);
    EXPECT_GT(server->stats().connectsIgnored, 0u);

    // The crowd's links are let go at the join deadline and it comes straight back; the joined player stays.
    const uint64_t attemptsBefore = crowd.attempts();
    ASSERT_TRUE(pumpUntil([&] { return crowd.attempts() > attemptsBefore + config.maxUnjoinedPerAddress; }, 10000));
    EXPECT_EQ(honest->phase(), RelayClient::Phase::InLobby);
    Peer& later = inLobby("later");
    EXPECT_EQ(later->phase(), RelayClient::Phase::InLobby);
}

TEST_F(RelayAbuse, ABurstOverTheBudgetIsDroppedAndCountedAndTheSenderStays) {
    Peer& sender = start("sender", named("burst"));
    Peer& receiver = start("receiver", named("burst"));
    const NetworkId id = holdObject(sender, {&sender, &receiver});

    const size_t burst = static_cast<size_t>(config.budget.messagesPerSecond * 1.5);
    for (size_t i = 0; i < burst; ++i) sender->sendRaw(CallProcedure{id, 2, ProcedureTarget::All, {1}});
    sender->flush();
    ASSERT_TRUE(pumpUntil([&] { return server->stats().overBudget > 0; }));
    pumpUntil([] { return false; }, 300);  // what got through arrives
    const size_t through = calls(receiver);
    EXPECT_LT(through, burst);
    EXPECT_GT(through, burst / 2) << "the allowance covers about one second's worth";
    EXPECT_EQ(server->stats().overBudget, burst - through) << "every dropped message is counted";
    EXPECT_EQ(server->stats().overBudgetCuts, 0u) << "one burst is not a flood";

    pumpUntil([] { return false; }, 1100);  // the allowance comes back with time
    EXPECT_EQ(sender->callProcedure(id, 2, ProcedureTarget::All, {2}), CallResult::Sent);
    sender->flush();
    EXPECT_TRUE(pumpUntil([&] { return calls(receiver) == through + 1; }));
    EXPECT_TRUE(sender->inSession());
}

TEST_F(RelayAbuse, AFloodingMemberIsCutAndAnotherSessionKeepsGettingItsMessages) {
    Peer& a = start("a", named("quiet"));
    Peer& b = start("b", named("quiet"));
    Peer& flooder = start("flooder", named("loud"));
    Peer& victim = start("victim", named("loud"));
    const NetworkId quiet = holdObject(a, {&a, &b});
    const NetworkId loud = holdObject(flooder, {&flooder, &victim});

    // a writes every tick while the flood goes on; b must see the writes as they come.
    Flood flood;
    uint32_t written = 0;
    auto lastWrite = std::chrono::steady_clock::now();
    auto play = [&] {
        if (std::chrono::steady_clock::now() - lastWrite >= std::chrono::milliseconds(33)) {
            lastWrite = std::chrono::steady_clock::now();
            a->writeState(quiet, 0, {++written});
            a->flush();
        }
    };
    ASSERT_TRUE(pumpUntil([&] {
        if (flooder->inSession()) flood.send(*flooder.client, loud);
        play();
        return flooder.saw(ClientEventType::Shutdown);
    }, 15000)) << "the flooder is never cut";
    const uint32_t seenAtCut = b->object(quiet)->words[0];
    EXPECT_GE(seenAtCut + 10, written) << "the quiet session's updates kept coming during the flood";
    EXPECT_EQ(flooder->shutdownReason(), ShutdownReason::DisconnectedByServer);
    EXPECT_EQ(server->stats().overBudgetCuts, 1u);
    EXPECT_GT(server->stats().overBudget, flood.statesSent()) << "most of the flood was dropped unread";
    EXPECT_LT(calls(victim), flood.callsSent() / 4) << "little of it reached the flooder's session";

    const uint32_t before = written;
    ASSERT_TRUE(pumpUntil([&] {
        play();
        return b->object(quiet)->words[0] > before;
    })) << "the quiet session still gets its updates";
    EXPECT_TRUE(victim->inSession()) << "the flooder's session goes on without it";

    // Coming straight back is refused; once the back-off has run out the user may join again.
    Peer& again = tryJoin("flooder");
    EXPECT_EQ(again->shutdownReason(), ShutdownReason::DisconnectedByServer);
    EXPECT_EQ(server->stats().rejoinsRefused, 1u);
    EXPECT_EQ(inLobby("someone-else")->phase(), RelayClient::Phase::InLobby) << "only the flooder is kept away";
    pumpUntil([] { return false; }, 450);
    EXPECT_EQ(tryJoin("flooder")->phase(), RelayClient::Phase::InLobby);
}
