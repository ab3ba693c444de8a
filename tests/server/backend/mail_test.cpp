// Reset mails through an SMTP relay: a small scripted relay on loopback stands in for the real one.
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

using namespace vt::backend::test;

namespace {

// Plays the server side of one SMTP conversation on its own thread. A test reads port to set up
// the backend, may poll finished without a lock, and must hold mutex while it looks at transcript,
// which the thread appends to.
class FakeRelay {
public:
    // The port in addr is left at 0, so the system picks a free one and getsockname tells which.
    // Listening starts and port is filled in before the thread runs, so a client may connect as
    // soon as the constructor returns and waits in the backlog until accept.
    FakeRelay() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 4);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serveOne(); });
    }
    // If no client ever came, the thread is still blocked in accept; on Linux shutdown wakes it
    // with an error and serveOne returns. The join has to happen before the members the thread
    // uses are destroyed.
    ~FakeRelay() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }

    int port = 0;
    std::mutex mutex;
    std::string transcript;  // everything the client sent
    // Set once a client has connected and its conversation is over. It stays false when accept
    // fails, so a wait on it cannot succeed without a visit.
    std::atomic<bool> finished{false};

private:
    // Greets the client, then gives one reply to each complete command line. Between DATA and the
    // line with a single dot it stays silent, since SMTP answers the message as a whole. QUIT or a
    // dropped connection ends it, and no second client is accepted.
    void serveOne() {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        // MSG_NOSIGNAL turns a reply to a client that has hung up into a failed send; otherwise
        // SIGPIPE could end the whole test program.
        const auto say = [&](const std::string& line) { send(c, line.data(), line.size(), MSG_NOSIGNAL); };
        say("220 relay ready\r\n");
        std::string buffer;
        bool inData = false;
        char chunk[4096];
        while (true) {
            const ssize_t n = recv(c, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<size_t>(n));
            {
                // The bytes are recorded before they are answered, so once finished is true the
                // transcript is complete.
                std::lock_guard lock(mutex);
                transcript.append(chunk, static_cast<size_t>(n));
            }
            size_t eol;
            // TCP keeps no line borders: "DA" and "TA\r\n" may arrive apart, or several lines at
            // once. Only complete lines are taken and the rest waits in buffer.
            while ((eol = buffer.find("\r\n")) != std::string::npos) {
                const std::string line = buffer.substr(0, eol);
                buffer.erase(0, eol + 2);
                if (inData) {
                    if (line == ".") {
                        inData = false;
                        say("250 queued\r\n");
                    }
                } else if (line.rfind("EHLO", 0) == 0) {
                    // The dash after the first 250 says that another line follows. Neither
                    // STARTTLS nor AUTH is offered.
                    say("250-relay\r\n250 8BITMIME\r\n");
                } else if (line == "DATA") {
                    inData = true;
                    say("354 go on\r\n");
                } else if (line == "QUIT") {
                    say("221 bye\r\n");
                    close(c);
                    finished = true;
                    return;
                } else {
                    say("250 ok\r\n");
                }
            }
        }
        close(c);
        finished = true;
    }

    int fd_ = -1;
    std::thread thread_;
};

}  // namespace

TEST(BackendMail, ResetMailGoesToTheOutboxAndThroughTheRelay) {
    // Declared before the server, so the server is destroyed first and the relay outlives its
    // client.
    FakeRelay relay;
    Server server([&](vt::backend::Settings& s) {
        s.smtp.host = "127.0.0.1";
        s.smtp.port = relay.port;
        s.smtp.tls = "none";
        s.smtp.from = "game@vortane.test";
    });
    auto c = server.client();
    ASSERT_EQ(c.post("/v1/auth/signup", {{"email", "smtp@x.io"}, {"password", "secret123"}}).status, 200);
    ASSERT_EQ(c.post("/v1/auth/reset", {{"email", "smtp@x.io"}}).status, 200);
    // A 200 for the reset is not taken as proof of delivery, so the test waits for the
    // conversation to end.
    ASSERT_TRUE(waitFor([&] { return relay.finished.load(); }));
    std::lock_guard lock(relay.mutex);
    EXPECT_NE(relay.transcript.find("MAIL FROM:<game@vortane.test>\r\n"), std::string::npos);
    EXPECT_NE(relay.transcript.find("RCPT TO:<smtp@x.io>\r\n"), std::string::npos);
    EXPECT_NE(relay.transcript.find("Subject: Reset your Vortane.io password"), std::string::npos);
    EXPECT_FALSE(findHexRun(relay.transcript, 64).empty());
    // These settings name no SMTP user, so the client has no reason to log in.
    EXPECT_EQ(relay.transcript.find("AUTH"), std::string::npos);
}

TEST(BackendMail, CredentialsAreNeverSentWithoutTls) {
    FakeRelay relay;
    // The mutex and the lines come before the server because its log callback refers to both for
    // as long as the server lives.
    std::mutex logMutex;
    std::vector<std::string> lines;
    const TempDir secrets;
    const fs::path passwordFile = secrets.path / "smtp-password";
    // The temporary stream closes at the end of this statement, so the password is on disk before
    // the server is set up.
    std::ofstream(passwordFile) << "relay-secret\n";
    Server server([&](vt::backend::Settings& s) {
        s.smtp.host = "127.0.0.1";
        s.smtp.port = relay.port;
        s.smtp.tls = "none";
        s.smtp.user = "game";
        s.smtp.passwordFile = passwordFile.string();
        s.log = [&](const std::string& line) {
            std::lock_guard lock(logMutex);
            lines.push_back(line);
        };
    });
    auto c = server.client();
    ASSERT_EQ(c.post("/v1/auth/signup", {{"email", "plain@x.io"}, {"password", "secret123"}}).status, 200);
    ASSERT_EQ(c.post("/v1/auth/reset", {{"email", "plain@x.io"}}).status, 200);
    // Waits for the log and not for the relay, because the refusal is what must be seen here. The
    // lock is taken anew on each poll, so the callback can add lines in between.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(logMutex);
        for (const auto& l : lines)
            if (l.find("without TLS") != std::string::npos) return true;
        return false;
    }));
    std::lock_guard lock(relay.mutex);
    EXPECT_EQ(relay.transcript.find("relay-secret"), std::string::npos);
    // The outbox still holds the mail, and the log says where.
    std::lock_guard logLock(logMutex);
    bool logged = false;
    // Comparing with 0 asks for a line that begins with this text, not one that merely contains
    // it.
    for (const auto& l : lines)
        logged = logged || l.find("password reset mail written to " + (server.dir.path / "outbox").string()) == 0;
    EXPECT_TRUE(logged);
}
