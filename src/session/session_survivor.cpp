// The session manager's survivor steps: the late-join gate, the master's queue and the alive count.
#include "platform/log.h"
#include "session/session_networking.h"
#include "session/survivor_queue_manager.h"

vt::Routine SessionNetworking::SurvivorJoinGate(std::weak_ptr<vt::NetworkRunner> runner, vt::PlayerRef player) {
    SurvivorQueueManager* queue = nullptr;
    // Looks every 0.2 s, about 25 times in all, and stops early once a ready queue is found.
    for (float waited = 0.0f; waited < 5.0f; waited += 0.2f) {
        queue = SurvivorQueueManager::find();
        if (queue && queue->IsReady()) break;
        co_await vt::waitSeconds(0.2f);
    }
    // Looked up again because the last wait may have outlived the pointer found before it.
    queue = SurvivorQueueManager::find();
    const auto live = runner.lock();
    if (!live || live != _runner) co_return;  // the runner went away meanwhile
    // A queue that is missing or still not ready after the wait counts as unlocked, so the player
    // is spawned rather than kept waiting.
    if (queue && queue->IsReady() && queue->IsMatchLocked.get()) {
        vt::logWarning("[Survivor] Late join blocked: the match has already started.");
        CancelRunner();
        GoToHomeScene();
        co_return;
    }
    // The rejoin permission is used up by this join; a later one has to be granted again.
    _allowSurvivorInGameRejoin = false;
    SpawnAndInitLocalPlayer(*live, player);
}

void SessionNetworking::SpawnSurvivorQueue(vt::NetworkRunner& runner) {
    // A queue that already exists is kept, so calling this again does not make a second one.
    if (SurvivorQueueManager::find()) return;
    vt::SpawnOptions options;
    options.masterOwned = true;
    options.handToMasterOnLeave = true;
    if (!runner.spawn(SurvivorQueueManager::TEMPLATE, vt::Vector3{0.0f}, vt::math::IDENTITY, options))
        vt::logError("[Survivor] the survivor queue template \"" + std::string(SurvivorQueueManager::TEMPLATE) +
                     "\" was not found; the match runs without a queue");
}

void SessionNetworking::SurvivorPlayerLeft(vt::NetworkRunner& runner) {
    SurvivorQueueManager* queue = SurvivorQueueManager::find();
    const vt::NetworkObject* object = queue ? queue->object() : nullptr;
    if (!object || !object->isValid() || queue->CurrentState.get() != GameState::InGame) return;
    // Only the peer with state authority writes the shared count, so one leave is subtracted once:
    // 8 alive become 7, not one fewer per client.
    if (!runner.isMasterClient() || runner.isSinglePlayer() || !object->hasStateAuthority()) return;
    queue->AlivePlayerCount = queue->AlivePlayerCount.get() - 1;
    vt::log("[Survivor] Player left. Alive count: " + std::to_string(queue->AlivePlayerCount.get()));
}
