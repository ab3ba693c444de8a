/*
 * Turns a JSON object into a Settings, one key at a time, and reports the first problem as text in
 * `error`. Each value goes through a helper that checks its JSON type against the C++ type of the
 * field it fills; the mail settings form a nested object with a walk of their own. All of it works
 * on a copy, which replaces the caller's settings only when every key has passed.
 */
#include "server/backend/backend.h"

#include <fstream>

namespace vt::backend {
namespace {

using Json = nlohmann::json;

// The type of `out` decides which JSON type is accepted. Integers must be whole and not negative:
// 30 passes, while -1, 2.5 and "30" all end in the wrong-type error. On failure `out` keeps its
// old value.
template <class T>
bool take(const Json& v, T& out, const std::string& key, std::string& error) {
    bool ok = false;
    // bool has to be tested before the integral case, because std::is_integral_v<bool> is true: in
    // the other order a bool field would accept 1 and refuse true.
    if constexpr (std::is_same_v<T, bool>) ok = v.is_boolean();
    else if constexpr (std::is_same_v<T, std::string>) ok = v.is_string();
    else if constexpr (std::is_integral_v<T>) ok = v.is_number_integer() && v.get<int64_t>() >= 0;
    if (!ok) {
        error = "config key \"" + key + "\" has the wrong type";
        return false;
    }
    out = v.get<T>();
    return true;
}

// Writes straight into `smtp`, so keys ahead of a bad one have already been stored when it returns
// false. That does no harm here, as the caller passes part of a copy it then drops.
bool applySmtp(const Json& config, SmtpSettings& smtp, std::string& error) {
    if (!config.is_object()) {
        error = "config key \"smtp\" must be a map";
        return false;
    }
    for (const auto& [key, v] : config.items()) {
        const std::string name = "smtp." + key;
        bool ok = true;
        if (key == "host") ok = take(v, smtp.host, name, error);
        else if (key == "port") ok = take(v, smtp.port, name, error);
        else if (key == "user") ok = take(v, smtp.user, name, error);
        else if (key == "passwordFile") ok = take(v, smtp.passwordFile, name, error);
        else if (key == "from") ok = take(v, smtp.from, name, error);
        else if (key == "tls") {
            ok = take(v, smtp.tls, name, error);
            // The value is already stored when it is checked. Testing `ok` first keeps the
            // wrong-type message from being overwritten by this one.
            if (ok && smtp.tls != "starttls" && smtp.tls != "implicit" && smtp.tls != "none") {
                error = "smtp.tls must be \"starttls\", \"implicit\" or \"none\"";
                ok = false;
            }
        } else if (key == "timeoutSeconds") ok = take(v, smtp.timeoutSeconds, name, error);
        else {
            error = "unknown config key \"" + name + "\"";
            ok = false;
        }
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// Merges rather than replaces: a key that is absent keeps its current value, so {} succeeds and
// changes nothing. The same holds one level down, where {"smtp": {"port": 25}} sets the port and
// leaves the host alone.
bool applySettingsJson(const Json& config, Settings& settings, std::string& error) {
    if (!config.is_object()) {
        error = "the config must be a JSON object";
        return false;
    }
    Settings s = settings;
    for (const auto& [key, v] : config.items()) {
        bool ok = true;
        if (key == "dbPath") ok = take(v, s.dbPath, key, error);
        else if (key == "outboxDir") ok = take(v, s.outboxDir, key, error);
        else if (key == "resetLinkBase") ok = take(v, s.resetLinkBase, key, error);
        else if (key == "smtp") ok = applySmtp(v, s.smtp, error);
        else if (key == "argonOpsLimit") ok = take(v, s.argonOpsLimit, key, error);
        else if (key == "argonMemLimit") ok = take(v, s.argonMemLimit, key, error);
        else if (key == "idTokenSeconds") ok = take(v, s.idTokenSeconds, key, error);
        else if (key == "refreshTokenSeconds") ok = take(v, s.refreshTokenSeconds, key, error);
        else if (key == "resetTokenSeconds") ok = take(v, s.resetTokenSeconds, key, error);
        else if (key == "signInAttempts") ok = take(v, s.signInAttempts, key, error);
        else if (key == "signInAttemptsPerClient") ok = take(v, s.signInAttemptsPerClient, key, error);
        else if (key == "resetRequestsPerClient") ok = take(v, s.resetRequestsPerClient, key, error);
        else if (key == "signInWindowSeconds") ok = take(v, s.signInWindowSeconds, key, error);
        else if (key == "resetRequests") ok = take(v, s.resetRequests, key, error);
        else if (key == "resetWindowSeconds") ok = take(v, s.resetWindowSeconds, key, error);
        else if (key == "lobbyId") ok = take(v, s.lobbyId, key, error);
        else if (key == "synchronousFull") ok = take(v, s.synchronousFull, key, error);
        else if (key == "httpThreads") ok = take(v, s.httpThreads, key, error);
        else if (key == "keepAliveSeconds") ok = take(v, s.keepAliveSeconds, key, error);
        else if (key == "queuedConnections") ok = take(v, s.queuedConnections, key, error);
        else if (key == "connectionsPerClient") ok = take(v, s.connectionsPerClient, key, error);
        else if (key == "requestHeadMillis") ok = take(v, s.requestHeadMillis, key, error);
        else if (key == "requestBodyMillis") ok = take(v, s.requestBodyMillis, key, error);
        else if (key == "passwordHashMemoryBytes") ok = take(v, s.passwordHashMemoryBytes, key, error);
        else if (key == "passwordHashWaitMillis") ok = take(v, s.passwordHashWaitMillis, key, error);
        else if (key == "seedVersionNumbers") {
            // The array test cannot be left to the loop below: iterating a plain JSON string
            // yields the string itself once, which would pass the element check. An empty list is
            // accepted and clears the field.
            if (!v.is_array()) ok = false;
            for (const auto& e : v) ok = ok && e.is_string();
            if (ok) s.seedVersionNumbers = v.get<std::vector<std::string>>();
            else error = "config key \"seedVersionNumbers\" must be a list of strings";
        } else if (key == "signingKeyFile") {
            // The config names a file, and what gets stored is its content, not its path.
            std::string file;
            ok = take(v, file, key, error);
            if (ok) {
                std::ifstream in(file);
                // Only the first line is read, without its newline. A missing or empty file fails
                // here; whether the text is valid hex is not checked at this point.
                if (!in || !std::getline(in, s.signingKeyHex)) {
                    error = "cannot read the signing key file " + file;
                    ok = false;
                }
            }
        } else {
            // Unknown keys are errors so that a misspelling such as "dbpath" is reported instead
            // of leaving the default silently in force.
            error = "unknown config key \"" + key + "\"";
            ok = false;
        }
        if (!ok) return false;
    }
    settings = std::move(s);
    return true;
}

}  // namespace vt::backend
