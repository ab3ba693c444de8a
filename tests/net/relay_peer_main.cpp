// The second peer of the relay runner test, in its own process (the engine is one per process). It joins
// the session named on the command line, spawns its storm, writes state, calls procedures on its own storm
// and on the first peer's, and exits 0 once it has seen the first peer's state and procedure.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "net/relay_runner.h"
#include "net/storm_state.h"
#include "platform/engine.h"
#include "platform/log.h"

using namespace vt;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: net_relay_peer PORT USER_ID SESSION (token in VT_PEER_TOKEN)\n";
        return 2;
    }
    const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
    const std::string uid = argv[2];
    const char* token = std::getenv("VT_PEER_TOKEN");
    if (!token) return 2;

    Resources::registerTemplate("pre_storm", [](Engine& e) -> GameObject& {
        GameObject& go = e.createObject("storm");
        go.addComponent<NetworkObject>();
        go.addComponent<test::StormState>();
        return go;
    });
    auto runner = std::make_shared<RelayRunner>("127.0.0.1", port);
    StartGameArgs args;
    args.sessionName = argv[3];
    args.lobby = "lobby-a";
    args.auth = AuthValues{{{"p", uid}, {"v", "1.0.3"}, {"l", "lobby-a"}, {"d", "device-" + uid}}, token};
    bool started = false, failed = false;
    runner->startGame(args, [&](const StartResult& r) {
        started = r.ok;
        failed = !r.ok;
        if (!r.ok) std::cerr << "peer: start failed: " << r.message << "\n";
    });

    test::StormState* mine = nullptr;
    bool pushed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && !failed) {
        engine().runFrame(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!started) continue;
        if (!mine) {
            NetworkObject* o = runner->spawn("pre_storm", Vector3{1, 0.3f, 2}, math::IDENTITY);
            if (!o) return 3;
            mine = o->getComponent<test::StormState>();
            mine->displayName = "abcdefghijklmnopqrst";
            mine->windSpeed = 77.0f;
            mine->call(1);  // to all, before the relay has confirmed the object
        }
        test::StormState* theirs = nullptr;
        for (NetworkObject* o : runner->spawnedObjects())
            if (!o->hasStateAuthority()) theirs = o->getComponent<test::StormState>();
        if (!theirs) continue;
        if (!pushed) {
            RpcWriter w;
            w.vec3({0.5f, 0.0f, -0.5f});
            pushed = theirs->call(2, w);  // to the state authority, who is the other peer
        }
        bool sawAll = theirs->windSpeed.get() == 88.0f && theirs->displayName.get() == "Alpha";
        bool sawCall = false;
        for (const auto& [index, source] : theirs->calls)
            if (index == 5 && source == theirs->object()->stateAuthority()) sawCall = true;
        if (sawAll && sawCall && pushed) {
            runner->shutdown(ShutdownReason::Ok);
            std::cerr << "peer: done\n";
            return 0;
        }
    }
    std::cerr << "peer: timed out (started " << started << ")\n";
    return 1;
}
