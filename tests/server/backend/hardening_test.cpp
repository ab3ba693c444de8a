// What one request, a few sockets or one player must not do to the server: deep bodies, greedy or slow
// connections, oversized chunked bodies, reused refresh tokens, password hashes beyond the memory budget.
#include "server/backend/revocation.h"
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

using namespace vt::backend::test;
using Clock = std::chrono::steady_clock;

namespace {

// The brackets are balanced, so the text is well-formed JSON and a refusal cannot be put down to
// broken syntax: deepArray(3) gives [[[]]].
std::string deepArray(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }
// Nests through object values instead, with 1 at the centre: deepObject(2) gives {"a":{"a":1}}. A
// parser may handle arrays and objects on separate paths, so the tests use both.
std::string deepObject(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += R"({"a":)";
    return s + "1" + std::string(depth, '}');
}

// A plain TCP connection from a chosen loopback address, for what an HTTP client library will not send.
class RawSocket {
public:
    // Binds before connecting, because that is what fixes the source address the server sees and
    // counts by. The local port stays 0, so the kernel picks a free one and several sockets can
    // share one address.
    RawSocket(const char* from, int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        // True once the kernel has finished the handshake, which can happen before the server
        // accepts the connection. Tests that need the server to have counted a socket therefore
        // retry with waitFor instead of relying on this flag.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    // The object owns the descriptor, and copying is deleted because two owners would close the
    // same number twice.
    ~RawSocket() { ::close(fd_); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL matters: without it, writing to a connection the server has already closed
    // would raise SIGPIPE and end the whole test program. Here it just returns false, as does a
    // partial send.
    bool send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // What the server sends until it closes the connection or `timeout` passes.
    std::string readUntilClosed(std::chrono::milliseconds timeout, bool* closed = nullptr) {
        std::string out;
        const auto end = Clock::now() + timeout;
        // Reset on entry, so the flag tells about this call only; running into the timeout leaves
        // it false.
        if (closed) *closed = false;
        while (Clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            // Waits in slices of 20 ms, so the deadline is looked at again soon even when nothing
            // arrives.
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // Zero is an orderly close and a negative value an error such as a reset; both count
            // as closed, and what was read before is still returned.
            if (n <= 0) {
                if (closed) *closed = true;
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

private:
    int fd_;
    bool connected_ = false;
};

// Frames the body as HTTP chunks of at most `chunk` bytes, which must be above zero or the loop
// would not advance. A 10-byte body with chunk 7 becomes pieces of 7 and 3 bytes, followed by the
// zero-size chunk that ends the body.
std::string chunked(const std::string& path, const std::string& token, const std::string& body, size_t chunk) {
    std::string out = "POST " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                      "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    char size[32];
    for (size_t at = 0; at < body.size(); at += chunk) {
        const std::string piece = body.substr(at, chunk);
        // Chunk sizes are hexadecimal on the wire: a piece of 65536 bytes is announced as 10000.
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

}  // namespace

TEST(BackendHardening, DeeplyNestedBodiesAreRefusedOnEveryRouteAndTheServerLives) {
    Server server;
    auto c = server.client();
    const Json p = c.anonymous();
    const std::string uid = p["uid"], t = p["idToken"];
    const std::string deep[] = {deepArray(100000), deepObject(100000)};

    struct Route {
        std::string path;
        std::vector<std::string> keys;
    };
    // The keys are fields to wrap the nested value in, so that it also arrives under a name the
    // route may look for and not only as the whole body.
    const Route routes[] = {
        {"/v1/auth/anonymous", {}},
        {"/v1/auth/signup", {"email", "password"}},
        {"/v1/auth/signin", {"email", "password"}},
        {"/v1/auth/refresh", {"refreshToken"}},
        {"/v1/auth/signout", {}},
        {"/v1/auth/display-name", {"displayName"}},
        {"/v1/auth/reset", {"email"}},
        {"/v1/auth/reset/confirm", {"token", "password"}},
        {"/v1/docs/" + publicDoc(uid), {"mode", "ifRevision", "writeId", "ops"}},
        {"/v1/functions/getPhData", {"data"}},
        {"/v1/leaderboards/2026_score/scores", {"score"}},
        {"/v1/moderation/ban", {"deviceId", "susId", "susName"}},
        {"/v1/moderation/report", {"susId", "susName", "windspeed", "movespeed", "isRobot"}},
        {"/v1/social/block", {"target"}},
        {"/v1/legacy/signin", {"userName", "password"}},
        {"/v1/legacy/migrate", {"userName", "password"}},
    };
    // Left open after "value": so that the last body below can put the nesting one level inside an
    // otherwise ordinary presence value.
    const std::string op = R"({"op":"set","field":"presence","value":)";
    for (const auto& nested : deep) {
        std::vector<std::pair<std::string, std::string>> bodies;  // path, body
        for (const auto& r : routes) {
            bodies.emplace_back(r.path, nested);
            for (const auto& key : r.keys) bodies.emplace_back(r.path, R"({")" + key + R"(":)" + nested + "}");
        }
        // Inside an operation: each of its keys, and deep within a value that is otherwise fine.
        const std::string doc = "/v1/docs/" + publicDoc(uid);
        for (const char* key : {"op", "field", "value"})
            bodies.emplace_back(doc, R"({"mode":"update","ops":[{")" + std::string(key) + R"(":)" + nested + "}]}");
        // Here the nested text stands in place of the operation itself.
        bodies.emplace_back(doc, R"({"mode":"update","ops":[)" + nested + "]}");
        bodies.emplace_back(doc, R"({"mode":"update","ops":[)" + op + R"({"sessionName":)" + nested + "}}]}");
        for (const auto& [path, body] : bodies) {
            const auto a = c.postRaw(path, body, t);
            EXPECT_EQ(a.status, 400) << path << " " << body.substr(0, 40);
        }
    }
    // The process must have survived all of the bodies, and the profile must still be at the
    // revision it had when the account was made, so no refused write was partly applied.
    EXPECT_EQ(c.get("/v1/app/version").status, 200);
    EXPECT_EQ(c.read(publicDoc(uid), t).body["revision"], 1);
}

TEST(BackendHardening, OneAddressCannotHoldMoreThanItsConnections) {
    Server server([](vt::backend::Settings& s) {
        s.connectionsPerClient = 4;
        // Long enough that the silent sockets below are not cut for a late request head while the
        // test still needs them to hold their places.
        s.requestHeadMillis = 5000;
    });
    std::vector<std::unique_ptr<RawSocket>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawSocket>("127.0.0.2", server.port));
        ASSERT_TRUE(held.back()->connected());
    }
    // Retried because the server may not yet have accepted all four held sockets when the first
    // extra one arrives. Each extra socket closes at the end of its try, so retries do not pile up
    // against the limit.
    ASSERT_TRUE(waitFor([&] {
        // The fifth from the same address is refused at once, while the others still idle.
        RawSocket extra("127.0.0.2", server.port);
        extra.send("GET /v1/app/version HTTP/1.1\r\nHost: x\r\n\r\n");
        // rfind with position 0 is a starts-with test: it compares at the front only and does not
        // search the rest of the answer.
        return extra.readUntilClosed(std::chrono::seconds(2)).rfind("HTTP/1.1 503", 0) == 0;
    }));
    // Another address is served as usual.
    auto c = server.client();
    EXPECT_EQ(c.get("/v1/app/version").status, 200);
}

TEST(BackendHardening, AFullServerAnswers503AtOnce) {
    Server server([](vt::backend::Settings& s) {
        // Two workers plus two queue places hold four connections, which is exactly what the idle
        // sockets below take up.
        s.httpThreads = 2;
        s.queuedConnections = 2;
        s.connectionsPerClient = 0;
        s.requestHeadMillis = 5000;
    });
    std::vector<std::unique_ptr<RawSocket>> held;
    for (int i = 0; i < 4; ++i) held.push_back(std::make_unique<RawSocket>("127.0.0.2", server.port));
    ASSERT_TRUE(waitFor([&] {
        // Comes from a different address than the held sockets, so a refusal is due to the server
        // being full and not to one address having too many connections.
        RawSocket extra("127.0.0.3", server.port);
        extra.send("GET /v1/app/version HTTP/1.1\r\nHost: x\r\n\r\n");
        const std::string answer = extra.readUntilClosed(std::chrono::seconds(2));
        // The refusal has to carry the JSON error code as well as the status, so clients can read
        // it like other errors.
        return answer.rfind("HTTP/1.1 503", 0) == 0 && answer.find(R"("code":"unavailable")") != std::string::npos;
    }));
}

TEST(BackendHardening, ASlowRequestHeadIsCutAtItsDeadline) {
    Server server([](vt::backend::Settings& s) { s.requestHeadMillis = 300; });
    RawSocket slow("127.0.0.2", server.port);
    ASSERT_TRUE(slow.connected());
    // A byte every 100 ms would keep a per-read timeout happy for ever.
    const std::string head = "GET /v1/app/version HTTP/1.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    bool closed = false;
    // The head never reaches its closing blank line, so the request stays incomplete however many
    // bytes arrive. Only a deadline counted over the whole head, here 300 ms, can end it after a
    // few bytes.
    for (size_t i = 0; i < head.size() && !closed; ++i) {
        if (!slow.send(head.substr(i, 1))) break;
        // Serves as the 100 ms pause between bytes and as the check for a close at the same time.
        slow.readUntilClosed(std::chrono::milliseconds(100), &closed);
    }
    EXPECT_TRUE(closed) << "the connection outlived its head deadline by seconds";
}

TEST(BackendHardening, IdleKeptAliveConnectionsGiveWayToWaitingOnes) {
    Server server([](vt::backend::Settings& s) {
        s.httpThreads = 2;
        s.keepAliveSeconds = 20;
    });
    httplib::Client a("127.0.0.1", server.port), b("127.0.0.1", server.port);
    a.set_keep_alive(true);
    b.set_keep_alive(true);
    // Finishing one request on each connection is what makes it an idle kept-alive one; a
    // connection that had sent nothing would still be waiting for its first head.
    ASSERT_TRUE(a.Get("/v1/app/version"));
    ASSERT_TRUE(b.Get("/v1/app/version"));
    // Both workers now idle on a kept-alive connection; a third client must not wait out their 20 s.
    Client third = server.client();
    const auto start = Clock::now();
    EXPECT_EQ(third.get("/v1/app/version").status, 200);
    // The bound lies well under the 20 s keep-alive, so it holds only if a worker drops an idle
    // connection early, and it leaves slack for a slow machine.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST(BackendHardening, ChunkedBodiesKeepTheSizeLimit) {
    Server server;
    auto c = server.client();
    const Json p = c.anonymous();
    const std::string uid = p["uid"], t = p["idToken"];
    const std::string path = "/v1/docs/" + publicDoc(uid);
    // The size applies to the name alone; the JSON around it comes on top, so a name of exactly 1
    // MiB makes a body over 1 MiB.
    const auto write = [&](size_t nameBytes) {
        return R"({"mode":"update","ops":[{"op":"set","field":"displayName","value":")" + std::string(nameBytes, 'x') +
               R"("}]})";
    };
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    };
    // The first case cuts the JSON at arbitrary places and must still be joined correctly. The
    // last announces hexadecimal 100001, which is 1048577 bytes or one above 1 MiB, but sends only
    // 1000, so the answer must come from the announced size without waiting for the data. It also
    // has no token, so the size is refused before the missing sign-in.
    const Case cases[] = {
        {"small chunked body", chunked(path, t, write(10), 7), "HTTP/1.1 200"},
        {"chunked body over 1 MiB", chunked(path, t, write(1024 * 1024), 64 * 1024), "HTTP/1.1 413"},
        {"one chunk announced over 1 MiB",
         "POST " + path + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n" + std::string(1000, 'x'),
         "HTTP/1.1 413"},
    };
    for (const auto& k : cases) {
        RawSocket s("127.0.0.1", server.port);
        s.send(k.request);
        const std::string answer = s.readUntilClosed(std::chrono::seconds(5));
        EXPECT_EQ(answer.rfind(k.status, 0), 0u) << k.name << ": " << answer.substr(0, 200);
        // "HTTP/1.1 " is nine characters long, so index 9 is the first digit of the status and
        // picks out the refused cases.
        if (k.status[9] == '4') {
            EXPECT_NE(answer.find(R"("code":"too-large")"), std::string::npos) << k.name;
        }
    }
    // A new profile is at revision 1, so 2 means that just the small body was written.
    EXPECT_EQ(c.read(publicDoc(uid), t).body["revision"], 2);
}

TEST(BackendHardening, RefreshTokensRotateAndAReusedOneEndsTheChain) {
    Server server;
    auto c = server.client();
    const Json first = c.anonymous();
    const std::string r0 = first["refreshToken"];
    const auto one = c.post("/v1/auth/refresh", {{"refreshToken", r0}});
    ASSERT_EQ(one.status, 200);
    const std::string r1 = one.body["refreshToken"];
    EXPECT_NE(r1, r0);
    const auto two = c.post("/v1/auth/refresh", {{"refreshToken", r1}});
    ASSERT_EQ(two.status, 200);
    const std::string r2 = two.body["refreshToken"];

    // r0 was spent: showing it again means someone else holds the chain.
    EXPECT_EQ(c.post("/v1/auth/refresh", {{"refreshToken", r0}}).status, 401);
    EXPECT_EQ(c.post("/v1/auth/refresh", {{"refreshToken", r2}}).status, 401) << "the reuse of r0 ends the chain";
    // Checked last on purpose: r1 is spent too, so showing it before r2 could itself end the
    // chain, and the r2 check would then prove nothing about r0.
    EXPECT_EQ(c.post("/v1/auth/refresh", {{"refreshToken", r1}}).status, 401);
}

TEST(BackendHardening, DisplayNameWrittenAsADocumentKeepsTheNameRule) {
    Server server;
    auto c = server.client();
    const Json p = c.anonymous();
    const std::string uid = p["uid"], t = p["idToken"];
    const auto setName = [&](const std::string& name) {
        return c.update(publicDoc(uid), Json::array({{{"op", "set"}, {"field", "displayName"}, {"value", name}}}), t).status;
    };
    // The letter y is not a hexadecimal digit, so it ends the escape and the name holds one
    // control character. A following letter from a to f would be taken into the escape.
    EXPECT_EQ(setName("Storm\x01y"), 400);
    EXPECT_EQ(setName("Storm\ny"), 400);
    EXPECT_EQ(setName("Storm\x7fy"), 400);
    EXPECT_EQ(c.post("/v1/auth/display-name", {{"displayName", "Storm\x01y"}}, t).status, 400);
    // The same name without a control character passes, which shows that the character caused the
    // refusals above.
    EXPECT_EQ(setName("Stormy"), 200);
    EXPECT_EQ(c.read(publicDoc(uid), t).body["data"]["displayName"], "Stormy");
}

TEST(BackendHardening, PasswordHashesBeyondTheBudgetAnswerBusyNotWrong) {
    Server server([](vt::backend::Settings& s) {
        s.argonOpsLimit = 3;
        s.argonMemLimit = 16u * 1024 * 1024;
        // The budget equals the memory of a single hash, and a wait of 0 means a request that
        // finds it taken is turned away at once. With the attempt limit set to 0, eight sign-ins
        // from one address should not meet a different refusal, which would land in `other`.
        s.passwordHashMemoryBytes = s.argonMemLimit;  // one hash at a time
        s.passwordHashWaitMillis = 0;
        s.signInAttemptsPerClient = 0;
    });
    {
        // Signing up needs the hash budget as well, so it has to finish before the threads start.
        auto c = server.client();
        ASSERT_EQ(c.post("/v1/auth/signup", {{"email", "ann@example.com"}, {"password", "secret123"}}).status, 200);
    }
    std::atomic<int> ok{0}, busy{0}, other{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            auto c = server.client();
            const auto a = c.post("/v1/auth/signin", {{"email", "ann@example.com"}, {"password", "secret123"}});
            if (a.status == 200) ++ok;
            else if (a.status == 503 && a.errorCode() == "unavailable") ++busy;
            else ++other;
        });
    for (auto& th : threads) th.join();
    // How many get through depends on scheduling, so only the edges are fixed: at least one
    // succeeds, at least one is told to come back, and none is told that its correct password is
    // wrong.
    EXPECT_GE(ok.load(), 1);
    EXPECT_GE(busy.load(), 1);
    EXPECT_EQ(other.load(), 0);
}

TEST(BackendHardening, SignedOutTokensAreKnownInThisProcessAndToAnother) {
    Server server;
    std::vector<std::string> signedOut;
    std::mutex m;
    // The callback may run on a server thread, so the list is guarded here and again when it is
    // read at the end. It must be registered before the sign-out it is to report.
    server.backend->onSignOut([&](const std::string& uid) {
        std::lock_guard lock(m);
        signedOut.push_back(uid);
    });
    auto c = server.client();
    const Json a = c.anonymous(), b = c.anonymous();
    std::string error;
    // Opens the database by its path, separately from the running backend, so what it sees has to
    // have reached the file and not just the backend's memory.
    const auto reader = vt::backend::RevocationReader::open(server.dbPath().string(), error);
    ASSERT_TRUE(reader) << error;
    EXPECT_FALSE(server.backend->isTokenRevoked(a["idToken"]));
    EXPECT_EQ(reader->isTokenRevoked(a["idToken"]), false);

    ASSERT_EQ(c.post("/v1/auth/signout", Json::object(), a["idToken"]).status, 200);
    EXPECT_TRUE(server.backend->isTokenRevoked(a["idToken"]));
    EXPECT_EQ(reader->isTokenRevoked(a["idToken"]), true);
    // Signing out one player must leave another player's token valid.
    EXPECT_EQ(reader->isTokenRevoked(b["idToken"]), false);
    std::lock_guard lock(m);
    // Comparing the whole list also proves that the callback ran exactly once.
    EXPECT_EQ(signedOut, std::vector<std::string>{a["uid"].get<std::string>()});
}
