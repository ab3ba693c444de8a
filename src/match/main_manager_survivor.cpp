// The survivor watcher: it declares the last living player of a Survivor match the winner and
// announces the last three. After the match restart it holds the win until the others can be back; in
// the waiting room it never declares one.
#include <algorithm>
#include <set>
#include <string>

#include "match/main_manager.h"
#include "storm/vorl_update.h"
#include "platform/log.h"
#include "session/survivor_queue_manager.h"
#include "storm/robot_update.h"

namespace {

// Treats an absent queue and one that is not ready alike, so the watcher can poll a single
// condition.
SurvivorQueueManager* readyQueue() {
    SurvivorQueueManager* q = SurvivorQueueManager::find();
    return q && q->IsReady() ? q : nullptr;
}

}  // namespace

void MainManager::noteHumanStorms() {
    for (const auto& entry : vorlList) {
        const vt::GameObject* object = entry.get();
        if (VorlUpdate::stormOf(object) && !object->getComponent<RobotUpdate>()) {
            const vt::Handle h = object->handle();
            // Packs the handle into one key, index in the upper 32 bits and generation in the
            // lower: index 3 with generation 2 gives 12884901890. The index is widened before the
            // shift so that its bits are not lost. The set ignores repeats, and entries stay after
            // a storm is gone, so its size is the number of human storms ever seen.
            humanStormsSeen_.insert(uint64_t{h.index} << 32 | h.generation);
        }
    }
}

// A low alive count proves a win only if there were opponents. Either two different human storms
// have been seen in this scene, or the grace period for rejoining has run out since the match was
// first seen in game. A negative start time means it has not been seen in game yet.
bool MainManager::survivorWinMayBeDeclared() const {
    if (humanStormsSeen_.size() >= 2) return true;
    return survivorInGameSince_ >= 0.0f &&
           vt::Time::realtimeSinceStartup() - survivorInGameSince_ >= SurvivorQueueManager::REJOIN_GRACE_SECONDS;
}

vt::Routine MainManager::checkSurvivor() {
    // A scene made before the match started is the waiting room: at the start everyone leaves it for the
    // restarted session, and the last one still in it is not the winner of anything.
    const bool waitingRoom = !SurvivorQueueManager::MatchHasStarted;
    vt::Ref<SurvivorQueueManager> queue(readyQueue());
    // Polls every half second, up to 60 times, and goes on as soon as a queue is ready.
    for (float waited = 0.0f; !queue && waited < 30.0f; waited += 0.5f) {
        co_await vt::waitSeconds(0.5f);
        queue = readyQueue();
    }
    if (!queue) {
        vt::logError("[MainManager] SurvivorQueueManager not ready after 30 seconds!");
        co_return;
    }
    survivorQueueManager = &queue->gameObject();
    vt::log("[MainManager] SurvivorQueueManager found and ready.");
    // No alive count equals -1, so the first "players remaining" tip is not suppressed.
    lastAnnouncedAliveCount = -1;

    while (!isGameOver) {
        // One round lasts 3 s, but storms are noted every half second, so one that appears and
        // vanishes between two checks still counts as an opponent.
        for (int i = 0; i < 6; ++i) {
            co_await vt::waitSeconds(0.5f);
            noteHumanStorms();
        }
        // The queue may have been replaced or lost during the waits, so it is checked again each
        // round.
        if (!queue || !queue->IsReady()) {
            vt::log("[Survivor] SurvivorQueueManager invalid, searching for new instance...");
            queue.reset();
            for (float waited = 0.0f; waited < 10.0f; waited += 0.5f) {
                if ((queue = readyQueue())) break;
                co_await vt::waitSeconds(0.5f);
            }
            // Not finding a queue within these 10 s does not end the watcher; it starts another
            // round and searches again.
            if (!queue) {
                vt::logWarning("[Survivor] Could not find valid SurvivorQueueManager, skipping this iteration");
                continue;
            }
            survivorQueueManager = &queue->gameObject();
            vt::log("[Survivor] Found new SurvivorQueueManager instance");
        }
        const vt::NetworkObject* object = queue->object();
        // The network object must be valid before CurrentState is read from it.
        if (!object || !object->isValid()) {
            vt::logWarning("[Survivor] SurvivorQueueManager became invalid, will re-find");
            queue.reset();
            continue;
        }
        const GameState state = queue->CurrentState.get();
        vt::log(std::string("[Survivor] CurrentState: ") + toString(state));
        if (state != GameState::InGame) {
            vt::log(std::string("[Survivor] Skipping - not InGame (state is ") + toString(state) + ")");
            continue;
        }
        // Set once, so the grace period runs from the first round seen in game and is not
        // restarted when the queue is replaced.
        if (survivorInGameSince_ < 0.0f) survivorInGameSince_ = vt::Time::realtimeSinceStartup();
        const int alive = aliveHumanCount();
        vt::log("[Survivor] AliveCount: " + std::to_string(alive) + ", mineVorl exists: " + (mineVorl ? "True" : "False") +
                ", vorlList.Count: " + std::to_string(vorlList.size()));
        const bool listed = std::any_of(vorlList.begin(), vorlList.end(),
                                        [&](const vt::Ref<vt::GameObject>& r) { return mineVorl && r.handle() == mineVorl.handle(); });
        // Having one survivor is not enough: the local storm must exist and still be listed,
        // otherwise this player has no claim to the win.
        if (alive <= 1 && mineVorl && !isGameOver && listed) {
            if (waitingRoom) {
                vt::log("[Survivor] Holding the win: the match goes on in the restarted session");
                continue;
            }
            // Right after the restart the local storm can be alone simply because it came back
            // first. The next round tests again.
            if (!survivorWinMayBeDeclared()) {
                vt::log("[Survivor] Holding the win: the others may still be rejoining");
                continue;
            }
            vt::log("[Survivor] WIN CONDITION MET - Triggering TriggerSurvivorWin!");
            // Sets isGameOver, which ends the loop at its next test.
            TriggerSurvivorWin(1);
        } else if (alive != lastAnnouncedAliveCount && (alive == 3 || alive == 2)) {
            showTips(std::to_string(alive) + " players remaining!", 2.0f);
            lastAnnouncedAliveCount = alive;
        }
    }
    vt::log(std::string("[Survivor] Watcher ends (isGameOver = ") + (isGameOver ? "True" : "False") + ")");
}
