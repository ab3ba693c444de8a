/*
 * Supplies the backend tests with a server, an HTTP client and small text and polling helpers.
 * Server builds its settings inside a temp dir of its own, opens the backend and starts it on a
 * port the system picks; Client connects to that port, or to one opened by a separate process.
 * Client requests end in postRaw or get, and toAnswer turns the outcome into an Answer, so a
 * failed connection shows up as status 0 and not as an exception. Document reads and writes share
 * one path and differ only in the HTTP method.
 */
#pragma once
// A backend on loopback with a real SQLite file in a temp dir, and a small JSON client over real HTTP.
#include "server/backend/backend.h"

#include <gtest/gtest.h>

#include "temp_dir.h"
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vt::backend::test {

using Json = nlohmann::json;
namespace fs = std::filesystem;

using vt::test::TempDir;

struct Answer {
    int status = 0;  // 0: no answer at all
    Json body;
    // contains() is false for anything but an object, so a missing, null or unparsable body gives
    // an empty code.
    std::string errorCode() const { return body.contains("error") ? body["error"].value("code", "") : ""; }
    std::string errorMessage() const { return body.contains("error") ? body["error"].value("message", "") : ""; }
};

class Client {
public:
    explicit Client(int port) : http_("127.0.0.1", port) {
        http_.set_connection_timeout(10);
        http_.set_read_timeout(30);
    }

    Answer post(const std::string& path, const Json& body, const std::string& token = "") {
        return postRaw(path, body.dump(), token);
    }
    // Takes the body as plain text, so a test can also send something that is not valid JSON.
    Answer postRaw(const std::string& path, const std::string& body, const std::string& token = "") {
        return toAnswer(http_.Post(path.c_str(), headers(token), body, "application/json"));
    }
    Answer get(const std::string& path, const std::string& token = "") {
        return toAnswer(http_.Get(path.c_str(), headers(token)));
    }

    Json anonymous() {
        auto a = post("/v1/auth/anonymous", Json::object());
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one. On failure the caller still gets the body.
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body;
    }
    Answer write(const std::string& docPath, const Json& body, const std::string& token) {
        return post("/v1/docs/" + docPath, body, token);
    }
    Answer update(const std::string& docPath, const Json& ops, const std::string& token) {
        return write(docPath, Json{{"mode", "update"}, {"ops", ops}}, token);
    }
    Answer read(const std::string& docPath, const std::string& token) { return get("/v1/docs/" + docPath, token); }

private:
    static httplib::Headers headers(const std::string& token) {
        httplib::Headers h;
        // An empty token sends no Authorization header at all, which is how requests without
        // sign-in are made.
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        return h;
    }
    static Answer toAnswer(const httplib::Result& r) {
        Answer a;
        if (!r) return a;
        a.status = r->status;
        // With exceptions turned off, text that isn't JSON becomes a discarded value and the
        // status stays available to the test.
        a.body = Json::parse(r->body, nullptr, false);
        return a;
    }
    httplib::Client http_;
};

inline std::string publicDoc(const std::string& uid) { return "users/" + uid + "/public/data"; }
inline std::string privateDoc(const std::string& uid) { return "users/" + uid + "/private/data"; }

inline Settings fastSettings(const fs::path& dir) {
    Settings s;
    s.dbPath = (dir / "backend.db").string();
    s.outboxDir = (dir / "outbox").string();
    // The lowest password hashing cost libsodium accepts, so tests that create or check passwords
    // stay quick.
    s.argonOpsLimit = crypto_pwhash_OPSLIMIT_MIN;
    s.argonMemLimit = crypto_pwhash_MEMLIMIT_MIN;
    s.httpThreads = 8;
    s.lobbyId = "testlobby";
    s.log = [](const std::string&) {};
    return s;
}

// An in-process backend on an ephemeral loopback port.
struct Server {
    // Declared before backend: members are destroyed in reverse order, so the backend goes before
    // the directory that holds its database.
    TempDir dir;
    std::unique_ptr<Backend> backend;
    int port = -1;

    explicit Server(const std::function<void(Settings&)>& tweak = {}) {
        Settings s = fastSettings(dir.path);
        // Runs after the defaults and before the backend opens, so it can override any setting.
        // dbPath() and sql() keep using backend.db in dir, so they fit only when dbPath is left
        // alone.
        if (tweak) tweak(s);
        std::string error;
        backend = Backend::open(s, error);
        if (!backend) throw std::runtime_error("open failed: " + error);
        port = backend->start("127.0.0.1", 0);
        if (port <= 0) throw std::runtime_error("start failed");
    }
    Client client() const { return Client(port); }
    fs::path dbPath() const { return dir.path / "backend.db"; }

    // Direct SQL on the file, for set-ups the API cannot make (an older account without documents).
    void sql(const std::string& statement) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().c_str(), &db), SQLITE_OK);
        // The running backend has the same file open, so a locked database is retried for up to
        // five seconds before the statement fails.
        sqlite3_busy_timeout(db, 5000);
        char* err = nullptr;
        const int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
    }
};

// Shape checks without std::regex (GCC 12 misreports its internals under the sanitizers).
inline bool isShape(const std::string& text, const std::string& shape) {
    // shape: 'd' a digit, 'h' a lowercase hex digit, anything else itself
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // With the shape "dh", "3f" passes, while "3F" fails because uppercase hex is refused.
        if (shape[i] == 'd' ? !(c >= '0' && c <= '9')
                            : shape[i] == 'h' ? !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) : c != shape[i])
            return false;
    }
    return true;
}

inline bool isHex(const std::string& text, size_t digits) { return isShape(text, std::string(digits, 'h')); }

// The first run of exactly `digits` lowercase hex digits in the text; empty when none.
inline std::string findHexRun(const std::string& text, size_t digits) {
    size_t run = 0;
    // Goes one step past the end so that a run reaching the last character is closed too. With
    // digits = 4, "x ab12" closes at i = 6 with run = 4 and returns substr(2, 4), "ab12"; "abcde"
    // is one run of five and gives nothing.
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool hex = i < text.size() && isHex(text.substr(i, 1), 1);
        if (hex) {
            ++run;
        } else {
            if (run == digits) return text.substr(i - run, run);
            run = 0;
        }
    }
    return "";
}

// Polls until the predicate holds or the timeout passes.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last check, so a condition that came true during the final sleep still counts, and a
    // zero timeout still tests once.
    return done();
}

}  // namespace vt::backend::test
