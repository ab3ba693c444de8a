// Trigger contacts, found once per fixed step.
//
// Broadphase: sort and sweep along x over the world bounds. The collider order is kept between steps,
// so the insertion sort that restores it does almost nothing while things move a little per step.
// Colliders without a rigidbody (on their object or an ancestor) are static: the sweep keeps them in
// their own active list and never tests two of them against each other.
#include <algorithm>

#include "platform/core/engine_internal.h"

namespace vt {

namespace {
uint64_t pairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (uint64_t{a} << 32) | b;
}
}  // namespace

void Engine::Impl::registerCollider(Component* c) {
    auto& s = slots[c->handle_.index];
    if (s.collider >= 0) return;
    s.collider = static_cast<int32_t>(colliders.size());
    detail::ColliderRec rec;
    rec.collider = static_cast<Collider*>(c);
    rec.slot = c->handle_.index;
    colliders.push_back(rec);
    orderDirty = true;
}

// No exit goes out for the pairs it was in: the partners just stop hearing about it.
void Engine::Impl::unregisterCollider(Component* c) {
    const uint32_t slot = c->handle_.index;
    auto& s = slots[slot];
    if (s.collider < 0) return;
    const auto at = static_cast<size_t>(s.collider);
    s.collider = -1;
    if (at + 1 != colliders.size()) {
        colliders[at] = colliders.back();
        slots[colliders[at].slot].collider = static_cast<int32_t>(at);
    }
    colliders.pop_back();
    orderDirty = true;
    std::erase_if(contacts, [slot](uint64_t k) { return (k >> 32) == slot || (k & 0xffffffffu) == slot; });
}

void Engine::Impl::contactStep() {
    const size_t n = colliders.size();
    for (auto& r : colliders) {
        if (r.bodyVersion != structureVersion) {
            r.body = r.collider->attachedRigidbody();
            r.bodyVersion = structureVersion;
        }
        r.collider->worldBounds(r.min, r.max);
    }
    if (orderDirty || order.size() != n) {
        order.resize(n);
        for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
        orderDirty = false;
    }
    for (size_t i = 1; i < n; ++i) {
        const uint32_t v = order[i];
        const float x = colliders[v].min.x;
        size_t j = i;
        while (j > 0 && colliders[order[j - 1]].min.x > x) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = v;
    }

    contactScratch.clear();
    activeStatic.clear();
    activeDynamic.clear();
    auto test = [&](const detail::ColliderRec& a, const detail::ColliderRec& b) {
        if (a.body == b.body) return;  // parts of one body do not touch each other (and statics never meet)
        if (a.max.y < b.min.y || b.max.y < a.min.y || a.max.z < b.min.z || b.max.z < a.min.z) return;
        if (overlaps(*a.collider, *b.collider)) contactScratch.push_back(pairKey(a.slot, b.slot));
    };
    auto prune = [&](std::vector<uint32_t>& list, float x) {
        for (size_t i = 0; i < list.size();) {
            if (colliders[list[i]].max.x < x) {
                list[i] = list.back();
                list.pop_back();
            } else {
                ++i;
            }
        }
    };
    for (const uint32_t idx : order) {
        const auto& r = colliders[idx];
        prune(activeDynamic, r.min.x);
        for (const uint32_t o : activeDynamic) test(r, colliders[o]);
        if (r.body) {
            prune(activeStatic, r.min.x);
            for (const uint32_t o : activeStatic) test(r, colliders[o]);
            activeDynamic.push_back(idx);
        } else {
            activeStatic.push_back(idx);
        }
    }
    std::sort(contactScratch.begin(), contactScratch.end());

    // Merge with the last step's pairs: new ones enter, kept ones stay, missing ones exit.
    contactEvents.clear();
    auto event = [&](detail::ContactKind kind, uint64_t key) {
        auto a = static_cast<uint32_t>(key >> 32), b = static_cast<uint32_t>(key & 0xffffffffu);
        // The moving side hears first.
        if (!colliders[slots[a].collider].body && colliders[slots[b].collider].body) std::swap(a, b);
        contactEvents.push_back({kind, a, b, slots[a].generation, slots[b].generation});
    };
    size_t i = 0, j = 0;
    while (i < contacts.size() || j < contactScratch.size()) {
        if (j == contactScratch.size() || (i < contacts.size() && contacts[i] < contactScratch[j])) {
            event(detail::ContactKind::Exit, contacts[i++]);
        } else if (i == contacts.size() || contactScratch[j] < contacts[i]) {
            event(detail::ContactKind::Enter, contactScratch[j++]);
        } else {
            event(detail::ContactKind::Stay, contactScratch[j++]);
            ++i;
        }
    }
    contacts.swap(contactScratch);
    lastContacts = contacts.size();
    for (size_t e = 0; e < contactEvents.size(); ++e) deliver(contactEvents[e]);
    lastContacts = contacts.size();
}

// Each side's enabled components hear about the other collider. A callback that switches off or
// destroys either collider ends the pair's delivery there.
void Engine::Impl::deliver(const detail::ContactEvent& ev) {
    auto registered = [&](uint32_t slot, uint32_t gen) {
        return slots[slot].generation == gen && slots[slot].collider >= 0;
    };
    const Handle ha{ev.a, ev.genA}, hb{ev.b, ev.genB};
    for (int side = 0; side < 2; ++side) {
        if (!registered(ev.a, ev.genA) || !registered(ev.b, ev.genB)) return;
        auto* self = static_cast<Collider*>(componentAt(side == 0 ? ha : hb));
        auto* other = static_cast<Collider*>(componentAt(side == 0 ? hb : ha));
        GameObject* obj = self->owner_;
        const Handle objHandle = obj->handle_;
        for (size_t k = 0; k < obj->components_.size(); ++k) {
            if (!registered(ev.a, ev.genA) || !registered(ev.b, ev.genB) || !objectAt(objHandle)) return;
            Component* c = obj->components_[k].get();
            if (!c->enabled_ || !c->enabledCalled_ || slots[c->handle_.index].pending) continue;
            switch (ev.kind) {
                case detail::ContactKind::Enter: guarded(c, "onTriggerEnter", [&] { c->onTriggerEnter(*other); }); break;
                case detail::ContactKind::Stay: guarded(c, "onTriggerStay", [&] { c->onTriggerStay(*other); }); break;
                case detail::ContactKind::Exit: guarded(c, "onTriggerExit", [&] { c->onTriggerExit(*other); }); break;
            }
        }
    }
}

}  // namespace vt
