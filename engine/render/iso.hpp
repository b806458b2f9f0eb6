#pragma once
// Tile geometry of the three grid kinds, camera views that map world points and
// tiles to image pixels and back, and the draw-order key of every sprite.
// World pixel space: x right, y down, origin at the centre of tile (0, 0).

#include <compare>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/core/grid.hpp"

namespace engine_render::iso {

using engine_core::grid::GridKind;

/// The largest tile height a view may use.
inline constexpr std::uint32_t MAX_TILE_HEIGHT = 128;

struct IsoGrid {
    std::uint32_t tile_width = 0;
    std::uint32_t tile_height = 0;
    GridKind kind = GridKind::Iso;
    bool tall_cells = false;

    /// An Iso grid; stops the program unless the height is a multiple of four and
    /// the width twice the height.
    static IsoGrid create(std::uint32_t tile_width, std::uint32_t tile_height);
    /// A grid of any kind; the kind's size rules are asserted.
    static IsoGrid with_kind(GridKind kind, std::uint32_t tile_width, std::uint32_t tile_height);

    /// The world point at the middle of tile (c, r) (32-bit, wrapping).
    std::pair<std::int32_t, std::int32_t> tile_center(std::int32_t column, std::int32_t row) const;
    /// The tile centre moved down by half a tile: where sprites stand.
    std::pair<std::int32_t, std::int32_t> tile_foot(std::uint32_t column, std::uint32_t row) const;
    /// The tile whose centre is nearest the world point; none for negative indices.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> tile_at_world(float x, float y) const;

    /// Height of one atlas cell: Iso h + h/2 (h + 2h with tall cells), else h.
    std::uint32_t cell_height() const;
    std::uint32_t cell_width() const { return tile_width; }
};

struct SortKey {
    std::int32_t row = 0;
    std::int32_t column = 0;
    std::uint8_t layer = 0;
    std::uint32_t tie = 0;
    friend auto operator<=>(const SortKey&, const SortKey&) = default;
    friend bool operator==(const SortKey&, const SortKey&) = default;
};

struct IsoView {
    std::int32_t camera_column = 0;
    std::int32_t camera_row = 0;
    float offset_x = 0.0f;
    float offset_y = 0.0f;
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
    std::uint32_t zoom = 1;
    /// The given grid scaled by the zoom.
    IsoGrid grid;

    /// Stops the program with "a zoom is at least one" for zoom 0.
    static IsoView with_zoom(const IsoGrid& grid, std::uint32_t image_width, std::uint32_t image_height,
                             std::int32_t camera_column, std::int32_t camera_row, std::uint32_t zoom);
    static IsoView with_zoom_offset(const IsoGrid& grid, std::uint32_t image_width, std::uint32_t image_height,
                                    std::int32_t camera_column, std::int32_t camera_row, std::uint32_t zoom,
                                    float offset_x, float offset_y);

    std::pair<std::int32_t, std::int32_t> camera_center() const;
    std::pair<std::int32_t, std::int32_t> to_image(std::int32_t x, std::int32_t y) const;
    std::pair<std::int32_t, std::int32_t> tile_center_on_image(std::int32_t column, std::int32_t row) const;
    std::pair<std::int32_t, std::int32_t> point_on_image(float fc, float fr) const;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> tile_at(std::int32_t ix, std::int32_t iy) const;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> tile_at_foot(std::int32_t ix, std::int32_t iy) const;
    std::pair<float, float> tile_fract_at(std::int32_t ix, std::int32_t iy) const;
    /// (left, top, right, bottom) of the tile's atlas cell on the image.
    struct Rect {
        std::int32_t left, top, right, bottom;
    };
    Rect cell_rect_on_image(std::int32_t column, std::int32_t row) const;
    bool is_in_view(std::int32_t x, std::int32_t y, std::int32_t margin) const;

private:
    std::pair<float, float> origin() const;
    std::pair<float, float> half_size() const;
};

/// Parallax: each coordinate times (n - d) / n, n the layer count (at least 1),
/// d the depth clamped to 0..=n; 64-bit, truncating toward zero.
std::pair<std::int32_t, std::int32_t> parallax_offset(std::int32_t x, std::int32_t y, std::int32_t depth,
                                                      std::int32_t layers);

}  // namespace engine_render::iso
