#pragma once
// The engine core: a tree of named objects with components, their lifecycle, routines, time, triggers,
// scenes, resources and input. Headless; the window layer draws what is here.
//
// Lifecycle rules the game depends on:
// - Objects made while a scene or template is being built get their creation callbacks (awake, then
//   onEnable) when the build finishes, all of them before the builder's caller goes on; a component added
//   outside a build gets them inside addComponent. Inactive objects get awake when first activated.
// - start() runs before the component's first update, never inside instantiate or addComponent. When a
//   scene loads, every creation callback of the scene runs before any start.
// - A build started inside another build (a scene builder instantiating templates) runs its callbacks at
//   the end of the outermost one.
// - destroy() is deferred to the end of the frame and takes the children along; onDisable then onDestroy
//   run then (onDestroy only for components that were awoken). From the destroy() call on, the object and
//   its components read missing (Ref, find, rootObjects) and get no more updates, contacts or routines.
// - Inactive objects and disabled components get no updates and no contacts. Deactivating an object
//   stops its components' routines; disabling a component does not.
// - Callbacks that throw are logged; the frame goes on.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/event.h"
#include "platform/mathf.h"

namespace vt {

class GameObject;
class Component;
class Transform;
class Collider;
class Engine;

// ---- weak handles -----------------------------------------------------------------------------------

// An id and generation; reads as missing (get() == nullptr) once the object or component is destroyed.
// Keep these, never raw pointers, across frames.
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 = never valid
    bool operator==(const Handle&) const = default;
};

namespace detail {
struct Resolved {
    GameObject* object = nullptr;
    Component* component = nullptr;
};
// Looks up a live object or component; both null when it is gone (or destroy is pending).
Resolved resolve(Handle h);
}

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p);  // empty for nullptr
    Ref(T& p) : Ref(&p) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : handle_(other.handle()) {}

    T* get() const;
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    Handle handle() const { return handle_; }
    void reset() { handle_ = {}; }
    bool operator==(const Ref& o) const { return handle_ == o.handle_; }

private:
    Handle handle_;
};

// ---- transform --------------------------------------------------------------------------------------

class Transform {
public:
    GameObject& gameObject() const { return *owner_; }

    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    Vector3 localEulerAngles() const;
    void setLocalPosition(const Vector3& p);
    void setLocalRotation(const Quaternion& q);
    void setLocalEulerAngles(const Vector3& degrees);
    void setLocalScale(const Vector3& s);

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 eulerAngles() const;  // each in [0, 360)
    Vector3 lossyScale() const;
    void setPosition(const Vector3& p);
    void setRotation(const Quaternion& q);
    void setEulerAngles(const Vector3& degrees);

    Vector3 forward() const;  // +z of the object in world space
    Vector3 right() const;    // +x
    Vector3 up() const;       // +y
    void translate(const Vector3& delta);  // in world space
    void rotate(const Vector3& eulerDegrees);  // in local space
    void lookAt(const Vector3& worldPoint, const Vector3& up = Vector3{0, 1, 0});

    Vector3 transformPoint(const Vector3& local) const;
    Vector3 inverseTransformPoint(const Vector3& world) const;
    Vector3 transformDirection(const Vector3& local) const;
    glm::mat4 localToWorld() const;

    Transform* parent() const;
    // keepWorldPose true keeps the world position, rotation and (as far as it can) scale; false keeps
    // the local values. A parent of nullptr moves the object to the scene root. Cycles are refused.
    void setParent(Transform* parent, bool keepWorldPose = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* child(int index) const;  // nullptr when out of range
    // Relative path of child names separated by '/' ("Panel_board/Text_score"); inactive included.
    Transform* find(const std::string& path) const;
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsLastSibling();
    bool isChildOf(const Transform& other) const;  // true for itself as well

private:
    friend class GameObject;
    friend class Engine;
    GameObject* owner_ = nullptr;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{0.0f};
    Quaternion localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 localScale_{1.0f};
};

// ---- components -------------------------------------------------------------------------------------

// A routine: a coroutine owned by a component. It ends when it returns, when stopped by its handle or
// by stopAllRoutines, and when its owner is destroyed or its object deactivated. An exception inside it
// (or inside a routine it awaits) is logged and ends that whole routine only. Waits resume in the
// routine phase of a later frame (next frame, seconds, predicates), in this frame's end-of-frame phase,
// or at the end of the next fixed step.
class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;
    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    ~Routine();
    Handle release() { return std::exchange(h_, {}); }

    // co_await of a routine inside another runs it to completion first.
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    void await_suspend(std::coroutine_handle<promise_type> outer);
    void await_resume() const noexcept {}

private:
    Handle h_;
};

struct WaitCondition {
    enum class Kind { NextFrame, EndOfFrame, GameSeconds, RealSeconds, Until, FixedStep };
    Kind kind = Kind::NextFrame;
    float seconds = 0.0f;
    std::function<bool()> predicate;
};

struct Routine::promise_type {
    Routine get_return_object() { return Routine{Handle::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception();
    // Awaiting a wait condition hands it to the scheduler.
    std::suspend_always await_transform(WaitCondition w) {
        wait = std::move(w);
        return {};
    }
    Routine&& await_transform(Routine&& r) { return std::move(r); }

    WaitCondition wait;
    std::coroutine_handle<promise_type> child;   // a nested routine being awaited
    std::coroutine_handle<promise_type> parent;  // the routine awaiting this one
};

WaitCondition waitSeconds(float gameSeconds);  // scaled by Time::timeScale
WaitCondition waitRealSeconds(float seconds);
WaitCondition nextFrame();
WaitCondition endOfFrame();
WaitCondition waitForFixedUpdate();
// Inside a routine, capture its locals by reference (the frame outlives the wait) and never put a lambda
// with owning captures inside a co_await expression: GCC 12 destroys such a temporary twice. Name it first.
WaitCondition waitUntil(std::function<bool()> predicate);
WaitCondition waitWhile(std::function<bool()> predicate);

struct RoutineId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const RoutineId&) const = default;
};

class Component {
public:
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool compareTag(const std::string& tag) const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;
    Handle handle() const { return handle_; }

    // Runs the routine up to its first wait now; it then resumes when its wait is over.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();

    template <class T> T* getComponent() const;
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;

protected:
    Component() = default;

    virtual void awake() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
    virtual void onDestroy() {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerStay(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onApplicationQuit() {}

private:
    friend class GameObject;
    friend class Engine;
    GameObject* owner_ = nullptr;
    Handle handle_;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // onEnable delivered and onDisable not yet
};

// ---- objects ----------------------------------------------------------------------------------------

class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag);
    bool compareTag(const std::string& tag) const { return tag_ == tag; }
    int layer = 0;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void setActive(bool active);
    bool isDestroyed() const { return destroyPending_; }
    Handle handle() const { return handle_; }
    // "/A/B/C" from the scene root.
    std::string path() const;

    template <class T, class... Args> T& addComponent(Args&&... args);
    template <class T> T* getComponent() const;
    template <class T> std::vector<T*> getComponents() const;
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* getComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Survives scene loads (only a root object can; a child's root is moved along).
    void dontDestroyOnLoad();
    bool survivesSceneLoad() const { return keepOnLoad_; }

private:
    friend class Engine;
    friend class Transform;
    explicit GameObject(std::string name);
    void attach(std::unique_ptr<Component> c);

    std::string name_;
    std::string tag_ = "Untagged";
    Transform transform_;
    bool activeSelf_ = true;
    bool destroyPending_ = false;
    bool keepOnLoad_ = false;
    Handle handle_;
    std::vector<std::unique_ptr<Component>> components_;
};

// ---- triggers ---------------------------------------------------------------------------------------

// Trigger volumes. Contacts are found in the fixed step for every overlapping pair of enabled colliders on
// active objects where at least one side carries a Rigidbody (on its object or an ancestor); each side's
// components get onTriggerEnter once, onTriggerStay every later step and onTriggerExit when they part.
// Switching a collider off or destroying it sends no exit to either side; switching it on while it
// overlaps sends an enter at the next fixed step. Every collider is a trigger volume (no physical
// response); colliders under one rigidbody do not touch each other; the moving side hears first.
class Collider : public Component {
public:
    bool isTrigger = true;
    Vector3 center{0.0f};  // local
    // World-space bounds (axis-aligned) of the volume.
    virtual void worldBounds(Vector3& min, Vector3& max) const = 0;
    struct Rigidbody* attachedRigidbody() const;
protected:
    void onEnable() override;
    void onDisable() override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;  // scaled by the largest axis of the world scale
    void worldBounds(Vector3& min, Vector3& max) const override;
};

class BoxCollider : public Collider {
public:
    Vector3 size{1.0f};  // local; oriented with the object's rotation and scaled by its world scale
    void worldBounds(Vector3& min, Vector3& max) const override;
};

// Marks an object as moving: only pairs with at least one rigidbody are tested for contacts.
struct Rigidbody : public Component {
    bool isKinematic = true;
    bool useGravity = false;
};

// Exact overlap test of two colliders' world volumes (sphere-sphere, sphere-box, box-box).
bool overlaps(const Collider& a, const Collider& b);

// ---- renderers and camera (data; the window layer draws them) ---------------------------------------

struct Bounds {
    Vector3 center{0.0f};
    Vector3 size{0.0f};
    Vector3 min() const { return center - size * 0.5f; }
    Vector3 max() const { return center + size * 0.5f; }
};

class Renderer : public Component {
public:
    Bounds localBounds{Vector3{0.0f}, Vector3{1.0f}};
    std::string sortingLayer = "Default";
    int sortingOrder = 0;
    Color color{1.0f};
    std::string texture;  // resource path of the main texture, empty for none
    // World-space axis-aligned bounds of localBounds under the object's transform.
    Bounds bounds() const;
};

class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    Color background{0.0f, 0.0f, 0.0f, 1.0f};
    int depth = 0;
};

// ---- time and input ---------------------------------------------------------------------------------

namespace Time {
// Fixed steps of 0.02 game seconds run as the accumulated game time needs, at most 8 per frame; a
// longer stall drops the rest. time() is the frame's game time, also inside fixed steps.
float deltaTime();          // the fixed delta inside fixed steps and their contact callbacks
float unscaledDeltaTime();
float fixedDeltaTime();     // 0.02
float time();               // game seconds since start (scaled)
float realtimeSinceStartup();
float timeScale();
void setTimeScale(float scale);
uint64_t frameCount();
bool inFixedStep();
}  // namespace Time

enum class Key {
    None, A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, Return, Escape, Backspace, Tab, LeftShift, RightShift, LeftControl, RightControl,
    UpArrow, DownArrow, LeftArrow, RightArrow, F1, F2, F3, F4
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position{0.0f};  // screen pixels, origin bottom-left
    Vector2 deltaPosition{0.0f};
    TouchPhase phase = TouchPhase::Began;
};

namespace Input {
bool getKey(Key key);
bool getKeyDown(Key key);  // pressed this frame
bool getKeyUp(Key key);
Vector2 mousePosition();   // screen pixels, origin bottom-left
bool getMouseButton(int button);
bool getMouseButtonDown(int button);
bool getMouseButtonUp(int button);
int touchCount();
Touch getTouch(int index);  // a default touch when out of range
// The phone touch path; off on desktop unless switched on. While on, a frame without injected touches
// gets finger 0 from the left mouse button.
bool touchPathEnabled();
void setTouchPathEnabled(bool on);
std::string inputString();  // text typed this frame

// Injection, for the window layer and for tests. Press/release apply from the next frame's input phase.
void pressKey(Key key);
void releaseKey(Key key);
void setMousePosition(Vector2 position);
void pressMouseButton(int button);
void releaseMouseButton(int button);
void setTouches(std::vector<Touch> touches);  // the touches of the next frame (that frame only)
void typeText(const std::string& utf8);
void clear();
}  // namespace Input

// ---- scenes and resources ---------------------------------------------------------------------------

using SceneBuilder = std::function<void(Engine&)>;
// A template builder makes one object (with its children) and returns its root.
using TemplateBuilder = std::function<GameObject&(Engine&)>;

namespace Resources {
void registerTemplate(const std::string& path, TemplateBuilder builder);
bool hasTemplate(const std::string& path);
std::vector<std::string> templatePaths();  // sorted
// Asset paths (textures, sprites, sounds, materials) known to the game; the window layer loads them.
void registerAsset(const std::string& path);
bool hasAsset(const std::string& path);
void clear();
}  // namespace Resources

// Every lookup by path (Engine::find, findIncludingInactive, Transform::find) or by resource name
// (templates, assets, materials, the window's textures) that finds nothing is counted here, so a run can
// tell which objects and assets some component asks for and nothing makes. Engine::reset clears it.
namespace Lookups {
struct Miss {
    std::string scene;  // the active scene when the lookup ran
    std::string kind;   // "path", "template", "asset", "material" or "texture"
    std::string name;   // the absolute path or the resource name
    bool operator<(const Miss& o) const { return std::tie(scene, kind, name) < std::tie(o.scene, o.kind, o.name); }
};
void noteMiss(const std::string& kind, const std::string& name);
// Each lookup that found nothing, with how often it ran.
std::map<Miss, int> misses();
void clear();
}  // namespace Lookups

// Hooks of the frame for the network runner and the window layer.
enum class FramePhase { Input, NetworkReceive, NetworkTick, NetworkRender, NetworkSend, Render };

class Engine {
public:
    static Engine& instance();
    // Drops every object (without callbacks), routine, contact, scene, hook, template and asset; resets
    // time and input. Handles taken before stay missing. For tests.
    static void reset();

    // ---- objects
    // Makes an empty active object at the root (or under parent, keeping local values at zero).
    GameObject& createObject(const std::string& name, GameObject* parent = nullptr);
    // Runs a template builder as one build: creation callbacks run before this returns.
    GameObject* instantiate(const std::string& templatePath);
    GameObject* instantiate(const std::string& templatePath, const Vector3& position, const Quaternion& rotation,
                            Transform* parent = nullptr);
    // Runs any code as one build (creation callbacks deferred to its end).
    void build(const std::function<void()>& fn);
    // Runs fn once the build in progress has delivered its creation callbacks (at once outside a build),
    // so the network runner's spawned callback comes after them and before any start.
    void whenBuilt(std::function<void()> fn);
    void destroy(GameObject* object);  // deferred to the end of the frame; null is ignored
    void destroy(Component* component);
    void destroyImmediate(GameObject* object);

    GameObject* find(const std::string& path) const;  // "/A/B" absolute or "A" by name; active objects only
    GameObject* findIncludingInactive(const std::string& path) const;
    GameObject* findWithTag(const std::string& tag) const;  // active objects only
    std::vector<GameObject*> findGameObjectsWithTag(const std::string& tag) const;
    template <class T> T* findObjectOfType(bool includeInactive = false) const;
    template <class T> std::vector<T*> findObjectsOfType(bool includeInactive = false) const;
    std::vector<GameObject*> rootObjects() const;
    // The first enabled camera on an active object tagged "MainCamera".
    Camera* mainCamera() const;

    // ---- scenes
    void registerScene(int buildIndex, const std::string& name, SceneBuilder builder);
    // Deferred to the end of the frame: every object not surviving scene loads is destroyed, then the
    // builder runs as one build. loadSceneNow does it at once (start-up and tests).
    bool loadScene(const std::string& name);
    bool loadScene(int buildIndex);
    bool loadSceneNow(const std::string& name);
    const std::string& activeSceneName() const;
    int activeSceneIndex() const;
    Event<const std::string&> sceneLoaded;

    // ---- the frame
    // One frame of realDelta seconds: input, fixed steps, network receive and ticks, updates and network
    // render, routines, late updates, network send, render, end-of-frame routines, destroys, scene loads.
    void runFrame(float realDelta);
    // n frames of 1/60 s each.
    void runFrames(int n);
    int addFrameHook(FramePhase phase, std::function<void()> fn);
    void removeFrameHook(int id);
    void setPaused(bool paused);  // delivers onApplicationPause to every active component
    bool paused() const;
    void quit();  // delivers onApplicationQuit; quitRequested() then reads true
    bool quitRequested() const;

    // Counters for tests and benchmarks: objects held (destroy-pending ones until the frame's end), and
    // the contact pairs after the last fixed step.
    size_t objectCount() const;
    size_t contactsLastStep() const;

private:
    Engine();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend class GameObject;
    friend class Component;
    friend class Transform;
    friend class Collider;
    friend detail::Resolved detail::resolve(Handle);
};

inline Engine& engine() { return Engine::instance(); }

}  // namespace vt

#include "platform/engine_inl.h"
