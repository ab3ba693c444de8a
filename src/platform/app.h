#pragma once
// Facts about the running application and the machine it runs on.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vt {

class Application {
public:
    virtual ~Application() = default;
    // A random id made on first run and kept in the data folder.
    virtual std::string deviceId() const = 0;
    virtual std::string version() const = 0;
    // From the locale: "English", "Chinese", "Japanese", ... and the script for Chinese ("Hans"/"Hant").
    virtual std::string systemLanguage() const = 0;
    virtual std::string systemScript() const = 0;
    virtual std::string platform() const = 0;  // "desktop"; tests may claim a phone
    virtual bool isMobile() const = 0;
    // The run-time debug switch (--debug-build); every debug-only behaviour follows it.
    virtual bool isDebugBuild() const = 0;
    virtual std::filesystem::path dataFolder() const = 0;  // the user's data folder for this game
    // Opens http, https and the store scheme with the desktop's opener, without a shell. False otherwise.
    virtual bool openUrl(const std::string& url) = 0;
    virtual void quit() = 0;
    virtual bool quitRequested() const = 0;
    virtual int targetFrameRate() const = 0;
    virtual void setTargetFrameRate(int fps) = 0;
};

Application& app();
void installApplication(std::unique_ptr<Application> app);

struct DesktopOptions {
    std::string version = "1.0.0";
    bool debugBuild = false;
    std::filesystem::path dataFolder;  // empty: $XDG_DATA_HOME/vortane or ~/.local/share/vortane
    // Hands an accepted URL to the desktop; empty: posix_spawnp of "xdg-open" with the URL as its one
    // argument. Returns whether it was launched. Tests swap it to open nothing.
    std::function<bool(const std::string& url)> launcher;
};
std::unique_ptr<Application> makeDesktopApplication(const DesktopOptions& options);

}  // namespace vt
