/*
 * Sends the HTTP backend requests it must refuse and checks both the answer and what is left in
 * storage. Each test starts its own Server, makes an anonymous player and aims at that player's
 * public document. Refusals are judged by status together with an error code or message, and two
 * of the tests read the document again afterwards to show that the refused bodies wrote nothing.
 * The last test covers the opposite blame: a valid request that fails because of the stored data.
 */
#include "test_server.h"

using namespace vt::backend::test;

TEST(BackendBadInput, DocumentWritesAnswerAClearErrorAndChangeNothing) {
    Server server;
    auto c = server.client();
    const Json p = c.anonymous();
    const std::string uid = p["uid"], t = p["idToken"];
    const std::string doc = "/v1/docs/" + publicDoc(uid);
    // Keeps the whole answer body and not just its data, so a raised revision counts as a change
    // even if the fields look the same.
    const auto snapshot = [&] { return c.read(publicDoc(uid), t).body; };
    const Json before = snapshot();
    // A valid operation list for the rows whose fault lies elsewhere, so such a row is refused for
    // its planted fault and not for its ops. Were one of them applied, coins would become 1 and
    // the last comparison would fail.
    const std::string setCoins = R"([{"op":"set","field":"coins","value":1}])";

    struct Case {
        const char* name;
        std::string path;
        std::string body;
        int status;
    };
    // The 400 rows go to the player's real document, so the body alone decides. The 404 rows on
    // document paths carry a well-formed write, so there the path decides. The encoded row would
    // decode to users/../application/version, which climbs out of users to a shared document if
    // dots were resolved. The UTF-8 row is an ordinary literal because a raw string would not turn
    // \xff into a byte.
    const Case cases[] = {
        {"malformed JSON", doc, R"({"mode":"update","ops":[)", 400},
        {"not an object", doc, R"([1,2])", 400},
        {"empty body", doc, "", 400},
        {"no mode", doc, R"({"ops":)" + setCoins + "}", 400},
        {"unknown mode", doc, R"({"mode":"replace","ops":)" + setCoins + "}", 400},
        {"unknown top key", doc, R"({"mode":"update","force":true,"ops":)" + setCoins + "}", 400},
        {"no ops", doc, R"({"mode":"update","ops":[]})", 400},
        {"unknown op", doc, R"({"mode":"update","ops":[{"op":"drop","field":"coins"}]})", 400},
        {"unknown op key", doc, R"({"mode":"update","ops":[{"op":"set","field":"coins","value":1,"as":"x"}]})", 400},
        {"path-like field", doc, R"({"mode":"update","ops":[{"op":"set","field":"a/../b","value":1}]})", 400},
        {"empty field segment", doc, R"({"mode":"update","ops":[{"op":"set","field":"presence..isOpen","value":1}]})", 400},
        {"dollar field", doc, R"({"mode":"update","ops":[{"op":"set","field":"$ts","value":1}]})", 400},
        {"coins as text", doc, R"({"mode":"update","ops":[{"op":"set","field":"coins","value":"100"}]})", 400},
        {"coins as float", doc, R"({"mode":"update","ops":[{"op":"set","field":"coins","value":1.5}]})", 400},
        {"inc by text", doc, R"({"mode":"update","ops":[{"op":"inc","field":"coins","value":"1"}]})", 400},
        {"union of a scalar", doc, R"({"mode":"update","ops":[{"op":"union","field":"friends","value":"x"}]})", 400},
        {"friend id path-like", doc, R"({"mode":"update","ops":[{"op":"union","field":"friends","value":["a/../b"]}]})", 400},
        {"symbols with text", doc, R"({"mode":"update","ops":[{"op":"set","field":"symbols","value":[1,"2"]}]})", 400},
        {"presence wrong type", doc, R"({"mode":"update","ops":[{"op":"set","field":"presence.isOpen","value":"yes"}]})", 400},
        {"forged dollar value", doc, R"({"mode":"update","ops":[{"op":"set","field":"presence","value":{"$where":1}}]})", 400},
        {"bad timestamp", doc, R"({"mode":"update","ops":[{"op":"set","field":"presence.timestamp","value":{"$ts":"now"}}]})", 400},
        {"delete with value", doc, R"({"mode":"update","ops":[{"op":"delete","field":"presence","value":1}]})", 400},
        {"negative ifRevision", doc, R"({"mode":"update","ifRevision":-1,"ops":)" + setCoins + "}", 400},
        {"bad writeId", doc, R"({"mode":"update","writeId":"../x","ops":)" + setCoins + "}", 400},
        {"invalid UTF-8", doc, "{\"mode\":\"update\",\"ops\":[{\"op\":\"set\",\"field\":\"displayName\",\"value\":\"\xff\xfe\"}]}", 400},
        {"dot-dot path", "/v1/docs/users/" + uid + "/../" + uid + "/public/data", R"({"mode":"update","ops":)" + setCoins + "}", 404},
        {"encoded dot-dot path", "/v1/docs/users%2F..%2Fapplication%2Fversion", R"({"mode":"update","ops":)" + setCoins + "}", 404},
        {"unknown collection", "/v1/docs/blacklist/dev1", R"({"mode":"merge","ops":)" + setCoins + "}", 404},
        {"sub-document", "/v1/docs/users/" + uid + "/public/data/more", R"({"mode":"update","ops":)" + setCoins + "}", 404},
        {"unknown route", "/v1/nothing", "{}", 404},
    };
    // Some of these are refused before the token is looked at, others after; both carry a message.
    for (const auto& k : cases) {
        // The body goes in as text because a Json value could not stand for a cut-off array or for
        // the bytes 0xFF 0xFE.
        const auto a = c.postRaw(k.path, k.body, t);
        EXPECT_EQ(a.status, k.status) << k.name << ": " << a.body.dump();
        EXPECT_FALSE(a.errorMessage().empty()) << k.name;
    }
    // One comparison after the loop covers all the rows: a difference says that some row wrote,
    // but not which.
    EXPECT_EQ(snapshot(), before);
}

TEST(BackendBadInput, BodiesOverOneMebibyteAreRefused) {
    Server server;
    auto c = server.client();
    const Json p = c.anonymous();
    // The value alone is 1,048,576 + 10 = 1,048,586 bytes, so the request is over the limit
    // whatever the JSON around it adds.
    const std::string big(1024 * 1024 + 10, 'x');
    const auto a = c.postRaw("/v1/docs/" + publicDoc(p["uid"]),
                             R"({"mode":"update","ops":[{"op":"set","field":"displayName","value":")" + big + R"("}]})",
                             p["idToken"]);
    EXPECT_EQ(a.status, 413);
    EXPECT_EQ(a.errorCode(), "too-large");
    // A new player's public document stands at revision 1, so finding 1 here means the large body
    // was never applied.
    EXPECT_EQ(c.read(publicDoc(p["uid"]), p["idToken"]).body["revision"], 1);
}

TEST(BackendBadInput, ServerFaultsSayInternal) {
    Server server;
    auto c = server.client();
    const Json p = c.anonymous();
    // A corrupted stored document is a fault of the server, not of the caller.
    server.sql("UPDATE documents SET data = 'not json' WHERE path = '" + publicDoc(p["uid"]) + "'");
    // The row was changed underneath the running server, so the request itself is in order and the
    // failure must come out as a 500, not as one of the 4xx answers.
    const auto a = c.read(publicDoc(p["uid"]), p["idToken"]);
    EXPECT_EQ(a.status, 500);
    EXPECT_EQ(a.errorCode(), "internal");
    EXPECT_NE(a.errorMessage().find("internal"), std::string::npos);
}
