/*
 * Pins how the fake document store applies field operations and how the tasks it returns finish. A
 * call completes or faults at once unless holdAll keeps it pending until release(). Continuations
 * on a task are different: they wait in the main thread's queue until MainThread::drain() runs.
 */
#include "fakes/fake_docs.h"
#include "platform/docs.h"

#include <gtest/gtest.h>

using namespace vt;

TEST(FakeDocumentStore, OperationsKeepTypesAndPaths) {
    FakeDocumentStore store;
    // The document starts at revision 1. The five operations below go in as one update, so the
    // revision ends at 2, not 6.
    store.documents["users/u/public/data"] = {true, 1, Json{{"coins", 50}, {"friends", Json::array({"a"})}}};
    const auto t = store.update("users/u/public/data",
                                {FieldOp::increment("coins", 5), FieldOp::arrayUnion("friends", Json::array({"a", "b"})),
                                 FieldOp::set("presence.isOpen", true), FieldOp::set("presence.timestamp", FieldOp::serverTimestamp()),
                                 FieldOp::set("ratio", 0.5)});
    ASSERT_TRUE(t.isCompletedSuccessfully()) << t.error();
    const auto& doc = store.documents["users/u/public/data"];
    EXPECT_EQ(doc.getInt("coins"), 55);
    // The union adds only what is missing: "a" is already there, so {"a"} joined with {"a", "b"}
    // gives two entries, not three.
    EXPECT_EQ(doc.getStringArray("friends"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(doc.getBool("presence.isOpen"), true);
    // The server timestamp is a placeholder when the operation is built; the store puts a real
    // time in its place.
    EXPECT_TRUE(doc.getTimestampMs("presence.timestamp"));
    EXPECT_FALSE(doc.getInt("ratio")) << "a float is not an int";
    EXPECT_EQ(doc.getFloat("ratio"), 0.5);
    EXPECT_EQ(doc.revision, 2);

    store.update("users/u/public/data", {FieldOp::remove("presence"), FieldOp::arrayRemove("friends", Json::array({"a"}))});
    EXPECT_FALSE(store.documents["users/u/public/data"].has("presence"));
    EXPECT_EQ(store.documents["users/u/public/data"].getStringArray("friends"), (std::vector<std::string>{"b"}));
}

TEST(FakeDocumentStore, FailuresAndHeldTasks) {
    FakeDocumentStore store;
    EXPECT_TRUE(store.update("users/x/public/data", {FieldOp::set("a", 1)}).isFaulted()) << "update needs the document";
    EXPECT_TRUE(store.merge("users/x/public/data", {FieldOp::set("a", 1)}).isCompletedSuccessfully());
    // The document is not at revision 7, so the whole write is refused and "a" keeps its 1.
    EXPECT_TRUE(store.update("users/x/public/data", {FieldOp::set("a", 2)}, {.ifRevision = 7}).isFaulted());
    EXPECT_EQ(store.documents["users/x/public/data"].getInt("a"), 1);

    store.holdAll = true;
    // This handle was returned before the work finished, yet it sees the result after release(): a
    // task shares its state with the store.
    const auto held = store.get("users/x/public/data");
    EXPECT_FALSE(held.isCompleted());
    store.release();
    ASSERT_TRUE(held.isCompletedSuccessfully());
    EXPECT_TRUE(held.result().exists);

    store.holdAll = false;
    store.failPaths["users/x/public/data"] = "offline";
    const auto failed = store.get("users/x/public/data");
    EXPECT_TRUE(failed.isFaulted());
    EXPECT_EQ(failed.error(), "offline");
}

// resolve() and fail() return whether they were the one that finished the promise. The counter
// shows that the refused fail() does not run the continuation a second time.
TEST(Task, ContinuationsRunOnTheMainThreadQueueOnce) {
    Promise<int> p;
    int seen = 0, calls = 0;
    p.task().then([&](const Task<int>& t) { seen = t.result(), ++calls; });
    EXPECT_TRUE(p.resolve(7));
    EXPECT_FALSE(p.fail("late")) << "the first finish wins";
    EXPECT_EQ(calls, 0) << "continuations wait for the main thread";
    MainThread::drain();
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(calls, 1);
    p.task().then([&](const Task<int>&) { ++calls; });
    MainThread::drain();
    EXPECT_EQ(calls, 2) << "a continuation added after the end still runs";
}
