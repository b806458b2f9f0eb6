#pragma once
// Turns a map into sprite quads for a view: a ground quad per tile, a cliff quad
// on every cliff tile, a resource quad where the resource lies and a marker on
// every start tile, each on the layer the view asks for.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/layer.hpp"
#include "engine/render/iso.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"

namespace engine_render::terrain_view {

using engine_assets::terrain::Terrain;
using engine_core::layer::TerrainLayer;

/// How a game picks the sheet cell (and sheet index) of a tile's ground and of its
/// resource field. Cliffs and start markers always use the atlas on sheet 0.
class TerrainCells {
public:
    virtual ~TerrainCells() = default;
    virtual std::pair<std::uint32_t, std::uint8_t> ground_cell(const Terrain& terrain, std::uint32_t column,
                                                               std::uint32_t row, std::uint8_t ground) const = 0;
    virtual std::pair<std::uint32_t, std::uint8_t> morvane_cell(const Terrain& terrain, std::uint32_t column,
                                                                std::uint32_t row, std::uint8_t level) const = 0;
};

/// Columns and rows, ends exclusive.
struct TileSpan {
    std::uint32_t first_column = 0;
    std::uint32_t end_column = 0;
    std::uint32_t first_row = 0;
    std::uint32_t end_row = 0;
    friend bool operator==(const TileSpan&, const TileSpan&) = default;
};

std::vector<sprite::SpriteQuad> terrain_quads_span(const Terrain& terrain, const iso::IsoView& view,
                                                   std::span<const TerrainLayer> layers, TileSpan span,
                                                   const TerrainCells* cells);
std::vector<sprite::SpriteQuad> terrain_quads(const Terrain& terrain, const iso::IsoView& view,
                                              std::span<const TerrainLayer> layers);
std::vector<sprite::SpriteQuad> terrain_quads_in_view(const Terrain& terrain, const iso::IsoView& view,
                                                      std::span<const TerrainLayer> layers);
/// The whole map; `cells` may be null (the atlas's own rule).
std::vector<sprite::SpriteQuad> terrain_quads_with_cells(const Terrain& terrain, const iso::IsoView& view,
                                                         std::span<const TerrainLayer> layers,
                                                         const TerrainCells* cells);
std::vector<sprite::SpriteQuad> terrain_quads_in_view_with_cells(const Terrain& terrain, const iso::IsoView& view,
                                                                 std::span<const TerrainLayer> layers,
                                                                 const TerrainCells* cells);
/// The batch of the whole map's terrain on one sheet, sized to the view's image.
sprite::SpriteBatch build_batch(const Terrain& terrain, const iso::IsoView& view, const sheet::SpriteSheet& sheet,
                                std::span<const TerrainLayer> layers, bool no_cull);

TileSpan view_tile_span(std::uint32_t map_width, std::uint32_t map_height, const iso::IsoView& view);

/// Lifts quads whose foot stands on a cliff tile by half a tile (Iso views only).
void raise_on_cliffs(const Terrain& terrain, const iso::IsoView& view, std::span<sprite::SpriteQuad> quads);

/// Cliff shape bits: 1 east open, 2 south open, 4 backed by cliffs west and north.
std::uint8_t cliff_shape(const Terrain& terrain, std::uint32_t column, std::uint32_t row);

}  // namespace engine_render::terrain_view
