// A 1920x1080 terrain picture drawn and read back, against a bare clear and
// read-back of the same size, side by side on one headless context. The picture
// repeated (a camera at rest), with the camera scrolling and gliding, and jumping
// (every picture shaded anew), and
// the least any drawn picture of that size costs: one textured quad over it;
// and the fog of tile rectangles laid over a picture.
// Run with VK_ICD_FILENAMES pointing at the driver to measure (lavapipe here).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

#include "engine/core/panic.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/atlas.hpp"
#include "engine/render/headless.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/render/sprite_scroll.hpp"
#include "engine/render/terrain_view.hpp"

namespace {

using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;
using engine_core::layer::TerrainLayer;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

/// A 96 x 96 two-player map with every ground kind, cliff ridges and resource fields.
Terrain bench_map() {
    const std::uint32_t n = 96;
    std::vector<Ground> ground(n * n);
    std::vector<std::uint8_t> amounts(n * n, 0);
    for (std::uint32_t r = 0; r < n; ++r) {
        for (std::uint32_t c = 0; c < n; ++c) {
            Ground g = static_cast<Ground>(((c / 7) * 3 + (r / 9)) % 7);
            if (g == Ground::Cliff && (c + r) % 5 != 0) g = Ground::Earth;
            ground[r * n + c] = g;
            if ((c / 12 + r / 12) % 4 == 1)
                amounts[r * n + c] = static_cast<std::uint8_t>((c * 7 + r) % 13);
        }
    }
    auto t = Terrain::from_parts(n, n, 2, 481516, ground, amounts, {8 * n + 8, 87 * n + 87},
                                 {40 * n + 40});
    if (!t.ok()) engine_core::panic("the benchmark map is valid: " + t.error().to_text());
    return std::move(t).value();
}

engine_gpu::context::GpuContext context() {
    auto ctx = engine_gpu::context::GpuContext::new_headless();
    if (!ctx.ok())
        engine_core::panic("a headless context for the benchmark: " + ctx.error().to_text());
    return std::move(ctx).value();
}

/// The fixed view and sheets of the terrain picture.
struct TerrainScene {
    engine_gpu::context::GpuContext ctx = context();
    Terrain map = bench_map();
    engine_render::iso::IsoGrid grid = engine_render::iso::IsoGrid::create(64, 32);
    engine_render::iso::IsoView view =
        engine_render::iso::IsoView::with_zoom(grid, kWidth, kHeight, 48, 48, 1);
    std::vector<engine_render::sheet::SpriteSheet> sheets{
        engine_render::atlas::TileAtlas::create(grid).sheet};
    std::vector<TerrainLayer> layers{TerrainLayer::Ground, TerrainLayer::Cliffs,
                                     TerrainLayer::Morvane, TerrainLayer::StartMarkers};
    engine_render::sprite::SpriteBatch batch() const { return batch_of(view); }
    engine_render::sprite::SpriteBatch batch_of(const engine_render::iso::IsoView& v) const {
        return engine_render::sprite::SpriteBatch::build_multi(
            engine_render::terrain_view::terrain_quads_in_view(map, v, layers),
            std::span<const engine_render::sheet::SpriteSheet>(sheets), kWidth, kHeight, false);
    }
    engine_render::sprite_renderer::SpriteRenderer renderer(
        const engine_gpu::target::RenderTarget& target) const {
        return engine_render::sprite_renderer::SpriteRenderer::new_multi(ctx, sheets, target)
            .value();
    }
};

/// Two views of the map 1920 pixels apart, sharing no pixel of the target.
std::pair<std::int32_t, std::int32_t> far_view(std::int32_t frame) {
    return frame % 2 == 0 ? std::pair{33, 63} : std::pair{63, 33};
}

/// The terrain picture drawn and read back over and over, the camera resting on
/// one tile or, with two views, moving between neighbouring tiles so that no
/// draw repeats the one before: each picture is the last one moved (the
/// renderer moves the kept picture and draws the strips it uncovers). Jumping,
/// the views share no pixel and every picture is shaded anew.
void terrain_pictures(benchmark::State& state, std::int32_t views, bool jumping = false) {
    TerrainScene scene;
    auto& ctx = scene.ctx;
    auto target = engine_gpu::target::RenderTarget::create(ctx, kWidth, kHeight).value();
    auto renderer = scene.renderer(target);
    const auto matrix = engine_render::camera::pixel_space_matrix(kWidth, kHeight);
    std::size_t drawn = 0;
    std::int32_t frame = 0;
    for (auto _ : state) {
        const auto [column, row] = jumping ? far_view(frame) : std::pair{48 + frame % views, 48};
        ++frame;
        const auto view =
            engine_render::iso::IsoView::with_zoom(scene.grid, kWidth, kHeight, column, row, 1);
        auto batch = scene.batch_of(view);
        drawn = batch.drawn;
        renderer.draw(ctx, target, matrix, batch, 0x1a1410u);
        auto pixels = target.read_rgba8(ctx);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["sprites"] = static_cast<double>(drawn);
    state.counters["copied"] = static_cast<double>(renderer.copied_pictures());
    state.counters["moved"] = static_cast<double>(renderer.moved_pictures());
}

void BM_TerrainRenderAndReadback(benchmark::State& state) {
    terrain_pictures(state, 1);
}
BENCHMARK(BM_TerrainRenderAndReadback)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TerrainRenderAndReadbackMoving(benchmark::State& state) {
    terrain_pictures(state, 2);
}
BENCHMARK(BM_TerrainRenderAndReadbackMoving)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_TerrainRenderAndReadbackJumping(benchmark::State& state) {
    terrain_pictures(state, 2, true);
}
BENCHMARK(BM_TerrainRenderAndReadbackJumping)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

/// The terrain picture of one view drawn and read back while the camera glides by
/// whole pixels on the target (as smoothing and shaking move it): the same quads
/// under a matrix moved by a different number of pixels every draw.
void BM_TerrainRenderAndReadbackGliding(benchmark::State& state) {
    TerrainScene scene;
    auto& ctx = scene.ctx;
    auto target = engine_gpu::target::RenderTarget::create(ctx, kWidth, kHeight).value();
    auto renderer = scene.renderer(target);
    const auto batch = scene.batch();
    std::int32_t frame = 0;
    for (auto _ : state) {
        auto matrix = engine_render::camera::pixel_space_matrix(kWidth, kHeight);
        const float dx = static_cast<float>(frame % 7 - 3);
        const float dy = static_cast<float>(frame++ % 5 - 2);
        for (int row = 0; row < 4; ++row)
            matrix[12 + row] += matrix[row] * dx + matrix[4 + row] * dy;
        renderer.draw(ctx, target, matrix, batch, 0x1a1410u);
        auto pixels = target.read_rgba8(ctx);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["copied"] = static_cast<double>(renderer.copied_pictures());
    state.counters["moved"] = static_cast<double>(renderer.moved_pictures());
}
BENCHMARK(BM_TerrainRenderAndReadbackGliding)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// Where the terrain picture's time goes, step by step.

void BM_TerrainQuads(benchmark::State& state) {
    TerrainScene scene;
    for (auto _ : state) {
        auto quads =
            engine_render::terrain_view::terrain_quads_in_view(scene.map, scene.view, scene.layers);
        benchmark::DoNotOptimize(quads.data());
    }
}
BENCHMARK(BM_TerrainQuads)->Unit(benchmark::kMillisecond);

void BM_TerrainBatchBuild(benchmark::State& state) {
    TerrainScene scene;
    const auto quads =
        engine_render::terrain_view::terrain_quads_in_view(scene.map, scene.view, scene.layers);
    for (auto _ : state) {
        auto batch = engine_render::sprite::SpriteBatch::build_multi(
            quads, std::span<const engine_render::sheet::SpriteSheet>(scene.sheets), kWidth,
            kHeight, false);
        benchmark::DoNotOptimize(batch.vertices.data());
    }
}
BENCHMARK(BM_TerrainBatchBuild)->Unit(benchmark::kMillisecond);

/// Telling that the picture of one view is the picture of its neighbour moved.
void BM_TerrainFindScroll(benchmark::State& state) {
    TerrainScene scene;
    const auto before = scene.batch();
    const auto now = scene.batch_of(
        engine_render::iso::IsoView::with_zoom(scene.grid, kWidth, kHeight, 49, 48, 1));
    std::vector<engine_render::sheet::SheetGeometry> geometry;
    for (const auto& s : scene.sheets) geometry.push_back(s.geometry());
    for (auto _ : state) {
        auto moved = engine_render::sprite_scroll::find_scroll({before.vertices, before.runs, {}},
                                                               {now.vertices, now.runs, {}}, kWidth,
                                                               kHeight, geometry);
        if (!moved) state.SkipWithError("the views are one tile apart");
        benchmark::DoNotOptimize(moved);
    }
}
BENCHMARK(BM_TerrainFindScroll)->Unit(benchmark::kMicrosecond);

/// The draw of a built batch until the device is idle, without read-back. Two
/// batches (views sharing no pixel) take turns, so every draw is
/// shaded whole and none copies or moves a kept picture.
void BM_TerrainDrawOnly(benchmark::State& state) {
    TerrainScene scene;
    auto target = engine_gpu::target::RenderTarget::create(scene.ctx, kWidth, kHeight).value();
    auto renderer = scene.renderer(target);
    const auto matrix = engine_render::camera::pixel_space_matrix(kWidth, kHeight);
    const auto batch_at = [&](std::int32_t frame) {
        const auto [column, row] = far_view(frame);
        return scene.batch_of(
            engine_render::iso::IsoView::with_zoom(scene.grid, kWidth, kHeight, column, row, 1));
    };
    const auto first = batch_at(0);
    const auto second = batch_at(1);
    renderer.draw(scene.ctx, target, matrix, first,
                  0x1a1410u);  // the driver builds its shaders on first use
    scene.ctx.wait_idle();
    std::size_t frame = 0;
    for (auto _ : state) {
        renderer.draw(scene.ctx, target, matrix, frame++ % 2 == 0 ? second : first, 0x1a1410u);
        scene.ctx.wait_idle();
    }
    state.counters["copied"] = static_cast<double>(renderer.copied_pictures());
    state.counters["moved"] = static_cast<double>(renderer.moved_pictures());
}
BENCHMARK(BM_TerrainDrawOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

/// One submitted clear pass of the whole target.
void clear(const engine_gpu::context::GpuContext& ctx, engine_gpu::target::RenderTarget& target) {
    engine_gpu::encoder::CommandEncoder encoder(ctx);
    target.begin_clear_pass(encoder, {0.0625, 0.08, 0.1, 1.0});
    encoder.submit();
}

/// A bare clear until the device is idle, without read-back.
void BM_ClearOnly(benchmark::State& state) {
    auto ctx = context();
    auto target = engine_gpu::target::RenderTarget::create(ctx, kWidth, kHeight).value();
    for (auto _ : state) {
        clear(ctx, target);
        ctx.wait_idle();
    }
}
BENCHMARK(BM_ClearOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_ClearAndReadback(benchmark::State& state) {
    auto ctx = context();
    auto target = engine_gpu::target::RenderTarget::create(ctx, kWidth, kHeight).value();
    for (auto _ : state) {
        clear(ctx, target);
        auto pixels = target.read_rgba8(ctx);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_ClearAndReadback)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// The least a drawn picture costs: one quad over the whole target, textured
/// from a small image stretched one texel to many pixels (uploaded once), drawn
/// over a clear and read back. Every pixel is shaded once, with no edges
/// between triangles inside the picture.
void BM_WholePictureQuadAndReadback(benchmark::State& state) {
    auto ctx = context();
    auto target = engine_gpu::target::RenderTarget::create(ctx, kWidth, kHeight).value();
    const std::vector<engine_render::sheet::SpriteSheet> sheets{
        engine_render::atlas::TileAtlas::create(engine_render::iso::IsoGrid::create(64, 32)).sheet};
    auto renderer =
        engine_render::sprite_renderer::SpriteRenderer::new_multi(ctx, sheets, target).value();
    const auto matrix = engine_render::camera::pixel_space_matrix(kWidth, kHeight);
    std::vector<std::uint8_t> image(16 * 16 * 4);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 37);
    for (auto _ : state) {
        clear(ctx, target);
        renderer.draw_image(ctx, target, matrix, 0, 0, kWidth, kHeight, 16, 16, image);
        auto pixels = target.read_rgba8(ctx);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_WholePictureQuadAndReadback)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

/// A fog over the whole map seen at once, as a strategy game lays it: one
/// rectangle per unseen tile (16 x 8, half-tile steps, overlapping its
/// neighbours), showing a plain white cell scaled, dark and half or nearly
/// opaque, blended over the picture. Two seen discs leave holes. The draw of a
/// built batch until the device is idle.
void BM_FogOverlay(benchmark::State& state) {
    const auto w = static_cast<std::uint32_t>(state.range(0));
    const auto h = static_cast<std::uint32_t>(state.range(1));
    auto ctx = context();
    auto target = engine_gpu::target::RenderTarget::create(ctx, w, h).value();
    auto white = engine_render::sheet::SpriteSheet::create(16, 12, 1, 1).value();
    std::fill(white.pixels.begin(), white.pixels.end(), std::uint8_t{255});
    const std::vector<engine_render::sheet::SpriteSheet> sheets{white};
    auto renderer =
        engine_render::sprite_renderer::SpriteRenderer::new_multi(ctx, sheets, target).value();
    const auto grid = engine_render::iso::IsoGrid::create(16, 8);
    const auto view = engine_render::iso::IsoView::with_zoom(grid, w, h, 48, 48, 1);
    const auto distance2 = [](std::int32_t k, std::int32_t i, std::int32_t ck, std::int32_t ci) {
        return (k - ck) * (k - ck) + (i - ci) * (i - ci);
    };
    std::vector<engine_render::sprite::SpriteQuad> quads;
    for (std::int32_t i = 0; i < 96; ++i) {
        for (std::int32_t k = 0; k < 96; ++k) {
            const std::int32_t near = std::min(distance2(k, i, 30, 62), distance2(k, i, 62, 30));
            if (near <= 64) continue;  // seen
            const auto [px, py] = view.point_on_image(static_cast<float>(k), static_cast<float>(i));
            engine_render::sprite::SpriteQuad q;
            q.key = {py, px, 1, static_cast<std::uint32_t>(i * 96 + k)};
            q.x = static_cast<std::int32_t>(px - 8);
            q.y = static_cast<std::int32_t>(py - 4);
            q.width = 16;
            q.height = 8;
            q.tint = {6, 8, 12, static_cast<std::uint8_t>(near <= 196 ? 120 : 236)};
            quads.push_back(q);
        }
    }
    auto batch = engine_render::sprite::SpriteBatch::build_multi(
        std::move(quads), std::span<const engine_render::sheet::SpriteSheet>(sheets), w, h, false);
    batch.blend = engine_render::sprite::BlendMode::Alpha;
    clear(ctx, target);
    const auto matrix = engine_render::camera::pixel_space_matrix(w, h);
    renderer.draw_overlay(ctx, target, matrix, batch);  // the driver builds its shaders
    ctx.wait_idle();
    for (auto _ : state) {
        renderer.draw_overlay(ctx, target, matrix, batch);
        ctx.wait_idle();
    }
    state.counters["quads"] = static_cast<double>(batch.drawn);
}
BENCHMARK(BM_FogOverlay)
    ->ArgNames({"w", "h"})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace
