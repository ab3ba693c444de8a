// Transforms: local values, world pose through the parents, and the tree itself.
#include <algorithm>
#include <cmath>
#include <string_view>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/engine_internal.h"
#include "platform/log.h"

namespace vt {

namespace {
// Returns a unit quaternion for usable input. A zero, NaN or infinite length gives the identity
// instead, because dividing by it would spread bad values to every child's pose. NaN fails the `>`
// test and infinity fails `isfinite`.
Quaternion normalizedOrIdentity(const Quaternion& q) {
    const float len = glm::length(q);
    return len > 1e-12f && std::isfinite(len) ? q / len : math::IDENTITY;
}
// Scales first, then rotates, then moves: with scale 2, a 90 degree turn about z and p = (5,0,0),
// the point (1,0,0) goes to (2,0,0), (0,2,0) and finally (5,2,0).
glm::mat4 trs(const Vector3& p, const Quaternion& q, const Vector3& s) {
    return glm::scale(glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(q), s);
}
}  // namespace

Vector3 Transform::localEulerAngles() const { return math::eulerAngles(localRotation_); }
void Transform::setLocalPosition(const Vector3& p) { localPosition_ = p; }
void Transform::setLocalRotation(const Quaternion& q) { localRotation_ = normalizedOrIdentity(q); }
void Transform::setLocalEulerAngles(const Vector3& degrees) { localRotation_ = math::euler(degrees); }
void Transform::setLocalScale(const Vector3& s) { localScale_ = s; }

// Nothing is cached: each call walks up to the root, so the cost grows with depth and a parent's
// change shows at once.
glm::mat4 Transform::localToWorld() const {
    const glm::mat4 local = trs(localPosition_, localRotation_, localScale_);
    return parent_ ? parent_->localToWorld() * local : local;
}

Vector3 Transform::position() const {
    // The parent's matrix is enough, since an object's own rotation and scale do not move its
    // origin.
    return parent_ ? Vector3(parent_->localToWorld() * glm::vec4(localPosition_, 1.0f)) : localPosition_;
}

Quaternion Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

Vector3 Transform::eulerAngles() const { return math::eulerAngles(rotation()); }

// Per axis, ignoring the skew a rotated non-uniform parent gives.
Vector3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

void Transform::setPosition(const Vector3& p) {
    // Under an unrotated parent at (10,0,0) with scale 2, the world point (14,0,0) is stored as
    // (2,0,0).
    localPosition_ = parent_ ? parent_->inverseTransformPoint(p) : p;
}

void Transform::setRotation(const Quaternion& q) {
    const Quaternion n = normalizedOrIdentity(q);
    // World rotation is parent * local, so the parent's inverse goes on the left. A wanted yaw of
    // 90 under a parent yawed 30 stores 60.
    localRotation_ = parent_ ? normalizedOrIdentity(glm::inverse(parent_->rotation()) * n) : n;
}

void Transform::setEulerAngles(const Vector3& degrees) { setRotation(math::euler(degrees)); }

Vector3 Transform::forward() const { return rotation() * Vector3{0, 0, 1}; }
Vector3 Transform::right() const { return rotation() * Vector3{1, 0, 0}; }
Vector3 Transform::up() const { return rotation() * Vector3{0, 1, 0}; }

void Transform::translate(const Vector3& delta) { setPosition(position() + delta); }

void Transform::rotate(const Vector3& eulerDegrees) {
    // Multiplying on the right turns about the object's own axes; normalizing stops rounding error
    // from building up over repeated calls.
    localRotation_ = normalizedOrIdentity(localRotation_ * math::euler(eulerDegrees));
}

void Transform::lookAt(const Vector3& worldPoint, const Vector3& up) {
    const Vector3 dir = worldPoint - position();
    // The limit is on the squared distance, so a target closer than about 1e-6 units gives no
    // direction and the rotation stays.
    if (glm::dot(dir, dir) < 1e-12f) return;
    setRotation(math::lookRotation(dir, up));
}

Vector3 Transform::transformPoint(const Vector3& local) const {
    return Vector3(localToWorld() * glm::vec4(local, 1.0f));
}

Vector3 Transform::inverseTransformPoint(const Vector3& world) const {
    return Vector3(glm::inverse(localToWorld()) * glm::vec4(world, 1.0f));
}

// Uses rotation only, so neither position nor scale affects the result.
Vector3 Transform::transformDirection(const Vector3& local) const { return rotation() * local; }

Transform* Transform::parent() const { return parent_; }

void Transform::setParent(Transform* parent, bool keepWorldPose) {
    if (parent == parent_) return;
    // Also catches parenting to itself. It runs before anything is detached, so a refusal leaves
    // the tree untouched; a cycle would make the walks up the parents endless.
    if (parent && parent->isChildOf(*this)) {
        logWarning("refused to parent " + owner_->path() + " under its own descendant " + parent->owner_->path());
        return;
    }
    auto& impl = *Engine::instance().impl_;
    const bool wasActive = owner_->activeInHierarchy();
    // The world pose is read while the old parent chain is still in place.
    const Vector3 worldPos = position();
    const Quaternion worldRot = rotation();
    const Vector3 worldScale = lossyScale();

    impl.detach(owner_);
    if (parent) {
        parent_ = parent;
        parent->children_.push_back(this);
    } else {
        impl.roots.push_back(owner_);
    }
    if (keepWorldPose) {
        // These setters convert through `parent_`, so they must run after the new link is made.
        setPosition(worldPos);
        setRotation(worldRot);
        const Vector3 ps = parent ? parent->lossyScale() : Vector3{1.0f};
        // World scale 6 under a parent scale of 2 stores 3. An axis where the parent's scale is 0
        // keeps its local value, avoiding a division by zero.
        for (int i = 0; i < 3; ++i)
            if (ps[i] != 0.0f) localScale_[i] = worldScale[i] / ps[i];
    }
    ++impl.structureVersion;
    const bool nowActive = owner_->activeInHierarchy();
    // Moving between parents with the same active state reports nothing.
    if (wasActive != nowActive) impl.hierarchyChanged(owner_, nowActive);
}

Transform* Transform::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

namespace {
// Matches one path segment starting at `from` and recurses for the rest: "Panel_board/Text_score"
// compares "Panel_board", then continues from 12.
Transform* findBelow(const Transform& t, const std::string& path, size_t from) {
    const size_t slash = path.find('/', from);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    const std::string_view name(path.data() + from, end - from);
    // An empty path segment, as in "A//B" or "A/", never matches.
    if (name.empty()) return nullptr;
    for (int i = 0; i < t.childCount(); ++i) {
        Transform* c = t.child(i);
        if (c->gameObject().name() != name) continue;
        if (slash == std::string::npos) return c;
        // Siblings may share a name; the first whose subtree holds the rest wins.
        if (Transform* hit = findBelow(*c, path, slash + 1)) return hit;
    }
    return nullptr;
}
}  // namespace

Transform* Transform::find(const std::string& path) const {
    Transform* found = path.empty() ? nullptr : findBelow(*this, path, 0);
    if (!found) Lookups::noteMiss("path", owner_->path() + "/" + path);
    return found;
}

int Transform::siblingIndex() const {
    if (parent_) {
        const auto& list = parent_->children_;
        auto it = std::find(list.begin(), list.end(), this);
        return static_cast<int>(it - list.begin());
    }
    const auto& roots = Engine::instance().impl_->roots;
    auto it = std::find(roots.begin(), roots.end(), owner_);
    // A root object absent from the list reads as 0.
    return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
}

namespace {
// `index` counts positions after the removal: moving A to 1 in [A,B,C] gives [B,A,C]. `item` must
// not refer to an element of `list`, because the erase shifts the elements.
template <class T>
void moveTo(std::vector<T>& list, const T& item, int index) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    const int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + clamped, item);
}
}  // namespace

void Transform::setSiblingIndex(int index) {
    if (parent_)
        moveTo(parent_->children_, const_cast<Transform*>(this), index);
    else
        moveTo(Engine::instance().impl_->roots, owner_, index);
}

// The oversized index is clamped to the end by `moveTo`.
void Transform::setAsLastSibling() { setSiblingIndex(1 << 30); }

bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

}  // namespace vt
