#pragma once
// The authentication service: who is signed in, and the sign-in roads (anonymous, e-mail sign-up and
// sign-in, display name, reset mail, sign-out). The backend client implements it and remembers the
// sign-in across restarts; until one is installed nobody is signed in.
//
// Also here: the older accounts' store, reached only through the server's sign-in and one-time move
// (the name and password go in a request body, never into a path).
//
// Every operation returns a task (completed, faulted with the service's message, or cancelled) whose
// continuations run on the main thread. Call the services from the main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/task.h"

namespace vt {

struct AuthUser {
    std::string uid;
    std::string email;        // empty for anonymous accounts
    std::string displayName;
    bool isAnonymous = false;
};

class AuthService {
public:
    virtual ~AuthService() = default;
    virtual std::optional<AuthUser> currentUser() const = 0;

    // Each successful sign-in road makes the new account the current user (and remembers it).
    virtual Task<AuthUser> signInAnonymously() { return Task<AuthUser>::fromError("not available"); }
    virtual Task<AuthUser> createUserWithEmail(const std::string& /*email*/, const std::string& /*password*/) {
        return Task<AuthUser>::fromError("not available");
    }
    virtual Task<AuthUser> signInWithEmail(const std::string& /*email*/, const std::string& /*password*/) {
        return Task<AuthUser>::fromError("not available");
    }
    // Of the current user; faults when nobody is signed in.
    virtual Task<Done> updateDisplayName(const std::string& /*name*/) { return Task<Done>::fromError("not available"); }
    // Completes successfully whether or not the address has an account.
    virtual Task<Done> sendPasswordResetEmail(const std::string& /*email*/) { return Task<Done>::fromError("not available"); }
    // Sets a new password with the code from the reset mail; faults for a used, expired or unknown code.
    // The account's sessions end, so every device signs in again with the new password.
    virtual Task<Done> confirmPasswordReset(const std::string& /*code*/, const std::string& /*newPassword*/) {
        return Task<Done>::fromError("not available");
    }
    // Forgets the current user at once (also the remembered one); the server is told in the background.
    virtual void signOut() {}
    // The current user's identity token for the relay's custom authentication, refreshed when it has
    // expired. Faults when nobody is signed in.
    virtual Task<std::string> getIdToken() { return Task<std::string>::fromError("not available"); }
};

namespace detail {
inline std::unique_ptr<AuthService>& authSlot() {
    static std::unique_ptr<AuthService> slot;
    return slot;
}
}  // namespace detail

// The process's service, or nullptr when none is installed.
inline AuthService* auth() { return detail::authSlot().get(); }
inline void installAuth(std::unique_ptr<AuthService> service) { detail::authSlot() = std::move(service); }

// ---- older accounts -----------------------------------------------------------------------------------

struct LegacySignIn {
    bool found = false;        // false: no account with that name and password
    std::string userName;
    std::string saveText;      // holds "migrated" once the account has been moved
    std::string refusal;       // set when the store refused to look (too many attempts): its words
};

struct LegacyMove {
    bool moved = false;  // false: the account had been moved already
    int coins = 0;       // the new account's balance after the credit
};

class LegacyAccountStore {
public:
    virtual ~LegacyAccountStore() = default;
    // Completes with found == false for a wrong name or password; faults when the store cannot be reached.
    virtual Task<LegacySignIn> signIn(const std::string& userName, const std::string& password) = 0;
    // Moves the older account to the current user in one server operation: the server credits the old
    // coins, the move's bonus and the old symbols from the save text it holds, writes displayName, coins,
    // migrated and symbols into the new public profile and marks the old account. Faults when the
    // credentials no longer match, nobody is signed in or the server cannot be reached.
    virtual Task<LegacyMove> migrate(const std::string& userName, const std::string& password,
                                     const std::string& displayName, const std::vector<int>& symbols) = 0;
};

namespace detail {
inline std::unique_ptr<LegacyAccountStore>& legacySlot() {
    static std::unique_ptr<LegacyAccountStore> slot;
    return slot;
}
}  // namespace detail

inline LegacyAccountStore* legacyAccounts() { return detail::legacySlot().get(); }
inline void installLegacyAccounts(std::unique_ptr<LegacyAccountStore> store) { detail::legacySlot() = std::move(store); }

}  // namespace vt
