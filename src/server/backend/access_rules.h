#pragma once
// Who may write what, field by field. Reads are decided in the routes (own document in full, another
// player's public document as docs::publicView, another player's private document never).
#include "server/backend/doc_ops.h"

#include <string>
#include <vector>

namespace vt::backend {

struct RuleDecision {
    int status = 200;  // 200 allowed, 403 not allowed, 400 wrong value type
    std::string message;
};

// `caller` is the verified user id of the token. Cross-user effects (blocking) go through server operations,
// and "memberSince", "bannedUntil" and "migrated" are written by the server only.
RuleDecision checkWrite(const docs::DocPath& path, const std::string& caller, const docs::Op& op);

// The document as a write leaves it: a write that touches "coins" of a public profile and leaves the
// balance below 0 is refused as a conflict (409), so no sale or charge spends coins that are not there.
RuleDecision checkResult(const docs::DocPath& path, const std::vector<docs::Op>& ops, const docs::Json& after);

}  // namespace vt::backend
