#pragma once
// Preferences: small typed values by key that survive restarts.
#include <filesystem>
#include <memory>
#include <string>

namespace vt {

class Preferences {
public:
    virtual ~Preferences() = default;
    virtual bool hasKey(const std::string& key) const = 0;
    // A key stored with another type reads as the fallback.
    virtual int getInt(const std::string& key, int fallback = 0) const = 0;
    virtual float getFloat(const std::string& key, float fallback = 0.0f) const = 0;
    virtual std::string getString(const std::string& key, const std::string& fallback = "") const = 0;
    virtual void setInt(const std::string& key, int value) = 0;
    virtual void setFloat(const std::string& key, float value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void deleteKey(const std::string& key) = 0;
    virtual void deleteAll() = 0;
    // Writes pending changes; the file store writes a temp file and renames it over the old one.
    virtual void save() = 0;
};

// The process's store. Until one is installed it is an in-memory store.
Preferences& prefs();
void installPreferences(std::unique_ptr<Preferences> store);

std::unique_ptr<Preferences> makeMemoryPreferences();
// Loads the file if it is there; a missing or unreadable file starts empty. Every change is saved.
std::unique_ptr<Preferences> makeFilePreferences(const std::filesystem::path& file);

}  // namespace vt
