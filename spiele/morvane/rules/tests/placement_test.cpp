/*
 * Tests how buildings take ground and how free tiles are found around them. Tiles are indices, row
 * times width plus column, into `nav.cells`, where 0 means impassable. Placing a building saves
 * the costs under its footprint and sets them to 0, and writing back restores them, so the grid
 * alone tells the tile searches what is taken. The searches then decide where new units appear and
 * where units caught under a footprint go. Refusals come back as an empty optional, which the
 * tests keep apart from an empty list.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "rules_fixture.hpp"
#include "spiele/morvane/rules/placement.hpp"

namespace morvane::testing {
namespace {

using build::exit_tile;
using build::footprint_tiles;
using Tiles = std::vector<std::uint32_t>;

// Makes a cell impassable by its cost alone, with no building on it, so that a search can be
// steered cell by cell.
void block(Match& m, std::uint32_t column, std::uint32_t row) { m.world.nav.cells[m.tile(column, row)] = 0; }

// The grid has 5 columns and 4 rows, so valid tiles are 0 to 19. From the last column a plain
// index + 1 would wrap to the start of the next row, so columns have to be checked as well as the
// index.
TEST(Footprint, TilesRowByRowOrNone) {
    Match m = open_match(5, 4);
    const auto& g = m.world.nav;
    EXPECT_FALSE(footprint_tiles(g, m.tile(4, 0), 2, 2).has_value());  // last column
    EXPECT_EQ(footprint_tiles(g, m.tile(3, 2), 2, 2), (Tiles{13, 14, 18, 19}));
    EXPECT_FALSE(footprint_tiles(g, m.tile(3, 3), 2, 2).has_value());  // crosses the bottom
    EXPECT_FALSE(footprint_tiles(g, 20, 1, 1).has_value());            // origin off the grid
    EXPECT_EQ(footprint_tiles(g, 7, 0, 3), Tiles{});                   // no width: empty, not none
    EXPECT_EQ(footprint_tiles(g, 7, 3, 0), Tiles{});
    // One entry for each tile of the footprint: the Raffinerie is 3 × 2, hence six.
    EXPECT_EQ(build::footprint_cost_uniform(BuildingKind::Raffinerie, 7), (std::vector<std::uint8_t>(6, 7)));
}

TEST(Footprint, GroundAndBuildable) {
    // Road 1, earth 2, rubble 3, water 0.
    Match m = match_from_map({"6024", "0000"});
    const auto& g = m.world.nav;
    // Tiles 0, 1, 4 and 5 in row order: one road cell, then three of earth.
    EXPECT_EQ(build::footprint_ground(g, 0, 2, 2), (std::vector<std::uint8_t>{1, 2, 2, 2}));
    EXPECT_TRUE(build::footprint_buildable(g, 0, 2, 2));
    // Rubble has cost 3, so units can cross it, yet it cannot be built on. Walkable and buildable
    // are separate questions.
    EXPECT_FALSE(build::footprint_buildable(g, 1, 2, 1));  // rubble
    EXPECT_FALSE(build::footprint_buildable(g, 2, 2, 1));  // water
    EXPECT_FALSE(build::footprint_buildable(g, 3, 2, 1));  // leaves the map
    EXPECT_TRUE(build::footprint_buildable(g, 4, 0, 0));   // empty footprint
}

// The distance is counted from the nearest edge of the footprint, for columns and rows separately.
// Tile (9, 9) is 6 away on both axes and still counts as near, so the axes are not added up.
TEST(Footprint, NearOwnBuildingReachesSixTilesOnEachAxis) {
    Match m = open_match(20, 12);
    m.add_building(0, BuildingKind::Kaserne, m.tile(2, 2));  // covers columns 2..3, rows 2..3
    struct Case {
        std::uint32_t column, row;
        PlayerId player;
        bool near;
    };
    const std::vector<Case> cases = {
        {9, 2, 0, true},    // 6 columns right of the last column
        {10, 2, 0, false},  // 7
        {9, 9, 0, true},    // 6 rows below the last row too
        {9, 10, 0, false},
        {0, 0, 0, true},
        {9, 2, 1, false},  // another player's building
    };
    for (const Case& c : cases) {
        EXPECT_EQ(build::near_own_building(m.world, c.player, m.tile(c.column, c.row)), c.near)
            << c.column << "," << c.row;
    }
    EXPECT_FALSE(build::near_own_building(m.world, 0, 240));  // off the grid
}

TEST(Rings, FreeTileNearVisitsRingsInRowOrder) {
    Match m = open_match(11, 11);
    // The centre is free but is not a candidate itself; the search starts with the top left cell
    // of ring 1.
    EXPECT_EQ(build::free_tile_near(m.world, m.tile(5, 5)), m.tile(4, 4));
    EXPECT_EQ(build::free_tile_near(m.world, m.tile(0, 0)), m.tile(1, 0));  // cells off the grid are skipped
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            // The centre stays walkable here, and the search still passes on to ring 2.
            if (dx != 0 || dy != 0) block(m, 5 + dx, 5 + dy);
        }
    }
    EXPECT_EQ(build::free_tile_near(m.world, m.tile(5, 5)), m.tile(3, 3));  // first cell of ring 2
    // 121 is 11 × 11, the first index past the grid.
    EXPECT_FALSE(build::free_tile_near(m.world, 121).has_value());

    // On a single tile no ring has a cell on the map, so the search has to end with none.
    Match single = open_match(1, 1, 1);
    EXPECT_FALSE(build::free_tile_near(single.world, 0).has_value());
}

TEST(Rings, FreeTilesNearCounts) {
    Match m = match_from_map({"44444", "40404", "44404"}, {}, 1);
    // Walkable: (1,1), (3,1), (3,2). Around (1,1): (3,1) and (3,2) lie on ring 2.
    EXPECT_EQ(build::free_tiles_near(m.world, m.tile(1, 1), 2), (Tiles{m.tile(3, 1), m.tile(3, 2)}));
    // Two tiles can be found but three are asked for: the answer is none, not a shorter list.
    // Asking for zero succeeds with an empty list.
    EXPECT_FALSE(build::free_tiles_near(m.world, m.tile(1, 1), 3).has_value());
    EXPECT_EQ(build::free_tiles_near(m.world, m.tile(1, 1), 0), Tiles{});
    Match open = open_match(7, 7);
    EXPECT_EQ(build::free_tiles_near(open.world, open.tile(3, 3), 3),
              (Tiles{open.tile(2, 2), open.tile(3, 2), open.tile(4, 2)}));
}

TEST(Rings, FrontSearchTriesStraightAheadFirst) {
    struct Step {
        std::int32_t dx, dy;
    };
    // The order fits three keys: furthest ahead first, then least to the side, then the side with
    // the negative cross value. Facing south the cross value is dx, so (−1, 1) precedes (1, 1),
    // and (0, −1) precedes both rear corners.
    const std::vector<Step> south = {{0, 1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {0, -1}, {-1, -1}, {1, -1}};
    Match m = open_match(9, 9);
    const std::uint32_t centre = m.tile(4, 4);
    for (const Step& s : south) {
        EXPECT_EQ(build::free_tile_near_front(m.world, centre, katalog::kSouth), m.tile(4 + s.dx, 4 + s.dy));
        // Blocking the tile just found forces the next search to the next entry, so the loop
        // proves the whole order of ring 1.
        block(m, 4 + s.dx, 4 + s.dy);
    }
    // Ring 1 is full: ring 2 straight ahead.
    EXPECT_EQ(build::free_tile_near_front(m.world, centre, katalog::kSouth), m.tile(4, 6));

    Match n = open_match(9, 9);
    EXPECT_EQ(build::free_tile_near_front(n.world, centre, katalog::kNorth), n.tile(4, 3));
    EXPECT_EQ(build::free_tile_near_front(n.world, centre, katalog::kEast), n.tile(5, 4));
    EXPECT_EQ(build::free_tile_near_front(n.world, centre, katalog::kWest), n.tile(3, 4));
    block(n, 3, 4);
    // West (−1, 0): cross value fy·dx − fx·dy = dy, so (−1, −1) comes before (−1, 1).
    EXPECT_EQ(build::free_tile_near_front(n.world, centre, katalog::kWest), n.tile(3, 3));
    EXPECT_FALSE(build::free_tile_near_front(n.world, 81, katalog::kSouth).has_value());
}

TEST(Rings, TilesTowardADiagonalComeStraightAheadFirst) {
    // Towards (1, 1): the corner ahead, then its two neighbours (negative cross value
    // first), skipping blocked cells and going on to the next ring when one runs out.
    Match m = open_match(9, 9);
    const std::uint32_t centre = m.tile(4, 4);
    // Relative to the centre, (0, 1) and (1, 0) are equally far ahead. Their cross values dx − dy
    // are −1 and 1, which puts tile (4, 5) before (5, 4).
    EXPECT_EQ(build::free_tiles_toward(m.world, centre, 3, 1, 1),
              (Tiles{m.tile(5, 5), m.tile(4, 5), m.tile(5, 4)}));
    // This includes the centre: the starting tile need not be walkable itself.
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) block(m, 4 + dx, 4 + dy);
    }
    block(m, 6, 6);
    // With the corner (6, 6) blocked, (1, 2) and (2, 1) lead ring 2, both 3 ahead as dx + dy. Next
    // come (0, 2) and (2, 0), 2 ahead, and the negative cross value picks (0, 2), tile (4, 6).
    EXPECT_EQ(build::free_tiles_toward(m.world, centre, 3, 1, 1),
              (Tiles{m.tile(5, 6), m.tile(6, 5), m.tile(4, 6)}));
    EXPECT_EQ(build::free_tiles_toward(m.world, centre, 0, 1, 1), Tiles{});
    EXPECT_FALSE(build::free_tiles_toward(m.world, 81, 1, 1, 1).has_value());
    Match pocket = match_from_map({"44444", "40404", "44404"}, {}, 1);
    // The pocket has only two walkable tiles besides its centre, so the search must give up
    // instead of looking for a third without end.
    EXPECT_FALSE(build::free_tiles_toward(pocket.world, pocket.tile(1, 1), 3, 1, 1).has_value());
}

TEST(ExitTile, MiddleOutwardThenDeeper) {
    Match m = open_match(20, 20);
    const std::uint32_t origin = m.tile(10, 10);
    const auto& g = m.world.nav;
    // The 3 × 3 footprint covers columns 10 to 12 and rows 10 to 12, so the first row outside on
    // the south is 13 and its middle column 11. After that come the lower column, the higher one,
    // and then row 14.
    EXPECT_EQ(exit_tile(g, origin, 3, 3, katalog::kSouth), m.tile(11, 13));
    block(m, 11, 13);
    EXPECT_EQ(exit_tile(g, origin, 3, 3, katalog::kSouth), m.tile(10, 13));
    block(m, 10, 13);
    EXPECT_EQ(exit_tile(g, origin, 3, 3, katalog::kSouth), m.tile(12, 13));
    block(m, 12, 13);
    EXPECT_EQ(exit_tile(g, origin, 3, 3, katalog::kSouth), m.tile(11, 14));

    Match o = open_match(20, 20);
    const auto& h = o.world.nav;
    EXPECT_EQ(exit_tile(h, origin, 3, 2, katalog::kNorth), o.tile(11, 9));
    EXPECT_EQ(exit_tile(h, origin, 3, 2, katalog::kEast), o.tile(13, 11));  // n = 2: offset 1 first
    EXPECT_EQ(exit_tile(h, origin, 3, 2, katalog::kWest), o.tile(9, 11));
    // An even side starts at offset n / 2: for a width of 2 that is 1, hence column 11.
    EXPECT_EQ(exit_tile(h, origin, 2, 2, katalog::kSouth), o.tile(11, 12));
    EXPECT_FALSE(exit_tile(h, origin, 0, 2, katalog::kSouth).has_value());
    // 400 is the first index past the 20 × 20 grid. An unknown exit side, 4 on the next line,
    // gives none as well.
    EXPECT_FALSE(exit_tile(h, 400, 1, 1, katalog::kSouth).has_value());
    EXPECT_FALSE(exit_tile(h, origin, 1, 1, 4).has_value());
    // A huge footprint side: of the offsets on the grid, the one nearest the middle comes first.
    EXPECT_EQ(exit_tile(h, o.tile(0, 0), 0xffffffffu, 1, katalog::kSouth), o.tile(19, 1));
    // North of row 0 there is no row at all, so no offset can help.
    EXPECT_EQ(exit_tile(h, o.tile(0, 0), 0xffffffffu, 1, katalog::kNorth), std::nullopt);
    EXPECT_EQ(exit_tile(h, o.tile(0, 0), 1, 0xfffffffeu, katalog::kEast), o.tile(1, 19));
}

TEST(ExitTile, BuildingFallsBackToTheRings) {
    Match m = open_match(6, 4);
    // A Basis on the bottom rows: nothing south of it, so the rings around its origin.
    const EntityId basis = m.add_building(0, BuildingKind::Basis, m.tile(1, 1));
    const parts::Building building = *m.ecs().get<parts::Building>(basis);
    // The Basis covers columns and rows 1 to 3 of a map four rows high. Ring 1 around its origin
    // (1, 1) begins at (0, 0).
    EXPECT_EQ(build::exit_tile_of(m.world, building), m.tile(0, 0));
    const EntityId kaserne = m.add_building(0, BuildingKind::Kaserne, m.tile(4, 0));
    // The Kaserne has a row free below it, so no fallback is needed: width 2 starts at offset 1,
    // column 5, in row 2.
    EXPECT_EQ(build::exit_tile_of(m.world, *m.ecs().get<parts::Building>(kaserne)), m.tile(5, 2));
}

TEST(ExitTile, BaseTileIsTheSmallestOwnBasisOrigin) {
    Match m = open_match(20, 20);
    EXPECT_FALSE(build::base_tile_of(m.world, 0).has_value());
    m.add_building(0, BuildingKind::Basis, m.tile(10, 10));
    m.add_building(0, BuildingKind::Kaserne, m.tile(0, 0));
    m.add_building(1, BuildingKind::Basis, m.tile(1, 1));
    m.add_building(0, BuildingKind::Basis, m.tile(5, 10));
    // Tile (5, 10) is 205 and (10, 10) is 210, so the later Basis wins: the index decides, not the
    // order of building. The Kaserne on tile 0 and the other player's Basis on 21 are smaller but
    // do not count.
    EXPECT_EQ(build::base_tile_of(m.world, 0), m.tile(5, 10));
    EXPECT_EQ(build::base_tile_of(m.world, 1), m.tile(1, 1));
}

TEST(Placement, OpeningBasisNeedsNoNeighbourAndIsNotProduced) {
    Match m = open_match(10, 10);
    const std::uint64_t revision = m.world.nav.revision;
    const auto basis = build::place_building(m.world, 0, BuildingKind::Basis, m.tile(2, 3), m.log);
    ASSERT_TRUE(basis.has_value());
    EXPECT_EQ(m.words(), (std::vector<std::string_view>{"built"}));
    // For "built" the value is the number of the building kind; the Basis is 0.
    EXPECT_EQ(m.log.events[0].value, 0u);
    EXPECT_EQ(m.log.events[0].entity, basis);
    EXPECT_EQ(m.log.events[0].player, 0);
    EXPECT_EQ(m.treasury(0).produced, 0u);
    EXPECT_EQ(m.treasury(0).credits, kStartCredits);
    // The revision rises once for each covered cell, nine for 3 × 3.
    EXPECT_EQ(m.world.nav.revision, revision + 9);
    const parts::Building* b = m.ecs().get<parts::Building>(*basis);
    EXPECT_EQ(b->saved_costs, std::vector<std::uint8_t>(9, 2));
    EXPECT_EQ(b->origin_cost, 2);
    // The position is the origin, the top left tile, not the middle of the footprint.
    EXPECT_EQ(*m.ecs().get<parts::Position>(*basis), (parts::Position{2.0f, 3.0f}));
    EXPECT_EQ(*m.ecs().get<parts::Health>(*basis), (parts::Health{1500, 1500}));
    // The Basis has no weapon, so it gets no `Cooldown`; an armed Geschuetzturm does, as a later
    // test shows.
    EXPECT_EQ(m.ecs().get<parts::Cooldown>(*basis), nullptr);
    const auto covered = footprint_tiles(m.world.nav, m.tile(2, 3), 3, 3);
    ASSERT_TRUE(covered.has_value());
    for (const std::uint32_t t : *covered) EXPECT_EQ(m.world.nav.cells[t], 0);
    // The footprint is now taken.
    EXPECT_FALSE(build::place_building(m.world, 1, BuildingKind::Basis, m.tile(3, 3), m.log).has_value());
}

TEST(Placement, WriteBackGivesTheGroundBack) {
    Match m = match_from_map({"6000", "0200"});
    const auto before = m.world.nav.cells;
    const auto plant = build::place_building(m.world, 0, BuildingKind::Basis, 0, m.log);
    EXPECT_FALSE(plant.has_value());  // 3 × 3 leaves the map
    // The four covered cells cost 1, 2, 2 and 3. Each needs its own saved value, since one cost
    // for the whole footprint could not restore them.
    const EntityId kaserne = m.add_building(0, BuildingKind::Kaserne, 0);
    const std::uint64_t revision = m.world.nav.revision;
    build::write_back_costs(m.world.nav, *m.ecs().get<parts::Building>(kaserne));
    EXPECT_EQ(m.world.nav.cells, before);
    EXPECT_EQ(m.world.nav.revision, revision + 4);
    // A footprint off the grid gives back only the origin.
    m.world.nav.cells[3] = 0;
    // From tile 3 a 3 × 3 footprint leaves the map, so the saved list cannot be matched to tiles.
    // The origin gets its separate cost 2, and none of the nines reaches the grid.
    build::write_back_costs(m.world.nav, parts::Building{BuildingKind::Basis, 3, 2, {9, 9, 9}});
    EXPECT_EQ(m.world.nav.cells[3], 2);
    EXPECT_EQ(m.world.nav.cells[2], 2);
}

TEST(Placement, PricedBuildingNeedsNeighbourAndCredits) {
    Match m = open_match(20, 10);
    m.add_building(0, BuildingKind::Basis, m.tile(0, 0));
    // Too far from the own Basis (columns 0..2): column 9 is 7 beyond.
    EXPECT_FALSE(build::place_building(m.world, 0, BuildingKind::Kraftwerk, m.tile(9, 0), m.log).has_value());
    // One credit short of the price. The refusals so far must leave the log empty, and exactly 300
    // is then enough and leaves 0.
    m.treasury_mut(0).credits = 299;
    EXPECT_FALSE(build::place_building(m.world, 0, BuildingKind::Kraftwerk, m.tile(4, 0), m.log).has_value());
    EXPECT_TRUE(m.log.events.empty());
    m.treasury_mut(0).credits = 300;
    const auto turret = build::place_building(m.world, 0, BuildingKind::Geschuetzturm, m.tile(4, 0), m.log);
    EXPECT_FALSE(turret.has_value());  // 600 credits
    // Goes on the very tile where the Geschuetzturm was just refused: a refusal takes neither
    // ground nor credits.
    const auto plant = build::place_building(m.world, 0, BuildingKind::Kraftwerk, m.tile(4, 0), m.log);
    ASSERT_TRUE(plant.has_value());
    EXPECT_EQ(m.treasury(0).credits, 0u);
    EXPECT_EQ(m.treasury(0).produced, 1u);
    EXPECT_EQ(m.log.events.back().value, 3u);
    m.treasury_mut(0).credits = 600;
    // Column 7 is within reach of the Basis, whose last column is 2. The new gun starts with a
    // cooldown of 0.
    const auto gun = build::place_building(m.world, 0, BuildingKind::Geschuetzturm, m.tile(7, 0), m.log);
    ASSERT_TRUE(gun.has_value());
    EXPECT_EQ(*m.ecs().get<parts::Cooldown>(*gun), parts::Cooldown{0});
}

TEST(Placement, FinishedRefineryBringsAHarvester) {
    Match m = open_match(20, 10);
    m.add_building(0, BuildingKind::Basis, m.tile(0, 0));
    const auto far = build::place_finished_building(m.world, 0, BuildingKind::Raffinerie, m.tile(12, 0), m.log);
    EXPECT_FALSE(far.has_value());
    // Unlike `place_building`, this path asks for an own building nearby even for a Basis.
    const auto ground =
        build::place_finished_building(m.world, 1, BuildingKind::Basis, m.tile(12, 0), m.log);  // no own building
    EXPECT_FALSE(ground.has_value());
    const auto refinery = build::place_finished_building(m.world, 0, BuildingKind::Raffinerie, m.tile(4, 0), m.log);
    ASSERT_TRUE(refinery.has_value());
    EXPECT_EQ(m.words(), (std::vector<std::string_view>{"built", "trained"}));
    EXPECT_EQ(m.log.events[0].value, 1u);
    // For "trained" the value is the unit kind, here the Ernter. The refinery and its harvester
    // each add one to `produced`, which is why that count is 2 below.
    EXPECT_EQ(m.log.events[1].value, 2u);
    EXPECT_EQ(m.treasury(0).credits, kStartCredits);  // production paid it
    EXPECT_EQ(m.treasury(0).produced, 2u);
    const EntityId harvester = *m.log.events[1].entity;
    // Ring 1 around the origin (4, 0): (3, 0) is the first walkable cell ((3..5, −1) are off the map).
    EXPECT_EQ(*m.ecs().get<parts::Position>(harvester), (parts::Position{3.0f, 0.0f}));
    EXPECT_EQ(*m.ecs().get<parts::Cargo>(harvester), (parts::Cargo{0, false}));
}

TEST(Placement, UnitsOnTheFootprintStepOffIt) {
    // A unit caught under a new building would stand on impassable ground for good;
    // it steps to the nearest free tile around where it stood and keeps its order.
    Match m = open_match(20, 10);
    m.add_building(0, BuildingKind::Basis, m.tile(0, 0));
    const EntityId inside = m.add_unit(0, UnitKind::Schuetze, 5.0f, 1.0f);
    // The fractional position belongs to tile (4, 0), inside the footprint. The unit is the other
    // player's, so stepping aside does not depend on the owner.
    const EntityId walking = m.add_unit(1, UnitKind::Panzer, 4.2f, 0.1f);
    *m.ecs().get_mut<parts::Order>(walking) = parts::Order::move_to(m.tile(15, 5));
    const EntityId outside = m.add_unit(0, UnitKind::Schuetze, 7.0f, 1.0f);
    const auto refinery = build::place_finished_building(m.world, 0, BuildingKind::Raffinerie, m.tile(4, 0), m.log);
    ASSERT_TRUE(refinery.has_value());
    // Ring 1 around (5, 1): rows 0 and 1 of columns 4..6 are the footprint, so (4, 2) comes first.
    EXPECT_EQ(*m.ecs().get<parts::Position>(inside), (parts::Position{4.0f, 2.0f}));
    // Ring 1 around (4, 0): (3, 0) is the first walkable cell on the map.
    EXPECT_EQ(*m.ecs().get<parts::Position>(walking), (parts::Position{3.0f, 0.0f}));
    EXPECT_EQ(*m.ecs().get<parts::Order>(walking), parts::Order::move_to(m.tile(15, 5)));
    EXPECT_EQ(*m.ecs().get<parts::Position>(outside), (parts::Position{7.0f, 1.0f}));
    // The Kraftwerk covers columns 7 and 8, rows 1 and 2, and so catches the unit the refinery
    // missed. Around (7, 1) the first ring cell (6, 0) belongs to the refinery, which leaves (7,
    // 0).
    const auto plant = build::place_building(m.world, 0, BuildingKind::Kraftwerk, m.tile(7, 1), m.log);
    ASSERT_TRUE(plant.has_value());
    EXPECT_EQ(*m.ecs().get<parts::Position>(outside), (parts::Position{7.0f, 0.0f}));
}

}  // namespace
}  // namespace morvane::testing
