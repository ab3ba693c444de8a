#pragma once
// httplib's server with our own connection handling, so that a few sockets cannot starve everyone:
// connections are counted per client address as they are accepted, a bounded queue waits for the
// workers, a full server or a greedy address gets a 503 at once, the whole request head has a deadline,
// and an idle keep-alive connection is closed quickly (at once when others wait for a worker).
// httplib still parses the requests and runs the routes.
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vt::backend {

struct ConnectionLimits {
    int workers = 64;          // connections served at once
    int queued = 256;          // accepted connections waiting for a worker
    int perClient = 32;        // connections one address may hold, waiting or served; 0: no limit
    int headMillis = 3000;     // from a request's first byte to the end of its head
    int bodyMillis = 15000;    // for the body after the head
    int idleMillis = 1000;     // between requests on a kept-alive connection
    size_t maxBodyBytes = 1024 * 1024;
};

class HttpServer : public httplib::Server {
public:
    explicit HttpServer(const ConnectionLimits& limits);
    ~HttpServer() override;

    // Starts the workers; call before listen_after_bind().
    void startWorkers();
    // After httplib's stop() has returned: ends the connections and joins the workers.
    void stopWorkers();

    // For the error handler: the request that just failed had a body over the limit (a chunked one only
    // shows that while it is read).
    static bool currentBodyTooLarge();

private:
    struct Connection {
        int sock;
        std::string address;
    };
    class Stream;
    static thread_local Stream* current_;

    // Runs on httplib's accept thread (our task queue runs each task in place): admits or refuses.
    bool process_and_close_socket(socket_t sock) override;
    void workerLoop();
    void serve(const Connection& c);
    void release(const std::string& address);
    static void refuse(int sock, const char* message);

    ConnectionLimits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Connection> queue_;
    std::atomic<size_t> waiting_{0};
    std::unordered_map<std::string, int> perAddress_;
    bool stopping_ = false;
    std::atomic<bool> stopped_{false};
    std::vector<std::thread> workers_;
};

}  // namespace vt::backend
