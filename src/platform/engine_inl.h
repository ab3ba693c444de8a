/*
 * Typed lookups over the object tree, built on one primitive: a dynamic_cast scan of a single
 * object's components. The child searches run that scan on an object and then recurse through its
 * transform's children, while the parent search climbs the transform chain. Component forwards to
 * its owner, and Engine repeats the child search from each root object. Ref stores a handle
 * instead of a pointer and resolves it at each get().
 */
#pragma once
// Template members of engine.h.
#include <type_traits>

namespace vt {

template <class T>
Ref<T>::Ref(T* p) {
    // A null pointer leaves handle_ at its default value.
    if (p) handle_ = p->handle();
}

template <class T>
T* Ref<T>::get() const {
    const auto r = detail::resolve(handle_);
    // Removing const lets Ref<const GameObject> take this branch too; otherwise it would fail the
    // assertion below.
    if constexpr (std::is_same_v<std::remove_const_t<T>, GameObject>) {
        return r.object;
    } else {
        static_assert(std::is_base_of_v<Component, T>, "Ref holds objects or components");
        // The handle was taken from a T (or something derived from it), so the cast is exact.
        return static_cast<T*>(r.component);
    }
}

template <class T, class... Args>
T& GameObject::addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "components derive from vt::Component");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    // Taken before the move, which empties owned; the component itself stays at the same heap
    // address.
    T& ref = *owned;
    attach(std::move(owned));
    return ref;
}

template <class T>
T* GameObject::getComponent() const {
    // The cast also matches classes derived from T, so asking for a base type returns whichever
    // match comes first in components_.
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    // An inactive object ends the search for its whole subtree, not just for itself.
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (int i = 0; i < transform_.childCount(); ++i)
        if (auto* t = transform_.child(i)->gameObject().getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy()) return out;
    // Parents come before their children: root R with children A and B, where A has child C, gives
    // R, A, C, B.
    for (auto* t : getComponents<T>()) out.push_back(t);
    for (int i = 0; i < transform_.childCount(); ++i)
        for (auto* t : transform_.child(i)->gameObject().getComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

template <class T>
T* GameObject::getComponentInParent() const {
    // Starts at this object, so its own component wins over an ancestor's; active state is not
    // checked.
    for (const Transform* t = &transform_; t; t = t->parent())
        if (auto* c = t->gameObject().getComponent<T>()) return c;
    return nullptr;
}

template <class T>
T* Component::getComponent() const {
    return owner_->getComponent<T>();
}

template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
    return owner_->getComponentInChildren<T>(includeInactive);
}

template <class T>
T* Engine::findObjectOfType(bool includeInactive) const {
    for (auto* root : rootObjects())
        if (auto* t = root->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Engine::findObjectsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (auto* root : rootObjects())
        for (auto* t : root->getComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

}  // namespace vt
