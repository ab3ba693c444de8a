/*
 * Keeps typed key-value preferences in memory or in a JSON file, and provides the atomic file
 * write that the file store relies on. A setter goes through set, which asks accepts and then
 * calls changed; the file store overrides both hooks, so an accepted change rewrites the whole
 * file at once. Loading runs in the constructor and fills the map directly, without triggering a
 * save. prefs() hands out one process-wide store, an in-memory one until another is installed.
 */
#include "platform/prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>

#include "platform/core/atomic_write.h"
#include "platform/log.h"

namespace vt {

namespace detail {

namespace {
// write may take only part of the data, so the loop drops what was written and goes on with the
// rest. A signal that interrupts the call before any data moves is not an error.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}
}  // namespace

// The new contents go to a temp file beside the target, which then takes its name in one step: a
// reader sees the old file or the new one, not a half-written mix. On failure the target is left
// alone, error says why and the temp file is removed.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view contents, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The temp file must share the target's folder, because rename cannot cross file systems.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path{"."};
    // A failure here is not checked on its own; it surfaces as the open error below.
    fs::create_directories(folder, ec);
    // The pid keeps two processes sharing a folder from writing the same temp file.
    const fs::path temp = folder / (file.filename().string() + ".tmp-" + std::to_string(::getpid()));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + temp.string() + ": " + std::strerror(errno);
        return false;
    }
    bool ok = writeAll(fd, contents);
    if (!ok) error = "cannot write " + temp.string() + ": " + std::strerror(errno);
    // Syncing comes before the rename: otherwise a power cut could leave the new name pointing at
    // data that never reached the disk.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = "cannot sync " + temp.string() + ": " + std::strerror(errno);
    }
    // close comes first in the condition so that the descriptor is released on failure too;
    // testing ok afterwards preserves the earlier error message.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = "cannot close " + temp.string() + ": " + std::strerror(errno);
    }
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
        ok = false;
        error = "cannot replace " + file.string() + ": " + std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself is durable only once the folder is synced.
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file is already in place, so a folder that cannot be opened or synced does not turn the
    // result into a failure.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace detail

namespace {

using Value = std::variant<int, float, std::string>;

// Holds the values and the typed access; subclasses hook in through accepts, which may veto a
// write, and changed, which runs after the map was modified.
class MemoryPreferences : public Preferences {
public:
    bool hasKey(const std::string& key) const override { return values_.count(key) != 0; }
    int getInt(const std::string& key, int fallback) const override { return get<int>(key, fallback); }
    float getFloat(const std::string& key, float fallback) const override { return get<float>(key, fallback); }
    std::string getString(const std::string& key, const std::string& fallback) const override {
        return get<std::string>(key, fallback);
    }
    void setInt(const std::string& key, int value) override { set(key, value); }
    void setFloat(const std::string& key, float value) override { set(key, value); }
    void setString(const std::string& key, const std::string& value) override { set(key, value); }
    void deleteKey(const std::string& key) override {
        // Deleting an unknown key does not count as a change, so the file store writes nothing.
        if (values_.erase(key)) changed();
    }
    void deleteAll() override {
        values_.clear();
        changed();
    }
    void save() override {}

protected:
    template <class T>
    T get(const std::string& key, const T& fallback) const {
        const auto it = values_.find(key);
        if (it == values_.end()) return fallback;
        // Types are not converted: a key stored as int 5 gives getFloat its fallback, although
        // hasKey is true.
        if (const T* v = std::get_if<T>(&it->second)) return *v;
        return fallback;
    }
    virtual bool accepts(const std::string&, const Value&) const { return true; }
    void set(const std::string& key, Value value) {
        if (!accepts(key, value)) return;
        // A new value may have another type than the old one and replaces it entirely.
        values_[key] = std::move(value);
        changed();
    }
    virtual void changed() {}

    std::map<std::string, Value> values_;
};

// dump throws on a string that is not valid UTF-8, so the library that writes the file also
// decides what it can hold.
bool validUtf8(const std::string& s) {
    try {
        (void)nlohmann::json(s).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// The file holds {"version": 1, "entries": {key: {"type": "int"|"float"|"string", "value": ...}}}.
// Floats that are not finite are written as strings ("nan", "inf", "-inf"): JSON has no number for them.
class FilePreferences : public MemoryPreferences {
public:
    explicit FilePreferences(std::filesystem::path file) : file_(std::move(file)) { load(); }

    // Rewrites the complete file from the map. If that fails, the values stay in memory and the
    // next change or save tries again.
    void save() override {
        nlohmann::json entries = nlohmann::json::object();
        for (const auto& [key, value] : values_) {
            nlohmann::json e;
            if (const int* i = std::get_if<int>(&value)) {
                e = {{"type", "int"}, {"value", *i}};
            } else if (const float* f = std::get_if<float>(&value)) {
                // The float is widened to double without loss, so 0.1f is written with enough
                // digits to read back as the same float.
                if (std::isfinite(*f)) e = {{"type", "float"}, {"value", *f}};
                else e = {{"type", "float"}, {"value", std::isnan(*f) ? "nan" : (*f > 0 ? "inf" : "-inf")}};
            } else {
                e = {{"type", "string"}, {"value", std::get<std::string>(value)}};
            }
            entries[key] = std::move(e);
        }
        const nlohmann::json doc = {{"version", 1}, {"entries", std::move(entries)}};
        std::string error;
        if (!detail::writeFileAtomically(file_, doc.dump(1) + "\n", error))
            logWarning("preferences not saved: " + error);
    }

protected:
    // JSON text must be UTF-8, so a key or string that is not would make the file unwritable.
    bool accepts(const std::string& key, const Value& value) const override {
        // Null for an int or float, in which case only the key needs checking.
        const std::string* s = std::get_if<std::string>(&value);
        if (validUtf8(key) && (!s || validUtf8(*s))) return true;
        logWarning("preferences: refused a key or value that is not UTF-8");
        return false;
    }
    void changed() override { save(); }

private:
    void load() {
        std::error_code ec;
        // A missing file is the normal first start and passes without a warning; only a failed
        // lookup is logged.
        if (!std::filesystem::exists(file_, ec)) {
            if (ec) logWarning("preferences file " + file_.string() + " cannot be reached; starting empty");
            return;
        }
        // Only a file is ours to move aside; anything else in its place is left alone.
        if (!std::filesystem::is_regular_file(file_, ec)) {
            logWarning("preferences file " + file_.string() + " is not a file; starting empty");
            return;
        }
        std::ifstream in(file_, std::ios::binary);
        std::stringstream buf;
        buf << in.rdbuf();
        if (!in) {
            logWarning("preferences file " + file_.string() + " cannot be read; starting empty");
            return;
        }
        // The last argument turns parse exceptions off; bad text yields a discarded value instead.
        // An empty file does not parse either and is moved aside like other damage.
        const nlohmann::json doc = nlohmann::json::parse(buf.str(), nullptr, false);
        // The order of the tests matters: a const json must not be indexed with a key it lacks, so
        // contains comes before the lookup.
        if (doc.is_discarded() || !doc.is_object() || !doc.contains("entries") || !doc["entries"].is_object()) {
            keepDamagedFile();
            return;
        }
        size_t skipped = 0;
        for (const auto& [key, e] : doc["entries"].items()) {
            // One bad entry does not cost the others. Skipped entries are absent from the map, so
            // the next save drops them from the file.
            if (auto v = readEntry(e)) values_[key] = std::move(*v);
            else ++skipped;
        }
        if (skipped)
            logWarning("preferences file " + file_.string() + ": skipped " + std::to_string(skipped) +
                       " damaged entries");
    }

    // The coins and name in a damaged file may still be read by hand, so it moves aside under a dated
    // name instead of being overwritten by the next save.
    void keepDamagedFile() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        std::filesystem::path kept = file_;
        kept += std::string(".damaged-") + stamp;
        std::error_code ec;
        // The stamp counts whole seconds, so a second damaged file within the same second gets the
        // suffix -2, then -3. Without this the rename would replace the copy kept earlier.
        for (int n = 2; std::filesystem::exists(kept, ec); ++n) {
            kept = file_;
            kept += std::string(".damaged-") + stamp + "-" + std::to_string(n);
        }
        std::filesystem::rename(file_, kept, ec);
        if (ec)
            logWarning("preferences file " + file_.string() + " is damaged and could not be kept (" + ec.message() +
                       "); starting empty");
        else
            logWarning("preferences file " + file_.string() + " is damaged; kept as " + kept.string() + ", starting empty");
    }

    // Returns nothing for an entry with a missing field, an unknown type or a value that does not
    // match its type, such as "int" with 1.5.
    static std::optional<Value> readEntry(const nlohmann::json& e) {
        if (!e.is_object() || !e.contains("type") || !e.contains("value") || !e["type"].is_string())
            return std::nullopt;
        const std::string type = e["type"];
        const nlohmann::json& v = e["value"];
        if (type == "int" && v.is_number_integer()) {
            const auto i = v.get<int64_t>();
            // An unsigned value above the int64_t range would wrap in i: 2^64 - 1 would turn into
            // -1 and pass the range test below.
            if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT_MAX)) return std::nullopt;
            if (i < INT_MIN || i > INT_MAX) return std::nullopt;
            return Value{static_cast<int>(i)};
        }
        if (type == "float") {
            // Whole numbers are accepted as well, so a hand-edited 3 loads as 3.0.
            if (v.is_number()) return Value{static_cast<float>(v.get<double>())};
            if (v.is_string()) {
                const std::string s = v;
                if (s == "nan") return Value{std::nanf("")};
                if (s == "inf") return Value{INFINITY};
                if (s == "-inf") return Value{-INFINITY};
            }
            return std::nullopt;
        }
        if (type == "string" && v.is_string()) return Value{v.get<std::string>()};
        return std::nullopt;
    }

    std::filesystem::path file_;
};

// Guards the gStore pointer while it is created, read or replaced.
std::mutex gStoreMutex;
std::unique_ptr<Preferences> gStore;

}  // namespace

// The reference stays valid until installPreferences replaces the store, so fetch it again after a
// swap instead of keeping it.
Preferences& prefs() {
    std::lock_guard lock(gStoreMutex);
    if (!gStore) gStore = makeMemoryPreferences();
    return *gStore;
}

// Destroys the previous store. Passing null makes the next prefs() start with an empty in-memory
// store.
void installPreferences(std::unique_ptr<Preferences> store) {
    std::lock_guard lock(gStoreMutex);
    gStore = std::move(store);
}

std::unique_ptr<Preferences> makeMemoryPreferences() { return std::make_unique<MemoryPreferences>(); }

// The file is read during construction, so its values are available as soon as this returns.
std::unique_ptr<Preferences> makeFilePreferences(const std::filesystem::path& file) {
    return std::make_unique<FilePreferences>(file);
}

}  // namespace vt
