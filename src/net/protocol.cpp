/*
 * Turns messages into bytes and back, and computes and applies state deltas. A packet is a run of
 * frames, each a varint length, then a type byte, then the fields. Each message's serialize() is
 * handed either a WriteStream or a ReadStream, which visits the fields in turn. Incoming packets
 * go through splitFrames() first, and each resulting view, without its length, goes to a decoder.
 * TickTimer's arithmetic, at the end, stands apart from the wire format.
 */
#include "net/protocol.h"
#include "net/write_stream.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace vt::relay {
namespace {

// ---- the reading stream: every read checks the remaining length; after a failure nothing more is read --------

class ReadStream {
public:
    explicit ReadStream(std::span<const uint8_t> in) : in_(in) {}
    bool ok() const { return ok_; }
    bool done() const { return ok_ && pos_ == in_.size(); }
    size_t position() const { return pos_; }
    void require(bool condition) {
        if (!condition) ok_ = false;
    }
    // pos_ never passes the end, so this subtraction cannot wrap, while pos_ + n could.
    bool need(size_t n) {
        if (!ok_ || in_.size() - pos_ < n) ok_ = false;
        return ok_;
    }
    // Unchecked: need(n) must have succeeded first, or the subtraction there would wrap.
    void skip(size_t n) { pos_ += n; }

    void u8(uint8_t& v) { v = static_cast<uint8_t>(little(1)); }
    void u16(uint16_t& v) { v = static_cast<uint16_t>(little(2)); }
    void u32(uint32_t& v) { v = static_cast<uint32_t>(little(4)); }
    void u64(uint64_t& v) { v = little(8); }
    void i32(int32_t& v) { v = static_cast<int32_t>(static_cast<uint32_t>(little(4))); }
    // Seven bits per byte, low bits first, with the high bit set on all but the last: AC 02 gives
    // 0x2c + (2 << 7) = 300.
    void var(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t b = 0;
            u8(b);
            if (!ok_) break;
            // Four bytes supply 28 bits, so the fifth may add only four; this also refuses a
            // continuation bit there.
            if (i == 4 && b > 0x0f) break;  // more than 32 bits
            v |= static_cast<uint32_t>(b & 0x7f) << (7 * i);
            if (!(b & 0x80)) {
                require(b != 0 || i == 0);  // overlong: every value has one spelling
                return;
            }
        }
        ok_ = false;
    }
    void boolean(bool& v) {
        uint8_t b = 0;
        u8(b);
        require(b <= 1);
        v = b == 1;
    }
    // Checks only the two ends, so it suits enums whose values have no gaps between first and
    // last.
    template <class Enum>
    void enumeration(Enum& v, Enum first, Enum last) {
        uint8_t b = 0;
        u8(b);
        v = static_cast<Enum>(b);
        require(first <= v && v <= last);
    }
    void count(size_t& n, size_t limit) {
        uint32_t v = 0;
        var(v);
        require(v <= limit);
        // Zero after a failure keeps the callers' loops from running on a bad count.
        n = ok_ ? v : 0;
    }
    void str(std::string& s, size_t limit) {
        const auto b = sequence(limit);
        s.assign(reinterpret_cast<const char*>(b.data()), b.size());
    }
    void bytes(std::vector<uint8_t>& out, size_t limit) {
        const auto b = sequence(limit);
        out.assign(b.begin(), b.end());
    }
    void words(std::vector<uint32_t>& w) {
        size_t n = 0;
        count(n, MAX_STATE_WORDS);
        // Checked before the resize, so a short frame cannot claim a large count and force the
        // allocation.
        if (!need(n * 4)) return;
        w.resize(n);
        for (auto& v : w) u32(v);
    }
    // Items vary in size, so the length is checked as each one reads itself; the loop ends at the
    // first failure.
    template <class T>
    void list(std::vector<T>& items, size_t limit) {
        size_t n = 0;
        count(n, limit);
        for (size_t i = 0; i < n && ok_; ++i) items.emplace_back().serialize(*this);
    }
    // entries must start empty, since the order check compares each key with the largest one
    // already stored. The strict comparison refuses duplicates too.
    template <class Key, class Value, class Entry>
    void map(std::map<Key, Value>& entries, size_t limit, Entry&& entry) {
        size_t n = 0;
        count(n, limit);
        for (size_t i = 0; i < n && ok_; ++i) {
            Key key{};
            Value value{};
            entry(key, value);
            // Keys come sorted and unique, as the writer sends them.
            require(entries.empty() || entries.rbegin()->first < key);
            if (ok_) entries.emplace(std::move(key), std::move(value));
        }
    }
    // The kind byte counts from 0, unlike a message's type byte, which counts from 1. A bad kind
    // leaves v as it was.
    template <class... Kinds, class Fn>
    void oneOf(std::variant<Kinds...>& v, Fn&& fn) {
        uint8_t kind = 0;
        u8(kind);
        require(kind < sizeof...(Kinds));
        if (!ok_) return;
        // Expands to one test per alternative; the matching one is constructed in place and handed
        // to fn to be read.
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((kind == I ? (fn(v.template emplace<I>()), 0) : 0), ...);
        }(std::index_sequence_for<Kinds...>{});
    }

private:
    // Built up byte by byte, so the host's byte order does not matter: 34 12 reads as 0x1234. A
    // short read returns 0 and does not move.
    uint64_t little(int bytes) {
        if (!need(static_cast<size_t>(bytes))) return 0;
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(in_[pos_ + i]) << (8 * i);
        pos_ += static_cast<size_t>(bytes);
        return v;
    }
    // The result is a view into the input, so callers copy it before the packet goes away.
    std::span<const uint8_t> sequence(size_t limit) {
        size_t n = 0;
        count(n, limit);
        if (!need(n)) return {};
        const auto b = in_.subspan(pos_, n);
        pos_ += n;
        return b;
    }

    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The frame is built in its own buffer because its length has to be written before it. A failure
// therefore leaves out untouched, and a success appends, so several messages can share one packet.
template <class Variant>
bool encodeAny(const Variant& message, std::vector<uint8_t>& out) {
    std::vector<uint8_t> frame;
    WriteStream w{frame};
    w.u8(static_cast<uint8_t>(message.index() + 1));
    // The writing stream only reads the fields it is handed.
    std::visit([&](const auto& m) { const_cast<std::decay_t<decltype(m)>&>(m).serialize(w); }, message);
    if (!w.ok() || frame.size() > MAX_FRAME_BYTES) return false;
    WriteStream prefix{out};
    prefix.var(static_cast<uint32_t>(frame.size()));
    out.insert(out.end(), frame.begin(), frame.end());
    return true;
}

// Type n selects alternative n - 1, so 0 or a number past the last alternative leaves out empty.
// done() refuses leftover bytes as well as short frames.
template <class Variant>
std::optional<Variant> decodeAny(std::span<const uint8_t> frame) {
    ReadStream r{frame};
    uint8_t type = 0;
    r.u8(type);
    std::optional<Variant> out;
    [&]<size_t... I>(std::index_sequence<I...>) {
        ((type == I + 1 ? (out.emplace(std::in_place_index<I>), std::get<I>(*out).serialize(r), 0) : 0), ...);
    }(std::make_index_sequence<std::variant_size_v<Variant>>{});
    if (!out || !r.done()) return std::nullopt;
    return out;
}

}  // namespace

const char* toString(ShutdownReason reason) {
    switch (reason) {
        case ShutdownReason::Ok: return "ok";
        case ShutdownReason::GameFull: return "game full";
        case ShutdownReason::GameClosed: return "game closed";
        case ShutdownReason::GameNotFound: return "game not found";
        case ShutdownReason::CustomAuthenticationFailed: return "custom authentication failed";
        case ShutdownReason::DisconnectedByServer: return "disconnected by the server";
        case ShutdownReason::ConnectionTimeout: return "connection timeout";
        case ShutdownReason::OperationTimeout: return "operation timeout";
        case ShutdownReason::ServiceTimeout: return "service timeout";
        case ShutdownReason::Error: return "error";
    }
    // Reached when the value matches none of the cases.
    return "error";
}

std::optional<ShutdownReason> shutdownReasonFromWire(uint32_t value) {
    if (value < static_cast<uint32_t>(ShutdownReason::Ok) || value > static_cast<uint32_t>(ShutdownReason::Error))
        return std::nullopt;
    return static_cast<ShutdownReason>(value);
}

bool encodeClientMessage(const ClientMessage& message, std::vector<uint8_t>& out) { return encodeAny(message, out); }
bool encodeServerMessage(const ServerMessage& message, std::vector<uint8_t>& out) { return encodeAny(message, out); }

std::optional<ClientMessage> decodeClientMessage(std::span<const uint8_t> frame) {
    return decodeAny<ClientMessage>(frame);
}
std::optional<ServerMessage> decodeServerMessage(std::span<const uint8_t> frame) {
    return decodeAny<ServerMessage>(frame);
}

// The views point into packet and are appended to frames. An empty packet succeeds with no frames.
// On false, frames may already hold those found before the bad one.
bool splitFrames(std::span<const uint8_t> packet, std::vector<std::span<const uint8_t>>& frames) {
    if (packet.size() > MAX_PACKET_BYTES) return false;
    ReadStream r{packet};
    while (r.position() < packet.size()) {
        uint32_t len = 0;
        r.var(len);
        // A zero length is refused because a frame holds at least its type byte, which
        // forwardClientState() relies on.
        if (!r.ok() || len == 0 || len > MAX_FRAME_BYTES || !r.need(len)) return false;
        frames.push_back(packet.subspan(r.position(), len));
        r.skip(len);
    }
    return true;
}

// Relays a client's state without decoding it: only the type byte is replaced, so the length stays
// the same. The frame must not be empty, and its body must already have StateDelta's layout.
void forwardClientState(std::span<const uint8_t> frame, std::vector<uint8_t>& out) {
    WriteStream w{out};
    w.var(static_cast<uint32_t>(frame.size()));
    w.u8(SERVER_TYPE<StateDelta>);
    out.insert(out.end(), frame.begin() + 1, frame.end());
}

// All runs are checked before the first is written, so a refused delta leaves the block unchanged.
// Where runs overlap, the later one wins.
bool applyRuns(const std::vector<StateRun>& runs, std::vector<uint32_t>& block) {
    for (const auto& run : runs)
        if (run.start + run.values.size() > block.size()) return false;
    for (const auto& run : runs)
        std::copy(run.values.begin(), run.values.end(), block.begin() + run.start);
    return true;
}

// From {5,5,5,5} to {6,5,7,8} gives two runs: start 0 with {6}, and start 2 with {7,8}. Words
// beyond the shorter block are not compared.
std::vector<StateRun> diffBlocks(const std::vector<uint32_t>& from, const std::vector<uint32_t>& to) {
    // A new run costs two header bytes, less than resending one unchanged word, so gaps always split runs.
    std::vector<StateRun> runs;
    const size_t n = std::min({from.size(), to.size(), MAX_STATE_WORDS});
    size_t i = 0;
    while (i < n) {
        if (from[i] == to[i]) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < n && from[end] != to[end]) ++end;
        StateRun run;
        run.start = static_cast<uint8_t>(i);
        run.values.assign(to.begin() + static_cast<std::ptrdiff_t>(i), to.begin() + static_cast<std::ptrdiff_t>(end));
        runs.push_back(std::move(run));
        i = end;
    }
    return runs;
}

TickTimer TickTimer::fromNow(uint32_t nowTick, uint16_t tickRate, double seconds) {
    if (!(seconds >= 0)) seconds = 0;  // NaN and negatives mean "now"
    // Rounds up so the timer never ends early: 0.05 s at 30 ticks per second is 1.5, so 2 ticks,
    // and from tick 100 the target is 102.
    const double ticks = std::ceil(seconds * tickRate);
    const double target = static_cast<double>(nowTick) + ticks;
    TickTimer t;
    // Clamped because converting a double too large for uint32_t is undefined.
    t.targetTick = target >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(target);
    if (t.targetTick == 0) t.targetTick = 1;  // 0 means "not running"
    return t;
}

double TickTimer::remainingSeconds(uint32_t nowTick, uint16_t tickRate) const {
    // Passing the target must return here, as the unsigned subtraction below would wrap. With
    // target 102, tick 87 and rate 30, 0.5 s remain.
    if (!isRunning() || nowTick >= targetTick || tickRate == 0) return 0;
    return static_cast<double>(targetTick - nowTick) / tickRate;
}

}  // namespace vt::relay
