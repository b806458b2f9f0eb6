// The effect picture of `engine shot --bloom/--light`: a game scene drawn into a
// scene compositor and passed through the lighting apply pass and the bloom
// passes. Bloom adds highlights taken from a second copy of the scene (lit too
// when lighting applies) held by its own compositor; the light map has a third.

#include "engine/app/game.hpp"
#include "engine/cli/cmd_shot.hpp"
#include "engine/cli/cmd_shot_overlay.hpp"
#include "engine/gpu/compositor.hpp"
#include "engine/gpu/context.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/lighting.hpp"
#include "engine/render/postprocess.hpp"
#include "engine/render/sprite_renderer.hpp"

namespace engine_cli::cmd_shot {

using engine_core::Result;
using engine_core::image::Rgba8Image;
using engine_gpu::compositor::Compositor;
using engine_gpu::compositor::MaterialRegistry;
using engine_gpu::compositor::PassChain;

namespace {

// Packs the background as one integer with red in the lowest byte, then green, then blue: {16, 32,
// 48} becomes 0x302010. Each channel is widened before its shift so the bits land in a 32-bit
// value.
std::uint32_t clear_colour(const std::array<std::uint8_t, 3>& rgb) {
    return static_cast<std::uint32_t>(rgb[0]) | (static_cast<std::uint32_t>(rgb[1]) << 8) |
           (static_cast<std::uint32_t>(rgb[2]) << 16);
}

}  // namespace

// The scene is drawn once into its compositor, then a single pass chain is filled in order,
// lighting before bloom, and run. Pixels are read back only after that run.
Result<Rgba8Image> render_scene_effects(const Path& scene, const std::vector<Path>& mods,
                                        const std::optional<Path>& baked,
                                        engine_app::game::Game* game, std::uint64_t frame,
                                        std::uint32_t zoom, bool bloom, bool light) {
    // Checked ahead of opening the scene, so a zoom of 0 is reported without reading a file or
    // creating a GPU context.
    ENGINE_TRY(check_zoom(zoom));
    ENGINE_TRY_ASSIGN(GamePicture picture,
                      open_game_picture(scene, mods, baked, game, frame, zoom, "bloom/light need a world to read",
                                        "point shot --bloom/--light at a scene whose simulation names a game"));
    // The dereference holds because open_game_picture returns an error when the scene names no
    // game. These names all refer into `picture`, which therefore has to stay in place until the
    // pixels are read.
    engine_app::game::Game& drawing_game = *picture.opened.game;
    const engine_sim::world::World& world = picture.world;
    const GameSceneBatch& drawn = picture.drawn;
    const engine_gpu::context::GpuContext& ctx = picture.ctx;
    const engine_scene::format::TerrainViewSpec& spec = picture.opened.view;
    const std::uint32_t width = spec.size[0];
    const std::uint32_t height = spec.size[1];

    const engine_render::camera::Mat4 matrix = engine_render::camera::pixel_space_matrix(width, height);
    // One registry serves both effects: the ids handed out here are used with this same registry
    // in the light accumulation, the bloom passes and the final run.
    MaterialRegistry registry = MaterialRegistry::create(ctx);
    const auto bloom_ids = engine_render::postprocess::Bloom::register_materials(ctx, registry);
    const auto light_ids = engine_render::lighting::LightingMaterials::register_materials(ctx, registry);
    ENGINE_TRY_ASSIGN(Compositor scene_comp, Compositor::create(ctx, width, height));
    ENGINE_TRY_ASSIGN(Compositor bloom_source, Compositor::create(ctx, width, height));
    ENGINE_TRY_ASSIGN(Compositor light_map, Compositor::create(ctx, width, height));
    ENGINE_TRY_ASSIGN(auto renderer, engine_render::sprite_renderer::SpriteRenderer::new_multi(
                                         ctx, drawn.sheets, scene_comp.current_target()));

    // An empty optional means the effect is off. A game that returns no bloom settings still gets
    // bloom, with default BloomParams.
    std::optional<engine_render::postprocess::BloomParams> bloom_params;
    if (bloom) {
        bloom_params = drawing_game.bloom(world).value_or(engine_render::postprocess::BloomParams{});
    }
    std::optional<engine_render::lighting::Lighting> lighting;
    if (light) {
        lighting = drawing_game.lighting(world, drawn.view);
        // Lighting without a single light is dropped here, so the accumulation and the apply pass
        // below are skipped together.
        if (lighting && lighting->lights.empty()) lighting.reset();
    }

    const std::uint32_t background = clear_colour(spec.background);
    scene_comp.set_current(0);
    renderer.draw(ctx, scene_comp.current_target(), matrix, drawn.batch, background);
    // The light map has to be filled before the chain runs, because the apply pass reads it.
    if (lighting) lighting->accumulate(ctx, registry, light_ids, light_map);

    PassChain chain;
    if (lighting) light_ids.add_apply_pass(chain, light_map.current_target());
    if (bloom_params) bloom_ids.continue_with_passes(ctx, registry, scene_comp, chain, bloom_source, *bloom_params);
    scene_comp.run(ctx, registry, chain);
    return Rgba8Image(width, height, scene_comp.read_final(ctx));
}

}  // namespace engine_cli::cmd_shot
