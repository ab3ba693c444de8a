#pragma once
// State shared by the engine core's source files. Not part of the platform interface.
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine.h"

namespace vt {
namespace detail {

constexpr float FIXED_DELTA = 0.02f;
// A long stall (a debugger, a slow load) would otherwise run hundreds of steps in one frame and stall
// again; past this many the backlog is dropped.
constexpr int MAX_FIXED_STEPS_PER_FRAME = 8;

struct Clock {
    uint64_t frame = 0;
    double time = 0.0;      // game seconds
    double realTime = 0.0;  // unscaled seconds of the driven frames
    float delta = 0.0f;
    float unscaledDelta = 0.0f;
    float scale = 1.0f;
    double fixedAccumulator = 0.0;
    bool inFixed = false;
};
Clock& clock();

constexpr int KEY_COUNT = static_cast<int>(Key::F4) + 1;
constexpr int MOUSE_BUTTONS = 8;

struct InputState {
    std::array<bool, KEY_COUNT> held{}, down{}, up{};
    std::array<bool, MOUSE_BUTTONS> mouseHeld{}, mouseDown{}, mouseUp{};
    Vector2 mouse{0.0f};
    Vector2 lastMouse{0.0f};
    std::vector<Touch> touches;
    std::string text;
    bool touchPath = false;

    // Queued by the injection calls, applied in the next input phase.
    struct Press {
        int code;
        bool pressed;
    };
    std::vector<Press> keyQueue, mouseQueue;
    std::optional<Vector2> mouseQueued;
    std::optional<std::vector<Touch>> touchesQueued;
    std::string textQueued;

    void apply();
};
InputState& input();

struct ResourceStore {
    std::map<std::string, TemplateBuilder> templates;
    std::set<std::string> assets;
};
ResourceStore& resources();

// Every object and component owns one slot; a handle is a slot index plus the slot's generation.
struct Slot {
    uint32_t generation = 1;
    GameObject* object = nullptr;
    Component* component = nullptr;
    bool pending = false;     // a component whose destroy is pending
    bool isCollider = false;
    bool destroyCalled = false;
    int32_t live = -1;        // index in the update list
    int32_t collider = -1;    // index in the contact list
    uint32_t routines = 0;    // routines this component owns
};

struct RoutineEntry {
    uint64_t id = 0;
    Handle owner;
    Routine::Handle top;
    bool running = false;
    bool dead = false;
    uint64_t waitFrame = 0;
    uint64_t serial = 0;
    double deadline = 0.0;
};

struct ColliderRec {
    Collider* collider = nullptr;
    uint32_t slot = 0;
    Vector3 min{0.0f}, max{0.0f};
    Rigidbody* body = nullptr;
    uint64_t bodyVersion = ~uint64_t{0};
};

enum class ContactKind { Enter, Stay, Exit };
struct ContactEvent {
    ContactKind kind;
    uint32_t a, b;
    uint32_t genA, genB;
};

// Set by a routine's unhandled_exception so the scheduler ends the whole chain it belongs to.
extern bool routineFailed;

}  // namespace detail

struct Engine::Impl {
    Impl();
    ~Impl();
    static Impl*& current();
    detail::Resolved resolve(Handle h) const;

    // ---- slots
    std::vector<detail::Slot> slots;
    std::vector<uint32_t> freeSlots;
    uint32_t allocSlot();
    void freeSlot(uint32_t index);
    GameObject* objectAt(Handle h) const;        // live or destroy-pending
    Component* componentAt(Handle h) const;      // live or destroy-pending
    Component* liveComponent(Handle h) const;    // not destroy-pending
    bool alive(Handle h) const { return objectAt(h) || componentAt(h); }

    // ---- objects and lifecycle
    std::vector<GameObject*> roots;
    size_t objects = 0;
    int buildDepth = 0;
    std::vector<Handle> pendingCreation;
    std::vector<std::function<void()>> afterBuild;  // whenBuilt callbacks of the build in progress
    std::vector<Handle> startQueue, startScratch;
    std::vector<Component*> live;
    size_t liveHoles = 0;
    int iterating = 0;
    std::vector<Handle> destroyQueue, componentDestroyQueue;
    std::vector<Handle> destroyScratch;
    std::unordered_map<std::string, std::vector<GameObject*>> tags;
    uint64_t structureVersion = 0;
    bool inFrame = false;
    bool tearingDown = false;

    GameObject& create(const std::string& name, GameObject* parent);
    void attach(GameObject* owner, std::unique_ptr<Component> c);
    void activateComponent(Component* c);
    void deactivateComponent(Component* c);
    void setActive(GameObject* o, bool active);
    void hierarchyChanged(GameObject* root, bool nowActive);
    void setEnabled(Component* c, bool enabled);
    void endBuild();
    void addLive(Component* c);
    void removeLive(Component* c);
    void compactLive();
    void flushStarts();
    void markDestroyed(GameObject* o);
    void destroyObjectNow(GameObject* o);
    void destroyComponentNow(Component* c);
    void processDestroys();
    void detach(GameObject* o);
    void deleteTree(GameObject* o, bool callbacks);
    void tagRemove(GameObject* o);
    void tagAdd(GameObject* o);
    void clearAll();

    // ---- routines
    std::vector<std::unique_ptr<detail::RoutineEntry>> routines;
    uint64_t nextRoutineId = 0;
    uint64_t waitSerial = 0;
    int routinesRunning = 0;
    enum class Pass { Frame, EndOfFrame, Fixed };
    RoutineId start(Component* owner, Routine routine);
    void resume(detail::RoutineEntry& e, bool first);
    void finish(detail::RoutineEntry& e);
    void stop(detail::RoutineEntry& e);
    void stopRoutines(Component* owner);
    void routinePass(Pass pass);
    bool ready(detail::RoutineEntry& e, Pass pass, uint64_t passSerial);

    // ---- contacts
    std::vector<detail::ColliderRec> colliders;
    std::vector<uint32_t> order;  // colliders sorted by min x, kept between steps
    bool orderDirty = true;
    std::vector<uint32_t> activeStatic, activeDynamic;
    std::vector<uint64_t> contacts, contactScratch;  // sorted pair keys (low slot << 32 | high slot)
    std::vector<detail::ContactEvent> contactEvents;
    void registerCollider(Component* c);
    void unregisterCollider(Component* c);
    void contactStep();
    void deliver(const detail::ContactEvent& ev);

    // ---- frame
    struct Hook {
        int id;
        std::shared_ptr<const std::function<void()>> fn;  // shared so a running hook survives the list moving
        bool removed = false;
    };
    std::array<std::vector<Hook>, 6> hooks;
    int nextHookId = 0;
    void runHooks(FramePhase phase);
    void fixedStep();
    template <class F> void eachLive(F&& call);

    // ---- scenes
    struct Scene {
        std::string name;
        SceneBuilder builder;
    };
    std::map<int, Scene> scenes;
    std::string activeScene;
    int activeSceneIndex = -1;
    std::optional<int> pendingLoad;
    void loadNow(int index);
    std::optional<int> sceneIndex(const std::string& name) const;

    bool paused = false;
    bool quit = false;
    size_t lastContacts = 0;
};

// Calls a component callback; an exception is logged and ends only that call.
void logCallbackError(const Component* c, const char* what, const char* message);
template <class F>
inline void guarded(const Component* c, const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        logCallbackError(c, what, e.what());
    } catch (...) {
        logCallbackError(c, what, "unknown exception");
    }
}

}  // namespace vt
