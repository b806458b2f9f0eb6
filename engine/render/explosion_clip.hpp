#pragma once
// The explosion clip: the three explosion frames of the procedural tile atlas.
// The game rules take an explosion's lifetime from it.

#include <cstdint>

#include "engine/core/result.hpp"
#include "engine/render/anim.hpp"

namespace engine_render::atlas {

/// Atlas cells of the three explosion frames.
inline constexpr std::uint32_t kExplosionFirstCell = 44;

/// Clip::create with the cells 44, 45, 46 and `ticks_per_frame`.
engine_core::Result<anim::Clip> explosion_clip(std::uint32_t ticks_per_frame);

}  // namespace engine_render::atlas
