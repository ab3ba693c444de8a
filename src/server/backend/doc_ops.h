#pragma once
// Document semantics: path shapes, field paths, typed values and the write operations, all on JSON.
// Values keep their JSON type (int, float, bool, string, array, map); a timestamp is the map {"$ts": ms}
// and {"$serverTime": true} in a written value stands for the server's time of the write.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::backend::docs {

using Json = nlohmann::json;

enum class DocKind { Version, Public, Private };

struct DocPath {
    DocKind kind;
    std::string uid;   // empty for the version document
    std::string text;  // the canonical path, the key in the store
};

// Only the shapes the game uses: "application/version", "users/<uid>/public/data", "users/<uid>/private/data".
std::optional<DocPath> parsePath(const std::string& path);
// User ids are what the server issues: letters, digits, '-' and '_', at most 64 characters.
bool validUid(const std::string& uid);
// At most `maxBytes` and no control characters: the rule for names a player chooses.
bool plainText(const std::string& s, size_t maxBytes);
// A field name: letters, digits and '_', at most 64 characters; no dots, slashes or '$'.
bool validFieldName(const std::string& name);

enum class OpKind { Set, Inc, Union, Remove, Delete };

struct Op {
    OpKind kind;
    std::vector<std::string> field;  // the dotted path split into names
    std::string fieldText;           // as written, for messages and the access rules
    Json value;                      // null for Delete
};

struct WriteRequest {
    bool merge = false;  // true: a missing document is made; false ("update"): a missing one fails
    std::optional<int64_t> ifRevision;
    std::optional<std::string> writeId;
    std::vector<Op> ops;
};

// Parses a request body, refusing input nested deeper than MAX_BODY_DEPTH before any tree is built:
// copying, comparing or printing a tree recurses once per level, and a deep enough one overflows the
// stack of the thread that handles it. Empty with `error` set when the text is too deep or not JSON.
constexpr int MAX_BODY_DEPTH = 32;
std::optional<Json> parseJson(std::string_view text, std::string& error);

// Checks the whole body; on failure `error` says what is wrong and nothing is returned.
std::optional<WriteRequest> parseWrite(const Json& body, std::string& error);
// Checks one value: known types only, well-formed timestamps, valid map keys, bounded depth.
bool checkValue(const Json& value, std::string& error, int depth = 0);

// Applies the ops in order. False (with `error`) when an op cannot apply, e.g. an increment overflows;
// the caller then keeps the document as it was.
bool apply(Json& data, const std::vector<Op>& ops, int64_t nowMs, std::string& error);

// What another player may see of a public profile: display name, selected skin, presence, and whether
// their friends and blocks lists hold the caller (reduced to [caller] or []).
Json publicView(const Json& data, const std::string& caller);

bool isTimestamp(const Json& value);
bool isServerTime(const Json& value);
Json timestamp(int64_t ms);

}  // namespace vt::backend::docs
