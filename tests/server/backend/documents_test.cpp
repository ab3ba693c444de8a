/*
 * Checks how documents are read and written over HTTP: what each operation does to a field, and
 * how revisions, write modes and write ids guard a write. Each test starts a server, makes a
 * player with newPlayer, sends operations with that player's token and reads the document back to
 * see what was stored. A player's public document exists from the start at revision 1, which is
 * why the expected revisions count from there.
 */
#include "test_server.h"

using namespace vt::backend::test;

namespace {

struct Player {
    std::string uid, token;
};

Player newPlayer(Client& c) {
    const Json s = c.anonymous();
    return {s["uid"], s["idToken"]};
}

// Uses EXPECT because ASSERT returns without a value and so compiles only in void functions. On a
// failed read the test goes on with whatever data the answer holds.
Json readData(Client& c, const std::string& path, const std::string& token) {
    const auto a = c.read(path, token);
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return a.body["data"];
}

int64_t msNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TEST(BackendDocuments, EveryOperationWithTypedValuesAndDottedPaths) {
    Server server;
    auto c = server.client();
    const Player p = newPlayer(c);
    const std::string doc = publicDoc(p.uid);
    // The clock is read before the request and again after it, so the server's stamp must lie
    // between the two.
    const int64_t before = msNow();
    // Operations apply in order within one write. Coins go 50, 70, 55. Friends become f1, f2 (the
    // repeated f1 counts once), then f1, f2, f3, and f1, f3 after the removal. The dotted path
    // then changes isOpen inside the presence map just set.
    const auto w = c.update(doc,
                            Json::array({
                                {{"op", "set"}, {"field", "displayName"}, {"value", "Gale-12"}},
                                {{"op", "set"}, {"field", "coins"}, {"value", 50}},
                                {{"op", "inc"}, {"field", "coins"}, {"value", 20}},
                                {{"op", "inc"}, {"field", "coins"}, {"value", -15}},
                                {{"op", "set"}, {"field", "skins"}, {"value", {1, 0, 0, 1}}},
                                {{"op", "union"}, {"field", "friends"}, {"value", {"f1", "f2", "f1"}}},
                                {{"op", "union"}, {"field", "friends"}, {"value", {"f2", "f3"}}},
                                {{"op", "remove"}, {"field", "friends"}, {"value", {"f2"}}},
                                {{"op", "set"},
                                 {"field", "presence"},
                                 {"value",
                                  {{"sessionName", "room7"},
                                   {"vorlMode", 2},
                                   {"isOpen", true},
                                   {"timestamp", {{"$serverTime", true}}}}}},
                                {{"op", "set"}, {"field", "presence.isOpen"}, {"value", false}},
                            }),
                            p.token);
    ASSERT_EQ(w.status, 200) << w.body.dump();
    // Ten operations, one step: the revision counts writes, not operations.
    EXPECT_EQ(w.body["revision"], 2);

    const Json data = readData(c, doc, p.token);
    EXPECT_EQ(data["displayName"], "Gale-12");
    // The type is checked apart from the value, since the JSON library treats 55 and 55.0 as
    // equal.
    EXPECT_TRUE(data["coins"].is_number_integer());
    EXPECT_EQ(data["coins"], 55);
    EXPECT_EQ(data["skins"], Json({1, 0, 0, 1}));
    EXPECT_EQ(data["friends"], Json({"f1", "f3"}));
    const Json& presence = data["presence"];
    EXPECT_EQ(presence["sessionName"], "room7");
    EXPECT_TRUE(presence["vorlMode"].is_number_integer());
    EXPECT_TRUE(presence["isOpen"].is_boolean());
    EXPECT_FALSE(presence["isOpen"].get<bool>());
    ASSERT_TRUE(presence["timestamp"].is_object());
    // The $serverTime marker comes back as an object with the time in milliseconds under $ts.
    const int64_t ts = presence["timestamp"]["$ts"];
    EXPECT_GE(ts, before);
    EXPECT_LE(ts, msNow());

    // Field delete, and a private union.
    ASSERT_EQ(c.update(doc, Json::array({{{"op", "delete"}, {"field", "presence"}}}), p.token).status, 200);
    EXPECT_FALSE(readData(c, doc, p.token).contains("presence"));
    ASSERT_EQ(c.update(privateDoc(p.uid), Json::array({{{"op", "union"}, {"field", "uuids"}, {"value", {"dev-1"}}}}), p.token)
                  .status,
              200);
    ASSERT_EQ(c.update(privateDoc(p.uid), Json::array({{{"op", "union"}, {"field", "uuids"}, {"value", {"dev-1"}}}}), p.token)
                  .status,
              200);
    EXPECT_EQ(readData(c, privateDoc(p.uid), p.token)["uuids"], Json({"dev-1"}));
}

TEST(BackendDocuments, UpdateNeedsTheDocumentMergeMakesIt) {
    Server server;
    auto c = server.client();
    const Player p = newPlayer(c);
    // An older account whose public document was never made.
    server.sql("DELETE FROM documents WHERE path = '" + publicDoc(p.uid) + "'");
    // The same operations go out in both modes, so the mode alone explains the different outcomes.
    const Json ops = Json::array({{{"op", "set"}, {"field", "curSkin"}, {"value", 3}}});
    const auto upd = c.write(publicDoc(p.uid), {{"mode", "update"}, {"ops", ops}}, p.token);
    EXPECT_EQ(upd.status, 404);
    EXPECT_EQ(c.read(publicDoc(p.uid), p.token).body["exists"], false);
    const auto merged = c.write(publicDoc(p.uid), {{"mode", "merge"}, {"ops", ops}}, p.token);
    ASSERT_EQ(merged.status, 200);
    // A document made by a merge starts at revision 1 and holds only the field that was written,
    // with none of the defaults a new account gets.
    EXPECT_EQ(merged.body["revision"], 1);
    EXPECT_EQ(readData(c, publicDoc(p.uid), p.token), Json({{"curSkin", 3}}));
}

TEST(BackendDocuments, ConditionalWriteRefusesAStaleRevision) {
    Server server;
    auto c = server.client();
    const Player p = newPlayer(c);
    const std::string doc = publicDoc(p.uid);
    // Sets an absolute amount, so unlike an increment it would wipe out a change made since the
    // revision was read.
    const auto sale = [&](int64_t revision, int coins) {
        return c.write(doc,
                       {{"mode", "update"},
                        {"ifRevision", revision},
                        {"ops", Json::array({{{"op", "set"}, {"field", "coins"}, {"value", coins}}})}},
                       p.token);
    };
    const int64_t rev = c.read(doc, p.token).body["revision"];
    ASSERT_EQ(sale(rev, 100).status, 200);
    const auto stale = sale(rev, 999);
    EXPECT_EQ(stale.status, 412);
    EXPECT_EQ(stale.errorCode(), "stale-revision");
    EXPECT_EQ(readData(c, doc, p.token)["coins"], 100);
    // rev + 1 is still current, which shows that the refused write did not move the revision.
    EXPECT_EQ(sale(rev + 1, 80).status, 200);
}

TEST(BackendDocuments, NoWriteTakesTheBalanceBelowZero) {
    Server server;
    auto c = server.client();
    const Player p = newPlayer(c);
    const std::string doc = publicDoc(p.uid);
    const auto write = [&](const char* op, int value) {
        return c.write(doc, {{"mode", "update"}, {"ops", Json::array({{{"op", op}, {"field", "coins"}, {"value", value}}})}},
                       p.token);
    };
    ASSERT_EQ(write("set", 100).status, 200);
    const int64_t rev = c.read(doc, p.token).body["revision"];
    // Starting at 100: -101 would give -1 and is refused, as is setting -1; -100 gives exactly 0
    // and passes; one less is refused again; setting 0 passes and still raises the revision though
    // the balance is unchanged.
    const struct {
        const char* op;
        int value;
        int status;
    } rows[] = {{"inc", -101, 409}, {"set", -1, 409}, {"inc", -100, 200}, {"inc", -1, 409}, {"set", 0, 200}};
    for (const auto& row : rows) {
        const auto answer = write(row.op, row.value);
        EXPECT_EQ(answer.status, row.status) << row.op << " " << row.value << ": " << answer.body.dump();
        if (row.status == 409) {
            EXPECT_EQ(answer.errorCode(), "conflict");
        }
    }
    EXPECT_EQ(readData(c, doc, p.token)["coins"], 0);
    // Refused writes left the revision alone: two accepted writes, two steps.
    EXPECT_EQ(c.read(doc, p.token).body["revision"], rev + 2);
}

TEST(BackendDocuments, RetriedWriteIdAppliesOnce) {
    Server server;
    auto c = server.client();
    const Player p = newPlayer(c);
    const std::string doc = publicDoc(p.uid);
    // An increment makes a second application visible: coins would be 20 instead of 10.
    const Json body{{"mode", "update"},
                    {"writeId", "w-1"},
                    {"ops", Json::array({{{"op", "inc"}, {"field", "coins"}, {"value", 10}}})}};
    const auto first = c.write(doc, body, p.token);
    const auto retry = c.write(doc, body, p.token);
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(retry.status, 200);
    // The retry gets the first answer again, revision included, so a client that lost it can carry
    // on as if nothing happened.
    EXPECT_EQ(first.body, retry.body);
    EXPECT_EQ(readData(c, doc, p.token)["coins"], 10);
    // Another player may use the same id for their own write.
    const Player q = newPlayer(c);
    ASSERT_EQ(c.write(publicDoc(q.uid), body, q.token).status, 200);
    EXPECT_EQ(readData(c, publicDoc(q.uid), q.token)["coins"], 10);
    // The same id on another document is a client fault.
    EXPECT_EQ(c.write(privateDoc(p.uid),
                      {{"mode", "update"},
                       {"writeId", "w-1"},
                       {"ops", Json::array({{{"op", "union"}, {"field", "uuids"}, {"value", {"d"}}}})}},
                      p.token)
                  .status,
              400);
}

TEST(BackendDocuments, ConcurrentIncrementsAreAtomic) {
    Server server;
    auto c = server.client();
    const Player p = newPlayer(c);
    // 200 increments in all. If reading and writing the balance were not one step, overlapping
    // threads would lose some of them.
    constexpr int THREADS = 8, EACH = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            // Each thread has its own client, so the requests can overlap instead of sharing one
            // connection.
            Client mine(server.port);
            for (int i = 0; i < EACH; ++i)
                EXPECT_EQ(mine.update(publicDoc(p.uid), Json::array({{{"op", "inc"}, {"field", "coins"}, {"value", 1}}}), p.token)
                              .status,
                          200);
        });
    // The threads use p and the server by reference, so they must end before those go out of
    // scope, and before the total is read.
    for (auto& t : threads) t.join();
    const auto a = c.read(publicDoc(p.uid), p.token);
    EXPECT_EQ(a.body["data"]["coins"], THREADS * EACH);
    // The creation plus 200 writes gives 201, so each increment was a write of its own.
    EXPECT_EQ(a.body["revision"], 1 + THREADS * EACH);
}
