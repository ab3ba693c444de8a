// libFuzzer target: a document-write body through the parser, the access rules and the operations.
// Whatever the bytes, nothing may crash and an applied document must still be valid JSON.
#include "server/backend/access_rules.h"
#include "server/backend/doc_ops.h"

#include <cstddef>
#include <cstdint>

using namespace vt::backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const docs::Json body = docs::Json::parse(data, data + size, nullptr, false);
    if (body.is_discarded()) return 0;
    std::string error;
    const auto request = docs::parseWrite(body, error);
    if (!request) return 0;
    const docs::DocPath path{docs::DocKind::Public, "u1", "users/u1/public/data"};
    for (const auto& op : request->ops) checkWrite(path, "u1", op);
    docs::Json doc = docs::Json::object();
    if (docs::apply(doc, request->ops, 0, error)) {
        const auto back = docs::Json::parse(doc.dump(), nullptr, false);
        if (back.is_discarded()) __builtin_trap();
        (void)docs::publicView(back, "u2");
    }
    return 0;
}
