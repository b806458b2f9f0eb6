#pragma once
// The game's own ground: a sheet of diamond tiles painted from seven ground
// colours, tileable value noise and a few patterns, with dithered edge tiles
// between ground kinds and the painted resource crystals; and the lookup that
// tells the engine's terrain drawing which cell shows a map tile.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/assets/terrain.hpp"
#include "engine/core/result.hpp"
#include "engine/render/iso.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/terrain_view.hpp"

namespace morvane::look {

using engine_assets::terrain::Terrain;

inline constexpr std::uint32_t kTerrainColumns = 32;
inline constexpr std::uint32_t kTerrainRows = 20;
inline constexpr std::uint32_t kFirstEdgeCell = 448;
inline constexpr std::uint32_t kFirstCrystalCell = 616;

/// The terrain sheet of a grid, or INVALID_DIMENSIONS for tiles too large for it.
engine_core::Result<engine_render::sheet::SpriteSheet> terrain_sheet(const engine_render::iso::IsoGrid& grid);

/// The ground colour of a kind at map point (a, b) in tiles, not clamped.
std::array<float, 3> ground_rgb(std::uint8_t kind, float a, float b);

/// Value noise in 0..1 with `scale` lattice steps per tile, repeating every 8 tiles.
float periodic_noise(float a, float b, std::int32_t scale, std::uint32_t seed);

/// The neighbour (kind, side 0 east, 1 south, 2 west, 3 north) of the highest
/// edge priority above `kind`'s own; the earliest side wins a tie.
std::optional<std::pair<std::uint8_t, std::uint8_t>> dominant_neighbour(const Terrain& map, std::uint32_t column,
                                                                        std::uint32_t row, std::uint8_t kind);

/// The ground or edge cell of a tile.
std::uint32_t terrain_ground_cell(const Terrain& map, std::uint32_t column, std::uint32_t row, std::uint8_t kind);
/// The crystal cell of a resource tile of `level` (0 to 3), a fixed variant per tile.
std::uint32_t terrain_morvane_cell(std::uint32_t column, std::uint32_t row, std::uint8_t level);

/// The terrain sheet's index among all sheets: 9 with the prerendered unit pictures, else 1.
std::uint8_t terrain_sheet_index();

/// The game's answers to the engine's terrain drawing.
class MorvaneTerrainCells final : public engine_render::terrain_view::TerrainCells {
public:
    std::pair<std::uint32_t, std::uint8_t> ground_cell(const Terrain& terrain, std::uint32_t column,
                                                       std::uint32_t row, std::uint8_t ground) const override;
    std::pair<std::uint32_t, std::uint8_t> morvane_cell(const Terrain& terrain, std::uint32_t column,
                                                        std::uint32_t row, std::uint8_t level) const override;
};

}  // namespace morvane::look
