/*
 * Runs the client end of a relay link over a single ENet peer. The phase moves from Idle through
 * Connecting, Connected, JoiningLobby, InLobby and Starting to InSession, and lobby and session
 * requests have no effect in the wrong phase. Outgoing messages gather in outbox_ until flush()
 * adds state deltas and sends one reliable packet; incoming ones are decoded in service() and
 * become events that the caller fetches with takeEvents(). The caller has to keep calling
 * service(), which also watches the deadlines. Closed is final, since connect() accepts only Idle.
 */
#include "net/client.h"

#include "net/enet_init.h"

#include <enet/enet.h>

#include <algorithm>

namespace vt::relay {
namespace {

using Clock = std::chrono::steady_clock;

// Fills the fields most events share; callers add object, localRef, procedure or payload
// themselves before pushing.
ClientEvent makeEvent(ClientEventType type, ShutdownReason reason = ShutdownReason::Ok, PlayerId player = 0) {
    ClientEvent e;
    e.type = type;
    e.reason = reason;
    e.player = player;
    return e;
}

// Steady-clock time has no fixed starting point, so the value is useful only for differences on
// this machine. The session clock is built from such differences.
int64_t nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

}  // namespace

// Owns the ENet host. peer points into the host's memory and is released with it, so it is not
// freed separately. up is set by the connect event and gates sending.
struct RelayClient::Transport {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool up = false;

    ~Transport() {
        if (host) enet_host_destroy(host);
    }
};

RelayClient::RelayClient(ClientConfig config) : config_(config) {}

// The body runs before transport_ is destroyed, so the host still exists to carry the goodbye. No
// events are queued here.
RelayClient::~RelayClient() {
    if (transport_ && transport_->peer && transport_->up) {
        // A client that goes away without disconnect() still says goodbye, so the others see "ok", not a timeout.
        enet_peer_disconnect_now(transport_->peer, static_cast<uint32_t>(ShutdownReason::Ok));
        enet_host_flush(transport_->host);
    }
}

bool RelayClient::connect(const std::string& host, uint16_t port) {
    // On failure up to the end of this method the phase stays Idle and the local transport
    // releases its host, so the caller may try again.
    if (phase_ != Phase::Idle || !ensureEnet()) return false;
    ENetAddress address{};
    if (enet_address_set_host(&address, host.c_str()) != 0) return false;
    address.port = port;
    auto transport = std::make_unique<Transport>();
    // No bind address makes this a client host, with one peer, one channel and no bandwidth
    // limits.
    transport->host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!transport->host) return false;
    transport->host->maximumPacketSize = MAX_PACKET_BYTES;
    // This only starts the handshake. The protocol version travels as the connect data, and
    // success shows up later as a connect event in service().
    transport->peer = enet_host_connect(transport->host, &address, 1, PROTOCOL_VERSION);
    if (!transport->peer) return false;
    // Minimum and maximum are equal, so the configured time alone decides when a silent peer is
    // dropped. The 0 leaves ENet's default retry limit in place.
    enet_peer_timeout(transport->peer, 0, config_.peerTimeoutMs, config_.peerTimeoutMs);
    transport_ = std::move(transport);
    phase_ = Phase::Connecting;
    connectDeadline_ = Clock::now() + std::chrono::milliseconds(config_.connectTimeoutMs);
    return true;
}

// One deadline is enough because joining a lobby and starting a session are separate phases that
// cannot overlap. The reply clears the flag; service() closes the link when the time runs out.
void RelayClient::beginOperation() {
    operationPending_ = true;
    operationDeadline_ = Clock::now() + std::chrono::milliseconds(config_.operationTimeoutMs);
}

void RelayClient::joinLobby(const std::string& lobby, const std::map<std::string, std::string>& authValues,
                            const std::string& token) {
    if (phase_ != Phase::Connected) return;
    JoinLobby m;
    m.lobby = lobby;
    m.authValues = authValues;
    m.token = token;
    send(m);
    // Moving the phase on at once keeps a second call from sending another request, and it is the
    // phase in which handleMessage accepts the reply.
    phase_ = Phase::JoiningLobby;
    beginOperation();
    flush();
}

void RelayClient::startSession(const StartSession& request) {
    // StartFailed brings the phase back to InLobby, so a refused start can be followed by another
    // one on the same link.
    if (phase_ != Phase::InLobby) return;
    send(request);
    phase_ = Phase::Starting;
    beginOperation();
    flush();
}

void RelayClient::setSessionFlags(bool open, bool visible) {
    if (!inSession()) return;
    // The local session_ is not touched here; it changes when the relay's SessionFlags message
    // arrives. The request leaves with the next flush.
    send(SetSessionFlags{open, visible});
}

uint32_t RelayClient::spawn(uint32_t templateId, PlayerId inputAuthority, uint8_t flags, std::vector<uint32_t> words,
                            std::vector<ProcedureRule> rules) {
    if (!inSession()) return 0;
    Spawn m;
    // The reference is returned to the caller and comes back in the Spawned event, which is how a
    // request is matched with the network id the relay assigns. No local object exists before that
    // event.
    m.localRef = nextLocalRef_++;
    m.templateId = templateId;
    m.inputAuthority = inputAuthority;
    m.flags = flags;
    m.words = std::move(words);
    m.rules = std::move(rules);
    send(m);
    return m.localRef;
}

void RelayClient::despawn(NetworkId id) {
    if (!inSession()) return;
    send(Despawn{id});
}

bool RelayClient::writeState(NetworkId id, size_t firstWord, const std::vector<uint32_t>& values) {
    auto it = objects_.find(id);
    // The whole range must fit or nothing is written: an object of 4 words takes 2 values at word
    // 2 but refuses them at word 3.
    if (it == objects_.end() || firstWord + values.size() > it->second.words.size()) return false;
    // Only the local words change. flush() finds the difference later, so several writes between
    // two flushes go out as one delta.
    std::copy(values.begin(), values.end(), it->second.words.begin() + static_cast<std::ptrdiff_t>(firstWord));
    return true;
}

void RelayClient::requestAuthority(NetworkId id) {
    if (!inSession()) return;
    send(RequestAuthority{id});
}

CallResult RelayClient::callProcedure(NetworkId id, uint8_t index, ProcedureTarget target,
                                      std::vector<uint8_t> payload) {
    // The size is tested first, so an oversized call is refused even when it would have run
    // locally, and behaves the same whoever holds the object.
    if (procedureCallBytes(payload.size()) > PROCEDURE_CALL_LIMIT) return CallResult::Refused;
    // The holder of the state authority is this client, so nothing is sent and the caller has to
    // run the procedure itself.
    if (target == ProcedureTarget::StateAuthority && hasStateAuthority(id)) return CallResult::RunLocally;
    if (!inSession()) return CallResult::Dropped;
    CallProcedure m;
    m.id = id;
    m.index = index;
    m.target = target;
    m.payload = std::move(payload);
    send(m);
    return CallResult::Sent;
}

// No phase is checked here, unlike in the other requests; the link just has to be up.
void RelayClient::sendRaw(const ClientMessage& message) { send(message); }

void RelayClient::sendRawBytes(const std::vector<uint8_t>& packet) {
    if (!transport_ || !transport_->up || packet.empty()) return;
    // What is already queued goes out first, so the raw bytes keep their place in the order of
    // sending.
    flush();
    ENetPacket* p = enet_packet_create(packet.data(), packet.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet takes over the packet when enet_peer_send succeeds. On failure it still belongs to the
    // caller and has to be destroyed here.
    if (p && enet_peer_send(transport_->peer, 0, p) != 0) enet_packet_destroy(p);
    enet_host_flush(transport_->host);
}

void RelayClient::send(const ClientMessage& message) {
    // Messages are dropped, not kept, while the link is down, so nothing queued early reaches the
    // relay after a later connect.
    if (!transport_ || !transport_->up) return;
    encodeClientMessage(message, outbox_);
}

void RelayClient::flush() {
    if (!transport_ || !transport_->up) return;
    if (inSession()) {
        // Deltas of every object we hold, against what we last sent.
        for (auto& [id, object] : objects_) {
            if (object.stateAuthority != localPlayer_) continue;
            // relayCopy_ holds the words the relay is known or expected to have. For a held object
            // it is the baseline of the next diff.
            auto& last = relayCopy_[id];
            std::vector<StateRun> runs;
            if (last.size() != object.words.size()) {
                if (!object.words.empty()) runs.push_back(StateRun{0, object.words});  // no baseline: send it all
            } else {
                runs = diffBlocks(last, object.words);
            }
            if (runs.empty()) continue;
            encodeClientMessage(StateDelta{id, std::move(runs)}, outbox_);
            // The baseline moves on as soon as the delta is encoded, without waiting for an
            // acknowledgement. That relies on the channel being reliable and ordered.
            last = object.words;
        }
    }
    // Deltas were appended after the queued messages, so a request made before a state change is
    // also read before it. With neither, no packet is created.
    if (outbox_.empty()) return;
    ENetPacket* p = enet_packet_create(outbox_.data(), outbox_.size(), ENET_PACKET_FLAG_RELIABLE);
    outbox_.clear();
    if (p && enet_peer_send(transport_->peer, 0, p) != 0) enet_packet_destroy(p);
    enet_host_flush(transport_->host);
}

void RelayClient::service(int timeoutMs) {
    if (!transport_ || phase_ == Phase::Closed) return;
    ENetEvent event;
    // The first call may wait up to timeoutMs. A negative value is raised to 0, since the cast to
    // unsigned would turn it into a very long wait.
    int result = enet_host_service(transport_->host, &event, static_cast<uint32_t>(std::max(0, timeoutMs)));
    while (result > 0 && transport_) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                transport_->up = true;
                keepSendWindowOpen(transport_->peer);
                phase_ = Phase::Connected;
                push(makeEvent(ClientEventType::Connected));
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                // The handler gets a view of ENet's buffer, which is destroyed right after, so
                // whatever is to be kept must be copied while handling.
                handlePacket({event.packet->data, event.packet->dataLength});
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT: {
                // Read before the flag is cleared: close() needs it to choose whether a
                // Disconnected event is due.
                const bool wasUp = transport_->up;
                transport_->up = false;
                // ENet has already reset the peer at this point. Clearing the pointer and the flag
                // keeps close() from sending a goodbye on it.
                transport_->peer = nullptr;
                // ENet reports 0 for a timeout; the relay always gives a reason when it ends a link.
                auto reason = shutdownReasonFromWire(event.data);
                if (announcedReason_) reason = announcedReason_;
                close(reason.value_or(ShutdownReason::ConnectionTimeout), wasUp);
                return;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
        // A Shutdown message may have closed the client inside handlePacket, so no further events
        // are taken after that.
        if (phase_ == Phase::Closed) return;
        // Takes events already waiting without blocking, so one call to service() drains them but
        // waits at most once.
        result = enet_host_check_events(transport_->host, &event);
    }
    if (phase_ == Phase::Closed) return;
    const auto now = Clock::now();
    // The handshake has its own limit, apart from the peer timeout. The link was never up, so the
    // caller gets ConnectFailed followed by Shutdown.
    if (phase_ == Phase::Connecting && now >= connectDeadline_) {
        close(ShutdownReason::ConnectionTimeout, false);
        return;
    }
    if (operationPending_ && now >= operationDeadline_) {
        // The link itself still works here, so close() tells the relay the reason and reports
        // Disconnected before Shutdown.
        close(ShutdownReason::OperationTimeout, true);
        return;
    }
    traffic();  // keeps ENet's 32-bit totals from wrapping
    if (inSession() && now >= nextPing_) {
        send(Ping{static_cast<uint64_t>(nowMicros())});
        nextPing_ = now + std::chrono::milliseconds(config_.pingIntervalMs);
    }
    // Flushing last sends the ping, requests made since the previous call and the current state
    // deltas together.
    flush();
}

// The events are moved out and the queue emptied, so each event is delivered once. They stay
// available after a close, since close() does not clear them.
std::vector<ClientEvent> RelayClient::takeEvents() {
    std::vector<ClientEvent> out(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
    events_.clear();
    return out;
}

void RelayClient::disconnect() {
    if (!transport_ || phase_ == Phase::Closed) return;
    if (transport_->up) {
        // Pending messages and deltas go out before the goodbye, because enet_peer_disconnect_now
        // resets the peer and nothing can follow it.
        flush();
        enet_peer_disconnect_now(transport_->peer, static_cast<uint32_t>(ShutdownReason::Ok));
        enet_host_flush(transport_->host);
    }
    // up is still set for a live link, so Disconnected and Shutdown are queued. During the
    // handshake the events are ConnectFailed and Shutdown.
    close(ShutdownReason::Ok, transport_->up);
}

// Drops the link without a word to the relay and without queuing any event, unlike disconnect().
// The objects also stay readable, as they are not cleared here.
void RelayClient::abandon() {
    if (!transport_) return;
    if (transport_->peer) enet_peer_reset(transport_->peer);  // no goodbye reaches the relay
    transport_.reset();
    phase_ = Phase::Closed;
    shutdownReason_ = ShutdownReason::Ok;
}

void RelayClient::close(ShutdownReason reason, bool transportWasUp) {
    if (phase_ == Phase::Closed) return;
    // The old phase is read before it is overwritten, since it decides between ConnectFailed and
    // Disconnected below.
    const bool failedToConnect = phase_ == Phase::Connecting;
    phase_ = Phase::Closed;
    operationPending_ = false;
    shutdownReason_ = reason;
    if (transport_ && transport_->peer && transport_->up) {
        // enet_peer_disconnect_now raises no disconnect event on this side, so the events below
        // are queued by hand.
        enet_peer_disconnect_now(transport_->peer, static_cast<uint32_t>(reason));
        enet_host_flush(transport_->host);
    }
    if (transport_) {
        transport_->up = false;
        transport_->peer = nullptr;
    }
    if (failedToConnect) {
        push(makeEvent(ClientEventType::ConnectFailed, reason));
    } else if (transportWasUp) {
        push(makeEvent(ClientEventType::Disconnected, reason));
    }
    // Shutdown comes last and ends the sequence whatever the cause, so a caller can wait for this
    // one event.
    push(makeEvent(ClientEventType::Shutdown, reason));
    // Pointers obtained from object() end here. Events already queued carry their own ids and
    // payloads and stay usable.
    objects_.clear();
    relayCopy_.clear();
}

void RelayClient::push(ClientEvent event) { events_.push_back(std::move(event)); }

void RelayClient::handlePacket(std::span<const uint8_t> packet) {
    std::vector<std::span<const uint8_t>> frames;
    splitFrames(packet, frames);  // a broken tail is dropped; what came before it still counts
    for (auto frame : frames) {
        auto message = decodeServerMessage(frame);
        if (!message) continue;  // malformed: ignored
        handleMessage(*message);
        // A Shutdown in the middle of a packet makes the frames after it meaningless, and the
        // objects they refer to are gone.
        if (phase_ == Phase::Closed) return;
    }
}

std::optional<std::string> RelayClient::userIdOf(PlayerId player) const {
    for (const auto& p : players_)
        if (p.id == player) return p.userId;
    return std::nullopt;
}

// The pointer leads into objects_, so it must not be kept across a despawn or a close. An unknown
// id gives null.
const ClientObject* RelayClient::object(NetworkId id) const {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : &it->second;
}

bool RelayClient::hasStateAuthority(NetworkId id) const {
    const auto* o = object(id);
    return o && inSession() && o->stateAuthority == localPlayer_;
}

uint64_t RelayClient::sessionElapsedMicros() const {
    if (!inSession()) return 0;
    // The offset is the local time at which the session clock stood at 0. With an offset of
    // 6,000,000 and a local time of 11,000,000 the session is 5 seconds old. A negative result is
    // reported as 0.
    const int64_t elapsed = nowMicros() - clockOffsetMicros_;
    return elapsed < 0 ? 0 : static_cast<uint64_t>(elapsed);
}

uint32_t RelayClient::roundTripMs() const {
    // This is ENet's own smoothed estimate for the peer, not a figure taken from the pings sent in
    // service(); without a peer it is 0.
    return transport_ && transport_->peer ? transport_->peer->roundTripTime : 0;
}

RelayClient::Traffic RelayClient::traffic() const {
    if (transport_ && transport_->host) {
        // ENet keeps 32-bit totals; fold them into ours and start them again so they never wrap.
        ENetHost* h = transport_->host;
        // Reading has a side effect: the host's counters are added to the running totals and
        // reset. service() calls this regularly for that reason alone and ignores the result.
        traffic_.bytesSent += h->totalSentData;
        traffic_.bytesReceived += h->totalReceivedData;
        traffic_.datagramsSent += h->totalSentPackets;
        traffic_.datagramsReceived += h->totalReceivedPackets;
        h->totalSentData = h->totalReceivedData = h->totalSentPackets = h->totalReceivedPackets = 0;
    }
    return traffic_;
}

int RelayClient::socketHandle() const { return transport_ ? static_cast<int>(transport_->host->socket) : -1; }

void RelayClient::handleMessage(const ServerMessage& message) {
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, LobbyJoined>) {
                // A reply counts only in the phase that waits for it, so a late or repeated one
                // cannot move the phase back.
                if (phase_ != Phase::JoiningLobby) return;
                operationPending_ = false;
                phase_ = Phase::InLobby;
                userId_ = m.userId;
                push(makeEvent(ClientEventType::LobbyJoined));
            } else if constexpr (std::is_same_v<M, SessionList>) {
                sessionList_ = m.sessions;
                push(makeEvent(ClientEventType::SessionList));
            } else if constexpr (std::is_same_v<M, StartFailed>) {
                if (phase_ != Phase::Starting) return;
                operationPending_ = false;
                phase_ = Phase::InLobby;
                push(makeEvent(ClientEventType::StartFailed, m.reason));
            } else if constexpr (std::is_same_v<M, SessionJoined>) {
                if (phase_ != Phase::Starting) return;
                operationPending_ = false;
                phase_ = Phase::InSession;
                session_ = m.session;
                localPlayer_ = m.localPlayer;
                master_ = m.master;
                players_ = m.players;
                tickRate_ = m.tickRate;
                // A first estimate without the travel time: with local time 10,000,000 and
                // 4,000,000 microseconds elapsed the offset becomes 6,000,000.
                clockOffsetMicros_ = nowMicros() - static_cast<int64_t>(m.elapsedMicros);
                bestRttMicros_ = UINT64_MAX;
                // Makes the first ping due at once; the next service() pass in the session sends
                // it.
                nextPing_ = Clock::now();
                push(makeEvent(ClientEventType::SessionStarted));
            } else if constexpr (std::is_same_v<M, Pong>) {
                if (!inSession()) return;
                const int64_t now = nowMicros();
                const int64_t rtt = now - static_cast<int64_t>(m.clientMicros);
                if (rtt < 0) return;
                // The quickest exchange says the most about the offset; allow a little slack so the clock can
                // follow drift.
                if (static_cast<uint64_t>(rtt) <= bestRttMicros_ + 1000) {
                    bestRttMicros_ = std::min<uint64_t>(bestRttMicros_, static_cast<uint64_t>(rtt));
                    clockOffsetMicros_ = now - rtt / 2 - static_cast<int64_t>(m.elapsedMicros);
                }
            } else if constexpr (std::is_same_v<M, Shutdown>) {
                // The relay ends the link right after saying why; the reason is final even if the goodbye is lost.
                announcedReason_ = m.reason;
                // The link was up if this message arrived, so Disconnected is reported too. After
                // close() the phase is Closed, and the rest of the packet is skipped.
                close(m.reason, true);
            } else {
                if (!inSession()) return;
                if constexpr (std::is_same_v<M, PlayerJoined>) {
                    players_.push_back(m.player);
                    // The count is derived from the player list on both join and leave, so the two
                    // cannot drift apart.
                    session_.playerCount = static_cast<uint8_t>(players_.size());
                    push(makeEvent(ClientEventType::PlayerJoined, ShutdownReason::Ok, m.player.id));
                } else if constexpr (std::is_same_v<M, PlayerLeft>) {
                    std::erase_if(players_, [&](const PlayerInfo& p) { return p.id == m.id; });
                    session_.playerCount = static_cast<uint8_t>(players_.size());
                    push(makeEvent(ClientEventType::PlayerLeft, m.reason, m.id));
                } else if constexpr (std::is_same_v<M, MasterChanged>) {
                    master_ = m.master;
                    push(makeEvent(ClientEventType::MasterChanged, ShutdownReason::Ok, m.master));
                } else if constexpr (std::is_same_v<M, SessionFlags>) {
                    session_.open = m.open;
                    session_.visible = m.visible;
                    push(makeEvent(ClientEventType::SessionFlagsChanged));
                } else if constexpr (std::is_same_v<M, Spawned>) {
                    ClientObject o{m.id, m.templateId, m.stateAuthority, m.inputAuthority, m.flags, m.words, m.rules};
                    objects_[m.id] = std::move(o);
                    // Object and relay copy start out equal, so the holder's first flush sends
                    // nothing until a word changes.
                    relayCopy_[m.id] = m.words;
                    ClientEvent e = makeEvent(ClientEventType::Spawned);
                    e.object = m.id;
                    e.localRef = m.localRef;
                    e.player = m.stateAuthority;
                    push(std::move(e));
                } else if constexpr (std::is_same_v<M, Despawned>) {
                    objects_.erase(m.id);
                    relayCopy_.erase(m.id);
                    ClientEvent e = makeEvent(ClientEventType::Despawned);
                    e.object = m.id;
                    push(std::move(e));
                } else if constexpr (std::is_same_v<M, StateDelta>) {
                    auto it = objects_.find(m.id);
                    // Deltas for an object held here are ignored, because the local words are the
                    // newer ones and would be overwritten.
                    if (it == objects_.end() || it->second.stateAuthority == localPlayer_) return;
                    auto& copy = relayCopy_[m.id];
                    // The relay copy is updated first and acts as the test: if the runs cannot be
                    // applied to it, the object's words stay as they were and no event is queued.
                    if (copy.size() != it->second.words.size() || !applyRuns(m.runs, copy)) return;
                    applyRuns(m.runs, it->second.words);
                    ClientEvent e = makeEvent(ClientEventType::StateChanged);
                    e.object = m.id;
                    push(std::move(e));
                } else if constexpr (std::is_same_v<M, AuthorityChanged>) {
                    auto it = objects_.find(m.id);
                    if (it == objects_.end()) return;
                    // relayCopy_ is kept through the change. A client that gains the object
                    // therefore sends just the words that differ from what the relay last sent.
                    it->second.stateAuthority = m.stateAuthority;
                    ClientEvent e = makeEvent(ClientEventType::AuthorityChanged, ShutdownReason::Ok, m.stateAuthority);
                    e.object = m.id;
                    push(std::move(e));
                } else if constexpr (std::is_same_v<M, AuthorityDenied>) {
                    ClientEvent e = makeEvent(ClientEventType::AuthorityDenied, ShutdownReason::Ok, m.stateAuthority);
                    e.object = m.id;
                    push(std::move(e));
                } else if constexpr (std::is_same_v<M, ProcedureCalled>) {
                    auto it = objects_.find(m.id);
                    if (it == objects_.end()) return;
                    // The relay checked the source already; a receiver checks again and trusts nobody twice.
                    SourceRule rule = SourceRule::Any;
                    // A procedure without a rule keeps Any. If several rules name the same index,
                    // the last one counts, as the loop does not stop at a match.
                    for (const auto& r : it->second.rules)
                        if (r.index == m.index) rule = r.rule;
                    // The source is compared with the holder and master known here when the
                    // message is handled, so earlier AuthorityChanged and MasterChanged messages
                    // have already taken effect. A mismatch drops the call without an event.
                    if ((rule == SourceRule::StateAuthority && m.source != it->second.stateAuthority) ||
                        (rule == SourceRule::Master && m.source != master_))
                        return;
                    ClientEvent e = makeEvent(ClientEventType::ProcedureCalled, ShutdownReason::Ok, m.source);
                    e.object = m.id;
                    e.procedure = m.index;
                    e.payload = m.payload;
                    push(std::move(e));
                } else {
                    // The condition depends on M, so it is evaluated only when a message type
                    // reaches this branch. Adding a type to ServerMessage without a case stops the
                    // build here.
                    static_assert(!sizeof(M), "every relay message needs a case here");
                }
            }
        },
        message);
}

}  // namespace vt::relay
