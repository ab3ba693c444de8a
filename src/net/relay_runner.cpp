// The relay client runner.
#include "net/relay_runner.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace vt {

namespace {

// Translates reason by reason instead of casting, so the wire numbering and the engine's own enum
// can differ. The switch has no default label, which lets a compiler that checks switches point
// here when a reason is added; a value outside the enumerators ends up as Error.
ShutdownReason fromWire(relay::ShutdownReason r) {
    switch (r) {
        case relay::ShutdownReason::Ok: return ShutdownReason::Ok;
        case relay::ShutdownReason::GameFull: return ShutdownReason::GameFull;
        case relay::ShutdownReason::GameClosed: return ShutdownReason::GameClosed;
        case relay::ShutdownReason::GameNotFound: return ShutdownReason::GameNotFound;
        case relay::ShutdownReason::CustomAuthenticationFailed: return ShutdownReason::CustomAuthenticationFailed;
        case relay::ShutdownReason::DisconnectedByServer: return ShutdownReason::DisconnectedByServer;
        case relay::ShutdownReason::ConnectionTimeout: return ShutdownReason::ConnectionTimeout;
        case relay::ShutdownReason::OperationTimeout: return ShutdownReason::OperationTimeout;
        case relay::ShutdownReason::ServiceTimeout: return ShutdownReason::ServiceTimeout;
        case relay::ShutdownReason::Error: return ShutdownReason::Error;
    }
    return ShutdownReason::Error;
}

// Both variants hold either an int or a string, so whatever is not an int32_t must be a string and
// std::get cannot throw here. sendStart() does the reverse conversion.
SessionProperties fromWire(const relay::Properties& props) {
    SessionProperties out;
    for (const auto& [key, value] : props) {
        if (const auto* i = std::get_if<int32_t>(&value))
            out[key] = static_cast<int>(*i);
        else
            out[key] = std::get<std::string>(value);
    }
    return out;
}

SessionInfo fromWire(const relay::SessionInfo& s) {
    return SessionInfo{s.name, s.playerCount, s.maxPlayers, s.open, s.visible, fromWire(s.properties)};
}

// Packs a behaviour and a procedure index into the one byte a call travels with: behaviour 2,
// index 3 gives 0x23. Four bits each means 0 to 15 for both. handle() takes the byte apart in the
// same way, so the two must change together.
uint8_t wireIndex(int behaviour, int index) { return static_cast<uint8_t>((behaviour << 4) | (index & 0x0F)); }

}  // namespace

// 32-bit FNV-1a over the path's bytes. Peers exchange this number in place of the path, so it has
// to come out the same on every peer: the same spelling of the path, and unsigned bytes, since a
// signed char above 0x7F would be sign-extended before the XOR.
uint32_t networkTemplateId(const std::string& templatePath) {
    uint32_t h = 2166136261u;
    for (unsigned char c : templatePath) {
        h ^= c;
        h *= 16777619u;
    }
    // Keeps 0 out of the ids; a path that hashes to 0 shares id 1.
    return h == 0 ? 1u : h;
}

// Only stores the address. The connection is opened by ensureConnected() on the first joinLobby().
RelayRunner::RelayRunner(std::string host, uint16_t port, relay::ClientConfig config)
    : host_(std::move(host)), port_(port), client_(config) {}

// Closes the connection but runs no callbacks and no completion functions; whoever needs those
// calls shutdown() before letting the runner go.
RelayRunner::~RelayRunner() {
    if (!shutDown_) client_.disconnect();
}

// True from the lobby onwards. A connection that is still being made, or is up but has not joined
// a lobby, does not count yet.
bool RelayRunner::isRunning() const {
    if (shutDown_) return false;
    const auto phase = client_.phase();
    return phase == relay::RelayClient::Phase::InLobby || phase == relay::RelayClient::Phase::Starting ||
           phase == relay::RelayClient::Phase::InSession;
}

std::vector<PlayerRef> RelayRunner::activePlayers() const {
    std::vector<PlayerRef> out;
    if (!isConnected()) return out;
    for (const auto& p : client_.players()) out.push_back(p.id);
    return out;
}

std::optional<std::string> RelayRunner::userIdOf(PlayerRef player) const {
    // PlayerId has 16 bits, so the range is checked before the cast: 65537 would otherwise wrap to
    // player 1.
    if (!isConnected() || player <= 0 || player > 0xFFFF) return std::nullopt;
    return client_.userIdOf(static_cast<relay::PlayerId>(player));
}

std::optional<SessionInfo> RelayRunner::sessionInfo() const {
    if (!isConnected()) return std::nullopt;
    return fromWire(client_.session());
}

float RelayRunner::roundTripSeconds() const { return isConnected() ? client_.roundTripMs() / 1000.0f : 0.0f; }

void RelayRunner::setSessionOpen(bool open) {
    if (!isMasterClient()) {
        logWarning("only the master client changes the session flags");
        return;
    }
    // The request carries both flags, so the one that is not being changed is sent with its
    // current value.
    client_.setSessionFlags(open, client_.session().visible);
}

void RelayRunner::setSessionVisible(bool visible) {
    if (!isMasterClient()) {
        logWarning("only the master client changes the session flags");
        return;
    }
    client_.setSessionFlags(client_.session().open, visible);
}

// Starts the connection at most once in the runner's life. True on a later call means only that
// connecting was requested before, not that the connection is up; joinLobby() looks at the phase
// for that.
bool RelayRunner::ensureConnected() {
    if (connectRequested_) return true;
    connectRequested_ = true;
    if (!client_.connect(host_, port_)) {
        logError("cannot reach the relay at " + host_ + ":" + std::to_string(port_));
        return false;
    }
    return true;
}

// Refusals and an already joined lobby are reported through done before this returns. Otherwise
// done is kept and runs when LobbyJoined arrives or the runner shuts down. It may be empty.
void RelayRunner::joinLobby(const std::string& lobby, const AuthValues& auth,
                            std::function<void(const StartResult&)> done) {
    if (shutDown_) {
        if (done) done({false, ShutdownReason::GameClosed, "the runner has shut down"});
        return;
    }
    if (lobbyDone_) {
        if (done) done({false, ShutdownReason::Error, "a lobby join is under way"});
        return;
    }
    if (client_.phase() == relay::RelayClient::Phase::InLobby) {
        if (done) done({true, ShutdownReason::Ok, {}});
        return;
    }
    // Stored before connecting, because a failed connect goes through handleShutdown(), which
    // reports to lobbyDone_. The request is kept as well, since the connection normally comes up
    // later and the Connected event sends it then.
    lobbyDone_ = std::move(done);
    lobbyRequest_ = std::make_pair(lobby, auth);
    if (!ensureConnected()) {
        handleShutdown(ShutdownReason::Error);
        return;
    }
    // When the connection is already up, no further Connected event will send the request, so it
    // goes out now and is cleared.
    if (client_.phase() == relay::RelayClient::Phase::Connected) {
        client_.joinLobby(lobby, auth.values, auth.token);
        lobbyRequest_.reset();
    }
}

void RelayRunner::finishLobby(const StartResult& r) {
    // Takes the function out before calling it, so it runs once and may itself start another join
    // without being told that one is under way.
    auto done = std::exchange(lobbyDone_, nullptr);
    lobbyRequest_.reset();
    if (done) done(r);
}

// Starts a shared session, joining the lobby first when needed. In the lobby the request goes out
// at once; with auth values it waits for the lobby join; with neither it fails. The result reaches
// done on SessionStarted, StartFailed or shutdown.
void RelayRunner::startGame(const StartGameArgs& args, std::function<void(const StartResult&)> done) {
    if (shutDown_) {
        if (done) done({false, ShutdownReason::GameClosed, "the runner has shut down"});
        return;
    }
    if (args.mode != GameMode::Shared) {
        if (done) done({false, ShutdownReason::Error, "single-player sessions run on the single-player runner"});
        return;
    }
    if (startDone_ || isConnected()) {
        if (done) done({false, ShutdownReason::Error, "a session is started already"});
        return;
    }
    // sendStart() reads the request from here, and SessionStarted later takes the scene index from
    // it, so it has to outlive this call.
    startRequest_ = args;
    startDone_ = std::move(done);
    startSent_ = false;
    if (client_.phase() == relay::RelayClient::Phase::InLobby) {
        sendStart();
    } else if (args.auth) {
        // A failed lobby join also fails the start. On shutdown, finishLobby() therefore reaches
        // finishStart() through this function, and the later finishStart() in handleShutdown()
        // finds nothing left to call.
        joinLobby(args.lobby, *args.auth, [this](const StartResult& r) {
            if (!r.ok) finishStart(r);
            else if (startRequest_ && !startSent_) sendStart();
        });
    } else {
        finishStart({false, ShutdownReason::Error, "join the lobby first"});
    }
}

void RelayRunner::sendStart() {
    if (!startRequest_) return;
    const StartGameArgs& a = *startRequest_;
    relay::StartSession s;
    // No name means any fitting open session, or a new one; a name means that session, created
    // when it does not exist.
    s.mode = a.sessionName.empty() ? relay::StartMode::Fill : relay::StartMode::Named;
    s.name = a.sessionName;
    // Clamped before the cast to a byte: 300 becomes 64, where a bare cast would give 44, and 0
    // becomes 1, because the encoder refuses a session for no players.
    s.maxPlayers = static_cast<uint8_t>(std::clamp(a.maxPlayers, 1, static_cast<int>(relay::MAX_PLAYERS)));
    s.open = a.isOpen;
    s.visible = a.isVisible;
    for (const auto& [key, value] : a.properties) {
        if (const int* i = std::get_if<int>(&value))
            s.properties[key] = static_cast<int32_t>(*i);
        else
            s.properties[key] = std::get<std::string>(value);
    }
    startSent_ = true;
    client_.startSession(s);
}

void RelayRunner::finishStart(const StartResult& r) {
    auto done = std::exchange(startDone_, nullptr);
    // A failed start must not leave its request behind for a later lobby join or session to pick
    // up. On success handle() has already read and cleared it.
    if (!r.ok) startRequest_.reset();
    if (done) done(r);
}

void RelayRunner::shutdown(ShutdownReason reason) {
    if (shutDown_) return;
    client_.disconnect();
    handleShutdown(reason);
}

// The one teardown path, for a local shutdown(), a failed connect and the relay's Shutdown event.
// It runs once, and the runner cannot be started again afterwards.
void RelayRunner::handleShutdown(ShutdownReason reason) {
    if (shutDown_) return;
    // Set before anything is called, so a callback that calls shutdown() again returns at once and
    // one that tries to join or start is refused.
    shutDown_ = true;
    backlog_.clear();
    pending_.clear();
    provisional_.clear();
    finishLobby({false, reason, toString(reason)});
    finishStart({false, reason, toString(reason)});
    // Runs before despawnAll(), so callbacks can still look at the session's objects.
    notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onShutdown(*this, reason); });
    despawnAll();
}

// ---- objects ------------------------------------------------------------------------------------------

NetworkObject* RelayRunner::spawn(const std::string& templatePath, const Vector3& position,
                                  const Quaternion& rotation, const SpawnOptions& options) {
    if (!isConnected()) {
        logWarning("spawn of \"" + templatePath + "\" without a session refused");
        return nullptr;
    }
    NetworkObject* no = instantiateNetworkTemplate(templatePath, position, rotation);
    if (!no) return nullptr;
    templates_[networkTemplateId(templatePath)] = templatePath;
    // The caller gets its object at once, under a provisional id, without waiting for the relay.
    // provisional_ maps that id to the reference of the spawn request, 0 while none has been sent;
    // confirmSpawn() later swaps in the relay's id.
    const uint32_t provisional = nextProvisional_++;
    // Entered before the object is attached, because objectReady() sends nothing for an object it
    // does not find here.
    provisional_[provisional] = 0;
    attachSpawned(*no, provisional, localPlayer(), templatePath, options);
    return no;
}

// Sends the spawn request for an object made by spawn(). Objects that came from the relay have no
// provisional entry, and one whose request is out has a nonzero reference; both return here, so
// nothing is announced twice.
void RelayRunner::objectReady(NetworkObject& object) {
    const auto it = provisional_.find(object.id());
    if (it == provisional_.end() || it->second != 0) return;
    std::vector<uint32_t> words;
    std::vector<relay::ProcedureRule> rules;
    for (NetworkBehaviour* b : object.behaviours()) {
        // The blocks are joined in behaviour order, which is the layout offsetOf() counts on for
        // later updates. The words go in before the index check below, so a behaviour whose rules
        // are skipped still keeps its place.
        words.insert(words.end(), b->block().begin(), b->block().end());
        if (b->behaviourIndex() >= MAX_NETWORK_BEHAVIOURS) continue;
        for (int index : b->declaredRpcs()) {
            const auto decl = b->rpcDeclaration(index);
            relay::SourceRule rule = relay::SourceRule::Any;
            if (decl->second == RpcSource::StateAuthority) rule = relay::SourceRule::StateAuthority;
            else if (decl->second == RpcSource::Master) rule = relay::SourceRule::Master;
            else continue;  // anyone (input authority is checked by the receivers)
            if (rules.size() < relay::MAX_PROCEDURE_RULES)
                rules.push_back({wireIndex(b->behaviourIndex(), index), rule});
        }
    }
    // The encoder would refuse a larger block. The object stays as a local one, with its
    // provisional entry still at 0.
    if (words.size() > relay::MAX_STATE_WORDS) {
        logError("\"" + object.templatePath() + "\" holds " + std::to_string(words.size()) + " words, more than " +
                 std::to_string(relay::MAX_STATE_WORDS) + "; not spawned on the relay");
        return;
    }
    uint8_t flags = 0;
    if (object.options().handToMasterOnLeave) flags |= relay::OBJECT_HAND_TO_MASTER;
    if (object.options().masterOwned) flags |= relay::OBJECT_MASTER_OWNED;
    // An input authority that does not fit a PlayerId is sent as 0, nobody.
    const PlayerRef input = object.inputAuthority();
    const uint32_t ref = client_.spawn(networkTemplateId(object.templatePath()),
                                       static_cast<relay::PlayerId>(input > 0 && input <= 0xFFFF ? input : 0), flags,
                                       std::move(words), std::move(rules));
    if (ref == 0) return;
    it->second = ref;
    pending_[ref].object = Ref<NetworkObject>(&object);
}

// Runs when the relay answers one of our spawns. It moves the object from its provisional id to
// the relay's, then brings the relay up to date with what happened while the request was on its
// way.
void RelayRunner::confirmSpawn(uint32_t localRef, uint32_t id) {
    const auto it = pending_.find(localRef);
    if (it == pending_.end()) return;
    Pending p = std::move(it->second);
    pending_.erase(it);
    NetworkObject* o = p.object.get();
    // The object was destroyed while the request was out. The relay has just created it for
    // everyone, so it must be taken back there.
    if (!o || o->id() == 0) {
        client_.despawn(id);  // gone before the relay knew it
        return;
    }
    // Erased first, because rekeyObject() changes the id this lookup needs.
    provisional_.erase(o->id());
    rekeyObject(*o, id);
    if (p.despawn) {
        client_.despawn(id);
        return;
    }
    // What changed meanwhile, then the calls made meanwhile, in order.
    for (NetworkBehaviour* b : o->behaviours()) client_.writeState(id, offsetOf(*b), b->block());
    // Stands between the state and the calls, so that a receiver runs the calls against the state
    // they were made in.
    client_.flush();
    for (auto& c : p.calls) {
        const auto r = client_.callProcedure(id, wireIndex(c.behaviour, c.index),
                                             c.target == RpcTarget::All ? relay::ProcedureTarget::All
                                                                        : relay::ProcedureTarget::StateAuthority,
                                             std::move(c.payload));
        if (r == relay::CallResult::Refused) logError("procedure refused by the connection");
    }
}

void RelayRunner::despawn(NetworkObject* object) {
    if (!object || object->id() == 0 || object->runner() != this) return;
    if (!object->hasStateAuthority()) {
        logWarning("despawn of object " + std::to_string(object->id()) + " without state authority refused");
        return;
    }
    const uint32_t id = object->id();
    // The relay does not know a provisional id. If the request is out, the despawn is noted on it
    // and confirmSpawn() carries it out; if none was sent, forgetting the entry is enough.
    if (const auto it = provisional_.find(id); it != provisional_.end()) {
        if (it->second != 0) pending_[it->second].despawn = true;
        provisional_.erase(it);
    } else {
        client_.despawn(id);
    }
    despawnLocal(*object);
}

// Provisional objects are left out because the relay has no such id; confirmSpawn() finds the
// object gone and despawns it then.
void RelayRunner::objectDestroyed(NetworkObject& object) {
    // An object of ours that the game destroyed goes for everyone.
    if (object.hasStateAuthority() && !provisional_.count(object.id()) && isConnected()) client_.despawn(object.id());
}

// Asks once per object until an answer comes. AuthorityChanged, AuthorityDenied and Despawned
// clear the mark, after which it can be asked for again.
void RelayRunner::requestStateAuthority(NetworkObject& object) {
    if (!isConnected() || provisional_.count(object.id())) return;
    if (!authorityAsked_.insert(object.id()).second) return;  // pending already
    client_.requestAuthority(object.id());
}

// Where a behaviour's words start in the object's joined block: with blocks of 4, 6 and 3 words
// the third starts at 10. This holds only while the order and sizes of the behaviours stay as
// objectReady() sent them.
size_t RelayRunner::offsetOf(const NetworkBehaviour& behaviour) const {
    size_t at = 0;
    const NetworkObject* o = behaviour.object();
    if (!o) return 0;
    for (const NetworkBehaviour* b : o->behaviours()) {
        if (b == &behaviour) break;
        at += b->block().size();
    }
    return at;
}

void RelayRunner::sendState(NetworkBehaviour& behaviour) {
    const NetworkObject* o = behaviour.object();
    if (!o || provisional_.count(o->id())) return;  // sent whole once the relay confirms it
    client_.writeState(o->id(), offsetOf(behaviour), behaviour.block());
}

// While the object's spawn request is out, calls are queued with it in the order made, and
// confirmSpawn() sends them under the real id.
void RelayRunner::transmitRpc(NetworkBehaviour& behaviour, int index, RpcTarget target,
                              const std::vector<uint8_t>& payload) {
    const NetworkObject* o = behaviour.object();
    if (!o) return;
    if (const auto it = provisional_.find(o->id()); it != provisional_.end()) {
        if (it->second != 0) pending_[it->second].calls.push_back({behaviour.behaviourIndex(), index, target, payload});
        return;
    }
    const auto r = client_.callProcedure(
        o->id(), wireIndex(behaviour.behaviourIndex(), index),
        target == RpcTarget::All ? relay::ProcedureTarget::All : relay::ProcedureTarget::StateAuthority, payload);
    if (r == relay::CallResult::Refused) logError("procedure refused by the connection");
}

// Finds the path behind an id from the wire. The first miss hashes every known template path into
// the cache, so templates never spawned here are found too. Returns null for an id no path hashes
// to.
const std::string* RelayRunner::templateFor(uint32_t templateId) {
    auto it = templates_.find(templateId);
    if (it == templates_.end()) {
        for (const auto& path : Resources::templatePaths()) templates_.emplace(networkTemplateId(path), path);
        it = templates_.find(templateId);
    }
    return it == templates_.end() ? nullptr : &it->second;
}

void RelayRunner::remoteSpawn(const relay::ClientObject& o) {
    // An object that is already here is not created a second time.
    if (findObject(o.id)) return;
    const std::string* path = templateFor(o.templateId);
    if (!path) {
        logError("spawn of unknown template " + std::to_string(o.templateId) + " ignored");
        return;
    }
    NetworkObject* no = instantiateNetworkTemplate(*path, Vector3{0.0f}, math::IDENTITY);
    if (!no) return;
    SpawnOptions options;
    options.inputAuthority = o.inputAuthority;
    options.handToMasterOnLeave = (o.flags & relay::OBJECT_HAND_TO_MASTER) != 0;
    options.masterOwned = (o.flags & relay::OBJECT_MASTER_OWNED) != 0;
    // Attached under the relay's id from the start, with the relay's state words, so objectReady()
    // sees no provisional entry and does not announce it back.
    attachSpawned(*no, o.id, o.stateAuthority, *path, options, &o.words);
}

// ---- the frame ----------------------------------------------------------------------------------------

void RelayRunner::frameReceive() {
    if (shutDown_ || !connectRequested_) return;
    client_.service(0);
    // Events are collected even while a scene loads, so the connection keeps being serviced and
    // their order is kept; only handling them waits.
    for (auto& e : client_.takeEvents()) backlog_.push_back(std::move(e));
    if (waitingScene_) return;
    // SessionStarted sets this flag, and the local join is announced on a later call, once the
    // session's scene is in, so that callbacks can spawn into it.
    if (announceLocalJoin_) {
        announceLocalJoin_ = false;
        const PlayerRef me = localPlayer();
        notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onPlayerJoined(*this, me); });
    }
    // Checked again after every event, since handling one can shut the runner down or begin a
    // scene load that the rest must wait for.
    while (!backlog_.empty() && !shutDown_ && !waitingScene_) {
        // Moved out and removed first, because handleShutdown() clears the backlog while the event
        // is still in use.
        const relay::ClientEvent e = std::move(backlog_.front());
        backlog_.pop_front();
        handle(e);
    }
}

// properties_ is a converted copy, so session events have to call this before they notify anyone.
void RelayRunner::refreshSession() { properties_ = fromWire(client_.session().properties); }

void RelayRunner::handle(const relay::ClientEvent& e) {
    using T = relay::ClientEventType;
    switch (e.type) {
        case T::Connected:
            if (lobbyRequest_) {
                client_.joinLobby(lobbyRequest_->first, lobbyRequest_->second.values, lobbyRequest_->second.token);
                lobbyRequest_.reset();
            }
            break;
        case T::ConnectFailed:
            notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onConnectFailed(*this, fromWire(e.reason)); });
            break;
        // Like ConnectFailed, this only notifies. Pending joins and starts are failed, and objects
        // removed, by the Shutdown event.
        case T::Disconnected:
            notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onDisconnectedFromServer(*this); });
            break;
        case T::LobbyJoined:
            finishLobby({true, ShutdownReason::Ok, {}});
            break;
        case T::SessionList: {
            sessionList_.clear();
            for (const auto& s : client_.sessionList()) sessionList_.push_back(fromWire(s));
            const auto list = sessionList_;
            notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onSessionListUpdated(*this, list); });
            break;
        }
        case T::StartFailed:
            finishStart({false, fromWire(e.reason), toString(fromWire(e.reason))});
            break;
        case T::SessionStarted: {
            refreshSession();
            // Makes frameTick() take its starting tick from the new session's clock.
            clockStarted_ = false;
            const int scene = startRequest_ ? startRequest_->sceneIndex : -1;
            startRequest_.reset();
            notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onConnectedToServer(*this); });
            announceLocalJoin_ = true;
            if (scene >= 0 && engine().loadScene(scene)) {
                // Objects and joins wait until the session's scene is in.
                waitingScene_ = true;
                // The handler has to remove itself but is created before add() returns its token,
                // so both share a token that is filled in afterwards.
                const auto token = std::make_shared<uint64_t>(0);
                // A weak reference, because the runner may be gone by the time the scene has
                // loaded; the handler then only removes itself.
                const std::weak_ptr<NetworkRunner> self = weak_from_this();
                *token = engine().sceneLoaded.add([self, token](const std::string&) {
                    if (auto r = self.lock()) static_cast<RelayRunner*>(r.get())->waitingScene_ = false;
                    engine().sceneLoaded.remove(*token);
                });
            }
            finishStart({true, ShutdownReason::Ok, {}});
            break;
        }
        case T::PlayerJoined:
            refreshSession();
            notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onPlayerJoined(*this, e.player); });
            break;
        case T::PlayerLeft:
            refreshSession();
            notifySceneCallbacks([&](NetworkRunnerCallbacks& cb) { cb.onPlayerLeft(*this, e.player); });
            break;
        case T::MasterChanged:
        case T::SessionFlagsChanged:
            refreshSession();
            break;
        case T::Spawned:
            // A reference we are waiting on is the answer to our own spawn, whose object already
            // exists here. Anything else is an object to create.
            if (e.localRef != 0 && pending_.count(e.localRef)) {
                confirmSpawn(e.localRef, e.object);
            } else if (const auto* o = client_.object(e.object)) {
                remoteSpawn(*o);
            }
            break;
        case T::Despawned:
            if (NetworkObject* o = findObject(e.object)) despawnLocal(*o);
            authorityAsked_.erase(e.object);
            break;
        case T::StateChanged:
            // The state authority's own copy is the source of the state, so an incoming update
            // must not overwrite it.
            if (NetworkObject* o = findObject(e.object); o && !o->hasStateAuthority())
                if (const auto* c = client_.object(e.object)) applyObjectState(*o, c->words);
            break;
        case T::AuthorityChanged:
            authorityAsked_.erase(e.object);
            if (NetworkObject* o = findObject(e.object)) setAuthority(*o, e.player);
            break;
        case T::AuthorityDenied:
            authorityAsked_.erase(e.object);
            log("state authority over object " + std::to_string(e.object) + " stays with player " +
                std::to_string(e.player));
            break;
        case T::ProcedureCalled: {
            NetworkObject* o = findObject(e.object);
            if (!o) break;
            // Undoes wireIndex(): 0x23 is behaviour 2, procedure 3. The byte comes from another
            // peer, so the behaviour is checked against this object before it is used as an index.
            const size_t behaviour = e.procedure >> 4;
            if (behaviour >= o->behaviours().size()) {
                logWarning("procedure for behaviour " + std::to_string(behaviour) + " of object " +
                           std::to_string(e.object) + " dropped");
                break;
            }
            deliverRpc(*o->behaviours()[behaviour], e.procedure & 0x0F, RpcInfo{e.player, false}, e.payload);
            break;
        }
        case T::Shutdown:
            handleShutdown(fromWire(e.reason));
            break;
    }
}

void RelayRunner::frameTick() {
    if (!isConnected()) return;
    const auto target = static_cast<int32_t>(client_.tick());
    // The first frame of a session adopts the clock's tick without simulating. Joining a session
    // that has run for 10 minutes at 30 ticks a second would otherwise mean catching up 18000
    // ticks.
    if (!clockStarted_) {
        clockStarted_ = true;
        simTick_ = target;
        return;
    }
    catchUpTicks(simTick_, target, &NetworkRunner::isConnected);
}

// The tick the simulation has reached, which can trail the session clock until frameTick() catches
// up; 0 outside a session.
int32_t RelayRunner::tick() const { return isConnected() ? simTick_ : 0; }

// At least 1, so callers can divide by it before a session has set a rate.
float RelayRunner::tickRate() const { return static_cast<float>(std::max<uint16_t>(1, client_.tickRate())); }

void RelayRunner::frameSend() {
    if (shutDown_) return;
    if (isConnected()) sendChangedStates();
    // Flushed outside a session too, since lobby and start requests are sent before there is one.
    client_.flush();
}

}  // namespace vt
