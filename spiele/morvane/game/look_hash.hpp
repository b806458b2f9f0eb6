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

}  // namespace morvane::look
