// libFuzzer target: a document-write body through the parser, the access rules and the operations.
// Whatever the bytes, nothing may crash and an applied document must still be valid JSON. With the first
// byte odd the rest is a whole body; with it even the rest is the value of one well-formed operation
// (its kind and field chosen by that byte), so nested values reach the operations instead of most
// inputs stopping at the body's first malformed byte.
#include "server/backend/access_rules.h"
#include "server/backend/doc_ops.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace vt::backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const OPS[] = {"set", "inc", "union", "remove"};
    static const char* const FIELDS[] = {"presence", "presence.sessionName", "displayName", "friends",
                                         "symbols",  "coins",                "a.b.c"};
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string text = (data[0] & 1) ? rest
                                           : std::string(R"({"mode":"merge","ops":[{"op":")") + OPS[(data[0] >> 1) & 3] +
                                                 R"(","field":")" + FIELDS[(data[0] >> 3) % 7] + R"(","value":)" + rest +
                                                 "}]}";
    std::string error;
    const auto body = docs::parseJson(text, error);
    if (!body) return 0;
    const auto request = docs::parseWrite(*body, error);
    if (!request) return 0;
    const docs::DocPath path{docs::DocKind::Public, "u1", "users/u1/public/data"};
    for (const auto& op : request->ops) checkWrite(path, "u1", op);
    docs::Json doc{{"presence", {{"isOpen", true}}}, {"friends", {"u2"}}, {"coins", 1}};
    // Twice, so the operations also meet values of their own making.
    for (int64_t now = 0; now < 2; ++now)
        if (!docs::apply(doc, request->ops, now, error)) break;
    const auto back = docs::Json::parse(doc.dump(), nullptr, false);
    if (back.is_discarded()) __builtin_trap();
    (void)docs::publicView(back, "u2");
    return 0;
}
