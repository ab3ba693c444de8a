#include "account/fire.h"

#include <vector>

#include "common/user.h"
#include "platform/auth.h"
#include "platform/docs.h"
#include "platform/log.h"

namespace {

void updatePublicProfile(std::vector<vt::FieldOp> ops) {
    const std::string uid = Fire::writableUserId();
    if (uid.empty()) return;
    vt::DocumentStore* store = vt::docs();
    if (!store) return;
    // Fire and forget: the store queues the write while offline and replays it later.
    (void)store->update(Fire::publicProfilePath(uid), std::move(ops));
}

}  // namespace

std::string Fire::writableUserId() {
    const std::string& recordId = User::loggedIn().userid;
    if (recordId.empty() || recordId == "guest") return {};
    const vt::AuthService* service = vt::auth();
    const auto user = service ? service->currentUser() : std::nullopt;
    if (!user || user->uid != recordId) return {};
    return recordId;
}

void Fire::UpdateScore(int val) { updatePublicProfile({vt::FieldOp::set("totalScore", val)}); }

void Fire::IncrementCoins(int delta) { updatePublicProfile({vt::FieldOp::increment("coins", delta)}); }
