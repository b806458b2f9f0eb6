#pragma once
// The simulation rate and the number of a simulation step.

#include <cstdint>

#include "engine/core/result.hpp"

namespace engine_core::time {

using Tick = std::uint64_t;

/// Simulation steps per second, 1 to 1000. The type has no default value: callers
/// that offer one use kDefaultTickRateHz.
class TickRate {
public:
    static constexpr std::uint32_t kMaxHz = 1000;
    static constexpr std::uint32_t kDefaultHz = 60;

    /// Refuses 0 and rates above 1000 with INVALID_TICK_RATE.
    static Result<TickRate> create(std::uint32_t hz);

    std::uint32_t hz() const { return hz_; }
    bool operator==(const TickRate&) const = default;

private:
    explicit TickRate(std::uint32_t hz) : hz_(hz) {}
    std::uint32_t hz_;
};

}  // namespace engine_core::time
