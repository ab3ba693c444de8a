/*
 * Runs each networking test on a reset engine, with three object templates registered by name and
 * with log lines and storm events gathered in vectors the test can read. A template makes nothing
 * until a runner spawns it by name; stateOf then fetches the storm behaviour from the result.
 */
#pragma once
// A clean engine per test, a storm-shaped networked behaviour and the templates that carry it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/net.h"
#include "net/storm_state.h"

namespace vt::test {

class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::reset();
        logLines.clear();
        setLogSink([this](LogLevel, const std::string& line) { logLines.push_back(line); }, true);
        Resources::registerTemplate("pre_storm", [this](Engine& e) -> GameObject& {
            GameObject& go = e.createObject("storm");
            go.addComponent<NetworkObject>();
            go.addComponent<StormState>().log = &events;
            return go;
        });
        Resources::registerTemplate("pre_moving", [](Engine& e) -> GameObject& {
            GameObject& go = e.createObject("moving");
            go.addComponent<NetworkObject>();
            go.addComponent<NetworkTransform>();
            return go;
        });
        Resources::registerTemplate("pre_plain", [](Engine& e) -> GameObject& { return e.createObject("plain"); });
    }
    // The engine is reset first, while the events vector that StormState points to still exists.
    // The sink must go too, since it captures this fixture and would outlive it.
    void TearDown() override {
        Engine::reset();
        setLogSink({});
    }
    static StormState* stateOf(NetworkObject* o) { return o ? o->getComponent<StormState>() : nullptr; }
    bool logged(const std::string& part) const {
        for (const auto& l : logLines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> events;
    std::vector<std::string> logLines;
};

}  // namespace vt::test
