/*
 * Asks the game object for its sheets and terrain cells, as the engine would, and compares them
 * with the look functions behind them. The expected counts adapt to the pictures found on disk.
 */
#include <gtest/gtest.h>

#include "spiele/morvane/game/morvane.hpp"
#include "spiele/morvane/look/baked_sheets.hpp"
#include "spiele/morvane/look/terrain_sheet.hpp"

namespace morvane::game {
namespace {

engine_render::iso::IsoGrid small_grid() {
    engine_render::iso::IsoGrid grid = engine_render::iso::IsoGrid::create(16, 8);
    grid.tall_cells = true;
    return grid;
}

TEST(LookFeeds, SheetsAndTerrainCellsOfTheGameObject) {
    Morvane game;
    const auto grid = small_grid();
    auto main = game.sheet(grid);
    ASSERT_TRUE(main.ok()) << main.error().to_text();
    // The 48 atlas cells come first, followed by the game's block of 120.
    EXPECT_EQ(main.value().columns * main.value().rows, 48u + 120u);

    auto extra = game.extra_sheets(grid);
    ASSERT_TRUE(extra.ok()) << extra.error().to_text();
    const std::size_t expected = (look::baked_available() ? 8u : 0u) + 1u + (look::props_available() ? 1u : 0u);
    ASSERT_EQ(extra.value().size(), expected);
    // Sheet numbers count the main sheet as 0, but the extra list starts at sheet 1, hence the −
    // 1.
    EXPECT_EQ(extra.value()[look::terrain_sheet_index() - 1].pixels, look::terrain_sheet(grid).value().pixels);

    const app::TerrainCells* cells = game.terrain_cells();
    ASSERT_NE(cells, nullptr);
    const auto map = engine_assets::terrain::Terrain::parse_text(game.default_map_text(), "<built in>");
    ASSERT_TRUE(map.ok());
    EXPECT_EQ(cells->ground_cell(map.value(), 10, 10, 0).second, look::terrain_sheet_index());

    // Changed last, because from here on the game refuses to build its main sheet: cell numbers
    // counted from 50 would miss the block at 48.
    game.first_cell = 50;
    auto refused = game.sheet(grid);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), engine_core::ErrorCode::SceneInvalid);
    EXPECT_EQ(refused.error().message(), "the sheet starts this game's cells at 48, not at 50");
}

}  // namespace
}  // namespace morvane::game
