/*
 * Runs the client's write queue against a real backend that is stopped, reopened or put behind a
 * lossy proxy, and checks what becomes of each queued write. Stopping destroys only the backend
 * inside the fixture's server object, so the port and database folder remain for the restart.
 * Results are waited for with finish, which drains the main thread while it polls. Final values
 * are read from the server by a second client, so the local cache cannot hide a lost or doubled
 * write.
 */
#include <httplib.h>

#include "client_fixture.h"

namespace vt::backend::test {
namespace {

class OfflineQueue : public ClientFixture {
protected:
    // Keeps the outer server object, whose dir and port restartServer needs. server->backend is
    // null until then, so nothing may go through it in between.
    void stopServer() {
        server->backend->stop();
        server->backend.reset();
    }
    // The same database file served again on the same port.
    void restartServer() {
        std::string error;
        server->backend = Backend::open(fastSettings(server->dir.path), error);
        ASSERT_TRUE(server->backend) << error;
        // The connected client keeps the old address, so only the same port lets its retries get
        // through.
        ASSERT_EQ(server->backend->start("127.0.0.1", server->port), server->port);
    }
    std::string idToken() {
        const auto t = auth()->getIdToken();
        EXPECT_TRUE(finish(t));
        return t.result();
    }
};

TEST_F(OfflineQueue, WritesMadeWhileTheServerIsDownReplayInOrderOnceItIsBack) {
    const AuthUser user = signInAnonymously();
    const std::string path = publicDoc(user.uid);
    // Besides checking the start value, this fills the cache; the offline read below needs a copy
    // to lay the writes over.
    EXPECT_EQ(read(path).getInt("coins"), 0);

    stopServer();
    const std::vector<Task<Done>> writes = {
        docs()->update(path, {FieldOp::increment("coins", 5)}),
        docs()->update(path, {FieldOp::set("curSkin", 3)}),
        docs()->update(path, {FieldOp::set("curSkin", 4), FieldOp::increment("coins", 7)}),
    };
    // Requested after the three writes, so it covers them all and has to stay open as long as they
    // do.
    const auto flushed = docs()->waitForPendingWrites();
    // A read while away comes from the cache with the own writes laid over it.
    const DocumentSnapshot offline = read(path);
    // The cached 0 plus 5 from the first write and 7 from the third.
    EXPECT_EQ(offline.getInt("coins"), 12);
    EXPECT_EQ(offline.getInt("curSkin"), 4);
    // The fixture's retries begin at 20 ms and are capped at 200 ms, so the pause outlasts even
    // the longest wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several retries fail meanwhile
    MainThread::drain();
    for (const auto& w : writes) EXPECT_FALSE(w.isCompleted()) << "a write waits for the server, it does not fail";
    EXPECT_FALSE(flushed.isCompleted());

    restartServer();
    for (const auto& w : writes) {
        ASSERT_TRUE(finish(w));
        EXPECT_TRUE(w.isCompletedSuccessfully()) << w.error();
    }
    ASSERT_TRUE(finish(flushed));
    EXPECT_TRUE(flushed.isCompletedSuccessfully());
    const Json data = serverDoc(path, idToken());
    // 0 + 5 + 7. Sending the first write twice would give 17, the third twice 19.
    EXPECT_EQ(data["coins"], 12) << "each increment applied exactly once";
    EXPECT_EQ(data["curSkin"], 4) << "applied in the order made";
}

TEST_F(OfflineQueue, QueuedWritesSurviveARestartOfTheGame) {
    const AuthUser user = signInAnonymously();
    const std::string path = publicDoc(user.uid);
    stopServer();
    const auto lost = docs()->update(path, {FieldOp::increment("coins", 5)});
    // Ends the task but not the write: the handle is canceled, while the queue stays in the data
    // folder and is sent after the reconnect.
    disconnect();  // the game quits with the write still queued
    MainThread::drain();
    EXPECT_TRUE(lost.isCanceled());

    restartServer();
    connectClient();
    // The sign-in comes back from the same data folder as the queue.
    ASSERT_EQ(auth()->currentUser()->uid, user.uid);
    const auto flushed = docs()->waitForPendingWrites();
    ASSERT_TRUE(finish(flushed));
    EXPECT_TRUE(flushed.isCompletedSuccessfully());
    EXPECT_EQ(serverDoc(path, idToken())["coins"], 5);
}

// A proxy that forwards everything but loses the answer to the first document write.
TEST_F(OfflineQueue, AWriteWhoseAnswerWasLostIsAppliedOnce) {
    const AuthUser user = signInAnonymously();
    const std::string path = publicDoc(user.uid);
    const int backendPort = server->port;
    httplib::Server proxy;
    // Counted on the proxy's threads and read by the test, hence atomic.
    std::atomic<int> writesSeen{0};
    const auto forward = [backendPort, &writesSeen](const httplib::Request& req, httplib::Response& res) {
        httplib::Client upstream("127.0.0.1", backendPort);
        httplib::Headers headers;
        if (req.has_header("Authorization")) headers.emplace("Authorization", req.get_header_value("Authorization"));
        auto r = req.method == "GET" ? upstream.Get(req.path.c_str(), headers)
                                     : upstream.Post(req.path.c_str(), headers, req.body, "application/json");
        if (!r) {
            res.status = 502;
            return;
        }
        const bool docWrite = req.method == "POST" && req.path.rfind("/v1/docs/", 0) == 0;
        // The first test short-circuits, so reads and sign-ins are not counted; the post-increment
        // lets just the first document write see 0.
        if (docWrite && writesSeen++ == 0) {
            res.status = 503;  // applied upstream, but the client never hears of it
            return;
        }
        res.status = r->status;
        res.set_content(r->body, "application/json");
    };
    proxy.Get(".*", forward);
    proxy.Post(".*", forward);
    // Binding before the thread starts makes the port known to connectClient.
    const int proxyPort = proxy.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { proxy.listen_after_bind(); });

    disconnect();
    connectClient(proxyPort);
    const auto write = docs()->update(path, {FieldOp::increment("coins", 9)});
    ASSERT_TRUE(finish(write));
    EXPECT_TRUE(write.isCompletedSuccessfully()) << write.error();
    EXPECT_GE(writesSeen.load(), 2) << "the write was sent again";
    // One increment gives 9; applying the lost attempt and its repeat would give 18.
    EXPECT_EQ(serverDoc(path, idToken())["coins"], 9) << "the retry carried the same write id";
    // The client lets go first so that it does not retry against a stopped proxy. stop then makes
    // listen_after_bind return, without which join would wait forever.
    disconnect();
    proxy.stop();
    serving.join();
}

TEST_F(OfflineQueue, ARefusedWriteFaultsAndTheQueueGoesOn) {
    const AuthUser user = signInAnonymously();
    const std::string path = publicDoc(user.uid);
    const auto refused = docs()->update(path, {FieldOp::set("memberSince", "1999-01-01")});
    const auto next = docs()->update(path, {FieldOp::increment("coins", 2)});
    const auto missing = docs()->update("users/guest/public/data", {FieldOp::increment("coins", 2)});
    ASSERT_TRUE(finish(refused));
    ASSERT_TRUE(finish(next));
    EXPECT_TRUE(refused.isFaulted());
    EXPECT_NE(refused.error().find("not allowed"), std::string::npos) << refused.error();
    EXPECT_TRUE(next.isCompletedSuccessfully()) << next.error();
    // Not waited for separately: it must have ended by the time the writes queued before it have.
    EXPECT_TRUE(missing.isFaulted()) << "nothing is written for the guest";
    const DocumentSnapshot after = read(path);
    // Only the increment from next counts; the fault before it neither blocked nor undid it.
    EXPECT_EQ(after.getInt("coins"), 2);
    EXPECT_NE(after.getString("memberSince"), "1999-01-01") << "the refused write is gone from the local copy";

    // Clearing the cache drops what is queued and what was read.
    stopServer();
    const auto dropped = docs()->update(path, {FieldOp::increment("coins", 100)});
    const auto cleared = docs()->clearPersistence();
    ASSERT_TRUE(finish(cleared));
    ASSERT_TRUE(finish(dropped));
    EXPECT_TRUE(dropped.isCanceled());
    // The path was read earlier while the server was up, so only the clearing explains why no copy
    // can be served.
    const auto offline = docs()->get(path);
    ASSERT_TRUE(finish(offline));
    EXPECT_TRUE(offline.isFaulted()) << "no cached copy is left";
    restartServer();
    // Gives a write that had outlived the clearing time to be sent; it would raise coins from 2 to
    // 102.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(serverDoc(path, idToken())["coins"], 2);
}

}  // namespace
}  // namespace vt::backend::test
