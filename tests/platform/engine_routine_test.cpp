// Routines: when each kind of wait resumes, nesting, stopping, and ending with the owner.
#include <functional>

#include "platform/engine_test_util.h"

namespace vt::test {
namespace {

// Frame numbers at which the routine passed each point, -1 for "never".
struct Trace {
    std::vector<long> resumed;
    bool finished = false;
    // True when the resumption ran inside a fixed step and deltaTime() gave the fixed step's
    // length there.
    bool fixedDelta = false;
};

// Notes the frame before and after a single wait, so a wait that never ends leaves one entry and
// finished stays false. The Trace is held by raw pointer and must outlive each resumption.
Routine waitOnce(Trace* t, WaitCondition w) {
    t->resumed.push_back(static_cast<long>(Time::frameCount()));
    co_await std::move(w);
    t->resumed.push_back(static_cast<long>(Time::frameCount()));
    // Read straight after the resumption, while Time still describes the phase that resumed the
    // routine.
    t->fixedDelta = Time::inFixedStep() && Time::deltaTime() == Time::fixedDeltaTime();
    t->finished = true;
}

// With n = 0 the loop body is skipped, so the routine notes its frame and ends without suspending.
Routine frames(Trace* t, int n) {
    for (int i = 0; i < n; ++i) co_await nextFrame();
    t->resumed.push_back(static_cast<long>(Time::frameCount()));
}

Routine nested(Trace* t) {
    t->resumed.push_back(static_cast<long>(Time::frameCount()));
    co_await frames(t, 2);
    co_await frames(t, 0);  // returns without waiting: the outer one goes straight on
    t->resumed.push_back(static_cast<long>(Time::frameCount()));
    t->finished = true;
}

// Ends only from outside, by a stop or through its owner. It waits before it records, so the start
// itself leaves no entry.
Routine forever(Trace* t) {
    for (;;) {
        co_await nextFrame();
        t->resumed.push_back(static_cast<long>(Time::frameCount()));
    }
}

// Records before throwing, so the trace shows that the fault came on the n-th frame after the
// start and not earlier.
Routine throwsAfter(Trace* t, int n) {
    for (int i = 0; i < n; ++i) co_await nextFrame();
    t->resumed.push_back(static_cast<long>(Time::frameCount()));
    throw std::runtime_error("routine fault");
}

Routine nestedThrow(Trace* t) {
    co_await throwsAfter(t, 1);
    t->finished = true;  // never reached: the fault ends the whole chain
}

struct Host : Component {
    // May stay empty: tests that call startRoutine() themselves leave it unset, and start() then
    // does nothing.
    std::function<void(Host&)> onStart;
    void start() override {
        if (onStart) onStart(*this);
    }
};

struct WaitCase {
    const char* name;
    // A factory and not a finished condition, because the flag is a local of the running test and
    // the wait has to be made inside start().
    std::function<WaitCondition(bool* flag)> wait;
    float timeScale;
    int raiseFlagAt;            // frame whose update sets the flag, 0 for never
    std::vector<long> resumed;  // frames at start and at resumption; one entry when it never resumes in 100
    bool inFixedStep = false;
};

// googletest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class Waits : public EngineTest, public ::testing::WithParamInterface<WaitCase> {};

// The routine starts in start() of frame 1, before that frame's update.
TEST_P(Waits, ResumeOnTheRightFrame) {
    const auto& c = GetParam();
    Time::setTimeScale(c.timeScale);
    Trace t;
    bool flag = false;
    auto& host = e().createObject("H").addComponent<Host>();
    // waitOnce() is called from start(), so its first entry is frame 1. The captured locals
    // outlive the frames run below.
    host.onStart = [&](Host& h) { h.startRoutine(waitOnce(&t, c.wait(&flag))); };
    // The cap ends the cases whose wait cannot finish, such as game seconds at scale zero.
    for (int f = 1; f <= 100 && !t.finished; ++f) {
        // The tick phase comes before routines resume in a frame, so a flag raised in frame 7
        // already ends the wait in frame 7.
        if (f == c.raiseFlagAt) e().addFrameHook(FramePhase::NetworkTick, [&] { flag = true; });
        e().runFrame(1.0f / 60.0f);
    }
    EXPECT_EQ(t.resumed, c.resumed);
    EXPECT_EQ(t.fixedDelta, c.inFixedStep);
}

const WaitCase WAIT_CASES[] = {
    {"next_frame", [](bool*) { return nextFrame(); }, 1.0f, 0, {1, 2}},
    {"end_of_frame_is_the_same_frame", [](bool*) { return endOfFrame(); }, 1.0f, 0, {1, 1}},
    {"half_a_game_second", [](bool*) { return waitSeconds(0.5f); }, 1.0f, 0, {1, 31}},
    {"game_seconds_follow_time_scale", [](bool*) { return waitSeconds(0.5f); }, 0.5f, 0, {1, 61}},
    {"game_seconds_never_pass_at_scale_zero", [](bool*) { return waitSeconds(0.1f); }, 0.0f, 0, {1}},
    {"real_seconds_ignore_time_scale", [](bool*) { return waitRealSeconds(0.5f); }, 0.0f, 0, {1, 31}},
    {"zero_seconds_is_the_next_frame", [](bool*) { return waitSeconds(0.0f); }, 1.0f, 0, {1, 2}},
    {"until_the_flag_is_up", [](bool* f) { return waitUntil([f] { return *f; }); }, 1.0f, 7, {1, 7}},
    {"while_the_flag_is_down", [](bool* f) { return waitWhile([f] { return !*f; }); }, 1.0f, 4, {1, 4}},
    // Frame 1 is 1/60 s: the first fixed step comes in frame 2.
    {"fixed_update_resumes_inside_the_next_step", [](bool*) { return waitForFixedUpdate(); }, 1.0f, 0, {1, 2}, true},
};

INSTANTIATE_TEST_SUITE_P(Engine, Waits, ::testing::ValuesIn(WAIT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

using Routines = EngineTest;

TEST_F(Routines, NestedRoutineRunsToItsEndBeforeTheOuterGoesOn) {
    Trace t;
    auto& host = e().createObject("H").addComponent<Host>();
    host.startRoutine(nested(&t));  // outside a frame: frame 0
    e().runFrames(5);
    // The outer routine notes 0, frames(2) resumes in frames 1 and 2 and notes 2, frames(0) notes
    // 2 at once, and the outer one notes 2 again in the same frame.
    EXPECT_EQ(t.resumed, (std::vector<long>{0, 2, 2, 2}));
    EXPECT_TRUE(t.finished);
}

TEST_F(Routines, StartRunsUpToTheFirstWaitAtOnce) {
    Trace t;
    auto& host = e().createObject("H").addComponent<Host>();
    host.startRoutine(waitOnce(&t, nextFrame()));
    // No frame has been run, so the one entry comes from the code before the wait.
    EXPECT_EQ(t.resumed, (std::vector<long>{0}));
}

struct StopCase {
    const char* name;
    // Called between the second and third frame, outside both. A routine that was ended shows {1,
    // 2}; one that survived shows {1, 2, 3, 4}.
    std::function<void(Engine&, GameObject&, Host&, RoutineId)> stopAtFrame3;
    std::vector<long> resumed;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class Stopping : public EngineTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(Stopping, EndsOrKeepsTheRoutine) {
    const auto& c = GetParam();
    Trace t;
    auto& obj = e().createObject("H");
    auto& host = obj.addComponent<Host>();
    const RoutineId id = host.startRoutine(forever(&t));
    EXPECT_TRUE(id);
    e().runFrames(2);
    c.stopAtFrame3(e(), obj, host, id);
    e().runFrames(2);
    EXPECT_EQ(t.resumed, c.resumed);
}

const StopCase STOP_CASES[] = {
    {"by_id", [](Engine&, GameObject&, Host& h, RoutineId id) { h.stopRoutine(id); }, {1, 2}},
    {"all_of_the_component", [](Engine&, GameObject&, Host& h, RoutineId) { h.stopAllRoutines(); }, {1, 2}},
    {"another_components_stop_leaves_it",
     [](Engine&, GameObject& o, Host&, RoutineId id) { o.addComponent<Host>().stopRoutine(id); }, {1, 2, 3, 4}},
    {"owner_destroyed", [](Engine& e, GameObject& o, Host&, RoutineId) { e.destroy(&o); }, {1, 2}},
    {"owner_component_destroyed", [](Engine& e, GameObject&, Host& h, RoutineId) { e.destroy(&h); }, {1, 2}},
    {"object_deactivated_even_when_reactivated",
     [](Engine&, GameObject& o, Host&, RoutineId) {
         // Deactivation ends the routine for good and does not merely pause it, so switching the
         // object back on brings nothing back.
         o.setActive(false);
         o.setActive(true);
     },
     {1, 2}},
    {"parent_deactivated",
     [](Engine& e, GameObject& o, Host&, RoutineId) {
         // The object's own active flag is not touched here; it becomes inactive through its new
         // parent alone.
         auto& p = e.createObject("P");
         o.transform().setParent(&p.transform());
         p.setActive(false);
     },
     {1, 2}},
    {"component_disabled_keeps_running", [](Engine&, GameObject&, Host& h, RoutineId) { h.setEnabled(false); },
     {1, 2, 3, 4}},
};

INSTANTIATE_TEST_SUITE_P(Engine, Stopping, ::testing::ValuesIn(STOP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Routines, AFaultEndsThatRoutineOnlyAndIsLogged) {
    Trace bad, good, chain;
    auto& host = e().createObject("H").addComponent<Host>();
    host.startRoutine(throwsAfter(&bad, 1));
    // Started between the two faulting routines, so its unbroken trace shows that a throw does not
    // keep the others from resuming in the same frame.
    host.startRoutine(forever(&good));
    host.startRoutine(nestedThrow(&chain));
    e().runFrames(3);
    EXPECT_EQ(bad.resumed, (std::vector<long>{1}));
    EXPECT_EQ(good.resumed, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(chain.resumed, (std::vector<long>{1}));
    EXPECT_FALSE(chain.finished);
    // One error for each started routine: the fault that passes through nestedThrow() is logged
    // once, not once per nesting level. The assertion stops the test before errors[0] is read from
    // an empty list.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("routine fault"), std::string::npos);
    errors.clear();
}

TEST_F(Routines, CannotStartOnAnInactiveObject) {
    Trace t;
    auto& obj = e().createObject("H");
    auto& host = obj.addComponent<Host>();
    obj.setActive(false);
    // The refused start gives an id that tests false. Reactivating the object and running two
    // frames then shows that the start was not kept for later.
    EXPECT_FALSE(host.startRoutine(forever(&t)));
    obj.setActive(true);
    e().runFrames(2);
    EXPECT_TRUE(t.resumed.empty());
}

TEST_F(Routines, ARoutineThatDeactivatesItsOwnObjectEndsCleanly) {
    struct SelfStop {
        // Object and trace come in as parameters, which the coroutine frame copies; captures of a
        // lambda would live in the lambda object instead.
        static Routine run(GameObject* o, Trace* t) {
            co_await nextFrame();
            o->setActive(false);
            t->resumed.push_back(static_cast<long>(Time::frameCount()));  // runs to its next wait
            co_await nextFrame();
            // Reached only if the routine were wrongly resumed; the -1 would then show up in the
            // trace.
            t->resumed.push_back(-1);
        }
    };
    Trace t;
    auto& obj = e().createObject("H");
    auto& host = obj.addComponent<Host>();
    host.startRoutine(SelfStop::run(&obj, &t));
    e().runFrames(3);
    // Active again, the object must still not wake the routine that was suspended at its second
    // wait.
    obj.setActive(true);
    e().runFrames(2);
    EXPECT_EQ(t.resumed, (std::vector<long>{1}));
}

}  // namespace
}  // namespace vt::test
