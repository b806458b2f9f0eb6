#pragma once
// Typed FNV-1a 64: every write folds a tag byte first and is counted; finishing
// folds the write count into a copy. Two write sequences with the same bytes
// but different types therefore give different checksums.

#include <cstdint>
#include <cstring>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/result.hpp"

namespace engine_core::checksum {

inline constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kPrime = 0x100000001b3ULL;

class ChecksumHasher {
public:
    ChecksumHasher() = default;

    void write_bool(bool v) {
        begin(0);
        fold(v ? 1 : 0);
    }
    void write_u8(std::uint8_t v) {
        begin(1);
        fold(v);
    }
    void write_u16(std::uint16_t v) {
        begin(2);
        fold_le(v, 2);
    }
    void write_u32(std::uint32_t v) {
        begin(3);
        fold_le(v, 4);
    }
    void write_u64(std::uint64_t v) {
        begin(4);
        fold_le(v, 8);
    }
    void write_i32(std::int32_t v) {
        begin(5);
        fold_le(static_cast<std::uint32_t>(v), 4);
    }
    void write_f32(float v) {
        std::uint32_t bits;
        if (v != v) {
            bits = 0x7fc00000u;
            ++nan_count;
        } else {
            std::memcpy(&bits, &v, 4);
        }
        begin(6);
        fold_le(bits, 4);
    }
    void write_bytes(std::span<const std::uint8_t> bytes) {
        begin(7);
        fold_le(bytes.size(), 8);
        std::uint64_t s = state_;
        for (std::uint8_t b : bytes) s = (s ^ b) * kPrime;
        state_ = s;
    }
    void write_bytes(std::string_view bytes) {
        write_bytes(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }

    /// The checksum of everything written so far; the hasher is left unchanged.
    std::uint64_t finish() const {
        std::uint64_t s = state_;
        std::uint64_t w = writes_;
        for (int i = 0; i < 8; ++i) {
            s = (s ^ (w & 0xff)) * kPrime;
            w >>= 8;
        }
        return s;
    }

    std::uint64_t state() const { return state_; }
    std::uint64_t writes() const { return writes_; }

    /// Number of NaN floats written so far (wraps on overflow).
    std::uint32_t nan_count = 0;

private:
    void begin(std::uint8_t tag) {
        ++writes_;
        fold(tag);
    }
    void fold(std::uint8_t b) { state_ = (state_ ^ b) * kPrime; }
    void fold_le(std::uint64_t v, int n) {
        std::uint64_t s = state_;
        for (int i = 0; i < n; ++i) {
            s = (s ^ (v & 0xff)) * kPrime;
            v >>= 8;
        }
        state_ = s;
    }

    std::uint64_t state_ = kOffsetBasis;
    std::uint64_t writes_ = 0;
};

/// "0x" and 16 lower-case hex digits.
std::string to_hex64(std::uint64_t value);
/// Reads exactly "0x" and 16 hex digits (either case); anything else is RECORD_PARSE_FAILED.
Result<std::uint64_t> from_hex64(std::string_view text);

struct Checksum {
    std::uint64_t value = 0;

    std::string to_hex() const { return to_hex64(value); }
    static Result<Checksum> from_hex(std::string_view text);

    bool operator==(const Checksum&) const = default;
    auto operator<=>(const Checksum&) const = default;
};

std::ostream& operator<<(std::ostream& out, Checksum checksum);

}  // namespace engine_core::checksum
