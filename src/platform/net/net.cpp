// The parts of the runner every implementation shares: payload and state codecs, objects and
// behaviours, procedure delivery, the local tick clock and the frame phases.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/log.h"
#include "platform/net.h"

namespace vt {

namespace {

// Stands in for bytes that decodeUtf8 cannot read and for values that appendUtf8 cannot encode, so
// both directions produce well-formed text even from bad input.
constexpr uint32_t REPLACEMENT = 0xFFFD;

// Surrogates (D800 to DFFF) are refused because UTF-8 has no legal form for them; the upper bound
// is the last Unicode code point.
bool validCodePoint(uint32_t cp) { return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

// Decodes UTF-8; every invalid sequence becomes one U+FFFD. `strict` reports whether all was valid.
std::vector<uint32_t> decodeUtf8(const std::string& s, size_t maxPoints, bool* strict = nullptr) {
    // Stops at maxPoints code points, not bytes, so bytes beyond that limit are never looked at
    // and do not affect `strict`. A caller that wants the whole string checked passes s.size(),
    // which is enough because each point uses at least one byte.
    std::vector<uint32_t> out;
    bool valid = true;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && out.size() < maxPoints) {
        const auto b0 = static_cast<uint8_t>(s[i]);
        uint32_t cp = 0;
        size_t len = 0;
        // Smallest value that needs this sequence length. It catches overlong forms: C0 80 decodes
        // to 0, which is below 0x80, and is rejected.
        uint32_t min = 0;
        if (b0 < 0x80) {
            cp = b0;
            len = 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            len = 2;
            min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            len = 3;
            min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07;
            len = 4;
            min = 0x10000;
        } else {
            // A stray continuation byte or a lead byte from F8 up: it costs one replacement and
            // one byte of input.
            out.push_back(REPLACEMENT);
            valid = false;
            ++i;
            continue;
        }
        // Checked before the loop so that a sequence cut off by the end of the string is not read
        // past its end.
        bool ok = i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<uint8_t>(s[i + k]);
            if ((b & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits. E2 82 AC starts as 0x2, becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok || cp < min || !validCodePoint(cp)) {
            out.push_back(REPLACEMENT);
            valid = false;
            // Moves on by one byte, not by len, so a valid character right after a broken lead
            // byte is kept. A string ending in E2 82 therefore gives two replacements, one for E2
            // and one for the lone 82.
            ++i;  // resynchronise on the next byte
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    if (strict) *strict = valid;
    return out;
}

// Inverse of decodeUtf8 for one code point; picks the shortest form by range. 0xE9 becomes C3 A9:
// 0xC0 | 3, then 0x80 | 0x29.
void appendUtf8(std::string& out, uint32_t cp) {
    if (!validCodePoint(cp)) cp = REPLACEMENT;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// 32-bit FNV-1a over the four bytes of each point, lowest byte first. Taking the bytes by shifting
// rather than from memory gives the same hash on machines of either byte order. With count 0 it
// returns the starting value, not 0.
uint32_t fnv1a(const uint32_t* points, size_t count) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b) {
            h ^= (points[i] >> (8 * b)) & 0xFFu;
            h *= 16777619u;
        }
    return h;
}

// Copies the bit pattern instead of converting the number, so 1.0f becomes 0x3F800000. memcpy does
// this without breaking the aliasing rules.
uint32_t floatBits(float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}

float bitsFloat(uint32_t w) {
    float v;
    std::memcpy(&v, &w, 4);
    return v;
}

template <class F>
void guardedCall(const char* what, F&& fn) {
    // Keeps an exception from a user callback from leaving the loop that called it: it is logged
    // and the remaining behaviours still get their turn. There is no return value, so callers
    // cannot tell that fn failed.
    try {
        fn();
    } catch (const std::exception& e) {
        logError(std::string("network ") + what + " failed: " + e.what());
    } catch (...) {
        logError(std::string("network ") + what + " failed");
    }
}

const char* sourceName(RpcSource s) {
    switch (s) {
        case RpcSource::Any: return "any";
        case RpcSource::StateAuthority: return "state authority";
        case RpcSource::InputAuthority: return "input authority";
        case RpcSource::Master: return "master client";
    }
    return "?";
}

}  // namespace

// ---- texts --------------------------------------------------------------------------------------------

void encodeText16(const std::string& utf8, uint32_t* words) {
    // Word layout: the point count, then one code point per word, then the hash in the last word.
    // Longer text is cut to TEXT16_CHARS points.
    const auto points = decodeUtf8(utf8, TEXT16_CHARS);
    // Clears the words after the text, so equal texts give equal blocks whatever was there before;
    // sendChangedStates compares blocks word by word.
    std::fill(words, words + TEXT16_WORDS, 0u);
    words[0] = static_cast<uint32_t>(points.size());
    for (size_t i = 0; i < points.size(); ++i) words[1 + i] = points[i];
    words[TEXT16_WORDS - 1] = fnv1a(words + 1, points.size());
}

std::string decodeText16(const uint32_t* words) {
    // The count comes from the block and may be anything, so it is clamped before it sets how many
    // words are hashed and read.
    const size_t len = std::min<uint32_t>(words[0], TEXT16_CHARS);
    // A block whose hash does not match reads as empty text. That includes a block of all zeros,
    // since the hash of no points is not 0.
    if (fnv1a(words + 1, len) != words[TEXT16_WORDS - 1]) return {};
    std::string out;
    for (size_t i = 0; i < len; ++i) appendUtf8(out, words[1 + i]);
    return out;
}

// Gives the text that encodeText16 followed by decodeText16 would give back: cut at a whole code
// point, with invalid bytes already replaced. It lets a caller know beforehand what will survive.
std::string truncateText16(const std::string& utf8) {
    std::string out;
    for (uint32_t cp : decodeUtf8(utf8, TEXT16_CHARS)) appendUtf8(out, cp);
    return out;
}

// ---- state codecs -------------------------------------------------------------------------------------

void NetCodec<float>::encode(const float& v, uint32_t* w) { w[0] = floatBits(v); }
float NetCodec<float>::decode(const uint32_t* w) { return bitsFloat(w[0]); }
void NetCodec<Vector3>::encode(const Vector3& v, uint32_t* w) {
    for (int i = 0; i < 3; ++i) w[i] = floatBits(v[i]);
}
Vector3 NetCodec<Vector3>::decode(const uint32_t* w) { return {bitsFloat(w[0]), bitsFloat(w[1]), bitsFloat(w[2])}; }
void NetCodec<Color>::encode(const Color& v, uint32_t* w) {
    for (int i = 0; i < 4; ++i) w[i] = floatBits(v[i]);
}
Color NetCodec<Color>::decode(const uint32_t* w) {
    return {bitsFloat(w[0]), bitsFloat(w[1]), bitsFloat(w[2]), bitsFloat(w[3])};
}
void NetCodec<Quaternion>::encode(const Quaternion& q, uint32_t* w) {
    // The scalar part w goes first, and decode relies on that order when it fills the Quaternion.
    w[0] = floatBits(q.w);
    w[1] = floatBits(q.x);
    w[2] = floatBits(q.y);
    w[3] = floatBits(q.z);
}
Quaternion NetCodec<Quaternion>::decode(const uint32_t* w) {
    return Quaternion{bitsFloat(w[0]), bitsFloat(w[1]), bitsFloat(w[2]), bitsFloat(w[3])};
}

// ---- payloads -----------------------------------------------------------------------------------------

void RpcWriter::u32(uint32_t v) {
    // Lowest byte first whatever the host's byte order, matching RpcReader::u32: 0x01020304 is
    // written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void RpcWriter::f32(float v) { u32(floatBits(v)); }

void RpcWriter::vec3s(const std::vector<Vector3>& points) {
    u32(static_cast<uint32_t>(points.size()));
    for (const auto& p : points) vec3(p);
}

// Byte length, raw bytes, then zeros up to a multiple of four in the whole buffer. RpcReader::text
// works out the padding from the length alone, so the two agree as long as the text starts at a
// multiple of four; anything added to the writer must keep that alignment.
void RpcWriter::text(const std::string& utf8) {
    u32(static_cast<uint32_t>(utf8.size()));
    bytes_.insert(bytes_.end(), utf8.begin(), utf8.end());
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
}

bool RpcReader::u32(uint32_t& v) {
    // pos_ never passes the end of bytes_, so the subtraction cannot wrap. The other readers come
    // through here, so once ok_ is false they refuse too, and a handler may chain reads and test
    // the last result.
    if (!ok_ || bytes_.size() - pos_ < 4) return fail();
    uint32_t r = 0;
    for (int i = 0; i < 4; ++i) r |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += 4;
    v = r;
    return true;
}

bool RpcReader::i32(int32_t& v) {
    // The result goes through a local, so v keeps its old value when the read fails. The other
    // readers keep the same rule.
    uint32_t r;
    if (!u32(r)) return false;
    v = static_cast<int32_t>(r);
    return true;
}

bool RpcReader::f32(float& v) {
    const size_t at = pos_;
    uint32_t r;
    if (!u32(r)) return false;
    const float f = bitsFloat(r);
    // NaN and infinity are refused here, so handlers receive finite numbers without checking for
    // themselves. The position goes back to the start of the value.
    if (!std::isfinite(f)) {
        pos_ = at;
        return fail();
    }
    v = f;
    return true;
}

bool RpcReader::vec3(Vector3& v) {
    const size_t at = pos_;
    Vector3 r;
    // If y or z fails, x has already been consumed, so the position is put back to the start of
    // the vector and v stays untouched.
    if (!f32(r.x) || !f32(r.y) || !f32(r.z)) {
        pos_ = at;
        return false;
    }
    v = r;
    return true;
}

bool RpcReader::vec3s(std::vector<Vector3>& points, size_t maxCount) {
    const size_t at = pos_;
    uint32_t count;
    if (!u32(count)) return false;
    // Tested before the vector is allocated, so a huge count in a short payload cannot trigger a
    // huge allocation. Dividing the remaining bytes avoids overflow in count * 12: with 40 bytes
    // left, 40 / 12 is 3, so a count of 4 is refused.
    if (count > maxCount || (bytes_.size() - pos_) / 12 < count) {
        pos_ = at;
        return fail();
    }
    std::vector<Vector3> r(count);
    for (auto& p : r)
        if (!vec3(p)) {
            pos_ = at;
            return false;
        }
    points = std::move(r);
    return true;
}

bool RpcReader::text(std::string& utf8, size_t maxBytes) {
    const size_t at = pos_;
    uint32_t len;
    if (!u32(len)) return false;
    // Rounds up to a multiple of four: 5 becomes 8, 8 stays 8. The cast comes before the addition
    // so that, where size_t is 64 bits, a length near the 32-bit maximum does not wrap to a small
    // number.
    const size_t padded = (static_cast<size_t>(len) + 3) / 4 * 4;
    if (len > maxBytes || bytes_.size() - pos_ < padded) {
        pos_ = at;
        return fail();
    }
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), len);
    bool strict = true;
    // Decoded just to learn whether it is valid; the points are thrown away. Bad UTF-8 fails the
    // read instead of being repaired, unlike encodeText16, which substitutes replacements.
    decodeUtf8(s, s.size(), &strict);
    if (!strict) {
        pos_ = at;
        return fail();
    }
    pos_ += padded;
    utf8 = std::move(s);
    return true;
}

// ---- objects ------------------------------------------------------------------------------------------

NetworkRunner* NetworkObject::runner() const { return runner_.lock().get(); }

// True from the moment finishSpawn sets ready_ until the object is despawned or destroyed, and
// then just while the runner runs.
bool NetworkObject::isValid() const {
    if (id_ == 0 || !ready_) return false;
    const auto r = runner_.lock();
    return r && r->isRunning();
}

bool NetworkObject::hasStateAuthority() const {
    const auto r = runner_.lock();
    // The NO_PLAYER test matters when the local player has no number yet: without it an unowned
    // object would compare equal and count as ours.
    return r && id_ != 0 && stateAuthority_ != NO_PLAYER && stateAuthority_ == r->localPlayer();
}

bool NetworkObject::hasInputAuthority() const {
    const auto r = runner_.lock();
    return r && id_ != 0 && inputAuthority_ != NO_PLAYER && inputAuthority_ == r->localPlayer();
}

// Does nothing when the object is not live or is already ours; otherwise the runner decides what
// becomes of the request.
void NetworkObject::requestStateAuthority() {
    if (!isValid() || hasStateAuthority()) return;
    if (auto r = runner_.lock()) r->requestStateAuthority(*this);
}

int NetworkObject::stateWords() const {
    int n = 0;
    // Adds up the allocated blocks, not the tracked fields, so the sum is meaningful once
    // finishSpawn has sized them. applyObjectState checks incoming word counts against it.
    for (const auto* b : behaviours_) n += static_cast<int>(b->block_.size());
    return n;
}

void NetworkObject::onDestroy() {
    // despawnLocal sets the id to 0 before it asks the engine to destroy the object, so a normal
    // despawn ends here and `despawned` is not called a second time. An object destroyed directly
    // still has its id and is reported to the runner.
    if (id_ == 0) return;
    if (auto r = runner_.lock())
        r->forgetDestroyed(*this);
    else
        id_ = 0;
}

// ---- behaviours ---------------------------------------------------------------------------------------

NetworkObject* NetworkBehaviour::object() const {
    // finishSpawn sets object_; before that the owner is looked up through the hierarchy on each
    // call. The authority checks below use object_ alone, so they are false until then.
    if (object_) return object_;
    return gameObject().getComponentInParent<NetworkObject>();
}

NetworkRunner* NetworkBehaviour::runner() const {
    const NetworkObject* o = object();
    return o ? o->runner() : nullptr;
}

bool NetworkBehaviour::blockLive() const { return object_ && object_->ready_ && object_->id_ != 0; }
bool NetworkBehaviour::isSpawned() const { return blockLive(); }
bool NetworkBehaviour::hasStateAuthority() const { return object_ && object_->hasStateAuthority(); }
bool NetworkBehaviour::hasInputAuthority() const { return object_ && object_->hasInputAuthority(); }

int NetworkBehaviour::stateWords() const {
    // Fields lie one after another, so the end of the last one is the size of the block.
    return tracked_.empty() ? 0 : tracked_.back().offset + tracked_.back().words;
}

void NetworkBehaviour::copyBackingToState() {
    // `true` copies from the behaviour's own fields into the block. finishSpawn does this when a
    // spawn brings no state, so values set before the spawn become the first state.
    for (auto& t : tracked_) t.copy(true);
}

void NetworkBehaviour::copyStateToBacking() {
    // The other direction, used when the object goes away, so the last networked values stay
    // readable in the fields.
    for (auto& t : tracked_) t.copy(false);
}

uint32_t NetworkBehaviour::word(int index) const {
    // An index outside the block reads as 0, and setWord ignores such writes. Before finishSpawn
    // sizes it the block is empty, so this applies to any index.
    if (index < 0 || static_cast<size_t>(index) >= block_.size()) return 0;
    return block_[index];
}

void NetworkBehaviour::setWord(int index, uint32_t value) {
    if (index < 0 || static_cast<size_t>(index) >= block_.size()) return;
    block_[index] = value;
}

bool NetworkBehaviour::receiveBlock(const std::vector<uint32_t>& words) {
    // The size must match exactly, since the words carry no field names or offsets. On a mismatch
    // the current block stays as it was.
    if (words.size() != block_.size()) {
        logError("state block of " + std::to_string(words.size()) + " words for a behaviour of " +
                 std::to_string(block_.size()) + " on \"" + name() + "\" refused");
        return false;
    }
    // Kept so that a single bad float can fall back to its old value without the rest of the block
    // being refused.
    const std::vector<uint32_t> previous = block_;
    block_ = words;
    for (const auto& t : tracked_) {
        for (int i = t.offset; i < t.offset + t.words && static_cast<size_t>(i) < block_.size(); ++i) {
            if (i < 0) continue;
            // A NaN or infinite word keeps the previous number, while a bool of 7 becomes 1. One
            // form for true also keeps block comparisons from seeing a difference where there is
            // none.
            if (t.kind == NetWordKind::Float && !std::isfinite(bitsFloat(block_[i])))
                block_[i] = previous[i];
            else if (t.kind == NetWordKind::Bool)
                block_[i] = block_[i] != 0 ? 1u : 0u;
        }
    }
    return true;
}

int NetworkBehaviour::track(int words, NetWordKind kind, std::function<void(bool toState)> copy) {
    // Each field starts where the previous one ends: one of 3 words and then one of 1 get offsets
    // 0 and 3, and the block is 4 words. Both ends must therefore track the same fields in the
    // same order, and before finishSpawn sizes the block.
    const int offset = tracked_.empty() ? 0 : tracked_.back().offset + tracked_.back().words;
    tracked_.push_back(Tracked{offset, words, kind, std::move(copy)});
    return offset;
}

std::optional<std::pair<RpcTarget, RpcSource>> NetworkBehaviour::rpcDeclaration(int index) const {
    const auto it = rpcs_.find(index);
    if (it == rpcs_.end()) return std::nullopt;
    return std::make_pair(it->second.target, it->second.source);
}

std::vector<int> NetworkBehaviour::declaredRpcs() const {
    std::vector<int> out;
    for (const auto& [index, decl] : rpcs_) out.push_back(index);
    return out;
}

// The first declaration of an index stays; a second is logged and ignored, so a handler cannot be
// replaced by declaring it again.
void NetworkBehaviour::declareRpc(int index, RpcTarget target, RpcSource source, RpcHandler handler) {
    if (index < 0 || index > RPC_MAX_INDEX) {
        logError("procedure index " + std::to_string(index) + " out of range 0.." + std::to_string(RPC_MAX_INDEX));
        return;
    }
    if (rpcs_.count(index)) {
        logError("procedure " + std::to_string(index) + " declared twice");
        return;
    }
    rpcs_[index] = RpcDecl{target, source, std::move(handler)};
}

// Checks what can be told locally, then passes the call to sendRpc. False means the call was not
// accepted; true does not promise that a handler ran elsewhere.
bool NetworkBehaviour::rpc(int index, const RpcWriter& payload) {
    const auto it = rpcs_.find(index);
    if (it == rpcs_.end()) {
        logError("procedure " + std::to_string(index) + " is not declared on \"" + name() + "\"");
        return false;
    }
    // The limit applies to the framed size, not the bare payload, so a payload just under
    // RPC_MAX_BYTES can still be refused.
    if (payload.framedSize() > RPC_MAX_BYTES) {
        logError("procedure " + std::to_string(index) + " on \"" + name() + "\" refused: the call takes " +
                 std::to_string(payload.framedSize()) + " bytes, " +
                 std::to_string(payload.framedSize() - RPC_MAX_BYTES) + " over the limit of " +
                 std::to_string(RPC_MAX_BYTES));
        return false;
    }
    NetworkRunner* r = runner();
    if (!isSpawned() || !r) {
        logWarning("procedure " + std::to_string(index) + " on \"" + name() + "\" called before spawn");
        return false;
    }
    if (index_ >= MAX_NETWORK_BEHAVIOURS) {
        logError("procedure on behaviour " + std::to_string(index_) + " of \"" + name() + "\": too many behaviours");
        return false;
    }
    return r->sendRpc(*this, index, it->second.target, payload.bytes());
}

// ---- tick timers --------------------------------------------------------------------------------------

TickTimer TickTimer::createFromSeconds(const NetworkRunner& runner, float seconds) {
    // A negative, NaN or infinite duration counts as zero, which gives a timer that expires on the
    // current tick.
    if (!std::isfinite(seconds) || seconds < 0.0f) seconds = 0.0f;
    // Rounds up so a timer does not run short; the small subtraction keeps float noise from adding
    // a tick. 0.1f at 30 ticks per second is slightly over 3, and plain ceil would give 4 instead
    // of 3.
    const double ticks = std::ceil(static_cast<double>(seconds) * runner.tickRate() - 1e-4);
    // Clamped as a double first, because converting an out-of-range double to int32_t is
    // undefined.
    return TickTimer{runner.tick() + static_cast<int32_t>(std::max(0.0, std::min(ticks, 1e9)))};
}

// The target tick itself counts as expired.
bool TickTimer::expired(const NetworkRunner& runner) const { return isRunning() && runner.tick() >= targetTick; }

float TickTimer::remainingSeconds(const NetworkRunner& runner) const {
    if (!isRunning()) return 0.0f;
    const int32_t left = targetTick - runner.tick();
    return left <= 0 ? 0.0f : static_cast<float>(left) / runner.tickRate();
}

// ---- the runner ---------------------------------------------------------------------------------------

struct NetworkRunner::HookState {
    // Shared between the runner and its frame hooks. The hooks hold this state and not the runner,
    // so they can still run after the runner is gone and find self null.
    NetworkRunner* self = nullptr;
    std::vector<int> ids;
};

NetworkRunner::NetworkRunner() : hooks_(std::make_shared<HookState>()) {
    hooks_->self = this;
    const auto add = [this](FramePhase phase, void (NetworkRunner::*step)()) {
        const std::shared_ptr<HookState> st = hooks_;
        hooks_->ids.push_back(engine().addFrameHook(phase, [st, step] {
            if (!st->self) {
                // The runner is gone: its hooks take themselves out.
                for (int id : st->ids) engine().removeFrameHook(id);
                // All four hooks share this list; clearing it keeps another one from removing the
                // same ids again.
                st->ids.clear();
                return;
            }
            // A step can run callbacks that drop the last outside reference to the runner. This
            // holds it until the step has returned.
            const auto keepAlive = st->self->weak_from_this().lock();
            (st->self->*step)();
        }));
    };
    add(FramePhase::NetworkReceive, &NetworkRunner::frameReceive);
    add(FramePhase::NetworkTick, &NetworkRunner::frameTick);
    add(FramePhase::NetworkRender, &NetworkRunner::frameRender);
    add(FramePhase::NetworkSend, &NetworkRunner::frameSend);
}

// The engine may be gone already when the last runner goes (at exit), so the hooks are not touched here.
NetworkRunner::~NetworkRunner() { hooks_->self = nullptr; }

NetworkObject* NetworkRunner::findObject(uint32_t networkId) const {
    const auto it = objects_.find(networkId);
    // Null for an unknown id and also for an object that is gone but still has an entry.
    return it == objects_.end() ? nullptr : it->second.get();
}

std::vector<NetworkObject*> NetworkRunner::spawnedObjects() const {
    std::vector<NetworkObject*> out;
    for (const auto& [id, ref] : objects_)
        if (NetworkObject* o = ref.get()) out.push_back(o);
    return out;
}

namespace {

// The behaviours of every object, held by reference: a callback may spawn, despawn or destroy objects
// while the loop runs, so it walks this copy and skips what went away.
std::vector<Ref<NetworkBehaviour>> behaviourSnapshot(const std::map<uint32_t, Ref<NetworkObject>>& objects,
                                                     std::vector<Ref<NetworkBehaviour>>& scratch) {
    scratch.clear();
    for (const auto& [id, ref] : objects)
        if (const NetworkObject* o = ref.get())
            for (NetworkBehaviour* b : o->behaviours()) scratch.emplace_back(b);
    // Moving the list out matters when a callback steps ticks itself: the nested snapshot clears
    // scratch_, and the outer loop must not be walking that same vector.
    auto list = std::move(scratch);
    scratch.clear();
    return list;
}

}  // namespace

void NetworkRunner::frameTick() {}

void NetworkRunner::frameRender() {
    if (!isRunning()) return;
    for (const auto& ref : behaviourSnapshot(objects_, scratch_)) {
        NetworkBehaviour* b = ref.get();
        // Tested again for each entry, since an earlier callback in this loop may have destroyed,
        // despawned or disabled this one.
        if (b && b->isSpawned() && b->isActiveAndEnabled()) guardedCall("render", [b] { b->render(); });
    }
}

void NetworkRunner::frameSend() {
    if (isRunning() && isConnected()) sendChangedStates();
}

// Sends a behaviour's block when it differs from the one last sent. finishSpawn leaves sentBlock_
// empty, so a new object's non-empty block goes out on the first pass. A value that changes and
// changes back between two passes sends nothing.
void NetworkRunner::sendChangedStates() {
    for (const auto& [id, ref] : objects_) {
        NetworkObject* o = ref.get();
        if (!o || !o->ready_ || !o->hasStateAuthority()) continue;
        for (NetworkBehaviour* b : o->behaviours_) {
            if (b->block_ == b->sentBlock_) continue;
            b->sentBlock_ = b->block_;
            sendState(*b);
        }
    }
}

void NetworkRunner::runTickCallbacks() {
    for (const auto& ref : behaviourSnapshot(objects_, scratch_)) {
        NetworkBehaviour* b = ref.get();
        if (b && b->isSpawned() && b->isActiveAndEnabled())
            guardedCall("fixedUpdateNetwork", [b] { b->fixedUpdateNetwork(); });
        // A callback may shut the runner down; the remaining behaviours then get no tick.
        if (!isRunning()) break;
    }
}

void NetworkRunner::advanceLocalClock(float seconds) {
    // Ignores zero, negative and non-finite steps, since one NaN added here would spoil the clock
    // for good.
    if (std::isfinite(seconds) && seconds > 0.0f) localClock_ += seconds;
    // The small addition makes a clock that sums to just under a whole tick, such as 2.9999999,
    // count as tick 3.
    const auto target = static_cast<int32_t>(std::floor(localClock_ * tickRate() + 1e-6));
    catchUpTicks(localTick_, target, &NetworkRunner::isRunning);
}

void NetworkRunner::catchUpTicks(int32_t& tick, int32_t target, bool (NetworkRunner::*live)() const) {
    int steps = 0;
    while (tick < target && (this->*live)()) {
        // Runs at most 8 ticks per call, then jumps to the target. From tick 10 to target 30,
        // callbacks run for 11 to 18 and the rest are skipped. Without the cap, a long stall would
        // cause a burst of ticks that could itself stall the next frame.
        if (steps == 8) {
            tick = target;
            break;
        }
        // Raised before the callbacks, so they run with the counter already on the tick being
        // simulated.
        ++tick;
        ++steps;
        runTickCallbacks();
    }
}

void NetworkRunner::stepLocalTicks(int n) {
    for (int i = 0; i < n && isRunning(); ++i) {
        ++localTick_;
        // Derives the clock from the tick, so a later advanceLocalClock neither repeats nor skips
        // ticks: tick 90 at 60 per second sets it to 1.5 seconds.
        localClock_ = static_cast<double>(localTick_) / tickRate();
        runTickCallbacks();
    }
}

// Both go together; a clock left at its old value would make the next advance catch up on ticks
// that belong to the earlier run.
void NetworkRunner::resetLocalClock() {
    localClock_ = 0.0;
    localTick_ = 0;
}

bool NetworkRunner::sendRpc(NetworkBehaviour& behaviour, int index, RpcTarget target,
                            const std::vector<uint8_t>& payload) {
    NetworkObject* obj = behaviour.object_;
    const auto decl = behaviour.rpcDeclaration(index);
    if (!obj || !decl || !isRunning()) return false;
    // A caller that breaks the source rule would be refused by everyone else; it does not run here either.
    const RpcSource rule = decl->second;
    const bool mayCall = rule == RpcSource::Any || (rule == RpcSource::StateAuthority && obj->hasStateAuthority()) ||
                         (rule == RpcSource::InputAuthority && obj->hasInputAuthority()) ||
                         (rule == RpcSource::Master && isMasterClient());
    if (!mayCall) {
        logWarning("procedure " + std::to_string(index) + " on \"" + behaviour.name() + "\" refused: only the " +
                   sourceName(rule) + " may call it");
        return false;
    }
    const RpcInfo local{localPlayer(), true};
    // A call for the state authority runs in one place: here if we hold it, otherwise it is
    // transmitted. True after transmitRpc means it was handed over, not that it arrived.
    if (target == RpcTarget::StateAuthority) {
        if (obj->hasStateAuthority()) return deliverRpc(behaviour, index, local, payload);
        if (!isConnected()) return false;  // nobody to take it
        transmitRpc(behaviour, index, target, payload);
        return true;
    }
    // Transmitted before it runs here, because the local handler may despawn the object or make
    // further calls, and those must not go out ahead of this one. Offline, the local run is all
    // that happens, and its result does not change the return value.
    if (isConnected()) transmitRpc(behaviour, index, target, payload);
    deliverRpc(behaviour, index, local, payload);
    return true;
}

// Runs the handler on this machine. The source rule is tested here against info.source,
// independently of the test in sendRpc, so a call from another player must pass it as well.
bool NetworkRunner::deliverRpc(NetworkBehaviour& behaviour, int index, const RpcInfo& info,
                               const std::vector<uint8_t>& payload) {
    NetworkObject* obj = behaviour.object_;
    const auto it = behaviour.rpcs_.find(index);
    if (!obj || !behaviour.isSpawned() || it == behaviour.rpcs_.end()) {
        logWarning("procedure " + std::to_string(index) + " for an unknown or unspawned behaviour dropped");
        return false;
    }
    const auto& decl = it->second;
    bool allowed = false;
    switch (decl.source) {
        // A call without a player number is accepted just when it was made locally, for example
        // before a number has been assigned. The stricter rules below refuse it even then.
        case RpcSource::Any: allowed = info.source != NO_PLAYER || info.isLocal; break;
        case RpcSource::StateAuthority: allowed = info.source != NO_PLAYER && info.source == obj->stateAuthority(); break;
        case RpcSource::InputAuthority: allowed = info.source != NO_PLAYER && info.source == obj->inputAuthority(); break;
        case RpcSource::Master: allowed = info.source != NO_PLAYER && info.source == masterPlayer(); break;
    }
    if (!allowed) {
        logWarning("procedure " + std::to_string(index) + " on \"" + behaviour.name() + "\" from player " +
                   std::to_string(info.source) + " refused: only the " + sourceName(decl.source) + " may call it");
        return false;
    }
    // Covers a call that was addressed to the state authority but reached a machine that does not
    // hold it, as can happen when authority moves while the call is under way.
    if (!info.isLocal && decl.target == RpcTarget::StateAuthority && !obj->hasStateAuthority()) {
        logWarning("procedure " + std::to_string(index) + " on \"" + behaviour.name() +
                   "\" for the state authority arrived here without it; dropped");
        return false;
    }
    const auto handler = decl.handler;  // the handler may redeclare or destroy
    RpcReader reader(payload);
    if (handler) guardedCall("procedure", [&] { handler(info, reader); });
    // Means the call was accepted; it is true even when the handler is empty or threw.
    return true;
}

NetworkObject* NetworkRunner::instantiateNetworkTemplate(const std::string& templatePath, const Vector3& position,
                                                         const Quaternion& rotation) {
    if (!Resources::hasTemplate(templatePath)) {
        logError("no network template \"" + templatePath + "\"");
        return nullptr;
    }
    GameObject* go = engine().instantiate(templatePath, position, rotation);
    if (!go) return nullptr;
    auto* no = go->getComponent<NetworkObject>();
    if (!no) {
        logError("template \"" + templatePath + "\" has no NetworkObject");
        // Removes the new instance again, so a template without a NetworkObject leaves nothing
        // behind in the scene.
        engine().destroyImmediate(go);
        return nullptr;
    }
    return no;
}

// First half of a spawn: sets the identity and registers the object at once, so findObject sees
// it. ready_ stays false, which keeps it out of ticks, rendering and sending until finishSpawn. A
// null `words` means the state is taken from the behaviours' own fields.
void NetworkRunner::attachSpawned(NetworkObject& object, uint32_t id, PlayerRef stateAuthority,
                                  const std::string& templatePath, const SpawnOptions& options,
                                  const std::vector<uint32_t>* words) {
    object.id_ = id;
    object.stateAuthority_ = stateAuthority;
    object.inputAuthority_ = options.inputAuthority;
    object.templatePath_ = templatePath;
    object.runner_ = weak_from_this();
    object.options_ = options;
    object.ready_ = false;
    objects_[id] = Ref<NetworkObject>(&object);
    std::optional<std::vector<uint32_t>> initial;
    // Copied because the callback may run after the caller's vector is gone.
    if (words) initial = *words;
    const Ref<NetworkObject> ref(&object);
    const std::shared_ptr<HookState> st = hooks_;
    engine().whenBuilt([st, ref, id, initial] {
        if (st->self) st->self->finishSpawn(ref, id, initial);
    });
}

void NetworkRunner::finishSpawn(const Ref<NetworkObject>& ref, uint32_t id,
                                const std::optional<std::vector<uint32_t>>& initial) {
    {
        NetworkObject* o = ref.get();
        // The object may have been destroyed or despawned, or given another id, since
        // attachSpawned queued this; then the spawn ends here.
        if (!o || o->id_ != id) return;
        o->behaviours_.clear();
        // A behaviour below a nested NetworkObject belongs to that one and is left out. The order
        // of this list gives each behaviour its index_ and its slice of the object's words, so it
        // must be the same on every machine.
        for (NetworkBehaviour* b : o->gameObject().getComponentsInChildren<NetworkBehaviour>(true))
            if (b->gameObject().getComponentInParent<NetworkObject>() == o) o->behaviours_.push_back(b);
        for (size_t i = 0; i < o->behaviours_.size(); ++i) {
            NetworkBehaviour* b = o->behaviours_[i];
            b->object_ = o;
            b->index_ = static_cast<int>(i);
            // Sized once from the tracked fields, and zeroed so that a refused initial state
            // leaves defined values.
            b->block_.assign(static_cast<size_t>(std::max(0, b->stateWords())), 0u);
            b->sentBlock_.clear();
        }
        // Set before any state is filled in or callback made, because isSpawned depends on it and
        // the loop that calls `spawned` skips behaviours for which it is false.
        o->ready_ = true;
        if (initial) {
            if (!applyObjectState(*o, *initial))
                logError("spawn of \"" + o->templatePath_ + "\" with " + std::to_string(initial->size()) +
                         " words for a block of " + std::to_string(o->stateWords()) + "; state left empty");
        } else {
            for (NetworkBehaviour* b : o->behaviours_) guardedCall("copyBackingToState", [b] { b->copyBackingToState(); });
        }
        // `spawned` may destroy or despawn objects, so the loop walks references and checks each
        // one again.
        std::vector<Ref<NetworkBehaviour>> list(o->behaviours_.begin(), o->behaviours_.end());
        for (const auto& r : list)
            if (NetworkBehaviour* b = r.get(); b && b->isSpawned()) guardedCall("spawned", [b] { b->spawned(); });
        // The object is looked up once more, because a `spawned` callback may have removed it;
        // objectReady is then not called.
        if (NetworkObject* again = ref.get(); again && again->id_ == id) objectReady(*again);
    }
}

// With sentBlock_ made equal to block_, sendChangedStates stays quiet until a value changes, so
// taking over does not send the whole state again.
void NetworkRunner::setAuthority(NetworkObject& object, PlayerRef stateAuthority) {
    object.stateAuthority_ = stateAuthority;
    // A new authority sends from what it holds now on.
    for (NetworkBehaviour* b : object.behaviours_) b->sentBlock_ = b->block_;
}

// Moves the object to another id in both places that hold it, the map and the object. An entry
// already stored under newId is replaced.
void NetworkRunner::rekeyObject(NetworkObject& object, uint32_t newId) {
    if (object.id_ == newId) return;
    objects_.erase(object.id_);
    object.id_ = newId;
    objects_[newId] = Ref<NetworkObject>(&object);
}

bool NetworkRunner::applyObjectState(NetworkObject& object, const std::vector<uint32_t>& words) {
    // The totals match, so the slices below stay inside `words`. With blocks of 4 and 2 words, the
    // first behaviour gets words 0 to 3 and the second 4 and 5. On a mismatch no block is touched.
    if (words.size() != static_cast<size_t>(object.stateWords())) return false;
    size_t at = 0;
    for (NetworkBehaviour* b : object.behaviours_) {
        const size_t n = b->block_.size();
        b->receiveBlock(std::vector<uint32_t>(words.begin() + static_cast<std::ptrdiff_t>(at),
                                              words.begin() + static_cast<std::ptrdiff_t>(at + n)));
        at += n;
    }
    return true;
}

void NetworkRunner::despawnLocal(NetworkObject& object) {
    if (object.id_ == 0) return;
    const uint32_t id = object.id_;
    // Read before the callbacks and before the id is cleared, since hasStateAuthority is false
    // once the id is 0.
    const bool had = object.hasStateAuthority();
    const Ref<NetworkObject> ref(&object);
    if (object.ready_) {
        std::vector<Ref<NetworkBehaviour>> list(object.behaviours_.begin(), object.behaviours_.end());
        for (const auto& r : list)
            if (NetworkBehaviour* b = r.get()) guardedCall("despawned", [&] { b->despawned(*this, had); });
        // Runs after all the `despawned` calls, so values they change in the state are copied into
        // the fields too, and while the object still has its id and ready_.
        for (const auto& r : list)
            if (NetworkBehaviour* b = r.get()) guardedCall("copyStateToBacking", [b] { b->copyStateToBacking(); });
    }
    objects_.erase(id);
    // The callbacks may already have destroyed the object, so it is looked up again.
    if (NetworkObject* o = ref.get()) {
        o->ready_ = false;
        // Cleared before destroy, so that onDestroy finds id 0 and does not repeat the despawn.
        o->id_ = 0;
        engine().destroy(&o->gameObject());
    }
}

void NetworkRunner::despawnAll() {
    // A copy, because despawnLocal erases from objects_ and its callbacks may change the map
    // during the loop. The final clear drops entries whose object was already gone.
    const auto all = objects_;
    for (const auto& [id, ref] : all)
        if (NetworkObject* o = ref.get()) despawnLocal(*o);
    objects_.clear();
}

// Counterpart of despawnLocal for an object the engine is already destroying: the same callbacks
// in the same order, but no destroy call.
void NetworkRunner::forgetDestroyed(NetworkObject& object) {
    const uint32_t id = object.id_;
    const bool had = object.hasStateAuthority();
    if (object.ready_) {
        for (NetworkBehaviour* b : object.behaviours_) guardedCall("despawned", [&] { b->despawned(*this, had); });
        for (NetworkBehaviour* b : object.behaviours_) guardedCall("copyStateToBacking", [b] { b->copyStateToBacking(); });
    }
    // Called while the object still has its id and map entry, so the hook can tell which object
    // went away.
    guardedCall("objectDestroyed", [&] { objectDestroyed(object); });
    objects_.erase(id);
    object.ready_ = false;
    object.id_ = 0;
}

}  // namespace vt
