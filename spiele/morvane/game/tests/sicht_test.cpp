/*
 * Checks the fog of war in three stages: the visible and explored grids computed from a world, the
 * dark quads drawn over hidden tiles, and the upkeep that ties both to the match tick. The first
 * tests use tiny worlds with known positions, so the expected tiles can be worked out by hand. The
 * last test runs on the shared game object and changes its map width and fog tick, so it has to
 * put the width back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "spiele/morvane/game/sicht.hpp"
#include "spiele/morvane/game/tests/presentation_fixture.hpp"

namespace morvane::testing {
namespace {

// Both grids are row-major with one byte per tile, starting at 0. They are kept between updates,
// which lets a test see what a second update clears and what it leaves.
struct Grids {
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::uint8_t> visible;
    std::vector<std::uint8_t> explored;

    Grids(std::uint32_t w, std::uint32_t h)
        : width(w), height(h), visible(w * h, 0), explored(w * h, 0) {}
    void update(const World& world) {
        look::sicht_aktualisieren(world, width, height, visible, explored);
    }
    bool seen(std::uint32_t column, std::uint32_t row) const {
        return visible.at(row * width + column) == 1;
    }
    long count() const { return std::count(visible.begin(), visible.end(), 1); }
};

TEST(Fog, SightDiscsOfThePlayersOwnPiecesOnly) {
    World world = empty_world();
    unit(world, 0, 10.4f, 10.6f);  // rifleman, sight 5, centred on (10, 11)
    unit(world, 1, 30.0f, 30.0f);
    building(world, 1, 30.0f, 5.0f);
    // Owned by player 0 but standing nowhere, so it must add no tiles; the exact count below would
    // show it if it did.
    spawn(world, parts::Unit{parts::UnitKind::Panzer}, parts::Owner{0});  // no position
    Grids g(40, 40);
    g.update(world);
    EXPECT_TRUE(g.seen(15, 11));
    EXPECT_FALSE(g.seen(15, 12));  // 25 + 1 > 25
    EXPECT_TRUE(g.seen(10, 6));
    EXPECT_FALSE(g.seen(30, 30));
    // Centre of the other player's base: its corner (30, 5) plus one tile each way.
    EXPECT_FALSE(g.seen(31, 6));
    EXPECT_EQ(g.count(), 81);  // lattice points within radius 5
    // Holds because this was the first update on zeroed grids; after a move, explored may hold
    // more.
    EXPECT_EQ(g.explored, g.visible);
}

TEST(Fog, BuildingSeesFromItsFootprintCentre) {
    World world = empty_world();
    // The centre is the corner plus one tile, so sight ends at column 21 + 9 = 30 and at row 21 -
    // 9 = 12.
    building(world, 0, 20.0f, 20.0f);  // base 3 x 3, sight 9, centre (21, 21)
    Grids g(40, 40);
    g.update(world);
    EXPECT_TRUE(g.seen(30, 21));
    EXPECT_FALSE(g.seen(31, 21));
    EXPECT_TRUE(g.seen(21, 12));
    EXPECT_FALSE(g.seen(21, 11));
}

TEST(Fog, DiscAtTheEdgeMarksOnlyTilesOnTheMapAndExploredStays) {
    World world = empty_world();
    EntityId scout = unit(world, 0, 0.0f, 0.0f);
    Grids g(4, 3);
    g.update(world);
    // The farthest tile (3, 2) lies at 9 + 4 = 13, within 25, so all twelve are seen.
    EXPECT_EQ(g.count(), 12);  // radius 5 covers the whole 4 x 3 map from its corner

    Grids big(20, 20);
    big.update(world);
    *world.ecs.get_mut<parts::Position>(scout) = parts::Position{15.0f, 15.0f};
    big.update(world);
    // From (15, 15) the old corner is at 225 + 225 = 450, far beyond 25: it goes dark but stays
    // explored.
    EXPECT_FALSE(big.seen(0, 0));
    EXPECT_EQ(big.explored[0], 1);
    // Grids of the wrong length are left alone rather than overrun.
    std::vector<std::uint8_t> short_grid(3, 7);
    // A 20 x 20 map needs 400 entries and this grid has 3. The filler 7 differs from the 0 and 1
    // used in the grids, so a stray write would show.
    look::sicht_aktualisieren(world, 20, 20, short_grid, big.explored);
    EXPECT_EQ(short_grid, std::vector<std::uint8_t>(3, 7));
}

TEST(Fog, QuadsCoverHiddenTilesOnThePicture) {
    const auto view = view_on(1, 1);
    // Row 0: visible, explored-only, never seen; row 1 likewise shifted.
    const std::vector<std::uint8_t> visible{1, 0, 0, 0, 1, 0};
    const std::vector<std::uint8_t> explored{1, 1, 0, 1, 1, 0};
    std::vector<engine_render::sprite::SpriteQuad> quads;
    look::fog_quads(view, 9, 48, 3, 2, visible, explored, quads);
    ASSERT_EQ(quads.size(), 4u);
    // Tiles 0 and 4 are visible and get no quad. Explored tiles 1 and 3 get the lighter alpha 120,
    // the never seen 2 and 5 the darker 236.
    const std::uint32_t tiles[] = {1, 2, 3, 5};
    const std::uint8_t alphas[] = {120, 236, 120, 236};
    for (std::size_t n = 0; n < quads.size(); ++n) {
        const auto& q = quads[n];
        const std::uint32_t j = tiles[n];
        // The index splits by the grid width of 3: tile 5 is column 2, row 1.
        const auto [px, py] =
            view.point_on_image(static_cast<float>(j % 3), static_cast<float>(j / 3));
        EXPECT_EQ(q.key.tie, j);
        EXPECT_EQ(q.key.layer, 9);
        EXPECT_EQ(q.key.row, py);
        EXPECT_EQ(q.key.column, px);
        // The quad is placed by its top left corner, half a 16 x 8 tile left of and above the
        // tile's point.
        EXPECT_EQ(q.x, px - 8);
        EXPECT_EQ(q.y, py - 4);
        EXPECT_EQ(q.width, 16u);
        EXPECT_EQ(q.height, 8u);
        EXPECT_EQ(q.cell, 48u + 64u);
        EXPECT_EQ(q.tint, (std::array<std::uint8_t, 4>{6, 8, 12, alphas[n]}));
        EXPECT_FALSE(q.id.has_value());
    }

    // Tiles far off the picture are culled; grids of the wrong size give nothing.
    quads.clear();
    look::fog_quads(view_on(500, 500), 0, 48, 3, 2, visible, explored, quads);
    EXPECT_TRUE(quads.empty());
    // Three rows of three need nine entries, but both grids hold six.
    look::fog_quads(view, 0, 48, 3, 3, visible, explored, quads);
    EXPECT_TRUE(quads.empty());
}

TEST(Fog, UpkeepRunsOncePerTickAndNotWithoutAMap) {
    game::Morvane& game = shared_game();
    World world = builtin_match();
    ASSERT_EQ(game.grid_width, 96u);
    const auto view = view_on(48, 48);

    // Asking for the overlay also brings the grids up to date, which the fog tick shows.
    EXPECT_FALSE(game::fog_overlay_quads(game, world, view, 0).empty());
    ASSERT_EQ(game.fog_tick, world.tick);
    const std::vector<std::uint8_t> seen = game.visible;
    EXPECT_GT(std::count(seen.begin(), seen.end(), 1), 0);

    // A unit moved within the same tick changes nothing until the tick advances.
    std::vector<EntityId> own;
    for (auto& [id, u, pos] : world.ecs.collect2<parts::Unit, parts::Position>()) {
        if (world.ecs.get<parts::Owner>(id)->player == 0) own.push_back(id);
    }
    ASSERT_FALSE(own.empty());
    // Only units move; the player's buildings stay where they are and keep seeing.
    for (EntityId id : own) *world.ecs.get_mut<parts::Position>(id) = parts::Position{90.0f, 90.0f};
    game::sicht_pflegen(game, world);
    EXPECT_EQ(game.visible, seen);
    // Raised by hand without running the simulation, so the moved positions are the only change.
    world.tick += 1;
    game::sicht_pflegen(game, world);
    EXPECT_NE(game.visible, seen);
    EXPECT_EQ(game.visible[90 * 96 + 90], 1);
    // Whatever was visible before the move must still count as explored.
    for (std::size_t j = 0; j < seen.size(); ++j) {
        if (seen[j] == 1) {
            EXPECT_EQ(game.explored[j], 1);
        }
    }

    // No map size: nothing to keep and an empty overlay.
    const std::uint32_t width = game.grid_width;
    game.grid_width = 0;
    // Without the reset, a tick equal to the world's could by itself explain why nothing was
    // updated.
    game.fog_tick.reset();
    EXPECT_TRUE(game::fog_overlay_quads(game, world, view, 0).empty());
    EXPECT_FALSE(game.fog_tick.has_value());
    // The game object is shared, so later tests need the real width back. The fog tick stays
    // empty.
    game.grid_width = width;
}

}  // namespace
}  // namespace morvane::testing
