// Cost of one engine frame in a match-like scene: 5,000 objects, of which 406 are trigger volumes
// (city blocks, sea objects, drops, clouds) and 40 spheres with rigidbodies move through them.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/engine.h"
#include "platform/random.h"

namespace {

using namespace vt;

// Times whole engine frames over a seeded scene of trigger volumes, moving storms and filler
// props. buildMatch creates everything in one build call and runs two frames, then the benchmark
// loop steps the engine by a fixed 1/60 s and sums the contacts of each step. Mover carries the
// storms across the field, which makes them enter and leave the volumes, and TouchList does a
// small piece of work on each callback. The engine is one shared instance, so it is reset before
// and after each run.
constexpr float HALF_MAP = 80.0f;
constexpr int TOTAL_OBJECTS = 5000;

// Gives an object an update call with almost no work in it and leaves its transform alone.
struct Spin : Component {
    float angle = 0.0f;
    void update() override { angle += Time::deltaTime(); }
};

// Keeps a touch list the way the world objects do.
struct TouchList : Component {
    // Rises on enter and falls on exit, so it equals the current number of overlaps as long as the
    // two come in pairs.
    int touching = 0;
    long stays = 0;
    void onTriggerEnter(Collider&) override { ++touching; }
    void onTriggerStay(Collider&) override { ++stays; }
    void onTriggerExit(Collider&) override { --touching; }
};

struct Mover : Component {
    Vector3 velocity{0.0f};
    void update() override {
        Vector3 p = transform().position() + velocity * Time::deltaTime();
        // Wraps x and z but not the height: 80.1 becomes -79.9. One correction is enough, since a
        // storm at up to 8 units/s moves about 0.13 units in a 1/60 s frame.
        for (int axis : {0, 2}) {
            if (p[axis] > HALF_MAP) p[axis] -= 2 * HALF_MAP;
            if (p[axis] < -HALF_MAP) p[axis] += 2 * HALF_MAP;
        }
        transform().setPosition(p);
    }
};

// Braces evaluate their values left to right, so x is drawn before z and a seed gives the same
// spots again.
Vector3 spot(float y = 0.0f) { return {Random::range(-HALF_MAP, HALF_MAP), y, Random::range(-HALF_MAP, HALF_MAP)}; }

// The caller adds the collider, as its shape differs by kind.
GameObject& volume(Engine& e, const std::string& name, const Vector3& at) {
    auto& o = e.createObject(name);
    o.transform().setPosition(at);
    o.addComponent<TouchList>();
    return o;
}

void buildMatch(Engine& e) {
    // The scene follows from this seed and the order of the draws; one more random call shifts
    // everything placed after it.
    Random::seed(2026);
    int made = 0;
    e.build([&] {
        auto& world = e.createObject("World");
        ++made;
        for (int i = 0; i < 200; ++i) {
            auto& block = volume(e, "Block", spot(2.0f));
            if (i % 3 == 0) block.transform().setEulerAngles({0, Random::range(0.0f, 90.0f), 0});
            block.addComponent<BoxCollider>().size = {Random::range(2.0f, 6.0f), Random::range(3.0f, 9.0f),
                                                     Random::range(2.0f, 6.0f)};
            // The visible mesh lives on a child.
            e.createObject("Mesh", &block).addComponent<Spin>();
            // The block and its mesh child count as two objects towards the total.
            made += 2;
        }
        for (int i = 0; i < 80; ++i) {
            auto& sea = volume(e, "Sea", spot(-0.5f));
            sea.addComponent<BoxCollider>().size = {Random::range(4.0f, 10.0f), 1.0f, Random::range(4.0f, 10.0f)};
            ++made;
        }
        for (int i = 0; i < 100; ++i) {
            auto& drop = volume(e, "Drop", spot(0.5f));
            if (i % 2)
                drop.addComponent<SphereCollider>().radius = 0.6f;
            else
                drop.addComponent<BoxCollider>().size = Vector3{1.0f};
            ++made;
        }
        for (int i = 0; i < 26; ++i) {
            auto& cloud = volume(e, "Cloud", spot(1.0f));
            cloud.addComponent<SphereCollider>().radius = Random::range(3.0f, 6.0f);
            cloud.setTag("TAG_CLOUD");
            ++made;
        }
        for (int i = 0; i < 40; ++i) {
            auto& storm = volume(e, "Storm", spot(0.5f));
            storm.setTag("TAG_VORL");
            storm.addComponent<Rigidbody>();
            // Radii grow evenly from 0.2 for the first storm to 7.0 for the last.
            storm.addComponent<SphereCollider>().radius = 0.2f + 6.8f * static_cast<float>(i) / 39.0f;
            const Vector2 dir = Random::insideUnitCircle();
            storm.addComponent<Mover>().velocity = Vector3{dir.x, 0, dir.y} * 8.0f;
            ++made;
        }
        // The loops above make 647 objects with the world object, so 4,353 props follow.
        while (made < TOTAL_OBJECTS) {
            e.createObject("Prop", &world).addComponent<Spin>();
            ++made;
        }
    });
    e.runFrames(2);  // past the starts
}

void BM_EngineFrame(benchmark::State& state) {
    // The library may call this function several times with different iteration counts, so each
    // call starts from an empty engine and the same seed.
    Engine::reset();
    Engine& e = Engine::instance();
    buildMatch(e);
    size_t contacts = 0;
    int64_t frames = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        e.runFrame(1.0f / 60.0f);
        contacts += e.contactsLastStep();
        ++frames;
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - began;
    state.counters["objects"] = static_cast<double>(e.objectCount());
    state.counters["contacts_per_frame"] = static_cast<double>(contacts) / static_cast<double>(frames);
    state.counters["ms_per_frame"] = spent.count() / static_cast<double>(frames);
    Engine::reset();
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
