/*
 * Plays sign-in and account moves in memory, with every asynchronous call going through a
 * FakeScript under its operation name. Each step handed to the script either resolves its promise
 * and returns an empty string, or returns an error message and leaves the promise alone. The
 * sign-in methods share one current user, which later display name and token calls need. The older
 * accounts live in a separate store with its own script.
 */
#pragma once
// Scripted stand-ins for the authentication service and the older accounts' store.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_script.h"
#include "platform/auth.h"

namespace vt {

// A settable current user; the sign-in roads succeed with scripted accounts unless `script` says otherwise.
// Operation names for the script: "anonymous", "signUp", "signIn", "displayName", "reset", "idToken".
class FakeAuthService : public AuthService {
public:
    std::optional<AuthUser> user;
    FakeScript script;
    std::map<std::string, std::string> passwords;  // e-mail -> password of existing e-mail accounts
    // One counter serves both anonymous and signed-up users, so an anonymous sign-in followed by a
    // sign-up gives "anon1" and then "user2".
    int nextUid = 1;
    int signOutCalls = 0;

    // Reads the field directly, past the script, so it shows at once what a sign-in step, signOut
    // or the test itself has set.
    std::optional<AuthUser> currentUser() const override { return user; }

    Task<AuthUser> signInAnonymously() override {
        return script.run<AuthUser>("anonymous", [this](Promise<AuthUser>& p) {
            user = AuthUser{"anon" + std::to_string(nextUid++), "", "", true};
            p.resolve(*user);
            return std::string();
        });
    }
    Task<AuthUser> createUserWithEmail(const std::string& email, const std::string& password) override {
        // The arguments are captured by copy, so the step does not depend on the caller's strings
        // still existing when it runs.
        return script.run<AuthUser>("signUp", [this, email, password](Promise<AuthUser>& p) {
            // Checked before the map is written, so a refused sign-up keeps the existing password
            // and the current user.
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
            // The uid is built from the e-mail and takes no number from nextUid, so repeated
            // sign-ins to one account agree. The display name carries over only if the current
            // user already has this e-mail; after signOut or another user it starts empty.
            user = AuthUser{"user-" + email, email, user && user->email == email ? user->displayName : "", false};
            p.resolve(*user);
            return std::string();
        });
    }
    Task<Done> updateDisplayName(const std::string& name) override {
        return script.run<Done>("displayName", [this, name](Promise<Done>& p) {
            // A name can only be put on a current user; without this check the next line would
            // dereference an empty optional.
            if (!user) return std::string("nobody is signed in");
            user->displayName = name;
            p.resolve({});
            return std::string();
        });
    }
    Task<Done> sendPasswordResetEmail(const std::string& /*email*/) override {
        return script.run<Done>("reset", [](Promise<Done>& p) {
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
    // The key joins both parts, so "ann" with password "pw" is stored under "ann:pw", and a wrong
    // password is simply a key that is not found.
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
            // A failed lookup is not an error here: the task resolves with a default LegacySignIn.
            // This differs from migrate, which answers the same mismatch with an error message.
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
            // The marker in the save text makes a move happen once. A save "abc" becomes
            // "abcmigrated"; a second call finds the marker, resolves with a default LegacyMove
            // and adds nothing to moves.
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
