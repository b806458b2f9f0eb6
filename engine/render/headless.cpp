/*
 * Draws meshes, sprite batches and terrain offscreen and returns the pixels as an RGBA image.
 * After a context is created, drawing follows one path: check the device limit, create the target,
 * create a renderer, draw, read back. Demo names are resolved to meshes and a camera before
 * joining the mesh path, and terrain is turned into a sprite batch before joining the batch path.
 * The functions keep no state between calls, so a failing step simply returns its error.
 */
#include "engine/render/headless.hpp"

#include <fmt/format.h>

#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/atlas.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/render/terrain_view.hpp"

namespace engine_render::headless {

using engine_core::EngineError;
using engine_core::Result;
using engine_core::error::ErrorCode;
using engine_core::image::Rgba8Image;
using engine_gpu::context::GpuContext;
using engine_gpu::target::RenderTarget;

// An unknown name gives no value, which render_demo turns into an error; a new demo also belongs
// in that function's hint.
std::optional<std::vector<mesh::Mesh>> demo_meshes(std::string_view name) {
    if (name == "cube") return std::vector<mesh::Mesh>{mesh::Mesh::cube()};
    if (name == "textured") return std::vector<mesh::Mesh>{mesh::Mesh::textured_quad_grid(64)};
    return std::nullopt;
}

std::optional<camera::Camera> demo_camera(std::string_view name, std::uint32_t width, std::uint32_t height) {
    // This division comes before the name is looked at, so the height must not be 0; render_demo
    // calls check_size first.
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    camera::Camera cam;
    cam.target = {0.0f, 0.0f, 0.0f};
    cam.up = {0.0f, 1.0f, 0.0f};
    if (name == "perspective") {
        cam.projection = camera::Perspective{0.7853982f, aspect, 0.1f, 100.0f};
        cam.eye = {2.5f, 2.0f, 4.0f};
        return cam;
    }
    if (name == "isometric") {
        cam.projection = camera::Orthographic{2.6f, aspect, 0.1f, 100.0f};
        // Equal components put the eye on the diagonal of the three axes, 10 units from the
        // target: 3 x 5.7735027 squared is about 100.
        cam.eye = {5.7735027f, 5.7735027f, 5.7735027f};
        return cam;
    }
    return std::nullopt;
}

namespace {

// Shared tail of render_demo and render_meshes. It expects sides of at least 1, because only the
// upper limit is checked here, and that limit is known only once a context exists.
Result<Rgba8Image> draw_meshes(const GpuContext& ctx, std::span<const mesh::Mesh> meshes, const camera::Camera& cam,
                               std::uint32_t width, std::uint32_t height) {
    const std::uint32_t limit = ctx.max_texture_dimension_2d();
    if (width > limit || height > limit) {
        return EngineError(ErrorCode::InvalidDimensions,
                           fmt::format("width and height must not exceed {} pixels, the limit this engine currently "
                                       "requests from the graphics device (not necessarily the device's own maximum); "
                                       "got {}x{}",
                                       limit, width, height))
            .with_hint("choose a width and a height within the requested limit");
    }
    ENGINE_TRY_ASSIGN(auto target, RenderTarget::create(ctx, width, height));
    ENGINE_TRY_ASSIGN(auto renderer, renderer::Renderer::create(ctx));
    ENGINE_TRY(renderer.draw(ctx, target, cam, meshes));
    return Rgba8Image(width, height, target.read_rgba8(ctx));
}

// Separate from the upper limit so that it can run before a context is created: a zero side fails
// without touching the GPU.
Result<void> check_size(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) {
        return EngineError(ErrorCode::InvalidDimensions,
                           fmt::format("width and height must both be at least 1 pixel, got {}x{}", width, height))
            .with_hint("choose a width and a height of 1 or greater");
    }
    return {};
}

}  // namespace

Result<Rgba8Image> render_demo(std::string_view demo, std::string_view camera_name, std::uint32_t width,
                               std::uint32_t height) {
    ENGINE_TRY(check_size(width, height));
    auto meshes = demo_meshes(demo);
    if (!meshes) {
        return EngineError(ErrorCode::AssetMissing, fmt::format("unknown demo scene: {}", demo))
            .with_hint("known demos: cube, textured");
    }
    auto cam = demo_camera(camera_name, width, height);
    if (!cam) {
        return EngineError(ErrorCode::AssetMissing, fmt::format("unknown camera: {}", camera_name))
            .with_hint("known cameras: perspective, isometric");
    }
    // The context comes last, so a wrong size or name is reported even where no context can be
    // created.
    ENGINE_TRY_ASSIGN(auto ctx, GpuContext::new_headless());
    return draw_meshes(ctx, *meshes, *cam, width, height);
}

Result<Rgba8Image> render_meshes(std::span<const mesh::Mesh> meshes, const camera::Camera& cam, std::uint32_t width,
                                 std::uint32_t height) {
    ENGINE_TRY(check_size(width, height));
    ENGINE_TRY_ASSIGN(auto ctx, GpuContext::new_headless());
    return draw_meshes(ctx, meshes, cam, width, height);
}

Result<Rgba8Image> render_batch(std::span<const sheet::SpriteSheet> sheets, const sprite::SpriteBatch& batch,
                                std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> background) {
    ENGINE_TRY_ASSIGN(auto ctx, GpuContext::new_headless());
    const std::uint32_t limit = ctx.max_texture_dimension_2d();
    if (width == 0 || height == 0 || width > limit || height > limit) {
        return EngineError(ErrorCode::InvalidDimensions,
                           fmt::format("the scene asks for {}x{}, above the {} pixel limit this engine requests from "
                                       "the graphics device",
                                       width, height, limit))
            .with_hint("lower the view's size, or raise the limit the engine requests");
    }
    ENGINE_TRY_ASSIGN(auto target, RenderTarget::create(ctx, width, height));
    ENGINE_TRY_ASSIGN(auto renderer, sprite_renderer::SpriteRenderer::new_multi(ctx, sheets, target));
    // Red goes into the lowest byte and the top byte stays 0: {16, 32, 48} becomes 0x00302010.
    const std::uint32_t clear = static_cast<std::uint32_t>(background[0]) |
                                (static_cast<std::uint32_t>(background[1]) << 8) |
                                (static_cast<std::uint32_t>(background[2]) << 16);
    renderer.draw(ctx, target, camera::pixel_space_matrix(width, height), batch, clear);
    return Rgba8Image(width, height, target.read_rgba8(ctx));
}

// Turns a bad zoom into an error before IsoView sees it, which would stop the program on zoom 0.
// Tile sizes that break the grid kind's rules are not checked here and still stop the program in
// with_kind.
Result<TerrainScene> terrain_scene(const engine_scene::format::TerrainViewSpec& spec, std::uint32_t zoom) {
    if (zoom == 0) {
        return EngineError(ErrorCode::InvalidArgument, "a zoom of 0 shows no tile; the zoom is at least 1")
            .with_hint("pass a zoom of 1 or more");
    }
    // Taken in 64 bits so that the product cannot wrap before the comparison. A side of 64 passes
    // with a zoom of 262144, exactly 2^24, and fails with 262145. The bound also keeps the 32-bit
    // products in IsoView from overflowing.
    const std::uint64_t widest = static_cast<std::uint64_t>(std::max(spec.tile_size[0], spec.tile_size[1])) * zoom;
    if (widest > (1ull << 24)) {
        return EngineError(ErrorCode::InvalidArgument,
                           fmt::format("a zoom of {} makes tiles of {} pixels, more than a picture can show", zoom,
                                       widest))
            .with_hint("pass a smaller zoom");
    }
    TerrainScene s;
    // This grid keeps the unzoomed tile size, while the view holds its own copy scaled by the
    // zoom.
    s.grid = iso::IsoGrid::with_kind(spec.grid_kind, spec.tile_size[0], spec.tile_size[1]);
    s.view = iso::IsoView::with_zoom(s.grid, spec.size[0], spec.size[1], static_cast<std::int32_t>(spec.center_tile[0]),
                                     static_cast<std::int32_t>(spec.center_tile[1]), zoom);
    return s;
}

Result<Rgba8Image> render_terrain(const engine_assets::terrain::Terrain& terrain,
                                  const engine_scene::format::TerrainViewSpec& spec, std::uint32_t zoom,
                                  bool keep_all) {
    ENGINE_TRY_ASSIGN(auto scene, terrain_scene(spec, zoom));
    std::vector<sheet::SpriteSheet> sheets;
    // The atlas is built from the unzoomed grid, whereas the quads come from the zoomed view, so
    // the zoom does not change the atlas.
    sheets.push_back(atlas::TileAtlas::create(scene.grid).sheet);
    auto quads = terrain_view::terrain_quads_with_cells(terrain, scene.view, spec.layers, nullptr);
    auto batch = sprite::SpriteBatch::build_multi(std::move(quads), std::span<const sheet::SpriteSheet>(sheets),
                                                  spec.size[0], spec.size[1], keep_all);
    return render_batch(sheets, batch, spec.size[0], spec.size[1], spec.background);
}

// Builds the whole batch and keeps only its count. A tile size that breaks the grid kind's rules
// stops the program here too.
std::uint64_t terrain_sprite_count(const engine_assets::terrain::Terrain& terrain,
                                   const engine_scene::format::TerrainViewSpec& spec) {
    const auto grid = iso::IsoGrid::with_kind(spec.grid_kind, spec.tile_size[0], spec.tile_size[1]);
    const auto atlas = atlas::TileAtlas::create(grid);
    const auto view = iso::IsoView::with_zoom(grid, spec.size[0], spec.size[1],
                                              static_cast<std::int32_t>(spec.center_tile[0]),
                                              static_cast<std::int32_t>(spec.center_tile[1]), 1);
    return terrain_view::build_batch(terrain, view, atlas.sheet, spec.layers, true).drawn;
}

}  // namespace engine_render::headless
