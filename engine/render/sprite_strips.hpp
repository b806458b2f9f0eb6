#pragma once
// Rows of abutting quads drawn as one. A fog of tiles, one quad per tile, puts
// the quads of one screen row side by side, each starting where the one before
// ends, all showing one plain cell with one tint. Drawn as one wide quad, every
// pixel of the row receives the same colour and blend as before, once, in the
// same order against everything else, while the driver sets up two triangles
// instead of two per tile.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/camera.hpp"
#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"

namespace engine_render::sprite_strips {

/// One flag per cell, in cell order: 1 when every texel of the cell has the same
/// four bytes, so that any point of the cell reads the same texel value.
std::vector<std::uint8_t> uniform_cells(const sheet::SpriteSheet& sheet);

/// Whether the matrix is the target's pixel space moved by whole pixels (as a
/// camera that shakes or glides by whole pixels moves it). Under such a matrix a
/// merged row covers exactly the pixels of the quads it replaces, and every pixel
/// centre stays half a pixel inside the quads' edges.
bool whole_pixel_move(const camera::Mat4& m, std::uint32_t width, std::uint32_t height);

/// Rewrites a batch's vertices for drawing. Consecutive quads of one run that are
/// axis-aligned rectangles with whole-pixel edges, at most 16 times the cell's
/// size (so that their pixels read well inside the cell), of one tint and depth, with the
/// same top and bottom, showing the same whole uniform cell unmirrored, each
/// beginning at the right edge of the one before, become one quad over all of
/// them whose vertices all read the centre of that cell. Every other quad is
/// copied as it is. `uniform[s]` and `geometry[s]` describe sheet s (a sheet
/// without flags merges nothing). Runs keep their sheets and order.
void merge_rows(std::span<const sprite::SpriteVertex> vertices,
                std::span<const sprite::SpriteRun> runs,
                std::span<const sheet::SheetGeometry> geometry,
                std::span<const std::vector<std::uint8_t>> uniform,
                std::vector<sprite::SpriteVertex>& out, std::vector<sprite::SpriteRun>& out_runs);

}  // namespace engine_render::sprite_strips
