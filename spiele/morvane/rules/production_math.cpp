/*
 * Turns power supply into a build tempo and advances one queue entry by a tick, without touching
 * the world.
 */
#include "spiele/morvane/rules/production_math.hpp"

#include <algorithm>

namespace morvane::build {

std::uint16_t build_tempo(std::int32_t power_percent) {
    if (power_percent >= 100) return 100;
    // 50 percent gives 25 + 37 = 62.
    return static_cast<std::uint16_t>(25 + std::max(power_percent, 0) * 75 / 100);
}

StepResult produce_step(std::int32_t power_percent, std::uint32_t build_ticks, std::uint32_t cost,
                        std::uint32_t credits, std::uint32_t steps, std::uint32_t paid, std::uint16_t fraction) {
    const StepResult unchanged{credits, steps, paid, fraction};
    if (steps >= build_ticks) return unchanged;
    // Hundredths of a step add up: at tempo 62 the second tick reaches 124, completing a step and
    // leaving 24.
    const std::uint32_t acc = static_cast<std::uint32_t>(fraction) + build_tempo(power_percent);
    if (acc < 100) return StepResult{credits, steps, paid, static_cast<std::uint16_t>(acc)};
    // Unsigned 32-bit arithmetic throughout, wrapping as the payment rule defines it.
    const std::uint32_t target = cost * (steps + 1u) / build_ticks;
    // Cost 100 over 3 ticks falls due as 33, 33 and 34.
    const std::uint32_t due = target - paid;
    if (credits < due) return unchanged;
    return StepResult{credits - due, steps + 1u, target, static_cast<std::uint16_t>(acc - 100u)};
}

}  // namespace morvane::build
