#pragma once
// The batches drawn blended over the scene: the game's effect sprites
// (particles, glows, glints, swaying crowns) and its fog of war. Their tints carry
// each quad's strength in the alpha byte; drawn opaque, a faint glow would paint a
// solid square and ground seen before would be as dark as ground never seen.

#include <cstdint>
#include <vector>

#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"

namespace engine_app::shell {

/// The quads built on the game's main sheet for a frame of width x height,
/// culled to it, alpha-blended.
engine_render::sprite::SpriteBatch blended_batch(
    std::vector<engine_render::sprite::SpriteQuad> quads,
    const engine_render::sheet::SpriteSheet& sheet, std::uint32_t width, std::uint32_t height);

}  // namespace engine_app::shell
