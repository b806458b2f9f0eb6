#pragma once
// Animation clips: sheet cells shown one after another, each for a number of
// ticks. Free of GPU code so that the game rules can use them.

#include <cstdint>
#include <vector>

#include "engine/core/result.hpp"

namespace engine_render::anim {

struct Clip {
    /// Fails with INVALID_ARGUMENT for an empty cell list ("a clip needs at least
    /// one cell"), then for 0 ticks ("a clip frame is shown for at least one tick").
    static engine_core::Result<Clip> create(std::vector<std::uint32_t> cells, std::uint32_t ticks_per_frame);

    /// Ticks the clip lasts once: cells * ticks_per_frame (64 bits).
    std::uint64_t duration_ticks() const;

    std::vector<std::uint32_t> cells;
    std::uint32_t ticks_per_frame = 1;
};

}  // namespace engine_render::anim
