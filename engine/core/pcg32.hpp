#pragma once
// The PCG32 generator (XSH-RR) that every subsystem drawing numbers uses.

#include <cstdint>

namespace engine_core::pcg32 {

inline constexpr std::uint64_t kMultiplier = 0x5851f42d4c957f2dULL;
inline constexpr std::uint64_t kIncrement = 0x14057b7ef767814fULL;

/// The state after seeding: (seed + increment) * multiplier + increment, wrapping.
constexpr std::uint64_t seed_state(std::uint64_t seed, std::uint64_t increment = kIncrement) {
    return (seed + increment) * kMultiplier + increment;
}

/// Advances `state` and returns the XSH-RR output of the old state.
constexpr std::uint32_t next_u32(std::uint64_t& state, std::uint64_t increment = kIncrement) {
    std::uint64_t old = state;
    state = old * kMultiplier + increment;
    auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

/// A float in [0, 1): the output shifted right by 8, times 2^-24.
constexpr float next_f32(std::uint64_t& state, std::uint64_t increment = kIncrement) {
    return static_cast<float>(next_u32(state, increment) >> 8) * (1.0f / 16777216.0f);
}

/// A generator value for code that keeps its own state.
class Pcg32 {
public:
    explicit constexpr Pcg32(std::uint64_t seed) : state_(seed_state(seed)) {}
    constexpr std::uint32_t next_u32() { return pcg32::next_u32(state_, increment_); }
    constexpr float next_f32() { return pcg32::next_f32(state_, increment_); }
    constexpr std::uint64_t state() const { return state_; }
    constexpr std::uint64_t increment() const { return increment_; }

private:
    std::uint64_t state_;
    std::uint64_t increment_ = kIncrement;
};

}  // namespace engine_core::pcg32
