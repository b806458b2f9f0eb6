/*
 * Pins down how a terrain map turns into sheet cells and what the painted sheet contains. The cell
 * tests build small maps through map_of and compare cell numbers worked out by hand, while the
 * sheet tests sample noise, colour and alpha and then a checksum over all pixels. Both halves rely
 * on one numbering: plain ground below 448, edges from 448 to 615, crystals from 616 to 627 and
 * empty cells up to 639.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "spiele/morvane/look/baked_sheets.hpp"
#include "spiele/morvane/look/terrain_sheet.hpp"
#include "spiele/morvane/look/tests/look_test_util.hpp"

namespace morvane::look {
namespace {

using engine_assets::terrain::Ground;
using testing::bytes_checksum;

/// A map from rows of ground digits; tile 0 holds the one resource field.
Terrain map_of(std::vector<std::string_view> rows) {
    // The first row sets the width for the whole map, so there must be at least one row and all
    // rows need the same length.
    const auto w = static_cast<std::uint32_t>(rows.front().size());
    const auto h = static_cast<std::uint32_t>(rows.size());
    std::vector<Ground> ground;
    for (std::string_view row : rows)
        for (char c : row) ground.push_back(static_cast<Ground>(c - '0'));
    std::vector<std::uint8_t> amounts(ground.size(), 0);
    amounts[0] = 5;
    auto made = Terrain::from_parts(w, h, 1, 1, std::move(ground), std::move(amounts), {0}, {0});
    EXPECT_TRUE(made.ok()) << made.error().to_text();
    return std::move(made).value();
}

TEST(TerrainCells, PlainTilesRepeatEveryEightAndEdgesFollowPriority) {
    const Terrain earth = map_of(std::vector<std::string_view>(16, "0000000000000000"));
    // Plain ground is kind * 64 + (y % 8) * 8 + x % 8, here 0 + 5 * 8 + 3 = 43. Tile (11, 13) has
    // the same remainders 3 and 5, hence the same cell.
    EXPECT_EQ(terrain_ground_cell(earth, 3, 5, 0), 43u);
    EXPECT_EQ(terrain_ground_cell(earth, 11, 13, 0), 43u);

    const Terrain mixed = map_of({
        "00300",
        "00140",
        "05100",
        "00600",
    });
    struct Case {
        std::uint32_t x, y;
        std::uint8_t kind;
        std::uint32_t cell;
    };
    // An edge cell is 448 + 4 * (6 * own + other) + side, with side 0 for east and 1 for south.
    // The own kind is left out of the count, so kinds above it move down by one: sand (1) beside
    // water (4) gives 448 + 4 * (6 + 3) + 0 = 484.
    const Case cases[] = {
        {2, 1, 1, 484},                         // sand: water east outranks cliff north
        {3, 1, 4, 4 * 64 + 1 * 8 + 3},          // water is never outranked
        {2, 2, 1, 448 + 4 * (6 * 1 + 5) + 1},   // sand: road south outranks tree west
        {1, 1, 0, 448 + 4 * (6 * 0 + 0) + 0},   // earth shows an edge towards any other kind
    };
    for (const Case& c : cases) EXPECT_EQ(terrain_ground_cell(mixed, c.x, c.y, c.kind), c.cell) << c.x << "," << c.y;
    // Equal priority east and south: the east one wins.
    const Terrain tie = map_of({"01", "10"});
    EXPECT_EQ(dominant_neighbour(tie, 0, 0, 0), (std::pair<std::uint8_t, std::uint8_t>{1, 0}));
    // Sand next to earth draws no edge; the transition is painted on the earth tile alone, so a
    // border is not drawn twice.
    EXPECT_EQ(dominant_neighbour(tie, 1, 0, 1), std::nullopt);
}

TEST(TerrainCells, CrystalCellsAreFixedPerTile) {
    for (std::uint32_t x = 0; x < 20; ++x) {
        const std::uint32_t cell = terrain_morvane_cell(x, 7, 3);
        EXPECT_GE(cell, 625u);
        EXPECT_LE(cell, 627u);
        EXPECT_EQ(cell, terrain_morvane_cell(x, 7, 3));
    }
    // Without baked sheets the lookup has to fall back to the painted sheet, which the second
    // value of the pair names by its index 1.
    if (!baked_available()) {
        const Terrain earth = map_of({"000", "000"});
        MorvaneTerrainCells cells;
        EXPECT_EQ(cells.morvane_cell(earth, 2, 1, 0), (std::pair<std::uint32_t, std::uint8_t>{
                                                         terrain_morvane_cell(2, 1, 0), 1}));
        EXPECT_EQ(cells.ground_cell(earth, 2, 1, 0).second, 1);
        EXPECT_EQ(terrain_sheet_index(), 1);
    }
}

TEST(TerrainSheet, NoiseTilesEveryEightTilesAndStaysInRange) {
    for (std::int32_t scale : {1, 2, 4, 5}) {
        // Starting below zero checks that the wrap also holds for negative coordinates, where a
        // plain remainder would change sign.
        for (float a = -3.0f; a < 5.0f; a += 0.37f) {
            for (float b = 0.1f; b < 3.0f; b += 0.53f) {
                const float n = periodic_noise(a, b, scale, 7);
                EXPECT_GE(n, 0.0f);
                EXPECT_LE(n, 1.0f);
                EXPECT_NEAR(n, periodic_noise(a + 8.0f, b, scale, 7), 1e-3f);
                EXPECT_NEAR(n, periodic_noise(a, b + 8.0f, scale, 7), 1e-3f);
            }
        }
    }
    // The noise moves the colour around its base, within the kind's amplitude.
    const auto rock = ground_rgb(2, 0.3f, 0.6f);
    // Red and blue must shift by the same amount from their bases 128 and 120, so the noise alters
    // brightness and not hue.
    EXPECT_NEAR(rock[0] - 128.0f, rock[2] - 120.0f, 1e-4f);
    EXPECT_LE(std::abs(rock[0] - 128.0f), 9.0f * 1.12f + 1e-3f);
}

TEST(TerrainSheet, LayoutTransparencyAndPinnedPixels) {
    engine_render::iso::IsoGrid grid = engine_render::iso::IsoGrid::create(16, 8);
    grid.tall_cells = true;
    auto made = terrain_sheet(grid);
    ASSERT_TRUE(made.ok()) << made.error().to_text();
    const auto& s = made.value();
    EXPECT_EQ(s.cell_width, 16u);
    EXPECT_EQ(s.cell_height, 24u);
    // 32 columns of 16 pixels and 20 rows of 24 make room for 640 cells.
    EXPECT_EQ(s.pixel_width(), 512u);
    EXPECT_EQ(s.pixel_height(), 480u);
    // Reads the fourth byte of a pixel. Cell 200 sits in column 8, row 6, so its top left pixel is
    // (128, 144).
    auto alpha = [&](std::uint32_t cell, std::uint32_t x, std::uint32_t y) {
        const std::size_t px = (cell % 32) * 16 + x;
        const std::size_t py = (cell / 32) * 24 + y;
        return s.pixels[(py * 512 + px) * 4 + 3];
    };
    // The samples include both sides of the border between plain and edge cells, 447 and 448, and
    // the last edge cell. The upper 16 rows of a tall cell stay clear above the 8 rows of the
    // diamond.
    for (std::uint32_t cell : {0u, 200u, 447u, 448u, 615u}) {
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 16; ++x) ASSERT_EQ(alpha(cell, x, y), 0) << cell;
        EXPECT_EQ(alpha(cell, 8, 20), 255);  // the diamond's middle
        EXPECT_EQ(alpha(cell, 0, 16), 0);    // outside the diamond's corner
    }
    for (std::uint32_t cell = 628; cell < 640; ++cell) EXPECT_EQ(alpha(cell, 8, 20), 0);
    EXPECT_EQ(alpha(616, 8, 20), 255);
    // Covers every byte, so any change to colours, noise or layout shows up here even when the
    // samples above still pass.
    EXPECT_EQ(bytes_checksum(s.pixels), 462126125153053653u);

    engine_render::iso::IsoGrid large = engine_render::iso::IsoGrid::create(96, 48);
    large.tall_cells = true;
    auto refused = terrain_sheet(large);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), engine_core::ErrorCode::InvalidDimensions);
}

}  // namespace
}  // namespace morvane::look
