/*
 * Turns a map's tiles into sprite quads for ground, cliffs, morvane and start markers. The public
 * variants all lead to terrain_quads_span, differing in the tile range and in whether a
 * TerrainCells replaces the default atlas cells. view_tile_span derives the range from the image
 * corners and widens it by a margin. Each quad's key holds the tile's foot on the image, then the
 * layer's rank and the tile index. raise_on_cliffs is a separate pass over quads the caller
 * supplies, and it finds their tiles again from that key.
 */
#include "engine/render/terrain_view.hpp"

#include <algorithm>

#include "engine/core/panic.hpp"
#include "engine/render/atlas.hpp"

namespace engine_render::terrain_view {

using engine_assets::terrain::Ground;
using engine_core::layer::layer_rank;

namespace {

// No bounds check: the caller must have c below the width and r below the height.
bool is_cliff(const Terrain& t, std::uint32_t c, std::uint32_t r) {
    return t.ground()[static_cast<std::size_t>(r) * t.width() + c] == Ground::Cliff;
}

sprite::SpriteQuad tile_quad(const iso::IsoView& view, std::uint32_t c, std::uint32_t r, std::uint8_t layer,
                             std::uint32_t tie, std::uint32_t cell, std::uint8_t sheet) {
    sprite::SpriteQuad q;
    const auto rect = view.cell_rect_on_image(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r));
    q.x = rect.left;
    q.y = rect.top;
    q.width = view.grid.tile_width;
    q.height = view.grid.cell_height();
    // The key uses the tile's foot, not the quad's top left corner, so it does not depend on how
    // tall the cell is drawn.
    const auto [fx, fy] = view.grid.tile_foot(c, r);
    const auto [ix, iy] = view.to_image(fx, fy);
    q.key = {iy, ix, layer, tie};
    q.cell = cell;
    q.sheet = sheet;
    return q;
}

// `hi` itself is allowed because the results are span bounds with an exclusive end. Signed input
// lets a negative bound become 0 instead of wrapping.
std::uint32_t clamp_to(std::int64_t v, std::uint32_t hi) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, hi));
}

}  // namespace

// Bit 1 marks an open side towards the next column, bit 2 one towards the next row, and the map's
// edge counts as open. Bit 4 is set when the previous column and previous row are both cliff. A
// lone cliff gives 3 and one inside a solid block gives 4. The tile itself is not tested, so
// callers check that it is a cliff.
std::uint8_t cliff_shape(const Terrain& t, std::uint32_t c, std::uint32_t r) {
    const std::uint32_t w = t.width(), h = t.height();
    if (c >= w || r >= h) return 3;
    std::uint8_t bits = 0;
    if (c + 1 >= w || !is_cliff(t, c + 1, r)) bits |= 1;
    if (r + 1 >= h || !is_cliff(t, c, r + 1)) bits |= 2;
    if (c > 0 && r > 0 && is_cliff(t, c - 1, r) && is_cliff(t, c, r - 1)) bits |= 4;
    return bits;
}

std::vector<sprite::SpriteQuad> terrain_quads_span(const Terrain& t, const iso::IsoView& view,
                                                   std::span<const TerrainLayer> layers, TileSpan span,
                                                   const TerrainCells* cells) {
    const std::uint64_t tiles = static_cast<std::uint64_t>(t.width()) * t.height();
    // Checked once up front because the loops index both arrays without further tests.
    if (t.ground().size() < tiles || t.amounts().size() < tiles) {
        engine_core::panic("a map holds a ground kind and an amount for every tile");
    }
    // A layer without a rank is skipped below, so `layers` decides both what is drawn and its rank
    // in the key.
    const auto ground_rank = layer_rank(layers, TerrainLayer::Ground);
    const auto cliff_rank = layer_rank(layers, TerrainLayer::Cliffs);
    const auto morvane_rank = layer_rank(layers, TerrainLayer::Morvane);
    const auto marker_rank = layer_rank(layers, TerrainLayer::StartMarkers);
    std::vector<sprite::SpriteQuad> out;
    if (span.first_column < span.end_column && span.first_row < span.end_row) {
        for (std::uint32_t r = span.first_row; r < span.end_row && r < t.height(); ++r) {
            for (std::uint32_t c = span.first_column; c < span.end_column && c < t.width(); ++c) {
                const std::uint32_t i = r * t.width() + c;
                const auto g = static_cast<std::uint8_t>(t.ground()[i]);
                if (ground_rank) {
                    // Ground kinds are spaced four cells apart, so kind 2 starts at cell 8 and the
                    // variant is added to that. A supplied `cells` replaces both the cell and the
                    // sheet.
                    std::uint32_t cell = static_cast<std::uint8_t>(g * 4 + atlas::variant_of(c, r));
                    std::uint8_t sheet = 0;
                    if (cells) std::tie(cell, sheet) = cells->ground_cell(t, c, r, g);
                    out.push_back(tile_quad(view, c, r, static_cast<std::uint8_t>(*ground_rank), i, cell, sheet));
                }
                if (cliff_rank && g == static_cast<std::uint8_t>(Ground::Cliff)) {
                    out.push_back(tile_quad(view, c, r, static_cast<std::uint8_t>(*cliff_rank), i,
                                            atlas::kFirstCliffCell + cliff_shape(t, c, r), 0));
                }
                if (morvane_rank) {
                    const std::uint8_t a = t.amounts()[i];
                    if (a >= 1 && a <= 12) {
                        // Amounts 1 to 3 give level 0, 4 to 6 level 1, 7 to 9 level 2 and 10 to 12
                        // level 3; other amounts draw nothing.
                        const auto level = static_cast<std::uint8_t>((a - 1) / 3);
                        std::uint32_t cell = atlas::kFirstCrystalCell + level;
                        std::uint8_t sheet = 0;
                        if (cells) std::tie(cell, sheet) = cells->morvane_cell(t, c, r, level);
                        out.push_back(tile_quad(view, c, r, static_cast<std::uint8_t>(*morvane_rank), i, cell, sheet));
                    }
                }
            }
        }
    }
    // Markers are added for the whole map, whatever the span.
    if (marker_rank) {
        const auto& starts = t.starts();
        for (std::size_t n = 0; n < starts.size(); ++n) {
            const std::uint32_t tile = starts[n];
            // Skips starts outside the map, which also keeps a zero width from reaching the
            // division below.
            if (tile >= tiles) continue;
            // The cell follows the position in the list, counting skipped starts, and repeats
            // after four: the fifth start looks like the first.
            out.push_back(tile_quad(view, tile % t.width(), tile / t.width(), static_cast<std::uint8_t>(*marker_rank),
                                    tile, atlas::kFirstMarkerCell + static_cast<std::uint32_t>(n % 4), 0));
        }
    }
    return out;
}

std::vector<sprite::SpriteQuad> terrain_quads(const Terrain& t, const iso::IsoView& view,
                                              std::span<const TerrainLayer> layers) {
    return terrain_quads_with_cells(t, view, layers, nullptr);
}

std::vector<sprite::SpriteQuad> terrain_quads_in_view(const Terrain& t, const iso::IsoView& view,
                                                      std::span<const TerrainLayer> layers) {
    return terrain_quads_in_view_with_cells(t, view, layers, nullptr);
}

std::vector<sprite::SpriteQuad> terrain_quads_with_cells(const Terrain& t, const iso::IsoView& view,
                                                         std::span<const TerrainLayer> layers,
                                                         const TerrainCells* cells) {
    return terrain_quads_span(t, view, layers, {0, t.width(), 0, t.height()}, cells);
}

std::vector<sprite::SpriteQuad> terrain_quads_in_view_with_cells(const Terrain& t, const iso::IsoView& view,
                                                                 std::span<const TerrainLayer> layers,
                                                                 const TerrainCells* cells) {
    return terrain_quads_span(t, view, layers, view_tile_span(t.width(), t.height(), view), cells);
}

// Takes the quads of the whole map, not just those in view.
sprite::SpriteBatch build_batch(const Terrain& t, const iso::IsoView& view, const sheet::SpriteSheet& sheet,
                                std::span<const TerrainLayer> layers, bool no_cull) {
    return sprite::SpriteBatch::build(terrain_quads(t, view, layers), sheet, view.image_width, view.image_height,
                                      no_cull);
}

TileSpan view_tile_span(std::uint32_t map_width, std::uint32_t map_height, const iso::IsoView& view) {
    // With a zero dimension this range is empty, so no tile is visited.
    if (map_width == 0 || map_height == 0) return {0, map_width, 0, map_height};
    const auto iw = static_cast<std::int32_t>(view.image_width);
    const auto ih = static_cast<std::int32_t>(view.image_height);
    const std::pair<std::int32_t, std::int32_t> corners[4] = {{0, 0}, {iw, 0}, {0, ih}, {iw, ih}};
    std::int64_t min_c = 0, max_c = 0, min_r = 0, max_r = 0;
    bool any = false, missing = false;
    for (const auto& [x, y] : corners) {
        const auto tile = view.tile_at(x, y);
        if (!tile) {
            missing = true;
            continue;
        }
        const std::int64_t c = tile->first, r = tile->second;
        if (!any) {
            min_c = max_c = c;
            min_r = max_r = r;
            any = true;
        } else {
            min_c = std::min(min_c, c);
            max_c = std::max(max_c, c);
            min_r = std::min(min_r, r);
            max_r = std::max(max_r, r);
        }
    }
    // No corner hit a tile, which says nothing about where the view lies, so the whole map is
    // taken.
    if (!any) return {0, map_width, 0, map_height};
    // A corner without a tile gives no lower limit, so both lower ends drop to 0 while the upper
    // ends keep the largest values found.
    if (missing) {
        min_c = 0;
        min_r = 0;
    }
    const std::int64_t h = view.grid.tile_height;
    // The same half tile height by which raise_on_cliffs lifts quads.
    const std::int64_t e = view.grid.kind == iso::GridKind::Iso ? h / 2 : 0;
    const std::int64_t div = std::max<std::int64_t>(h / 2, 1);
    // Rounded up, this is 1 for an Iso grid with a tile height of at least 2, otherwise 0. With q
    // at 1, corner columns 5 to 20 become 2 to 24, end exclusive: three spare columns on either
    // side.
    const std::int64_t q = (e + div - 1) / div;
    return {clamp_to(min_c - (q + 2), map_width), clamp_to(max_c + q + 3, map_width),
            clamp_to(min_r - (q + 2), map_height), clamp_to(max_r + q + 3, map_height)};
}

void raise_on_cliffs(const Terrain& t, const iso::IsoView& view, std::span<sprite::SpriteQuad> quads) {
    // Below a tile height of 2 the lift would be 0.
    if (view.grid.kind != iso::GridKind::Iso || view.grid.tile_height < 2) return;
    const auto lift = static_cast<std::uint32_t>(view.grid.tile_height / 2);
    for (auto& q : quads) {
        // The key is read but not changed, so a lifted quad keeps its place in the drawing order.
        // For the same reason a second call would lift it again; run this once per set of quads.
        const auto tile = view.tile_at_foot(q.key.column, q.key.row);
        if (!tile || tile->first >= t.width() || tile->second >= t.height()) continue;
        if (is_cliff(t, tile->first, tile->second)) {
            // Unsigned arithmetic avoids signed overflow near the lowest y. With tile height 32, a
            // y of 100 becomes 84, higher on the image.
            q.y = static_cast<std::int32_t>(static_cast<std::uint32_t>(q.y) - lift);
        }
    }
}

}  // namespace engine_render::terrain_view
