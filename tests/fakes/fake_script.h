#pragma once
// The script shared by the backend fakes: which operations fault (all, or by name), and whether tasks
// stay running until released, so game code can be tested against failures and slow answers.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/task.h"

namespace vt {

class FakeScript {
public:
    bool failAll = false;
    std::string failAllMessage = "unavailable";
    std::map<std::string, std::string> failOps;  // operation name -> error message
    bool cancelAll = false;
    bool holdAll = false;                         // tasks stay running until release()
    std::vector<std::string> calls;               // every operation asked for, in order

    // Finishes a task the way the script says: faulted, cancelled, held, or with fn's outcome. fn returns
    // an empty string for success (the value is set through the promise) or an error message.
    template <class T>
    Task<T> run(const std::string& op, std::function<std::string(Promise<T>&)> fn) {
        calls.push_back(op);
        auto promise = std::make_shared<Promise<T>>();
        std::string forced;
        if (failAll) forced = failAllMessage;
        if (const auto it = failOps.find(op); it != failOps.end()) forced = it->second;
        const bool cancel = cancelAll;
        auto finish = [promise, fn = std::move(fn), forced, cancel] {
            if (cancel) {
                promise->cancel();
                return;
            }
            if (!forced.empty()) {
                promise->fail(forced);
                return;
            }
            const std::string error = fn(*promise);
            if (!error.empty()) promise->fail(error);
        };
        if (holdAll)
            held_.push_back(std::move(finish));
        else
            finish();
        return promise->task();
    }

    // Finishes every held task, in the order they were asked for.
    void release() {
        auto now = std::move(held_);
        held_.clear();
        for (auto& fn : now) fn();
    }
    size_t heldCount() const { return held_.size(); }

private:
    std::vector<std::function<void()>> held_;
};

}  // namespace vt
