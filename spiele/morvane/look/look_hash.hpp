#pragma once
// The small integer hashes behind every painted pattern: dither, foot props,
// crystals and ground noise. Unsigned 32-bit arithmetic, wrapping on purpose.

#include <cstdint>

namespace morvane::look {

/// The first two steps of `mix`: multiply by the FNV prime, fold the high bits down.
constexpr std::uint32_t stir(std::uint32_t v) {
    v *= 16777619u;
    return v ^ (v >> 15);
}

/// `stir`, then a second odd multiplier.
constexpr std::uint32_t mix(std::uint32_t v) { return stir(v) * 625341585u; }

/// A second mixing step with its own first multiplier.
constexpr std::uint32_t mix_g(std::uint32_t v) {
    v *= 1042284611u;
    v ^= v >> 15;
    return v * 625341585u;
}

/// The finishing fold.
constexpr std::uint32_t fin(std::uint32_t v) { return v ^ (v >> 16); }

/// Which of the three looks a resource tile shows; the terrain cells and the field
/// sprites must agree on it.
constexpr std::uint32_t field_variant(std::uint32_t column, std::uint32_t row) {
    return fin(mix(mix(column ^ 0x10C62297u) ^ row)) % 3u;
}

}  // namespace morvane::look
