// Routines: coroutines owned by components, resumed by the frame driver when their wait is over.
#include "platform/core/engine_internal.h"
#include "platform/log.h"

namespace vt {

namespace detail {
// Raised by unhandled_exception() and read by Engine::Impl::resume(), since an exception never
// leaves the coroutine itself. One flag serves all routines, so resume() saves and restores it
// around each run.
bool routineFailed = false;
}

// The frame already held is destroyed before the new handle is taken. Without the self check, a
// self-move would destroy the frame and keep a dangling handle to it.
Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = std::exchange(o.h_, {});
    }
    return *this;
}

// After release() the handle is empty, so a frame handed to the scheduler is not destroyed here as
// well.
Routine::~Routine() {
    if (h_) h_.destroy();
}

// The nested routine runs up to its first wait at once; the scheduler follows the chain to it from then on.
void Routine::await_suspend(std::coroutine_handle<promise_type> outer) {
    // Both links must be set before the nested routine runs: leafOf() goes down through child, and
    // resume() finds its way back up through parent. A nested routine that finishes at once still
    // leaves the outer one suspended, and the loop in resume() continues it.
    outer.promise().child = h_;
    h_.promise().parent = outer;
    h_.resume();
}

// Rethrows the current exception to learn its type and log it. The coroutine then stops at its
// final suspend point, which looks like a normal return, so the flag is what tells resume() to end
// the whole chain.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        logError(std::string("routine ended by an error: ") + e.what());
    } catch (...) {
        logError("routine ended by an error");
    }
    detail::routineFailed = true;
}

WaitCondition waitSeconds(float gameSeconds) { return {WaitCondition::Kind::GameSeconds, gameSeconds, {}}; }
WaitCondition waitRealSeconds(float seconds) { return {WaitCondition::Kind::RealSeconds, seconds, {}}; }
WaitCondition nextFrame() { return {WaitCondition::Kind::NextFrame, 0.0f, {}}; }
WaitCondition endOfFrame() { return {WaitCondition::Kind::EndOfFrame, 0.0f, {}}; }
WaitCondition waitForFixedUpdate() { return {WaitCondition::Kind::FixedStep, 0.0f, {}}; }
WaitCondition waitUntil(std::function<bool()> predicate) {
    return {WaitCondition::Kind::Until, 0.0f, std::move(predicate)};
}
WaitCondition waitWhile(std::function<bool()> predicate) {
    // Negating an empty function would throw when called. Passed on empty, it makes ready() end
    // the wait on the next frame.
    if (!predicate) return waitUntil({});
    return waitUntil([p = std::move(predicate)] { return !p(); });
}

RoutineId Component::startRoutine(Routine routine) { return Engine::instance().impl_->start(this, std::move(routine)); }

// An id belonging to another component is ignored, as is the id of a routine that has already
// ended.
void Component::stopRoutine(RoutineId id) {
    if (!id) return;
    auto& impl = *Engine::instance().impl_;
    for (auto& e : impl.routines)
        if (e->id == id.value && e->owner == handle_ && !e->dead) {
            impl.stop(*e);
            return;
        }
}

void Component::stopAllRoutines() { Engine::instance().impl_->stopRoutines(this); }

namespace {
// The innermost routine holds the wait that the whole chain is suspended on.
Routine::Handle leafOf(Routine::Handle h) {
    while (h.promise().child) h = h.promise().child;
    return h;
}
}  // namespace

// Refusing the start lets the by-value routine destroy its frame without running a line of it.
// Otherwise the entry takes the frame over and finish() destroys it. The returned id may belong to
// a routine that has already ended, if it never waited.
RoutineId Engine::Impl::start(Component* owner, Routine routine) {
    if (!liveComponent(owner->handle_) || !owner->owner_->activeInHierarchy()) {
        logWarning("a routine cannot start on " + owner->owner_->path() + ": the object is inactive or destroyed");
        return {};
    }
    Routine::Handle h = routine.release();
    if (!h) return {};
    auto entry = std::make_unique<detail::RoutineEntry>();
    entry->id = ++nextRoutineId;
    entry->owner = owner->handle_;
    entry->top = h;
    // The entry lives on the heap, so this reference holds even if the routine starts others and
    // the vector grows.
    detail::RoutineEntry& e = *entry;
    routines.push_back(std::move(entry));
    // Counted before the first run, because that run may already end in finish(), which takes the
    // count down again.
    ++slots[owner->handle_.index].routines;
    resume(e, true);
    return RoutineId{e.id};
}

// Resumes the chain's innermost routine, then every outer one whose awaited routine has returned.
void Engine::Impl::resume(detail::RoutineEntry& e, bool first) {
    const bool outerFailed = detail::routineFailed;  // a routine started from inside another one
    detail::routineFailed = false;
    e.running = true;
    // While this is above zero, routinePass() erases no entries, so e stays valid for the calls
    // still on the stack.
    ++routinesRunning;
    (first ? e.top : leafOf(e.top)).resume();
    // Example: A awaits B, which awaits C. When C returns, B is resumed; if B returns too, A is
    // resumed; if B waits again, the leaf is not done and the loop stops. A finished top routine
    // is left to the check below.
    while (!detail::routineFailed && !e.dead) {
        Routine::Handle leaf = leafOf(e.top);
        if (!leaf.done() || leaf == e.top) break;
        Routine::Handle parent = leaf.promise().parent;
        // The link is cut first, because resuming the parent frees the child's frame and leafOf()
        // would otherwise follow a dangling handle.
        parent.promise().child = {};
        parent.resume();  // the awaited Routine is destroyed as the outer one moves on
    }
    --routinesRunning;
    e.running = false;
    const bool failed = detail::routineFailed;
    detail::routineFailed = outerFailed;
    if (failed || e.dead || e.top.done()) {
        finish(e);
        return;
    }
    const WaitCondition& w = leafOf(e.top).promise().wait;
    const auto& k = detail::clock();
    e.waitFrame = k.frame;
    // Waits and passes draw from one counter. If a pass has serial 10, a routine that suspends
    // during it gets at least 11 and is not ready until a later pass, so endOfFrame() in a loop
    // cannot spin within one pass.
    e.serial = ++waitSerial;
    if (w.kind == WaitCondition::Kind::GameSeconds) e.deadline = k.time + w.seconds;
    if (w.kind == WaitCondition::Kind::RealSeconds) e.deadline = k.realTime + w.seconds;
}

void Engine::Impl::finish(detail::RoutineEntry& e) {
    if (e.top) {
        // Taking the handle out first makes a second finish(), perhaps from a destructor inside
        // the frame, harmless: it neither destroys twice nor counts down twice.
        Routine::Handle top = std::exchange(e.top, {});
        if (!e.dead) {
            e.dead = true;
        }
        // The slot may have passed to a new owner, whose count must not be touched, hence the
        // generation check.
        if (e.owner.index < slots.size() && slots[e.owner.index].generation == e.owner.generation &&
            slots[e.owner.index].routines > 0)
            --slots[e.owner.index].routines;
        top.destroy();
    }
    e.dead = true;
}

// A running routine (one that stops itself, or whose object it deactivates) ends once it suspends.
void Engine::Impl::stop(detail::RoutineEntry& e) {
    // Destroying a coroutine that is not suspended is undefined behaviour, so only the mark is
    // set, and resume() calls finish() once control returns to it.
    if (e.running) {
        e.dead = true;
        return;
    }
    finish(e);
}

void Engine::Impl::stopRoutines(Component* owner) {
    const Handle h = owner->handle_;
    if (slots[h.index].routines == 0) return;
    for (auto& e : routines)
        if (e->owner == h && !e->dead) stop(*e);
}

// Waits of the frame pass need a later frame than the one they began in, so even waitSeconds(0)
// skips to the next frame. With a deadline of 0.5, a time of 0.4999999999 already counts as
// reached.
bool Engine::Impl::ready(detail::RoutineEntry& e, Pass pass, uint64_t passSerial) {
    using K = WaitCondition::Kind;
    const auto& k = detail::clock();
    WaitCondition& w = leafOf(e.top).promise().wait;
    constexpr double SLACK = 1e-9;  // sums of exact frame times land a hair either side of a deadline
    switch (w.kind) {
        case K::NextFrame: return pass == Pass::Frame && e.waitFrame < k.frame;
        case K::GameSeconds: return pass == Pass::Frame && e.waitFrame < k.frame && k.time + SLACK >= e.deadline;
        case K::RealSeconds: return pass == Pass::Frame && e.waitFrame < k.frame && k.realTime + SLACK >= e.deadline;
        case K::Until:
            // Tested before the predicate is called, so it runs at most once per frame pass and
            // not in the frame where the wait began.
            if (pass != Pass::Frame || e.waitFrame >= k.frame) return false;
            if (!w.predicate) return true;
            return w.predicate();
        case K::EndOfFrame: return pass == Pass::EndOfFrame && e.serial < passSerial;
        case K::FixedStep: return pass == Pass::Fixed && e.serial < passSerial;
    }
    return false;
}

void Engine::Impl::routinePass(Pass pass) {
    if (routinesRunning == 0) std::erase_if(routines, [](const auto& e) { return e->dead; });
    const uint64_t passSerial = ++waitSerial;
    // Routines started during the pass are appended beyond n and are not visited until the next
    // one. The loop goes by index because such an append may move the vector's storage.
    const size_t n = routines.size();
    for (size_t i = 0; i < n; ++i) {
        detail::RoutineEntry& e = *routines[i];
        if (e.dead || e.running) continue;
        Component* owner = liveComponent(e.owner);
        if (!owner || !owner->owner_->activeInHierarchy()) {
            finish(e);
            continue;
        }
        bool go = false;
        // Predicates run inside ready(), outside any coroutine, so unhandled_exception() cannot
        // catch what they throw. A throwing one ends its own routine and the pass goes on.
        try {
            go = ready(e, pass, passSerial);
        } catch (const std::exception& ex) {
            logError(std::string("routine wait condition failed: ") + ex.what());
            finish(e);
            continue;
        } catch (...) {
            logError("routine wait condition failed");
            finish(e);
            continue;
        }
        if (go) resume(e, false);
    }
}

}  // namespace vt
