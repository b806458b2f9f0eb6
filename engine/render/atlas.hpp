#pragma once
// The procedural terrain atlas: 48 cells painted in code for a tile grid, so every
// grid kind and tile size gets pixel-exact art without image files. The same grid
// always gives the same bytes.

#include <array>
#include <cstdint>

#include "engine/render/explosion_clip.hpp"
#include "engine/render/iso.hpp"
#include "engine/render/sheet.hpp"

namespace engine_render::atlas {

inline constexpr std::uint32_t ATLAS_CELLS = 48;
inline constexpr std::uint32_t kAtlasColumns = 8;
inline constexpr std::uint32_t kAtlasRows = 6;
inline constexpr std::uint32_t kFirstCrystalCell = 28;
inline constexpr std::uint32_t kFirstCliffCell = 32;
inline constexpr std::uint32_t kFirstMarkerCell = 40;

struct TileAtlas {
    /// Paints the atlas for `grid`; stops the program for grids beyond the sheet limit.
    static TileAtlas create(const iso::IsoGrid& grid);

    /// (left u, top v, right u, bottom v) of a cell.
    std::array<float, 4> cell_uv(std::uint32_t cell) const;
    /// The pixel's bytes as one value, red in the lowest byte.
    std::uint32_t cell_pixel_rgba(std::uint32_t cell, std::uint32_t x, std::uint32_t y) const;

    sheet::SpriteSheet sheet;
};

/// The ground variant 0 to 3 of a tile.
std::uint32_t variant_of(std::uint32_t column, std::uint32_t row);

/// Squared distance from a point to a segment, exact, rounded down.
std::int64_t seg_dist2(std::int32_t px, std::int32_t py, std::int32_t ax, std::int32_t ay, std::int32_t bx,
                       std::int32_t by);

}  // namespace engine_render::atlas
