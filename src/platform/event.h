#pragma once
// A list of listeners; raising calls each in the order added. Listeners may add or remove listeners
// (including themselves) while it is raised: those changes take effect from the next raise.
#include <cstdint>
#include <functional>
#include <vector>

namespace vt {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    using Id = uint64_t;

    Id add(Listener fn) {
        listeners_.push_back({++next_, std::move(fn)});
        return next_;
    }
    void remove(Id id) {
        std::erase_if(listeners_, [id](const auto& l) { return l.id == id; });
    }
    void clear() { listeners_.clear(); }
    size_t size() const { return listeners_.size(); }
    void invoke(Args... args) const {
        const auto copy = listeners_;
        for (const auto& l : copy) l.fn(args...);
    }

private:
    struct Entry {
        Id id;
        Listener fn;
    };
    std::vector<Entry> listeners_;
    Id next_ = 0;
};

}  // namespace vt
