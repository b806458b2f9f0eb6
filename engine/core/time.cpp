/*
 * Checks a requested rate before constructing a TickRate: zero or anything above kMaxHz gives an
 * error with a hint, so create never yields a zero rate.
 */
#include "engine/core/time.hpp"

#include <fmt/format.h>

namespace engine_core::time {

Result<TickRate> TickRate::create(std::uint32_t hz) {
    if (hz == 0 || hz > kMaxHz) {
        return EngineError(ErrorCode::InvalidTickRate,
                           fmt::format("a tick rate of {} hz is outside the accepted range 1..={}",
                                       hz, kMaxHz))
            .with_hint("60 is the engine default; pick a rate between 1 and 1000");
    }
    return TickRate(hz);
}

}  // namespace engine_core::time
