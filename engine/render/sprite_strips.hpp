#pragma once
// Rows of abutting quads drawn as one. A fog of tiles, one quad per tile, puts
// the quads of one screen row side by side, each starting where the one before
// ends, all showing one plain cell with one tint. Drawn as one wide quad, every
// pixel of the row receives the same colour and blend as before, once, in the
// same order against everything else, while the driver sets up two triangles
// instead of two per tile. Quads that read one opaque white texel throughout
// are drawn with the tint alone, without reading the texture.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/camera.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"

namespace engine_render::sprite_strips {

/// What every texel of a cell holds: different values, one value, or opaque white.
enum class CellFill : std::uint8_t { Mixed, Plain, White };

/// One fill per cell, in cell order (nothing when the pixels do not fit the sheet).
std::vector<CellFill> cell_fills(const sheet::SpriteSheet& sheet);

/// Whether the matrix is the target's pixel space moved by whole pixels (as a
/// camera that shakes or glides by whole pixels moves it). Under such a matrix a
/// merged row covers exactly the pixels of the quads it replaces, and every pixel
/// centre stays half a pixel inside the quads' edges.
bool whole_pixel_move(const camera::Mat4& m, std::uint32_t width, std::uint32_t height);

/// Rewrites a batch's vertices for drawing. Consecutive quads of one run that are
/// axis-aligned rectangles with whole-pixel edges, at most 16 times the cell's
/// size (so that their pixels read well inside the cell), of one tint and depth,
/// with the same top and bottom, showing the same whole plain cell unmirrored,
/// each beginning at the right edge of the one before, become one quad over all
/// of them whose vertices all read the centre of that cell; such a quad of a
/// white cell is rewritten so even alone. Every other quad is copied as it is.
/// Runs keep their sheets and order; a run is split where quads that read one
/// white texel (`reads_one_white_texel`) meet others. `fills[s]` and
/// `geometry[s]` describe sheet s (a sheet without fills merges nothing).
void merge_rows(std::span<const sprite::SpriteVertex> vertices,
                std::span<const sprite::SpriteRun> runs,
                std::span<const sheet::SheetGeometry> geometry,
                std::span<const std::vector<CellFill>> fills,
                std::vector<sprite::SpriteVertex>& out, std::vector<sprite::SpriteRun>& out_runs);

/// Whether every vertex carries the same uv and it lies in a white cell: every
/// fragment then reads the texel (1, 1, 1, 1) and its colour is the tint.
bool reads_one_white_texel(std::span<const sprite::SpriteVertex> vertices,
                           const sheet::SheetGeometry& g, const std::vector<CellFill>& fills);

}  // namespace engine_render::sprite_strips
