// The runner of Offline and Solo: everything local, no sockets.
#include "platform/log.h"
#include "platform/net.h"

namespace vt {

// Keeps a whole session inside the process, with player 1 as its one member. startGame fills in
// the session and marks a join as pending, the scene load marks the scene as ready, and the
// receive phase reports the join once both are set. running_ gates all of this: shutdown clears it
// and no method here sets it again, so a stopped runner refuses new starts and spawns.
std::vector<PlayerRef> SinglePlayerRunner::activePlayers() const {
    if (!running_) return {};
    return {1};
}

std::optional<SessionInfo> SinglePlayerRunner::sessionInfo() const {
    if (!running_) return std::nullopt;
    return SessionInfo{sessionName_, 1, 1, false, false, properties_};
}

void SinglePlayerRunner::startGame(const StartGameArgs& args, std::function<void(const StartResult&)> done) {
    StartResult result;
    if (!running_) {
        result = {false, ShutdownReason::GameClosed, "the runner has shut down"};
    } else if (args.mode != GameMode::Single) {
        result = {false, ShutdownReason::Error, "a single-player runner starts single-player sessions only"};
    } else if (args.sceneIndex >= 0 && !engine().loadScene(args.sceneIndex)) {
        // The load was already tried in the condition, so a refusal leaves the session's name,
        // properties and clock as they were.
        result = {false, ShutdownReason::GameNotFound, "no scene " + std::to_string(args.sceneIndex)};
    } else {
        properties_ = args.properties;
        sessionName_ = args.sessionName.empty() ? "offline" : args.sessionName;
        resetLocalClock();
        pendingJoin_ = true;
        sceneReady_ = args.sceneIndex < 0;
        if (!sceneReady_) {
            // The join is reported once the session's scene is in.
            const auto token = std::make_shared<uint64_t>(0);
            // Holding the runner weakly lets it be destroyed while the scene loads. The token is
            // shared because add() returns the id only after the lambda has copied the pointer.
            const std::weak_ptr<NetworkRunner> self = weak_from_this();
            *token = engine().sceneLoaded.add([self, token](const std::string&) {
                if (auto r = self.lock()) static_cast<SinglePlayerRunner*>(r.get())->sceneReady_ = true;
                engine().sceneLoaded.remove(*token);
            });
        }
        result.ok = true;
    }
    if (done) done(result);
}

void SinglePlayerRunner::frameReceive() {
    // The local player joins once the session's scene is in, as a connected session would report it.
    if (!pendingJoin_ || !sceneReady_ || !running_) return;
    // Cleared first, so a startGame called from onPlayerJoined keeps its own pending join.
    pendingJoin_ = false;
    notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onPlayerJoined(*this, 1); });
}

void SinglePlayerRunner::shutdown(ShutdownReason reason) {
    if (!running_) return;
    // Cleared before the callbacks, so a shutdown called from onShutdown returns at once. The
    // objects still exist there because despawnAll comes last.
    running_ = false;
    pendingJoin_ = false;
    notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onShutdown(*this, reason); });
    despawnAll();
}

NetworkObject* SinglePlayerRunner::spawn(const std::string& templatePath, const Vector3& position,
                                         const Quaternion& rotation, const SpawnOptions& options) {
    if (!running_) {
        logWarning("spawn of \"" + templatePath + "\" after shutdown refused");
        return nullptr;
    }
    NetworkObject* no = instantiateNetworkTemplate(templatePath, position, rotation);
    if (!no) return nullptr;
    // The id is taken only once the template exists, so a failed spawn uses none up.
    attachSpawned(*no, nextId_++, 1, templatePath, options);
    return no;
}

void SinglePlayerRunner::despawn(NetworkObject* object) {
    if (!object || object->id() == 0 || object->runner() != this) return;
    despawnLocal(*object);
}

void SinglePlayerRunner::requestStateAuthority(NetworkObject& object) {
    if (running_ && object.stateAuthority() != 1) setAuthority(object, 1);
}

void SinglePlayerRunner::frameTick() {
    if (running_) advanceLocalClock(Time::unscaledDeltaTime());
}

}  // namespace vt
