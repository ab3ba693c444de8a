// Objects, components and their lifecycle, the frame driver and scenes.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/core/engine_internal.h"
#include "platform/log.h"
#include "platform/task.h"

namespace vt {

// Cleared while the engine is torn down at exit, so handles read missing instead of touching it.
Engine::Impl*& Engine::Impl::current() {
    static Impl* impl = nullptr;
    return impl;
}

// A component without a handle has not been attached, so it has no object to name and is logged as
// "?".
void logCallbackError(const Component* c, const char* what, const char* message) {
    std::string where = c && c->handle().generation ? c->gameObject().path() : std::string("?");
    logError(std::string(what) + " of a component on " + where + " failed: " + message);
}

// ---- slots --------------------------------------------------------------------------------------------

Engine::Impl::Impl() { current() = this; }

// The trees go while current() still points here, so a handle used by a component's destructor can
// still be looked up; the pointer is cleared last.
Engine::Impl::~Impl() {
    tearingDown = true;
    clearAll();
    current() = nullptr;
}

// The slot freed last is reused first. A reused slot keeps the generation freeSlot gave it, so the
// caller must read that generation when it makes the new handle.
uint32_t Engine::Impl::allocSlot() {
    if (!freeSlots.empty()) {
        const uint32_t i = freeSlots.back();
        freeSlots.pop_back();
        return i;
    }
    slots.emplace_back();
    return static_cast<uint32_t>(slots.size() - 1);
}

void Engine::Impl::freeSlot(uint32_t index) {
    detail::Slot& s = slots[index];
    // Raising the generation makes old handles to this slot stale. After the highest value it
    // wraps to 1 and not 0, because generation 0 marks an empty handle.
    const uint32_t next = s.generation + 1 == 0 ? 1 : s.generation + 1;
    s = detail::Slot{};
    s.generation = next;
    freeSlots.push_back(index);
}

// Also returns objects that wait to be destroyed, which the destroy code needs; resolve is the
// stricter lookup that hides them.
GameObject* Engine::Impl::objectAt(Handle h) const {
    if (h.generation == 0 || h.index >= slots.size()) return nullptr;
    const auto& s = slots[h.index];
    return s.generation == h.generation ? s.object : nullptr;
}

Component* Engine::Impl::componentAt(Handle h) const {
    if (h.generation == 0 || h.index >= slots.size()) return nullptr;
    const auto& s = slots[h.index];
    return s.generation == h.generation ? s.component : nullptr;
}

// Unlike componentAt, this reads missing as soon as the component or its object is marked for
// destruction. Code that runs callbacks uses it afterwards to check that its pointer may still be
// used.
Component* Engine::Impl::liveComponent(Handle h) const {
    Component* c = componentAt(h);
    if (!c || slots[h.index].pending || c->owner_->destroyPending_) return nullptr;
    return c;
}

namespace detail {
Resolved resolve(Handle h) {
    Engine::Impl* impl = Engine::Impl::current();
    return impl ? impl->resolve(h) : Resolved{};
}
}  // namespace detail

// An object's handle gives the object alone; a component's handle gives the component and its
// owner. Both read missing from the moment of destroy, though the memory lasts until the destroy
// is processed.
detail::Resolved Engine::Impl::resolve(Handle h) const {
    using detail::Resolved;
    if (h.generation == 0 || h.index >= slots.size()) return {};
    const detail::Slot& s = slots[h.index];
    if (s.generation != h.generation) return {};
    if (s.object) return s.object->destroyPending_ ? Resolved{} : Resolved{s.object, nullptr};
    if (s.component) {
        if (s.pending || s.component->owner_->destroyPending_) return {};
        return {s.component->owner_, s.component};
    }
    return {};
}

// ---- objects ------------------------------------------------------------------------------------------

GameObject::GameObject(std::string name) : name_(std::move(name)) { transform_.owner_ = this; }

GameObject::~GameObject() = default;

// One inactive ancestor is enough to make the object inactive, whatever its own flag says.
bool GameObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent_)
        if (!t->owner_->activeSelf_) return false;
    return true;
}

void GameObject::setActive(bool active) { Engine::instance().impl_->setActive(this, active); }

void GameObject::setTag(std::string tag) {
    if (tag == tag_) return;
    auto& impl = *Engine::instance().impl_;
    // The index is keyed by the current tag, so the object must leave its old list before tag_
    // changes; otherwise the old list would keep a pointer to it.
    impl.tagRemove(this);
    tag_ = std::move(tag);
    impl.tagAdd(this);
}

// Built from the root down, for example "/Canvas/Panel/Text", which is the absolute form that
// Engine::find accepts.
std::string GameObject::path() const {
    std::vector<const GameObject*> chain;
    for (const Transform* t = &transform_; t; t = t->parent_) chain.push_back(t->owner_);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) out += "/" + (*it)->name_;
    return out;
}

void GameObject::dontDestroyOnLoad() {
    keepOnLoad_ = true;
    Transform* t = &transform_;
    while (t->parent_) t = t->parent_;
    // A scene load looks at the flag on root objects alone, so the topmost ancestor has to carry
    // it, and the whole tree beneath that ancestor survives too.
    t->owner_->keepOnLoad_ = true;
}

void GameObject::attach(std::unique_ptr<Component> c) { Engine::instance().impl_->attach(this, std::move(c)); }

void Engine::Impl::tagAdd(GameObject* o) {
    // Untagged objects are left out of the index; findGameObjectsWithTag walks the tree for them.
    if (o->tag_ != "Untagged") tags[o->tag_].push_back(o);
}

void Engine::Impl::tagRemove(GameObject* o) {
    auto it = tags.find(o->tag_);
    if (it == tags.end()) return;
    std::erase(it->second, o);
    if (it->second.empty()) tags.erase(it);
}

// The object is owned through the tree, by its parent's child list or by roots, and deleteTree
// frees it. Raising structureVersion makes contactStep look up each collider's rigidbody again.
GameObject& Engine::Impl::create(const std::string& name, GameObject* parent) {
    auto* o = new GameObject(name);
    const uint32_t slot = allocSlot();
    slots[slot].object = o;
    o->handle_ = Handle{slot, slots[slot].generation};
    if (parent) {
        o->transform_.parent_ = &parent->transform_;
        parent->transform_.children_.push_back(&o->transform_);
    } else {
        roots.push_back(o);
    }
    ++objects;
    ++structureVersion;
    return *o;
}

// Ownership passes to the object before anything runs. Activation comes last because awake may
// already use the handle, the owner or its other components.
void Engine::Impl::attach(GameObject* owner, std::unique_ptr<Component> owned) {
    Component* c = owned.get();
    c->owner_ = owner;
    const uint32_t slot = allocSlot();
    slots[slot].component = c;
    // The cast is done once here so that activation can test a plain flag.
    slots[slot].isCollider = dynamic_cast<Collider*>(c) != nullptr;
    c->handle_ = Handle{slot, slots[slot].generation};
    owner->components_.push_back(std::move(owned));
    ++structureVersion;
    activateComponent(c);
}

// Brings a component up as far as its object and flag allow: awake once, then onEnable. Idempotent.
void Engine::Impl::activateComponent(Component* c) {
    // Inside a build nothing wakes up yet; the handle is queued and endBuild returns to it. Awake
    // can therefore rely on the whole built tree being in place.
    if (buildDepth > 0) {
        pendingCreation.push_back(c->handle_);
        return;
    }
    // The handle outlives the component. Each callback below may destroy c or switch its object
    // off, so c is looked up again before it is touched.
    const Handle h = c->handle_;
    if (!liveComponent(h) || !c->owner_->activeInHierarchy()) return;
    if (!c->awoken_) {
        // Set before the call, so an awake that toggles its own component or object does not run a
        // second time.
        c->awoken_ = true;
        guarded(c, "awake", [&] { c->awake(); });
        if (!liveComponent(h) || !c->owner_->activeInHierarchy()) return;
    }
    if (c->enabled_ && !c->enabledCalled_) {
        c->enabledCalled_ = true;
        guarded(c, "onEnable", [&] { c->onEnable(); });
        // onEnable may have switched the component off again; registering it then would leave a
        // disabled component in the collider or update lists.
        if (!liveComponent(h) || !c->enabledCalled_) return;
        if (slots[h.index].isCollider) registerCollider(c);
        // A component enabled again goes straight back to the update list. One that has never
        // started waits in startQueue, and flushStarts adds it after its start.
        if (c->started_)
            addLive(c);
        else
            startQueue.push_back(h);
    }
}

// Does nothing unless onEnable went out, so each onDisable answers one onEnable. The component
// leaves the update and collider lists before the callback, which may destroy things.
void Engine::Impl::deactivateComponent(Component* c) {
    if (!c->enabledCalled_) return;
    c->enabledCalled_ = false;
    removeLive(c);
    unregisterCollider(c);
    guarded(c, "onDisable", [&] { c->onDisable(); });
}

// Components hear about it only when the effective state flips. Under an inactive parent the flag
// is stored and nothing else happens until the parent becomes active.
void Engine::Impl::setActive(GameObject* o, bool active) {
    if (o->activeSelf_ == active) return;
    const bool was = o->activeInHierarchy();
    o->activeSelf_ = active;
    const bool now = o->activeInHierarchy();
    if (was != now) hierarchyChanged(o, now);
}

// The objects under root whose hierarchy state flipped (root itself and every descendant that is active
// by itself), in tree order; callbacks may reshape the tree, so each is looked up again by handle.
void Engine::Impl::hierarchyChanged(GameObject* root, bool nowActive) {
    std::vector<Handle> affected;
    std::vector<const Transform*> stack{&root->transform_};
    while (!stack.empty()) {
        const Transform* t = stack.back();
        stack.pop_back();
        affected.push_back(t->owner_->handle_);
        // A child that is inactive by itself stays inactive either way, so its whole subtree is
        // skipped. Children are pushed in reverse so that the stack yields them in their own
        // order.
        for (auto it = t->children_.rbegin(); it != t->children_.rend(); ++it)
            if ((*it)->owner_->activeSelf_) stack.push_back(*it);
    }
    for (const Handle h : affected) {
        GameObject* o = objectAt(h);
        // An earlier callback may have destroyed this object or flipped the tree back; the nested
        // change has then already told its components.
        if (!o || o->activeInHierarchy() != nowActive) continue;
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (nowActive) {
                activateComponent(c);
            } else {
                deactivateComponent(c);
                // Deactivating an object ends its components' routines, whereas disabling a single
                // component through setEnabled leaves them running.
                stopRoutines(c);
            }
            if (!objectAt(h)) break;
        }
    }
}

void Engine::Impl::setEnabled(Component* c, bool enabled) {
    if (c->enabled_ == enabled) return;
    c->enabled_ = enabled;
    if (enabled)
        activateComponent(c);
    else
        deactivateComponent(c);
}

void Engine::Impl::endBuild() {
    // Builds nest, and the outermost one alone brings the queued components up.
    if (--buildDepth > 0) return;
    while (!pendingCreation.empty() || !afterBuild.empty()) {
        while (!pendingCreation.empty()) {
            // The queue is taken whole before it is walked, because a callback may run a build of
            // its own and refill it.
            const auto list = std::move(pendingCreation);
            pendingCreation.clear();
            for (const Handle h : list)
                if (Component* c = liveComponent(h)) activateComponent(c);
        }
        if (afterBuild.empty()) break;
        // After-build callbacks run one at a time, once the queued components are awake. Each is
        // removed before it runs, so a nested build inside it cannot run it twice.
        const auto next = std::move(afterBuild.front());
        afterBuild.erase(afterBuild.begin());
        try {
            next();
        } catch (const std::exception& e) {
            logError(std::string("after-build callback failed: ") + e.what());
        } catch (...) {
            logError("after-build callback failed");
        }
    }
}

// The slot remembers the component's place in the update list, which makes a second add harmless
// and lets removeLive find the entry without a search.
void Engine::Impl::addLive(Component* c) {
    auto& s = slots[c->handle_.index];
    if (s.live >= 0) return;
    s.live = static_cast<int32_t>(live.size());
    live.push_back(c);
}

void Engine::Impl::removeLive(Component* c) {
    auto& s = slots[c->handle_.index];
    if (s.live < 0) return;
    // The entry becomes a hole instead of being erased, so a pass that is walking the list by
    // index neither skips nor repeats a component.
    live[s.live] = nullptr;
    s.live = -1;
    ++liveHoles;
}

void Engine::Impl::compactLive() {
    // Entries may move only when no pass is running, since eachLive walks by index.
    if (liveHoles == 0 || iterating > 0) return;
    size_t w = 0;
    for (size_t r = 0; r < live.size(); ++r) {
        if (!live[r]) continue;
        // With A, a hole and B, B moves from place 2 to place 1 and its slot is updated to match;
        // order is kept.
        live[w] = live[r];
        slots[live[w]->handle_.index].live = static_cast<int32_t>(w);
        ++w;
    }
    live.resize(w);
    liveHoles = 0;
}

// Runs start for every enabled component whose object is active and which has not started yet.
void Engine::Impl::flushStarts() {
    while (!startQueue.empty()) {
        // A start may create components that queue starts of their own. Those go into the emptied
        // startQueue and run in the next round, so the loop ends when no new ones appear.
        startScratch.swap(startQueue);
        for (size_t i = 0; i < startScratch.size(); ++i) {
            const Handle h = startScratch[i];
            Component* c = liveComponent(h);
            // A component switched off while it waited is dropped here; enabling it later queues
            // it again. The started_ test covers a component that was queued twice.
            if (!c || c->started_ || !c->enabledCalled_) continue;
            c->started_ = true;
            guarded(c, "start", [&] { c->start(); });
            if (liveComponent(h) && c->enabledCalled_) addLive(c);
        }
        startScratch.clear();
    }
}

// The length is fixed up front, so components added during a pass wait for the next one. Entries
// are read by index because the list may grow and move under the call, and removed ones read as
// null.
template <class F>
void Engine::Impl::eachLive(F&& call) {
    compactLive();
    ++iterating;
    const size_t n = live.size();
    for (size_t i = 0; i < n; ++i)
        if (Component* c = live[i]) call(c);
    --iterating;
}

// ---- destroying ---------------------------------------------------------------------------------------

// From the call on the object and its subtree read missing and get no updates, contacts or routines;
// their onDisable and onDestroy run at the end of the frame.
void Engine::Impl::markDestroyed(GameObject* o) {
    // Inactive descendants are marked too. enabledCalled_ is left alone here, so
    // deactivateComponent still sends the onDisable that is due later.
    std::vector<Transform*> stack{&o->transform_};
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        t->owner_->destroyPending_ = true;
        for (auto& c : t->owner_->components_) {
            removeLive(c.get());
            unregisterCollider(c.get());
        }
        for (Transform* ch : t->children_) stack.push_back(ch);
    }
}

// Unlinks the object from its parent, or from the root list, without touching its own children.
void Engine::Impl::detach(GameObject* o) {
    if (Transform* p = o->transform_.parent_) {
        std::erase(p->children_, &o->transform_);
        o->transform_.parent_ = nullptr;
    } else {
        std::erase(roots, o);
    }
}

// Frees the subtree's slots and memory. With callbacks, every component gets onDisable (when enabled) and
// then every awoken one onDestroy, before anything is freed.
void Engine::Impl::deleteTree(GameObject* o, bool callbacks) {
    auto collect = [](GameObject* root) {
        std::vector<GameObject*> out;
        std::vector<Transform*> stack{&root->transform_};
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            out.push_back(t->owner_);
            for (auto it = t->children_.rbegin(); it != t->children_.rend(); ++it) stack.push_back(*it);
        }
        return out;
    };
    const Handle rootHandle = o->handle_;
    if (callbacks) {
        auto tree = collect(o);
        std::vector<Handle> handles;
        for (auto* obj : tree) handles.push_back(obj->handle_);
        // Handles and not pointers are walked, because a callback may free other objects of the
        // tree. The first pass disables the whole tree, so that each onDestroy runs with the
        // subtree already switched off.
        for (const Handle h : handles)
            if (GameObject* obj = objectAt(h))
                for (size_t i = 0; i < obj->components_.size(); ++i) {
                    Component* c = obj->components_[i].get();
                    deactivateComponent(c);
                    stopRoutines(c);
                }
        for (const Handle h : handles)
            if (GameObject* obj = objectAt(h))
                for (size_t i = 0; i < obj->components_.size(); ++i) {
                    Component* c = obj->components_[i].get();
                    if (c->awoken_ && !slots[c->handle_.index].destroyCalled) {
                        // Marked before the call, so a destroy started from inside onDestroy does
                        // not send it again.
                        slots[c->handle_.index].destroyCalled = true;
                        guarded(c, "onDestroy", [&] { c->onDestroy(); });
                    }
                }
        if (!objectAt(rootHandle)) return;  // destroyed again from inside a callback
    }
    detach(o);
    // The tree is collected anew, since callbacks may have added or removed children after the
    // first walk.
    for (GameObject* obj : collect(o)) {
        for (auto& c : obj->components_) {
            removeLive(c.get());
            // Repeated for the path without callbacks, where nothing has left the lists yet; for
            // components that are already out these calls do nothing.
            unregisterCollider(c.get());
            stopRoutines(c.get());
            freeSlot(c->handle_.index);
        }
        tagRemove(obj);
        freeSlot(obj->handle_.index);
        // Parents are deleted before their children here, so the links are cut first; the loop
        // holds its own list of what is left to free.
        obj->transform_.children_.clear();
        obj->transform_.parent_ = nullptr;
        delete obj;
        --objects;
    }
    ++structureVersion;
}

// Marking first makes handles to the tree read missing before the first callback runs, the same
// state a queued destroy gives.
void Engine::Impl::destroyObjectNow(GameObject* o) {
    if (!o->destroyPending_) markDestroyed(o);
    deleteTree(o, true);
}

void Engine::Impl::destroyComponentNow(Component* c) {
    const Handle h = c->handle_;
    // Set before the callbacks so that handles read missing and activateComponent refuses to bring
    // the component up again from inside them.
    slots[h.index].pending = true;
    deactivateComponent(c);
    stopRoutines(c);
    if (c->awoken_ && !slots[h.index].destroyCalled) {
        slots[h.index].destroyCalled = true;
        guarded(c, "onDestroy", [&] { c->onDestroy(); });
    }
    // A callback may have destroyed the component or its object already; c would then point at
    // freed memory.
    if (!componentAt(h)) return;
    removeLive(c);
    unregisterCollider(c);
    stopRoutines(c);
    GameObject* owner = c->owner_;
    freeSlot(h.index);
    auto it = std::find_if(owner->components_.begin(), owner->components_.end(),
                           [c](const auto& p) { return p.get() == c; });
    // Erasing the entry frees the component, so c must not be used past this line.
    if (it != owner->components_.end()) owner->components_.erase(it);
    ++structureVersion;
}

// Each round handles components first and objects second. Handles of things already freed read
// missing and are skipped. After 16 rounds whatever is still queued waits for the next call.
void Engine::Impl::processDestroys() {
    // onDestroy may destroy more; those go in the same end of frame, within reason.
    for (int round = 0; round < 16 && (!destroyQueue.empty() || !componentDestroyQueue.empty()); ++round) {
        destroyScratch.swap(componentDestroyQueue);
        for (const Handle h : destroyScratch)
            if (Component* c = componentAt(h)) destroyComponentNow(c);
        destroyScratch.clear();
        // The swap leaves an empty queue behind, so destroys requested by the callbacks are
        // collected for the next round and do not disturb this walk.
        destroyScratch.swap(destroyQueue);
        for (const Handle h : destroyScratch)
            if (GameObject* o = objectAt(h)) destroyObjectNow(o);
        destroyScratch.clear();
    }
}

// Empties the engine without onDisable, onDestroy or any other component callback. Routines go
// first, while the objects they may refer to still exist. Slots keep their raised generations, so
// handles from before read missing instead of finding a newer object.
void Engine::Impl::clearAll() {
    for (auto& e : routines) {
        if (e->top) e->top.destroy();
        e->top = {};
    }
    routines.clear();
    // A copy is walked because deleteTree takes each object out of roots.
    const auto all = roots;
    for (GameObject* o : all) deleteTree(o, false);
    roots.clear();
    // Handles made after a reset come out in the same order whatever ran before.
    std::sort(freeSlots.begin(), freeSlots.end(), std::greater<>());
    pendingCreation.clear();
    afterBuild.clear();
    startQueue.clear();
    live.clear();
    liveHoles = 0;
    destroyQueue.clear();
    componentDestroyQueue.clear();
    tags.clear();
    colliders.clear();
    order.clear();
    orderDirty = true;
    contacts.clear();
    lastContacts = 0;
    for (auto& list : hooks) list.clear();
    scenes.clear();
    activeScene.clear();
    activeSceneIndex = -1;
    pendingLoad.reset();
    buildDepth = 0;
    paused = false;
    quit = false;
    inFrame = false;
}

// ---- components ---------------------------------------------------------------------------------------

Transform& Component::transform() const { return owner_->transform(); }
const std::string& Component::name() const { return owner_->name(); }
const std::string& Component::tag() const { return owner_->tag(); }
bool Component::compareTag(const std::string& tag) const { return owner_->compareTag(tag); }
void Component::setEnabled(bool enabled) { Engine::instance().impl_->setEnabled(this, enabled); }

bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_->activeInHierarchy() && !owner_->isDestroyed();
}

// All colliders are trigger volumes; the contact list follows the component's enabled state, kept by
// the engine itself so a subclass that forgets the base call cannot leave a stale entry.
void Collider::onEnable() {}
void Collider::onDisable() {}

// A null result means the collider is static. contactStep keeps the answer until structureVersion
// changes.
Rigidbody* Collider::attachedRigidbody() const { return gameObject().getComponentInParent<Rigidbody>(); }

// ---- engine: objects ----------------------------------------------------------------------------------

Engine::Engine() : impl_(std::make_unique<Impl>()) {}

Engine& Engine::instance() {
    static Engine engine;
    return engine;
}

// Brings the shared engine back to an empty state, along with the clock, input, resources and
// recorded misses. Components get no callbacks, and sceneLoaded listeners have to be added again
// afterwards.
void Engine::reset() {
    Engine& e = instance();
    e.impl_->clearAll();
    e.sceneLoaded.clear();
    detail::clock() = detail::Clock{};
    Input::clear();
    Input::setTouchPathEnabled(false);
    Resources::clear();
    Lookups::clear();
}

GameObject& Engine::createObject(const std::string& name, GameObject* parent) { return impl_->create(name, parent); }

// Outside a build fn runs at once, and an exception then reaches the caller; inside one it is
// queued and endBuild logs its failure.
void Engine::whenBuilt(std::function<void()> fn) {
    if (!fn) return;
    if (impl_->buildDepth > 0) {
        impl_->afterBuild.push_back(std::move(fn));
        return;
    }
    fn();
}

// Exceptions stop here, so endBuild is reached and the depth stays balanced. Objects made before a
// failure remain in the scene and are still brought up.
void Engine::build(const std::function<void()>& fn) {
    ++impl_->buildDepth;
    try {
        fn();
    } catch (const std::exception& e) {
        logError(std::string("building objects failed: ") + e.what());
    } catch (...) {
        logError("building objects failed");
    }
    impl_->endBuild();
}

// Returns null for an unknown template, and also when the builder throws before it hands back a
// root.
GameObject* Engine::instantiate(const std::string& templatePath) {
    auto& store = detail::resources();
    auto it = store.templates.find(templatePath);
    if (it == store.templates.end()) {
        Lookups::noteMiss("template", templatePath);
        logError("no template \"" + templatePath + "\"");
        return nullptr;
    }
    // The copy keeps the builder callable if registering another template changes the table while
    // it runs.
    const TemplateBuilder builder = it->second;  // a builder may register templates
    Handle made;
    build([&] { made = builder(*this).handle(); });
    // Looked up by handle because awake or onEnable may have destroyed the new object before build
    // returned.
    return impl_->objectAt(made);
}

GameObject* Engine::instantiate(const std::string& templatePath, const Vector3& position, const Quaternion& rotation,
                                Transform* parent) {
    auto& store = detail::resources();
    auto it = store.templates.find(templatePath);
    if (it == store.templates.end()) {
        Lookups::noteMiss("template", templatePath);
        logError("no template \"" + templatePath + "\"");
        return nullptr;
    }
    const TemplateBuilder builder = it->second;
    Handle made;
    // The pose is in place before the creation callbacks see the object.
    build([&] {
        GameObject& root = builder(*this);
        made = root.handle();
        // The parent is set before the pose, so attaching to it cannot disturb the position and
        // rotation given here.
        if (parent) root.transform().setParent(parent, false);
        root.transform().setPosition(position);
        root.transform().setRotation(rotation);
    });
    return impl_->objectAt(made);
}

// The object reads missing at once, but its memory lasts until processDestroys runs at the frame's
// end or before a scene load. Callers further up the stack can therefore finish their work on it.
// Destroying it again does nothing.
void Engine::destroy(GameObject* object) {
    if (!object || object->destroyPending_) return;
    impl_->markDestroyed(object);
    impl_->destroyQueue.push_back(object->handle_);
}

// Works like the object version for a single component. Nothing is queued if the whole object is
// going anyway, since its components go with it.
void Engine::destroy(Component* component) {
    if (!component) return;
    auto& s = impl_->slots[component->handle_.index];
    if (s.pending || component->owner_->destroyPending_) return;
    s.pending = true;
    impl_->removeLive(component);
    impl_->unregisterCollider(component);
    impl_->componentDestroyQueue.push_back(component->handle_);
}

// The onDisable and onDestroy callbacks run and the memory is freed inside this call, so the
// pointer is dead on return. If the object was also queued by destroy, the queued handle is stale
// and gets skipped.
void Engine::destroyImmediate(GameObject* object) {
    if (!object || !impl_->objectAt(object->handle_)) return;
    impl_->destroyObjectNow(object);
}

namespace {

// Follows the names in parts[from..] down from t (whose own name matched parts[from-1]).
GameObject* descend(const Transform& t, const std::vector<std::string>& parts, size_t from, bool includeInactive) {
    if (from == parts.size()) {
        GameObject& o = t.gameObject();
        // The active test at the end of the path covers the ancestors too, so no separate check is
        // needed on the way down.
        return (!o.isDestroyed() && (includeInactive || o.activeInHierarchy())) ? &o : nullptr;
    }
    for (int i = 0; i < t.childCount(); ++i) {
        const Transform* c = t.child(i);
        if (c->gameObject().name() != parts[from] || c->gameObject().isDestroyed()) continue;
        // A failed branch does not end the search: for "A/B" with two children named A, the second
        // is tried when the first has no B.
        if (GameObject* r = descend(*c, parts, from + 1, includeInactive)) return r;
    }
    return nullptr;
}

// Empty parts are kept: "a//b" and "a/" each produce one, and findPath refuses such paths.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

GameObject* findPath(const std::vector<GameObject*>& roots, const std::string& path, bool includeInactive) {
    if (path.empty()) return nullptr;
    const bool absolute = path[0] == '/';
    const auto parts = splitPath(absolute ? path.substr(1) : path);
    for (const auto& p : parts)
        if (p.empty()) return nullptr;
    // A leading slash ties the first name to a root object; without it the first name may match at
    // any depth.
    if (absolute) {
        for (GameObject* r : roots)
            if (r->name() == parts[0] && !r->isDestroyed())
                if (GameObject* hit = descend(r->transform(), parts, 1, includeInactive)) return hit;
        return nullptr;
    }
    // A bare name or relative path matches anywhere in the tree, first in tree order.
    std::vector<const Transform*> stack;
    // Roots and children are pushed in reverse, so the stack hands them out in tree order and the
    // first hit is the topmost one.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(&(*it)->transform());
    while (!stack.empty()) {
        const Transform* t = stack.back();
        stack.pop_back();
        if (t->gameObject().name() == parts[0] && !t->gameObject().isDestroyed())
            if (GameObject* hit = descend(*t, parts, 1, includeInactive)) return hit;
        for (int i = t->childCount() - 1; i >= 0; --i) stack.push_back(t->child(i));
    }
    return nullptr;
}

}  // namespace

GameObject* Engine::find(const std::string& path) const {
    GameObject* found = findPath(impl_->roots, path, false);
    // Failed searches are counted per scene, so a lookup that is expected to fail still shows up
    // in Lookups::misses.
    if (!found) Lookups::noteMiss("path", path);
    return found;
}
GameObject* Engine::findIncludingInactive(const std::string& path) const {
    GameObject* found = findPath(impl_->roots, path, true);
    if (!found) Lookups::noteMiss("path", path);
    return found;
}

// With several matches the result is the one that got the tag first, not the first in the tree;
// for "Untagged" it follows tree order.
GameObject* Engine::findWithTag(const std::string& tag) const {
    const auto all = findGameObjectsWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> Engine::findGameObjectsWithTag(const std::string& tag) const {
    std::vector<GameObject*> out;
    // This walks every object, because untagged ones are not indexed, so it costs far more than a
    // lookup by a real tag.
    if (tag == "Untagged") {
        std::vector<const Transform*> stack;
        for (auto it = impl_->roots.rbegin(); it != impl_->roots.rend(); ++it) stack.push_back(&(*it)->transform());
        while (!stack.empty()) {
            const Transform* t = stack.back();
            stack.pop_back();
            GameObject& o = t->gameObject();
            if (o.compareTag(tag) && !o.isDestroyed() && o.activeInHierarchy()) out.push_back(&o);
            for (int i = t->childCount() - 1; i >= 0; --i) stack.push_back(t->child(i));
        }
        return out;
    }
    auto it = impl_->tags.find(tag);
    if (it == impl_->tags.end()) return out;
    for (GameObject* o : it->second)
        if (!o->isDestroyed() && o->activeInHierarchy()) out.push_back(o);
    return out;
}

std::vector<GameObject*> Engine::rootObjects() const {
    std::vector<GameObject*> out;
    // Roots marked for destruction are still in the list until the frame's end, so they are
    // filtered out.
    for (GameObject* r : impl_->roots)
        if (!r->isDestroyed()) out.push_back(r);
    return out;
}

// Takes the first enabled camera on an active object tagged MainCamera. It is searched anew at
// each call, and the result is null when there is none.
Camera* Engine::mainCamera() const {
    auto it = impl_->tags.find("MainCamera");
    if (it == impl_->tags.end()) return nullptr;
    for (GameObject* o : it->second) {
        if (o->isDestroyed() || !o->activeInHierarchy()) continue;
        for (const auto& c : o->components())
            if (auto* cam = dynamic_cast<Camera*>(c.get()); cam && cam->enabled()) return cam;
    }
    return nullptr;
}

// Objects that wait to be destroyed still count until they are freed.
size_t Engine::objectCount() const { return impl_->objects; }
size_t Engine::contactsLastStep() const { return impl_->lastContacts; }

// ---- engine: scenes -----------------------------------------------------------------------------------

void Engine::registerScene(int buildIndex, const std::string& name, SceneBuilder builder) {
    impl_->scenes[buildIndex] = Impl::Scene{name, std::move(builder)};
}

std::optional<int> Engine::Impl::sceneIndex(const std::string& name) const {
    for (const auto& [index, scene] : scenes)
        if (scene.name == name) return index;
    return std::nullopt;
}

// Only notes the request; the load happens at the end of a frame. A later request in the same
// frame replaces an earlier one.
bool Engine::loadScene(const std::string& name) {
    const auto index = impl_->sceneIndex(name);
    if (!index) {
        logError("no scene \"" + name + "\"");
        return false;
    }
    impl_->pendingLoad = *index;
    return true;
}

bool Engine::loadScene(int buildIndex) {
    if (!impl_->scenes.count(buildIndex)) {
        logError("no scene with build index " + std::to_string(buildIndex));
        return false;
    }
    impl_->pendingLoad = buildIndex;
    return true;
}

// Outside a frame the old scene is gone and the new one is built when this returns, so pointers to
// objects that were not kept must not be used afterwards.
bool Engine::loadSceneNow(const std::string& name) {
    const auto index = impl_->sceneIndex(name);
    if (!index) {
        logError("no scene \"" + name + "\"");
        return false;
    }
    if (impl_->inFrame) {
        // Tearing the tree down under a running update would free the caller; wait for the frame's end.
        logWarning("scene \"" + name + "\" requested inside a frame; it loads at the end of the frame");
        impl_->pendingLoad = *index;
        return true;
    }
    impl_->loadNow(*index);
    return true;
}

void Engine::Impl::loadNow(int index) {
    pendingLoad.reset();
    // A copy, because the builder may register scenes while it runs.
    const Scene scene = scenes.at(index);
    // Destroys already queued are finished first, while the old scene is still the active one.
    processDestroys();
    const auto all = roots;
    for (GameObject* o : all) {
        if (o->keepOnLoad_ || !objectAt(o->handle_)) continue;
        destroyObjectNow(o);
    }
    // The name changes after the old objects' onDestroy and before the build, so misses noted by
    // the builder count for the new scene.
    activeScene = scene.name;
    activeSceneIndex = index;
    Engine& e = Engine::instance();
    e.build([&] { scene.builder(e); });
    // Listeners run after awake and onEnable of the new objects; their start comes later, in
    // flushStarts.
    e.sceneLoaded.invoke(scene.name);
}

const std::string& Engine::activeSceneName() const { return impl_->activeScene; }
int Engine::activeSceneIndex() const { return impl_->activeSceneIndex; }

// ---- engine: the frame --------------------------------------------------------------------------------

int Engine::addFrameHook(FramePhase phase, std::function<void()> fn) {
    const int id = ++impl_->nextHookId;
    // The function sits behind a shared pointer, so runHooks can hold on to it while the list
    // moves. The returned id is what removeFrameHook takes.
    impl_->hooks[static_cast<size_t>(phase)].push_back(
        Impl::Hook{id, std::make_shared<const std::function<void()>>(std::move(fn))});
    return id;
}

// The hook is only marked, which is safe from inside a running hook; runHooks skips it from then
// on and erases it after its pass. An unknown id is ignored.
void Engine::removeFrameHook(int id) {
    for (auto& list : impl_->hooks)
        for (auto& h : list)
            if (h.id == id) h.removed = true;
}

void Engine::Impl::runHooks(FramePhase phase) {
    auto& list = hooks[static_cast<size_t>(phase)];
    // Hooks added during the pass run from the next pass on.
    const size_t n = list.size();
    for (size_t i = 0; i < n; ++i) {
        if (list[i].removed) continue;
        const auto fn = list[i].fn;  // a hook may add hooks and move the list
        try {
            (*fn)();
        } catch (const std::exception& e) {
            logError(std::string("frame hook failed: ") + e.what());
        } catch (...) {
            logError("frame hook failed");
        }
    }
    std::erase_if(list, [](const Hook& h) { return h.removed; });
}

// New components start before their first fixedUpdate. Contacts are found after the fixedUpdate
// pass, so they see positions moved in this step, and the fixed routines resume last.
void Engine::Impl::fixedStep() {
    auto& k = detail::clock();
    k.inFixed = true;
    flushStarts();
    eachLive([](Component* c) { guarded(c, "fixedUpdate", [c] { c->fixedUpdate(); }); });
    contactStep();
    routinePass(Pass::Fixed);
    k.inFixed = false;
}

void Engine::runFrame(float realDelta) {
    Impl& im = *impl_;
    // A nested frame would advance the clock and free objects that the outer frame is still using.
    if (im.inFrame) {
        logError("runFrame called from inside a frame");
        return;
    }
    // A broken or negative delta counts as 0, so that time never runs backwards or turns into NaN;
    // the frame itself still runs.
    if (!std::isfinite(realDelta) || realDelta < 0.0f) realDelta = 0.0f;
    auto& k = detail::clock();
    ++k.frame;
    k.unscaledDelta = realDelta;
    k.delta = realDelta * k.scale;
    k.time += k.delta;
    k.realTime += realDelta;
    im.inFrame = true;

    MainThread::drain();
    im.runHooks(FramePhase::Input);
    // Input hooks run first, so what they feed in takes effect in this frame's updates.
    detail::input().apply();

    // With steps of 0.02 s and frames of 1/60 s, the first frame gathers 0.0167 and makes no step.
    // The second reaches 0.0333, makes one and keeps 0.0133; the third reaches 0.03, makes one and
    // keeps 0.01.
    k.fixedAccumulator += k.delta;
    int steps = 0;
    // The small slack keeps exact frame counts exact: three 1/60 s frames make two and a half steps.
    while (k.fixedAccumulator + 1e-9 >= detail::FIXED_DELTA && steps < detail::MAX_FIXED_STEPS_PER_FRAME) {
        k.fixedAccumulator -= detail::FIXED_DELTA;
        ++steps;
        im.fixedStep();
    }
    // Reached when the step limit cut the loop short. Whole steps still owed are dropped and the
    // fraction stays, so 0.05 becomes 0.01 and a long stall is not chased over later frames.
    if (k.fixedAccumulator >= detail::FIXED_DELTA) k.fixedAccumulator = std::fmod(k.fixedAccumulator, double{detail::FIXED_DELTA});
    // The slack in the loop can let a step take slightly more than was gathered.
    if (k.fixedAccumulator < 0.0) k.fixedAccumulator = 0.0;

    im.runHooks(FramePhase::NetworkReceive);
    im.runHooks(FramePhase::NetworkTick);
    // Components enabled since the last fixed step, for example by the network hooks, start here
    // and so get their first update in this same frame.
    im.flushStarts();
    im.eachLive([](Component* c) { guarded(c, "update", [c] { c->update(); }); });
    im.runHooks(FramePhase::NetworkRender);
    // Routines resume between update and lateUpdate, so lateUpdate sees what both of them moved.
    im.routinePass(Impl::Pass::Frame);
    im.eachLive([](Component* c) {
        if (c->started_) guarded(c, "lateUpdate", [c] { c->lateUpdate(); });
    });
    im.runHooks(FramePhase::NetworkSend);
    im.runHooks(FramePhase::Render);
    im.routinePass(Impl::Pass::EndOfFrame);
    // Freed after the last component pass, so the passes above never lose an object through
    // destroy; a scene load follows once the queue is worked off.
    im.processDestroys();
    if (im.pendingLoad && im.scenes.count(*im.pendingLoad)) im.loadNow(*im.pendingLoad);
    im.pendingLoad.reset();
    im.inFrame = false;
}

// Advances by a fixed 1/60 s per frame whatever the real time, which makes runs repeatable.
void Engine::runFrames(int n) {
    for (int i = 0; i < n; ++i) runFrame(1.0f / 60.0f);
}

// Stores the flag and tells enabled components once per change. runFrame does not look at the
// flag, so time and updates go on unless the caller stops them.
void Engine::setPaused(bool paused) {
    if (impl_->paused == paused) return;
    impl_->paused = paused;
    for (auto* c : findObjectsOfType<Component>())
        if (c->enabledCalled_) guarded(c, "onApplicationPause", [&] { c->onApplicationPause(paused); });
}

bool Engine::paused() const { return impl_->paused; }

// Sends the quit callbacks once and sets the flag that quitRequested reports; nothing is torn down
// here.
void Engine::quit() {
    if (impl_->quit) return;
    impl_->quit = true;
    for (auto* c : findObjectsOfType<Component>())
        if (c->enabledCalled_) guarded(c, "onApplicationQuit", [&] { c->onApplicationQuit(); });
}

bool Engine::quitRequested() const { return impl_->quit; }

// ---- resources ----------------------------------------------------------------------------------------

namespace detail {
ResourceStore& resources() {
    static ResourceStore store;
    return store;
}
}  // namespace detail

namespace Resources {
// Registering a path again replaces its builder; objects already made from it are not affected.
void registerTemplate(const std::string& path, TemplateBuilder builder) {
    detail::resources().templates[path] = std::move(builder);
}
// A negative answer is recorded as a miss, so even a plain test for a template shows up in
// Lookups::misses.
bool hasTemplate(const std::string& path) {
    const bool found = detail::resources().templates.count(path) != 0;
    if (!found) Lookups::noteMiss("template", path);
    return found;
}
std::vector<std::string> templatePaths() {
    std::vector<std::string> out;
    for (const auto& [path, builder] : detail::resources().templates) out.push_back(path);
    // Sorted so that the result does not depend on the table's own order.
    std::sort(out.begin(), out.end());
    return out;
}
void registerAsset(const std::string& path) { detail::resources().assets.insert(path); }
bool hasAsset(const std::string& path) {
    const bool found = detail::resources().assets.count(path) != 0;
    if (!found) Lookups::noteMiss("asset", path);
    return found;
}
void clear() {
    detail::resources().templates.clear();
    detail::resources().assets.clear();
}
}  // namespace Resources

namespace Lookups {
namespace {
// The window's texture loads may run beside the engine's lookups in tools; the count takes a lock.
std::mutex& missMutex() {
    static std::mutex m;
    return m;
}
std::map<Miss, int>& missTable() {
    static std::map<Miss, int> table;
    return table;
}
}  // namespace
// Misses are counted per active scene, kind and name, so the same missing path in two scenes makes
// two entries.
void noteMiss(const std::string& kind, const std::string& name) {
    std::lock_guard lock(missMutex());
    ++missTable()[Miss{Engine::instance().activeSceneName(), kind, name}];
}
// Returns a copy made under the lock, which the caller can read while other threads go on
// counting.
std::map<Miss, int> misses() {
    std::lock_guard lock(missMutex());
    return missTable();
}
void clear() {
    std::lock_guard lock(missMutex());
    missTable().clear();
}
}  // namespace Lookups

}  // namespace vt
