/*
 * Fields are appended to a byte vector the caller owns, integers low byte first and lengths in
 * groups of seven bits. The order in which a message's serialize() calls these methods is the wire
 * layout, since no field names are written. A failed require() clears ok_, which is never set
 * again, but later fields are still appended, so the caller has to look at ok() before using the
 * bytes.
 */
#pragma once
// The writing side of the relay protocol: appends the fields a message's serialize() lists; a broken limit or
// check marks the whole message refused.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "net/protocol.h"

namespace vt::relay {

class WriteStream {
public:
    // Ignored: every field is written as it is, which only tests want, to send what a hostile peer could.
    enum class Limits { Checked, Ignored };
    explicit WriteStream(std::vector<uint8_t>& out, Limits limits = Limits::Checked)
        : out_(out), checked_(limits == Limits::Checked) {}
    bool ok() const { return ok_; }
    void require(bool condition) {
        if (checked_ && !condition) ok_ = false;
    }

    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) { little(v, 2); }
    void u32(uint32_t v) { little(v, 4); }
    void u64(uint64_t v) { little(v, 8); }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    // Seven bits go into each byte, lowest group first, with the top bit set on every byte but the
    // last. 300 becomes AC 02; values below 128 take one byte and the largest take five.
    void var(uint32_t v) {
        while (v >= 0x80) {
            out_.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<uint8_t>(v));
    }
    void boolean(bool v) { u8(v ? 1 : 0); }
    template <class Enum>
    void enumeration(Enum v, Enum first, Enum last) {
        require(first <= v && v <= last);
        u8(static_cast<uint8_t>(v));
    }
    void count(size_t n, size_t limit) {
        require(n <= limit);
        var(static_cast<uint32_t>(n));
    }
    void str(const std::string& s, size_t limit) { sequence(s, limit); }
    void bytes(const std::vector<uint8_t>& b, size_t limit) { sequence(b, limit); }
    void words(const std::vector<uint32_t>& w) {
        count(w.size(), MAX_STATE_WORDS);
        for (uint32_t v : w) u32(v);
    }
    template <class T>
    void list(std::vector<T>& items, size_t limit) {
        count(items.size(), limit);
        for (auto& item : items) item.serialize(*this);
    }
    template <class Key, class Value, class Entry>
    void map(std::map<Key, Value>& entries, size_t limit, Entry&& entry) {
        count(entries.size(), limit);
        for (auto& [key, value] : entries) entry(key, value);
    }
    template <class... Kinds, class Fn>
    void oneOf(std::variant<Kinds...>& v, Fn&& fn) {
        // The byte is the position of the alternative in the variant, so reordering Kinds changes
        // the format.
        u8(static_cast<uint8_t>(v.index()));
        std::visit(fn, v);
    }

private:
    void little(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    template <class Bytes>
    void sequence(const Bytes& b, size_t limit) {
        // Unlike count(), an oversized sequence writes nothing, not even its length, so a huge
        // buffer is not copied into a refused message.
        if (checked_ && b.size() > limit) {
            ok_ = false;
            return;
        }
        var(static_cast<uint32_t>(b.size()));
        out_.insert(out_.end(), b.begin(), b.end());
    }

    std::vector<uint8_t>& out_;
    bool checked_;
    bool ok_ = true;
};

}  // namespace vt::relay
