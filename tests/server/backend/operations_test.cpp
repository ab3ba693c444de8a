/*
 * Runs the backend's operator calls and HTTP routes against a real server with its own database,
 * covering the version document, leaderboards, moderation, blocking, the move of older accounts,
 * and opening and stopping the backend. The tests usually act through HTTP as a signed-in player
 * and then read the stored document back, so both the answer and its lasting effect are checked.
 * Operator calls such as setLobbyId and importLegacy go straight to the backend object, and their
 * results are seen through the routes. Many tests end with refused requests followed by a read
 * that proves nothing changed, so the order of steps within a test matters.
 */
#include "test_server.h"

using namespace vt::backend::test;

namespace {

// A null value means the key is left out altogether, so op("inc", "coins") gives an operation
// without "value". This helper therefore cannot build an operation whose value is an explicit
// null.
Json op(const char* kind, const char* field, Json value = nullptr) {
    Json o{{"op", kind}, {"field", field}};
    if (!value.is_null()) o["value"] = std::move(value);
    return o;
}

}  // namespace

TEST(BackendOperations, VersionDocumentAndLobbyIdFollowTheOperator) {
    Server server;
    auto c = server.client();
    // Before any operator call the document is missing, yet the route still answers with a body
    // that says so.
    EXPECT_EQ(c.get("/v1/app/version").body["exists"], false);
    std::string error;
    ASSERT_TRUE(server.backend->setVersionNumbers({"2.4.0", "2.5.0"}, error));
    ASSERT_TRUE(server.backend->setCoinMultiplier(3, error));
    ASSERT_TRUE(server.backend->setDownForMaintenance(true, error));
    const auto v = c.get("/v1/app/version");
    ASSERT_EQ(v.status, 200);
    EXPECT_EQ(v.body["exists"], true);
    // The document did not exist before, and each of the three operator calls adds one revision.
    EXPECT_EQ(v.body["revision"], 3);
    EXPECT_EQ(v.body["data"], Json({{"versionNumbers", {"2.4.0", "2.5.0"}}, {"coinMultiplier", 3}, {"downForMaintenance", true}}));
    // The JSON library treats 3 and 3.0 as equal, so the comparison above would not notice a
    // multiplier stored as a float.
    EXPECT_TRUE(v.body["data"]["coinMultiplier"].is_number_integer());
    // Two routes to one document: the short one must give the same body as the general document
    // route, revision included.
    EXPECT_EQ(c.get("/v1/docs/application/version").body, v.body);
    // Refused operator calls return false: a negative multiplier, and a lobby id that holds path
    // characters.
    EXPECT_FALSE(server.backend->setCoinMultiplier(-1, error));
    EXPECT_FALSE(server.backend->setLobbyId("a/../b", error));

    const auto lobby = c.post("/v1/functions/getPhData", Json::object());
    ASSERT_EQ(lobby.status, 200);
    EXPECT_EQ(lobby.body, Json({{"data", {{"id", "testlobby"}}}}));
    ASSERT_TRUE(server.backend->setLobbyId("season2", error));
    // The call takes both an empty object and an explicit null as "data", and the changed id shows
    // without a restart.
    EXPECT_EQ(c.post("/v1/functions/getPhData", {{"data", nullptr}}).body["data"]["id"], "season2");
    EXPECT_EQ(c.post("/v1/functions/deleteEverything", Json::object()).status, 404);
}

TEST(BackendOperations, SeededVersionIsWrittenOnlyWhenMissing) {
    // The database is new here, so the seed from the settings appears without any operator call.
    Server server([](vt::backend::Settings& s) { s.seedVersionNumbers = {"1.0.0"}; });
    EXPECT_EQ(server.client().get("/v1/app/version").body["data"]["versionNumbers"], Json({"1.0.0"}));
}

TEST(BackendOperations, LeaderboardsKeepTheBestAndRank) {
    Server server;
    auto c = server.client();
    std::vector<Json> players;
    // The order fixes the indexes used below: 0 is Ann, 1 is Bo and 2 is Cy.
    for (const char* name : {"Ann", "Bo", "Cy"}) {
        players.push_back(c.anonymous());
        ASSERT_EQ(c.post("/v1/auth/display-name", {{"displayName", name}}, players.back()["idToken"]).status, 200);
    }
    const auto submit = [&](int i, int64_t score) {
        return c.post("/v1/leaderboards/2026_score/scores", {{"score", score}}, players[i]["idToken"]);
    };
    // A player without a score gets 404, not a score of zero; this has to be asked before the
    // first submission.
    EXPECT_EQ(c.get("/v1/leaderboards/2026_score/me", players[0]["idToken"]).status, 404);
    // Ann reaches 500 before Cy does, and the tie check further down depends on this order.
    ASSERT_EQ(submit(0, 500).status, 200);
    ASSERT_EQ(submit(1, 900).status, 200);
    ASSERT_EQ(submit(2, 500).status, 200);
    const auto lower = submit(1, 100);  // a lower score keeps the best
    ASSERT_EQ(lower.status, 200);
    // The answer gives the kept best and its rank, not the 100 just sent.
    EXPECT_EQ(lower.body, Json({{"score", 900}, {"rank", 1}}));

    const auto me = c.get("/v1/leaderboards/2026_score/me", players[2]["idToken"]);
    ASSERT_EQ(me.status, 200);
    // Equal scores share a rank: only Bo's 900 is above 500, so Cy is at 2, and so is Ann in the
    // list below.
    EXPECT_EQ(me.body, Json({{"score", 500}, {"rank", 2}}));

    // Three players have scores, so a limit of 2 must cut off Cy, the later of the two at 500.
    const auto top = c.get("/v1/leaderboards/2026_score/top?limit=2", players[0]["idToken"]);
    ASSERT_EQ(top.status, 200);
    const Json& e = top.body["entries"];
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0], Json({{"uid", players[1]["uid"]}, {"displayName", "Bo"}, {"score", 900}, {"rank", 1}}));
    EXPECT_EQ(e[1]["displayName"], "Ann");  // the earlier of two equal scores comes first
    EXPECT_EQ(e[1]["rank"], 2);

    // Boards are separate.
    EXPECT_EQ(c.get("/v1/leaderboards/2026_kills/top", players[0]["idToken"]).body["entries"], Json::array());

    // The request is held as a function so that it runs inside the loop, where a failure can be
    // reported under the case's name.
    struct Case {
        const char* name;
        std::function<Answer()> call;
        int status;
    };
    const std::string t = players[0]["idToken"];
    // The huge score is 2^64 - 1, which does not fit a signed 64-bit integer and must be refused
    // rather than wrap to a negative number. It is sent as raw text to keep the digits exactly as
    // written. The limits 0 and 101 are refused, not clamped to a valid value.
    const Case cases[] = {
        {"unknown board", [&] { return c.post("/v1/leaderboards/2025_score/scores", {{"score", 1}}, t); }, 404},
        {"unknown board top", [&] { return c.get("/v1/leaderboards/x/top", t); }, 404},
        {"negative score", [&] { return c.post("/v1/leaderboards/2026_score/scores", {{"score", -5}}, t); }, 400},
        {"float score", [&] { return c.post("/v1/leaderboards/2026_score/scores", {{"score", 1.5}}, t); }, 400},
        {"huge score", [&] { return c.postRaw("/v1/leaderboards/2026_score/scores", R"({"score":18446744073709551615})", t); }, 400},
        {"no token", [&] { return c.post("/v1/leaderboards/2026_score/scores", {{"score", 1}}); }, 401},
        {"limit zero", [&] { return c.get("/v1/leaderboards/2026_score/top?limit=0", t); }, 400},
        {"limit too big", [&] { return c.get("/v1/leaderboards/2026_score/top?limit=101", t); }, 400},
        {"limit text", [&] { return c.get("/v1/leaderboards/2026_score/top?limit=ten", t); }, 400},
    };
    for (const auto& k : cases) EXPECT_EQ(k.call().status, k.status) << k.name;
    // Ann's score is still 500, so none of the refused submissions above was stored.
    EXPECT_EQ(c.get("/v1/leaderboards/2026_score/me", t).body["score"], 500);
}

TEST(BackendOperations, DeviceBansAndReportsTakeTheReporterFromTheToken) {
    Server server;
    auto c = server.client();
    const Json p = c.anonymous();
    const std::string t = p["idToken"];
    // A device nobody has reported is simply not banned; it is not an error.
    EXPECT_EQ(c.get("/v1/moderation/ban/dev-42", t).body, Json({{"banned", false}}));
    EXPECT_EQ(c.get("/v1/moderation/ban/dev-42").status, 401);
    ASSERT_EQ(c.post("/v1/moderation/ban", {{"deviceId", "dev-42"}, {"susId", "u1"}, {"susName", "Gale"}}, t).status, 200);
    // Append-only: a second entry adds, it does not replace.
    ASSERT_EQ(c.post("/v1/moderation/ban", {{"deviceId", "dev-42"}, {"susId", "u1"}, {"susName", "Gale"}}, t).status, 200);
    EXPECT_EQ(c.get("/v1/moderation/ban/dev-42", t).body, Json({{"banned", true}}));
    // A neighbouring device id stays free, so the lookup matches the whole id.
    EXPECT_EQ(c.get("/v1/moderation/ban/dev-43", t).body, Json({{"banned", false}}));
    // The reporter comes from the token, so a body that names one is refused outright instead of
    // having the field silently dropped.
    EXPECT_EQ(c.post("/v1/moderation/ban", {{"deviceId", "dev-1"}, {"susId", "u1"}, {"susName", "G"}, {"reporter", "x"}}, t)
                  .status,
              400);

    const Json report{{"susId", "u9"}, {"susName", "../../etc/passwd"}, {"windspeed", 6000.5}, {"movespeed", 12.0}, {"isRobot", false}};
    const auto r1 = c.post("/v1/moderation/report", report, t);
    ASSERT_EQ(r1.status, 200) << r1.body.dump();
    EXPECT_EQ(r1.body["reportId"], "../../etc/passwd");  // a key, bound as a value; never a path
    EXPECT_EQ(r1.body["dataMisMatch"], false);
    EXPECT_TRUE(isHex(r1.body["id"].get<std::string>(), 32));
    // Without a name there is nothing to file the report under, so the server makes up a 32-digit
    // hexadecimal key and marks the mismatch. The report is still accepted.
    Json unnamed = report;
    unnamed["susName"] = "";
    const auto r2 = c.post("/v1/moderation/report", unnamed, t);
    ASSERT_EQ(r2.status, 200);
    EXPECT_EQ(r2.body["dataMisMatch"], true);
    EXPECT_TRUE(isHex(r2.body["reportId"].get<std::string>(), 32));
    // Otherwise identical to the accepted report, so the added reporter field alone causes the
    // refusal.
    Json forged = report;
    forged["reporter"] = "someone-else";
    EXPECT_EQ(c.post("/v1/moderation/report", forged, t).status, 400);
    EXPECT_EQ(c.post("/v1/moderation/report", report).status, 401);
}

TEST(BackendOperations, BlockHasAllThreeEffectsInOneStep) {
    Server server;
    auto c = server.client();
    const Json a = c.anonymous(), b = c.anonymous();
    const std::string A = a["uid"], B = b["uid"];
    ASSERT_EQ(c.update(publicDoc(A), Json::array({op("union", "friends", {B})}), a["idToken"]).status, 200);
    // "zz" is there to survive: the block must take only A out of B's list, not empty it.
    ASSERT_EQ(c.update(publicDoc(B), Json::array({op("union", "friends", {A, "zz"})}), b["idToken"]).status, 200);
    const auto blocked = c.post("/v1/social/block", {{"target", B}}, a["idToken"]);
    ASSERT_EQ(blocked.status, 200) << blocked.body.dump();
    const Json own = c.read(publicDoc(A), a["idToken"]).body["data"];
    EXPECT_EQ(own["blocks"], Json({B}));
    EXPECT_EQ(own["friends"], Json::array());
    // A's request changes B's document too, which A's own block list and friends list alone would
    // not reveal.
    EXPECT_EQ(c.read(publicDoc(B), b["idToken"]).body["data"]["friends"], Json({"zz"}));

    // Read after the successful block, so the comparison at the end covers only the refused
    // requests.
    const int64_t revA = c.read(publicDoc(A), a["idToken"]).body["revision"];
    struct Case {
        const char* name;
        Json body;
        std::string token;
        int status;
    };
    // A target that is not a possible one gets 400, while a well-formed id that belongs to nobody
    // gets 404.
    const Case cases[] = {
        {"self", {{"target", A}}, a["idToken"], 400},
        {"guest", {{"target", "guest"}}, a["idToken"], 400},
        {"unknown player", {{"target", "nobody"}}, a["idToken"], 404},
        {"path-like target", {{"target", "a/../b"}}, a["idToken"], 400},
        {"no token", {{"target", B}}, "", 401},
    };
    for (const auto& k : cases) EXPECT_EQ(c.post("/v1/social/block", k.body, k.token).status, k.status) << k.name;
    EXPECT_EQ(c.read(publicDoc(A), a["idToken"]).body["revision"], revA);
}

TEST(BackendOperations, OlderAccountsImportSignInAndMoveOnce) {
    Server server;
    auto c = server.client();
    // Keys hold name and password, split at the first colon: "twice:a:b" is the player "twice"
    // with the password "a:b". "nopass" has no colon and "bad:node" holds a number instead of an
    // object, so these are the two rejected entries.
    const Json exportRoot{{"Users",
                           {{"oldie:pw1", {{"data", "[coins]120/[syms]1,5/[x]y/"}}},
                            {"twice:a:b", {{"data", "[coins]5/[syms]/"}}},
                            {"gone:pw", {{"data", "[coins]1/[syms]/migrated"}}},
                            {"nopass", {{"data", "x"}}},
                            {"bad:node", 7}}}};
    const auto report = server.backend->importLegacy(exportRoot);
    EXPECT_EQ(report.imported, 3);
    EXPECT_EQ(report.rejected, 2);
    EXPECT_EQ(server.backend->importLegacy(exportRoot).skipped, 3);  // importing again adds nothing

    // Stored hashed: every row holds an Argon2id hash, never the password (a random hash may well hold
    // "pw1" somewhere in its text, so the test is for the whole value).
    bool plainFound = true;
    server.sql("SELECT 1");  // the file is readable while the server runs
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(server.dbPath().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        // Counts rows that hold the plain password or anything not in Argon2id form, so the result
        // must be zero. The flag starts as true, and only an actual count can clear it.
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM legacy_accounts WHERE pass_hash = 'pw1' OR pass_hash NOT LIKE '$argon2id$%'", -1, &s, nullptr);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        plainFound = sqlite3_column_int(s, 0) != 0;
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    EXPECT_FALSE(plainFound);

    const auto in = c.post("/v1/legacy/signin", {{"userName", "oldie"}, {"password", "pw1"}});
    ASSERT_EQ(in.status, 200) << in.body.dump();
    EXPECT_EQ(in.body["saveText"], "[coins]120/[syms]1,5/[x]y/");
    EXPECT_EQ(in.body["migrated"], false);
    const auto wrong = c.post("/v1/legacy/signin", {{"userName", "oldie"}, {"password", "pw2"}});
    const auto unknown = c.post("/v1/legacy/signin", {{"userName", "nobody"}, {"password", "pw1"}});
    EXPECT_EQ(wrong.status, 404);
    // A wrong password and an unknown name get identical answers, so a caller cannot find out
    // which old names exist.
    EXPECT_EQ(wrong.body, unknown.body);
    EXPECT_EQ(c.post("/v1/legacy/signin", {{"userName", "twice"}, {"password", "a:b"}}).status, 200);
    // The save text of "gone" ends in "migrated", and that ending is what marks an account as
    // already moved.
    EXPECT_EQ(c.post("/v1/legacy/signin", {{"userName", "gone"}, {"password", "pw"}}).body["migrated"], true);

    const auto up = c.post("/v1/auth/signup", {{"email", "old@x.io"}, {"password", "secret123"}});
    ASSERT_EQ(up.status, 200);
    const std::string t = up.body["idToken"], uid = up.body["uid"];
    // Takes the token as a parameter so that the same body can be sent without a sign-in. The ten
    // symbol levels go into the new profile as they are and have no part in the credit.
    const auto move = [&c](const std::string& name, const std::string& password, const std::string& token) {
        return c.post("/v1/legacy/migrate", {{"userName", name}, {"password", password}, {"displayName", "Oldie"},
                                             {"symbols", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}}, token);
    };
    EXPECT_EQ(move("oldie", "pw1", "").status, 401);
    // Both failed tries come before the successful one, which shows that they leave the old
    // account free to move.
    EXPECT_EQ(move("oldie", "nope", t).status, 404);
    const auto moved = move("oldie", "pw1", t);
    ASSERT_EQ(moved.status, 200) << moved.body.dump();
    // The old balance of 120, the fixed 2000, then 200 for symbol 1 and 250 for symbol 5, making
    // 2570.
    EXPECT_EQ(moved.body["coins"], 120 + 2000 + 200 + 250);
    const Json profile = c.read(publicDoc(uid), t).body["data"];
    EXPECT_EQ(profile["migrated"], "oldie");
    EXPECT_EQ(profile["coins"], 2570);
    EXPECT_EQ(profile["displayName"], "Oldie");
    EXPECT_EQ(profile["symbols"], Json({0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(profile.contains("skins")) << "the rest of the profile stays";
    // Once only, and the old name now reads as moved.
    EXPECT_EQ(move("oldie", "pw1", t).status, 409);
    // This account was marked in the imported text itself and never moved here, yet it is refused
    // just the same.
    EXPECT_EQ(move("gone", "pw", t).status, 409);
    EXPECT_EQ(c.read(publicDoc(uid), t).body["data"]["coins"], 2570) << "no second credit";
    const auto after = c.post("/v1/legacy/signin", {{"userName", "oldie"}, {"password", "pw1"}});
    // The mark is added to the end of the stored save text, which is otherwise unchanged.
    EXPECT_EQ(after.body["saveText"], "[coins]120/[syms]1,5/[x]y/migrated");
    EXPECT_EQ(after.body["migrated"], true);
}

// The move's credit, computed on the server from the save text it holds: the old balance, 2000, and each
// old symbol number whose decimal text occurs anywhere in the symbol text.
TEST(BackendOperations, TheMoveCreditsTheOldSaveTextOnTheServer) {
    Server server;
    auto c = server.client();
    // Most rows turn on matching by text. In "14,15" the numbers 1, 4, 5, 14 and 15 all occur, so
    // the credit is 200 + 200 + 250 + 1200 + 1500, and with the balance of 5 and the fixed 2000 it
    // comes to 5355.
    const struct {
        const char* saveText;
        int coins;  // 0: refused
    } rows[] = {
        {"[c]120/[s]1,5/", 120 + 2000 + 200 + 250},
        {"[c]0/[s]13/", 2000 + 200 + 300 + 1000},          // 13 also credits 1 and 3
        {"[c]0/[s]10/", 2000 + 200 + 0 + 250},             // 10 credits 1 and 0 (worth nothing)
        {"[c]5/[s]14,15/", 5 + 2000 + 200 + 200 + 250 + 1200 + 1500},
        {"[c]7/[s]/[more]13/", 2007},                      // only the second item counts
        {"[c]lots/[s]1/", 0},
        {"[c]9/", 0},
    };
    Json users = Json::object();
    // Row i becomes the account "old" + i with the password "pw", for example old0 for the first
    // row.
    for (size_t i = 0; i < std::size(rows); ++i) users["old" + std::to_string(i) + ":pw"] = {{"data", rows[i].saveText}};
    ASSERT_EQ(server.backend->importLegacy({{"Users", users}}).imported, static_cast<int>(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].saveText);
        // A fresh player for each row, so no earlier move or balance enters into the result.
        const Json me = c.anonymous();
        const std::string token = me["idToken"];
        const auto moved = c.post("/v1/legacy/migrate", {{"userName", "old" + std::to_string(i)}, {"password", "pw"},
                                                         {"displayName", "Mover"}, {"symbols", Json::array()}}, token);
        // Two rows are refused: "lots" is not a number, and "[c]9/" has no second item to read
        // symbols from. The sign-in afterwards shows that the account can still be moved.
        if (rows[i].coins == 0) {
            EXPECT_EQ(moved.status, 400);
            EXPECT_EQ(c.post("/v1/legacy/signin", {{"userName", "old" + std::to_string(i)}, {"password", "pw"}})
                          .body["migrated"], false) << "a refused move marks nothing";
            continue;
        }
        ASSERT_EQ(moved.status, 200) << moved.body.dump();
        EXPECT_EQ(moved.body["coins"], rows[i].coins);
        EXPECT_EQ(c.read(publicDoc(me["uid"]), token).body["data"]["coins"], rows[i].coins);
    }

    // What the client sends is checked.
    const Json me = c.anonymous();
    // old0 was already moved in the loop above, which would give 409. Getting 400 shows that the
    // body is checked before the state of the account. The last case matters most: a client that
    // names its own coins is refused, not ignored.
    const struct {
        const char* name;
        Json body;
    } bad[] = {
        {"no display name", {{"userName", "old0"}, {"password", "pw"}, {"symbols", Json::array()}}},
        {"empty display name", {{"userName", "old0"}, {"password", "pw"}, {"displayName", ""}, {"symbols", Json::array()}}},
        {"symbols not levels", {{"userName", "old0"}, {"password", "pw"}, {"displayName", "M"}, {"symbols", {1, 99}}}},
        {"symbols not a list", {{"userName", "old0"}, {"password", "pw"}, {"displayName", "M"}, {"symbols", "1,5"}}},
        {"unknown field", {{"userName", "old0"}, {"password", "pw"}, {"displayName", "M"}, {"symbols", Json::array()}, {"coins", 1}}},
    };
    for (const auto& b : bad) EXPECT_EQ(c.post("/v1/legacy/migrate", b.body, me["idToken"]).status, 400) << b.name;
}

TEST(BackendOperations, OpeningAnUnusableDatabaseIsAClearError) {
    TempDir dir;
    auto settings = fastSettings(dir.path);
    std::string error;
    // SQLite creates a missing file but not a missing directory, so this path cannot be opened.
    settings.dbPath = (dir.path / "missing" / "x.db").string();
    EXPECT_EQ(vt::backend::Backend::open(settings, error), nullptr);
    EXPECT_NE(error.find("cannot open database"), std::string::npos) << error;

    // A file from a newer program is left alone.
    settings.dbPath = (dir.path / "newer.db").string();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(settings.dbPath.c_str(), &db), SQLITE_OK);
        // user_version is a number SQLite keeps in the file for the program's own use; 99 stands
        // for a schema later than this program knows.
        sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Cleared so that the message from the first failure cannot satisfy the next check.
    error.clear();
    EXPECT_EQ(vt::backend::Backend::open(settings, error), nullptr);
    EXPECT_NE(error.find("newer"), std::string::npos) << error;

    // This path is usable, so the malformed key is the only reason left for the failure.
    settings.dbPath = (dir.path / "ok.db").string();
    settings.signingKeyHex = "abc";
    EXPECT_EQ(vt::backend::Backend::open(settings, error), nullptr);
    EXPECT_NE(error.find("signing key"), std::string::npos) << error;
}

TEST(BackendOperations, SigningKeyIsKeptInTheDatabase) {
    TempDir dir;
    const auto settings = fastSettings(dir.path);
    std::string error;
    vt::token::PublicKey first{};
    {
        // The scope closes the first backend before the second opens the same file, so the key can
        // only come from the database.
        auto b = vt::backend::Backend::open(settings, error);
        ASSERT_TRUE(b) << error;
        first = b->publicKey();
    }
    auto again = vt::backend::Backend::open(settings, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->publicKey(), first);
    // The file holds the signing key, so group and others must have no permission bits at all; the
    // mask leaves the owner's bits out of the comparison.
    EXPECT_EQ(fs::status(dir.path / "backend.db").permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

// A stop that comes straight after the start must still end the server's thread (it used to hang in accept).
TEST(BackendOperations, StopRightAfterStartNeverHangs) {
    TempDir dir;
    auto settings = fastSettings(dir.path);
    std::string error;
    auto backend = vt::backend::Backend::open(settings, error);
    ASSERT_NE(backend, nullptr) << error;
    // Repeated because the outcome depends on how far the server's thread has got when the stop
    // arrives. Port 0 asks the system for a free port, and the return value is the one chosen. The
    // same backend must be able to start again after each stop.
    for (int i = 0; i < 50; ++i) {
        ASSERT_GT(backend->start("127.0.0.1", 0), 0);
        backend->stop();
    }
}
