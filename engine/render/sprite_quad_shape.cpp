/*
 * Recognises quads by exact float comparison, with no tolerance: a quad that is off by one
 * rounding step counts as a different shape. The tests build on each other, from equal vertices to
 * a rectangle to a rectangle on whole pixels. shown_cell looks at two opposite corners only, so
 * its answer speaks for the whole quad only once is_rectangle has held. Nothing here keeps state.
 */
#include "engine/render/sprite_quad_shape.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace engine_render::sprite_quad_shape {

using sprite::SpriteVertex;

// A NaN in any field makes a vertex unequal even to itself, so such a quad falls out at the first
// test in is_rectangle.
bool same_vertex(const SpriteVertex& a, const SpriteVertex& b) {
    return std::equal(std::begin(a.position), std::end(a.position), std::begin(b.position)) &&
           std::equal(std::begin(a.tint), std::end(a.tint), std::begin(b.tint)) &&
           std::equal(std::begin(a.uv), std::end(a.uv), std::begin(b.uv));
}

bool is_rectangle(const SpriteVertex* v) {
    const SpriteVertex& a = v[0];
    const SpriteVertex& c = v[2];
    if (!same_vertex(v[3], a) || !same_vertex(v[4], c)) return false;
    const SpriteVertex& b = v[1];
    const SpriteVertex& d = v[5];
    // b takes its x from c and its y from a, and d the reverse: a = (0, 0) and c = (32, 16) need b
    // = (32, 0) and d = (0, 16). Texture coordinates must follow the same pattern.
    const bool rectangle = b.position[0] == c.position[0] && b.position[1] == a.position[1] &&
                           d.position[0] == a.position[0] && d.position[1] == c.position[1] &&
                           b.uv[0] == c.uv[0] && b.uv[1] == a.uv[1] && d.uv[0] == a.uv[0] &&
                           d.uv[1] == c.uv[1] && b.position[2] == a.position[2] &&
                           c.position[2] == a.position[2] && d.position[2] == a.position[2];
    if (!rectangle) return false;
    for (int k = 0; k < 4; ++k) {
        if (b.tint[k] != a.tint[k] || c.tint[k] != a.tint[k] || d.tint[k] != a.tint[k])
            return false;
    }
    return true;
}

bool whole_pixel(float v) {
    return std::isfinite(v) && std::floor(v) == v;
}

bool is_whole_pixel_rectangle(const SpriteVertex* v) {
    if (!is_rectangle(v)) return false;
    const SpriteVertex& a = v[0];
    const SpriteVertex& c = v[2];
    // The strict comparisons turn away empty rectangles and those with swapped corners.
    return whole_pixel(a.position[0]) && whole_pixel(a.position[1]) && whole_pixel(c.position[0]) &&
           whole_pixel(c.position[1]) && a.position[0] < c.position[0] &&
           a.position[1] < c.position[1];
}

std::int64_t shown_cell(const SpriteVertex& a, const SpriteVertex& c,
                        const sheet::SheetGeometry& g) {
    const float cw = static_cast<float>(g.cell_width);
    const float ch = static_cast<float>(g.cell_height);
    const float sw = static_cast<float>(static_cast<std::uint64_t>(g.columns) * g.cell_width);
    const float sh = static_cast<float>(static_cast<std::uint64_t>(g.rows) * g.cell_height);
    // Rounding recovers the index from a quotient that may be slightly off: with 4 columns, u =
    // 0.25 gives column 1.
    const float col_f = std::round(a.uv[0] * static_cast<float>(g.columns));
    const float row_f = std::round(a.uv[1] * static_cast<float>(g.rows));
    // Written as a negated conjunction so that NaN is refused too, before the casts below, which
    // are undefined for values out of range. With 4 columns, u = 1 gives 4 and is refused.
    if (!(col_f >= 0.0f && col_f < static_cast<float>(g.columns) && row_f >= 0.0f &&
          row_f < static_cast<float>(g.rows)))
        return -1;
    const auto col = static_cast<std::uint32_t>(col_f);
    const auto row = static_cast<std::uint32_t>(row_f);
    // Rounding accepts any nearby coordinate, so both corners are recomputed from the index and
    // must match exactly. A mirrored quad fails because its corners are exchanged.
    const bool one_cell = a.uv[0] == static_cast<float>(col) * cw / sw &&
                          c.uv[0] == static_cast<float>(col + 1ull) * cw / sw &&
                          a.uv[1] == static_cast<float>(row) * ch / sh &&
                          c.uv[1] == static_cast<float>(row + 1ull) * ch / sh;
    if (!one_cell) return -1;
    return static_cast<std::int64_t>(row) * g.columns + col;
}

std::uint64_t cells_when_pixels_fit(const sheet::SpriteSheet& sheet) {
    const std::uint64_t cells = static_cast<std::uint64_t>(sheet.columns) * sheet.rows;
    const std::uint64_t bytes = cells * sheet.cell_width * sheet.cell_height * 4;
    return sheet.pixels.size() == bytes ? cells : 0;
}

}  // namespace engine_render::sprite_quad_shape
