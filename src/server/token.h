#pragma once
// Identity tokens: the backend signs them at every sign-in, the relay verifies them with the public key
// alone. A token is base64url(claims JSON) "." base64url(Ed25519 signature of those JSON bytes).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vt::token {

using PublicKey = std::array<unsigned char, 32>;
using SecretKey = std::array<unsigned char, 64>;

struct Claims {
    std::string uid;
    bool anonymous = false;
    int64_t issuedAt = 0;   // seconds since the epoch
    int64_t expiresAt = 0;  // seconds since the epoch
};

struct KeyPair {
    PublicKey publicKey{};
    SecretKey secretKey{};
};

KeyPair generateKeyPair();
std::string issue(const Claims& claims, const SecretKey& key);
// Empty when the token is malformed, the signature does not match or it has expired at `now`.
std::optional<Claims> verify(const std::string& token, const PublicKey& key, int64_t now);

std::string toHex(const unsigned char* bytes, size_t size);
// False when the text is not exactly 2 * size hex digits.
bool fromHex(const std::string& hex, unsigned char* bytes, size_t size);

}  // namespace vt::token
