#pragma once
// The result of a backend or network operation that finishes later. The game polls it once a frame
// (isCompleted, then isFaulted / isCanceled / result) or adds a continuation that runs on the main
// thread during the next frame. A worker thread finishes it through its Promise; the first finish wins.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vt {

enum class TaskStatus { Running, Completed, Faulted, Cancelled };

// The value of a task that only reports how it ended.
using Done = std::monostate;

namespace MainThread {
// Queues fn for the main thread; the engine runs the queue at the start of every frame.
void post(std::function<void()> fn);
// Runs everything queued so far (the engine calls this; tests may too).
void drain();
}  // namespace MainThread

template <class T>
class Task {
public:
    Task() : s_(std::make_shared<State>()) {}

    TaskStatus status() const {
        std::lock_guard lock(s_->m);
        return s_->status;
    }
    bool isCompleted() const { return status() != TaskStatus::Running; }  // ended in any way
    bool isCompletedSuccessfully() const { return status() == TaskStatus::Completed; }
    bool isFaulted() const { return status() == TaskStatus::Faulted; }
    bool isCanceled() const { return status() == TaskStatus::Cancelled; }
    // The value of a completed task; a default value otherwise.
    T result() const {
        std::lock_guard lock(s_->m);
        return s_->value ? *s_->value : T{};
    }
    std::string error() const {
        std::lock_guard lock(s_->m);
        return s_->error;
    }
    // Runs fn on the main thread once the task has ended (next frame if it already has).
    void then(std::function<void(const Task&)> fn) const {
        std::unique_lock lock(s_->m);
        if (s_->status == TaskStatus::Running) {
            s_->continuations.push_back(std::move(fn));
            return;
        }
        lock.unlock();
        post(*this, std::move(fn));
    }

    static Task fromResult(T value) {
        Task t;
        t.finish(TaskStatus::Completed, std::move(value), {});
        return t;
    }
    static Task fromError(std::string message) {
        Task t;
        t.finish(TaskStatus::Faulted, std::nullopt, std::move(message));
        return t;
    }
    static Task canceled() {
        Task t;
        t.finish(TaskStatus::Cancelled, std::nullopt, "cancelled");
        return t;
    }

private:
    template <class>
    friend class Promise;
    struct State {
        mutable std::mutex m;
        TaskStatus status = TaskStatus::Running;
        std::optional<T> value;
        std::string error;
        std::vector<std::function<void(const Task&)>> continuations;
    };

    static void post(const Task& t, std::function<void(const Task&)> fn) {
        MainThread::post([t, fn = std::move(fn)] { fn(t); });
    }
    bool finish(TaskStatus status, std::optional<T> value, std::string error) {
        std::vector<std::function<void(const Task&)>> run;
        {
            std::lock_guard lock(s_->m);
            if (s_->status != TaskStatus::Running) return false;
            s_->status = status;
            s_->value = std::move(value);
            s_->error = std::move(error);
            run.swap(s_->continuations);
        }
        for (auto& fn : run) post(*this, std::move(fn));
        return true;
    }

    std::shared_ptr<State> s_;
};

// The finishing side of a task; safe to use from any thread.
template <class T>
class Promise {
public:
    Task<T> task() const { return task_; }
    bool resolve(T value) { return task_.finish(TaskStatus::Completed, std::move(value), {}); }
    bool fail(std::string message) { return task_.finish(TaskStatus::Faulted, std::nullopt, std::move(message)); }
    bool cancel() { return task_.finish(TaskStatus::Cancelled, std::nullopt, "cancelled"); }

private:
    Task<T> task_;
};

}  // namespace vt
