/*
 * Checks how a terrain map becomes sprite quads: which layers are drawn and in what order, which
 * cells and sort keys the quads get, and how tiles are culled to the view. The expected numbers
 * come from one shared 6 x 5 map with 30 ground tiles, 5 cliffs, 4 resource tiles and one marker
 * per start, so a change to that map moves results in several tests. Separate tests cover the
 * cliff shape bits, the visible tile span and the lifting of sprites on cliffs.
 */
#include "engine/render/terrain_view.hpp"

#include <gtest/gtest.h>

#include "engine/render/atlas.hpp"
#include "engine/render/headless.hpp"

namespace {

using engine_assets::terrain::Ground;
using engine_assets::terrain::Terrain;
using engine_core::grid::GridKind;
using engine_core::layer::TerrainLayer;
using engine_render::iso::IsoGrid;
using engine_render::iso::IsoView;
namespace tv = engine_render::terrain_view;

// 6 x 5 map: cliffs at (2,1) alone and a 2x2 block at (3..4, 2..3); resources on row 0.
Terrain small_map(std::vector<std::uint32_t> starts = {0, 29}) {
    const std::uint32_t w = 6, h = 5;
    std::vector<Ground> ground(w * h, Ground::Earth);
    ground[1 * w + 2] = Ground::Cliff;
    for (std::uint32_t r = 2; r < 4; ++r)
        for (std::uint32_t c = 3; c < 5; ++c) ground[r * w + c] = Ground::Cliff;
    ground[4 * w + 0] = Ground::Rubble;
    std::vector<std::uint8_t> amounts(w * h, 0);
    // The amounts lie on both sides of the steps between resource cells: 1 and 3 show cell 28, 4
    // shows 29 and 12 shows 31, while the zeros draw nothing.
    const std::uint8_t row0[6] = {0, 1, 3, 4, 12, 0};
    for (std::uint32_t c = 0; c < 6; ++c) amounts[c] = row0[c];
    const auto players = static_cast<std::uint32_t>(starts.size());
    auto t = Terrain::from_parts(w, h, players, 1, ground, amounts, starts, {5});
    EXPECT_TRUE(t.ok()) << t.error().to_text();
    return std::move(t).value();
}

// Centred on tile (2, 2), so the middle of that tile is at pixel (320, 240); the geometry test
// counts from there.
IsoView iso_view() { return IsoView::with_zoom(IsoGrid::create(64, 32), 640, 480, 2, 2, 1); }

TEST(TerrainQuads, LayerListsDecideWhatIsDrawnAndItsOrder) {
    const Terrain t = small_map();
    const IsoView v = iso_view();
    const TerrainLayer ground[] = {TerrainLayer::Ground};
    EXPECT_EQ(tv::terrain_quads(t, v, ground).size(), 30u);
    EXPECT_TRUE(tv::terrain_quads(t, v, std::span<const TerrainLayer>()).empty());
    const TerrainLayer cliffs_first[] = {TerrainLayer::Cliffs, TerrainLayer::Ground};
    const auto quads = tv::terrain_quads(t, v, cliffs_first);
    ASSERT_EQ(quads.size(), 35u);
    for (const auto& q : quads) {
        // The layer in the sort key is the position in the caller's list, not a fixed rank: with
        // cliffs listed first, their cells (32 and up) get 0 and ground gets 1.
        if (q.cell >= 32) EXPECT_EQ(q.key.layer, 0);
        else EXPECT_EQ(q.key.layer, 1);
    }
}

TEST(TerrainQuads, ResourceLevelsCellsAndMarkers) {
    // Five starts against four marker cells: the markers take 40 to 43 and the fifth wraps round
    // to 40.
    const Terrain t = small_map({0, 29, 7, 8, 9});
    const IsoView v = iso_view();
    const TerrainLayer layers[] = {TerrainLayer::Morvane, TerrainLayer::StartMarkers};
    const auto quads = tv::terrain_quads(t, v, layers);
    std::vector<std::uint32_t> cells;
    for (const auto& q : quads) cells.push_back(q.cell);
    EXPECT_EQ(cells, (std::vector<std::uint32_t>{28, 28, 29, 31, 40, 41, 42, 43, 40}));
    // The tie is the tile's index, so the last marker, on tile 9, carries 9.
    EXPECT_EQ(quads.back().key.tie, 9u);
    // Markers are drawn even for an empty span.
    EXPECT_EQ(tv::terrain_quads_span(t, v, layers, {0, 0, 0, 0}, nullptr).size(), 5u);
}

TEST(TerrainQuads, GroundCellsAndQuadGeometry) {
    const Terrain t = small_map();
    const IsoView v = iso_view();
    const TerrainLayer ground[] = {TerrainLayer::Ground};
    const auto quads = tv::terrain_quads(t, v, ground);
    const auto& rubble = quads[4 * 6 + 0];
    EXPECT_EQ(rubble.cell, 8 + engine_render::atlas::variant_of(0, 4));
    const auto& q = quads[2 * 6 + 2];  // the camera tile
    EXPECT_EQ(q.width, 64u);
    EXPECT_EQ(q.height, 48u);
    // The quad is centred on the tile and stands on its foot, half a tile height (16) below the
    // centre, so its top is 240 + 16 - 48 = 208. The sort key holds the foot (256, 320), not the
    // top left corner.
    EXPECT_EQ(q.x, 320 - 32);
    EXPECT_EQ(q.y, 240 + 16 - 48);
    EXPECT_EQ(q.key.row, 256);
    EXPECT_EQ(q.key.column, 320);
    EXPECT_EQ(q.key.tie, 14u);
    EXPECT_FALSE(q.id.has_value());
    EXPECT_EQ(q.tint, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

class Cells : public tv::TerrainCells {
public:
    std::pair<std::uint32_t, std::uint8_t> ground_cell(const Terrain&, std::uint32_t c, std::uint32_t r,
                                                       std::uint8_t g) const override {
        return {100 + g, 1};
    }
    std::pair<std::uint32_t, std::uint8_t> morvane_cell(const Terrain&, std::uint32_t, std::uint32_t,
                                                        std::uint8_t level) const override {
        return {200 + level, 2};
    }
};

TEST(TerrainQuads, AGameCanChooseGroundAndResourceCells) {
    const Terrain t = small_map();
    const Cells cells;
    const TerrainLayer layers[] = {TerrainLayer::Ground, TerrainLayer::Cliffs, TerrainLayer::Morvane};
    const auto quads = tv::terrain_quads_with_cells(t, iso_view(), layers, &cells);
    // Quads are made tile by tile, with the layers inside each tile. Tile 0 has no resource and
    // gives one quad; tile 1 gives indices 1 and 2, and its amount of 1 is level 0, hence 200.
    EXPECT_EQ(quads[0].cell, 100u);
    EXPECT_EQ(quads[0].sheet, 1);
    EXPECT_EQ(quads[2].cell, 200u);  // tile 1: ground then resource
    EXPECT_EQ(quads[2].sheet, 2);
}

TEST(CliffShape, NeighboursDecideTheBits) {
    // Bit 0 means open to the east, bit 1 open to the south, and bit 2 is added when both are open
    // and the west and north are cliffs. Tile (4, 2) has a cliff to its south but none to its
    // east, which gives 1.
    const Terrain t = small_map();
    EXPECT_EQ(tv::cliff_shape(t, 2, 1), 3);  // isolated
    EXPECT_EQ(tv::cliff_shape(t, 3, 2), 0);  // east and south are cliffs, west and north are not
    EXPECT_EQ(tv::cliff_shape(t, 4, 3), 7);  // backed west and north, open east and south
    EXPECT_EQ(tv::cliff_shape(t, 4, 2), 1);
    EXPECT_EQ(tv::cliff_shape(t, 40, 2), 3);
    // A cliff in the map's last column has bit 0 set.
    std::vector<Ground> g(4, Ground::Cliff);
    auto edge = Terrain::from_parts(2, 2, 1, 0, g, std::vector<std::uint8_t>(4, 0), {0}, {0});
    // Tile (1, 1) is the bottom right corner: east and south lie off the map and count as open,
    // west and north are cliffs, so 1 + 2 + 4 = 7.
    if (edge.ok()) {
        EXPECT_EQ(tv::cliff_shape(*edge, 1, 1) & 1, 1);
        EXPECT_EQ(tv::cliff_shape(*edge, 1, 1), 7);
    }
}

TEST(ViewTileSpan, WidensTheCornerTiles) {
    // A large map and a view well inside it.
    const std::uint32_t w = 200, h = 200;
    const IsoGrid grid = IsoGrid::create(64, 32);
    const IsoView v = IsoView::with_zoom(grid, 640, 480, 100, 100, 1);
    const auto span = tv::view_tile_span(w, h, v);
    std::uint32_t min_c = ~0u, max_c = 0, min_r = ~0u, max_r = 0;
    // In an iso view the smallest column and the smallest row lie in different corners, so all
    // four corners are folded in.
    for (auto [x, y] : {std::pair{0, 0}, {640, 0}, {0, 480}, {640, 480}}) {
        auto tile = v.tile_at(x, y).value();
        min_c = std::min(min_c, tile.first);
        max_c = std::max(max_c, tile.first);
        min_r = std::min(min_r, tile.second);
        max_r = std::max(max_r, tile.second);
    }
    // Three tiles of margin on each side; the end is exclusive, which adds one more to the
    // maximum.
    EXPECT_EQ(span, (tv::TileSpan{min_c - 3, max_c + 4, min_r - 3, max_r + 4}));
    const IsoView ortho = IsoView::with_zoom(IsoGrid::with_kind(GridKind::Ortho, 32, 32), 320, 320, 100, 100, 1);
    EXPECT_EQ(tv::view_tile_span(w, h, ortho), (tv::TileSpan{93 - 0, 105 + 3, 93, 108}));
    // All corners at negative tiles: the whole map.
    const IsoView away = IsoView::with_zoom(IsoGrid::with_kind(GridKind::Ortho, 32, 32), 320, 320, -100, -100, 1);
    EXPECT_EQ(tv::view_tile_span(w, h, away), (tv::TileSpan{0, w, 0, h}));
}

TEST(RaiseOnCliffs, LiftsIsoSpritesStandingOnCliffs) {
    const Terrain t = small_map();
    const IsoView v = iso_view();
    auto foot = v.grid.tile_foot(2, 1);
    auto [fx, fy] = v.to_image(foot.first, foot.second);
    engine_render::sprite::SpriteQuad q;
    q.key.row = fy;
    q.key.column = fx;
    q.y = 100;
    std::vector<engine_render::sprite::SpriteQuad> quads{q};
    tv::raise_on_cliffs(t, v, quads);
    // The sprite rises by 16 pixels, but its key keeps the foot on the ground, so the draw order
    // does not change.
    EXPECT_EQ(quads[0].y, 84);
    EXPECT_EQ(quads[0].key.row, fy);
    const IsoView ortho = IsoView::with_zoom(IsoGrid::with_kind(GridKind::Ortho, 32, 32), 320, 320, 2, 1, 1);
    auto of = ortho.grid.tile_foot(2, 1);
    auto [ox, oy] = ortho.to_image(of.first, of.second);
    // The key moves to the foot of the same cliff in the ortho view, so it is the grid kind that
    // leaves y alone.
    quads[0].key = {oy, ox, 0, 0};
    quads[0].y = 100;
    tv::raise_on_cliffs(t, ortho, quads);
    EXPECT_EQ(quads[0].y, 100);
}

TEST(TerrainBatch, WholeMapWithoutCulling) {
    const Terrain t = small_map();
    // A 64 x 64 view around the corner tile (0, 0) is far smaller than the map, so a culled batch
    // has to drop tiles.
    const IsoView v = IsoView::with_zoom(IsoGrid::create(64, 32), 64, 64, 0, 0, 1);
    const auto atlas = engine_render::atlas::TileAtlas::create(IsoGrid::create(64, 32));
    const TerrainLayer layers[] = {TerrainLayer::Ground};
    EXPECT_EQ(tv::build_batch(t, v, atlas.sheet, layers, true).drawn, 30u);
    EXPECT_LT(tv::build_batch(t, v, atlas.sheet, layers, false).drawn, 30u);
}

TEST(TerrainBatch, SpriteCountOfASceneView) {
    const Terrain t = small_map();
    engine_scene::format::TerrainViewSpec spec;
    spec.grid_kind = GridKind::Hex;
    spec.tile_size = {32, 28};
    spec.center_tile = {1, 1};
    // Smaller than a single 32 x 28 tile, so culling would show in the count.
    spec.size = {16, 16};
    spec.layers = {TerrainLayer::Ground, TerrainLayer::Cliffs, TerrainLayer::Morvane, TerrainLayer::StartMarkers};
    // 30 ground, 5 cliffs, 4 resource fields, 2 start markers, all kept without culling.
    EXPECT_EQ(engine_render::headless::terrain_sprite_count(t, spec), 41u);
}

}  // namespace
