#pragma once
// The drawn shape of each sheet cell. A diamond tile fills half of its cell and
// the shader discards the transparent rest one fragment at a time; drawing the
// convex outline around the cell's opaque texels instead of the whole quad
// skips those fragments without changing a pixel: every texel that can pass the
// cut-out lies strictly inside the outline, every fragment left out would have
// been discarded.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"

namespace engine_render::sprite_outline {

/// A convex polygon in cell pixels (x right, y down, 0 to cell size), at most
/// eight corners in order around it. No corners: the cell has no texel that
/// passes the cut-out. `whole`: the outline is the cell itself.
struct CellOutline {
    std::uint8_t count = 0;
    bool whole = false;
    std::array<std::array<float, 2>, 8> corners{};
};

/// One outline per cell, in cell order: the cell's bounding box of texels with
/// alpha of at least 128, cut by the two diagonal directions of the cell.
std::vector<CellOutline> cell_outlines(const sheet::SpriteSheet& sheet);

/// Rewrites a batch's vertices for drawing: each quad whose six vertices are an
/// axis-aligned rectangle showing one whole cell at a whole multiple of the
/// cell's size becomes a fan of triangles over its cell's outline (nothing for
/// an empty cell, the six vertices unchanged for a whole one); any other quad is
/// copied as it is. `outlines[s]` and `geometry[s]` describe sheet s; a sheet
/// without outlines copies its quads. Runs keep their sheets and order.
void outline_vertices(std::span<const sprite::SpriteVertex> vertices,
                      std::span<const sprite::SpriteRun> runs,
                      std::span<const sheet::SheetGeometry> geometry,
                      std::span<const std::vector<CellOutline>> outlines,
                      std::vector<sprite::SpriteVertex>& out,
                      std::vector<sprite::SpriteRun>& out_runs);

}  // namespace engine_render::sprite_outline
