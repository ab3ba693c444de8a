/*
 * Checks the document operations and the path parser directly, without a server. Operations run in
 * order on a Json object in memory, and the tests look at that object, at a copy passed through
 * text, or at the error string.
 */
#include "server/backend/doc_ops.h"

#include <gtest/gtest.h>

using namespace vt::backend::docs;

TEST(DocOps, TypesSurviveTheStoredText) {
    Json data = Json::object();
    std::string error;
    // Later entries build on earlier ones: a is 1 + 2 = 3 and stays an integer, while b is 1.0 + 2
    // and must stay a float though its value is whole.
    const std::vector<Op> ops{
        {OpKind::Set, {"a"}, "a", 1},
        {OpKind::Set, {"b"}, "b", 1.0},
        {OpKind::Set, {"c"}, "c", true},
        {OpKind::Inc, {"a"}, "a", 2},
        {OpKind::Inc, {"b"}, "b", 2},
        {OpKind::Set, {"t"}, "t", timestamp(5)},
        {OpKind::Set, {"m", "x"}, "m.x", {{"$serverTime", true}}},
    };
    // 77 is the server time given to apply, so the $serverTime marker at m.x has to turn into
    // timestamp(77).
    ASSERT_TRUE(apply(data, ops, 77, error));
    const Json back = Json::parse(data.dump());
    EXPECT_TRUE(back["a"].is_number_integer());
    EXPECT_EQ(back["a"], 3);
    EXPECT_TRUE(back["b"].is_number_float());
    EXPECT_DOUBLE_EQ(back["b"].get<double>(), 3.0);
    EXPECT_TRUE(back["c"].is_boolean());
    EXPECT_TRUE(isTimestamp(back["t"]));
    EXPECT_EQ(back["m"]["x"], timestamp(77));
}

TEST(DocOps, OverflowingIncrementLeavesTheError) {
    // Already the largest int64_t, so adding 1 has no valid result and must be refused, not
    // wrapped round.
    Json data{{"n", INT64_MAX}};
    std::string error;
    EXPECT_FALSE(apply(data, {{OpKind::Inc, {"n"}, "n", 1}}, 0, error));
    EXPECT_NE(error.find("overflow"), std::string::npos);
}

TEST(DocOps, OnlyTheGamesPathShapesParse) {
    struct Case {
        const char* path;
        bool ok;
    };
    const Case cases[] = {
        {"application/version", true},   {"users/abc/public/data", true}, {"users/abc/private/data", true},
        {"users/a/../b/public/data", false}, {"users//public/data", false}, {"users/abc/public", false},
        {"users/abc/public/data/x", false}, {"users/a.b/public/data", false}, {"application/other", false},
        {"blacklist/dev1", false},       {"", false},
    };
    for (const auto& k : cases) EXPECT_EQ(parsePath(k.path).has_value(), k.ok) << k.path;
}
