#include <deque>

#include "platform/log.h"
#include "platform/task.h"

namespace vt::MainThread {
namespace {
std::mutex queueMutex;
std::deque<std::function<void()>> queue;
}  // namespace

void post(std::function<void()> fn) {
    std::lock_guard lock(queueMutex);
    queue.push_back(std::move(fn));
}

void drain() {
    std::deque<std::function<void()>> now;
    {
        std::lock_guard lock(queueMutex);
        now.swap(queue);
    }
    // What these post runs next frame, so a continuation that waits on itself cannot spin.
    for (auto& fn : now) {
        try {
            fn();
        } catch (const std::exception& e) {
            logError(std::string("main-thread continuation failed: ") + e.what());
        }
    }
}

}  // namespace vt::MainThread
