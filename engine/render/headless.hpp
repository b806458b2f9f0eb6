#pragma once
// Pictures drawn offscreen without a window, for the headless tools. Every call
// creates its own headless GPU context (and so holds the process-wide GPU lock
// only while it runs), draws, reads the picture back and releases everything.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/image.hpp"
#include "engine/core/result.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"
#include "engine/scene/format.hpp"

namespace engine_render::headless {

/// The meshes of a built-in demo ("cube", "textured"; names compared byte for byte).
std::optional<std::vector<mesh::Mesh>> demo_meshes(std::string_view name);
/// A demo camera ("perspective", "isometric") for a picture of width x height.
std::optional<camera::Camera> demo_camera(std::string_view name, std::uint32_t width, std::uint32_t height);

/// A built-in demo drawn through a demo camera. Checks, in order: a side of 0
/// (INVALID_DIMENSIONS), the demo name, the camera name (ASSET_MISSING), then
/// after creating the context a side above its 2D limit (INVALID_DIMENSIONS).
engine_core::Result<engine_core::image::Rgba8Image> render_demo(std::string_view demo, std::string_view camera,
                                                                std::uint32_t width, std::uint32_t height);

/// Meshes drawn through any camera (the demo path without the name look-ups).
engine_core::Result<engine_core::image::Rgba8Image> render_meshes(std::span<const mesh::Mesh> meshes,
                                                                  const camera::Camera& camera, std::uint32_t width,
                                                                  std::uint32_t height);

/// A built sprite batch drawn over the background colour with the sheets, in a
/// picture of width x height. A size above the context's 2D limit is
/// INVALID_DIMENSIONS ("the scene asks for ..."); so is a sheet above it.
engine_core::Result<engine_core::image::Rgba8Image> render_batch(std::span<const sheet::SpriteSheet> sheets,
                                                                 const sprite::SpriteBatch& batch, std::uint32_t width,
                                                                 std::uint32_t height,
                                                                 std::array<std::uint8_t, 3> background);

/// The grid, view and atlas of a scene's view at a zoom, without a game.
struct TerrainScene {
    iso::IsoGrid grid;
    iso::IsoView view;
};
/// A zoom of 0 (or one whose tiles would not fit 32 bits) is INVALID_ARGUMENT.
engine_core::Result<TerrainScene> terrain_scene(const engine_scene::format::TerrainViewSpec& spec, std::uint32_t zoom);

/// The terrain of a scene's view drawn from the procedural atlas (no game):
/// every tile of the map, sorted and culled (unless `keep_all`), over the view's
/// background, in a picture of the view's size.
engine_core::Result<engine_core::image::Rgba8Image> render_terrain(const engine_assets::terrain::Terrain& terrain,
                                                                   const engine_scene::format::TerrainViewSpec& spec,
                                                                   std::uint32_t zoom, bool keep_all);

/// The number of terrain sprites a scene's view yields for the whole map (the
/// check tool's count): the atlas for the view's grid, a view on the centre tile
/// at zoom 1, and the whole-map batch with culling off. No GPU is touched.
std::uint64_t terrain_sprite_count(const engine_assets::terrain::Terrain& terrain,
                                   const engine_scene::format::TerrainViewSpec& spec);

}  // namespace engine_render::headless
