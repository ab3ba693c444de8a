// The scriptable runner of the tests: plays the other peers and records what this one sends.
#include "fakes/fake_network_runner.h"

#include <algorithm>

#include "platform/log.h"

namespace vt {

// A stopped runner has no players. A running one with an empty map still reports the local player,
// so a test need not fill players to get a session of one; otherwise the map's keys come out in
// ascending order.
std::vector<PlayerRef> FakeNetworkRunner::activePlayers() const {
    if (!running) return {};
    if (players.empty()) return {local};
    std::vector<PlayerRef> out;
    for (const auto& [p, uid] : players) out.push_back(p);
    return out;
}

// Looks only in players, without the fallback of activePlayers: while the map is empty the local
// player counts as active but has no user id here.
std::optional<std::string> FakeNetworkRunner::userIdOf(PlayerRef player) const {
    const auto it = players.find(player);
    if (it == players.end()) return std::nullopt;
    return it->second;
}

void FakeNetworkRunner::setSessionOpen(bool open) {
    if (!isMasterClient()) {
        logWarning("only the master client changes the session flags");
        return;
    }
    // Without a session even the master's call changes nothing.
    if (session) session->isOpen = open;
}

void FakeNetworkRunner::setSessionVisible(bool visible) {
    if (!isMasterClient()) {
        logWarning("only the master client changes the session flags");
        return;
    }
    if (session) session->isVisible = visible;
}

void FakeNetworkRunner::shutdown(ShutdownReason reason) {
    // Recorded ahead of the running check, so a call on a stopped runner still shows up in the
    // list.
    shutdowns.push_back(reason);
    if (!running) return;
    // The flags drop before the callbacks run, so callbacks see a stopped runner, and one that
    // calls shutdown again is recorded and returns at the check above instead of recursing.
    // Objects are despawned only after the callbacks.
    running = false;
    connected = false;
    notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onShutdown(*this, reason); });
    despawnAll();
}

NetworkObject* FakeNetworkRunner::spawn(const std::string& templatePath, const Vector3& position,
                                        const Quaternion& rotation, const SpawnOptions& options) {
    if (!running) return nullptr;
    NetworkObject* no = instantiateNetworkTemplate(templatePath, position, rotation);
    if (!no) return nullptr;
    // The id is taken once the template exists, so a failed spawn leaves neither a gap nor a
    // record. Local ids count from 1 and remote ones from 100000, which keeps them apart for the
    // first 99999 local spawns.
    const uint32_t id = nextId_++;
    spawnedIds.push_back(id);
    attachSpawned(*no, id, local, templatePath, options);
    return no;
}

void FakeNetworkRunner::despawn(NetworkObject* object) {
    // Null, an object without an id and an object of another runner are ignored silently; only
    // missing authority is logged.
    if (!object || object->id() == 0 || object->runner() != this) return;
    if (!object->hasStateAuthority()) {
        logWarning("despawn of object " + std::to_string(object->id()) + " without state authority refused");
        return;
    }
    // The id is read before despawnLocal, since the object may be gone afterwards.
    despawnedIds.push_back(object->id());
    despawnLocal(*object);
}

void FakeNetworkRunner::requestStateAuthority(NetworkObject& object) {
    // Recorded whether granted or not. With grantAuthorityRequests off, a test can answer later
    // through injectAuthority.
    authorityRequests.push_back(object.id());
    if (!grantAuthorityRequests) return;
    const bool free = object.stateAuthority() == NO_PLAYER;
    if (free || (object.options().masterOwned && isMasterClient())) setAuthority(object, local);
}

void FakeNetworkRunner::sendState(NetworkBehaviour& behaviour) {
    const NetworkObject* o = behaviour.object();
    // Object id 0 stands for a behaviour without an object. The record holds its own words, so
    // later changes to the behaviour do not reach it.
    sentStates.push_back({o ? o->id() : 0u, behaviour.behaviourIndex(), behaviour.block()});
}

void FakeNetworkRunner::transmitRpc(NetworkBehaviour& behaviour, int index, RpcTarget target,
                                    const std::vector<uint8_t>& payload) {
    const NetworkObject* o = behaviour.object();
    sentRpcs.push_back({o ? o->id() : 0u, behaviour.behaviourIndex(), index, target, payload});
}

void FakeNetworkRunner::frameTick() {
    // With autoTick off, frames add no ticks and the test drives them through advanceTicks, which
    // checks neither flag.
    if (running && autoTick) advanceLocalClock(Time::unscaledDeltaTime());
}

void FakeNetworkRunner::advanceTicks(int n) { stepLocalTicks(n); }

void FakeNetworkRunner::raiseShutdown(ShutdownReason reason) {
    // Unlike shutdown, this only notifies: running and connected keep their values, shutdowns gets
    // no entry and nothing is despawned here.
    notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onShutdown(*this, reason); });
}

void FakeNetworkRunner::raiseDisconnectedFromServer() {
    // The connected flag is left alone; a test whose callbacks read it sets it first.
    notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onDisconnectedFromServer(*this); });
}

void FakeNetworkRunner::raiseConnectedToServer() {
    notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onConnectedToServer(*this); });
}

void FakeNetworkRunner::raiseConnectFailed(ShutdownReason reason) {
    notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onConnectFailed(*this, reason); });
}

void FakeNetworkRunner::raiseSessionListUpdated() {
    notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onSessionListUpdated(*this, sessions); });
}

NetworkObject* FakeNetworkRunner::injectRemoteSpawn(const std::string& templatePath, PlayerRef authority,
                                                    const Vector3& position, const Quaternion& rotation,
                                                    const SpawnOptions& options, const std::vector<uint32_t>* words) {
    if (!running) return nullptr;
    NetworkObject* no = instantiateNetworkTemplate(templatePath, position, rotation);
    if (!no) return nullptr;
    // Not added to spawnedIds, which holds only what this peer spawned.
    attachSpawned(*no, nextRemoteId_++, authority, templatePath, options, words);
    return no;
}

bool FakeNetworkRunner::injectState(uint32_t objectId, const std::vector<uint32_t>& words, PlayerRef from) {
    NetworkObject* o = findObject(objectId);
    if (!o) return false;
    if (from == NO_PLAYER) from = o->stateAuthority();
    // For an object of player 2, the default sender becomes 2 and passes, while 3 is refused. For
    // an object of the local player the default becomes local and is refused too, because a peer's
    // own state does not arrive from outside.
    if (from != o->stateAuthority() || from == local) {
        logWarning("state for object " + std::to_string(objectId) + " from player " + std::to_string(from) +
                   " without state authority refused");
        return false;
    }
    return applyObjectState(*o, words);
}

bool FakeNetworkRunner::injectRpc(uint32_t objectId, int behaviour, int index, PlayerRef source,
                                  const std::vector<uint8_t>& payload) {
    NetworkObject* o = findObject(objectId);
    // Only the behaviour's position is checked here; the procedure index goes on to deliverRpc as
    // given.
    if (!o || behaviour < 0 || static_cast<size_t>(behaviour) >= o->behaviours().size()) return false;
    return deliverRpc(*o->behaviours()[behaviour], index, RpcInfo{source, false}, payload);
}

bool FakeNetworkRunner::injectRemoteDespawn(uint32_t objectId, PlayerRef from) {
    NetworkObject* o = findObject(objectId);
    if (!o) return false;
    if (from == NO_PLAYER) from = o->stateAuthority();
    // Same sender rule as injectState, but without a warning. A despawn that passes is not added
    // to despawnedIds.
    if (from != o->stateAuthority() || from == local) return false;
    despawnLocal(*o);
    return true;
}

void FakeNetworkRunner::injectAuthority(uint32_t objectId, PlayerRef authority) {
    if (NetworkObject* o = findObject(objectId)) setAuthority(*o, authority);
}

void FakeNetworkRunner::injectPlayerJoined(PlayerRef player, const std::string& userId) {
    // Once the map has an entry, activePlayers stops falling back to the local player, so it is
    // added first. With local 1, a first join of player 2 gives two entries and a playerCount of
    // 2.
    if (players.empty()) players[local] = "";
    players[player] = userId;
    if (session) session->playerCount = static_cast<int>(players.size());
    notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onPlayerJoined(*this, player); });
}

void FakeNetworkRunner::injectPlayerLeft(PlayerRef player) {
    players.erase(player);
    if (session) session->playerCount = static_cast<int>(players.size());
    // The new master must be known before the loop below hands objects to it. The map is sorted,
    // so this picks the lowest remaining PlayerRef: with 1, 2 and 3 present and master 1 leaving,
    // it is 2. With nobody left it is NO_PLAYER, and the leaver's objects are despawned.
    if (master == player) master = players.empty() ? NO_PLAYER : players.begin()->first;
    for (NetworkObject* o : spawnedObjects()) {
        if (o->stateAuthority() != player) continue;
        if (o->options().handToMasterOnLeave && master != NO_PLAYER)
            setAuthority(*o, master);
        else
            despawnLocal(*o);
    }
    notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onPlayerLeft(*this, player); });
}

}  // namespace vt
