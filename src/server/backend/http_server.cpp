#include "server/backend/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace vt::backend {

namespace {

using Clock = std::chrono::steady_clock;

// Slices of a wait, so that a stop or a waiting connection is noticed soon.
constexpr int POLL_SLICE_MS = 20;
constexpr int WRITE_TIMEOUT_MS = 5000;
// Request line and headers together; httplib bounds each line but not their number.
constexpr size_t MAX_HEAD_BYTES = 64 * 1024;
// After a refusal mid-request: how long and how much of the rest is read before closing.
constexpr int LINGER_MS = 1000;
constexpr size_t LINGER_BYTES = 4 * 1024 * 1024;

// Each accepted socket goes straight to process_and_close_socket on the accept thread, which queues it.
class InlineQueue : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

std::string addressOf(const sockaddr_storage& sa) {
    char text[INET6_ADDRSTRLEN] = "";
    if (sa.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(sa).sin_addr, text, sizeof text);
    else if (sa.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(sa).sin6_addr, text, sizeof text);
    return text;
}

int portOf(const sockaddr_storage& sa) {
    if (sa.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(sa).sin_port);
    if (sa.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(sa).sin6_port);
    return 0;
}

void closeSocket(int sock) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

void lingeringClose(int sock) {
    ::shutdown(sock, SHUT_WR);
    const auto end = Clock::now() + std::chrono::milliseconds(LINGER_MS);
    size_t drained = 0;
    char buf[16384];
    while (drained < LINGER_BYTES && Clock::now() < end) {
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, POLL_SLICE_MS) <= 0) continue;
        const ssize_t n = ::recv(sock, buf, sizeof buf, 0);
        if (n <= 0) break;
        drained += static_cast<size_t>(n);
    }
    ::close(sock);
}

int millisLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<int64_t>(0, left));
}

}  // namespace

// A connection's socket with a read buffer and deadlines: reading fails once the deadline of the current
// part of the request (waiting, head, body) has passed, or once the body outgrows its limit.
class HttpServer::Stream : public httplib::Stream {
public:
    Stream(int sock, const std::atomic<bool>& stopped) : sock_(sock), stopped_(stopped) {
        sockaddr_storage sa{};
        socklen_t len = sizeof sa;
        if (::getpeername(sock, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
            remoteIp_ = addressOf(sa);
            remotePort_ = portOf(sa);
        }
        len = sizeof sa;
        if (::getsockname(sock, reinterpret_cast<sockaddr*>(&sa), &len) == 0) {
            localIp_ = addressOf(sa);
            localPort_ = portOf(sa);
        }
    }

    // Waits for the first byte of the next request until `until`; with `yieldTo` set, gives up as soon as a
    // connection waits for a worker.
    bool waitForRequest(Clock::time_point until, const std::atomic<size_t>* yieldTo) {
        headBytes_ = 0;
        body_ = Body::None;
        tooLarge_ = false;
        if (used_ < filled_) return true;
        deadline_ = until;
        return waitReadable(yieldTo);
    }

    // The request line and headers must all have come by `due`.
    void beginHead(Clock::time_point due) {
        inHead_ = true;
        deadline_ = due;
    }

    // The head has been read: the body gets its own deadline and, when no length bounds it, a counter.
    void beginBody(int bodyMillis, bool chunked, bool unsized, size_t limit) {
        inHead_ = false;
        deadline_ = Clock::now() + std::chrono::milliseconds(bodyMillis);
        limit_ = limit;
        decoded_ = 0;
        if (chunked) {
            body_ = Body::Chunked;
            chunkState_ = ChunkState::Size;
            chunkSize_ = 0;
            trailerLine_ = 0;
        } else {
            body_ = unsized ? Body::Raw : Body::None;
        }
        // Part of the body may have come in with the head.
        count(buffer_ + used_, filled_ - used_);
    }

    void closeAfter() { closeAfter_ = true; }
    bool mustClose() const { return closeAfter_ || failed_ || tooLarge_; }
    bool tooLarge() const { return tooLarge_; }

    bool is_readable() const override { return used_ < filled_ || waitReadable(nullptr); }
    bool is_writable() const override {
        pollfd p{sock_, POLLOUT, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
    }

    ssize_t read(char* ptr, size_t size) override {
        if (used_ == filled_) {
            const ssize_t n = fill();
            if (n <= 0) return n;
        }
        const size_t n = std::min(size, filled_ - used_);
        std::memcpy(ptr, buffer_ + used_, n);
        used_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        pollfd p{sock_, POLLOUT, 0};
        if (::poll(&p, 1, WRITE_TIMEOUT_MS) <= 0) return -1;
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = remoteIp_;
        port = remotePort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = localIp_;
        port = localPort_;
    }
    socket_t socket() const override { return sock_; }

private:
    enum class Body { None, Raw, Chunked };
    enum class ChunkState { Size, Extension, DataEnd, Data, Trailer, Done };

    bool waitReadable(const std::atomic<size_t>* yieldTo) const {
        while (!stopped_) {
            if (yieldTo && yieldTo->load() > 0) return false;
            const int left = millisLeft(deadline_);
            if (left == 0) return false;
            pollfd p{sock_, POLLIN, 0};
            const int r = ::poll(&p, 1, std::min(left, POLL_SLICE_MS));
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
        return false;
    }

    // -1 on failure or a passed deadline, 0 at the end of the stream.
    ssize_t fill() {
        if (tooLarge_ || !waitReadable(nullptr)) {
            failed_ = true;
            return -1;
        }
        const ssize_t n = ::recv(sock_, buffer_, sizeof buffer_, 0);
        if (n < 0) failed_ = true;
        if (n <= 0) return n;
        used_ = 0;
        filled_ = static_cast<size_t>(n);
        if (inHead_ && (headBytes_ += filled_) > MAX_HEAD_BYTES) failed_ = true;
        count(buffer_, filled_);
        if (failed_ || tooLarge_) {
            used_ = filled_ = 0;
            return -1;
        }
        return n;
    }

    // Counts the body's bytes as they arrive; a chunked body is counted without its framing.
    void count(const char* data, size_t n) {
        if (body_ == Body::Raw) decoded_ += n;
        else if (body_ == Body::Chunked) countChunked(data, n);
        if (body_ != Body::None && decoded_ > limit_) tooLarge_ = true;
    }

    void countChunked(const char* data, size_t n) {
        size_t i = 0;
        while (i < n && chunkState_ != ChunkState::Done) {
            if (chunkState_ == ChunkState::Data) {
                const size_t take = std::min(chunkSize_, n - i);
                decoded_ += take;
                chunkSize_ -= take;
                i += take;
                if (chunkSize_ == 0) chunkState_ = ChunkState::DataEnd;
                continue;
            }
            const char c = data[i++];
            switch (chunkState_) {
                case ChunkState::Size:
                    if (const int digit = hexValue(c); digit >= 0) {
                        chunkSize_ = chunkSize_ * 16 + static_cast<size_t>(digit);
                        // A chunk announced over the limit is refused before it comes.
                        if (chunkSize_ > limit_) decoded_ = limit_ + 1;
                    } else if (c == ';') {
                        chunkState_ = ChunkState::Extension;
                    } else if (c == '\n') {
                        chunkState_ = chunkSize_ == 0 ? ChunkState::Trailer : ChunkState::Data;
                    }
                    break;
                case ChunkState::Extension:
                    if (c == '\n') chunkState_ = chunkSize_ == 0 ? ChunkState::Trailer : ChunkState::Data;
                    break;
                case ChunkState::DataEnd:
                    if (c == '\n') chunkState_ = ChunkState::Size;
                    break;
                case ChunkState::Trailer:
                    if (c == '\n') {
                        if (trailerLine_ == 0) chunkState_ = ChunkState::Done;
                        trailerLine_ = 0;
                    } else if (c != '\r') {
                        ++trailerLine_;
                    }
                    break;
                default:
                    break;
            }
        }
    }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    int sock_;
    const std::atomic<bool>& stopped_;
    std::string remoteIp_, localIp_;
    int remotePort_ = 0, localPort_ = 0;
    char buffer_[4096];
    size_t used_ = 0, filled_ = 0;
    Clock::time_point deadline_;
    bool inHead_ = false;
    size_t headBytes_ = 0;
    bool failed_ = false, closeAfter_ = false, tooLarge_ = false;
    Body body_ = Body::None;
    size_t limit_ = 0, decoded_ = 0;
    ChunkState chunkState_ = ChunkState::Size;
    size_t chunkSize_ = 0, trailerLine_ = 0;
};

thread_local HttpServer::Stream* HttpServer::current_ = nullptr;

HttpServer::HttpServer(const ConnectionLimits& limits) : limits_(limits) {
    new_task_queue = [] { return new InlineQueue; };
    set_payload_max_length(limits.maxBodyBytes);
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        Stream* stream = current_;
        if (!stream) return HandlerResponse::Unhandled;
        const std::string length = req.get_header_value("Content-Length");
        const bool chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
        const bool sized = !length.empty() && !chunked;
        stream->beginBody(limits_.bodyMillis, chunked, !sized && !chunked && req.method == "POST", limits_.maxBodyBytes);
        // A sized body over the limit is refused before a byte of it is read.
        if (sized && std::strtoull(length.c_str(), nullptr, 10) > limits_.maxBodyBytes) {
            res.status = 413;
            stream->closeAfter();
            return HandlerResponse::Handled;
        }
        return HandlerResponse::Unhandled;
    });
}

HttpServer::~HttpServer() { stopWorkers(); }

bool HttpServer::currentBodyTooLarge() { return current_ && current_->tooLarge(); }

void HttpServer::startWorkers() {
    for (int i = 0; i < std::max(1, limits_.workers); ++i) workers_.emplace_back([this] { workerLoop(); });
}

void HttpServer::stopWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stopped_ = true;
    wake_.notify_all();
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
    std::lock_guard lock(mutex_);
    for (const auto& c : queue_) closeSocket(c.sock);
    queue_.clear();
    perAddress_.clear();
}

void HttpServer::refuse(int sock, const char* message) {
    const std::string body = std::string(R"({"error":{"code":"unavailable","message":")") + message + "\"}}";
    const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\nRetry-After: 1\r\n\r\n" + body;
    // A fresh socket's send buffer takes this whole; never wait for the client here.
    (void)::send(sock, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    closeSocket(sock);
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    const std::string address =
        ::getpeername(sock, reinterpret_cast<sockaddr*>(&sa), &len) == 0 ? addressOf(sa) : std::string();
    const char* refusal = nullptr;
    {
        std::lock_guard lock(mutex_);
        int& held = perAddress_[address];
        if (stopping_) refusal = "the server is stopping";
        else if (limits_.perClient > 0 && held >= limits_.perClient) refusal = "too many connections from this address";
        else if (queue_.size() >= static_cast<size_t>(std::max(1, limits_.queued))) refusal = "the server is busy; try again shortly";
        if (refusal) {
            if (held == 0) perAddress_.erase(address);
        } else {
            ++held;
            queue_.push_back({sock, address});
            waiting_ = queue_.size();
        }
    }
    if (refusal) {
        refuse(sock, refusal);
        return false;
    }
    wake_.notify_one();
    return true;
}

void HttpServer::release(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = perAddress_.find(address);
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
}

void HttpServer::workerLoop() {
    while (true) {
        Connection c;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            c = std::move(queue_.front());
            queue_.pop_front();
            waiting_ = queue_.size();
        }
        serve(c);
        release(c.address);
    }
}

void HttpServer::serve(const Connection& c) {
    Stream stream(c.sock, stopped_);
    current_ = &stream;
    const auto ms = [](int n) { return std::chrono::milliseconds(n); };
    // The first request's head is due within the head deadline of the start; later ones may idle first.
    bool first = true;
    while (!stopped_) {
        const auto start = Clock::now();
        if (first) {
            if (!stream.waitForRequest(start + ms(limits_.headMillis), nullptr)) break;
            stream.beginHead(start + ms(limits_.headMillis));
        } else {
            if (!stream.waitForRequest(start + ms(limits_.idleMillis), &waiting_)) break;
            stream.beginHead(Clock::now() + ms(limits_.headMillis));
        }
        bool closed = false;
        const bool ok = process_request(stream, stopped_.load(), closed, nullptr);
        if (!ok || closed || stream.mustClose()) break;
        first = false;
    }
    current_ = nullptr;
    // Refused with part of the body unread: closing at once would reset the connection, and the client
    // could lose the answer. So read on (for a short while, up to a bound) until the client is done.
    if (stream.mustClose()) lingeringClose(c.sock);
    else closeSocket(c.sock);
}

}  // namespace vt::backend
