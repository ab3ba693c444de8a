// Moderation: the device-ban lookup, and the append-only bans and reports.
#include "server/backend/service.h"

namespace vt::backend {

namespace {

// Takes 1 to 128 bytes of ASCII letters, digits and "-_.:"; spaces, slashes and bytes of non-ASCII
// text are refused. The lookup and the ban share this check, so an id that can be banned can also
// be looked up.
bool validDeviceId(const std::string& id) {
    if (id.empty() || id.size() > 128) return false;
    for (unsigned char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.' || c == ':';
        if (!ok) return false;
    }
    return true;
}

// Gives bans and reports the same limits for the suspect. The first failing check fills `err`, and
// the outputs may be half filled by then, so callers return at once on false.
bool takeSuspect(const Json& body, std::string& susId, std::string& susName, Reply& err) {
    if (!takeString(body, "susId", susId, err) || !takeString(body, "susName", susName, err)) return false;
    if (!plainText(susId, 64) || !plainText(susName, MAX_NAME_BYTES)) {
        err = badRequest("susId or susName too long or holding control characters");
        return false;
    }
    return true;
}

}  // namespace

Reply Backend::Impl::banLookup(const httplib::Request& req, const std::string& deviceId) {
    if (!validDeviceId(deviceId)) return badRequest("bad device id");
    return authedRead(req, [&](Db& db, const Caller&) {
        auto stmt = db.prepare("SELECT 1 FROM device_bans WHERE device_id = ? LIMIT 1");
        stmt.bind(1, deviceId);
        // step() is true when a row was found, so it is the answer itself. A device without a ban
        // gets a 200 with false, not a 404.
        return Reply{200, Json{{"banned", stmt.step()}}};
    });
}

Reply Backend::Impl::addBan(const httplib::Request& req) {
    Reply err;
    const auto body = parseBody(req, {"deviceId", "susId", "susName"}, err);
    std::string deviceId, susId, susName;
    // The order matters: `body` may be read only after the test that it is there, and the first
    // step that fails leaves its reply in `err`. All input is checked before the token, so a bad
    // body gets its 400 even from a caller who is not signed in.
    if (!body || !takeString(*body, "deviceId", deviceId, err) || !takeSuspect(*body, susId, susName, err)) return err;
    if (!validDeviceId(deviceId)) return badRequest("bad device id");
    return authedWrite(req, [&](Db& db, const Caller& caller) {
        // Append-only: the reporter and the time come from the server.
        db.prepare("INSERT INTO device_bans(device_id, sus_id, sus_name, reporter, created_at) VALUES(?, ?, ?, ?, ?)")
            .bind(1, deviceId)
            .bind(2, susId)
            .bind(3, susName)
            .bind(4, caller.uid)
            .bind(5, nowMillis())
            .run();
        return Reply{200, Json{{"ok", true}}};
    });
}

Reply Backend::Impl::addReport(const httplib::Request& req) {
    Reply err;
    const auto body = parseBody(req, {"susId", "susName", "windspeed", "movespeed", "isRobot"}, err);
    std::string susId, susName;
    if (!body || !takeSuspect(*body, susId, susName, err)) return err;
    // Integers and fractions both pass and are stored as doubles. The later get<double>() would
    // throw on a string or null, so the types must be settled before the transaction starts.
    for (const char* key : {"windspeed", "movespeed"})
        if (!body->contains(key) || !(*body)[key].is_number()) return badRequest(std::string(key) + " must be a number");
    if (!body->contains("isRobot") || !(*body)["isRobot"].is_boolean()) return badRequest("isRobot must be a bool");
    // A report with the name "Rook" gets the key "Rook" and no mismatch mark; one with an empty
    // name gets a random key and the mark, in the row as 1 and in the answer as true.
    const bool mismatch = susName.empty();
    // The key is a bound value derived here; a generated one stands in for an empty name.
    const std::string reportId = mismatch ? randomHex(16) : susName;
    // Reports about the same name share their report key, so each gets an id of its own to tell it
    // apart.
    const std::string entryId = randomHex(16);
    return authedWrite(req, [&](Db& db, const Caller& caller) {
        db.prepare(
              "INSERT INTO reports(report_key, entry_id, reporter, sus_id, sus_name, windspeed, movespeed, "
              "data_mismatch, is_robot, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .bind(1, reportId)
            .bind(2, entryId)
            .bind(3, caller.uid)
            .bind(4, susId)
            .bind(5, susName)
            .bind(6, (*body)["windspeed"].get<double>())
            .bind(7, (*body)["movespeed"].get<double>())
            .bind(8, mismatch ? 1 : 0)
            .bind(9, (*body)["isRobot"].get<bool>() ? 1 : 0)
            .bind(10, nowMillis())
            .run();
        return Reply{200, Json{{"reportId", reportId}, {"id", entryId}, {"dataMisMatch", mismatch}}};
    });
}

}  // namespace vt::backend
