#pragma once
// Who may write what, field by field. Reads are decided in the routes (own document in full, another
// player's public document as docs::publicView, another player's private document never).
#include "server/backend/doc_ops.h"

#include <string>

namespace vt::backend {

struct RuleDecision {
    int status = 200;  // 200 allowed, 403 not allowed, 400 wrong value type
    std::string message;
};

// `caller` is the verified user id of the token. Cross-user effects (blocking) go through server operations,
// and "memberSince", "bannedUntil" and "migrated" are written by the server only.
RuleDecision checkWrite(const docs::DocPath& path, const std::string& caller, const docs::Op& op);

}  // namespace vt::backend
