/*
 * Takes over the caller's quads, builds the batch from them and adjusts it before returning it.
 */
#include "engine/app/blended_batch.hpp"

#include <utility>

namespace engine_app::shell {

engine_render::sprite::SpriteBatch blended_batch(
    std::vector<engine_render::sprite::SpriteQuad> quads,
    const engine_render::sheet::SpriteSheet& sheet, std::uint32_t width, std::uint32_t height) {
    auto batch =
        engine_render::sprite::SpriteBatch::build(std::move(quads), sheet, width, height, false);
    // Replaces whatever mode the build left, so tint alpha takes effect.
    batch.blend = engine_render::sprite::BlendMode::Alpha;
    return batch;
}

}  // namespace engine_app::shell
