/*
 * Runs a game relay on one thread: clients connect over ENet, join a lobby with a token, then
 * enter a session whose members exchange object state and procedure calls. A received packet goes
 * through handle() and onReceive(), which charges the traffic budget and decodes the frames, to
 * the on() for its message. Replies gather in a buffer per connection until flushDue() sends them,
 * except for a refusal, which goes out directly. Lobbies, sessions and connections belong to the
 * relay thread and need no lock. Other threads reach it through the stop flag, the sign-out list
 * and a copy of the counters.
 */
#include "server/relay/relay_server.h"

#include "net/enet_init.h"

#include <enet/enet.h>
#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <set>

namespace vt::relay {
namespace {

using Clock = std::chrono::steady_clock;

struct Connection;
struct Lobby;

struct Member {
    PlayerId id = 0;
    std::string userId;
    Connection* connection = nullptr;
};

// The relay's own copy of a spawned object. `words` follows each accepted StateDelta, so a late
// joiner can be sent the current state without asking the authority. An authority of 0 means
// nobody holds it.
struct Object {
    NetworkId id = 0;
    uint32_t templateId = 0;
    PlayerId stateAuthority = 0;
    PlayerId inputAuthority = 0;
    uint8_t flags = 0;
    std::vector<uint32_t> words;
    std::vector<ProcedureRule> rules;

    // The first rule with this index wins; a procedure without a rule may be called by any member.
    SourceRule ruleFor(uint8_t index) const {
        for (const auto& r : rules)
            if (r.index == index) return r.rule;
        return SourceRule::Any;
    }
};

// Lives in its lobby's map while it has members or somebody may still return. Player ids are
// handed out upwards from 1 and not reused, which leaves 0 free to mean "nobody" in `master` and
// in the authority fields.
struct Session {
    std::string name;
    Lobby* lobby = nullptr;
    uint64_t createdOrder = 0;
    uint8_t maxPlayers = 20;
    bool open = true;
    bool visible = true;
    Properties properties;
    std::vector<Member> members;  // join order: the front is the earliest joiner left
    PlayerId nextPlayer = 1;
    NetworkId nextObject = 1;
    PlayerId master = 0;
    std::map<NetworkId, Object> objects;
    Clock::time_point start;
    // Members who left while the session was closed and hidden, with the end of their grace.
    std::map<std::string, Clock::time_point> returning;

    // Closed and hidden together mark a restart. Only in this state are leavers put in
    // `returning`, and only then can an emptied session outlive its last member.
    bool restarting() const { return !open && !visible; }
    // The pointer goes into the vector, so it is good only until somebody joins or leaves.
    Member* member(PlayerId id) {
        for (auto& m : members)
            if (m.id == id) return &m;
        return nullptr;
    }
    SessionInfo info() const {
        return {name, static_cast<uint8_t>(members.size()), maxPlayers, open, visible, properties};
    }
};

struct Lobby {
    std::string name;
    std::map<std::string, std::unique_ptr<Session>> sessions;
    std::set<Connection*> waiting;  // joined the lobby, not in a session: they get the session list
    bool listDirty = false;
};

// A connection moves forward only: leaving a session means disconnecting, as nothing returns it to
// InLobby. In Closing, input is ignored and output dropped until ENet reports the disconnect.
enum class Phase { Connected, InLobby, InSession, Closing };

// Made on ENet's connect event and owned through peer->data. Members, waiting sets and the flush
// list hold bare pointers to it, so each must let go before onDisconnect() deletes it.
struct Connection {
    ENetPeer* peer = nullptr;
    Phase phase = Phase::Connected;
    std::string userId;  // empty until the lobby join
    std::string deviceId;
    std::string token;  // kept to be checked again when the user signs out
    Lobby* lobby = nullptr;
    Session* session = nullptr;
    PlayerId player = 0;
    std::vector<uint8_t> out;
    bool queued = false;  // in the flush list
    Clock::time_point pendingSince{};
    Clock::time_point connectedAt{};
    // What is left of the traffic budget; refilled with time up to one second's worth.
    double messageAllowance = 0;
    double byteAllowance = 0;
    Clock::time_point refilledAt{};
    Clock::time_point overBudgetSince{};  // the start of the current run of drops
    Clock::time_point lastOverBudget{};
};

// A datagram that stays under a common path MTU once ENet adds its headers.
constexpr size_t FLUSH_BYTES = 1200;

// The pointer leads into the message and must not be kept after it. Null means the key is absent,
// which differs from an empty value.
const std::string* authValue(const JoinLobby& m, const char* key) {
    auto it = m.authValues.find(key);
    return it == m.authValues.end() ? nullptr : &it->second;
}

// A property of another type counts as missing, just like an absent one.
std::optional<int32_t> intProperty(const Properties& props, const char* key) {
    auto it = props.find(key);
    if (it == props.end()) return std::nullopt;
    if (const auto* v = std::get_if<int32_t>(&it->second)) return *v;
    return std::nullopt;
}

// The relay whose host is being serviced on this thread, for ENet's datagram callback.
thread_local RelayServer::Impl* servicing = nullptr;

int ENET_CALLBACK screenDatagram(ENetHost* host, ENetEvent*);

}  // namespace

// The relay thread's state and all its work. The config callbacks are called from here, so they
// hold up every client while they run, and calling stop() from one would make the thread join
// itself.
struct RelayServer::Impl {
    RelayConfig config;
    ENetHost* host = nullptr;
    std::map<std::string, std::unique_ptr<Lobby>> lobbies;
    std::vector<Connection*> flushList;
    std::set<Connection*> unauthenticated;  // connected, no lobby yet
    struct KeptAway {
        Clock::time_point until;
        uint32_t backoffMs = 0;
    };
    std::map<std::string, KeptAway> keptAway;  // users cut for flooding, by user id
    uint64_t sessionOrder = 0;
    std::mt19937 random{std::random_device{}()};
    Clock::time_point nextHousekeeping{};

    mutable std::mutex statsMutex;
    RelayStats stats;
    RelayStats local;  // the relay thread's running counts, published to `stats` after every pass

    explicit Impl(RelayConfig c) : config(std::move(c)) {}

    // ---- output -------------------------------------------------------------------------------------------------

    Clock::time_point passTime{};  // when the current pass began; one clock read serves the whole pass

    // Lists a connection once, however many messages it collects. The time is set by the first
    // message alone, so later ones cannot push the sending back: with a 2000 µs window, output
    // queued at 0 and again at 1500 is due at 2000.
    void queue(Connection* c) {
        if (!c->queued) {
            c->queued = true;
            c->pendingSince = passTime;
            flushList.push_back(c);
        }
    }
    // Null and closing connections are passed over here, so callers need not check. Messages are
    // appended to one buffer and leave in the order they were queued.
    void sendTo(Connection* c, const ServerMessage& m) {
        if (!c || c->phase == Phase::Closing) return;
        if (encodeServerMessage(m, c->out)) queue(c);
    }
    void appendTo(Connection* c, const std::vector<uint8_t>& framed) {
        if (!c || c->phase == Phase::Closing || framed.empty()) return;
        c->out.insert(c->out.end(), framed.begin(), framed.end());
        queue(c);
    }
    // Encodes once, appends to every member but `except`.
    void broadcast(Session& s, const ServerMessage& m, PlayerId except = 0) {
        std::vector<uint8_t> framed;
        if (!encodeServerMessage(m, framed)) return;
        for (auto& member : s.members)
            if (member.id != except) appendTo(member.connection, framed);
    }

    // Sends what has waited long enough (or is big enough); everything when `all`.
    void flushDue(bool all) {
        const auto wait = std::chrono::microseconds(config.coalesceMicros);
        bool sent = false;
        size_t kept = 0;
        for (Connection* c : flushList) {
            // Size or age is enough. With a 2000 µs window, 300 bytes queued 500 µs ago stay,
            // while 1300 bytes go at once because they exceed FLUSH_BYTES.
            if (!all && c->out.size() < FLUSH_BYTES && passTime - c->pendingSince < wait) {
                flushList[kept++] = c;
                continue;
            }
            c->queued = false;
            // The buffer can be empty although the connection is listed, since refuse() sends and
            // clears it without touching the list.
            if (c->out.empty() || !c->peer) continue;
            ENetPacket* p = enet_packet_create(c->out.data(), c->out.size(), ENET_PACKET_FLAG_RELIABLE);
            // ENet owns the packet once the send succeeds; after a failure it is still ours to
            // free. The packet has its own copy of the bytes, so the buffer can be cleared either
            // way.
            if (p && enet_peer_send(c->peer, 0, p) == 0) {
                ++local.packetsOut;
                local.bytesOut += c->out.size();
                sent = true;
            } else if (p) {
                enet_packet_destroy(p);
            }
            c->out.clear();
        }
        flushList.resize(kept);
        // Puts the packets on the wire now; otherwise they would wait for the next
        // enet_host_service() call.
        if (sent) enet_host_flush(host);
    }

    // Tells the peer why, then ends the link once the message is out.
    void refuse(Connection* c, ShutdownReason reason) {
        sendTo(c, Shutdown{reason});
        if (c->out.size()) {
            ENetPacket* p = enet_packet_create(c->out.data(), c->out.size(), ENET_PACKET_FLAG_RELIABLE);
            if (p && enet_peer_send(c->peer, 0, p) != 0) enet_packet_destroy(p);
            c->out.clear();
        }
        // The later disconnect event calls this again and finds nothing left to do, so the others
        // hear of the departure once, with reason Ok.
        leaveEverything(c, ShutdownReason::Ok);
        c->phase = Phase::Closing;
        enet_peer_disconnect_later(c->peer, static_cast<uint32_t>(reason));
    }

    // ---- lobby --------------------------------------------------------------------------------------------------

    void on(Connection* c, const JoinLobby& m) {
        if (c->phase != Phase::Connected) {
            ++local.malformed;
            return;
        }
        if (m.version != PROTOCOL_VERSION) {
            refuse(c, ShutdownReason::Error);
            return;
        }
        RelaySettings settings;
        if (config.settings) {
            auto s = config.settings();
            if (!s) {
                refuse(c, ShutdownReason::ServiceTimeout);
                return;
            }
            settings = std::move(*s);
        }
        const int64_t now = config.now ? config.now() : static_cast<int64_t>(std::time(nullptr));
        auto claims = token::verify(m.token, config.publicKey, now);
        const std::string* p = authValue(m, "p");
        const std::string* v = authValue(m, "v");
        const std::string* l = authValue(m, "l");
        // The user id sent beside the token must match the one inside it; from here on only the
        // token's id is used.
        bool ok = claims && !claims->uid.empty() && p && *p == claims->uid && !m.lobby.empty();
        // The lobby asked for, its id among the values, and the backend's current lobby must all agree.
        if (ok && (!l || *l != m.lobby)) ok = false;
        // An empty lobby id or version list in the settings sets no restriction. With a list of
        // "1.4" and "1.5", a client that sends "1.3" or no version at all fails.
        if (ok && !settings.lobbyId.empty() && m.lobby != settings.lobbyId) ok = false;
        if (ok && !settings.allowedVersions.empty() &&
            (!v || std::find(settings.allowedVersions.begin(), settings.allowedVersions.end(), *v) ==
                       settings.allowedVersions.end()))
            ok = false;
        // Asked last, and only for a token that has passed everything else, so bad tokens cost no
        // lookup. An empty answer means the store could not tell.
        if (ok && config.tokenRevoked) {
            const auto revoked = config.tokenRevoked(m.token);
            if (!revoked) {
                refuse(c, ShutdownReason::ServiceTimeout);
                return;
            }
            ok = !*revoked;
        }
        if (!ok) {
            ++local.authFailures;
            refuse(c, ShutdownReason::CustomAuthenticationFailed);
            return;
        }
        // Checked after the token, because the ban is kept by user id and only a verified token
        // proves whose id this is. A refused try does not lengthen the ban.
        if (auto away = keptAway.find(claims->uid); away != keptAway.end() && passTime < away->second.until) {
            ++local.rejoinsRefused;
            refuse(c, ShutdownReason::DisconnectedByServer);
            return;
        }
        // Takes the connection out of reach of the join timeout.
        unauthenticated.erase(c);
        c->userId = claims->uid;
        c->token = m.token;
        if (const std::string* d = authValue(m, "d")) c->deviceId = *d;
        auto& lobby = lobbies[m.lobby];
        if (!lobby) {
            lobby = std::make_unique<Lobby>();
            lobby->name = m.lobby;
        }
        c->lobby = lobby.get();
        c->phase = Phase::InLobby;
        // From here the client gets list updates. The full list sent below covers changes made
        // before it arrived.
        lobby->waiting.insert(c);
        sendTo(c, LobbyJoined{m.lobby, c->userId});
        sendTo(c, sessionList(*lobby));
    }

    // A list must fit one frame or it is not sent at all, and the creators choose the properties, so it holds as
    // many sessions as fit.
    SessionList sessionList(const Lobby& lobby) const {
        SessionList list;
        size_t bytes = 0;
        std::vector<uint8_t> one;
        for (const auto& [name, s] : lobby.sessions) {
            // Sessions kept alive only for returning members are empty and are not offered.
            if (!s->visible || s->members.empty()) continue;
            if (list.sessions.size() == MAX_SESSIONS_LISTED) break;
            SessionInfo info = s->info();
            one.clear();
            encodeServerMessage(SessionList{{info}}, one);  // the session and a few bytes of framing
            // Each size includes the framing of a one-session list, so the sum errs on the high
            // side. With 100-byte sessions and 8 bytes of framing, three count as 324 bytes
            // although one shared list needs about 308. The first that does not fit ends the list,
            // in name order.
            if (bytes + one.size() > MAX_FRAME_BYTES) break;
            bytes += one.size();
            list.sessions.push_back(std::move(info));
        }
        return list;
    }

    // Sends one list per changed lobby, encoded once for all who wait. The flag is cleared even
    // when nobody waits, because a later arrival gets a full list on joining.
    void pushSessionLists() {
        for (auto& [name, lobby] : lobbies) {
            if (!lobby->listDirty) continue;
            lobby->listDirty = false;
            if (lobby->waiting.empty()) continue;
            std::vector<uint8_t> framed;
            if (!encodeServerMessage(sessionList(*lobby), framed)) continue;
            for (Connection* c : lobby->waiting) appendTo(c, framed);
        }
    }

    // ---- sessions -----------------------------------------------------------------------------------------------

    std::string freshSessionName(const Lobby& lobby) {
        for (;;) {
            char name[24];
            std::snprintf(name, sizeof name, "room-%08x", static_cast<unsigned>(random()));
            if (!lobby.sessions.count(name)) return name;
        }
    }

    // The new session has no members yet, so the caller has to join the creator straight away. The
    // name must be unused: an existing session under it would be replaced and destroyed.
    Session* createSession(Connection* c, const std::string& name, const StartSession& m) {
        auto s = std::make_unique<Session>();
        s->name = name;
        s->lobby = c->lobby;
        s->createdOrder = ++sessionOrder;
        s->maxPlayers = m.maxPlayers;
        s->open = m.open;
        s->visible = m.visible;
        s->properties = m.properties;
        s->properties["UID"] = c->userId;  // the creator, as the token says, never as the client says
        s->start = Clock::now();
        Session* raw = s.get();
        c->lobby->sessions[name] = std::move(s);
        return raw;
    }

    // Returns why the user may not enter, or nothing when they may. Having a place to return to
    // does not lift the size limit: with maxPlayers 4 and four members, even a returning user gets
    // GameFull.
    std::optional<ShutdownReason> admits(const Session& s, const Connection* c) const {
        if (!s.open) {
            // A closed session takes back only its own: members who left it while it was closed and hidden (within
            // their grace), or a member whose old link has not yet timed out.
            auto it = s.returning.find(c->userId);
            // The time is compared here because expired entries stay in the map until the next
            // housekeeping sweep.
            const bool returning = it != s.returning.end() && it->second >= Clock::now();
            const bool present = s.restarting() && std::any_of(s.members.begin(), s.members.end(), [&](const Member& m) {
                return m.userId == c->userId;
            });
            if (!returning && !present) return ShutdownReason::GameClosed;
        }
        if (s.members.size() >= s.maxPlayers) return ShutdownReason::GameFull;
        return std::nullopt;
    }

    // Finds or makes a session, then joins it. Fill picks one by itself; the other modes go by
    // name, and JoinOnly never creates. A failed start leaves the client in the lobby, free to try
    // again.
    void on(Connection* c, const StartSession& m) {
        if (c->phase != Phase::InLobby) {
            ++local.malformed;
            return;
        }
        Lobby& lobby = *c->lobby;
        Session* target = nullptr;
        if (m.mode == StartMode::Fill) {
            const auto mode = intProperty(m.properties, "VorlMode");
            for (auto& [name, s] : lobby.sessions) {
                if (!s->open || !s->visible || s->members.empty() || s->members.size() >= s->maxPlayers) continue;
                // Two optionals are compared, so a request without the property matches only
                // sessions without it.
                if (intProperty(s->properties, "VorlMode") != mode) continue;
                // The fullest, then the oldest.
                if (!target || s->members.size() > target->members.size() ||
                    (s->members.size() == target->members.size() && s->createdOrder < target->createdOrder))
                    target = s.get();
            }
            // For sessions of four holding 3, 3, 1 and 4 players, created 5th, 2nd, 1st and 3rd,
            // the full one is skipped, the two with 3 beat the one with 1, and the 2nd wins as the
            // older. A new session is made only when none qualified.
            if (!target) target = createSession(c, freshSessionName(lobby), m);
        } else {
            if (m.name.empty()) {
                sendTo(c, StartFailed{ShutdownReason::GameNotFound});
                return;
            }
            auto it = lobby.sessions.find(m.name);
            if (it != lobby.sessions.end()) {
                if (auto refusal = admits(*it->second, c)) {
                    sendTo(c, StartFailed{*refusal});
                    return;
                }
                target = it->second.get();
            } else if (m.mode == StartMode::JoinOnly) {
                sendTo(c, StartFailed{ShutdownReason::GameNotFound});
                return;
            } else {
                target = createSession(c, m.name, m);
            }
        }
        join(c, *target);
    }

    // Does no checks of its own; the caller has already made sure there is room. The joiner must
    // get SessionJoined before the objects, since it carries the player ids that the objects refer
    // to.
    void join(Connection* c, Session& s) {
        c->lobby->waiting.erase(c);
        c->phase = Phase::InSession;
        c->session = &s;
        c->player = s.nextPlayer++;
        s.members.push_back({c->player, c->userId, c});
        s.returning.erase(c->userId);
        // The first to enter, or the first back after everyone left during a restart, becomes
        // master.
        if (s.master == 0) s.master = c->player;

        SessionJoined joined;
        // Taken after the member was added, so the count and the player list include the joiner.
        joined.session = s.info();
        joined.localPlayer = c->player;
        joined.master = s.master;
        joined.tickRate = config.tickRate;
        joined.elapsedMicros = elapsedMicros(s);
        for (const auto& member : s.members) joined.players.push_back({member.id, member.userId});
        sendTo(c, joined);
        // The snapshot: every live object with the latest state the relay holds.
        for (const auto& [id, o] : s.objects)
            sendTo(c, Spawned{o.id, 0, o.templateId, o.stateAuthority, o.inputAuthority, o.flags, o.words, o.rules});
        // The joiner is left out, having just found itself in the player list.
        broadcast(s, PlayerJoined{{c->player, c->userId}}, c->player);
        s.lobby->listDirty = true;
    }

    uint64_t elapsedMicros(const Session& s) const {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - s.start).count());
    }

    // Safe to call twice, as refuse() and then onDisconnect() do. The lobby outlives
    // leaveSession() even if its last session goes, since empty lobbies are removed only by
    // housekeeping, so its waiting set can still be used here.
    void leaveEverything(Connection* c, ShutdownReason reason) {
        if (c->phase == Phase::InSession && c->session) leaveSession(c, reason);
        if (c->lobby) c->lobby->waiting.erase(c);
        c->session = nullptr;
        c->lobby = nullptr;
    }

    // Removes a player and settles what they held. Say 1 is master and leaves 2 and 3 behind: both
    // hear PlayerLeft, 2 becomes master, and 1's objects marked OBJECT_HAND_TO_MASTER pass to 2
    // while the rest are despawned.
    void leaveSession(Connection* c, ShutdownReason reason) {
        Session& s = *c->session;
        const PlayerId leaver = c->player;
        // Done first so that the messages below skip the leaver and the new master is picked from
        // those who stay.
        std::erase_if(s.members, [&](const Member& m) { return m.id == leaver; });
        // This entry also keeps an empty session alive; the check at the end would otherwise
        // delete it in the middle of a restart.
        if (s.restarting()) s.returning[c->userId] = Clock::now() + graceDuration();
        broadcast(s, PlayerLeft{leaver, reason});
        if (s.master == leaver) {
            // Settled before the objects are visited, because the handover below needs the new
            // master. Member order is join order, so the longest-present player takes over.
            s.master = s.members.empty() ? 0 : s.members.front().id;
            if (s.master) broadcast(s, MasterChanged{s.master});
        }
        for (auto it = s.objects.begin(); it != s.objects.end();) {
            Object& o = it->second;
            // Input authority is dropped without a message of its own and does not affect whether
            // the object survives.
            if (o.inputAuthority == leaver) o.inputAuthority = 0;
            if (o.stateAuthority != leaver) {
                ++it;
                continue;
            }
            if ((o.flags & OBJECT_HAND_TO_MASTER) && s.master) {
                o.stateAuthority = s.master;
                broadcast(s, AuthorityChanged{o.id, s.master});
                ++it;
            } else {
                broadcast(s, Despawned{o.id});
                it = s.objects.erase(it);
            }
        }
        if (s.members.empty()) s.objects.clear();  // a restarted session starts with no objects
        c->session = nullptr;
        c->player = 0;
        s.lobby->listDirty = true;
        // After the erase the session is gone and `s` must not be touched. Its lobby was marked
        // changed before that for the same reason.
        if (s.members.empty() && s.returning.empty()) {
            const std::string name = s.name;  // the key outlives the session it names
            s.lobby->sessions.erase(name);
        }
    }

    Clock::duration graceDuration() const {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(config.graceSeconds));
    }

    // Removes what has expired: clients that never joined, grace periods, abandoned sessions,
    // unused lobbies and old bans. It runs about every 100 ms, so code that depends on an exact
    // limit compares the time itself.
    void housekeeping() {
        const auto now = Clock::now();
        // A connection holds a slot; one that never authenticates must not hold it for ever.
        const auto joinTimeout = std::chrono::milliseconds(config.joinTimeoutMs);
        for (auto it = unauthenticated.begin(); it != unauthenticated.end();) {
            Connection* c = *it++;
            if (c->phase == Phase::Connected && now - c->connectedAt > joinTimeout)
                refuse(c, ShutdownReason::OperationTimeout);
        }
        for (auto& [name, lobby] : lobbies) {
            for (auto it = lobby->sessions.begin(); it != lobby->sessions.end();) {
                Session& s = *it->second;
                std::erase_if(s.returning, [&](const auto& entry) { return entry.second < now; });
                // A session whose members all left during a restart ends here once the last grace
                // runs out.
                if (s.members.empty() && s.returning.empty()) {
                    it = lobby->sessions.erase(it);
                    lobby->listDirty = true;
                } else {
                    ++it;
                }
            }
        }
        // A client with a lobby is either waiting in it or a member of one of its sessions, so a
        // lobby with neither has no connection pointing at it.
        std::erase_if(lobbies, [](const auto& entry) {
            return entry.second->sessions.empty() && entry.second->waiting.empty();
        });
        const auto forgetAfter = std::chrono::milliseconds(config.budget.maxRejoinBackoffMs);
        // A ban is remembered past its end for as long as keepAway() would still count a new one
        // as a repeat, so forgetting it never shortens a later ban.
        std::erase_if(keptAway, [&](const auto& entry) { return entry.second.until + forgetAfter < now; });
    }

    // ---- in-session requests ------------------------------------------------------------------------------------

    Session* sessionOf(Connection* c) {
        if (c->phase != Phase::InSession || !c->session) {
            ++local.malformed;
            return nullptr;
        }
        return c->session;
    }

    Object* objectOf(Session& s, NetworkId id) {
        auto it = s.objects.find(id);
        if (it == s.objects.end()) {
            ++local.refused;  // unknown or already gone: a race or a lie, dropped either way
            return nullptr;
        }
        return &it->second;
    }

    // Only the master may change the flags. The broadcast includes the master, which serves as the
    // confirmation.
    void on(Connection* c, const SetSessionFlags& m) {
        Session* s = sessionOf(c);
        if (!s) return;
        if (s->master != c->player) {
            ++local.refused;
            return;
        }
        s->open = m.open;
        s->visible = m.visible;
        // Places are held only during a restart. Opening or showing the session again ends them,
        // and later leavers get none.
        if (!s->restarting()) s->returning.clear();
        broadcast(*s, SessionFlags{m.open, m.visible});
        s->lobby->listDirty = true;
    }

    // The sender becomes state authority and the relay assigns the id. Input authority may be
    // nobody or a present member, since a made-up id could later fall to a player who has not
    // joined yet. An id counter of 0 means it has wrapped, and no more objects are accepted.
    void on(Connection* c, const Spawn& m) {
        Session* s = sessionOf(c);
        if (!s) return;
        if (s->objects.size() >= config.maxObjectsPerSession ||
            (m.inputAuthority != 0 && !s->member(m.inputAuthority)) || s->nextObject == 0) {
            ++local.refused;
            return;
        }
        Object o;
        o.id = s->nextObject++;
        o.templateId = m.templateId;
        o.stateAuthority = c->player;
        o.inputAuthority = m.inputAuthority;
        o.flags = m.flags;
        o.words = m.words;
        o.rules = m.rules;
        // Built before the object is moved into the map, which empties its vectors.
        Spawned announce{o.id, 0, o.templateId, o.stateAuthority, o.inputAuthority, o.flags, o.words, o.rules};
        s->objects.emplace(o.id, std::move(o));
        broadcast(*s, announce, c->player);
        // Only the spawner gets its own reference back, to match the new id with its request; the
        // others see 0.
        announce.localRef = m.localRef;
        sendTo(c, announce);
    }

    void on(Connection* c, const Despawn& m) {
        Session* s = sessionOf(c);
        if (!s) return;
        Object* o = objectOf(*s, m.id);
        if (!o) return;
        // The master may clear away an object that nobody holds, but not one held by another
        // player.
        const bool mayDespawn =
            o->stateAuthority == c->player || (o->stateAuthority == 0 && s->master == c->player);
        if (!mayDespawn) {
            ++local.refused;
            return;
        }
        s->objects.erase(m.id);
        broadcast(*s, Despawned{m.id});
    }

    void on(Connection* c, const StateDelta& m, std::span<const uint8_t> frame) {
        Session* s = sessionOf(c);
        if (!s) return;
        Object* o = objectOf(*s, m.id);
        if (!o) return;
        // The authority test comes first, so a stranger's runs are never applied. Applying them
        // keeps the relay's copy current for the snapshot that later joiners receive.
        if (o->stateAuthority != c->player || !applyRuns(m.runs, o->words)) {
            ++local.refused;
            return;
        }
        // Forward the frame as it came, under the relay's type number: it decoded, so it is well-formed.
        std::vector<uint8_t> framed;
        forwardClientState(frame, framed);
        for (auto& member : s->members)
            if (member.id != c->player) appendTo(member.connection, framed);
    }

    void on(Connection* c, const RequestAuthority& m) {
        Session* s = sessionOf(c);
        if (!s) return;
        Object* o = objectOf(*s, m.id);
        if (!o) return;
        if (o->stateAuthority == c->player) {
            sendTo(c, AuthorityChanged{o->id, c->player});  // asked again: the same answer, nothing changes
            return;
        }
        // Anyone may take an unheld object. One that is held changes hands only if it is marked
        // OBJECT_MASTER_OWNED and the master asks. If 3 holds an unmarked object and 2 asks, 2 is
        // told that 3 has it.
        const bool grant = o->stateAuthority == 0 || ((o->flags & OBJECT_MASTER_OWNED) && s->master == c->player);
        if (!grant) {
            sendTo(c, AuthorityDenied{o->id, o->stateAuthority});
            return;
        }
        o->stateAuthority = c->player;
        // The requester is included and learns from this message that the request was granted.
        broadcast(*s, AuthorityChanged{o->id, c->player});
    }

    // Passes a call on if the object's rule for that procedure allows the caller. The rules were
    // set by the spawner and stay with the object when its authority changes. The caller's id is
    // filled in from the connection, not taken from the message.
    void on(Connection* c, const CallProcedure& m) {
        Session* s = sessionOf(c);
        if (!s) return;
        Object* o = objectOf(*s, m.id);
        if (!o) return;
        const SourceRule rule = o->ruleFor(m.index);
        const bool allowed = rule == SourceRule::Any ||
                             (rule == SourceRule::StateAuthority && o->stateAuthority == c->player) ||
                             (rule == SourceRule::Master && s->master == c->player);
        if (!allowed) {
            ++local.refused;
            return;
        }
        ProcedureCalled call{m.id, m.index, c->player, m.payload};
        if (m.target == ProcedureTarget::All) {
            broadcast(*s, call, c->player);  // the caller has run it already
            return;
        }
        // To the state authority: the authority runs its own calls without sending; nobody holds an orphan.
        if (o->stateAuthority == 0 || o->stateAuthority == c->player) return;
        if (Member* holder = s->member(o->stateAuthority)) sendTo(holder->connection, call);
    }

    void on(Connection* c, const Ping& m) {
        // Outside a session there is no session clock, so the elapsed time is 0.
        const uint64_t elapsed = c->phase == Phase::InSession && c->session ? elapsedMicros(*c->session) : 0;
        sendTo(c, Pong{m.clientMicros, elapsed});
    }

    // ---- traffic budget -----------------------------------------------------------------------------------------

    void refill(Connection* c) {
        const TrafficBudget& b = config.budget;
        const double seconds = std::chrono::duration<double>(passTime - c->refilledAt).count();
        c->refilledAt = passTime;
        c->messageAllowance = std::min(b.messagesPerSecond, c->messageAllowance + seconds * b.messagesPerSecond);
        c->byteAllowance = std::min(b.bytesPerSecond, c->byteAllowance + seconds * b.bytesPerSecond);
    }

    // Counts what was dropped; a connection that has stayed over its budget for too long is let go.
    void overBudget(Connection* c, uint64_t dropped) {
        local.overBudget += dropped;
        // More than a second without a drop ends the run. With a limit of 5000 ms, drops every
        // half second lead to a cut after five seconds, while drops two seconds apart never do.
        if (passTime - c->lastOverBudget > std::chrono::seconds(1)) c->overBudgetSince = passTime;
        c->lastOverBudget = passTime;
        if (passTime - c->overBudgetSince >= std::chrono::milliseconds(config.budget.overBudgetMs)) {
            ++local.overBudgetCuts;
            // Clients without a user id cannot be banned by name and are only disconnected.
            if (!c->userId.empty()) keepAway(c->userId);
            refuse(c, ShutdownReason::DisconnectedByServer);
        }
    }

    void keepAway(const std::string& uid) {
        const TrafficBudget& b = config.budget;
        KeptAway& away = keptAway[uid];
        // A user whose last ban ran out long ago starts again from the shortest one.
        const bool repeat = away.backoffMs && passTime < away.until + std::chrono::milliseconds(b.maxRejoinBackoffMs);
        // Doubles up to the cap: starting from 1000 ms with a cap of 8000, repeated cuts give
        // 1000, 2000, 4000, 8000 and 8000 again.
        away.backoffMs = repeat ? std::min(b.maxRejoinBackoffMs, away.backoffMs * 2) : b.rejoinBackoffMs;
        away.until = passTime + std::chrono::milliseconds(away.backoffMs);
    }

    // ---- transport ----------------------------------------------------------------------------------------------

    void onReceive(Connection* c, std::span<const uint8_t> packet) {
        ++local.packetsIn;
        local.bytesIn += packet.size();
        if (c->phase == Phase::Closing) return;
        refill(c);
        std::vector<std::span<const uint8_t>> frames;
        // Split before the byte check so that the dropped messages can be counted; a packet with
        // no readable frame counts as one.
        const bool whole = splitFrames(packet, frames);
        // What is over the budget is counted and dropped unread: a flood costs the relay no decoding or forwarding.
        if (c->byteAllowance < static_cast<double>(packet.size())) {
            overBudget(c, std::max<size_t>(frames.size(), 1));
            return;
        }
        c->byteAllowance -= static_cast<double>(packet.size());
        // The complete frames before the damage are still handled.
        if (!whole) ++local.malformed;
        for (size_t i = 0; i < frames.size(); ++i) {
            if (c->messageAllowance < 1) {
                overBudget(c, frames.size() - i);
                return;
            }
            c->messageAllowance -= 1;
            const auto frame = frames[i];
            auto message = decodeClientMessage(frame);
            if (!message) {
                ++local.malformed;
                continue;
            }
            // One on() per message: a message the relay cannot handle does not compile.
            std::visit(
                [&](const auto& m) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(m)>, StateDelta>)
                        on(c, m, frame);
                    else
                        on(c, m);
                },
                *message);
            // A handler may have refused the client; its remaining frames must not act on a
            // connection that has left everything.
            if (c->phase == Phase::Closing) return;
        }
    }

    // A datagram for no peer yet can only be a connection attempt; one from an address that already holds its share
    // of connections not yet joined is ignored before ENet gives it a slot.
    bool ignoreAttempt(const ENetAddress& from) {
        size_t unjoined = 0;
        for (size_t i = 0; i < host->peerCount; ++i) {
            const ENetPeer& peer = host->peers[i];
            // Only the address is compared, not the port, so several clients behind one address
            // share the limit. With a limit of 4, a fifth attempt is ignored while four are still
            // unjoined.
            if (peer.state == ENET_PEER_STATE_DISCONNECTED || peer.address.host != from.host) continue;
            const auto* c = static_cast<const Connection*>(peer.data);
            // A peer without a Connection is still in ENet's handshake and counts too. A joined
            // user keeps the id while closing and does not count.
            if (!c || c->userId.empty()) ++unjoined;
        }
        if (unjoined < config.maxUnjoinedPerAddress) return false;
        ++local.connectsIgnored;
        return true;
    }

    // Ends the user's connections whose token the store now calls revoked.
    void endSignedOut(const std::string& uid) {
        if (!config.tokenRevoked) return;
        for (size_t i = 0; i < host->peerCount; ++i) {
            auto* c = static_cast<Connection*>(host->peers[i].data);
            if (!c || c->phase == Phase::Closing || c->userId != uid) continue;
            // The token is checked, not just the user, so a connection made with a newer token
            // stays. If the store cannot tell, the connection is kept.
            if (config.tokenRevoked(c->token).value_or(false)) refuse(c, ShutdownReason::CustomAuthenticationFailed);
        }
    }

    // The end of a Connection's life. Session, lobby, unauthenticated set and flush list have to
    // drop it before the delete, or the next broadcast or flush would follow a dangling pointer.
    void onDisconnect(Connection* c, uint32_t data) {
        unauthenticated.erase(c);
        // ENet says 0 when the peer timed out; a client that leaves says why.
        const ShutdownReason reason = data == 0 ? ShutdownReason::ConnectionTimeout : ShutdownReason::Ok;
        leaveEverything(c, reason);
        std::erase(flushList, c);
        delete c;
    }

    void handle(ENetEvent& event) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                auto* c = new Connection;
                c->peer = event.peer;
                // Without a start time here, the first housekeeping would take the connection for
                // one that timed out long ago.
                c->connectedAt = passTime;
                c->refilledAt = passTime;
                c->messageAllowance = config.budget.messagesPerSecond;
                c->byteAllowance = config.budget.bytesPerSecond;
                event.peer->data = c;
                unauthenticated.insert(c);
                enet_peer_timeout(event.peer, 0, config.peerTimeoutMs, config.peerTimeoutMs);
                keepSendWindowOpen(event.peer);
                ++local.connections;
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                if (auto* c = static_cast<Connection*>(event.peer->data))
                    onReceive(c, {event.packet->data, event.packet->dataLength});
                // The frames are views into this packet, so handlers must copy what they want to
                // keep.
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                if (auto* c = static_cast<Connection*>(event.peer->data)) {
                    // Cleared before the delete, because ENet reuses the peer and the loops over
                    // all peers read this pointer.
                    event.peer->data = nullptr;
                    --local.connections;
                    onDisconnect(c, event.data);
                }
                break;
            }
            case ENET_EVENT_TYPE_NONE: break;
        }
    }

    // Includes empty sessions that are waiting for members to return.
    void countSessions() {
        uint64_t n = 0;
        for (const auto& [name, lobby] : lobbies) n += lobby->sessions.size();
        local.sessions = n;
    }

    // The CPU clock is a system call, so it is read with the housekeeping, not every pass.
    void measureCpu() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        local.cpuSeconds = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }

    // Only this copy is shared; `local` is changed without the lock because no other thread reads
    // it.
    void publishStats() {
        std::lock_guard lock(statsMutex);
        stats = local;
    }

    // Says goodbye to everyone, waits briefly, then frees all connections. Events are no longer
    // passed to handle(), so a disconnect here frees nothing and the last loop can delete each
    // Connection exactly once.
    void shutdownAll() {
        for (size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer* peer = &host->peers[i];
            auto* c = static_cast<Connection*>(peer->data);
            if (!c) continue;
            if (c->phase != Phase::Closing) {
                // Unsent game traffic is discarded so that the goodbye is all that goes out.
                c->out.clear();
                sendTo(c, Shutdown{ShutdownReason::DisconnectedByServer});
                c->phase = Phase::Closing;
            }
        }
        flushDue(true);
        for (size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer* peer = &host->peers[i];
            if (peer->state == ENET_PEER_STATE_CONNECTED)
                enet_peer_disconnect_later(peer, static_cast<uint32_t>(ShutdownReason::DisconnectedByServer));
        }
        // Give the goodbyes a moment to go out and be acknowledged.
        const auto deadline = Clock::now() + std::chrono::milliseconds(300);
        ENetEvent event;
        // Ends early once every peer has gone, so an empty relay does not wait out the 300 ms.
        while (Clock::now() < deadline) {
            const int r = enet_host_service(host, &event, 10);
            if (r > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            bool anyConnected = false;
            for (size_t i = 0; i < host->peerCount; ++i)
                if (host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) anyConnected = true;
            if (!anyConnected) break;
        }
        for (size_t i = 0; i < host->peerCount; ++i) {
            ENetPeer* peer = &host->peers[i];
            delete static_cast<Connection*>(peer->data);
            peer->data = nullptr;
        }
        lobbies.clear();
        unauthenticated.clear();
    }
};

namespace {

// ENet calls this for each datagram before reading it; 1 makes ENet skip it and 0 lets it through.
// The first two bytes hold the peer id below four flag and session bits: 0x8FFF leaves 0x0FFF, the
// id used before a peer has one, while 0x8005 is peer 5 and passes.
int ENET_CALLBACK screenDatagram(ENetHost* host, ENetEvent*) {
    if (!servicing || host->receivedDataLength < 2) return 0;
    const uint16_t header = static_cast<uint16_t>(host->receivedData[0] << 8 | host->receivedData[1]);
    const uint16_t peerId = header & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID) return 0;
    return servicing->ignoreAttempt(host->receivedAddress) ? 1 : 0;
}

}  // namespace

RelayServer::RelayServer(RelayConfig config) : config_(std::move(config)) {}

RelayServer::~RelayServer() { stop(); }

// Binds the socket on the calling thread, so address and port errors are returned here, and starts
// the relay thread last. After stop() it may be called again and begins with fresh state and
// counters.
bool RelayServer::start(std::string* error) {
    if (running_ || thread_.joinable()) {
        if (error) *error = "already started";
        return false;
    }
    if (!ensureEnet()) {
        if (error) *error = "ENet failed to initialise";
        return false;
    }
    if (config_.tickRate == 0) config_.tickRate = 30;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    if (!config_.host.empty() && config_.host != "0.0.0.0" &&
        enet_address_set_host(&address, config_.host.c_str()) != 0) {
        if (error) *error = "cannot resolve relay host " + config_.host;
        return false;
    }
    address.port = config_.port;
    const size_t peers = std::clamp<size_t>(config_.maxPeers, 1, ENET_PROTOCOL_MAXIMUM_PEER_ID);
    ENetHost* host = enet_host_create(&address, peers, 1, 0, 0);
    if (!host) {
        if (error) *error = "cannot bind the relay to " + config_.host + ":" + std::to_string(config_.port);
        return false;
    }
    host->maximumPacketSize = MAX_PACKET_BYTES;
    host->intercept = screenDatagram;
    if (config_.socketBufferBytes > 0) {
        enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, config_.socketBufferBytes);
        enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, config_.socketBufferBytes);
    }
    ENetAddress bound{};
    enet_socket_get_address(host->socket, &bound);
    // Read back from the socket, because a configured port of 0 lets the system choose one.
    port_ = bound.port;
    impl_ = std::make_unique<Impl>(config_);
    impl_->host = host;
    stopRequested_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

// One pass waits, lets ENet read the socket, handles the events, then does sign-outs, housekeeping
// and sending. Flushing comes last so that replies made anywhere in the pass can leave in the same
// pass.
void RelayServer::run() {
    pthread_setname_np(pthread_self(), "vt-relay");  // shows in top and profilers
    Impl& impl = *impl_;
    servicing = &impl;
    ENetEvent event;
    bool idle = true;
    while (!stopRequested_.load(std::memory_order_relaxed)) {
        // After a quiet pass, sleep until traffic arrives or the oldest waiting output is due; while traffic
        // flows, go straight on. ENet's own wait counts in whole milliseconds, too coarse for the coalescing
        // window.
        if (!idle && config_.turnMicros) {
            // Traffic flows: let a little more arrive before the next turn. Every turn makes ENet walk all its
            // peers twice, so fewer, fuller turns cost far less than many thin ones.
            const auto next = impl.passTime + std::chrono::microseconds(config_.turnMicros);
            const auto now = Clock::now();
            if (next > now) {
                const auto gap = std::chrono::duration_cast<std::chrono::nanoseconds>(next - now);
                // Only nanoseconds are filled in, so turnMicros must stay below one second for the
                // value to be valid.
                const timespec ts{0, static_cast<long>(gap.count())};
                nanosleep(&ts, nullptr);
            }
        } else if (idle) {
            // Nothing to send: sleep until traffic, the next housekeeping or, at the latest, 50 ms (how long
            // stop() may wait), so an idle relay costs nothing.
            const auto housekeeping =
                std::chrono::duration_cast<std::chrono::microseconds>(impl.nextHousekeeping - Clock::now());
            // An overdue housekeeping gives a negative time, which becomes 0. That also lets the
            // very first pass run without sleeping.
            auto wait = std::clamp(housekeeping, std::chrono::microseconds(0), std::chrono::microseconds(50000));
            if (!impl.flushList.empty()) {
                const auto due = impl.flushList.front()->pendingSince + std::chrono::microseconds(config_.coalesceMicros);
                // Output can only shorten the sleep: with a 2000 µs window and a first entry 500
                // µs old, it lasts at most 1500 µs.
                wait = std::clamp(std::chrono::duration_cast<std::chrono::microseconds>(due - Clock::now()),
                                  std::chrono::microseconds(0), wait);
            }
            pollfd pfd{static_cast<int>(impl.host->socket), POLLIN, 0};
            const timespec ts{0, static_cast<long>(wait.count()) * 1000};
            ppoll(&pfd, 1, &ts, nullptr);
        }
        int r = enet_host_service(impl.host, &event, 0);
        // Set after the wait and before any event is handled, since budgets, bans and output times
        // are all measured from it.
        impl.passTime = Clock::now();
        ++impl.local.passes;
        idle = r <= 0;
        while (r > 0) {
            impl.handle(event);
            // Takes further events from ENet's queue without reading the socket again, so a pass
            // comes to an end even under steady traffic.
            r = enet_host_check_events(impl.host, &event);
        }
        if (signOutPending_.load(std::memory_order_relaxed)) {
            std::vector<std::string> users;
            {
                std::lock_guard lock(signOutMutex_);
                // Swapped out so that the lock is not held during the token lookups. The flag is
                // cleared under the same lock, so a request that arrives meanwhile sets it again
                // and is not lost.
                users.swap(signedOut_);
                signOutPending_ = false;
            }
            for (const auto& uid : users) impl.endSignedOut(uid);
        }
        if (impl.passTime >= impl.nextHousekeeping) {
            impl.housekeeping();
            impl.countSessions();
            impl.measureCpu();
            // Lists go out at most this often: a lobby of many waiting players would otherwise get a list per
            // join while a crowd arrives. Each push carries the latest state, so no change is lost.
            impl.pushSessionLists();
            impl.nextHousekeeping = impl.passTime + std::chrono::milliseconds(100);
        }
        impl.flushDue(false);
        impl.publishStats();
    }
    impl.shutdownAll();
    impl.measureCpu();
    impl.publishStats();
    enet_host_destroy(impl.host);
    impl.host = nullptr;
    servicing = nullptr;
}

// Blocks until the relay thread has said its goodbyes and closed the host. Calling it again, or
// without a start, does nothing. The last counters stay readable afterwards.
void RelayServer::stop() {
    if (!thread_.joinable()) return;
    stopRequested_ = true;
    thread_.join();
    running_ = false;
}

// May be called from any thread. It only leaves a note, and the relay thread looks up the tokens
// on its next pass.
void RelayServer::signedOut(const std::string& uid) {
    std::lock_guard lock(signOutMutex_);
    signedOut_.push_back(uid);
    signOutPending_ = true;
}

// Gives zeros before the first start, and otherwise the counters as they stood after the last
// finished pass.
RelayStats RelayServer::stats() const {
    if (!impl_) return {};
    std::lock_guard lock(impl_->statsMutex);
    return impl_->stats;
}

}  // namespace vt::relay
