/*
 * Signs and checks identity tokens with libsodium's Ed25519 signatures, and turns bytes into hex
 * and back. The claims are signed as the exact JSON bytes that the token carries, so verify()
 * checks the signature over the decoded bytes first and parses them only afterwards. Input that
 * does not decode or check out is reported by an empty or false result.
 */
#include "server/token.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace vt::token {
namespace {

constexpr int B64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

// sodium_init returns 1 when the library is already set up, so repeated calls pass.
void ensureSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

std::string toBase64(const unsigned char* bytes, size_t size) {
    // A 64-byte signature needs 87 characters here: 86 of unpadded base64 and the terminating
    // zero.
    std::string out(sodium_base64_encoded_len(size, B64), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, B64);
    out.resize(out.size() - 1);  // the encoder counts its terminating zero
    return out;
}

std::optional<std::vector<unsigned char>> fromBase64(const std::string& text) {
    // Decoding never yields more bytes than there are characters. With no end pointer passed, the
    // decoder fails on leftover characters instead of stopping there.
    std::vector<unsigned char> out(text.size());
    size_t len = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr, B64) != 0)
        return std::nullopt;
    out.resize(len);
    return out;
}

}  // namespace

KeyPair generateKeyPair() {
    ensureSodium();
    KeyPair pair;
    crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
    return pair;
}

std::string issue(const Claims& claims, const SecretKey& key) {
    ensureSodium();
    // A random id makes every token unique: signatures are deterministic, and two sign-ins within one
    // second would otherwise get the same token, which a sign-out of the first would revoke for both.
    unsigned char nonce[12];
    randombytes_buf(nonce, sizeof nonce);
    const std::string body = nlohmann::json{{"uid", claims.uid},
                                            {"anon", claims.anonymous},
                                            {"iat", claims.issuedAt},
                                            {"exp", claims.expiresAt},
                                            {"jti", toHex(nonce, sizeof nonce)}}
                                 .dump();
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(), key.data());
    return toBase64(reinterpret_cast<const unsigned char*>(body.data()), body.size()) + "." +
           toBase64(sig, sizeof sig);
}

std::optional<Claims> verify(const std::string& token, const PublicKey& key, int64_t now) {
    ensureSodium();
    if (token.size() > 4096) return std::nullopt;
    // A second dot would end up in the signature half and fail to decode, as it is outside the
    // alphabet.
    const auto dot = token.find('.');
    if (dot == std::string::npos) return std::nullopt;
    const auto body = fromBase64(token.substr(0, dot));
    const auto sig = fromBase64(token.substr(dot + 1));
    // The verifier reads crypto_sign_BYTES whatever the vector holds, so the length is checked
    // first.
    if (!body || !sig || sig->size() != crypto_sign_BYTES) return std::nullopt;
    if (crypto_sign_verify_detached(sig->data(), body->data(), body->size(), key.data()) != 0) return std::nullopt;

    // With exceptions off, bad JSON gives a discarded value, which is_object() rejects.
    const auto json = nlohmann::json::parse(body->begin(), body->end(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto uid = json.find("uid"), anon = json.find("anon"), iat = json.find("iat"), exp = json.find("exp");
    if (uid == json.end() || !uid->is_string() || uid->get<std::string>().empty()) return std::nullopt;
    if (anon == json.end() || !anon->is_boolean()) return std::nullopt;
    if (iat == json.end() || !iat->is_number_integer() || exp == json.end() || !exp->is_number_integer())
        return std::nullopt;
    Claims claims{uid->get<std::string>(), anon->get<bool>(), iat->get<int64_t>(), exp->get<int64_t>()};
    // The expiry second itself is too late: exp 1000 passes at 999 and fails at 1000.
    if (claims.expiresAt <= now) return std::nullopt;
    return claims;
}

std::string toHex(const unsigned char* bytes, size_t size) {
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

bool fromHex(const std::string& hex, unsigned char* bytes, size_t size) {
    if (hex.size() != size * 2) return false;
    size_t len = 0;
    return sodium_hex2bin(bytes, size, hex.data(), hex.size(), nullptr, &len, nullptr) == 0 && len == size;
}

}  // namespace vt::token
