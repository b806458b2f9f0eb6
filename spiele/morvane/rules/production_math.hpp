#pragma once
// The arithmetic of production: the tempo a power supply allows and one tick of
// progress and payment of a queue entry.

#include <cstdint>

namespace morvane::build {

/// 100 at a supply of 100 percent or more, else 25 + max(p, 0) × 75 ÷ 100.
std::uint16_t build_tempo(std::int32_t power_percent);

struct StepResult {
    std::uint32_t credits = 0;
    std::uint32_t steps = 0;
    std::uint32_t paid = 0;
    std::uint16_t fraction = 0;
    bool operator==(const StepResult&) const = default;
};

/// One production tick of an entry. Each completed step pays the share of the cost
/// it brings due (cost × steps ÷ build ticks, minus what was paid); a step the
/// credits cannot pay stalls and keeps the old fraction.
StepResult produce_step(std::int32_t power_percent, std::uint32_t build_ticks, std::uint32_t cost,
                        std::uint32_t credits, std::uint32_t steps, std::uint32_t paid, std::uint16_t fraction);

}  // namespace morvane::build
