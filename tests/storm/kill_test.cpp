// Kill credit on its three roads, the sources procedures accept, push, slow and death.
#include "storm_fixture.h"

#include <limits>

namespace {

// Kill credit, pushes, slows and death are driven here by direct calls or injected remote
// procedures, and the outcome is read from the storm and the manager's round counters. Tests about
// other players use the fake runner, where a call can arrive from a chosen player; the rest use
// the single-player one. A victim can be credited by a local call, by the contact loop, by an
// award to the attacker or by the victim's own report, and one victim must not pay twice.
class KillTest : public StormFixture {
protected:
    static std::vector<uint8_t> payload(const std::function<void(vt::RpcWriter&)>& fill) {
        vt::RpcWriter w;
        fill(w);
        return w.bytes();
    }
    // The call arrives on the attacker's storm, and from is the player it appears to come from.
    // The ids travel separately in the payload, so a test can make sender, victim and credited
    // storm disagree.
    bool award(VorlUpdate& attacker, uint32_t killed, uint32_t owner, vt::PlayerRef from) {
        return fake->injectRpc(attacker.networkId(), 0, VorlUpdate::RPC_AWARD_KILL, from, payload([&](vt::RpcWriter& w) {
                                   w.u32(killed);
                                   w.u32(owner);
                               }));
    }
    int kills() { return manager().roundKilled; }
    int score() { return manager().roundScore; }
};

TEST_F(KillTest, LocalCreditCountsAVictimOnceInARow) {
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    RobotUpdate& a = makeBot(vt::Vector3{20, 0, 0}, 100.0f);
    RobotUpdate& b = makeBot(vt::Vector3{-20, 0, 0}, 100.0f);
    s.killAddScore(100, &a.gameObject());
    s.killAddScore(100, &a.gameObject());  // the contact loop and an attack object in the same frame
    EXPECT_EQ(kills(), 1);
    // Only the latest victim is held back: a counts, its repeat does not, b counts and a counts
    // again, giving 3 kills and 3 * 100 points.
    s.killAddScore(100, &b.gameObject());
    s.killAddScore(100, &a.gameObject());  // another victim in between lets it count again
    EXPECT_EQ(kills(), 3);
    EXPECT_EQ(score(), 300);
    EXPECT_EQ(manager().coinsEarned, 3 * 5 * 2);  // bots give 5 coins, doubled by the match
    bool labelled = false;
    for (auto* t : vt::engine().findObjectsOfType<vt::Text>(true))
        if (t->text == "Score + 100\nCoins + 5" && t->fontSize == 20) labelled = true;
    EXPECT_TRUE(labelled);
}

TEST_F(KillTest, BossKilledInAFightGives1000PointsAnd5Coins) {
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    s.invulnerable = false;
    s.setWindSpeed(300.0f);
    RobotUpdate& boss = makeBot(vt::Vector3{0.05f, 0, 0}, 100.0f);
    boss.isBigBoss = true;
    vt::engine().runFrames(3);
    ASSERT_EQ(s.objList.size(), 1u);
    boss.windSpeed = 25.0f;  // dying, still shown fighting
    vt::engine().runFrames(1);
    EXPECT_EQ(score(), 1000);
    EXPECT_EQ(manager().coinsEarned, 10);
    EXPECT_TRUE(s.objList.empty());
}

TEST_F(KillTest, AwardKillCountsOncePerVictimWithinTenSeconds) {
    useFake();
    VorlUpdate& s = spawnLocal();
    RemoteState dead;
    dead.wind = 25.0f;
    dead.position = vt::Vector3{25, 0, 0};
    VorlUpdate& victim = spawnRemote(dead);
    award(s, victim.networkId(), s.networkId(), 2);
    vt::engine().runFrames(5 * 60);
    award(s, victim.networkId(), s.networkId(), 2);  // a second attack object, 5 s later
    EXPECT_EQ(kills(), 1);
    EXPECT_EQ(score(), 500);
    // The next award comes 11 s after the counted one but only 6 s after the refused one. That it
    // counts shows that a refused award does not restart the ten seconds.
    vt::engine().runFrames(6 * 60);
    award(s, victim.networkId(), s.networkId(), 2);  // 11 s after the first award
    EXPECT_EQ(kills(), 2);
    // Meant for another attacker: nothing.
    award(s, victim.networkId(), s.networkId() + 77, 2);
    EXPECT_EQ(kills(), 2);
}

TEST_F(KillTest, AwardKillActsOnlyWhenSentByTheVictimsOwner) {
    useFake();
    VorlUpdate& s = spawnLocal();
    RemoteState dead;
    dead.wind = 25.0f;
    dead.position = vt::Vector3{25, 0, 0};
    VorlUpdate& victim = spawnRemote(dead, 2);
    // The victim belongs to player 2. Each of these three calls gets one thing wrong: the sender,
    // the victim's id, or naming the receiving storm as its own victim.
    award(s, victim.networkId(), s.networkId(), 3);   // a bystander claims the kill
    award(s, 424242, s.networkId(), 2);              // a storm nobody knows
    award(s, s.networkId(), s.networkId(), 2);       // "you killed yourself", from someone else
    EXPECT_EQ(kills(), 0);
    EXPECT_TRUE(logged("AwardKillRpc from player 3"));
    // The same ids as the first call, now from the right player. The refused claims must leave no
    // mark on the victim, or this one would be lost as a repeat.
    award(s, victim.networkId(), s.networkId(), 2);
    EXPECT_EQ(kills(), 1);
}

TEST_F(KillTest, AVictimCreditedOnOneRoadIsNotCreditedOnAnother) {
    useFake();
    VorlUpdate& s = spawnLocal();
    s.invulnerable = false;
    s.setWindSpeed(300.0f);
    RemoteState dying;
    dying.wind = 25.0f;
    dying.position = vt::Vector3{0.05f, 0, 0};
    VorlUpdate& victim = spawnRemote(dying);
    // The victim's device reports the attack-object kill, then the contact loop sees it at 25 mph.
    award(s, victim.networkId(), s.networkId(), 2);
    vt::engine().runFrames(10);
    EXPECT_EQ(kills(), 1);
    EXPECT_EQ(score(), 500);

    // A mark-line report of a victim the contact loop already credited does not count again either.
    RemoteState second = dying;
    second.position = vt::Vector3{-0.05f, 0, 0};
    VorlUpdate& other = spawnRemote(second, 3);
    vt::engine().runFrames(10);
    EXPECT_EQ(kills(), 2);
    fake->injectRpc(other.networkId(), 0, VorlUpdate::RPC_KILLED_BY_OTHER, 3,
                    payload([&](vt::RpcWriter& w) { w.u32(s.networkId()); }));
    s.lastKilled.reset();  // the road's own rule would not stop it
    fake->injectRpc(other.networkId(), 0, VorlUpdate::RPC_KILLED_BY_OTHER, 3,
                    payload([&](vt::RpcWriter& w) { w.u32(s.networkId()); }));
    // With lastKilled emptied, what still holds the count at 2 is the record of credited victims
    // that the roads share.
    EXPECT_EQ(kills(), 2);
}

TEST_F(KillTest, MarkLineVictimReportCreditsTheLinesOwner) {
    useFake();
    VorlUpdate& s = spawnLocal();
    RemoteState r;
    r.position = vt::Vector3{20, 0, 0};
    r.wind = 25.0f;
    VorlUpdate& victim = spawnRemote(r, 2);
    // Unlike an award, this report arrives on the victim's storm and names the storm to be
    // credited, so the sender is checked against the owner of the storm it arrives on.
    const auto report = [&](vt::PlayerRef from, uint32_t lineOwner) {
        fake->injectRpc(victim.networkId(), 0, VorlUpdate::RPC_KILLED_BY_OTHER, from,
                        payload([&](vt::RpcWriter& w) { w.u32(lineOwner); }));
    };
    report(3, s.networkId());  // not the victim's owner
    report(2, s.networkId() + 5);  // another line's owner
    EXPECT_EQ(kills(), 0);
    report(2, s.networkId());
    EXPECT_EQ(kills(), 1);
    EXPECT_EQ(score(), 500);
    EXPECT_EQ(manager().coinsEarned, 50);
    EXPECT_EQ(s.lastKilled.get(), &victim.gameObject());
}

TEST_F(KillTest, OwnerProceduresActOnlyFromTheStormsOwner) {
    useFake();
    spawnLocal();
    RemoteState r;
    r.position = vt::Vector3{20, 0, 0};
    VorlUpdate& remote = spawnRemote(r, 2);
    struct Case {
        int index;
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {VorlUpdate::RPC_SKILL_SYMACT, "skillSymactRpc", payload([](vt::RpcWriter& w) { w.vec3({}); w.vec3({1, 0, 0}); })},
        {VorlUpdate::RPC_EXTRA_SYMBOL_ATTACK, "_extraSymbolAttackRpc",
         payload([](vt::RpcWriter& w) { w.vec3({}); w.vec3({1, 0, 0}); })},
        {VorlUpdate::RPC_SKILL_HIDE, "skillHideRpc", {}},
        {VorlUpdate::RPC_SKILL_MARK_ACTION, "skillMarkActionRpc", payload([](vt::RpcWriter& w) { w.vec3s({{1, 0, 0}}); })},
        {VorlUpdate::RPC_CHAT_TO_ALL, "chatToAllRpc", payload([](vt::RpcWriter& w) { w.text("hi"); w.text("uid-remote"); })},
        {VorlUpdate::RPC_KILLED_BY_OTHER, "killedByOtherRpc", payload([](vt::RpcWriter& w) { w.u32(1); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared before each call; the refusal of player 3 would otherwise still be
        // found when player 2 is checked.
        logLines.clear();
        fake->injectRpc(remote.networkId(), 0, c.index, 3, c.bytes);
        EXPECT_TRUE(logged(std::string(c.name) + " from player 3 refused"));
        logLines.clear();
        fake->injectRpc(remote.networkId(), 0, c.index, 2, c.bytes);
        EXPECT_FALSE(logged("refused"));
    }
}

TEST_F(KillTest, GameOverActsOnlyFromTheOwnerItself) {
    useFake();
    VorlUpdate& s = spawnLocal();
    fake->injectRpc(s.networkId(), 0, VorlUpdate::RPC_PLAYER_GAME_OVER, 2, {});
    EXPECT_FALSE(s.isGameOver);
    EXPECT_TRUE(s.IsAlive.get());
    s.playerGameOverRpc();
    EXPECT_TRUE(s.isGameOver);
    EXPECT_FALSE(s.IsAlive.get());
}

TEST_F(KillTest, PushAndSlowFromOtherPeersAreChecked) {
    useFake();
    VorlUpdate& s = spawnLocal();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto push = [&](vt::Vector3 v) {
        s.beingPushed = false;
        fake->injectRpc(s.networkId(), 0, VorlUpdate::RPC_PUSH, 2, payload([&](vt::RpcWriter& w) { w.vec3(v); }));
    };
    push({nan, 0, 0});
    EXPECT_FALSE(s.beingPushed);
    push({0, 0, inf});
    EXPECT_FALSE(s.beingPushed);
    // The length is 500, so it is cut to 10.5 with the direction kept: x 6.3 and z 8.4, still 3 to
    // 4. The later push of length 5 is under the limit and passes unchanged.
    push({300, 0, 400});
    EXPECT_TRUE(s.beingPushed);
    EXPECT_NEAR(vt::math::magnitude(s.pushVelocity), 10.5f, 1e-4);
    EXPECT_NEAR(s.pushVelocity.x / s.pushVelocity.z, 0.75f, 1e-5);
    push({3, 0, 4});
    EXPECT_NEAR(vt::math::magnitude(s.pushVelocity), 5.0f, 1e-5);

    struct SlowCase {
        float factor;
        bool accepted;
    };
    // The accepted range runs from 0.15 up to but not including 1. NaN fails every ordered
    // comparison, so a lone test such as factor < 0.15 would let it in.
    const SlowCase slows[] = {{nan, false}, {inf, false}, {-0.5f, false}, {0.1f, false}, {0.149f, false},
                              {1.0f, false}, {1.5f, false}, {0.15f, true},  {0.5f, true},   {0.99f, true}};
    for (const SlowCase& c : slows) {
        SCOPED_TRACE(c.factor);
        // A running slow is not replaced, so without this reset the first accepted factor would
        // block the ones after it.
        s.slowedScale = 1.0f;
        fake->injectRpc(s.networkId(), 0, VorlUpdate::RPC_SLOW, 2, payload([&](vt::RpcWriter& w) { w.f32(c.factor); }));
        EXPECT_EQ(s.slowedScale != 1.0f, c.accepted);
        if (c.accepted) {
            EXPECT_FLOAT_EQ(s.slowedScale, c.factor);
        }
    }
}

TEST_F(KillTest, ASlowIsNeitherReplacedNorExtended) {
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    s.Slow(0.5f);
    vt::engine().runFrames(60);
    // This second slow comes at frame 60 and is dropped. The first still holds at frame 115 and is
    // over by frame 125, which fits 2 s from its own start; an extension from here would have
    // lasted to about frame 180.
    s.Slow(0.2f);
    EXPECT_FLOAT_EQ(s.slowedScale, 0.5f);
    vt::engine().runFrames(55);
    EXPECT_FLOAT_EQ(s.slowedScale, 0.5f);
    vt::engine().runFrames(10);
    EXPECT_FLOAT_EQ(s.slowedScale, 1.0f);
}

TEST_F(KillTest, AKnockBackOfTenFadesAfter228Frames) {
    useSinglePlayer();
    VorlUpdate& s = spawnLocal();
    // Each frame moves the storm by velocity / 60 and then keeps 98 % of the velocity. After 227
    // frames 0.1019 is left and after 228 it is 0.0999, which fits an end just below 0.1, with
    // about 8.25 units covered.
    s.Push(vt::Vector3{10.0f, 0.0f, 0.0f});
    vt::engine().runFrames(227);
    EXPECT_TRUE(s.beingPushed);
    vt::engine().runFrames(1);
    EXPECT_FALSE(s.beingPushed);
    // 10 / 60 * (1 - 0.98^228) / 0.02 units in all.
    EXPECT_NEAR(s.transform().position().x, 10.0f / 60.0f * (1.0f - 0.00999f) / 0.02f, 0.05f);
}

TEST_F(KillTest, DeathHandsTheMatchOverTwoSecondsLater) {
    struct Case {
        const char* name;
        bool singlePlayer;
    };
    for (const Case c : {Case{"offline: the runner shuts down", true}, Case{"live: only the storm goes", false}}) {
        SCOPED_TRACE(c.name);
        if (c.singlePlayer) useSinglePlayer(); else useFake();
        VorlUpdate& s = spawnLocal();
        // Read now because the live case despawns the storm, and s must not be used after that.
        const uint32_t id = s.networkId();
        s.invulnerable = false;
        // 25.05 less 0.1 gives 24.95, so the loss takes the storm just past 25, the wind at which
        // it dies.
        s.setWindSpeed(25.05f);
        s.addWindSpeed(-0.1f);
        EXPECT_TRUE(s.isGameOver);
        EXPECT_FALSE(s.IsAlive.get());
        EXPECT_TRUE(manager().isGameOver);
        EXPECT_FALSE(s.gameObject().getComponent<vt::MeshRenderer>()->enabled());
        EXPECT_FALSE(s.labelName->activeSelf());
        // 115 frames are 1.92 s and the 10 after them reach 2.08 s, so the handover has to fall
        // between the two checks.
        vt::engine().runFrames(115);
        EXPECT_FALSE(manager().needReConnect);
        EXPECT_TRUE(MainManager::ActiveRunner->isRunning());
        vt::engine().runFrames(10);
        EXPECT_TRUE(manager().needReConnect);
        if (c.singlePlayer) {
            EXPECT_FALSE(single->isRunning());
        } else {
            EXPECT_TRUE(fake->isRunning());
            EXPECT_EQ(fake->despawnedIds, std::vector<uint32_t>{id});
        }
        vt::engine().runFrames(2);
        // The fixture is set up once per test, not per case, so the flags raised by the offline
        // round must be lowered before the live one.
        manager().needReConnect = false;
        manager().isGameOver = false;
    }
}

}  // namespace
