/*
 * Encodes values into a growing byte vector and decodes them from a borrowed span. Integers wider
 * than a byte, counts and lengths pass through the private varint functions, signed ones after a
 * zigzag step. The bytes carry no type information, so a reader must ask for the same types in the
 * order they were written. Reads that take a length first save the position and put it back if the
 * rest fails.
 */
#include "engine/core/compact.hpp"

#include <bit>
#include <cstring>

#include "engine/core/text.hpp"

namespace engine_core::compact {

std::string_view fault_text(Fault fault) {
    switch (fault) {
        case Fault::UnexpectedEnd: return "Hit the end of buffer, expected more data";
        case Fault::VarintTooLong:
            return "Found a varint that didn't terminate. Is the usize too big for this platform?";
        case Fault::InvalidBool: return "Found a bool that wasn't 0 or 1";
        case Fault::InvalidUtf8: return "Tried to parse invalid utf-8";
    }
    // Reached only by a Fault holding a number outside the enum.
    return "Hit the end of buffer, expected more data";
}

EngineError fault_error(Fault fault) {
    return EngineError(ErrorCode::InvalidArgument, std::string(fault_text(fault)));
}

// Writes seven bits per byte, lowest group first, with the top bit set on every byte but the last.
// 300 becomes 0xAC (44 | 0x80), then 0x02; zero still takes one byte.
void Writer::varint(std::uint64_t value) {
    while (value >= 0x80) {
        bytes_.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(value));
}

void Writer::i32(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    // Zigzag keeps small negatives short: 0, -1, 1, -2 become 0, 1, 2, 3. The shift is unsigned so
    // that losing the top bit is well defined, and the mask flips every bit of a negative: -1
    // gives 0xFFFFFFFE ^ 0xFFFFFFFF = 1.
    varint((u << 1) ^ (value < 0 ? 0xFFFFFFFFu : 0u));
}

void Writer::i64(std::int64_t value) {
    const auto u = static_cast<std::uint64_t>(value);
    varint((u << 1) ^ (value < 0 ? ~std::uint64_t{0} : 0u));
}

void Writer::f32(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void Writer::text(std::string_view value) {
    varint(value.size());
    bytes_.insert(bytes_.end(), value.begin(), value.end());
}

void Writer::byte_list(std::span<const std::uint8_t> value) {
    varint(value.size());
    raw(value);
}

void Writer::raw(std::span<const std::uint8_t> value) {
    bytes_.insert(bytes_.end(), value.begin(), value.end());
}

// Works on a local position and stores it in pos_ only once the number has ended, so a failed read
// consumes nothing. last_byte_max limits the final byte to the bits that still fit the target
// type.
Result<std::uint64_t> Reader::varint(unsigned max_bytes, std::uint8_t last_byte_max) {
    std::uint64_t value = 0;
    std::size_t at = pos_;
    for (unsigned i = 0; i < max_bytes; ++i) {
        if (at >= bytes_.size()) return fault_error(Fault::UnexpectedEnd);
        const std::uint8_t byte = bytes_[at++];
        if (i + 1 == max_bytes) {
            // The last allowed byte must end the number and hold only the top bits.
            if (byte > last_byte_max) return fault_error(Fault::VarintTooLong);
        }
        value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            pos_ = at;
            return value;
        }
    }
    return fault_error(Fault::VarintTooLong);
}

Result<std::uint8_t> Reader::u8() {
    if (pos_ >= bytes_.size()) return fault_error(Fault::UnexpectedEnd);
    return bytes_[pos_++];
}

Result<bool> Reader::boolean() {
    if (pos_ >= bytes_.size()) return fault_error(Fault::UnexpectedEnd);
    const std::uint8_t byte = bytes_[pos_];
    if (byte > 1) return fault_error(Fault::InvalidBool);
    ++pos_;
    return byte == 1;
}

Result<std::uint16_t> Reader::u16() {
    // Two bytes carry 14 bits, so a third may add only 2 (at most 0x03), which makes the cast
    // lossless. The limits of u32 (28 + 4 bits) and u64 (63 + 1 bits) follow the same rule.
    ENGINE_TRY_ASSIGN(auto v, varint(3, 0x03));
    return static_cast<std::uint16_t>(v);
}

Result<std::uint32_t> Reader::u32() {
    ENGINE_TRY_ASSIGN(auto v, varint(5, 0x0F));
    return static_cast<std::uint32_t>(v);
}

Result<std::uint64_t> Reader::u64() { return varint(10, 0x01); }

Result<std::int32_t> Reader::i32() {
    ENGINE_TRY_ASSIGN(std::uint32_t z, u32());
    // Undoes the zigzag: an odd z gives a mask of all ones. For z = 3, 1 ^ 0xFFFFFFFF =
    // 0xFFFFFFFE, which is -2.
    return static_cast<std::int32_t>((z >> 1) ^ (0u - (z & 1u)));
}

Result<std::int64_t> Reader::i64() {
    ENGINE_TRY_ASSIGN(std::uint64_t z, u64());
    return static_cast<std::int64_t>((z >> 1) ^ (std::uint64_t{0} - (z & 1u)));
}

Result<float> Reader::f32() {
    if (remaining() < 4) return fault_error(Fault::UnexpectedEnd);
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return std::bit_cast<float>(bits);
}

Result<std::uint64_t> Reader::length() { return varint(10, 0x01); }

Result<std::uint64_t> Reader::count(std::size_t min_element_bytes) {
    const std::size_t start = pos_;
    ENGINE_TRY_ASSIGN(std::uint64_t n, length());
    // Divides rather than multiplies, since n * min_element_bytes could overflow for a huge n.
    // With 10 bytes left and 4 per element, a count of 3 is refused because 10 / 4 is 2.
    if (min_element_bytes > 0 && n > remaining() / min_element_bytes) {
        pos_ = start;
        return fault_error(Fault::UnexpectedEnd);
    }
    return n;
}

// The returned view borrows the input, so it must not outlive those bytes.
Result<std::span<const std::uint8_t>> Reader::raw(std::size_t n) {
    if (n > remaining()) return fault_error(Fault::UnexpectedEnd);
    auto view = bytes_.subspan(pos_, n);
    pos_ += n;
    return view;
}

Result<std::vector<std::uint8_t>> Reader::byte_list() {
    const std::size_t start = pos_;
    ENGINE_TRY_ASSIGN(std::uint64_t n, length());
    // Checked in 64 bits before n is narrowed to size_t, and before memory is allocated for a
    // length the input cannot hold.
    if (n > remaining()) {
        pos_ = start;
        return fault_error(Fault::UnexpectedEnd);
    }
    auto view = bytes_.subspan(pos_, static_cast<std::size_t>(n));
    pos_ += view.size();
    return std::vector<std::uint8_t>(view.begin(), view.end());
}

Result<std::string> Reader::text() {
    const std::size_t start = pos_;
    ENGINE_TRY_ASSIGN(std::uint64_t n, length());
    if (n > remaining()) {
        pos_ = start;
        return fault_error(Fault::UnexpectedEnd);
    }
    std::string out(reinterpret_cast<const char*>(bytes_.data() + pos_), static_cast<std::size_t>(n));
    if (!text::is_valid_utf8(out)) {
        pos_ = start;
        return fault_error(Fault::InvalidUtf8);
    }
    pos_ += out.size();
    return out;
}

}  // namespace engine_core::compact
