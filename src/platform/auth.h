#pragma once
// The authentication service as far as the profile record needs it: who is signed in now.
// The backend client implements it; until one is installed nobody is signed in.
#include <memory>
#include <optional>
#include <string>

namespace vt {

struct AuthUser {
    std::string uid;
    std::string email;        // empty for anonymous accounts
    std::string displayName;
};

class AuthService {
public:
    virtual ~AuthService() = default;
    virtual std::optional<AuthUser> currentUser() const = 0;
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

// A settable current user, for tests.
class FakeAuthService : public AuthService {
public:
    std::optional<AuthUser> user;
    std::optional<AuthUser> currentUser() const override { return user; }
};

}  // namespace vt
