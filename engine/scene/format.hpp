#pragma once
// Scene files: what a headless run simulates and what a picture shows. A scene is
// strict RON: unknown fields are errors, and every scene that leaves the reader
// has passed validation.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/grid.hpp"
#include "engine/core/layer.hpp"
#include "engine/core/result.hpp"

namespace engine_scene::format {

using engine_core::Result;
using engine_core::grid::GridKind;
using engine_core::layer::TerrainLayer;

/// The only scene format this engine reads.
inline constexpr std::uint32_t kSceneFormat = 1;

/// What to simulate: exactly one of `demo` and `game` is non-empty.
struct SimulationSpec {
    std::string demo;
    std::string game;
    std::uint64_t seed = 0;
    std::uint32_t rate_hz = 0;

    bool operator==(const SimulationSpec&) const = default;
};

/// What to draw: a map, its tile geometry and the picture around a centre tile.
struct TerrainViewSpec {
    /// The map's asset path, relative to the scene's roots.
    std::string terrain;
    GridKind grid_kind = GridKind::Iso;
    /// Width and height of one tile in pixels.
    std::array<std::uint32_t, 2> tile_size{};
    /// Column and row of the tile shown in the middle of the picture.
    std::array<std::uint32_t, 2> center_tile{};
    /// Width and height of the picture in pixels.
    std::array<std::uint32_t, 2> size{};
    /// Layers in drawing order, each at most once, Ground among them.
    std::vector<TerrainLayer> layers;
    /// Red, green, blue.
    std::array<std::uint8_t, 3> background{};

    /// Rules V1 to V6; the first broken one is SCENE_INVALID at `file`, line 1.
    Result<void> validate(std::string_view file) const;
    /// The centre tile must lie on the loaded map.
    Result<void> validate_against_terrain(const engine_assets::terrain::Terrain& terrain,
                                          std::string_view file) const;

    bool operator==(const TerrainViewSpec&) const = default;
};

struct Scene {
    std::uint32_t format = kSceneFormat;
    std::string name;
    std::optional<SimulationSpec> simulation;
    std::optional<TerrainViewSpec> view;

    /// Reads a scene text and validates it; `file` (the path's display text) goes
    /// into every error. Read failures are SCENE_PARSE_FAILED with the line.
    static Result<Scene> parse(std::string_view text, std::string_view file);
    /// The pretty RON form: CR LF line ends, four-space indentation, one bare LF at
    /// the end. Does not validate.
    Result<std::string> to_ron() const;

    /// Rules S1 to S7.
    Result<void> validate(std::string_view file) const;
    /// The view, or SCENE_INVALID when the scene cannot be drawn.
    Result<const TerrainViewSpec*> require_view(std::string_view file) const;
    /// The simulation, or SCENE_INVALID when the scene cannot be stepped.
    Result<const SimulationSpec*> require_simulation(std::string_view file) const;

    bool operator==(const Scene&) const = default;
};

/// The lower-case label messages use for a layer ("ground", "start-markers").
std::string_view layer_label(TerrainLayer layer);

}  // namespace engine_scene::format
