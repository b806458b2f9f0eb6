// One frame into the window: the scene of the shell's camera (directly, or
// through the compositor's lighting and bloom passes), split-screen views, the
// fog, and the HUD or menu overlay on top.
#include <algorithm>
#include <utility>

#include "engine/app/blended_batch.hpp"
#include "engine/app/shell.hpp"
#include "engine/app/shell_math.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/overlay_layers.hpp"
#include "engine/render/terrain_view.hpp"
#include "engine/render/text.hpp"

namespace engine_app::shell {

using engine_gpu::window::ColorTarget;
using engine_render::camera::Mat4;
using engine_render::sprite::SpriteBatch;
using engine_render::sprite_renderer::SpriteRenderer;

namespace {

// Packs red into the lowest byte, then green, then blue; the top byte stays 0. For example {16,
// 32, 48} (hex 10, 20, 30) becomes 0x302010.
std::uint32_t clear_rgb(const std::array<std::uint8_t, 3>& c) {
    return static_cast<std::uint32_t>(c[0]) | (static_cast<std::uint32_t>(c[1]) << 8) |
           (static_cast<std::uint32_t>(c[2]) << 16);
}

/// The pixel-space matrix applied to p + offset.
Mat4 shifted(Mat4 m, std::pair<std::int32_t, std::int32_t> offset) {
    const float ox = static_cast<float>(offset.first), oy = static_cast<float>(offset.second);
    // Column-major: elements 12 to 15 are the translation column, and it grows by the first two
    // columns times the offset. With m[0] = 0.01, m[5] = -0.02, zeros in m[1] and m[4], and the
    // offset (10, 5), m[12] gains 0.1 and m[13] loses 0.1. Only columns 0 and 1 are read, so
    // updating in place is fine.
    for (int row = 0; row < 4; ++row) m[12 + row] += m[row] * ox + m[4 + row] * oy;
    return m;
}

// The values are matched by position, and the first four share one integer type, so a swapped pair
// would still compile.
ShakeState shake_of(const Shell& s) {
    return {s.shake_seed, s.step_counter, s.shake_left, s.shake_total, s.shake_strength};
}

// Cell and zoom are parameters because each split view brings its own, while the grid, the
// smoothing position and the shake come from the shell and are the same for every view.
Mat4 view_matrix(const Shell& s, std::uint32_t w, std::uint32_t h, std::pair<std::uint32_t, std::uint32_t> cell,
                 std::uint32_t zoom) {
    const auto origin = tile_origin(s.grid, cell.first, cell.second);
    return shifted(engine_render::camera::pixel_space_matrix(w, h),
                   camera_effect_offset(shake_of(s), s.smoothing, s.smooth_pos, origin, zoom));
}

}  // namespace

void draw_scene_into(const engine_gpu::context::GpuContext& ctx, SpriteRenderer& renderer, const ColorTarget& target,
                     const Mat4& matrix, const SpriteBatch& base, const std::array<std::uint8_t, 3>& clear,
                     const SpriteBatch* decals, const SpriteBatch& sprites, const SpriteBatch* effects) {
    // Has to come first: this call clears the target, while the overlay calls below draw on top of
    // what is there.
    renderer.draw(ctx, target, matrix, base, clear_rgb(clear));
    if (decals != nullptr) renderer.draw_overlay(ctx, target, matrix, *decals);
    renderer.draw_overlay(ctx, target, matrix, sprites);
    if (effects != nullptr) renderer.draw_overlay(ctx, target, matrix, *effects);
}

namespace {

// Needs `live` to be set, which `redraw` checks. Gathers terrain and then sprites into one list,
// then draws it either straight into the frame or through the compositor when there is bloom or
// light.
void draw_single_view(Shell& s, const ColorTarget& frame, std::uint32_t W, std::uint32_t H,
                      std::span<const engine_render::sheet::SheetGeometry> sheets) {
    Live& live = *s.live;
    const auto& gpu = live.gpu;
    const auto [pox, poy] = camera_pixel_offset(s.grid, s.camera_offset.first, s.camera_offset.second);
    const float z = static_cast<float>(s.zoom);
    // The camera offset is in unzoomed pixels, so it is scaled here: 12 pixels at zoom 3 become
    // 36. It enters through this view only; smoothing and shake enter through the matrix only, so
    // the game's drawing hooks get a view without them.
    const IsoView view = IsoView::with_zoom_offset(s.grid, W, H, static_cast<std::int32_t>(s.camera_cell.first),
                                                   static_cast<std::int32_t>(s.camera_cell.second), s.zoom, pox * z,
                                                   poy * z);
    s.world_quads.clear();
    const World* world = s.world ? &*s.world : nullptr;
    if (world) {
        auto terrain = engine_render::terrain_view::terrain_quads_in_view_with_cells(*s.terrain, view, s.layers,
                                                                                     s.game.terrain_cells());
        s.world_quads.insert(s.world_quads.end(), terrain.begin(), terrain.end());
    }
    // Marks where terrain ends and sprites begin. With 300 terrain quads the sprites start at
    // index 300. An index stays valid when the vector grows, which an iterator would not.
    const std::size_t sprites_from = s.world_quads.size();
    if (world) {
        // Stored quads are mixed only after a step has filled them and if at least one carries an
        // id; otherwise the game is asked for its sprites afresh.
        const bool usable = s.ticked && std::any_of(s.sprites_after.begin(), s.sprites_after.end(),
                                                    [](const SpriteQuad& q) { return q.id.has_value(); });
        if (usable) {
            // How far the time has moved into the next step: 0.005 s gathered with steps of 0.02 s
            // gives 0.25.
            const double fraction = s.clock.accumulated() / s.clock.seconds_per_step();
            auto mixed = engine_render::sprite::interpolate_quads(s.sprites_before, s.sprites_after,
                                                                  static_cast<float>(fraction));
            s.world_quads.insert(s.world_quads.end(), mixed.begin(), mixed.end());
        } else {
            s.game.visible_sprites(*world, view, s.layer_above, s.world_quads);
        }
        // Only the sprite tail is passed, so terrain quads keep their place. The span is taken
        // after the last insertion, since growth of the vector would leave it dangling.
        engine_render::terrain_view::raise_on_cliffs(
            *s.terrain, view, std::span<SpriteQuad>(s.world_quads).subspan(sprites_from));
    }
    const Mat4 matrix = view_matrix(s, W, H, s.camera_cell, s.zoom);
    std::optional<engine_app::game::BloomParams> bloom;
    std::optional<engine_app::game::Lighting> lighting;
    if (world) {
        bloom = s.game.bloom(*world);
        lighting = s.game.lighting(*world, view);
    }
    // Lighting with an empty light list counts as none, so without bloom such a frame takes the
    // direct path.
    const bool lit = lighting && !lighting->lights.empty();

    if (bloom || lit) {
        // The sprites are copied out before the resize cuts them off, because the decals have to
        // be drawn between terrain and sprites.
        std::vector<SpriteQuad> sprite_part(s.world_quads.begin() + static_cast<std::ptrdiff_t>(sprites_from),
                                            s.world_quads.end());
        s.world_quads.resize(sprites_from);
        // Takes the storage of `world_quads`; the list must not be used again until `recycle`
        // gives it back at the end of this branch.
        auto terrain_batch = SpriteBatch::build_multi(std::move(s.world_quads), sheets, W, H, false);
        auto sprite_batch = SpriteBatch::build_multi(std::move(sprite_part), sheets, W, H, false);
        std::optional<SpriteBatch> decals, effects;
        if (world) {
            // An empty list makes no batch, so a null pointer reaches `draw_scene_into` and that
            // draw is skipped.
            if (auto d = s.game.ground_decals(*world, view, s.layer_above); !d.empty())
                decals = SpriteBatch::build(std::move(d), s.sheet, W, H, false);
            if (auto e = s.game.effect_sprites(*world, view, s.layer_above); !e.empty())
                effects = blended_batch(std::move(e), s.sheet, W, H);
        }
        live.compositor.set_current(0);
        draw_scene_into(gpu, live.scene_renderer, live.compositor.current_target(), matrix, terrain_batch,
                        s.background, decals ? &*decals : nullptr, sprite_batch, effects ? &*effects : nullptr);
        engine_gpu::compositor::PassChain chain;
        if (lit) {
            // The light buffer is filled before its current target is handed to the apply pass.
            // That pass joins the chain ahead of the bloom passes, so bloom continues from the lit
            // scene.
            lighting->accumulate(gpu, live.materials, live.lighting_materials, live.light_buffer);
            live.lighting_materials.add_apply_pass(chain, live.light_buffer.current_target());
        }
        if (bloom)
            live.bloom_materials.continue_with_passes(gpu, live.materials, live.compositor, chain, live.bloom_source,
                                                      *bloom);
        live.compositor.run(gpu, live.materials, chain);
        // The first write to the frame in this branch. Fog and overlay are drawn into the frame
        // later, so neither is lit nor bloomed.
        live.compositor.present(gpu, frame);
        s.world_quads = std::move(terrain_batch).recycle();
    } else {
        // Also the path without a world: the batch is then empty and the draw just clears the
        // frame to the background, ready for the menu.
        auto batch = SpriteBatch::build_multi(std::move(s.world_quads), sheets, W, H, false);
        live.sprite_renderer.draw(gpu, frame, matrix, batch, clear_rgb(s.background));
        s.world_quads = std::move(batch).recycle();
        if (world) {
            if (auto e = s.game.effect_sprites(*world, view, s.layer_above); !e.empty()) {
                auto effects = blended_batch(std::move(e), s.sheet, W, H);
                live.sprite_renderer.draw_overlay(gpu, frame, matrix, effects);
            }
        }
    }
    if (world) {
        // Comes after both branches, so it lies over sprites and effects whichever way the scene
        // was drawn.
        if (auto fog = s.game.fog_overlay(*world, view, s.layer_above); !fog.empty()) {
            auto batch = blended_batch(std::move(fog), s.sheet, W, H);
            live.sprite_renderer.draw_overlay(gpu, frame, matrix, batch);
        }
    }
}

// Draws terrain and sprites for each view straight into its part of the frame. Compositor passes,
// decals, effects and fog belong to the single view.
void draw_split_views(Shell& s, const ColorTarget& frame, std::uint32_t W, std::uint32_t H,
                      std::span<const engine_app::game::View> views, std::span<const engine_render::sheet::SheetGeometry> sheets) {
    Live& live = *s.live;
    // Drops the stored-quad state, so a later single view does not mix quads until the flag is set
    // again.
    s.ticked = false;
    const auto ports = engine_render::sprite_renderer::side_by_side_viewports(W, H, static_cast<std::uint32_t>(views.size()));
    for (std::size_t i = 0; i < ports.size() && i < views.size(); ++i) {
        const auto& port = ports[i];
        const auto& v = views[i];
        // A zoom of 0 is drawn as 1.
        const std::uint32_t z = std::max<std::uint32_t>(v.zoom, 1);
        s.world_quads.clear();
        if (s.world) {
            // Sized to the viewport and not the window, so each view picks the quads for its own
            // part; the batch and matrix below use the same size.
            const IsoView view = IsoView::with_zoom(s.grid, port.width, port.height,
                                                    static_cast<std::int32_t>(v.cell_x),
                                                    static_cast<std::int32_t>(v.cell_y), z);
            auto terrain = engine_render::terrain_view::terrain_quads_in_view_with_cells(*s.terrain, view, s.layers,
                                                                                         s.game.terrain_cells());
            s.world_quads.insert(s.world_quads.end(), terrain.begin(), terrain.end());
            const std::size_t from = s.world_quads.size();
            s.game.visible_sprites(*s.world, view, s.layer_above, s.world_quads);
            engine_render::terrain_view::raise_on_cliffs(*s.terrain, view,
                                                         std::span<SpriteQuad>(s.world_quads).subspan(from));
        }
        auto batch = SpriteBatch::build_multi(std::move(s.world_quads), sheets, port.width, port.height, false);
        const Mat4 matrix = view_matrix(s, port.width, port.height, {v.cell_x, v.cell_y}, z);
        std::optional<std::array<std::uint8_t, 3>> clear;
        // Only the first viewport asks for a clear; a later one could wipe the views already
        // drawn.
        if (i == 0) clear = s.background;
        live.sprite_renderer.draw_in_viewport(live.gpu, frame, port, matrix, batch, clear);
        // Hands the storage back for the next view to fill.
        s.world_quads = std::move(batch).recycle();
    }
}

void draw_overlay(Shell& s, const ColorTarget& frame, std::uint32_t W, std::uint32_t H) {
    Live& live = *s.live;
    s.overlays.clear();
    // The window state is told to the game before it builds its overlay or menu, so the lists made
    // below can show it.
    s.game.window_fullscreen(s.fullscreen);
    // A zero side means that no normal size is known yet, so the game is not told.
    if (s.normal_size.first != 0 && s.normal_size.second != 0)
        s.game.window_inner_size(s.normal_size.first, s.normal_size.second);
    if (s.world) {
        s.game.overlay(*s.world, W, H, s.overlays);
    } else {
        s.game.menu(W, H, s.overlays);
    }
    // Rebuilt from the very list drawn below, so the button areas match what is on screen.
    collect_button_rects(s.overlays, s.button_rects);
    // Layer by layer, so that a panel listed after the sidebar covers its text,
    // icons and minimap.
    // Blended, so that the selection box and the sidebar show what lies under them.
    const engine_render::overlay_layers::Painters painters{live.text_renderer,
                                                           s.font_sheet,
                                                           live.sprite_renderer,
                                                           s.sheet,
                                                           &live.ttf_renderer,
                                                           &s.ttf_sheet,
                                                           engine_render::sprite::BlendMode::Alpha};
    engine_render::overlay_layers::draw_layers(live.gpu, frame, W, H, s.overlays, s.hovered, painters,
                                               s.overlay_quads);
}

}  // namespace

// Fits the surface to the window, acquires a frame, draws the scene and then the overlay, and
// presents. The order matters, because all drawing after the acquire uses the frame's own size.
void Shell::redraw() {
    // The batches need only the sheets' geometry; copying the pixels of every
    // sheet on every frame would cost megabytes of copies per frame.
    std::vector<engine_render::sheet::SheetGeometry> sheets;
    sheets.reserve(1 + extra_sheets.size());
    sheets.push_back(sheet.geometry());
    for (const auto& extra : extra_sheets) sheets.push_back(extra.geometry());
    // The drawing helpers dereference `live` without a check and rely on this return.
    if (!live || minimised) return;
    Live& l = *live;
    {
        // Keeps a zero side away from the surface: 0 by 600 becomes 1 by 600.
        const auto [w, h] =
            at_least_one(l.window->inner_size().first, l.window->inner_size().second);
        l.target.resize(l.gpu, w, h);
    }
    std::vector<engine_app::game::View> views;
    if (world) views = game.views();
    auto frame = l.target.acquire(l.gpu);
    // Without a frame this turn is skipped, and the overlays and button areas stay as they were.
    if (!frame) return;
    // The frame's own size: the surface may just have been configured anew.
    const auto [W, H] = frame->size();
    // The surface's size is the window's as the player sees it, also where the
    // window library's own idea lags behind (leaving full screen without a
    // window manager to carry it out).
    normal_size = normal_window_size(normal_size, W, H, fullscreen);
    // Only the first compositor's size is compared, so all three must change together. They are
    // swapped in only if every creation succeeded; otherwise the old ones stay and the next frame
    // tries again.
    if (l.compositor.width() != W || l.compositor.height() != H) {
        auto c = engine_gpu::compositor::Compositor::create(l.gpu, W, H);
        auto b = engine_gpu::compositor::Compositor::create(l.gpu, W, H);
        auto li = engine_gpu::compositor::Compositor::create(l.gpu, W, H);
        if (c.ok() && b.ok() && li.ok()) {
            l.compositor = std::move(c).value();
            l.bloom_source = std::move(b).value();
            l.light_buffer = std::move(li).value();
        }
    }
    // Zero views or a single one both use the shell's own camera; a lone view from the game is not
    // read.
    if (views.size() > 1) {
        draw_split_views(*this, *frame, W, H, views, sheets);
    } else {
        draw_single_view(*this, *frame, W, H, sheets);
    }
    draw_overlay(*this, *frame, W, H);
    // Uses up the frame, so nothing can be drawn into it after this.
    std::move(*frame).present(l.gpu);
}

}  // namespace engine_app::shell
