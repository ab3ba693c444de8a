#pragma once
// What the account forms share while they wait for the backend: the sign-in budget (polled every 0.1 s
// within 10 s), the handles of the services, and the discard of an account that arrives too late.
#include <memory>
#include <string>

#include "account/fire.h"
#include "platform/auth.h"
#include "platform/docs.h"
#include "platform/engine.h"
#include "platform/task.h"

namespace account {

constexpr float SIGN_IN_BUDGET = 10.0f;
constexpr float SIGN_IN_POLL = 0.1f;

inline vt::AuthService* authService() { return Fire::auth ? Fire::auth : vt::auth(); }
inline vt::DocumentStore* database() { return Fire::database ? Fire::database : vt::docs(); }

// A player's public profile; faults at once without a document store. The store is looked up for each
// read: the backend may be replaced while a routine waits.
inline vt::Task<vt::DocumentSnapshot> readPublicProfile(const std::string& uid) {
    vt::DocumentStore* store = database();
    return store ? store->get(Fire::publicDocument(uid)) : vt::Task<vt::DocumentSnapshot>::fromError("no document database");
}

// Tests once a frame whether the task has ended.
template <class T>
vt::WaitCondition until(const vt::Task<T>& task) {
    return vt::waitUntil([task] { return task.isCompleted(); });
}

// Waits for a sign-in road's task within the budget; `timedOut` tells whether the budget ran out first.
// The budget counts whole polls so that float steps cannot end it one poll early.
template <class T>
vt::Routine WithinBudget(const vt::Task<T>& task, bool& timedOut) {
    timedOut = false;
    const int polls = static_cast<int>(SIGN_IN_BUDGET / SIGN_IN_POLL + 0.5f);
    for (int done = 0; !task.isCompleted();) {
        co_await vt::waitSeconds(SIGN_IN_POLL);
        if (task.isCompleted()) break;
        if (++done >= polls) {
            timedOut = true;
            co_return;
        }
    }
}

// Counts a form's running requests for as long as it lives in a routine's frame; the count outlives the
// form, so a routine ended by the form's destruction still has somewhere to count down.
class BusyGuard {
public:
    explicit BusyGuard(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
    ~BusyGuard() { --*count_; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    std::shared_ptr<int> count_;
};

// Gives up a sign-in road that ran out of time: signs out now, and signs out again the account that the
// road still brings in later, so a late answer never leaves anyone signed in.
void DiscardLate(const vt::Task<vt::AuthUser>& task);

}  // namespace account
