#pragma once
// Shared fixture of the engine tests: a clean engine per test and a component that writes what
// happens to it into one log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"

namespace vt::test {

inline std::vector<std::string>& events() {
    static std::vector<std::string> log;
    return log;
}

// Writes "<object name>.<callback>" for each lifecycle callback it gets.
class Probe : public Component {
public:
    bool logUpdates = true;

protected:
    void note(const std::string& what) { events().push_back(gameObject().name() + "." + what); }
    void awake() override { note("awake"); }
    void onEnable() override { note("enable"); }
    void onDisable() override { note("disable"); }
    void start() override { note("start"); }
    void update() override {
        if (logUpdates) note("update");
    }
    void lateUpdate() override {
        if (logUpdates) note("late");
    }
    void fixedUpdate() override {
        if (logUpdates) note("fixed");
    }
    void onDestroy() override { note("destroy"); }
    void onTriggerEnter(Collider& o) override { note("enter:" + o.gameObject().name()); }
    void onTriggerStay(Collider& o) override { note("stay:" + o.gameObject().name()); }
    void onTriggerExit(Collider& o) override { note("exit:" + o.gameObject().name()); }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::reset();
        events().clear();
        setLogSink([this](LogLevel level, const std::string& m) {
            if (level == LogLevel::Error) errors.push_back(m);
        }, true);
    }
    void TearDown() override {
        setLogSink({});
        Engine::reset();
    }
    Engine& e() { return Engine::instance(); }
    // The log since the last call.
    std::vector<std::string> take() {
        auto out = std::move(events());
        events().clear();
        return out;
    }
    std::vector<std::string> errors;
};

}  // namespace vt::test
