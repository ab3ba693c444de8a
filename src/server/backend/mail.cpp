/*
 * Builds the password-reset mail and delivers it either as a file in a folder or through one
 * blocking SMTP conversation. Both ways render the mail with the same message() function, which
 * leaves out the closing dot that only SMTP needs. The SMTP side keeps its socket, TLS state and
 * unread bytes in one connection object that lives for a single mail and cleans up on every
 * return. Its steps must run in protocol order, and the first one that fails ends the attempt with
 * a text in `error`.
 */
#include "server/backend/mail.h"

#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vt::backend {
namespace {

// The time is UTC, which is why the offset is a fixed +0000. Day and month names come from the C
// locale in force, and mail needs the English ones, so a setlocale() call elsewhere in the process
// would show up here.
std::string rfc2822Date() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buf;
}

// Header values come from our own settings and a checked address; a line break would start a new header.
bool headerSafe(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

std::string message(const std::string& from, const Mail& mail) {
    std::ostringstream out;
    out << "From: " << from << "\r\n"
        << "To: " << mail.to << "\r\n"
        << "Subject: " << mail.subject << "\r\n"
        << "Date: " << rfc2822Date() << "\r\n"
        << "MIME-Version: 1.0\r\n"
        << "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    // Splits the body at "\n" and ends each line with "\r\n", as mail requires. The text therefore
    // always ends in a line break, which sendSmtp() relies on when it appends the closing dot.
    std::istringstream lines(mail.body);
    std::string line;
    while (std::getline(lines, line)) {
        // A body line holding just "." would end the mail early. It is sent as "..", and the relay
        // takes the first dot off again.
        if (!line.empty() && line[0] == '.') out << '.';  // SMTP dot-stuffing
        out << line << "\r\n";
    }
    return out.str();
}

// One SMTP conversation over a socket, optionally wrapped in TLS.
class SmtpConnection {
public:
    // The TLS goodbye still needs the socket, so the socket is closed last. SSL_set_fd() does not
    // hand over ownership of it, so SSL_free() leaves it open and it needs its own close.
    ~SmtpConnection() {
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        if (ctx_) SSL_CTX_free(ctx_);
        if (fd_ >= 0) ::close(fd_);
    }

    bool connect(const SmtpSettings& s, std::string& error) {
        timeoutMs_ = s.timeoutSeconds * 1000;
        // The zeroed family field asks for IPv4 and IPv6 addresses alike.
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(s.host.c_str(), std::to_string(s.port).c_str(), &hints, &found) != 0 || !found) {
            error = "cannot resolve " + s.host;
            return false;
        }
        // Tries the addresses in the order given until one connects. A failed attempt sets fd_
        // back to -1, which keeps the loop going and, after the last address, tells the check
        // below that none worked.
        for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
            fd_ = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (fd_ >= 0 && ::connect(fd_, a->ai_addr, a->ai_addrlen) != 0) {
                ::close(fd_);
                fd_ = -1;
            }
        }
        freeaddrinfo(found);
        if (fd_ < 0) {
            error = "cannot connect to " + s.host + ":" + std::to_string(s.port);
            return false;
        }
        // These limits hold for each single read or write, not for the whole conversation. When
        // one runs out the call returns -1, which send() and readLine() treat like a lost
        // connection.
        timeval tv{s.timeoutSeconds, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        return true;
    }

    // Runs on a connected socket, either straight away (implicit TLS) or after the relay agreed to
    // STARTTLS. Once ssl_ is set, send() and readLine() go through TLS, so a failure here must end
    // the conversation.
    bool startTls(const std::string& host, std::string& error) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        if (!ctx_) return tlsError("TLS set-up", error);
        // Without this a client handshake would succeed with any certificate. The certificate must
        // now lead to one of the system's trusted roots.
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_default_verify_paths(ctx_);
        SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
        ssl_ = SSL_new(ctx_);
        if (!ssl_) return tlsError("TLS set-up", error);
        SSL_set_fd(ssl_, fd_);
        // Names the host in the handshake, so that a relay serving several names can pick the
        // right certificate. The next call makes OpenSSL check that the certificate is for this
        // host; a valid chain alone would also fit some other host's.
        SSL_set_tlsext_host_name(ssl_, host.c_str());
        SSL_set1_host(ssl_, host.c_str());
        if (SSL_connect(ssl_) != 1) return tlsError("TLS handshake with " + host, error);
        return true;
    }

    bool send(const std::string& data, std::string& error) {
        size_t done = 0;
        while (done < data.size()) {
            // A plain send may take only part of the data, so the loop goes on from `done`.
            // MSG_NOSIGNAL turns a write to a closed connection into an error; the default SIGPIPE
            // would end the process.
            const int n = ssl_ ? SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done))
                               : static_cast<int>(::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL));
            if (n <= 0) {
                error = "connection to the mail relay lost while sending";
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Reads one (possibly multi-line) reply; its code must be `expect`. `text` gets all lines.
    bool reply(int expect, std::string& text, std::string& error) {
        text.clear();
        while (true) {
            std::string line;
            if (!readLine(line)) {
                error = "no answer from the mail relay";
                return false;
            }
            text += line + "\n";
            // The fourth character decides whether more lines follow, so a shorter line cannot be
            // judged.
            if (line.size() < 4) {
                error = "malformed answer from the mail relay";
                return false;
            }
            // "250-SIZE" announces another line and "250 OK" is the last one. Only the last line's
            // code is compared with `expect`.
            if (line[3] == ' ') {
                if (std::atoi(line.substr(0, 3).c_str()) != expect) {
                    error = "mail relay refused: " + line;
                    return false;
                }
                return true;
            }
        }
    }

    // Sends one line and waits for its reply, so commands are never sent ahead. `text` is filled
    // only on success.
    bool command(const std::string& line, int expect, std::string& error, std::string* text = nullptr) {
        std::string answer;
        if (!send(line + "\r\n", error) || !reply(expect, answer, error)) return false;
        if (text) *text = answer;
        return true;
    }

private:
    bool tlsError(const std::string& what, std::string& error) {
        char buf[256];
        // Takes the oldest error off OpenSSL's per-thread queue. The fixed false lets callers
        // return this call directly.
        ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
        error = what + " failed: " + buf;
        return false;
    }

    // Bytes after the line end stay in buffer_ for the next call: if one read brings "250-A\r\n250
    // B\r\n", the first call gives "250-A" and the second gives "250 B" without touching the
    // socket.
    bool readLine(std::string& line) {
        while (true) {
            const size_t eol = buffer_.find("\r\n");
            if (eol != std::string::npos) {
                line = buffer_.substr(0, eol);
                buffer_.erase(0, eol + 2);
                return true;
            }
            // Bounds the memory a relay can use up by never ending a line. The test comes before
            // the read, so the buffer can pass the limit by at most one chunk.
            if (buffer_.size() > 64 * 1024) return false;
            char chunk[4096];
            const int n = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : static_cast<int>(::recv(fd_, chunk, sizeof chunk, 0));
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    int fd_ = -1;
    int timeoutMs_ = 20000;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string buffer_;
};

std::string base64(const std::string& in) {
    std::string out(sodium_base64_encoded_len(in.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(in.data()), in.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The length from libsodium counts the closing NUL, which must not end up in the command: 3
    // bytes in give a length of 5 and 4 characters out.
    out.resize(out.size() - 1);
    return out;
}

}  // namespace

Mail resetMail(const std::string& linkBase, const std::string& to, const std::string& resetToken) {
    Mail mail;
    mail.to = to;
    mail.subject = "Reset your Vortane.io password";
    // Joined with nothing in between, so linkBase must already end right where the token starts.
    const std::string link = linkBase + resetToken;
    mail.body = "Someone asked to reset the password of your Vortane.io account.\n"
                "To choose a new password, use this reset code within the hour:\n\n" +
                link + "\n\nIf it was not you, ignore this mail; your password stays as it is.\n";
    return mail;
}

bool writeToOutbox(const std::string& outboxDir, const std::string& from, const Mail& mail, std::string& where,
                   std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The return value is also false when the folder already exists, so only `ec` tells of a
    // failure.
    fs::create_directories(outboxDir, ec);
    if (ec) {
        error = "cannot make the outbox " + outboxDir + ": " + ec.message();
        return false;
    }
    ::chmod(outboxDir.c_str(), S_IRWXU);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    unsigned char rnd[6];
    randombytes_buf(rnd, sizeof rnd);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", rnd[0], rnd[1], rnd[2], rnd[3], rnd[4], rnd[5]);
    // The time comes first, so names sort by age; the six random bytes keep mails of the same
    // millisecond apart.
    const fs::path file = fs::path(outboxDir) / (std::to_string(ms) + "-" + suffix + ".eml");
    const fs::path temp = file.string() + ".tmp";
    {
        // The inner block closes the stream, which flushes the last of the text, before the file
        // gets its final name. The temporary file sits in the same folder because a rename cannot
        // cross file systems.
        std::ofstream out(temp, std::ios::binary);
        ::chmod(temp.c_str(), S_IRUSR | S_IWUSR);
        out << message(from, mail);
        if (!out) {
            error = "cannot write " + temp.string();
            return false;
        }
    }
    // Readers of the outbox only ever see whole mails.
    fs::rename(temp, file, ec);
    if (ec) {
        error = "cannot write " + file.string() + ": " + ec.message();
        return false;
    }
    where = file.string();
    return true;
}

bool sendSmtp(const SmtpSettings& s, const Mail& mail, std::string& error) {
    if (!headerSafe(mail.to) || !headerSafe(s.from) || !headerSafe(mail.subject)) {
        error = "line break in a mail header";
        return false;
    }
    std::string password;
    if (!s.user.empty()) {
        if (s.tls == "none") {
            error = "refusing to send SMTP credentials without TLS";
            return false;
        }
        std::ifstream in(s.passwordFile);
        // Only the first line counts, so a newline at the end of the file does not become part of
        // the password.
        if (!in || !std::getline(in, password)) {
            error = "cannot read the SMTP password file";
            return false;
        }
    }
    SmtpConnection c;
    std::string text;
    if (!c.connect(s, error)) return false;
    // With implicit TLS the relay greets only after the handshake, so this must come before the
    // 220 is read.
    if (s.tls == "implicit" && !c.startTls(s.host, error)) return false;
    if (!c.reply(220, text, error) || !c.command("EHLO localhost", 250, error, &text)) return false;
    // The relay forgets the first EHLO once TLS is on, so it is sent again before anything else.
    if (s.tls == "starttls") {
        if (!c.command("STARTTLS", 220, error) || !c.startTls(s.host, error) ||
            !c.command("EHLO localhost", 250, error, &text))
            return false;
    }
    if (!s.user.empty()) {
        // The form is an empty identity, the user and the password, parted by NUL bytes. They are
        // built with a count because a "\0" literal would add nothing. User "a" and password "b"
        // make 4 bytes, or 8 base64 characters.
        const std::string plain = std::string(1, '\0') + s.user + std::string(1, '\0') + password;
        if (!c.command("AUTH PLAIN " + base64(plain), 235, error)) return false;
    }
    if (!c.command("MAIL FROM:<" + s.from + ">", 250, error) || !c.command("RCPT TO:<" + mail.to + ">", 250, error) ||
        !c.command("DATA", 354, error) || !c.send(message(s.from, mail) + ".\r\n", error) || !c.reply(250, text, error))
        return false;
    // The relay took the mail with the 250 above, so a failed goodbye must not report it as
    // unsent. `error` may then hold text although the result is true.
    c.command("QUIT", 221, error);
    return true;
}

}  // namespace vt::backend
