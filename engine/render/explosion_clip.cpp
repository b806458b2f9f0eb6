/*
 * Builds the explosion animation from three consecutive atlas cells; a failure in Clip::create
 * reaches the caller unchanged.
 */
#include "engine/render/explosion_clip.hpp"

namespace engine_render::atlas {

engine_core::Result<anim::Clip> explosion_clip(std::uint32_t ticks_per_frame) {
    return anim::Clip::create({kExplosionFirstCell, kExplosionFirstCell + 1, kExplosionFirstCell + 2},
                              ticks_per_frame);
}

}  // namespace engine_render::atlas
