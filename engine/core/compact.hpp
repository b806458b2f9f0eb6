#pragma once
// The compact binary form: records are their fields in declaration order with no
// names, tags or padding. Unsigned integers are LEB128-style varints (shortest on
// write; longer forms accepted on read within 5 bytes for 32-bit values, 10 bytes
// for 64-bit values, counts and lengths), signed integers are zigzag-mapped first,
// f32 is 4 bytes little-endian, bool is one byte 0 or 1, text is its byte length
// then its UTF-8 bytes, a list is its element count then its elements.
//
// Usage:
//   compact::Writer w;                       // or Writer w(existing_vector)
//   w.u32(300); w.text("hi"); w.boolean(true);
//   std::vector<std::uint8_t> bytes = std::move(w).take();
//
//   compact::Reader r(bytes);
//   ENGINE_TRY_ASSIGN(auto n, r.u32());
//   ENGINE_TRY_ASSIGN(auto count, r.count(1));   // refuses counts the rest cannot hold
//   std::vector<Foo> items;
//   items.reserve(compact::reserve_limit<Foo>(count));
//
// A fault is an EngineError with code INVALID_ARGUMENT whose message is the bare
// fault description (fault_text). Callers usually append it after a colon:
//   "a full world snapshot is not valid compact binary: " + err.message()

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"

namespace engine_core::compact {

/// The short name by which messages call this form.
inline constexpr std::string_view kShortName = "compact binary";

enum class Fault : std::uint8_t {
    UnexpectedEnd,   // the input ends inside a value
    VarintTooLong,   // a varint does not end within its limit, or its last byte is too large
    InvalidBool,     // a bool byte other than 0 or 1
    InvalidUtf8,     // a text that is not UTF-8
};

/// The fault's description, word for word:
/// "Hit the end of buffer, expected more data",
/// "Found a varint that didn't terminate. Is the usize too big for this platform?",
/// "Found a bool that wasn't 0 or 1", "Tried to parse invalid utf-8".
std::string_view fault_text(Fault fault);

/// EngineError(INVALID_ARGUMENT, fault_text(fault)).
EngineError fault_error(Fault fault);

/// The most elements a decoder reserves room for at once: as many as fit in 1 MiB.
inline constexpr std::size_t kMaxReserveBytes = 1u << 20;

/// How many elements of T to reserve for a count already checked by Reader::count:
/// at most as many as fit in 1 MiB; the list grows past that as elements decode.
template <typename T>
constexpr std::size_t reserve_limit(std::uint64_t count) {
    constexpr std::size_t cap = kMaxReserveBytes / (sizeof(T) == 0 ? 1 : sizeof(T));
    return count < cap ? static_cast<std::size_t>(count) : cap;
}

/// Appends the compact form of values to a byte list. Writing never fails.
class Writer {
public:
    Writer() = default;
    /// Continues an existing byte list.
    explicit Writer(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void boolean(bool value) { bytes_.push_back(value ? 1 : 0); }
    void u16(std::uint16_t value) { varint(value); }
    void u32(std::uint32_t value) { varint(value); }
    void u64(std::uint64_t value) { varint(value); }
    void i32(std::int32_t value);
    void i64(std::int64_t value);
    void f32(float value);
    /// A count or a length (a 64-bit varint).
    void length(std::uint64_t value) { varint(value); }
    /// Byte length, then the bytes. The caller passes UTF-8.
    void text(std::string_view value);
    /// Byte length, then the bytes (a byte list).
    void byte_list(std::span<const std::uint8_t> value);
    /// Raw bytes with no length (a nested form that carries its own framing).
    void raw(std::span<const std::uint8_t> value);

    const std::vector<std::uint8_t>& bytes() const& { return bytes_; }
    std::vector<std::uint8_t> take() && { return std::move(bytes_); }

private:
    void varint(std::uint64_t value);
    std::vector<std::uint8_t> bytes_;
};

/// Reads the compact form from a byte span, front to back. A failed read leaves the
/// position where the faulty value began.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    Result<std::uint8_t> u8();
    Result<bool> boolean();
    Result<std::uint16_t> u16();
    Result<std::uint32_t> u32();
    Result<std::uint64_t> u64();
    Result<std::int32_t> i32();
    Result<std::int64_t> i64();
    Result<float> f32();
    /// A count or a length as it stands (64-bit varint), with no plausibility check.
    Result<std::uint64_t> length();
    /// A list's element count, refused with the end-of-buffer fault when
    /// count * min_element_bytes exceeds the bytes left (min_element_bytes 0: no check).
    Result<std::uint64_t> count(std::size_t min_element_bytes);
    /// Byte length then UTF-8 bytes.
    Result<std::string> text();
    /// Byte length then bytes.
    Result<std::vector<std::uint8_t>> byte_list();
    /// Exactly n raw bytes (a view into the input).
    Result<std::span<const std::uint8_t>> raw(std::size_t n);

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    bool at_end() const { return pos_ == bytes_.size(); }

private:
    Result<std::uint64_t> varint(unsigned max_bytes, std::uint8_t last_byte_max);
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace engine_core::compact
