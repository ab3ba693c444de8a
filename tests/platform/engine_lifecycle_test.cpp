// Creation, start, activation, enabling and destroying, each as a table of what the log must read.
#include <functional>

#include "platform/engine_test_util.h"

namespace vt::test {
namespace {

using Log = std::vector<std::string>;

// One scenario as data: run drives the engine and cuts the log into slices, and expected holds
// what each slice must read.
struct LifecycleCase {
    const char* name;
    // Runs the scenario; returns the log slices to compare, one per checkpoint.
    std::function<std::vector<Log>(Engine&, std::function<Log()>)> run;
    std::vector<Log> expected;
};

// Lets GoogleTest print the name rather than the struct's bytes.
void PrintTo(const LifecycleCase& c, std::ostream* os) { *os << c.name; }

// Outside a build the probe has already logged awake and enable when this returns.
Probe& probeOn(Engine& e, const std::string& name, GameObject* parent = nullptr) {
    return e.createObject(name, parent).addComponent<Probe>();
}

// Silences the update lines of the probes that exist now; one added later logs them again unless
// it is told not to.
void quiet(Engine& e) {
    for (auto* p : e.findObjectsOfType<Probe>(true)) p->logUpdates = false;
}

class Lifecycle : public EngineTest, public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(Lifecycle, CallbacksComeInOrder) {
    const auto& c = GetParam();
    // The lambda gives the scenario access to the fixture's log. Each call returns what was logged
    // since the last one and empties it.
    const auto got = c.run(e(), [this] { return take(); });
    // Stops here on a different count, since the loop below indexes both lists with the same i.
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.expected[i]) << c.name << " checkpoint " << i;
    EXPECT_TRUE(errors.empty());
}

const LifecycleCase LIFECYCLE_CASES[] = {
    {"instantiate_runs_awake_and_enable_before_returning_start_waits_for_first_update",
     [](Engine& e, auto take) {
         // Registered inside the scenario and built by instantiate below. Awake and enable run in
         // the order the components were added, A, B, A, and not object by object.
         Resources::registerTemplate("pre_pair", [](Engine& en) -> GameObject& {
             auto& a = en.createObject("A");
             a.addComponent<Probe>();
             probeOn(en, "B", &a);
             a.addComponent<Probe>();  // a second component on A comes after B in build order
             return a;
         });
         std::vector<Log> out;
         GameObject* a = e.instantiate("pre_pair");
         out.push_back(take());
         EXPECT_NE(a, nullptr);
         // A frame of 1/60 s is shorter than the 0.02 s fixed step, so no fixed lines appear. All
         // starts come first, then all updates, then all late updates.
         e.runFrame(1.0f / 60.0f);
         out.push_back(take());
         return out;
     },
     {{"A.awake", "A.enable", "B.awake", "B.enable", "A.awake", "A.enable"},
      {"A.start", "B.start", "A.start", "A.update", "B.update", "A.update", "A.late", "B.late", "A.late"}}},
    {"add_component_outside_a_build_awakes_at_once_inside_a_build_at_its_end",
     [](Engine& e, auto take) {
         std::vector<Log> out;
         probeOn(e, "Out");
         out.push_back(take());
         // Callbacks are held back until the function returns, so "build-end" is logged before the
         // first awake. Each probe then gets awake and enable together before the next one's turn.
         e.build([&] {
             probeOn(e, "In1");
             probeOn(e, "In2");
             events().push_back("build-end");
         });
         out.push_back(take());
         return out;
     },
     {{"Out.awake", "Out.enable"}, {"build-end", "In1.awake", "In1.enable", "In2.awake", "In2.enable"}}},
    {"inactive_object_awakes_when_first_activated_and_starts_next_frame",
     [](Engine& e, auto take) {
         std::vector<Log> out;
         GameObject* o = nullptr;
         e.build([&] {
             o = &e.createObject("Sleeper");
             o->addComponent<Probe>().logUpdates = false;
             // Must happen inside the build: outside it the probe would have been awake before the
             // object could be turned off.
             o->setActive(false);
         });
         // A whole frame passes without a callback, which gives the empty first slice.
         e.runFrame(1.0f / 60.0f);
         out.push_back(take());
         o->setActive(true);
         out.push_back(take());
         e.runFrame(1.0f / 60.0f);
         out.push_back(take());
         return out;
     },
     {{}, {"Sleeper.awake", "Sleeper.enable"}, {"Sleeper.start"}}},
    {"disabled_component_awakes_but_gets_no_enable_start_or_updates_until_enabled",
     [](Engine& e, auto take) {
         std::vector<Log> out;
         Probe* p = nullptr;
         e.build([&] {
             p = &probeOn(e, "Off");
             // Still inside the build, so at its end the component awakes but is not enabled.
             // Unlike an inactive object, a disabled component does not put off its awake.
             p->setEnabled(false);
         });
         e.runFrames(2);
         out.push_back(take());
         p->setEnabled(true);
         out.push_back(take());
         // Start comes before the fixed step of the same frame, so the component is started when
         // its first fixed update runs.
         e.runFrame(1.0f / 60.0f);
         out.push_back(take());
         return out;
     },
     {{"Off.awake"}, {"Off.enable"}, {"Off.start", "Off.fixed", "Off.update", "Off.late"}}},
    {"deactivating_a_parent_disables_the_subtree_but_not_an_already_inactive_child",
     [](Engine& e, auto take) {
         std::vector<Log> out;
         auto& parent = e.createObject("P");
         parent.addComponent<Probe>();
         probeOn(e, "C", &parent);
         auto& hidden = e.createObject("H", &parent);
         // Turned off before the probe is added, so H's probe does not awake and stays out of
         // every slice.
         hidden.setActive(false);
         hidden.addComponent<Probe>();
         quiet(e);
         e.runFrame(1.0f / 60.0f);
         take();
         parent.setActive(false);
         out.push_back(take());
         // Child 0 is C. Its own flag stays set while the hierarchy flag drops, and that is how
         // reactivating the parent brings C back but leaves H off.
         EXPECT_TRUE(parent.transform().child(0)->gameObject().activeSelf());
         EXPECT_FALSE(parent.transform().child(0)->gameObject().activeInHierarchy());
         parent.setActive(true);
         out.push_back(take());
         return out;
     },
     {{"P.disable", "C.disable"}, {"P.enable", "C.enable"}}},
    {"destroy_is_deferred_to_the_end_of_frame_disable_before_destroy_children_along",
     [](Engine& e, auto take) {
         std::vector<Log> out;
         auto& parent = e.createObject("P");
         parent.addComponent<Probe>();
         probeOn(e, "C", &parent);
         auto& killer = e.createObject("K");
         struct Killer : Component {
             Ref<GameObject> victim;
             void update() override {
                 // get returns null once the victim has been destroyed, so later updates do not
                 // destroy it again.
                 if (auto* v = victim.get()) {
                     Engine::instance().destroy(v);
                     // The reference already reads as missing right after the call, although the
                     // object's callbacks and memory wait for the end of the frame.
                     events().push_back(std::string("destroy-called:") + (victim ? "still" : "missing"));
                 }
             }
         };
         // Gets the start lines out of the way, so the checked slice holds the destruction alone.
         e.runFrame(1.0f / 60.0f);
         take();
         quiet(e);
         killer.addComponent<Killer>().victim = &parent;
         e.runFrame(1.0f / 60.0f);  // Killer starts this frame, destroys in its update
         // The whole subtree is disabled first and destroyed second, the parent ahead of the child
         // in both passes.
         out.push_back(take());
         EXPECT_EQ(e.find("/P"), nullptr);
         return out;
     },
     {{"destroy-called:missing", "P.disable", "C.disable", "P.destroy", "C.destroy"}}},
    {"destroying_a_component_leaves_its_object",
     [](Engine& e, auto take) {
         std::vector<Log> out;
         auto& o = e.createObject("O");
         Probe& a = o.addComponent<Probe>();
         o.addComponent<Probe>();
         quiet(e);
         take();
         // The log below has a single start for two probes: the doomed component is skipped while
         // its sibling starts normally.
         e.destroy(&a);
         EXPECT_EQ(o.getComponents<Probe>().size(), 2u);  // still there until the end of the frame
         e.runFrame(1.0f / 60.0f);
         out.push_back(take());
         EXPECT_EQ(o.getComponents<Probe>().size(), 1u);
         return out;
     },
     {{"O.start", "O.disable", "O.destroy"}}},
    {"object_never_active_gets_no_destroy_callback",
     [](Engine& e, auto take) {
         std::vector<Log> out;
         auto& o = e.createObject("Never");
         // Turned off before the probe exists, so it never awakes, and a component that did not
         // awake is not told of its destruction.
         o.setActive(false);
         o.addComponent<Probe>();
         e.destroy(&o);
         e.runFrame(1.0f / 60.0f);
         out.push_back(take());
         return out;
     },
     {{}}},
    {"start_of_a_component_made_during_update_waits_for_the_next_frame",
     [](Engine& e, auto take) {
         struct Spawner : Component {
             bool done = false;
             void update() override {
                 // Without this guard each frame would add another probe and spoil the second
                 // slice.
                 if (done) return;
                 done = true;
                 auto& p = Engine::instance().createObject("Late").addComponent<Probe>();
                 p.logUpdates = true;
             }
         };
         std::vector<Log> out;
         e.createObject("S").addComponent<Spawner>();
         // The new probe awakes at once, during the update, but gets neither start nor late update
         // in this frame.
         e.runFrame(1.0f / 60.0f);
         out.push_back(take());
         // Two frames add up to 0.033 s, which passes 0.02, so one fixed step runs here, after the
         // start.
         e.runFrame(1.0f / 60.0f);
         out.push_back(take());
         return out;
     },
     {{"Late.awake", "Late.enable"}, {"Late.start", "Late.fixed", "Late.update", "Late.late"}}},
};

INSTANTIATE_TEST_SUITE_P(Engine, Lifecycle, ::testing::ValuesIn(LIFECYCLE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

using Handles = EngineTest;

TEST_F(Handles, DestroyedSlotsAreReusedWithANewGenerationAndOldRefsStayMissing) {
    auto& a = e().createObject("A");
    Probe& p = a.addComponent<Probe>();
    Ref<GameObject> ra = &a;
    Ref<Probe> rp = &p;
    // A reference to a derived type converts to one of its base and still finds the same
    // component.
    Ref<Component> rc = rp;
    // Copied now, because a is freed at the end of the frame and can't be asked later.
    const Handle old = a.handle();
    EXPECT_EQ(ra.get(), &a);
    EXPECT_EQ(rc.get(), &p);
    EXPECT_EQ(e().objectCount(), 1u);

    e().destroy(&a);
    // References go missing at the call itself, while reading a directly still works until the
    // frame ends.
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rp);
    EXPECT_TRUE(a.isDestroyed());
    EXPECT_EQ(e().objectCount(), 1u);  // the memory goes at the end of the frame
    e().runFrame(1.0f / 60.0f);
    EXPECT_EQ(e().objectCount(), 0u);

    auto& b = e().createObject("B");
    auto& q = b.addComponent<Probe>();
    // Two slots were freed, one for the object and one for its component, and both kinds draw on
    // the same slots. Either newcomer may have taken the old index.
    EXPECT_TRUE(b.handle().index == old.index || q.handle().index == old.index);
    // The index is in use again, so the changed generation is what keeps the old reference from
    // finding the new object.
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rp);
    EXPECT_FALSE(Ref<GameObject>(nullptr));
    EXPECT_FALSE(Ref<GameObject>());
}

TEST_F(Handles, ResetDropsEverythingAndKeepsOldHandlesMissing) {
    auto& a = e().createObject("A");
    a.addComponent<Probe>();
    Ref<GameObject> ra = &a;
    // Frees everything at once without waiting for a frame, so a must not be touched after this
    // line.
    Engine::reset();
    EXPECT_FALSE(ra);
    EXPECT_EQ(e().objectCount(), 0u);
    auto& b = e().createObject("B");
    // Would fail if a reset started the generations over, since B could then get the same handle A
    // had.
    EXPECT_NE(b.handle(), ra.handle());
    EXPECT_FALSE(ra);
    EXPECT_EQ(Time::frameCount(), 0u);
}

using Failures = EngineTest;

TEST_F(Failures, AThrowingCallbackIsLoggedAndTheFrameGoesOn) {
    struct Thrower : Component {
        void update() override { throw std::runtime_error("boom"); }
    };
    e().createObject("T").addComponent<Thrower>();
    probeOn(e(), "After");
    e().runFrame(1.0f / 60.0f);
    ASSERT_EQ(errors.size(), 1u);
    // The error names both the exception text and the path of the object that threw.
    EXPECT_NE(errors[0].find("boom"), std::string::npos);
    EXPECT_NE(errors[0].find("/T"), std::string::npos);
    const auto log = take();
    // After was created second, so its update in the same frame shows that the exception did not
    // cut the round short.
    EXPECT_NE(std::find(log.begin(), log.end(), "After.update"), log.end());
    // The error was expected, so it is taken off the list.
    errors.clear();
}

TEST_F(Failures, ServiceThatDestroysItselfInAwakeNeverStarts) {
    struct Selfish : Probe {
        void awake() override {
            // Logs the awake line first, so the log shows that the callback ran before the object
            // destroyed itself.
            Probe::awake();
            Engine::instance().destroy(&gameObject());
        }
    };
    e().createObject("S").addComponent<Selfish>();
    e().runFrame(1.0f / 60.0f);
    // Enable and start are skipped, and with no enable there is no disable either. Destroy is
    // still reported because awake did run.
    EXPECT_EQ(take(), (Log{"S.awake", "S.destroy"}));
}

}  // namespace
}  // namespace vt::test
