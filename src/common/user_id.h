#pragma once
// The one format a user id may take before it is put into a document address or a request.
#include <string>

namespace vt {

// 1 to 64 characters, each an ASCII letter, digit, '-' or '_' (the same rule the backend applies).
bool isValidUserId(const std::string& uid);

}  // namespace vt
