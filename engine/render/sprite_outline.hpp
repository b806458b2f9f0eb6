#pragma once
// The drawn shape of each sheet cell. A diamond tile fills half of its cell and
// the shader discards the transparent rest one fragment at a time; drawing the
// convex outline around the cell's opaque texels instead of the whole quad
// skips those fragments without changing a pixel. Drawn one texel per pixel,
// every fragment centre is a texel centre; the centre of every texel that can
// pass the cut-out lies strictly inside the outline, so every fragment left out
// would have been discarded.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/sheet.hpp"
#include "engine/render/sprite.hpp"

namespace engine_render::sprite_outline {

/// A convex polygon in cell pixels (x right, y down, about 0 to cell size), at most
/// eight corners in order around it. No corners: the cell has no texel that
/// passes the cut-out. `whole`: the outline is the cell itself.
struct CellOutline {
    std::uint8_t count = 0;
    bool whole = false;
    /// How far (cell pixels) the corners reach outside the cell, at most a sliver.
    float beyond_x = 0.0f;
    float beyond_y = 0.0f;
    std::array<std::array<float, 2>, 8> corners{};
};

/// One outline per cell, in cell order: around the centres of the texels with
/// alpha of at least 128, bounded in the two diagonal directions of the cell or of
/// a common tile shape (whichever leaves less area) and, where that leaves more
/// than a sliver, by their box; its first corner is the one to fan from.
std::vector<CellOutline> cell_outlines(const sheet::SpriteSheet& sheet);

/// Rewrites a batch's vertices for drawing: each quad whose six vertices are an
/// axis-aligned rectangle at whole pixels showing one whole cell at its own size
/// (mirrored or not) becomes a fan of triangles over its cell's outline (nothing for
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
