/*
 * Gives the tests a networked behaviour that records what happens to it. Its constructor declares
 * procedures with different targets and source rules, and each handler that runs adds its index
 * and source to a list. Lifecycle callbacks go to an optional shared log, while ticks and renders
 * are counted.
 */
#pragma once
// A storm-shaped networked behaviour for the runner tests and the helper peer.
#include <string>
#include <utility>
#include <vector>

#include "platform/net.h"

namespace vt::test {

// The storm's block of 53 words: wind, colour, name, symbol, level, fighting, position, scale, the three
// properties, the user id, the skin and the alive flag.
class StormState : public NetworkBehaviour {
public:
    // Must stay the first field: a test writes wind speed straight into word 0 of the block.
    Networked<float> windSpeed{*this, 30.0f};
    Networked<Color> myColor{*this};
    Networked<NetText16> displayName{*this};
    Networked<uint8_t> symType{*this};
    Networked<uint8_t> symLevel{*this};
    Networked<bool> isFighting{*this};
    Networked<Vector3> netPosition{*this};
    Networked<float> netScaleX{*this, 0.2f};
    Networked<Vector3> vorlProperty{*this};
    Networked<NetText16> pID{*this};
    Networked<int32_t> curSkin{*this};
    Networked<bool> isAlive{*this};

    // Not owned, and may be null, in which case lifecycle events are dropped.
    std::vector<std::string>* log = nullptr;
    std::vector<std::pair<int, PlayerRef>> calls;  // procedure index, source
    int ticks = 0, renders = 0;

    StormState() {
        // Builds a handler that ignores the arguments. Inside the constructor this name hides the
        // member function that writes to the log.
        const auto note = [this](int index) {
            return [this, index](const RpcInfo& info, RpcReader&) { calls.emplace_back(index, info.source); };
        };
        declareRpc(1, RpcTarget::All, RpcSource::Any, note(1));
        declareRpc(2, RpcTarget::StateAuthority, RpcSource::Any, note(2));
        declareRpc(5, RpcTarget::All, RpcSource::StateAuthority, note(5));
        declareRpc(6, RpcTarget::StateAuthority, RpcSource::InputAuthority, note(6));
        declareRpc(7, RpcTarget::All, RpcSource::Master, note(7));
        declareRpc(9, RpcTarget::All, RpcSource::StateAuthority, [this](const RpcInfo& info, RpcReader& r) {
            std::vector<Vector3> points;
            // Recorded only if the arguments can be read, so a damaged call leaves no entry.
            if (r.vec3s(points)) calls.emplace_back(9, info.source);
        });
        declareRpc(10, RpcTarget::All, RpcSource::StateAuthority, [this](const RpcInfo& info, RpcReader& r) {
            std::string msg, sender;
            if (r.text(msg) && r.text(sender)) calls.emplace_back(10, info.source);
        });
    }
    // Opens the procedure call to tests and returns its result, false for a refused call.
    bool call(int index, const RpcWriter& w = RpcWriter{}) { return rpc(index, w); }

    void spawned() override { note("spawned"); }
    // The suffix tells whether this peer held the object at the end.
    void despawned(NetworkRunner&, bool had) override { note(had ? "despawned:authority" : "despawned"); }
    void fixedUpdateNetwork() override { ++ticks; }
    void render() override { ++renders; }

protected:
    void awake() override { note("awake"); }
    void onEnable() override { note("enable"); }
    void start() override { note("start"); }

private:
    void note(const std::string& what) {
        if (log) log->push_back(what);
    }
};

}  // namespace vt::test
