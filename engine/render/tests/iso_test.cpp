/*
 * Exact pixel results pin how iso, orthogonal and hex grids map tiles to the world, how a view
 * places a grid on an image, how draw keys compare and how parallax shifts a layer. A grid comes
 * first and converts between tiles and world pixels; a view is then built from the grid, an image
 * size, a centre tile and a zoom, and repeats those conversions in image pixels. Every test builds
 * its own values, so their order does not matter. A broken size or zoom rule ends the process,
 * hence the death tests.
 */
#include "engine/render/iso.hpp"

#include <gtest/gtest.h>

namespace {

using engine_core::grid::GridKind;
using engine_render::iso::IsoGrid;
using engine_render::iso::IsoView;
using engine_render::iso::parallax_offset;
using engine_render::iso::SortKey;

TEST(IsoGrid, KindSizeRulesAreAsserted) {
    EXPECT_NO_FATAL_FAILURE(IsoGrid::create(64, 32));
    // 64 x 30 breaks both iso rules, since 30 is no multiple of four and 64 is not 2 * 30; the
    // height rule's message is the one expected.
    EXPECT_DEATH(IsoGrid::create(64, 30), "a tile height must be a multiple of four");
    EXPECT_DEATH(IsoGrid::create(60, 32), "the projection is two to one");
    EXPECT_NO_FATAL_FAILURE(IsoGrid::with_kind(GridKind::Ortho, 30, 30));
    EXPECT_DEATH(IsoGrid::with_kind(GridKind::Ortho, 30, 15), "orthogonal tile's width and height must both be even");
    EXPECT_NO_FATAL_FAILURE(IsoGrid::with_kind(GridKind::Hex, 32, 28));
    EXPECT_DEATH(IsoGrid::with_kind(GridKind::Hex, 31, 28), "a hex tile's width must be even");
    // Hex rows lie three quarters of a tile height apart, so a multiple of four keeps row centres
    // on whole pixels: 28 gives a step of 21, while 30 would give 22.5.
    EXPECT_DEATH(IsoGrid::with_kind(GridKind::Hex, 32, 30), "a hex tile's height must be a multiple of four");
}

TEST(IsoGrid, CentresFeetAndNearestTilesOfAllKinds) {
    const IsoGrid iso = IsoGrid::create(64, 32);
    EXPECT_EQ(iso.tile_foot(0, 0), std::pair(0, 16));
    // Iso centres lie at ((c - r) * 32, (c + r) * 16), and the foot is half a tile height lower.
    EXPECT_EQ(iso.tile_center(3, 1), std::pair(64, 64));
    EXPECT_EQ(iso.tile_at_world(64.0f, 64.0f), std::optional(std::pair(3u, 1u)));
    // Here c - r = -40 / 32 = -1.25 and c + r = 0, so the column is -0.625 and rounds to -1. A
    // negative tile gives nullopt and is not clamped to 0.
    EXPECT_EQ(iso.tile_at_world(-40.0f, 0.0f), std::nullopt);

    const IsoGrid ortho = IsoGrid::with_kind(GridKind::Ortho, 32, 32);
    EXPECT_EQ(ortho.tile_center(2, 3), std::pair(64, 96));
    EXPECT_EQ(ortho.tile_foot(2, 3), std::pair(64, 112));
    // Both values stay just under the half-tile border: 79 / 32 = 2.47 rounds to 2 and 111 / 32 =
    // 3.47 to 3.
    EXPECT_EQ(ortho.tile_at_world(79.0f, 111.0f), std::optional(std::pair(2u, 3u)));
    EXPECT_EQ(ortho.tile_at_world(-17.0f, 0.0f), std::nullopt);

    const IsoGrid hex = IsoGrid::with_kind(GridKind::Hex, 32, 28);
    EXPECT_EQ(hex.tile_center(0, 1), std::pair(16, 21));
    // In C++ -1 % 2 is -1, so a parity check written as % 2 == 1 would lose this row's shift of
    // half a tile.
    EXPECT_EQ(hex.tile_center(0, -1), std::pair(16, -21));  // row -1 is odd
    EXPECT_EQ(hex.tile_at_world(16.0f, 21.0f), std::optional(std::pair(0u, 1u)));
    // Equidistant from (0, 0) at (0, 0) and (1, 0) at (32, 0): the lower column wins.
    EXPECT_EQ(hex.tile_at_world(16.0f, 0.0f), std::optional(std::pair(0u, 0u)));
    // Equidistant from (0, 0) and (0, 1): the lower row wins.
    EXPECT_EQ(hex.tile_at_world(8.0f, 10.5f), std::optional(std::pair(0u, 0u)));
}

TEST(IsoGrid, CellHeights) {
    IsoGrid iso = IsoGrid::create(64, 32);
    // Iso cells are one and a half tile heights, or three when tall; a hex cell is as high as its
    // tile.
    EXPECT_EQ(iso.cell_height(), 48u);
    iso.tall_cells = true;
    EXPECT_EQ(iso.cell_height(), 96u);
    EXPECT_EQ(IsoGrid::with_kind(GridKind::Hex, 32, 28).cell_height(), 28u);
}

TEST(IsoView, ZoomOffsetsAndRoundTrips) {
    const IsoGrid grid = IsoGrid::create(64, 32);
    const IsoView v = IsoView::with_zoom(grid, 800, 600, 5, 7, 2);
    EXPECT_EQ(v.grid.tile_width, 128u);
    EXPECT_EQ(v.grid.tile_height, 64u);
    EXPECT_EQ(v.tile_center_on_image(5, 7), std::pair(400, 300));
    const IsoView shifted = IsoView::with_zoom_offset(grid, 800, 600, 5, 7, 2, 3.0f, -4.0f);
    // The offset moves the view, so tiles go the other way. It counts image pixels and is not
    // multiplied by the zoom: 400 - 3 and 300 + 4.
    EXPECT_EQ(shifted.tile_center_on_image(5, 7), std::pair(397, 304));
    for (GridKind kind : {GridKind::Iso, GridKind::Ortho, GridKind::Hex}) {
        const IsoGrid g = kind == GridKind::Iso ? grid : IsoGrid::with_kind(kind, 32, 28);
        const IsoView view = IsoView::with_zoom(g, 640, 480, 4, 3, 1);
        for (int c = 2; c < 6; ++c) {
            for (int r = 1; r < 5; ++r) {
                auto [x, y] = view.tile_center_on_image(c, r);
                // Exact float equality is intended: a tile centre must convert back to whole
                // numbers with no rounding error.
                EXPECT_EQ(view.tile_fract_at(x, y), std::pair(static_cast<float>(c), static_cast<float>(r)));
                EXPECT_EQ(view.point_on_image(static_cast<float>(c), static_cast<float>(r)), std::pair(x, y));
                EXPECT_EQ(view.tile_at(x, y), std::optional(std::pair<std::uint32_t, std::uint32_t>(c, r)));
                auto foot = g.tile_foot(c, r);
                auto [fx, fy] = view.to_image(foot.first, foot.second);
                // At zoom 1 the unzoomed grid and the view share one scale, so g's foot can go
                // straight to to_image. The foot lies on the tile's lower edge, which is why its
                // own lookup has to bring it back to the same tile.
                EXPECT_EQ(view.tile_at_foot(fx, fy), std::optional(std::pair<std::uint32_t, std::uint32_t>(c, r)));
            }
        }
    }
    const IsoView v1 = IsoView::with_zoom(grid, 640, 480, 0, 0, 1);
    auto a = v1.tile_center_on_image(2, 0), b = v1.tile_center_on_image(3, 0);
    // Fractional tiles interpolate between centres: (384, 272) and (416, 288) meet at (400, 280).
    EXPECT_EQ(v1.point_on_image(2.5f, 0.0f), std::pair((a.first + b.first) / 2, (a.second + b.second) / 2));
    EXPECT_DEATH(IsoView::with_zoom(grid, 10, 10, 0, 0, 0), "a zoom is at least one");
}

TEST(IsoView, CellRectanglesAndVisibility) {
    IsoGrid grid = IsoGrid::create(64, 32);
    const IsoView v = IsoView::with_zoom(grid, 100, 100, 0, 0, 1);
    auto r = v.cell_rect_on_image(0, 0);
    EXPECT_EQ(r.right - r.left, 64);
    EXPECT_EQ(r.bottom - r.top, 48);
    // The cell stands on the tile's foot, 16 below the image centre, and extends upwards from
    // there to 66 - 48 = 18.
    EXPECT_EQ(r.bottom, 50 + 16);
    grid.tall_cells = true;
    auto tall = IsoView::with_zoom(grid, 100, 100, 0, 0, 1).cell_rect_on_image(0, 0);
    EXPECT_EQ(tall.bottom - tall.top, 96);
    auto hex = IsoView::with_zoom(IsoGrid::with_kind(GridKind::Hex, 32, 28), 100, 100, 0, 0, 1).cell_rect_on_image(1, 1);
    EXPECT_EQ(hex.right - hex.left, 32);
    EXPECT_EQ(hex.bottom - hex.top, 28);
    EXPECT_TRUE(v.is_in_view(0, 0, 0));
    // World 0 is at the image centre, so u = 50 + x, and u = 100 is one past the last column. A
    // margin of 1 lets it in.
    EXPECT_FALSE(v.is_in_view(50, 0, 0));   // u = 100 is outside
    EXPECT_TRUE(v.is_in_view(50, 0, 1));
    EXPECT_FALSE(v.is_in_view(-51, 0, 0));  // u = -1
}

TEST(SortKey, FieldsCompareInOrderWithTheirSigns) {
    // An unsigned first field would sort -1 last.
    EXPECT_LT((SortKey{-1, 0, 0, 0}), (SortKey{0, 0, 0, 0}));
    EXPECT_LT((SortKey{3, 2, 0, 7}), (SortKey{3, 2, 1, 0}));
    // 200 would turn negative in a signed byte and sort before 100.
    EXPECT_LT((SortKey{3, 2, 100, 0}), (SortKey{3, 2, 200, 0}));
    EXPECT_LT((SortKey{3, 9, 0, 0}), (SortKey{5, 0, 0, 1}));
}

TEST(Parallax, ScalesByDepthOfLayers) {
    // The factor is 1 - 1 / 4, and -37.5 is cut towards zero to -37.
    EXPECT_EQ(parallax_offset(100, -50, 1, 4), std::pair(75, -37));
    EXPECT_EQ(parallax_offset(100, -50, 0, 0), std::pair(100, -50));
    EXPECT_EQ(parallax_offset(100, -50, 1, 1), std::pair(0, 0));
    // Depths outside the layer range are clamped: -3 acts as 0 and keeps the full shift, 9 acts as
    // 4 and gives none.
    EXPECT_EQ(parallax_offset(100, -50, -3, 4), std::pair(100, -50));
    EXPECT_EQ(parallax_offset(100, -50, 9, 4), std::pair(0, 0));
}

}  // namespace
