/*
 * Draws a game's overlay items over a cleared target and reads the pixels back, either above a
 * rendered game scene or above a plain menu background. A scene picture first goes through a
 * preparation step that opens the scene, simulates its world, batches the sprites and only then
 * creates the GPU context; the effect picture starts from the same step. Both pictures clear and
 * draw their base first, ask the game for its items, and hand these to one shared layer painter
 * together with the renderer already in use. Text in the TrueType face costs a font sheet and a
 * renderer of its own, so these are made only when an item asks for them.
 */
#include "engine/cli/cmd_shot_overlay.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "engine/gpu/target.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/iso.hpp"
#include "engine/render/overlay_layers.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/render/ttf_font.hpp"

namespace engine_cli::cmd_shot {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using engine_core::image::Rgba8Image;
using engine_gpu::context::GpuContext;
using engine_gpu::target::RenderTarget;
using engine_gpu::window::ColorTarget;
using engine_render::sheet::SpriteSheet;
using engine_render::sprite::SpriteBatch;
using engine_render::sprite::SpriteQuad;
using engine_render::sprite_renderer::SpriteRenderer;
using engine_render::text::Overlay;

namespace {

// Background colour with full opacity: the view stores three channels, and the fourth is fixed at
// 255.
std::uint32_t clear_colour(const std::array<std::uint8_t, 3>& rgb) {
    return engine_render::text::rgba(rgb[0], rgb[1], rgb[2], 255);
}

/// The items over the target, layer by layer as the window draws them: the bitmap
/// font sheet's shapes and glyphs, images and icons with `sprites` (icons on
/// `icon_sheet`), TrueType glyphs when any item asks for them.
Result<void> draw_overlay_items(const GpuContext& ctx, const ColorTarget& target,
                                SpriteRenderer& sprites, const SpriteSheet& icon_sheet,
                                std::span<const Overlay> items, std::uint32_t width,
                                std::uint32_t height) {
    const SpriteSheet font = engine_render::text::font_sheet();
    ENGINE_TRY_ASSIGN(SpriteRenderer bitmap, SpriteRenderer::create(ctx, font, target));
    // Both optionals live outside the branch because the painters below keep pointers to their
    // contents until draw_layers returns. They are filled together or not at all, so the two
    // pointers are either both set or both null.
    std::optional<SpriteSheet> ttf_sheet;
    std::optional<SpriteRenderer> ttf;
    if (engine_render::overlay_layers::wants_ttf(items)) {
        ENGINE_TRY_ASSIGN(ttf_sheet, engine_render::ttf_font::ttf_font_sheet());
        ENGINE_TRY_ASSIGN(ttf, SpriteRenderer::create(ctx, *ttf_sheet, target));
    }
    const engine_render::overlay_layers::Painters painters{bitmap,
                                                           font,
                                                           sprites,
                                                           icon_sheet,
                                                           ttf ? &*ttf : nullptr,
                                                           ttf_sheet ? &*ttf_sheet : nullptr};
    std::vector<SpriteQuad> scratch;
    engine_render::overlay_layers::draw_layers(ctx, target, width, height, items, std::nullopt,
                                               painters, scratch);
    return {};
}

}  // namespace

Result<void> draw_ttf_overlay(const GpuContext& ctx, const ColorTarget& target,
                              std::span<const Overlay> items, std::uint32_t width,
                              std::uint32_t height) {
    // Asked before the layout, so an overlay without TrueType text costs neither quads nor a font
    // sheet nor a renderer.
    if (!engine_render::overlay_layers::wants_ttf(items)) return {};
    std::vector<SpriteQuad> quads;
    engine_render::text::layout_overlay_ttf(items, engine_render::ttf_font::kGlyphWidth,
                                            engine_render::ttf_font::kGlyphHeight, 0, quads);
    // Items may ask for the face and still lay out to no glyphs; then there is nothing to draw and
    // the sheet is not loaded.
    if (quads.empty()) return {};
    ENGINE_TRY_ASSIGN(SpriteSheet font, engine_render::ttf_font::ttf_font_sheet());
    // The quads are moved into the batch, so `quads` must not be read after this line.
    const SpriteBatch batch = SpriteBatch::build(std::move(quads), font, width, height, true);
    ENGINE_TRY_ASSIGN(SpriteRenderer renderer, SpriteRenderer::create(ctx, font, target));
    // draw_overlay takes no clear colour, unlike the draw call used for the base pictures, and
    // what the target already shows stays underneath.
    renderer.draw_overlay(ctx, target, engine_render::camera::pixel_space_matrix(width, height),
                          batch);
    return {};
}

// Work that needs no graphics device comes first: a bad scene, a missing game or a failed
// simulation is reported before a context is created. The caller supplies `needs` and `hint`, so
// the same check can speak for the HUD as well as for bloom and light.
Result<GamePicture> open_game_picture(const Path& scene, const std::vector<Path>& mods,
                                      const std::optional<Path>& baked,
                                      engine_app::game::Game* game, std::uint64_t frame,
                                      std::uint32_t zoom, std::string_view needs,
                                      std::string_view hint) {
    ENGINE_TRY_ASSIGN(OpenedScene opened, open_scene_view(scene, mods, baked, game));
    if (opened.game == nullptr) {
        return EngineError(
                   ErrorCode::InvalidArgument,
                   fmt::format("the scene {} names no game, and {}", opened.scene_text, needs))
            .with_hint(std::string(hint));
    }
    // The pointer refers to data inside `opened`, so it is used up by the next step, before
    // `opened` is moved into the result.
    ENGINE_TRY_ASSIGN(const engine_scene::format::SimulationSpec* simulation,
                      opened.source.scene.require_simulation(opened.scene_text));
    ENGINE_TRY_ASSIGN(engine_sim::world::World world,
                      game_world_for_scene(*opened.game, opened.terrain, *simulation, frame));
    // The final false is `keep_all`: sprites outside the view are culled.
    ENGINE_TRY_ASSIGN(GameSceneBatch drawn, game_scene_batch(*opened.game, opened.terrain,
                                                             opened.view, world, zoom, false));
    ENGINE_TRY_ASSIGN(GpuContext ctx, GpuContext::new_headless());
    const std::uint32_t limit = ctx.max_texture_dimension_2d();
    const std::uint32_t width = opened.view.size[0];
    const std::uint32_t height = opened.view.size[1];
    // The limit is known only once the context exists, which is why the size is checked this late.
    // A side of 0 is refused as well, so callers can create targets of the view's size without
    // checking again. With a limit of 8192, a view of 8192x600 passes and one of 8193x600 does
    // not.
    if (width == 0 || height == 0 || width > limit || height > limit) {
        return EngineError(ErrorCode::InvalidDimensions,
                           fmt::format("the scene asks for {}x{}, above the {} pixel limit this "
                                       "engine requests from the graphics device",
                                       width, height, limit))
            .with_hint("lower the view's size, or raise the limit the engine requests");
    }
    // The context moves out with the picture, so it lives as long as the caller keeps the
    // GamePicture.
    return GamePicture{std::move(opened), std::move(world), std::move(drawn), std::move(ctx)};
}

Result<Rgba8Image> render_scene_hud(const Path& scene, const std::vector<Path>& mods,
                                    const std::optional<Path>& baked, engine_app::game::Game* game,
                                    std::uint64_t frame) {
    // The zoom is fixed at 1, so check_zoom is not needed here.
    ENGINE_TRY_ASSIGN(
        GamePicture picture,
        open_game_picture(scene, mods, baked, game, frame, 1, "a HUD needs a world to read",
                          "point render_scene_hud at a scene whose simulation names "
                          "a game"));
    const GpuContext& ctx = picture.ctx;
    engine_app::game::Game& drawing_game = *picture.opened.game;
    const engine_scene::format::TerrainViewSpec& spec = picture.opened.view;
    const std::uint32_t width = spec.size[0];
    const std::uint32_t height = spec.size[1];
    ENGINE_TRY_ASSIGN(RenderTarget target, RenderTarget::create(ctx, width, height));
    // The renderer takes all of the picture's sheets, since the batch may mix the game's main
    // sheet with its extra ones.
    ENGINE_TRY_ASSIGN(SpriteRenderer renderer,
                      SpriteRenderer::new_multi(ctx, picture.drawn.sheets, target));
    // This draw clears the target to the background, so it has to come before the overlay items.
    renderer.draw(ctx, target, engine_render::camera::pixel_space_matrix(width, height),
                  picture.drawn.batch, clear_colour(spec.background));

    std::vector<Overlay> items;
    drawing_game.overlay(picture.world, width, height, items);
    // The scene's renderer is used again for images and icons. The front sheet is the game's main
    // one, which icons are taken from, so the list of sheets must not be empty.
    ENGINE_TRY(draw_overlay_items(ctx, target, renderer, picture.drawn.sheets.front(), items, width,
                                  height));
    return Rgba8Image(width, height, target.read_rgba8(ctx));
}

Result<Rgba8Image> render_menu(engine_app::game::Game& game, std::uint32_t width,
                               std::uint32_t height) {
    // A side of 0 needs no device to be refused, so it is tested before the context is created;
    // the upper limit has to wait for the context.
    if (width == 0 || height == 0) {
        return EngineError(ErrorCode::InvalidDimensions,
                           fmt::format("width and height must both be at least 1 pixel, got {}x{}",
                                       width, height))
            .with_hint("choose a width and a height of 1 or greater");
    }
    ENGINE_TRY_ASSIGN(engine_scene::format::TerrainViewSpec view, game.default_view());
    ENGINE_TRY_ASSIGN(GpuContext ctx, GpuContext::new_headless());
    const std::uint32_t limit = ctx.max_texture_dimension_2d();
    if (width > limit || height > limit) {
        return EngineError(ErrorCode::InvalidDimensions,
                           fmt::format("width and height must not exceed {} pixels, the limit this "
                                       "engine currently requests from the graphics device; got "
                                       "{}x{}",
                                       limit, width, height))
            .with_hint("choose a width and a height within the requested limit");
    }
    ENGINE_TRY_ASSIGN(RenderTarget target, RenderTarget::create(ctx, width, height));
    // The menu has no map, so the grid comes from the kind and tile size of the game's default
    // view.
    engine_render::iso::IsoGrid grid = engine_render::iso::IsoGrid::with_kind(
        view.grid_kind, view.tile_size[0], view.tile_size[1]);
    // Set before the sheet is requested, because the game builds its sheet from this grid.
    if (game.tall_cells()) grid.tall_cells = true;
    ENGINE_TRY_ASSIGN(SpriteSheet sheet, game.sheet(grid));
    ENGINE_TRY_ASSIGN(SpriteRenderer renderer, SpriteRenderer::create(ctx, sheet, target));
    // A batch without quads: the draw below serves only to fill the target with the background
    // colour. The renderer is still needed afterwards for the images and icons of the menu.
    const SpriteBatch nothing = SpriteBatch::build({}, sheet, width, height, true);
    renderer.draw(ctx, target, engine_render::camera::pixel_space_matrix(width, height), nothing,
                  clear_colour(view.background));

    std::vector<Overlay> items;
    game.menu(width, height, items);
    ENGINE_TRY(draw_overlay_items(ctx, target, renderer, sheet, items, width, height));
    return Rgba8Image(width, height, target.read_rgba8(ctx));
}

}  // namespace engine_cli::cmd_shot
