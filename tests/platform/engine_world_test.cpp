// Lookups, transforms, scenes, resources, input and the order of one frame.
#include <functional>

#include "platform/engine_test_util.h"

namespace vt::test {
namespace {

using Log = std::vector<std::string>;

// Compares by distance with an absolute tolerance, since rotating and scaling leave small float
// errors. It serves for positions, scales and angles in degrees alike.
bool near(const Vector3& a, const Vector3& b) { return glm::length(a - b) < 1e-4f; }

// /MainCanvas/Panel_hud/Text_cat, an inactive /MainCanvas/Panel_off/Text_cat and a camera.
struct Tree {
    GameObject *canvas, *hud, *cat, *off, *hiddenCat, *cam;
};

// The order of creation matters: Panel_off comes before Panel_hud, which makes it child 0 and puts
// its Text_cat first in tree order.
Tree makeTree(Engine& e) {
    Tree t;
    t.canvas = &e.createObject("MainCanvas");
    t.off = &e.createObject("Panel_off", t.canvas);
    t.hiddenCat = &e.createObject("Text_cat", t.off);
    t.hud = &e.createObject("Panel_hud", t.canvas);
    t.cat = &e.createObject("Text_cat", t.hud);
    t.off->setActive(false);
    // The one Probe in the tree sits on an inactive object, so a search by type finds it only when
    // inactive objects are asked for.
    t.hiddenCat->addComponent<Probe>();
    t.cam = &e.createObject("Main Camera");
    t.cam->setTag("MainCamera");
    t.cam->addComponent<Camera>();
    return t;
}

using Lookup = EngineTest;

TEST_F(Lookup, PathsTagsTypesAndCamera) {
    const Tree t = makeTree(e());
    struct Case {
        std::string path;
        // The result expected from find(); the next field is the one expected from
        // findIncludingInactive().
        GameObject* active;
        GameObject* any;
    };
    // A leading slash ties the path to a root object, while a path without one may begin at any
    // depth. An empty path or an empty segment matches nothing.
    const Case cases[] = {
        {"/MainCanvas/Panel_hud/Text_cat", t.cat, t.cat},
        {"/MainCanvas/Panel_off/Text_cat", nullptr, t.hiddenCat},
        {"Panel_hud/Text_cat", t.cat, t.cat},
        {"Text_cat", t.cat, t.hiddenCat},  // tree order: the inactive panel comes first
        {"/Panel_hud", nullptr, nullptr},  // not a root
        {"/MainCanvas//Text_cat", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"/MainCanvas", t.canvas, t.canvas},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(e().find(c.path), c.active) << c.path;
        EXPECT_EQ(e().findIncludingInactive(c.path), c.any) << c.path;
    }
    // A search from a transform is relative to it and, unlike find() on the engine, also returns
    // objects that are inactive.
    EXPECT_EQ(t.canvas->transform().find("Panel_off/Text_cat"), &t.hiddenCat->transform());
    EXPECT_EQ(t.canvas->transform().find("Panel_hud/Nope"), nullptr);
    EXPECT_EQ(t.canvas->transform().child(1), &t.hud->transform());
    // The canvas has two children, so index 2 is out of range and gives null.
    EXPECT_EQ(t.canvas->transform().child(2), nullptr);
    EXPECT_EQ(t.cat->path(), "/MainCanvas/Panel_hud/Text_cat");

    EXPECT_EQ(e().findObjectOfType<Probe>(), nullptr);
    EXPECT_NE(e().findObjectOfType<Probe>(true), nullptr);
    EXPECT_EQ(e().findWithTag("MainCamera"), t.cam);
    ASSERT_NE(e().mainCamera(), nullptr);
    EXPECT_EQ(&e().mainCamera()->gameObject(), t.cam);
    // The main camera needs both the tag and an enabled Camera. Each condition is taken away by
    // itself, and the component is enabled again first so that the second null is due to the tag
    // alone.
    t.cam->getComponent<Camera>()->setEnabled(false);
    EXPECT_EQ(e().mainCamera(), nullptr);
    t.cam->getComponent<Camera>()->setEnabled(true);
    t.cam->setTag("Untagged");
    EXPECT_EQ(e().mainCamera(), nullptr);
    // New objects carry this tag, and the camera was just given it back: canvas, hud, cat and
    // camera make four.
    EXPECT_EQ(e().findGameObjectsWithTag("Untagged").size(), 4u);  // the inactive two are left out

    // Lookups stop finding a destroyed object and its children at once, without a frame in
    // between.
    e().destroy(t.hud);
    EXPECT_EQ(e().find("/MainCanvas/Panel_hud/Text_cat"), nullptr);
}

using Transforms = EngineTest;

TEST_F(Transforms, ReparentingKeepsLocalValuesOrTheWorldPose) {
    struct Case {
        bool keepWorld;
        Vector3 localPos;
        Vector3 worldPos;
        Vector3 localScale;
        Vector3 worldEuler;
    };
    // Parent at (10,0,0), turned 90 degrees about y, scaled 2; the child starts at the root at (0,0,5).
    const Case cases[] = {
        {true, {-2.5f, 0, -5}, {0, 0, 5}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}},
        {false, {0, 0, 5}, {20, 0, 0}, {1, 1, 1}, {0, 90, 0}},
    };
    for (const auto& c : cases) {
        // Each case needs an empty world, because the root count at the end of the loop covers all
        // objects.
        Engine::reset();
        auto& p = e().createObject("P");
        p.transform().setPosition({10, 0, 0});
        p.transform().setEulerAngles({0, 90, 0});
        p.transform().setLocalScale(Vector3{2.0f});
        auto& ch = e().createObject("C");
        ch.transform().setPosition({0, 0, 5});
        ch.transform().setParent(&p.transform(), c.keepWorld);
        EXPECT_TRUE(near(ch.transform().localPosition(), c.localPos)) << c.keepWorld;
        EXPECT_TRUE(near(ch.transform().position(), c.worldPos)) << c.keepWorld;
        EXPECT_TRUE(near(ch.transform().localScale(), c.localScale)) << c.keepWorld;
        const Vector3 euler = ch.transform().eulerAngles();
        // An angle of 0 may come back as 360 after the conversion from a rotation, so a full turn
        // about x or y is accepted too.
        EXPECT_TRUE(near(euler, c.worldEuler) || near(euler, c.worldEuler + Vector3{360, 0, 0}) ||
                    near(euler, c.worldEuler + Vector3{0, 360, 0}))
            << c.keepWorld << " " << euler.x << "," << euler.y << "," << euler.z;
        // Only the parent is left as a root; the child has to leave that list when it is attached.
        EXPECT_EQ(e().rootObjects().size(), 1u);
    }
    // A cycle is refused.
    auto& a = e().createObject("A");
    auto& b = e().createObject("B", &a);
    // The refusal leaves both links as they were: A stays a root and B stays its child.
    a.transform().setParent(&b.transform());
    EXPECT_EQ(a.transform().parent(), nullptr);
    EXPECT_EQ(b.transform().parent(), &a.transform());
}

TEST_F(Transforms, ReparentingUnderAnInactiveParentDisables) {
    auto& hidden = e().createObject("Hidden");
    hidden.setActive(false);
    auto& o = e().createObject("O");
    o.addComponent<Probe>();
    // Drops the awake and enable entries so that the next log holds just the effect of the
    // reparenting.
    take();
    // The callbacks run inside setParent(), with no frame in between. The object's own active flag
    // is unchanged, so moving it back to the root enables it again.
    o.transform().setParent(&hidden.transform());
    EXPECT_EQ(take(), (Log{"O.disable"}));
    o.transform().setParent(nullptr);
    EXPECT_EQ(take(), (Log{"O.enable"}));
}

// The order goes from a, b, c to b, c, a, and then to c, b, a once c is moved to index 0. The
// siblings in between shift and keep their relative order.
TEST_F(Transforms, SiblingOrder) {
    auto& p = e().createObject("P");
    auto& a = e().createObject("a", &p);
    auto& b = e().createObject("b", &p);
    auto& c = e().createObject("c", &p);
    a.transform().setAsLastSibling();
    EXPECT_EQ(a.transform().siblingIndex(), 2);
    c.transform().setSiblingIndex(0);
    EXPECT_EQ(p.transform().child(0), &c.transform());
    EXPECT_EQ(p.transform().child(1), &b.transform());
}

// ---- scenes

struct Service : Probe {
    // A function static outlives a single test, so a test that relies on it clears it at its
    // beginning and end.
    static Ref<Service>& instance() {
        static Ref<Service> r;
        return r;
    }

protected:
    // The first instance registers itself and survives scene loads. A later one finds the slot
    // taken and destroys its own object, returning before it could replace the first or be marked
    // to survive. The base call comes first so that both are logged.
    void awake() override {
        Probe::awake();
        if (instance() && instance().get() != this) {
            Engine::instance().destroy(&gameObject());
            return;
        }
        instance() = this;
        gameObject().dontDestroyOnLoad();
    }
};

// Registers the builders only; the objects are made when a scene is loaded. Update logging is
// switched off so that the logs hold just creation, start and destruction.
void registerScenes(Engine& e) {
    e.registerScene(0, "Boot", [](Engine& en) {
        en.createObject("Conn").addComponent<Service>().logUpdates = false;
        en.createObject("BootThing").addComponent<Probe>().logUpdates = false;
    });
    e.registerScene(1, "Menu", [](Engine& en) {
        en.createObject("MenuA").addComponent<Probe>().logUpdates = false;
        en.createObject("MenuB").addComponent<Probe>().logUpdates = false;
    });
}

using Scenes = EngineTest;

TEST_F(Scenes, LoadNowRunsEveryCreationCallbackBeforeAnyStart) {
    registerScenes(e());
    Log loaded;
    e().sceneLoaded.add([&](const std::string& n) { loaded.push_back(n); });
    ASSERT_TRUE(e().loadSceneNow("Menu"));
    // Outside a frame the scene is built during the call. The start entries are missing because
    // start() waits for the next frame.
    EXPECT_EQ(take(), (Log{"MenuA.awake", "MenuA.enable", "MenuB.awake", "MenuB.enable"}));
    e().runFrame(1.0f / 60.0f);
    EXPECT_EQ(take(), (Log{"MenuA.start", "MenuB.start"}));
    EXPECT_EQ(loaded, (Log{"Menu"}));
    EXPECT_EQ(e().activeSceneName(), "Menu");
    EXPECT_EQ(e().activeSceneIndex(), 1);
    // An unknown name and an unknown index both return false, and each logs one error, which gives
    // the two counted below.
    EXPECT_FALSE(e().loadSceneNow("Nowhere"));
    EXPECT_FALSE(e().loadScene(7));
    EXPECT_EQ(errors.size(), 2u);
    errors.clear();
}

TEST_F(Scenes, LoadIsDeferredSurvivorsStayAndASecondServiceDestroysItself) {
    Service::instance().reset();
    registerScenes(e());
    ASSERT_TRUE(e().loadSceneNow("Boot"));
    e().runFrame(1.0f / 60.0f);
    Service* first = Service::instance().get();
    ASSERT_NE(first, nullptr);
    // Drops what the Boot scene logged while it was created and started.
    take();

    ASSERT_TRUE(e().loadScene(1));
    EXPECT_EQ(e().activeSceneName(), "Boot");  // not before the end of the frame
    e().runFrame(1.0f / 60.0f);
    EXPECT_EQ(e().activeSceneName(), "Menu");
    // The old scene is disabled and destroyed before the new one is built. Conn has no entries
    // because it survives the load and its updates are not logged.
    EXPECT_EQ(take(), (Log{"BootThing.disable", "BootThing.destroy", "MenuA.awake", "MenuA.enable", "MenuB.awake",
                           "MenuB.enable"}));
    EXPECT_EQ(Service::instance().get(), first);

    ASSERT_TRUE(e().loadScene("Boot"));
    // The load takes place at the end of the first frame, and the second leaves time for the
    // newcomer's destruction to finish.
    e().runFrames(2);
    EXPECT_EQ(e().findObjectsOfType<Service>().size(), 1u);
    EXPECT_EQ(Service::instance().get(), first);
    const auto log = take();
    // Both services have the same object name, so the count of one, together with the unchanged
    // instance, shows that the first was not destroyed.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Conn.destroy"), 1);  // the newcomer
    EXPECT_NE(e().find("/Conn"), nullptr);
    EXPECT_NE(e().find("/BootThing"), nullptr);
    EXPECT_EQ(e().find("/MenuA"), nullptr);
    Service::instance().reset();
}

TEST_F(Scenes, LoadNowInsideAFrameWaitsForItsEnd) {
    registerScenes(e());
    struct Loader : Component {
        void update() override {
            Engine::instance().loadSceneNow("Menu");
            // Touches the object after the request, so the old scene has to stay in place until
            // the frame ends, even for a load asked for "now".
            gameObject().setName("Asked");
        }
    };
    e().createObject("L").addComponent<Loader>();
    e().runFrame(1.0f / 60.0f);
    EXPECT_EQ(e().activeSceneName(), "Menu");
    EXPECT_EQ(e().find("/Asked"), nullptr);
}

// ---- resources

using Resource = EngineTest;

TEST_F(Resource, TemplatesAndAssetsByPath) {
    // Registering stores the builder and creates nothing; instantiate() calls it to make the
    // object.
    Resources::registerTemplate("pre_coin", [](Engine& en) -> GameObject& {
        auto& o = en.createObject("Coin");
        o.addComponent<Probe>().logUpdates = false;
        return o;
    });
    Resources::registerAsset("audio/audio_04");
    EXPECT_TRUE(Resources::hasTemplate("pre_coin"));
    EXPECT_TRUE(Resources::hasAsset("audio/audio_04"));
    EXPECT_FALSE(Resources::hasAsset("audio/audio_05"));
    auto& parent = e().createObject("Parent");
    parent.transform().setPosition({1, 0, 0});
    struct PoseAtAwake : Component {
        // Starts at a value that differs from the expected pose, so a match shows that awake() ran
        // and already saw the final position.
        Vector3 seen{-1.0f};
        void awake() override { seen = transform().position(); }
    };
    Resources::registerTemplate("pre_posed", [](Engine& en) -> GameObject& {
        auto& o = en.createObject("Posed");
        o.addComponent<PoseAtAwake>();
        return o;
    });
    // The position is in world space: under a parent at (1,0,0) the object still stands at
    // (5,0,5), not at (6,0,5).
    GameObject* posed = e().instantiate("pre_posed", {5, 0, 5}, math::euler(0, 90, 0), &parent.transform());
    ASSERT_NE(posed, nullptr);
    EXPECT_TRUE(near(posed->getComponent<PoseAtAwake>()->seen, {5, 0, 5}));
    EXPECT_EQ(posed->transform().parent(), &parent.transform());
    EXPECT_NE(e().instantiate("pre_coin"), nullptr);
    // An unknown template gives null and logs the one error counted below.
    EXPECT_EQ(e().instantiate("pre_missing"), nullptr);
    EXPECT_EQ(errors.size(), 1u);
    errors.clear();
    // A reset also empties the template registry, so templates have to be registered again after
    // it.
    Engine::reset();
    EXPECT_FALSE(Resources::hasTemplate("pre_coin"));
}

// ---- input

using InputTest = EngineTest;

TEST_F(InputTest, KeysAndButtonsApplyFromTheNextFrame) {
    struct Step {
        std::function<void()> inject;
        bool held, down, up;
    };
    // The steps build on each other, as the key state carries over from one to the next. In the
    // last one, press and release fall between two frames: the key is not held, but both edges are
    // reported, so a quick tap is not lost.
    const Step steps[] = {
        {[] { Input::pressKey(Key::Space); }, true, true, false},
        {[] {}, true, false, false},
        {[] { Input::releaseKey(Key::Space); }, false, false, true},
        {[] {}, false, false, false},
        {[] { Input::pressKey(Key::Space); Input::releaseKey(Key::Space); }, false, true, true},  // a tap
    };
    int i = 0;
    for (const auto& s : steps) {
        s.inject();
        // Checked for the first step only; before the second frame the down edge of the first is
        // still being reported.
        EXPECT_FALSE(Input::getKeyDown(Key::Space) && i == 0);  // not before the frame
        e().runFrame(1.0f / 60.0f);
        EXPECT_EQ(Input::getKey(Key::Space), s.held) << i;
        EXPECT_EQ(Input::getKeyDown(Key::Space), s.down) << i;
        EXPECT_EQ(Input::getKeyUp(Key::Space), s.up) << i;
        ++i;
    }
    // Keys and buttons outside the valid range read as not held.
    EXPECT_FALSE(Input::getKey(Key::None));
    EXPECT_FALSE(Input::getKey(static_cast<Key>(999)));
    EXPECT_FALSE(Input::getMouseButton(-1));
}

TEST_F(InputTest, MouseTextTouchesAndTheTouchPath) {
    Input::setMousePosition({10, 20});
    Input::pressMouseButton(0);
    Input::typeText("hé");
    e().runFrame(1.0f / 60.0f);
    EXPECT_EQ(Input::mousePosition(), Vector2(10, 20));
    EXPECT_TRUE(Input::getMouseButtonDown(0));
    EXPECT_EQ(Input::inputString(), "hé");
    EXPECT_EQ(Input::touchCount(), 0);  // the touch path is off
    e().runFrame(1.0f / 60.0f);
    // Typed text and the down edge last one frame, while the button stays held until it is
    // released.
    EXPECT_EQ(Input::inputString(), "");
    EXPECT_FALSE(Input::getMouseButtonDown(0));
    EXPECT_TRUE(Input::getMouseButton(0));

    // Touches that are set directly are reported even with the touch path off.
    Input::setTouches({Touch{3, {5, 6}, {0, 0}, TouchPhase::Began}});
    e().runFrame(1.0f / 60.0f);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).fingerId, 3);
    // An index past the last touch gives a Touch whose fingerId is 0.
    EXPECT_EQ(Input::getTouch(5).fingerId, 0);
    e().runFrame(1.0f / 60.0f);
    EXPECT_EQ(Input::touchCount(), 0);  // touches last one frame

    // With the touch path on, the held left button stands in for a finger.
    Input::setTouchPathEnabled(true);
    Input::setMousePosition({30, 20});
    e().runFrame(1.0f / 60.0f);
    ASSERT_EQ(Input::touchCount(), 1);
    // The button has been held since the first frame, so the touch shows as moved and not as
    // begun. The delta is (30,20) - (10,20) = (20,0).
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::getTouch(0).deltaPosition, Vector2(20, 0));
    Input::releaseMouseButton(0);
    // The release is reported as one frame with an ended touch, and the count drops to zero in the
    // frame after.
    e().runFrame(1.0f / 60.0f);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::Ended);
    e().runFrame(1.0f / 60.0f);
    EXPECT_EQ(Input::touchCount(), 0);
}

// ---- the frame

using Frame = EngineTest;

// Each round marks two points of the same frame: the usual resumption and the end-of-frame one.
// Started outside a frame, it logs nothing until the next one.
Routine everyPhase() {
    for (int i = 0; i < 2; ++i) {
        co_await nextFrame();
        events().push_back("routine");
        co_await endOfFrame();
        events().push_back("endOfFrame");
    }
}

TEST_F(Frame, PhasesRunInOrder) {
    struct Mark : Component {
        void fixedUpdate() override { events().push_back("fixed"); }
        void update() override { events().push_back("update"); }
        void lateUpdate() override { events().push_back("late"); }
        void onDestroy() override { events().push_back("destroyed"); }
    };
    // Listed in the reverse of the order in which they run, so the result shows that the phase
    // decides and not the order of registration.
    const std::pair<FramePhase, const char*> hooks[] = {
        {FramePhase::Render, "render"},           {FramePhase::NetworkSend, "send"},
        {FramePhase::NetworkRender, "netRender"}, {FramePhase::NetworkTick, "tick"},
        {FramePhase::NetworkReceive, "receive"},  {FramePhase::Input, "input"},
    };
    // The init-capture copies the pointer out of the structured binding, so the hook does not
    // depend on the loop variable.
    for (const auto& [phase, name] : hooks) e().addFrameHook(phase, [n = name] { events().push_back(n); });
    registerScenes(e());
    struct Host : Component {};
    auto& host = e().createObject("R").addComponent<Host>();
    auto& o = e().createObject("O");
    o.addComponent<Mark>();
    // A fixed step is 1/50 s, so 1/60 s is too short for one. The next frame brings the total to
    // 1/30 s, which gives the single "fixed" entry below.
    e().runFrame(1.0f / 60.0f);  // starts it, no fixed step yet
    host.startRoutine(everyPhase());
    take();
    e().destroy(&o);
    // Only a request at this point; the scene changes after the end-of-frame routines of the next
    // frame.
    e().loadScene("Menu");
    auto& o2 = e().createObject("O2");
    o2.addComponent<Mark>();
    e().runFrame(1.0f / 60.0f);
    const auto log = take();
    // O is gone from destroy() on; O2 starts in the fixed step and is destroyed by the scene load.
    const Log expected{"input", "fixed", "receive", "tick", "update", "netRender", "routine", "late", "send", "render",
                       "endOfFrame", "destroyed", "destroyed", "MenuA.awake", "MenuA.enable", "MenuB.awake",
                       "MenuB.enable"};
    EXPECT_EQ(log, expected);
    e().runFrame(1.0f / 60.0f);
    EXPECT_EQ(Time::frameCount(), 3u);
}

TEST_F(Frame, FixedStepsFollowGameTimeWithACap) {
    struct Count : Component {
        int steps = 0;
        void fixedUpdate() override { ++steps; }
    };
    struct Case {
        float delta;
        int frames;
        float scale;
        int steps;
    };
    // Steps are frames x delta x scale x 50, rounded down: three frames of 1/60 s make 0.05 s and
    // so 2 steps, and 30 frames of 1/30 s at half speed make 0.5 s and so 25. The cap holds per
    // frame, so two stalls give 16. A negative delta adds no steps.
    const Case cases[] = {
        {1.0f / 60.0f, 60, 1.0f, 50},  // one second is fifty steps
        {1.0f / 60.0f, 3, 1.0f, 2},
        {1.0f / 30.0f, 30, 0.5f, 25},
        {1.0f / 60.0f, 60, 0.0f, 0},
        {1.0f, 1, 1.0f, 8},  // a stall runs at most eight and drops the rest
        {1.0f, 2, 1.0f, 16},
        {-1.0f, 5, 1.0f, 0},
    };
    for (const auto& c : cases) {
        Engine::reset();
        Time::setTimeScale(c.scale);
        auto& counter = e().createObject("C").addComponent<Count>();
        // A frame of zero length starts the component without adding game time, so the count
        // depends on the frames of the case alone.
        e().runFrame(0.0f);  // start
        for (int i = 0; i < c.frames; ++i) e().runFrame(c.delta);
        EXPECT_EQ(counter.steps, c.steps) << c.delta << " x" << c.frames << " scale " << c.scale;
    }
    Engine::reset();
    e().runFrames(60);
    // Sixty float additions of 1/60 need not give exactly 1, hence the tolerance.
    EXPECT_NEAR(Time::time(), 1.0f, 1e-5f);
    EXPECT_EQ(Time::frameCount(), 60u);
}

TEST_F(Frame, HooksCanBeRemovedEvenFromInsideAHook) {
    int calls = 0;
    // Declared before the hook, which captures it by reference. It is assigned when addFrameHook()
    // returns, before the first frame can call the hook.
    int id = 0;
    id = e().addFrameHook(FramePhase::Render, [&] {
        ++calls;
        // Removes the hook while it is being called, so the engine has to cope with a change to
        // its hooks during the phase.
        e().removeFrameHook(id);
    });
    e().runFrames(3);
    EXPECT_EQ(calls, 1);
}

TEST_F(Frame, PauseAndQuitReachActiveComponents) {
    struct App : Component {
        // Has no initial value and must be set before a pause or quit can reach the component.
        Log* log;
        void onApplicationPause(bool p) override { log->push_back(p ? "pause" : "resume"); }
        void onApplicationQuit() override { log->push_back("quit"); }
    };
    Log log;
    e().createObject("A").addComponent<App>().log = &log;
    auto& off = e().createObject("Off");
    off.setActive(false);
    // Gets the same log, so a callback wrongly sent to the inactive object would show up as an
    // extra entry.
    off.addComponent<App>().log = &log;
    e().setPaused(true);
    // Setting the state it already has sends nothing, and a second quit() below is silent in the
    // same way.
    e().setPaused(true);
    e().setPaused(false);
    e().quit();
    e().quit();
    EXPECT_EQ(log, (Log{"pause", "resume", "quit"}));
    EXPECT_TRUE(e().quitRequested());
}

}  // namespace
}  // namespace vt::test
