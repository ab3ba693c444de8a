/*
 * Handles an abandoned sign-in with an immediate sign-out and a callback on its task.
 */
#include "account/sign_in_wait.h"

namespace account {

void DiscardLate(const vt::Task<vt::AuthUser>& task) {
    if (vt::AuthService* service = authService()) service->signOut();
    task.then([](const vt::Task<vt::AuthUser>& late) {
        if (!late.isCompletedSuccessfully()) return;
        vt::AuthService* service = authService();
        if (!service) return;
        const auto now = service->currentUser();
        // Compared by uid, so a different account signed in meanwhile stays.
        if (now && now->uid == late.result().uid) service->signOut();
    });
}

}  // namespace account
