// The network transform: the state authority writes the pose, everyone else follows it.
#include <cmath>

#include "platform/net.h"

namespace vt {

namespace {
// Brings x into the range from -half up to but not including half: with half 5, 12 becomes 2 and 5
// becomes -5. A half of zero or less means no wrapping, and returning early also keeps the loops
// from stepping by a width of zero forever.
float wrapInto(float x, float half) {
    if (half <= 0.0f) return x;
    const float width = 2.0f * half;
    while (x >= half) x -= width;
    while (x < -half) x += width;
    return x;
}
}  // namespace

// The block holds the position from word 0, the rotation from word 3 and the scale from word 7.
// writePose encodes at the same offsets, so both sides have to change together.
Vector3 NetworkTransform::statePosition() const { return NetCodec<Vector3>::decode(block().data()); }
Quaternion NetworkTransform::stateRotation() const { return NetCodec<Quaternion>::decode(block().data() + 3); }
Vector3 NetworkTransform::stateScale() const { return NetCodec<Vector3>::decode(block().data() + 7); }

bool NetworkTransform::hasPose() const {
    if (block().size() < static_cast<size_t>(WORDS)) return false;
    // A block never written holds a zero scale and a zero rotation.
    const Quaternion q = stateRotation();
    // The all-zero test also protects the callers, which normalize this rotation and would
    // otherwise divide by a zero length.
    return !(q.w == 0.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f);
}

void NetworkTransform::writePose() {
    if (block().size() < static_cast<size_t>(WORDS)) return;
    uint32_t w[WORDS];
    const Transform& t = transform();
    NetCodec<Vector3>::encode(t.localPosition(), w);
    NetCodec<Quaternion>::encode(t.localRotation(), w + 3);
    NetCodec<Vector3>::encode(t.localScale(), w + 7);
    for (int i = 0; i < WORDS; ++i) setWord(i, w[i]);
}

void NetworkTransform::copyBackingToState() { writePose(); }

void NetworkTransform::snapToState() {
    if (!hasPose()) return;
    Transform& t = transform();
    t.setLocalPosition(statePosition());
    t.setLocalRotation(glm::normalize(stateRotation()));
    t.setLocalScale(stateScale());
}

void NetworkTransform::spawned() {
    if (hasStateAuthority())
        writePose();
    else
        snapToState();
}

void NetworkTransform::fixedUpdateNetwork() {
    if (hasStateAuthority()) writePose();
}

void NetworkTransform::render() {
    if (hasStateAuthority()) {
        writePose();
        return;
    }
    if (!hasPose()) return;
    Transform& t = transform();
    const Vector3 cur = t.localPosition();
    Vector3 target = statePosition();
    // Across the seam the short way round is the real motion.
    if (wrapHalfWidth > 0.0f) {
        const float width = 2.0f * wrapHalfWidth;
        float dx = target.x - cur.x;
        // Takes whole widths out of the difference. With a half width of 10, going from 9 to -9
        // gives dx -18, round(-0.9) is -1, so dx becomes 2 and the target 11; wrapInto later
        // brings the result back into range.
        dx = dx - width * std::round(dx / width);
        target.x = cur.x + dx;
    }
    const Vector3 gap = target - cur;
    const float dt = Time::deltaTime();
    // The exponential makes the approach independent of the frame rate: a rate of 10 over 0.1 s
    // covers about 63 percent of the gap. A rate of zero or less gives a share of 1, which takes
    // the snap branch below.
    const float share = followRate > 0.0f ? 1.0f - std::exp(-followRate * dt) : 1.0f;
    if (math::magnitude(gap) > teleportDistance || share >= 1.0f) {
        Vector3 p = target;
        p.x = wrapInto(p.x, wrapHalfWidth);
        t.setLocalPosition(p);
        t.setLocalRotation(glm::normalize(stateRotation()));
        t.setLocalScale(stateScale());
        return;
    }
    Vector3 p = cur + gap * share;
    p.x = wrapInto(p.x, wrapHalfWidth);
    t.setLocalPosition(p);
    t.setLocalRotation(math::slerp(t.localRotation(), glm::normalize(stateRotation()), share));
    t.setLocalScale(t.localScale() + (stateScale() - t.localScale()) * share);
}

}  // namespace vt
