#pragma once
// A real backend on loopback (fresh SQLite file), the client connected to it with its own data folder,
// and helpers that pump the main thread while waiting.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/auth.h"
#include "platform/backend/client.h"
#include "platform/docs.h"
#include "platform/log.h"
#include "platform/task.h"
#include "server/backend/test_server.h"

namespace vt::backend::test {

// Pumps continuations until the task ends or the timeout passes.
template <class T>
bool finish(const Task<T>& task, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return waitFor([&] {
        MainThread::drain();
        return task.isCompleted();
    }, timeout);
}

struct ClientFixture : ::testing::Test {
    std::unique_ptr<Server> server;
    TempDir data;
    std::vector<std::string> logLines;
    std::mutex logMutex;

    void SetUp() override {
        setLogSink([this](LogLevel, const std::string& line) {
            std::lock_guard lock(logMutex);
            logLines.push_back(line);
        }, true);
        server = std::make_unique<Server>();
        connectClient();
    }
    void TearDown() override {
        disconnect();
        MainThread::drain();
        server.reset();
        setLogSink({});
    }

    ClientOptions options(int port) const {
        ClientOptions o;
        o.baseUrl = "http://127.0.0.1:" + std::to_string(port);
        o.dataFolder = data.path;
        o.workers = 3;
        o.connectTimeoutSeconds = 2;
        o.readTimeoutSeconds = 10;
        o.retryFirstMs = 20;
        o.retryMaxMs = 200;
        return o;
    }
    void connectClient(int port = 0) {
        std::string error;
        ASSERT_TRUE(connect(options(port ? port : server->port), &error)) << error;
    }

    AuthUser signInAnonymously() {
        const auto t = auth()->signInAnonymously();
        EXPECT_TRUE(finish(t));
        EXPECT_TRUE(t.isCompletedSuccessfully()) << t.error();
        return t.result();
    }
    DocumentSnapshot read(const std::string& path) {
        const auto t = docs()->get(path);
        EXPECT_TRUE(finish(t));
        EXPECT_TRUE(t.isCompletedSuccessfully()) << t.error();
        return t.result();
    }
    // The document as the server holds it, read with a second, plain client.
    Json serverDoc(const std::string& path, const std::string& idToken) {
        auto answer = server->client().read(path, idToken);
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        return answer.body["data"];
    }
    std::string allLogs() {
        std::lock_guard lock(logMutex);
        std::string all;
        for (const auto& l : logLines) all += l + "\n";
        return all;
    }
};

}  // namespace vt::backend::test
