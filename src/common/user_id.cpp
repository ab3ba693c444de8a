/*
 * Checks an id byte by byte, so a non-ASCII UTF-8 character fails at its first byte and length
 * counts bytes.
 */
#include "common/user_id.h"

namespace vt {

bool isValidUserId(const std::string& uid) {
    if (uid.empty() || uid.size() > 64) return false;
    for (const char c : uid) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_') return false;
    }
    return true;
}

}  // namespace vt
