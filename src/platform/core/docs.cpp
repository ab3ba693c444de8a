/*
 * Holds the installed document store, reads typed fields out of snapshots and applies lists of
 * field operations to a JSON document. Both reading and writing split dotted field paths the same
 * way, so "a.b" means key b inside object a. The typed getters go through DocumentSnapshot::find
 * and give an empty result for a missing field or a wrong type. Writing works on a copy that
 * replaces the document once the whole list has succeeded.
 */
#include "platform/docs.h"

#include <algorithm>

namespace vt {
namespace {

std::shared_ptr<DocumentStore>& slot() {
    static std::shared_ptr<DocumentStore> store;
    return store;
}

// "a.b" gives a and b, "a..b" gives an empty middle part and an empty path gives one empty part.
// Empty parts are kept so that applyFieldOps can refuse them.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        parts.push_back(path.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

// A timestamp is an object whose single key is $ts with an integer; an extra key makes it an
// ordinary object.
bool isTimestamp(const Json& v) { return v.is_object() && v.size() == 1 && v.contains("$ts") && v["$ts"].is_number_integer(); }

// Replaces server-time markers inside a value with the clock.
Json resolveServerTime(const Json& v, int64_t now) {
    if (v.is_object()) {
        // The marker must be the object's sole key. With now at 5000, {"at": {"$serverTime":
        // true}} becomes {"at": {"$ts": 5000}}; the marker's own value is not looked at.
        if (v.size() == 1 && v.contains("$serverTime")) return Json{{"$ts", now}};
        Json out = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = resolveServerTime(it.value(), now);
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto& e : v) out.push_back(resolveServerTime(e, now));
        return out;
    }
    return v;
}

}  // namespace

DocumentStore* docs() { return slot().get(); }
void installDocs(std::shared_ptr<DocumentStore> store) { slot() = std::move(store); }

// The pointer leads into this snapshot's data, so it is valid as long as that data is neither
// changed nor freed. Arrays cannot be entered by index: a part below a non-object finds nothing.
const Json* DocumentSnapshot::find(const std::string& fieldPath) const {
    const Json* at = &data;
    for (const auto& part : splitPath(fieldPath)) {
        if (!at->is_object()) return nullptr;
        const auto it = at->find(part);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

std::optional<int64_t> DocumentSnapshot::getInt(const std::string& f) const {
    const Json* v = find(f);
    // There is no conversion: a stored 3.0 is a float and gives nothing here, while getFloat
    // accepts both 3 and 3.0.
    if (!v || !v->is_number_integer()) return std::nullopt;
    return v->get<int64_t>();
}

std::optional<double> DocumentSnapshot::getFloat(const std::string& f) const {
    const Json* v = find(f);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::optional<bool> DocumentSnapshot::getBool(const std::string& f) const {
    const Json* v = find(f);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<std::string> DocumentSnapshot::getString(const std::string& f) const {
    const Json* v = find(f);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// One element of another type empties the whole result, so a caller never gets a shortened list.
// An empty array gives an empty vector, which differs from no result.
std::optional<std::vector<int64_t>> DocumentSnapshot::getIntArray(const std::string& f) const {
    const Json* v = find(f);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<int64_t> out;
    for (const auto& e : *v) {
        if (!e.is_number_integer()) return std::nullopt;
        out.push_back(e.get<int64_t>());
    }
    return out;
}

std::optional<std::vector<std::string>> DocumentSnapshot::getStringArray(const std::string& f) const {
    const Json* v = find(f);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& e : *v) {
        if (!e.is_string()) return std::nullopt;
        out.push_back(e.get<std::string>());
    }
    return out;
}

std::optional<int64_t> DocumentSnapshot::getTimestampMs(const std::string& f) const {
    const Json* v = find(f);
    if (!v || !isTimestamp(*v)) return std::nullopt;
    return (*v)["$ts"].get<int64_t>();
}

// Operations run in order, and later ones see what earlier ones wrote. On failure data is left as
// it was and error, when given, says why. Data that is not an object counts as an empty one.
bool applyFieldOps(Json& data, const std::vector<FieldOp>& ops, int64_t now, std::string* error) {
    Json next = data.is_object() ? data : Json::object();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    for (const auto& op : ops) {
        const auto parts = splitPath(op.field);
        for (const auto& p : parts)
            if (p.empty()) return fail("bad field path: " + op.field);
        Json* parent = &next;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            Json& child = (*parent)[parts[i]];
            if (!child.is_object()) {
                if (op.kind == FieldOp::Kind::Delete) goto nextOp;
                // A value in the way of a deeper path is replaced: setting "a.b" to 1 on {"a": 5}
                // gives {"a": {"b": 1}}.
                child = Json::object();
            }
            parent = &child;
        }
        {
            const std::string& leaf = parts.back();
            // All markers of one call get the same now, so fields stamped together hold equal
            // times.
            const Json value = resolveServerTime(op.value, now);
            switch (op.kind) {
                case FieldOp::Kind::Set: (*parent)[leaf] = value; break;
                case FieldOp::Kind::Delete: parent->erase(leaf); break;
                case FieldOp::Kind::Increment: {
                    if (!value.is_number()) return fail("increment needs a number");
                    Json& cur = (*parent)[leaf];
                    // A missing or non-numeric field counts from 0.
                    if (!cur.is_number()) cur = 0;
                    // Two integers add as integers, which keeps getInt able to read the sum; 1
                    // plus 0.5 turns the field into the float 1.5.
                    if (cur.is_number_integer() && value.is_number_integer())
                        cur = cur.get<int64_t>() + value.get<int64_t>();
                    else
                        cur = cur.get<double>() + value.get<double>();
                    break;
                }
                case FieldOp::Kind::Union:
                case FieldOp::Kind::Remove: {
                    if (!value.is_array()) return fail("array operations need an array of values");
                    Json& cur = (*parent)[leaf];
                    if (!cur.is_array()) cur = Json::array();
                    // Union of [1,2] with [2,3] gives [1,2,3], as values already present are
                    // skipped. Remove of [1] from [1,2,1] gives [2], as each equal copy goes.
                    for (const auto& v : value) {
                        if (op.kind == FieldOp::Kind::Union) {
                            if (std::find(cur.begin(), cur.end(), v) == cur.end()) cur.push_back(v);
                        } else {
                            Json kept = Json::array();
                            for (const auto& e : cur)
                                if (e != v) kept.push_back(e);
                            cur = kept;
                        }
                    }
                    break;
                }
            }
        }
    nextOp:;
    }
    data = std::move(next);
    return true;
}

}  // namespace vt
