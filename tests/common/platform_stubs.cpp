// Test-only preferences store and log, with the same behaviour the platform library promises.
#include <iostream>
#include <map>
#include <variant>

#include "platform/log.h"
#include "platform/prefs.h"

namespace vt {
namespace {

class MemoryPreferences final : public Preferences {
public:
    bool hasKey(const std::string& key) const override { return values_.count(key) != 0; }
    int getInt(const std::string& key, int fallback) const override { return get<int>(key, fallback); }
    float getFloat(const std::string& key, float fallback) const override { return get<float>(key, fallback); }
    std::string getString(const std::string& key, const std::string& fallback) const override {
        return get<std::string>(key, fallback);
    }
    void setInt(const std::string& key, int value) override { values_[key] = value; }
    void setFloat(const std::string& key, float value) override { values_[key] = value; }
    void setString(const std::string& key, const std::string& value) override { values_[key] = value; }
    void deleteKey(const std::string& key) override { values_.erase(key); }
    void deleteAll() override { values_.clear(); }
    // Does nothing, as the values live in memory and are gone with the object.
    void save() override {}

private:
    // A key holds one value of one type. Reading it as another type gives the fallback, not a
    // conversion: after setInt("a", 3), getFloat("a", 1.5f) is 1.5.
    template <typename T>
    T get(const std::string& key, const T& fallback) const {
        const auto it = values_.find(key);
        if (it == values_.end()) return fallback;
        const T* value = std::get_if<T>(&it->second);
        return value ? *value : fallback;
    }
    std::map<std::string, std::variant<int, float, std::string>> values_;
};

// Built on the first call, so code that runs before main can use it too. The pointer does not
// become null, since installPreferences puts a new store in place of null.
std::unique_ptr<Preferences>& store() {
    static std::unique_ptr<Preferences> current = makeMemoryPreferences();
    return current;
}

struct Sink {
    LogSink sink;
    bool quiet = false;
};

Sink& sink() {
    static Sink current;
    return current;
}

// Quiet mutes stderr alone; an installed sink still gets the line.
void emit(LogLevel level, const std::string& message) {
    if (!sink().quiet) std::cerr << message << '\n';
    if (sink().sink) sink().sink(level, message);
}

}  // namespace

// The reference ends with its store, so callers must ask again after installPreferences.
Preferences& prefs() { return *store(); }
void installPreferences(std::unique_ptr<Preferences> next) {
    store() = next ? std::move(next) : makeMemoryPreferences();
}
std::unique_ptr<Preferences> makeMemoryPreferences() { return std::make_unique<MemoryPreferences>(); }

void log(const std::string& message) { emit(LogLevel::Info, message); }
void logWarning(const std::string& message) { emit(LogLevel::Warning, message); }
void logError(const std::string& message) { emit(LogLevel::Error, message); }
void setLogSink(LogSink next, bool quiet) {
    // Worked out before next is moved from, as its state is unspecified afterwards. Quiet needs a
    // sink to take effect, so setLogSink({}) brings stderr output back.
    const bool keepQuiet = next && quiet;
    sink() = {std::move(next), keepQuiet};
}

}  // namespace vt
