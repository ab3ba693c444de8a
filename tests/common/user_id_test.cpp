// The client's user-id check against the backend's own: one rule on both sides, so an id the server
// issues is never turned down here and nothing the server would refuse reaches a document address.
#include "common/user_id.h"

#include <gtest/gtest.h>

#include "server/backend/doc_ops.h"

namespace {

TEST(UserId, TheClientAndTheServerAgreeOnEveryId) {
    const struct {
        std::string id;
        bool valid;
    } cases[] = {
        {"u1", true},
        {"Ab-9_z", true},
        {std::string(64, 'a'), true},
        {"", false},
        {std::string(65, 'a'), false},
        {"guest", true},  // well-formed; the callers that must not write under it say so themselves
        {"a b", false},
        {"../x", false},
        {"x/public", false},
        {"a.b", false},
        {"a%2F", false},
        {"f\xc3\xa9", false},  // a letter beyond ASCII
        {std::string("a\0b", 3), false},
        {"a\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(vt::isValidUserId(c.id), c.valid);
        EXPECT_EQ(vt::backend::docs::validUid(c.id), c.valid) << "the server's rule";
    }
    // Every single byte: the same verdict as the server's.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(vt::isValidUserId(one), vt::backend::docs::validUid(one)) << b;
    }
}

}  // namespace
