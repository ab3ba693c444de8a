#pragma once
// A match scene in a chosen mode with a single-player or scripted runner, and storms made for tests:
// unspawned storms carry their wind speed and properties as plain values and run no storm rules.
#include <algorithm>
#include <memory>
#include <string>

#include "fakes/fake_network_runner.h"
#include "match/match_fixture.h"
#include "match/hud_widgets.h"
#include "match/world_objects.h"
#include "platform/ui.h"
#include "platform/net.h"
#include "platform/render.h"
#include "storm/robot_update.h"
#include "storm/vorl_update.h"

// A storm that records what the world does to it.
class ProbeStorm : public VorlUpdate {
public:
    float windAdded = 0.0f;
    int windCalls = 0;
    void addWindSpeed(float value) override {
        windAdded += value;
        ++windCalls;
    }
};

// A runner whose session reports a chosen player count.
class CountingRunner : public vt::FakeNetworkRunner {
public:
    int players = 1;
    int maxPlayers = 20;
    std::optional<vt::SessionInfo> sessionInfo() const override {
        vt::SessionInfo info;
        info.playerCount = players;
        info.maxPlayers = maxPlayers;
        return info;
    }
};

class WorldFixture : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        makeLocalization();
        MainManager::FAR_FROM_ME_DIST_VORL = 30.0f;
        MainManager::coinMultiplier = 1;
    }

    // Loads the match scene in the mode with a single-player runner (Offline, Solo) or the given runner.
    MainManager& loadIn(VorlMode mode, std::shared_ptr<vt::NetworkRunner> runner = nullptr) {
        GlobleDeclaration::vorlMode = mode;
        MenuNet::VorlMode = static_cast<int>(mode);
        if (!runner) runner = std::make_shared<vt::SinglePlayerRunner>();
        MainManager::ActiveRunner = runner;
        return loadMatch();
    }

    template <class Storm = VorlUpdate>
    Storm& makeStorm(const std::string& name, vt::Vector3 at, float wind, float radius = 0.4f) {
        Storm* storm = nullptr;
        vt::engine().build([&] {
            vt::GameObject& object = vt::engine().createObject(name);
            object.setTag("TAG_VORL");
            object.transform().setPosition(at);
            object.addComponent<vt::SphereCollider>().radius = radius;
            object.addComponent<vt::Rigidbody>();
            storm = &object.addComponent<Storm>();
        });
        storm->setWindSpeed(wind);
        return *storm;
    }

    // Makes the storm the local one and lists it.
    void makeLocal(MainManager& m, VorlUpdate& storm) {
        m.mineVorl = &storm.gameObject();
        m.vorlList.emplace_back(&storm.gameObject());
    }

    template <class T>
    std::vector<T*> all() { return vt::engine().findObjectsOfType<T>(true); }

    template <class T>
    int live() {
        int n = 0;
        for (T* t : all<T>())
            if (!t->gameObject().isDestroyed()) ++n;
        return n;
    }

    static int liveBots(const MainManager& m) {
        return static_cast<int>(std::count_if(m.vorlBots.begin(), m.vorlBots.end(), [](const auto& b) { return bool(b); }));
    }
};
