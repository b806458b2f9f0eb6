#pragma once
// The batch of the game's effect sprites (particles, glows, glints, swaying
// crowns). Their tints carry the strength of each effect in the alpha byte, so
// they are blended over the scene; drawn opaque, a faint glow would paint a
// solid square.

#include <cstdint>
#include <vector>

#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"

namespace engine_app::shell {

/// The effect quads built on the game's main sheet for a frame of width x height,
/// culled to it, alpha-blended.
engine_render::sprite::SpriteBatch effect_batch(
    std::vector<engine_render::sprite::SpriteQuad> quads,
    const engine_render::sheet::SpriteSheet& sheet, std::uint32_t width, std::uint32_t height);

}  // namespace engine_app::shell
