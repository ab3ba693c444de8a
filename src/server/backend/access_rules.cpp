/*
 * Decides which writes a player may make to the stored documents. checkWrite judges one operation
 * by document, caller, field, kind and value type, while checkResult judges the document as the
 * operations leave it. An empty RuleDecision means allowed; a refusal carries an HTTP status and a
 * message. Fields are allowed by name, so a new one is refused until it gets a branch here.
 */
#include "server/backend/access_rules.h"

#include <algorithm>
#include <set>

namespace vt::backend {
namespace {

using docs::Json;
using docs::OpKind;

// Counted in bytes, not characters: 128 bytes hold only 32 four-byte UTF-8 characters.
constexpr size_t MAX_NAME_BYTES = 128;
constexpr size_t MAX_LIST = 10000;

// 403 means that this field or kind of operation is not open to the caller; badType's 400 means
// that the value is at fault.
RuleDecision refuse(const docs::Op& op, const std::string& why) {
    return {403, "not allowed: " + why + " (" + op.fieldText + ")"};
}

RuleDecision badType(const docs::Op& op, const std::string& want) {
    return {400, "wrong type for " + op.fieldText + ": " + want + " expected"};
}

// An empty list passes, and so do duplicates. A number written as 3.0 parses as a float and fails.
bool isIntList(const Json& v) {
    if (!v.is_array() || v.size() > MAX_LIST) return false;
    for (const auto& e : v)
        if (!e.is_number_integer()) return false;
    return true;
}

// is_string must come first, since get<std::string> throws on any other type.
bool isIdList(const Json& v) {
    if (!v.is_array() || v.size() > MAX_LIST) return false;
    for (const auto& e : v)
        if (!e.is_string() || !docs::validUid(e.get<std::string>())) return false;
    return true;
}

bool isStringList(const Json& v) {
    if (!v.is_array() || v.size() > MAX_LIST) return false;
    for (const auto& e : v)
        if (!e.is_string() || e.get<std::string>().empty() || e.get<std::string>().size() > MAX_NAME_BYTES) return false;
    return true;
}

bool isTime(const Json& v) { return docs::isTimestamp(v) || docs::isServerTime(v); }

// The presence entries and their types; an entry is checked alone ("presence.isOpen") or in the whole map.
bool presenceEntryOk(const std::string& key, const Json& v) {
    if (key == "sessionName") return v.is_string() && v.get<std::string>().size() <= MAX_NAME_BYTES;
    if (key == "vorlMode") return v.is_number_integer();
    if (key == "isOpen") return v.is_boolean();
    if (key == "timestamp") return isTime(v);
    return false;
}

// Needs a field path of at least one part; "presence.isOpen" arrives as two.
RuleDecision ownPublic(const docs::Op& op) {
    const std::string& top = op.field.front();
    const bool nested = op.field.size() > 1;
    if (top == "presence") {
        if (op.field.size() > 2) return refuse(op, "presence holds no nested maps");
        // Deletes pass before entry names are checked, so any single entry or the whole map can be
        // removed.
        if (op.kind == OpKind::Delete) return {};
        if (op.kind != OpKind::Set) return refuse(op, "presence is set or deleted");
        if (nested) {
            static const std::set<std::string> keys{"sessionName", "vorlMode", "isOpen", "timestamp"};
            if (!keys.count(op.field[1])) return refuse(op, "unknown presence entry");
            return presenceEntryOk(op.field[1], op.value) ? RuleDecision{} : badType(op, "a presence value");
        }
        // A timestamp can itself be a JSON object, so it is ruled out by name. The map may be
        // empty or partial; an unknown key gives 400 here but 403 when written alone.
        if (!op.value.is_object() || docs::isTimestamp(op.value)) return badType(op, "a map");
        for (const auto& [key, v] : op.value.items())
            if (!presenceEntryOk(key, v)) return badType(op, "a presence map");
        return {};
    }
    // Past this point the path has one part, so the branches compare only top.
    if (nested) return refuse(op, "only presence has entries");
    if (top == "displayName") {
        if (op.kind != OpKind::Set) return refuse(op, "the display name is set");
        // The display-name route's rule, less its refusal of "" (what a new profile holds).
        return op.value.is_string() && docs::plainText(op.value.get<std::string>(), MAX_NAME_BYTES)
                   ? RuleDecision{}
                   : badType(op, "a string of at most 128 bytes without control characters");
    }
    // Negative numbers pass here, as spending is an increment below zero; checkResult guards the
    // balance.
    if (top == "coins") {
        if (op.kind != OpKind::Set && op.kind != OpKind::Inc) return refuse(op, "coins are set or incremented");
        return op.value.is_number_integer() ? RuleDecision{} : badType(op, "a whole number");
    }
    if (top == "curSkin" || top == "totalScore") {
        if (op.kind != OpKind::Set) return refuse(op, "this field is set");
        return op.value.is_number_integer() ? RuleDecision{} : badType(op, "a whole number");
    }
    if (top == "symbols" || top == "skins") {
        if (op.kind != OpKind::Set) return refuse(op, "this list is set as a whole");
        return isIntList(op.value) ? RuleDecision{} : badType(op, "a list of whole numbers");
    }
    // Set is refused, so a client can add or take out ids but not replace the list.
    if (top == "friends" || top == "blocks") {
        if (op.kind != OpKind::Union && op.kind != OpKind::Remove) return refuse(op, "lists of players take union or remove");
        return isIdList(op.value) ? RuleDecision{} : badType(op, "a list of user ids");
    }
    if (top == "memberSince" || top == "migrated") return refuse(op, "written by the server only");
    return refuse(op, "unknown field");
}

RuleDecision ownPrivate(const docs::Op& op) {
    // A nested path such as "uuids.x" fails the size test and ends as an unknown field.
    if (op.field.size() == 1 && op.field.front() == "uuids") {
        if (op.kind != OpKind::Union) return refuse(op, "device ids are only added");
        return isStringList(op.value) ? RuleDecision{} : badType(op, "a list of device ids");
    }
    if (op.field.front() == "bannedUntil") return refuse(op, "written by the server only");
    return refuse(op, "unknown field");
}

}  // namespace

RuleDecision checkWrite(const docs::DocPath& path, const std::string& caller, const docs::Op& op) {
    if (path.kind == docs::DocKind::Version) return refuse(op, "the version document is set by the operator");
    // Tested before ownership, so even a caller named "guest" cannot write its own document.
    if (path.uid == "guest") return refuse(op, "nothing is written for the guest");
    if (path.uid != caller) return refuse(op, "another player's document");
    // The caller owns the document by now. Every kind other than Public and Version falls under
    // the private rules.
    return path.kind == docs::DocKind::Public ? ownPublic(op) : ownPrivate(op);
}

RuleDecision checkResult(const docs::DocPath& path, const std::vector<docs::Op>& ops, const Json& after) {
    if (path.kind != docs::DocKind::Public) return {};
    // Only writes that touch coins are held to the balance. With 30 coins, an increment of -50
    // leaves -20 and gives 409, while a write to other fields passes whatever the balance is.
    const bool touchesCoins = std::any_of(ops.begin(), ops.end(), [](const docs::Op& op) { return op.fieldText == "coins"; });
    const auto coins = after.find("coins");
    if (touchesCoins && coins != after.end() && coins->is_number_integer() && coins->get<int64_t>() < 0)
        return {409, "not enough coins: the balance would fall below 0"};
    return {};
}

}  // namespace vt::backend
