/*
 * Checks which caller may read or change which document, and how large a value may be, by sending
 * requests to a running test server. Each test starts its own server and creates anonymous
 * accounts, whose uid names the documents and whose idToken authorises the calls. Changes go out
 * as small operation objects in an array, and the HTTP status is compared with a table. Rows of a
 * table run in order against the same accounts, so what one row stores is there for the next.
 */
#include "test_server.h"

using namespace vt::backend::test;

namespace {

enum class Who { Self, Other, Nobody };
// Named by relation because the uids exist only once the accounts are made; pathOf turns each
// value into a path at run time.
enum class Doc { OwnPublic, OwnPrivate, OtherPublic, OtherPrivate, Version, GuestPublic };

struct Row {
    const char* name;
    Who caller;
    Doc doc;
    Json op;  // null: a read
    int status;
};

// Leaves out the value key when value is null, which is how a delete is built. A braced list such
// as {"x1"} arrives as a JSON array, the form that union and remove are given here.
Json op(const char* kind, const char* field, Json value = nullptr) {
    Json o{{"op", kind}, {"field", field}};
    if (!value.is_null()) o["value"] = std::move(value);
    return o;
}

const Json PRESENCE{{"sessionName", "s1"}, {"vorlMode", 1}, {"isOpen", true}, {"timestamp", {{"$serverTime", true}}}};

}  // namespace

TEST(BackendAccessRules, TableOfCallersDocumentsAndOperations) {
    Server server;
    auto c = server.client();
    const Json a = c.anonymous(), b = c.anonymous();
    const std::string A = a["uid"], B = b["uid"];

    // Order matters here. Coins are set to 730 before the increment of -15, giving 715; on a fresh
    // account's 0 the same increment would be refused. The presence rows likewise set the map,
    // change isOpen inside it, then delete it. A missing token gives 401, while a valid token used
    // on a forbidden field, operation or document gives 403.
    const Row rows[] = {
        // reads
        {"own public read", Who::Self, Doc::OwnPublic, nullptr, 200},
        {"own private read", Who::Self, Doc::OwnPrivate, nullptr, 200},
        {"other public read (reduced)", Who::Self, Doc::OtherPublic, nullptr, 200},
        {"other private read", Who::Self, Doc::OtherPrivate, nullptr, 403},
        {"version read", Who::Self, Doc::Version, nullptr, 200},
        {"version read without token", Who::Nobody, Doc::Version, nullptr, 200},
        {"public read without token", Who::Nobody, Doc::OwnPublic, nullptr, 401},
        // own public document, field by field
        {"display name set", Who::Self, Doc::OwnPublic, op("set", "displayName", "Gust"), 200},
        {"coins set", Who::Self, Doc::OwnPublic, op("set", "coins", 730), 200},
        {"coins inc", Who::Self, Doc::OwnPublic, op("inc", "coins", -15), 200},
        {"coins union", Who::Self, Doc::OwnPublic, op("union", "coins", {1}), 403},
        {"symbols set", Who::Self, Doc::OwnPublic, op("set", "symbols", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}), 200},
        {"skins set", Who::Self, Doc::OwnPublic, op("set", "skins", Json(std::vector<int>(20, 1))), 200},
        {"curSkin set", Who::Self, Doc::OwnPublic, op("set", "curSkin", 4), 200},
        {"totalScore set", Who::Self, Doc::OwnPublic, op("set", "totalScore", 1200), 200},
        {"friends union", Who::Self, Doc::OwnPublic, op("union", "friends", {"x1"}), 200},
        {"friends remove", Who::Self, Doc::OwnPublic, op("remove", "friends", {"x1"}), 200},
        {"friends set", Who::Self, Doc::OwnPublic, op("set", "friends", {"x1"}), 403},
        {"blocks union", Who::Self, Doc::OwnPublic, op("union", "blocks", {"x2"}), 200},
        {"blocks remove", Who::Self, Doc::OwnPublic, op("remove", "blocks", {"x2"}), 200},
        {"presence set", Who::Self, Doc::OwnPublic, op("set", "presence", PRESENCE), 200},
        {"presence.isOpen set", Who::Self, Doc::OwnPublic, op("set", "presence.isOpen", false), 200},
        {"presence delete", Who::Self, Doc::OwnPublic, op("delete", "presence"), 200},
        {"presence unknown entry", Who::Self, Doc::OwnPublic, op("set", "presence.admin", true), 403},
        {"memberSince set", Who::Self, Doc::OwnPublic, op("set", "memberSince", "2020-01-01"), 403},
        {"migrated set", Who::Self, Doc::OwnPublic, op("set", "migrated", "old"), 403},
        {"memberSince delete", Who::Self, Doc::OwnPublic, op("delete", "memberSince"), 403},
        {"unknown field", Who::Self, Doc::OwnPublic, op("set", "isAdmin", true), 403},
        // own private document
        {"uuids union", Who::Self, Doc::OwnPrivate, op("union", "uuids", {"device-1"}), 200},
        {"uuids set", Who::Self, Doc::OwnPrivate, op("set", "uuids", {"device-1"}), 403},
        {"uuids remove", Who::Self, Doc::OwnPrivate, op("remove", "uuids", {"device-1"}), 403},
        {"bannedUntil set", Who::Self, Doc::OwnPrivate, op("set", "bannedUntil", ""), 403},
        {"private coins", Who::Self, Doc::OwnPrivate, op("set", "coins", 1), 403},
        // other players, the version document and the guest id
        {"other display name", Who::Self, Doc::OtherPublic, op("set", "displayName", "x"), 403},
        {"other friends remove", Who::Self, Doc::OtherPublic, op("remove", "friends", {"x"}), 403},
        {"other coins inc", Who::Self, Doc::OtherPublic, op("inc", "coins", 1), 403},
        {"other uuids union", Who::Self, Doc::OtherPrivate, op("union", "uuids", {"d"}), 403},
        {"version write", Who::Self, Doc::Version, op("set", "downForMaintenance", true), 403},
        {"guest write", Who::Self, Doc::GuestPublic, op("set", "displayName", "x"), 403},
        {"write without token", Who::Nobody, Doc::OwnPublic, op("set", "coins", 1), 401},
    };

    const auto pathOf = [&](Doc d) -> std::string {
        switch (d) {
            case Doc::OwnPublic: return publicDoc(A);
            case Doc::OwnPrivate: return privateDoc(A);
            case Doc::OtherPublic: return publicDoc(B);
            case Doc::OtherPrivate: return privateDoc(B);
            case Doc::Version: return "application/version";
            case Doc::GuestPublic: return publicDoc("guest");
        }
        return "";
    };
    // Takes the revision of both documents of both accounts. Each is read with its owner's token,
    // since a private document answers 403 to the other account and would give no revision to
    // compare.
    const auto revisions = [&] {
        std::vector<Json> out;
        // Characters from index 6 follow the "users/" prefix, so the slice is the uid when the
        // path belongs to A; otherwise the path is one of B's.
        for (const auto& p : {publicDoc(A), privateDoc(A), publicDoc(B), privateDoc(B)})
            out.push_back(c.read(p, A == p.substr(6, A.size()) ? a["idToken"] : b["idToken"]).body["revision"]);
        return out;
    };

    for (const auto& row : rows) {
        const std::string token = row.caller == Who::Self ? a["idToken"].get<std::string>()
                                  : row.caller == Who::Other ? b["idToken"].get<std::string>()
                                                             : std::string();
        // Taken anew for each row, because accepted rows before this one have moved the revisions
        // on.
        const auto before = revisions();
        const Answer answer = row.op.is_null()
                                  ? c.read(pathOf(row.doc), token)
                                  : c.update(pathOf(row.doc), Json::array({row.op}), token);
        EXPECT_EQ(answer.status, row.status) << row.name << ": " << answer.body.dump();
        // A refusal must explain itself and leave no trace. Comparing revisions is enough to
        // notice a write, since an accepted write raises the revision of its document.
        if (answer.status != 200) {
            EXPECT_FALSE(answer.errorMessage().empty()) << row.name;
            EXPECT_EQ(revisions(), before) << row.name << " changed a document";
        }
    }
    // revisions() does not cover the guest path, so this checks separately that the refused guest
    // write created nothing.
    EXPECT_EQ(c.get("/v1/docs/users/guest/public/data", a["idToken"]).body["exists"], false);
}

TEST(BackendAccessRules, OtherPlayersSeeOnlyWhatTheGameShows) {
    Server server;
    auto c = server.client();
    const Json a = c.anonymous(), b = c.anonymous(), x = c.anonymous();
    const std::string A = a["uid"], B = b["uid"], X = x["uid"];
    ASSERT_EQ(c.update(publicDoc(B),
                       Json::array({op("set", "displayName", "Bee"), op("set", "coins", 999), op("set", "curSkin", 3),
                                    op("union", "friends", {A, X}), op("union", "blocks", {X}),
                                    op("set", "presence", PRESENCE)}),
                       b["idToken"])
                  .status,
              200);
    const Json seenByA = c.read(publicDoc(B), a["idToken"]).body["data"];
    EXPECT_EQ(seenByA["displayName"], "Bee");
    EXPECT_EQ(seenByA["curSkin"], 3);
    EXPECT_EQ(seenByA["presence"]["sessionName"], "s1");
    // B's friends are A and X, yet A gets only its own id back: a reader learns whether it is
    // listed, not who else is.
    EXPECT_EQ(seenByA["friends"], Json({A}));
    // A is not blocked, so the list is empty but the key is still present, and X's id is not
    // revealed.
    EXPECT_EQ(seenByA["blocks"], Json::array());
    EXPECT_FALSE(seenByA.contains("coins"));
    EXPECT_FALSE(seenByA.contains("memberSince"));
    // The five are displayName, curSkin, presence, friends and blocks. Counting them catches a
    // field that no line above names, such as skins or symbols.
    EXPECT_EQ(seenByA.size(), 5u);

    const Json seenByX = c.read(publicDoc(B), x["idToken"]).body["data"];
    EXPECT_EQ(seenByX["friends"], Json({X}));
    EXPECT_EQ(seenByX["blocks"], Json({X}));
}

// Every length and count limit of the rules, at the limit and one past it.
TEST(BackendAccessRules, EveryLimitHoldsAtItsEdge) {
    Server server;
    auto c = server.client();
    const Json a = c.anonymous();
    const std::string A = a["uid"], t = a["idToken"];
    // Builds "u0", "u1" and so on. The ids are distinct, so dropping duplicates could not bring a
    // list of 10001 under the limit.
    const auto ids = [](size_t n) {
        Json list = Json::array();
        for (size_t i = 0; i < n; ++i) {
            const std::string number = std::to_string(i);
            list.push_back("u" + number);
        }
        return list;
    };
    const auto ints = [](size_t n) { return Json(std::vector<int>(n, 1)); };
    // Pads the index with 'd' to exactly the given size: index 42 with 8 bytes is "42dddddd".
    // bytes must be no smaller than the digit count, or the unsigned subtraction wraps and the
    // string constructor throws. The longest index used here, 10000, has 5 digits.
    const auto deviceIds = [](size_t n, size_t bytes) {
        Json list = Json::array();
        for (size_t i = 0; i < n; ++i) list.push_back(std::to_string(i) + std::string(bytes - std::to_string(i).size(), 'd'));
        return list;
    };
    const auto presence = [](size_t nameBytes) {
        return Json{{"sessionName", std::string(nameBytes, 's')}, {"vorlMode", 1}, {"isOpen", true}};
    };
    struct Limit {
        const char* name;
        bool privateDoc;
        Json op;
        int status;
    };
    // Past a limit the answer is 400, not 403, because field and operation are allowed and only
    // the value is wrong. The count limit applies to the ids in one operation, not to the stored
    // list: the 128-byte device id is accepted after 10000 ids are already stored.
    const Limit limits[] = {
        {"display name of 128 bytes", false, op("set", "displayName", std::string(128, 'n')), 200},
        {"display name of 129 bytes", false, op("set", "displayName", std::string(129, 'n')), 400},
        {"presence session name of 128 bytes", false, op("set", "presence.sessionName", std::string(128, 's')), 200},
        {"presence session name of 129 bytes", false, op("set", "presence.sessionName", std::string(129, 's')), 400},
        {"presence map with a name of 128 bytes", false, op("set", "presence", presence(128)), 200},
        {"presence map with a name of 129 bytes", false, op("set", "presence", presence(129)), 400},
        {"symbols of 10000", false, op("set", "symbols", ints(10000)), 200},
        {"symbols of 10001", false, op("set", "symbols", ints(10001)), 400},
        {"skins of 10000", false, op("set", "skins", ints(10000)), 200},
        {"skins of 10001", false, op("set", "skins", ints(10001)), 400},
        {"friends union of 10000", false, op("union", "friends", ids(10000)), 200},
        {"friends union of 10001", false, op("union", "friends", ids(10001)), 400},
        {"blocks remove of 10000", false, op("remove", "blocks", ids(10000)), 200},
        {"blocks remove of 10001", false, op("remove", "blocks", ids(10001)), 400},
        {"device ids of 10000", true, op("union", "uuids", deviceIds(10000, 8)), 200},
        {"device ids of 10001", true, op("union", "uuids", deviceIds(10001, 8)), 400},
        {"device id of 128 bytes", true, op("union", "uuids", deviceIds(1, 128)), 200},
        {"device id of 129 bytes", true, op("union", "uuids", deviceIds(1, 129)), 400},
        {"device id of 0 bytes", true, op("union", "uuids", {""}), 400},
    };
    for (const auto& l : limits) {
        const auto answer = c.update(l.privateDoc ? privateDoc(A) : publicDoc(A), Json::array({l.op}), t);
        EXPECT_EQ(answer.status, l.status) << l.name << ": " << answer.body.dump().substr(0, 200);
    }
}
