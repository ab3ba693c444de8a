// Trigger contacts in the fixed step: enter, stay, exit per collider pair, and the quiet cases.
#include <functional>

#include "platform/engine_test_util.h"
#include "platform/random.h"

namespace vt::test {
namespace {

using Log = std::vector<std::string>;

// A moving sphere "M" (with a rigidbody) and a static sphere "S" at x = 0; radii 0.5, so they touch
// while |M.x| <= 1.
struct World {
    // Borrowed pointers: the engine owns the objects and components, so they hold only until the
    // object or component is destroyed.
    GameObject* mover;
    GameObject* still;
    SphereCollider* moverCollider;
    SphereCollider* stillCollider;
};

// M is created first, which is why its lines come before S's in the "start" logs. Update lines are
// switched off so that the logs hold just lifecycle and trigger callbacks.
World makeWorld(Engine& e, float moverX) {
    World w;
    w.mover = &e.createObject("M");
    w.mover->transform().setPosition({moverX, 0, 0});
    w.mover->addComponent<Rigidbody>();
    w.moverCollider = &w.mover->addComponent<SphereCollider>();
    w.mover->addComponent<Probe>().logUpdates = false;
    w.still = &e.createObject("S");
    w.stillCollider = &w.still->addComponent<SphereCollider>();
    w.still->addComponent<Probe>().logUpdates = false;
    return w;
}

// Runs frames of 0.02 s (one fixed step each).
void steps(Engine& e, int n) {
    for (int i = 0; i < n; ++i) e.runFrame(0.02f);
}

struct ContactCase {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores, and must be unique.
    const char* name;
    float startX;
    // Step 1 runs, then act, then step 2 and step 3 run.
    std::function<void(Engine&, World&)> act;
    // Three logs, one for each step; an empty one means that step must be silent.
    std::vector<Log> expected;  // per step
};

// GoogleTest finds this by its name and prints the case with it; otherwise it would dump the
// struct's raw bytes.
void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.name; }

class Contacts : public EngineTest, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(Contacts, DeliverTheRightCallbacks) {
    const auto& c = GetParam();
    World w = makeWorld(e(), c.startX);
    // Drops the awake and enable lines of the setup, so the first log begins with the starts.
    take();
    std::vector<Log> got;
    steps(e(), 1);
    got.push_back(take());
    c.act(e(), w);
    // Drops what act itself caused at once, such as S.disable from setActive(false). What the
    // engine puts off, such as a destroy at the end of the frame, still lands in the next step's
    // log.
    take();
    for (int i = 0; i < 2; ++i) {
        steps(e(), 1);
        got.push_back(take());
    }
    EXPECT_EQ(got, c.expected);
}

// The centres may be at most 0.5 + 0.5 = 1 apart, so moveTo(1.0f) keeps the contact and
// moveTo(5.0f) ends it.
auto moveTo(float x) {
    return [x](Engine&, World& w) { w.mover->transform().setPosition({x, 0, 0}); };
}

const ContactCase CONTACT_CASES[] = {
    {"enter_stay_exit_on_both_sides", 3.0f,
     [](Engine& e, World& w) {
         // At 0.9 the spheres touch, so step 2 enters. The hook moves M to 2.0 in frame 3, but the
         // Render phase comes after that frame's fixed step, so step 3 still logs a stay.
         w.mover->transform().setPosition({0.9f, 0, 0});
         // The hook outlives act, so it holds a Ref that it can test, not a bare pointer.
         e.addFrameHook(FramePhase::Render, [m = Ref<GameObject>(w.mover)] {
             if (m && Time::frameCount() == 3) m->transform().setPosition({2.0f, 0, 0});
         });
     },
     {{"M.start", "S.start"}, {"M.enter:S", "S.enter:M"}, {"M.stay:S", "S.stay:M"}}},
    {"leaving_sends_exit", 0.0f, moveTo(5.0f), {{"M.start", "S.start", "M.enter:S", "S.enter:M"}, {"M.exit:S", "S.exit:M"}, {}}},
    {"exactly_touching_counts", 1.0f, moveTo(1.0f), {{"M.start", "S.start", "M.enter:S", "S.enter:M"}, {"M.stay:S", "S.stay:M"}, {"M.stay:S", "S.stay:M"}}},
    // The rigidbody goes at the end of the frame; then the two are static and part.
    {"removing_the_rigidbody_parts_them", 0.0f,
     [](Engine& e, World& w) { e.destroy(w.mover->getComponent<Rigidbody>()); },
     {{"M.start", "S.start", "M.enter:S", "S.enter:M"}, {"M.stay:S", "S.stay:M"}, {"M.exit:S", "S.exit:M"}}},
    {"disabling_a_collider_sends_no_exit_and_enabling_it_enters_again", 0.0f,
     [](Engine& e, World& w) {
         // Disabling works at once and forgets the pair: step 2 is silent. The hook enables the
         // collider after step 2 has run, so step 3 reports a new enter and not a stay.
         w.stillCollider->setEnabled(false);
         e.addFrameHook(FramePhase::Render, [c = Ref<SphereCollider>(w.stillCollider)] {
             if (Time::frameCount() == 2) c->setEnabled(true);
         });
     },
     {{"M.start", "S.start", "M.enter:S", "S.enter:M"}, {}, {"M.enter:S", "S.enter:M"}}},
    {"deactivating_an_object_sends_no_exit", 0.0f, [](Engine&, World& w) { w.still->setActive(false); },
     {{"M.start", "S.start", "M.enter:S", "S.enter:M"}, {}, {}}},
    {"destroying_an_object_sends_no_exit", 0.0f, [](Engine& e, World& w) { e.destroy(w.still); },
     {{"M.start", "S.start", "M.enter:S", "S.enter:M"}, {"S.disable", "S.destroy"}, {}}},
    {"disabled_component_hears_nothing", 0.0f,
     [](Engine&, World& w) { w.still->getComponent<Probe>()->setEnabled(false); },
     {{"M.start", "S.start", "M.enter:S", "S.enter:M"}, {"M.stay:S"}, {"M.stay:S"}}},
    {"rigidbody_on_a_parent_counts", 0.0f,
     [](Engine& e, World& w) {
         // Body has no Probe, so it adds no lines, and it sits at the origin, where S is too.
         auto& body = e.createObject("Body");
         body.addComponent<Rigidbody>();
         // Takes effect only at the end of frame 2. Step 2 therefore still finds a body on both
         // sides and the contact goes on unbroken.
         e.destroy(w.mover->getComponent<Rigidbody>());
         w.still->transform().setParent(&body.transform());
     },
     // Once only S has a body (frame 3), S is the moving side and hears first.
     {{"M.start", "S.start", "M.enter:S", "S.enter:M"}, {"M.stay:S", "S.stay:M"}, {"S.stay:M", "M.stay:S"}}},
};

INSTANTIATE_TEST_SUITE_P(Engine, Contacts, ::testing::ValuesIn(CONTACT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

using ContactRules = EngineTest;

// S carries a sphere and a box, both around the origin, so M's sphere makes two pairs and each
// probe hears two enters. S's own two colliders are not a pair.
TEST_F(ContactRules, EachColliderPairIsItsOwnContact) {
    World w = makeWorld(e(), 0.0f);
    auto& second = w.still->addComponent<BoxCollider>();
    second.size = Vector3{1.0f};
    steps(e(), 1);
    EXPECT_EQ(e().contactsLastStep(), 2u);
    const auto log = take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "M.enter:S"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "S.enter:M"), 2);
}

TEST_F(ContactRules, CallbacksReadTheFixedDeltaAndCanDestroyTheirPartner) {
    struct Eater : Component {
        std::vector<float> deltas;
        void onTriggerEnter(Collider& other) override {
            deltas.push_back(Time::deltaTime());
            // Called while the step is still delivering contacts. The partner goes later, so M's
            // Probe can still be told about it.
            Engine::instance().destroy(&other.gameObject());
        }
    };
    World w = makeWorld(e(), 0.0f);
    auto& eater = w.mover->addComponent<Eater>();
    auto& third = e().createObject("T");
    third.addComponent<SphereCollider>();
    third.addComponent<Probe>().logUpdates = false;
    // 0.05 s holds two steps of 0.02 s, with 0.01 s left over.
    e().runFrame(0.05f);  // two fixed steps
    // One entry for S and one for T, not one per step. Both read 0.02, the fixed delta, and not
    // the frame's 0.05.
    EXPECT_EQ(eater.deltas, (std::vector<float>{0.02f, 0.02f}));
    const auto log = take();
    // The mover's probe heard both enters; the destroyed partners hear nothing more, and nobody an exit.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const auto& s) { return s.find("exit") != std::string::npos; }), 0);
    EXPECT_EQ(e().objectCount(), 1u);
}

// Both spheres sit at the origin and overlap fully; with no Rigidbody on either, that still makes
// no contact.
TEST_F(ContactRules, StaticCollidersNeverTouchEachOther) {
    for (const char* name : {"A", "B"}) {
        auto& o = e().createObject(name);
        o.addComponent<SphereCollider>();
        o.addComponent<Probe>().logUpdates = false;
    }
    take();
    steps(e(), 2);
    EXPECT_EQ(e().contactsLastStep(), 0u);
    EXPECT_EQ(take(), (Log{"A.start", "B.start"}));
}

// The broadphase must find exactly the pairs a test of every pair finds.
TEST_F(ContactRules, BroadphaseMatchesBruteForce) {
    // A fixed seed repeats the same scene and moves, so a failing step can be run again.
    Random::seed(7);
    std::vector<Collider*> all;
    std::vector<GameObject*> movers;
    for (int i = 0; i < 120; ++i) {
        const std::string number = std::to_string(i);
        auto& o = e().createObject("o" + number);
        o.transform().setPosition({Random::range(-20.0f, 20.0f), Random::range(-2.0f, 2.0f), Random::range(-20.0f, 20.0f)});
        o.transform().setEulerAngles({0, Random::range(0.0f, 360.0f), 0});
        // Gives 40 spheres and 80 turned boxes of widely different sizes; every eighth object, 15
        // in all, gets a body.
        if (i % 3 == 0) {
            auto& s = o.addComponent<SphereCollider>();
            s.radius = Random::range(0.2f, 3.0f);
            all.push_back(&s);
        } else {
            auto& b = o.addComponent<BoxCollider>();
            b.size = {Random::range(0.5f, 5.0f), Random::range(0.5f, 3.0f), Random::range(0.5f, 5.0f)};
            all.push_back(&b);
        }
        if (i % 8 == 0) {
            o.addComponent<Rigidbody>();
            movers.push_back(&o);
        }
    }
    for (int step = 0; step < 20; ++step) {
        // Only objects with a body move, so pairs form and part from step to step.
        for (auto* m : movers) m->transform().translate({Random::range(-1.0f, 1.0f), 0, Random::range(-1.0f, 1.0f)});
        e().runFrame(0.02f);
        size_t expected = 0;
        // Starting b at a + 1 visits each of the 120 * 119 / 2 = 7140 pairs once and never pairs a
        // collider with itself.
        for (size_t a = 0; a < all.size(); ++a)
            for (size_t b = a + 1; b < all.size(); ++b) {
                const bool bodyA = all[a]->attachedRigidbody(), bodyB = all[b]->attachedRigidbody();
                // The same rule the engine keeps: at least one side has a body. The shape test is
                // overlaps() itself, so this checks how many pairs are found, not the geometry.
                if ((bodyA || bodyB) && overlaps(*all[a], *all[b])) ++expected;
            }
        ASSERT_EQ(e().contactsLastStep(), expected) << "step " << step;
    }
}

}  // namespace
}  // namespace vt::test
