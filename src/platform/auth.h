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
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake_script.h"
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

// ---- fakes for tests ----------------------------------------------------------------------------------

// A settable current user; the sign-in roads succeed with scripted accounts unless `script` says otherwise.
// Operation names for the script: "anonymous", "signUp", "signIn", "displayName", "reset", "resetConfirm",
// "idToken". A reset for a known address hands out the code "code-" + address.
class FakeAuthService : public AuthService {
public:
    std::optional<AuthUser> user;
    FakeScript script;
    std::map<std::string, std::string> passwords;  // e-mail -> password of existing e-mail accounts
    std::map<std::string, std::string> resetCodes; // code -> e-mail
    int nextUid = 1;
    int signOutCalls = 0;

    std::optional<AuthUser> currentUser() const override { return user; }

    Task<AuthUser> signInAnonymously() override {
        return script.run<AuthUser>("anonymous", [this](Promise<AuthUser>& p) {
            user = AuthUser{"anon" + std::to_string(nextUid++), "", "", true};
            p.resolve(*user);
            return std::string();
        });
    }
    Task<AuthUser> createUserWithEmail(const std::string& email, const std::string& password) override {
        return script.run<AuthUser>("signUp", [this, email, password](Promise<AuthUser>& p) {
            if (passwords.count(email)) return std::string("the e-mail address is already in use");
            passwords[email] = password;
            user = AuthUser{"user" + std::to_string(nextUid++), email, "", false};
            p.resolve(*user);
            return std::string();
        });
    }
    Task<AuthUser> signInWithEmail(const std::string& email, const std::string& password) override {
        return script.run<AuthUser>("signIn", [this, email, password](Promise<AuthUser>& p) {
            const auto it = passwords.find(email);
            if (it == passwords.end() || it->second != password) return std::string("wrong e-mail address or password");
            user = AuthUser{"user-" + email, email, user && user->email == email ? user->displayName : "", false};
            p.resolve(*user);
            return std::string();
        });
    }
    Task<Done> updateDisplayName(const std::string& name) override {
        return script.run<Done>("displayName", [this, name](Promise<Done>& p) {
            if (!user) return std::string("nobody is signed in");
            user->displayName = name;
            p.resolve({});
            return std::string();
        });
    }
    Task<Done> sendPasswordResetEmail(const std::string& email) override {
        return script.run<Done>("reset", [this, email](Promise<Done>& p) {
            if (passwords.count(email)) resetCodes["code-" + email] = email;
            p.resolve({});
            return std::string();
        });
    }
    Task<Done> confirmPasswordReset(const std::string& code, const std::string& newPassword) override {
        return script.run<Done>("resetConfirm", [this, code, newPassword](Promise<Done>& p) {
            const auto it = resetCodes.find(code);
            if (it == resetCodes.end()) return std::string("the reset link is not valid or has expired");
            passwords[it->second] = newPassword;
            resetCodes.erase(it);
            p.resolve({});
            return std::string();
        });
    }
    void signOut() override {
        ++signOutCalls;
        user.reset();
    }
    Task<std::string> getIdToken() override {
        return script.run<std::string>("idToken", [this](Promise<std::string>& p) {
            if (!user) return std::string("nobody is signed in");
            p.resolve("token-" + user->uid);
            return std::string();
        });
    }
};

// Accounts by "name:password" -> save text; a move appends "migrated" and answers `movedCoins`.
// Operations: "signIn", "migrate".
class FakeLegacyAccountStore : public LegacyAccountStore {
public:
    std::map<std::string, std::string> accounts;
    FakeScript script;
    int movedCoins = 0;
    struct Move {
        std::string userName, displayName;
        std::vector<int> symbols;
    };
    std::vector<Move> moves;

    Task<LegacySignIn> signIn(const std::string& userName, const std::string& password) override {
        return script.run<LegacySignIn>("signIn", [this, userName, password](Promise<LegacySignIn>& p) {
            LegacySignIn out;
            if (const auto it = accounts.find(userName + ":" + password); it != accounts.end())
                out = {true, userName, it->second, ""};
            p.resolve(out);
            return std::string();
        });
    }
    Task<LegacyMove> migrate(const std::string& userName, const std::string& password, const std::string& displayName,
                             const std::vector<int>& symbols) override {
        return script.run<LegacyMove>("migrate", [=, this](Promise<LegacyMove>& p) {
            const auto it = accounts.find(userName + ":" + password);
            if (it == accounts.end()) return std::string("Incorrect Username or password.");
            if (it->second.find("migrated") != std::string::npos) {
                p.resolve(LegacyMove{});
                return std::string();
            }
            it->second += "migrated";
            moves.push_back({userName, displayName, symbols});
            p.resolve(LegacyMove{true, movedCoins});
            return std::string();
        });
    }
};

}  // namespace vt
