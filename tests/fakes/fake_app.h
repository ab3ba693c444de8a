/*
 * Lets a test set the device and build facts that game code reads through the Application getters.
 * Data also flows back: openUrl, quit and setTargetFrameRate leave their traces in the same public
 * fields, where the test can check them.
 */
#pragma once
// A scripted application for tests.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/app.h"

namespace vt {

// A scripted application for tests; openUrl records instead of opening.
class FakeApplication : public Application {
public:
    std::string device = "test-device";
    std::string appVersion = "1.0.0";
    std::string language = "English";
    std::string script;
    // Nothing ties platformName to mobile, so a test that plays a phone sets both.
    std::string platformName = "desktop";
    bool mobile = false;
    bool debug = false;
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    std::vector<std::string> openedUrls;
    bool quitCalled = false;
    int frameRate = -1;

    std::string deviceId() const override { return device; }
    std::string version() const override { return appVersion; }
    std::string systemLanguage() const override { return language; }
    std::string systemScript() const override { return script; }
    std::string platform() const override { return platformName; }
    bool isMobile() const override { return mobile; }
    bool isDebugBuild() const override { return debug; }
    std::filesystem::path dataFolder() const override { return folder; }
    bool openUrl(const std::string& url) override { openedUrls.push_back(url); return true; }
    // Only raises the flag: the test process runs on, and quitRequested answers true until the
    // test resets quitCalled.
    void quit() override { quitCalled = true; }
    bool quitRequested() const override { return quitCalled; }
    int targetFrameRate() const override { return frameRate; }
    void setTargetFrameRate(int fps) override { frameRate = fps; }
};

}  // namespace vt
