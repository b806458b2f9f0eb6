/*
 * Converts between tile indices, world pixels and image pixels for the three grid kinds. IsoGrid
 * maps tiles to world points and back; IsoView holds a grid already scaled by its zoom and shifts
 * world points so that the camera's tile, plus an offset, lands in the middle of the image.
 * Forward and inverse methods mirror each other, so a change to one formula needs the matching
 * change in its counterpart. Integer steps wrap at 32 bits, while float results that become
 * integers go through saturating_cast.
 */
#include "engine/render/iso.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/float_cast.hpp"
#include "engine/core/panic.hpp"

namespace engine_render::iso {

using engine_core::saturating_cast;

namespace {

// 32-bit wrapping arithmetic on signed values.
std::int32_t wadd(std::int32_t a, std::int32_t b) {
    // Signed overflow is undefined, so the sum is formed in unsigned arithmetic, which wraps:
    // 2147483647 + 1 gives -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wsub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t wmul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t as_i32(std::uint32_t v) { return static_cast<std::int32_t>(v); }

std::int32_t round_i32(float v) { return saturating_cast<std::int32_t>(std::round(v)); }

}  // namespace

IsoGrid IsoGrid::create(std::uint32_t tile_width, std::uint32_t tile_height) {
    if (tile_height % 4 != 0) engine_core::panic("a tile height must be a multiple of four");
    // Doubling in 64 bits keeps a height of 2^31 from wrapping to 0 and matching a width of 0.
    if (static_cast<std::uint64_t>(tile_width) != static_cast<std::uint64_t>(tile_height) * 2) {
        engine_core::panic(fmt::format("assertion `left == right` failed: the projection is two to one\n  left: {}\n "
                                       "right: {}",
                                       tile_width, static_cast<std::uint64_t>(tile_height) * 2));
    }
    return IsoGrid{tile_width, tile_height, GridKind::Iso, false};
}

IsoGrid IsoGrid::with_kind(GridKind kind, std::uint32_t tile_width, std::uint32_t tile_height) {
    switch (kind) {
        case GridKind::Iso:
            return create(tile_width, tile_height);
        case GridKind::Ortho:
            if (tile_width % 2 != 0 || tile_height % 2 != 0) {
                engine_core::panic(
                    "an orthogonal tile's width and height must both be even, so half a tile is a whole pixel");
            }
            break;
        case GridKind::Hex:
            if (tile_width % 2 != 0) {
                engine_core::panic("a hex tile's width must be even, so half a tile is a whole pixel");
            }
            if (tile_height % 4 != 0) {
                engine_core::panic("a hex tile's height must be a multiple of four, so a quarter tile is a whole pixel");
            }
            break;
    }
    return IsoGrid{tile_width, tile_height, kind, false};
}

// Iso moves half a tile per index on both axes, so in a 64x32 grid tile (2, 1) is at (32, 48). Hex
// rows are three quarters of a tile apart and odd ones sit half a tile to the right, so there tile
// (1, 3) is at (96, 72).
std::pair<std::int32_t, std::int32_t> IsoGrid::tile_center(std::int32_t c, std::int32_t r) const {
    const std::int32_t w = as_i32(tile_width);
    const std::int32_t h = as_i32(tile_height);
    switch (kind) {
        case GridKind::Iso:
            return {wmul(as_i32(tile_width >> 1), wsub(c, r)), wmul(as_i32(tile_height >> 1), wadd(c, r))};
        case GridKind::Ortho:
            return {wmul(c, w), wmul(r, h)};
        case GridKind::Hex:
        default: {
            const std::int32_t shift = (r & 1) ? as_i32(tile_width >> 1) : 0;
            return {wadd(wmul(c, w), shift), wmul(r, as_i32(static_cast<std::uint32_t>(3ull * tile_height / 4)))};
        }
    }
}

std::pair<std::int32_t, std::int32_t> IsoGrid::tile_foot(std::uint32_t column, std::uint32_t row) const {
    auto [x, y] = tile_center(as_i32(column), as_i32(row));
    return {x, wadd(y, as_i32(tile_height >> 1))};
}

// Inverts tile_center. There is no upper bound, so the caller has to compare the result with the
// map size.
std::optional<std::pair<std::uint32_t, std::uint32_t>> IsoGrid::tile_at_world(float x, float y) const {
    const float w = static_cast<float>(tile_width);
    const float h = static_cast<float>(tile_height);
    switch (kind) {
        case GridKind::Iso: {
            // a stands for column minus row and b for column plus row, so half their sum and half
            // their difference recover the indices. In a 64x32 grid, (40, 50) gives a = 1.25 and b
            // = 3.125, hence 2.19 and 0.94, which round to tile (2, 1).
            const float a = x / static_cast<float>(tile_width >> 1);
            const float b = y / static_cast<float>(tile_height >> 1);
            const float col = std::round((a + b) * 0.5f);
            const float row = std::round((b - a) * 0.5f);
            // Tested after rounding, so a point slightly before the first centre still belongs to
            // tile 0: -0.3 rounds to -0, which is not below 0.
            if (col < 0.0f || row < 0.0f) return std::nullopt;
            return std::pair{saturating_cast<std::uint32_t>(col), saturating_cast<std::uint32_t>(row)};
        }
        case GridKind::Ortho: {
            const float col = std::round(x / w);
            const float row = std::round(y / h);
            if (col < 0.0f || row < 0.0f) return std::nullopt;
            return std::pair{saturating_cast<std::uint32_t>(col), saturating_cast<std::uint32_t>(row)};
        }
        case GridKind::Hex:
        default: {
            const std::int64_t half_w = tile_width >> 1;
            const std::int64_t three_quarter = 3ll * tile_height / 4;
            // Rounding gives only a starting row, since hex rows overlap vertically. In a 64x32
            // grid, (32, 37) rounds to row 2, yet the centre of tile (0, 1) at (32, 24) is nearer
            // than any centre in row 2. The neighbouring rows and columns are therefore measured
            // too.
            const std::int32_t r0 = round_i32(y / (h * 3.0f * 0.25f));
            std::optional<std::pair<std::uint32_t, std::uint32_t>> best;
            float best_d = FLT_MAX;
            for (std::int64_t r = static_cast<std::int64_t>(r0) - 1; r <= static_cast<std::int64_t>(r0) + 1; ++r) {
                if (r < 0) continue;
                const std::int64_t odd = r & 1;
                const std::int32_t c0 = round_i32((x - static_cast<float>(odd * half_w)) / w);
                for (std::int64_t c = static_cast<std::int64_t>(c0) - 1; c <= static_cast<std::int64_t>(c0) + 1; ++c) {
                    if (c < 0) continue;
                    const float dx = x - static_cast<float>(c * tile_width + (odd ? half_w : 0));
                    const float dy = y - static_cast<float>(r * three_quarter);
                    const float d = dx * dx + dy * dy;
                    // The strict comparison keeps the first of equally near tiles: the lower row,
                    // then the lower column.
                    if (d < best_d) {
                        best_d = d;
                        best = std::pair{static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)};
                    }
                }
            }
            return best;
        }
    }
}

std::uint32_t IsoGrid::cell_height() const {
    if (kind != GridKind::Iso) return tile_height;
    return tall_cells ? tile_height + 2 * tile_height : tile_height + tile_height / 2;
}

IsoView IsoView::with_zoom(const IsoGrid& grid, std::uint32_t image_width, std::uint32_t image_height,
                           std::int32_t camera_column, std::int32_t camera_row, std::uint32_t zoom) {
    return with_zoom_offset(grid, image_width, image_height, camera_column, camera_row, zoom, 0.0f, 0.0f);
}

IsoView IsoView::with_zoom_offset(const IsoGrid& grid, std::uint32_t image_width, std::uint32_t image_height,
                                  std::int32_t camera_column, std::int32_t camera_row, std::uint32_t zoom,
                                  float offset_x, float offset_y) {
    if (zoom == 0) engine_core::panic("a zoom is at least one");
    IsoView v;
    v.camera_column = camera_column;
    v.camera_row = camera_row;
    v.offset_x = offset_x;
    v.offset_y = offset_y;
    v.image_width = image_width;
    v.image_height = image_height;
    v.zoom = zoom;
    // with_kind checks the scaled size again. The products are 32-bit, so callers must bound the
    // zoom, as terrain_scene does.
    v.grid = IsoGrid::with_kind(grid.kind, grid.tile_width * zoom, grid.tile_height * zoom);
    // with_kind returns tall_cells as false, so the flag has to be carried over.
    v.grid.tall_cells = grid.tall_cells;
    return v;
}

std::pair<std::int32_t, std::int32_t> IsoView::camera_center() const {
    return grid.tile_center(camera_column, camera_row);
}

// The world point shown at the middle of the image. The camera tile is measured on the scaled
// grid, so the offsets are in zoomed pixels too.
std::pair<float, float> IsoView::origin() const {
    auto [cx, cy] = camera_center();
    return {static_cast<float>(cx) + offset_x, static_cast<float>(cy) + offset_y};
}

std::pair<float, float> IsoView::half_size() const {
    // Halving as an integer keeps the middle on a whole pixel: a width of 101 gives 50.
    return {static_cast<float>(image_width / 2), static_cast<float>(image_height / 2)};
}

// Rounds after the fractional offset is applied. In a 640x480 image with the camera on tile (0, 0)
// and no offset, world (32, 48) becomes (352, 288).
std::pair<std::int32_t, std::int32_t> IsoView::to_image(std::int32_t x, std::int32_t y) const {
    auto [ox, oy] = origin();
    auto [hx, hy] = half_size();
    return {round_i32(hx + (static_cast<float>(x) - ox)), round_i32(hy + (static_cast<float>(y) - oy))};
}

std::pair<std::int32_t, std::int32_t> IsoView::tile_center_on_image(std::int32_t column, std::int32_t row) const {
    auto [x, y] = grid.tile_center(column, row);
    return to_image(x, y);
}

std::pair<std::int32_t, std::int32_t> IsoView::point_on_image(float fc, float fr) const {
    const float w = static_cast<float>(grid.tile_width);
    const float h = static_cast<float>(grid.tile_height);
    const float hw = static_cast<float>(grid.tile_width >> 1);
    const float hh = static_cast<float>(grid.tile_height >> 1);
    float wx = 0.0f;
    float wy = 0.0f;
    switch (grid.kind) {
        case GridKind::Iso:
            wx = (fc - fr) * hw;
            wy = (fc + fr) * hh;
            break;
        case GridKind::Ortho:
            wx = fc * w;
            wy = fr * h;
            break;
        case GridKind::Hex: {
            // The shift depends on the row's parity, so x jumps by half a tile as fr crosses a
            // whole number. floor, unlike a plain cast, puts -0.5 in row -1, which is odd.
            const std::int32_t p = saturating_cast<std::int32_t>(std::floor(fr)) & 1;
            wx = fc * w + static_cast<float>(p * static_cast<std::int64_t>(grid.tile_width >> 1));
            wy = (h * 3.0f * 0.25f) * fr;
            break;
        }
    }
    return to_image(round_i32(wx), round_i32(wy));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> IsoView::tile_at(std::int32_t ix, std::int32_t iy) const {
    auto [ox, oy] = origin();
    auto [hx, hy] = half_size();
    return grid.tile_at_world((static_cast<float>(ix) - hx) + ox, (static_cast<float>(iy) - hy) + oy);
}

// Undoes the half-tile drop of tile_foot, so a pixel at a sprite's foot finds the tile it stands
// on.
std::optional<std::pair<std::uint32_t, std::uint32_t>> IsoView::tile_at_foot(std::int32_t ix, std::int32_t iy) const {
    return tile_at(ix, wsub(iy, as_i32(grid.tile_height >> 1)));
}

// The inverse of point_on_image, without rounding or a range check: results may be negative, and
// whole numbers mark tile centres.
std::pair<float, float> IsoView::tile_fract_at(std::int32_t ix, std::int32_t iy) const {
    auto [ox, oy] = origin();
    auto [hx, hy] = half_size();
    const float px = (static_cast<float>(ix) - hx) + ox;
    const float py = (static_cast<float>(iy) - hy) + oy;
    const float w = static_cast<float>(grid.tile_width);
    const float h = static_cast<float>(grid.tile_height);
    switch (grid.kind) {
        case GridKind::Iso: {
            const float a = px / static_cast<float>(grid.tile_width >> 1);
            const float b = py / static_cast<float>(grid.tile_height >> 1);
            return {(a + b) * 0.5f, (b - a) * 0.5f};
        }
        case GridKind::Ortho:
            return {px / w, py / h};
        case GridKind::Hex:
        default: {
            const float fr = py / (h * 3.0f * 0.25f);
            // The row is solved first, because its parity decides the shift to take off x. In a
            // 64x32 grid, world (64, 36) gives fr = 1.5, an odd row, and fc = (64 - 32) / 64 =
            // 0.5.
            const std::int32_t q = saturating_cast<std::int32_t>(std::floor(fr)) & 1;
            const float fc = (px - static_cast<float>(q * static_cast<std::int64_t>(grid.tile_width >> 1))) / w;
            return {fc, fr};
        }
    }
}

IsoView::Rect IsoView::cell_rect_on_image(std::int32_t column, std::int32_t row) const {
    auto [x, y] = tile_center_on_image(column, row);
    const std::int32_t left = wsub(x, as_i32(grid.tile_width >> 1));
    // The cell is anchored at the tile's foot and extends upward, so a taller cell moves only the
    // top. A 64x32 Iso tile centred at (320, 240) without tall cells gives left 288, top 208,
    // right 352, bottom 256.
    const std::int32_t bottom = wadd(y, as_i32(grid.tile_height >> 1));
    const std::int32_t top = wsub(bottom, as_i32(grid.cell_height()));
    const std::int32_t right = wadd(left, as_i32(grid.tile_width));
    return {left, top, right, bottom};
}

bool IsoView::is_in_view(std::int32_t x, std::int32_t y, std::int32_t margin) const {
    auto [u, v] = to_image(x, y);
    // 64 bits let the margin be negated and added without overflow. A negative margin shrinks the
    // accepted area.
    const std::int64_t m = margin;
    return -m <= u && u < static_cast<std::int64_t>(image_width) + m && -m <= v &&
           v < static_cast<std::int64_t>(image_height) + m;
}

std::pair<std::int32_t, std::int32_t> parallax_offset(std::int32_t x, std::int32_t y, std::int32_t depth,
                                                      std::int32_t layers) {
    // n is at least 1, so the division is defined, and the factor stays within 0 to 1, so the
    // result fits 32 bits again. With four layers and depth 1, x = -10 gives -30 / 4 = -7.
    const std::int64_t n = layers >= 2 ? layers : 1;
    const std::int64_t d = std::clamp<std::int64_t>(depth, 0, n);
    return {static_cast<std::int32_t>(static_cast<std::int64_t>(x) * (n - d) / n),
            static_cast<std::int32_t>(static_cast<std::int64_t>(y) * (n - d) / n)};
}

}  // namespace engine_render::iso
