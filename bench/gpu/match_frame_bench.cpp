// The frame the game window draws during a match, drawn offscreen on a headless
// context: the terrain and sprites of the camera's view, the ground decals and
// effects, the lighting and bloom passes, the fog and the HUD, all as the game
// supplies them, in the order and with the renderers the window uses. Effects
// on is the game's default (bloom and lighting on); effects off switches both
// off. The frame is drawn into an image that, like the window's, is not an
// offscreen render target: no draw into it copies a picture kept from an
// earlier frame. Each frame ends when the device has finished it (no read-back).
// After the timed frames, a few more are drawn step by step: "<step> ms" is the
// wall time of each step waited for on the device, and "gpu <pass> ms" the GPU
// time of each pass of the compositors, from timestamp queries (passes of one
// kind added up per frame; "gpu passes ms" is their sum).
// whole_lights 1 draws every light as a pass over the whole picture, as the
// light map was built before lights were limited to their reach.
// sheet_atlas 0 draws a batch whose runs switch sheets with one draw per run and
// the run's own sheet binding, as before all sheets shared one atlas texture.
// Run with VK_ICD_FILENAMES pointing at the driver to measure (lavapipe here).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/app/blended_batch.hpp"
#include "engine/core/panic.hpp"
#include "engine/gpu/compositor.hpp"
#include "engine/gpu/profiler_passes.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/lighting.hpp"
#include "engine/render/overlay_layers.hpp"
#include "engine/render/postprocess.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/render/terrain_view.hpp"
#include "engine/render/text.hpp"
#include "engine/render/ttf_font.hpp"
#include "engine/sim/schedule.hpp"
#include "spiele/morvane/game/morvane.hpp"

namespace {

namespace app = engine_app::game;
using engine_gpu::compositor::Compositor;
using engine_gpu::compositor::MaterialRegistry;
using engine_gpu::compositor::PassChain;
using engine_gpu::context::GpuContext;
using engine_gpu::target::RenderTarget;
using engine_render::camera::Mat4;
using engine_render::sprite::SpriteBatch;
using engine_render::sprite::SpriteQuad;
using Overlay = engine_render::text::Overlay;
using engine_render::sprite_renderer::SpriteRenderer;

/// Ticks of a computer-against-computer match before the measured frame.
constexpr std::uint64_t kTicks = 3600;

template <typename T>
T need(engine_core::Result<T> r, const char* what) {
    if (!r.ok()) engine_core::panic(std::string(what) + ": " + r.error().to_text());
    return std::move(r).value();
}

std::uint32_t clear_rgb(const std::array<std::uint8_t, 3>& c) {
    return static_cast<std::uint32_t>(c[0]) | (static_cast<std::uint32_t>(c[1]) << 8) |
           (static_cast<std::uint32_t>(c[2]) << 16);
}

/// The frame as the window's own image looks to the renderers: a colour target
/// that is not an offscreen render target, so no draw into it copies a picture
/// kept from an earlier frame (the window's swapchain images never do).
class WindowLikeFrame final : public engine_gpu::window::ColorTarget {
  public:
    explicit WindowLikeFrame(RenderTarget image) : image_(std::move(image)) {}
    VkFormat format() const override { return image_.format(); }
    engine_gpu::window::ColorView color_view() const override { return image_.color_view(); }
    std::pair<std::uint32_t, std::uint32_t> size() const override { return image_.size(); }

  private:
    RenderTarget image_;
};

/// Milliseconds per step of the frame, each step waited for on the device
/// before the next begins (only when asked for: the waits cost time).
struct Sections {
    bool on = false;
    std::map<std::string, double> total;
    std::chrono::steady_clock::time_point start;
};

/// A match in progress and everything the window holds to draw it.
struct MatchFrame {
    MatchFrame(std::uint32_t width, std::uint32_t height, bool effects)
        : W(width),
          H(height),
          ctx(need(GpuContext::new_headless_profiling(true), "a headless context")),
          map(need(engine_assets::terrain::Terrain::parse_text(std::string(game.default_map_text()),
                                                               "<built in>"),
                   "the built-in map")),
          spec(need(game.default_view(), "the default view")),
          grid(app::IsoGrid::with_kind(spec.grid_kind, spec.tile_size[0], spec.tile_size[1])),
          frame(need(RenderTarget::create(ctx, W, H), "the frame")),
          materials(MaterialRegistry::create(ctx)),
          compositor(need(Compositor::create(ctx, W, H), "a compositor")),
          bloom_source(need(Compositor::create(ctx, W, H), "a compositor")),
          light_buffer(need(Compositor::create(ctx, W, H), "a compositor")) {
        game.set_graphics_switches(effects, effects, game.particle_amount);
        if (game.tall_cells()) grid.tall_cells = true;
        layers = spec.layers;
        layer_above = engine_render::sprite_layer_above(layers);
        background = spec.background;
        camera_cell = {spec.center_tile[0], spec.center_tile[1]};
        sheet = need(game.sheet(grid), "the main sheet");
        extra = need(game.extra_sheets(grid), "the extra sheets");
        std::vector<app::SpriteSheet> all{sheet};
        all.insert(all.end(), extra.begin(), extra.end());
        font = engine_render::text::font_sheet();
        ttf = need(engine_render::ttf_font::ttf_font_sheet(), "the TrueType sheet");
        sprite_renderer.emplace(
            need(SpriteRenderer::new_multi(ctx, all, frame), "the sprite renderer"));
        text_renderer.emplace(need(SpriteRenderer::create(ctx, font, frame), "the text renderer"));
        ttf_renderer.emplace(
            need(SpriteRenderer::create(ctx, ttf, frame), "the TrueType renderer"));
        scene_renderer.emplace(
            need(SpriteRenderer::new_multi(ctx, all, compositor.current_target()),
                 "the scene renderer"));
        bloom_ids = engine_render::postprocess::Bloom::register_materials(ctx, materials);
        light_ids = engine_render::lighting::LightingMaterials::register_materials(ctx, materials);
        pass_timer = engine_gpu::profiler::PassTimer::create(ctx, 128);
        play();
    }

    /// Both sides played by the computer up to the last tick, whose sprites
    /// before and after are kept as the window keeps them.
    void play() {
        const std::vector<std::uint8_t> computers{0, 1};
        world.emplace(need(game.build({map, computers, {}, 481516, 60, 0}), "the match"));
        auto schedule = need(game.schedule(), "the schedule");
        engine_sim::events::EventLog log{{}, 100'000, 0, 0};
        std::vector<app::PlayerCommand> commands;
        const auto view = frame_view();
        for (std::uint64_t t = 0; t < kTicks; ++t) {
            if (t + 1 == kTicks) game.visible_sprites(*world, view, layer_above, before);
            commands.clear();
            game.computer_commands(*world, commands);
            engine_sim::schedule::step(*world, schedule, commands, log);
            log.events.clear();
        }
        game.visible_sprites(*world, view, layer_above, after);
    }

    app::IsoView frame_view() const {
        return app::IsoView::with_zoom_offset(
            grid, W, H, static_cast<std::int32_t>(camera_cell.first),
            static_cast<std::int32_t>(camera_cell.second), 1, 0.0f, 0.0f);
    }

    /// A camera at rest: no shake, and a smoothed position that has caught up.
    Mat4 matrix() const { return engine_render::camera::pixel_space_matrix(W, H); }

    std::vector<engine_render::sheet::SheetGeometry> geometries() const {
        std::vector<engine_render::sheet::SheetGeometry> out{sheet.geometry()};
        for (const auto& e : extra) out.push_back(e.geometry());
        return out;
    }

    void begin_sections() {
        if (sections.on) sections.start = std::chrono::steady_clock::now();
    }
    /// Closes the step that began at the last mark and starts the next.
    void mark(const char* name) {
        if (!sections.on) return;
        ctx.wait_idle();
        const auto now = std::chrono::steady_clock::now();
        sections.total[name] +=
            std::chrono::duration<double, std::milli>(now - sections.start).count();
        sections.start = now;
    }

    /// The window's single-view frame: the scene, then the fog, then the HUD.
    void draw() {
        begin_sections();
        const auto sheets = geometries();
        const auto view = frame_view();
        world_quads.clear();
        auto terrain = engine_render::terrain_view::terrain_quads_in_view_with_cells(
            map, view, layers, game.terrain_cells());
        world_quads.insert(world_quads.end(), terrain.begin(), terrain.end());
        const std::size_t sprites_from = world_quads.size();
        auto mixed = engine_render::sprite::interpolate_quads(before, after, 0.5f);
        world_quads.insert(world_quads.end(), mixed.begin(), mixed.end());
        engine_render::terrain_view::raise_on_cliffs(
            map, view, std::span<SpriteQuad>(world_quads).subspan(sprites_from));
        const Mat4 m = matrix();
        const auto bloom = game.bloom(*world);
        const auto lighting = game.lighting(*world, view);
        lights = lighting ? lighting->lights.size() : 0;
        const bool lit = lighting && !lighting->lights.empty();
        if (bloom || lit) {
            std::vector<SpriteQuad> sprite_part(
                world_quads.begin() + static_cast<std::ptrdiff_t>(sprites_from), world_quads.end());
            world_quads.resize(sprites_from);
            auto terrain_batch =
                SpriteBatch::build_multi(std::move(world_quads), sheets, W, H, false);
            auto sprite_batch =
                SpriteBatch::build_multi(std::move(sprite_part), sheets, W, H, false);
            std::optional<SpriteBatch> decals, effects;
            if (auto d = game.ground_decals(*world, view, layer_above); !d.empty())
                decals = SpriteBatch::build(std::move(d), sheet, W, H, false);
            if (auto e = game.effect_sprites(*world, view, layer_above); !e.empty())
                effects = engine_app::shell::blended_batch(std::move(e), sheet, W, H);
            scene_runs = terrain_batch.runs.size() + sprite_batch.runs.size();
            mark("feeds and batches");
            compositor.set_current(0);
            draw_scene(compositor.current_target(), m, terrain_batch, decals, sprite_batch,
                       effects);
            mark("scene");
            PassChain chain;
            if (lit && whole_picture_lights) {
                // For comparison: every light a pass over the whole picture.
                const std::array<float, 2> size{static_cast<float>(W), static_cast<float>(H)};
                light_buffer.set_current(0);
                light_buffer.run(ctx, materials, lighting->light_chain(light_ids, size));
                light_ids.add_apply_pass(chain, light_buffer.current_target());
            } else if (lit) {
                lighting->accumulate(ctx, materials, light_ids, light_buffer);
                light_ids.add_apply_pass(chain, light_buffer.current_target());
            }
            mark("light map");
            if (bloom) {
                bloom_ids.continue_with_passes(ctx, materials, compositor, chain, bloom_source,
                                               *bloom);
                mark("bloom source");
            }
            compositor.run(ctx, materials, chain);
            mark("apply and bloom");
            compositor.present(ctx, frame);
            mark("present");
            world_quads = std::move(terrain_batch).recycle();
        } else {
            auto batch = SpriteBatch::build_multi(std::move(world_quads), sheets, W, H, false);
            scene_runs = batch.runs.size();
            mark("feeds and batches");
            sprite_renderer->draw(ctx, frame, m, batch, clear_rgb(background));
            world_quads = std::move(batch).recycle();
            if (auto e = game.effect_sprites(*world, view, layer_above); !e.empty()) {
                auto effects = engine_app::shell::blended_batch(std::move(e), sheet, W, H);
                sprite_renderer->draw_overlay(ctx, frame, m, effects);
            }
            mark("scene");
        }
        if (auto fog = game.fog_overlay(*world, view, layer_above); !fog.empty()) {
            auto batch = engine_app::shell::blended_batch(std::move(fog), sheet, W, H);
            sprite_renderer->draw_overlay(ctx, frame, m, batch);
        }
        mark("fog");
        draw_hud();
        mark("hud");
    }

    void draw_scene(const RenderTarget& target, const Mat4& m, const SpriteBatch& base,
                    const std::optional<SpriteBatch>& decals, const SpriteBatch& sprites,
                    const std::optional<SpriteBatch>& effects) {
        scene_renderer->draw(ctx, target, m, base, clear_rgb(background));
        if (decals) scene_renderer->draw_overlay(ctx, target, m, *decals);
        scene_renderer->draw_overlay(ctx, target, m, sprites);
        if (effects) scene_renderer->draw_overlay(ctx, target, m, *effects);
    }

    /// The HUD as the window draws it: layer by layer, nothing hovered.
    void draw_hud() {
        overlays.clear();
        game.overlay(*world, W, H, overlays);
        const engine_render::overlay_layers::Painters painters{
            *text_renderer,
            font,
            *sprite_renderer,
            sheet,
            &*ttf_renderer,
            &ttf,
            engine_render::sprite::BlendMode::Alpha};
        engine_render::overlay_layers::draw_layers(ctx, frame, W, H, overlays, std::nullopt,
                                                   painters, overlay_quads);
    }

    /// Times the compositors' passes on the GPU from now on (when the device can).
    void time_passes() {
        if (!pass_timer) return;
        for (Compositor* c : {&compositor, &bloom_source, &light_buffer})
            c->time_passes_with(&*pass_timer);
    }
    /// Adds the GPU times of the frame just finished to `gpu_total`.
    void collect_pass_times() {
        if (!pass_timer) return;
        ctx.wait_idle();
        for (const auto& pass : pass_timer->read(ctx)) {
            if (pass.milliseconds) gpu_total[pass.name] += *pass.milliseconds;
        }
        pass_timer->restart();
    }

    std::uint32_t W;
    std::uint32_t H;
    morvane::game::Morvane game;
    GpuContext ctx;
    engine_assets::terrain::Terrain map;
    engine_scene::format::TerrainViewSpec spec;
    app::IsoGrid grid;
    WindowLikeFrame frame;
    MaterialRegistry materials;
    Compositor compositor;
    Compositor bloom_source;
    Compositor light_buffer;
    engine_render::postprocess::Bloom bloom_ids;
    engine_render::lighting::LightingMaterials light_ids;
    std::optional<SpriteRenderer> sprite_renderer, text_renderer, ttf_renderer, scene_renderer;
    app::SpriteSheet sheet;
    std::vector<app::SpriteSheet> extra;
    app::SpriteSheet font;
    app::SpriteSheet ttf;
    std::vector<engine_core::layer::TerrainLayer> layers;
    std::uint8_t layer_above = 0;
    std::array<std::uint8_t, 3> background{};
    std::pair<std::uint32_t, std::uint32_t> camera_cell;
    std::optional<app::World> world;
    std::vector<SpriteQuad> before, after, world_quads;
    std::vector<Overlay> overlays;
    std::vector<SpriteQuad> overlay_quads;
    std::optional<engine_gpu::profiler::PassTimer> pass_timer;
    std::map<std::string, double> gpu_total;
    std::size_t lights = 0;
    /// Runs of one sheet in the scene's batches (terrain and sprites).
    std::size_t scene_runs = 0;
    bool whole_picture_lights = false;
    Sections sections;
};

void BM_MatchFrame(benchmark::State& state) {
    const auto w = static_cast<std::uint32_t>(state.range(0));
    const auto h = static_cast<std::uint32_t>(state.range(1));
    const bool effects = state.range(2) != 0;
    MatchFrame f(w, h, effects);
    f.whole_picture_lights = state.range(3) != 0;
    for (auto* r : {&f.sprite_renderer, &f.scene_renderer}) (*r)->use_sheet_atlas(state.range(4) != 0);
    // Scrolling, the camera moves one tile back and forth every frame (the
    // sprites keep their places on the target: the same work).
    const bool scrolling = state.range(5) != 0;
    const auto column = f.camera_cell.first;
    std::uint32_t frames = 0;
    const auto next_frame = [&] {
        if (scrolling) f.camera_cell.first = column + frames++ % 2;
        f.draw();
    };
    // The driver builds its shader variants on first use.
    for (int i = 0; i < 3; ++i) {
        next_frame();
        f.ctx.wait_idle();
    }
    for (auto _ : state) {
        next_frame();
        f.ctx.wait_idle();
    }
    state.counters["lights"] = static_cast<double>(f.lights);
    state.counters["scene runs"] = static_cast<double>(f.scene_runs);
    state.counters["terrain copied"] = static_cast<double>(f.scene_renderer->copied_pictures());
    state.counters["terrain moved"] = static_cast<double>(f.scene_renderer->moved_pictures());
    // A few more frames step by step, each step waited for: where the time goes.
    f.sections.on = true;
    f.time_passes();
    constexpr int kProfiled = 3;
    for (int i = 0; i < kProfiled; ++i) {
        next_frame();
        f.collect_pass_times();
    }
    for (const auto& [name, ms] : f.sections.total) state.counters[name + " ms"] = ms / kProfiled;
    double gpu_sum = 0.0;
    for (const auto& [name, ms] : f.gpu_total) {
        state.counters["gpu " + name + " ms"] = ms / kProfiled;
        gpu_sum += ms / kProfiled;
    }
    if (!f.gpu_total.empty()) state.counters["gpu passes ms"] = gpu_sum;
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatchFrame)
    ->ArgNames({"w", "h", "effects", "whole_lights", "sheet_atlas", "scrolling"})
    ->Args({1920, 1080, 1, 0, 1, 0})
    ->Args({1920, 1080, 1, 0, 1, 1})
    ->Args({1920, 1080, 0, 0, 1, 0})
    ->Args({1280, 720, 1, 0, 1, 0})
    ->Args({1280, 720, 1, 0, 1, 1})
    ->Args({1280, 720, 0, 0, 1, 0})
    ->Args({1920, 1080, 1, 1, 1, 0})
    ->Args({1280, 720, 1, 1, 1, 0})
    ->Args({1920, 1080, 1, 0, 0, 0})
    ->Args({1920, 1080, 0, 0, 0, 0})
    ->Args({1280, 720, 1, 0, 0, 0})
    ->Args({1280, 720, 0, 0, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
