/*
 * Turns untrusted request text into checked write operations, applies them to JSON documents held
 * in memory, and cuts a document down to what another user may see. A write passes through
 * parseJson, then parseWrite, which checks field paths and values, and then apply, which changes
 * the document in place. apply repeats none of parseWrite's checks, so its ops must have come
 * through them. The functions keep no state between calls; failures come back as false or an empty
 * optional, with a message in `error` where there is such a parameter.
 */
#include "server/backend/doc_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vt::backend::docs {
namespace {

// Limits the nesting of a single op's value; the body as a whole is held to MAX_BODY_DEPTH before
// it is parsed.
constexpr int MAX_DEPTH = 16;
// The error texts in parseWrite spell out this 64 and the one below, so they must change along
// with the constants.
constexpr size_t MAX_OPS = 64;
constexpr size_t MAX_WRITE_ID = 64;

// Compares against ASCII ranges, so the result doesn't depend on the locale, and bytes of
// multi-byte characters are refused. An empty string fails too.
bool nameChars(const std::string& s, size_t maxLen, bool allowDash) {
    if (s.empty() || s.size() > maxLen) return false;
    for (unsigned char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        (allowDash && c == '-');
        if (!ok) return false;
    }
    return true;
}

// Splits a dotted path into its names: "stats.wins" gives {"stats", "wins"}. Empty parts fail
// validFieldName, so "", "a..b" and "a." are all refused, and a returned path has 1 to 8 names.
// parentOf and apply rely on there being at least one.
std::optional<std::vector<std::string>> splitField(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!validFieldName(part)) return std::nullopt;
        parts.push_back(std::move(part));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (parts.size() > 8) return std::nullopt;
    return parts;
}

// Replaces every {"$serverTime": true} inside the value with the time of the write.
void stampServerTime(Json& value, int64_t nowMs) {
    if (isServerTime(value)) {
        value = timestamp(nowMs);
    } else if (value.is_object()) {
        for (auto& [key, child] : value.items()) stampServerTime(child, nowMs);
    } else if (value.is_array()) {
        for (auto& child : value) stampServerTime(child, nowMs);
    }
}

// The parent map of the field, made on the way where missing (a non-map in the way is replaced).
Json& parentOf(Json& data, const std::vector<std::string>& field) {
    Json* node = &data;
    for (size_t i = 0; i + 1 < field.size(); ++i) {
        Json& child = (*node)[field[i]];
        // A timestamp is stored as a map but counts as a single value. Writing "a.b" over {"a":
        // {"$ts": 5}} therefore starts from an empty map instead of adding "b" beside "$ts", which
        // would stop it being recognised as a timestamp.
        if (!child.is_object() || isTimestamp(child)) child = Json::object();
        node = &child;
    }
    return *node;
}

// Unlike parentOf, this changes nothing on the way: a missing name, a non-map or a timestamp in
// the path gives nullptr. The pointer leads into `data` and lasts only until that part of the tree
// is changed.
Json* find(Json& data, const std::vector<std::string>& field) {
    Json* node = &data;
    for (const auto& name : field) {
        if (!node->is_object() || isTimestamp(*node)) return nullptr;
        auto it = node->find(name);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node;
}

// Counts brackets outside strings; the text need not be valid JSON (the parser judges that afterwards).
bool withinDepth(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so \" doesn't end the string, while in
            // \\" the second backslash is used up and the quote does end it.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

// The depth is judged on the raw text, before any tree is built from it.
std::optional<Json> parseJson(std::string_view text, std::string& error) {
    if (!withinDepth(text, MAX_BODY_DEPTH)) {
        error = "body nested too deeply";
        return std::nullopt;
    }
    // With exceptions switched off, a syntax error comes back as a discarded value, which is
    // tested next.
    Json body = Json::parse(text, nullptr, false);
    if (body.is_discarded()) {
        error = "malformed JSON";
        return std::nullopt;
    }
    return body;
}

// The map must hold "$ts" and nothing else. is_number_integer also accepts the unsigned type that
// the parser gives to non-negative numbers.
bool isTimestamp(const Json& value) {
    return value.is_object() && value.size() == 1 && value.contains("$ts") && value["$ts"].is_number_integer();
}

bool isServerTime(const Json& value) {
    return value.is_object() && value.size() == 1 && value.contains("$serverTime") &&
           value["$serverTime"].is_boolean() && value["$serverTime"].get<bool>();
}

Json timestamp(int64_t ms) { return Json{{"$ts", ms}}; }

// Neither '/' nor '.' passes, so an id always stays a single segment of a document path.
bool validUid(const std::string& uid) { return nameChars(uid, 64, true); }

// A dot is refused because splitField uses it as the separator, and '$' because it marks the "$ts"
// and "$serverTime" maps.
bool validFieldName(const std::string& name) { return nameChars(name, 64, false); }

// The limit is in bytes, not characters, and an empty string passes. The loop needs unsigned char:
// where char is signed, UTF-8 bytes from 0x80 up would be negative and fail as control characters.
bool plainText(const std::string& s, size_t maxBytes) {
    if (s.size() > maxBytes) return false;
    for (const unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

std::optional<DocPath> parsePath(const std::string& path) {
    if (path == "application/version") return DocPath{DocKind::Version, "", path};
    // users/<uid>/<public|private>/data
    const std::string prefix = "users/";
    if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    // The uid ends at the first slash after the prefix: in "users/ab/public/data" that is index 8,
    // giving "ab" and the rest "/public/data". The rest must match exactly, so extra segments or a
    // trailing slash are refused.
    const size_t slash = path.find('/', prefix.size());
    if (slash == std::string::npos) return std::nullopt;
    const std::string uid = path.substr(prefix.size(), slash - prefix.size());
    if (!validUid(uid)) return std::nullopt;
    const std::string rest = path.substr(slash);
    if (rest == "/public/data") return DocPath{DocKind::Public, uid, path};
    if (rest == "/private/data") return DocPath{DocKind::Private, uid, path};
    return std::nullopt;
}

bool checkValue(const Json& value, std::string& error, int depth) {
    if (depth > MAX_DEPTH) {
        error = "value nested too deeply";
        return false;
    }
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::boolean:
        case Json::value_t::number_integer:
        case Json::value_t::number_float:
        case Json::value_t::string:
            return true;
        case Json::value_t::number_unsigned:
            // The parser stores non-negative integers as unsigned, but apply adds them as int64_t.
            // 9223372036854775807 passes; one more is refused here, as it would turn negative in
            // that conversion.
            if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
                error = "integer out of range";
                return false;
            }
            return true;
        case Json::value_t::array:
            for (const auto& child : value)
                if (!checkValue(child, error, depth + 1)) return false;
            return true;
        case Json::value_t::object:
            // Must come before the key check, which would refuse the '$' in these maps.
            // {"$serverTime": false} is not a marker and so fails there as a bad key.
            if (isTimestamp(value) || isServerTime(value)) return true;
            for (const auto& [key, child] : value.items()) {
                if (!validFieldName(key)) {
                    error = "bad map key \"" + key + "\"";
                    return false;
                }
                if (!checkValue(child, error, depth + 1)) return false;
            }
            return true;
        default:
            error = "unsupported value type";
            return false;
    }
}

// Unknown keys are errors at both levels. "mode" and "ops" are required, "ifRevision" and
// "writeId" optional. The body's keys may come in any order, so the required ones are checked
// after the loop.
std::optional<WriteRequest> parseWrite(const Json& body, std::string& error) {
    if (!body.is_object()) {
        error = "body must be a JSON object";
        return std::nullopt;
    }
    WriteRequest request;
    bool haveMode = false;
    for (const auto& [key, value] : body.items()) {
        if (key == "mode") {
            if (!value.is_string() || (value != "update" && value != "merge")) {
                error = "mode must be \"update\" or \"merge\"";
                return std::nullopt;
            }
            request.merge = value == "merge";
            haveMode = true;
        } else if (key == "ifRevision") {
            // An unsigned number above the int64_t range converts to a negative one, so the second
            // test refuses it as well.
            if (!value.is_number_integer() || value.get<int64_t>() < 0) {
                error = "ifRevision must be a whole number of 0 or more";
                return std::nullopt;
            }
            request.ifRevision = value.get<int64_t>();
        } else if (key == "writeId") {
            if (!value.is_string() || !nameChars(value.get<std::string>(), MAX_WRITE_ID, true)) {
                error = "writeId must be 1 to 64 letters, digits, '-' or '_'";
                return std::nullopt;
            }
            request.writeId = value.get<std::string>();
        } else if (key == "ops") {
            if (!value.is_array() || value.empty() || value.size() > MAX_OPS) {
                error = "ops must be a list of 1 to 64 operations";
                return std::nullopt;
            }
            for (const auto& item : value) {
                if (!item.is_object()) {
                    error = "each op must be an object";
                    return std::nullopt;
                }
                for (const auto& [opKey, opValue] : item.items()) {
                    if (opKey != "op" && opKey != "field" && opKey != "value") {
                        error = "unknown op key \"" + opKey + "\"";
                        return std::nullopt;
                    }
                }
                if (!item.contains("op") || !item["op"].is_string()) {
                    error = "op must be a string";
                    return std::nullopt;
                }
                const std::string name = item["op"];
                Op op{};
                if (name == "set") op.kind = OpKind::Set;
                else if (name == "inc") op.kind = OpKind::Inc;
                else if (name == "union") op.kind = OpKind::Union;
                else if (name == "remove") op.kind = OpKind::Remove;
                else if (name == "delete") op.kind = OpKind::Delete;
                else {
                    error = "unknown op \"" + name + "\"";
                    return std::nullopt;
                }
                if (!item.contains("field") || !item["field"].is_string()) {
                    error = "field must be a string";
                    return std::nullopt;
                }
                op.fieldText = item["field"];
                auto field = splitField(op.fieldText);
                if (!field) {
                    error = "bad field path \"" + op.fieldText + "\"";
                    return std::nullopt;
                }
                op.field = std::move(*field);
                const bool hasValue = item.contains("value");
                if (op.kind == OpKind::Delete) {
                    if (hasValue) {
                        error = "delete takes no value";
                        return std::nullopt;
                    }
                } else {
                    if (!hasValue) {
                        error = name + " needs a value";
                        return std::nullopt;
                    }
                    // Checked before the copy: copying recurses as deep as the value goes.
                    if (!checkValue(item["value"], error)) return std::nullopt;
                    op.value = item["value"];
                    if (op.kind == OpKind::Inc && !op.value.is_number()) {
                        error = "inc needs a number";
                        return std::nullopt;
                    }
                    if ((op.kind == OpKind::Union || op.kind == OpKind::Remove) && !op.value.is_array()) {
                        error = name + " needs a list of elements";
                        return std::nullopt;
                    }
                }
                request.ops.push_back(std::move(op));
            }
        } else {
            error = "unknown key \"" + key + "\"";
            return std::nullopt;
        }
    }
    if (!haveMode) {
        error = "mode is missing";
        return std::nullopt;
    }
    // Reached only when "ops" is absent, since an empty list was refused above.
    if (request.ops.empty()) {
        error = "ops are missing";
        return std::nullopt;
    }
    return request;
}

// Ops run in order, each seeing the results of those before it. When an increment overflows, the
// earlier ops have already changed `data`, so after false the caller must discard it.
bool apply(Json& data, const std::vector<Op>& ops, int64_t nowMs, std::string& error) {
    if (!data.is_object()) data = Json::object();
    for (const auto& op : ops) {
        // A copy, because the ops are const and stamping rewrites the value. Every marker in one
        // call gets the same `nowMs`.
        Json value = op.value;
        stampServerTime(value, nowMs);
        const std::string& leaf = op.field.back();
        switch (op.kind) {
            case OpKind::Set:
                parentOf(data, op.field)[leaf] = std::move(value);
                break;
            case OpKind::Delete: {
                // Uses find rather than parentOf, so deleting "a.b" where "a" is missing doesn't
                // leave an empty "a" behind.
                Json* parent = op.field.size() == 1 ? &data : find(data, {op.field.begin(), op.field.end() - 1});
                if (parent && parent->is_object() && !isTimestamp(*parent)) parent->erase(leaf);
                break;
            }
            case OpKind::Inc: {
                Json& target = parentOf(data, op.field)[leaf];
                // A missing field was just created as null by the lookup, so it takes the
                // increment as its first value; a string or map is replaced in the same way.
                if (!target.is_number()) {
                    target = std::move(value);
                } else if (target.is_number_float() || value.is_number_float()) {
                    const double sum = target.get<double>() + value.get<double>();
                    // JSON has no infinity, and the library would write one out as null.
                    if (!std::isfinite(sum)) {
                        error = "increment of " + op.fieldText + " overflows";
                        return false;
                    }
                    target = sum;
                } else {
                    int64_t sum = 0;
                    if (__builtin_add_overflow(target.get<int64_t>(), value.get<int64_t>(), &sum)) {
                        error = "increment of " + op.fieldText + " overflows";
                        return false;
                    }
                    target = sum;
                }
                break;
            }
            case OpKind::Union: {
                Json& target = parentOf(data, op.field)[leaf];
                if (!target.is_array()) target = Json::array();
                // The search covers elements added in this same loop, so duplicates within the op
                // collapse too: [1] with [2, 2, 1] becomes [1, 2]. Duplicates already stored are
                // kept.
                for (auto& element : value)
                    if (std::find(target.begin(), target.end(), element) == target.end()) target.push_back(element);
                break;
            }
            case OpKind::Remove: {
                Json& target = parentOf(data, op.field)[leaf];
                if (!target.is_array()) {
                    target = Json::array();
                    break;
                }
                // Drops every match and keeps the order of the others: [1, 2, 1] without [1]
                // leaves [2].
                Json kept = Json::array();
                for (auto& element : target)
                    if (std::find(value.begin(), value.end(), element) == value.end()) kept.push_back(element);
                target = std::move(kept);
                break;
            }
        }
    }
    return true;
}

// Fields outside these two lists are left out of the view. The first three appear only when
// present, while "friends" and "blocks" always do.
Json publicView(const Json& data, const std::string& caller) {
    Json view = Json::object();
    for (const char* key : {"displayName", "curSkin", "presence"})
        if (data.contains(key)) view[key] = data[key];
    for (const char* key : {"friends", "blocks"}) {
        // The caller learns only whether they are on the list themselves: for ["a", "b"], caller
        // "b" gets ["b"] and caller "c" gets [], the same as for a missing list.
        const bool holds = data.contains(key) && data[key].is_array() &&
                           std::find(data[key].begin(), data[key].end(), Json(caller)) != data[key].end();
        view[key] = holds ? Json::array({caller}) : Json::array();
    }
    return view;
}

}  // namespace vt::backend::docs
