// Harvesting, regrowth, seeking resource and unloading at the owner's buildings.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/float_cast.hpp"
#include "engine/sim/nav.hpp"
#include "spiele/morvane/rules/shared.hpp"

#include "spiele/morvane/rules/harvest.hpp"
#include "spiele/morvane/rules/placement.hpp"
#include "spiele/morvane/rules/tests/rules2_helpers.hpp"
#include "spiele/morvane/rules/tests/rules_fixture.hpp"

namespace morvane::testing {
namespace {

// Fetches the field afresh and returns a copy of the amount, so it always shows the state after
// the latest ticks.
std::uint8_t amount_at(Match& m, std::uint32_t tile) { return m.ecs().get<parts::Field>(m.field)->amounts[tile]; }

// Thirteen ticks cover 0 to 12 and so two harvests. The first harvester needs one unit to be full
// and empties its tile at tick 0; the second takes one at each harvest, leaving 1 of 3. That makes
// three events, two of them at tick 0.
TEST(HarvestRules, HarvestOnEveryTwelfthTick) {
    Match m = match_from_map({"0000", "0000"}, {"1300", "0000"});
    const EntityId h = m.add_unit(0, UnitKind::Ernter, 0, 0);
    // One short of a full load of 8, so a single harvest must also set the full flag.
    m.ecs().get_mut<parts::Cargo>(h)->amount = 7;
    const EntityId other = m.add_unit(1, UnitKind::Ernter, 1, 0);
    run_ticks(m.world, m.log, {systems::harvest}, 13);
    EXPECT_EQ(*m.ecs().get<parts::Cargo>(h), (parts::Cargo{8, true}));
    EXPECT_EQ(amount_at(m, 0), 0);
    EXPECT_EQ(*m.ecs().get<parts::Cargo>(other), (parts::Cargo{2, false}));
    EXPECT_EQ(amount_at(m, 1), 1);
    EXPECT_EQ(ticks_of(m.log, "harvested"), (std::vector<std::uint64_t>{0, 0, 12}));
}

TEST(HarvestRules, RegrowthTable) {
    Match m = match_from_map({"00000"}, {"01BC5"});
    run_ticks(m.world, m.log, {systems::regrow});  // tick 0 regrows nothing
    EXPECT_EQ(m.ecs().get<parts::Field>(m.field)->amounts, (std::vector<std::uint8_t>{0, 1, 11, 12, 5}));
    // The tick is set directly instead of running 1200 of them. Every tile that still holds
    // something gains 1 up to the cap of 12, so 11 and 12 both end at 12, while an emptied tile
    // stays at 0 for good.
    m.world.tick = 1200;
    run_ticks(m.world, m.log, {systems::regrow});
    EXPECT_EQ(m.ecs().get<parts::Field>(m.field)->amounts, (std::vector<std::uint8_t>{0, 2, 12, 12, 6}));
    // One tick later nothing may change: growth depends on the exact tick, not on the time passed
    // since the last one.
    m.world.tick = 1201;
    run_ticks(m.world, m.log, {systems::regrow});
    EXPECT_EQ(m.ecs().get<parts::Field>(m.field)->amounts, (std::vector<std::uint8_t>{0, 2, 12, 12, 6}));
}

TEST(HarvestRules, SeekTheNearestReachableTile) {
    // Tiles (4, 0) and (0, 4) are equally far from (2, 2): the smaller index wins;
    // the nearer tile (2, 0) lies behind cliffs.
    Match m = match_from_map({"03030", "03330", "00000", "00000", "00000"},
                             {"00100", "00000", "00000", "00000", "10001"});
    const EntityId h = m.add_unit(0, UnitKind::Ernter, 2, 2);
    // Already under way, so seeking must leave its order alone. The single tasked event below
    // confirms that only the idle harvester was given a target.
    const EntityId busy = m.add_unit(0, UnitKind::Ernter, 2, 3);
    *m.ecs().get_mut<parts::Order>(busy) = parts::Order::move_to(0);
    run_ticks(m.world, m.log, {systems::seek_morvane});
    // The last field row has morvane at x 0 and 4, indices 20 and 24, each at squared distance 8
    // from the harvester. Index 20 is the smaller. The tile at (2, 0), at squared distance 4, is
    // walled in on the left, the right and below.
    EXPECT_EQ(*m.ecs().get<parts::Order>(h), parts::Order::move_to(m.tile(0, 4)));
    EXPECT_EQ(values_of(m.log, "tasked"), (std::vector<std::uint64_t>{m.tile(0, 4)}));
    EXPECT_EQ(*m.ecs().get<parts::Order>(busy), parts::Order::move_to(0));
}

// Every walkable tile with morvane ranked over the whole map, tried in order with A*:
// the choice the nearest-tile lookup must make however it narrows its search.
std::optional<std::uint32_t> nearest_by_ranking_every_tile(Match& m, std::span<const std::uint8_t> amounts,
                                                          float x, float y) {
    // A position that maps to no tile has no starting point for a path, so the answer is empty.
    const auto start = systems::tile_of_position(m.world.nav, x, y);
    if (!start) return std::nullopt;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> ranked;
    for (std::uint32_t tile = 0; tile < amounts.size(); ++tile) {
        // Morvane under an impassable tile is dropped before ranking, so it does not use up one of
        // the limited path attempts below.
        if (amounts[tile] == 0 || systems::cost_at(m.world.nav, tile) == 0) continue;
        // Distances are measured from the exact position, not from the centre of the start tile,
        // so two units on the same tile can rank the tiles differently.
        const float dx = static_cast<float>(tile % m.world.nav.width) - x;
        const float dy = static_cast<float>(tile / m.world.nav.width) - y;
        // Squared distances are ranked as whole numbers, so tiles that differ only by a fraction
        // can tie. The tile index is the second half of the pair and then decides.
        ranked.emplace_back(engine_core::saturating_cast<std::uint64_t>(dx * dx + dy * dy), tile);
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::uint32_t> path;
    // Only the 16 nearest candidates get a path search. If all of them are cut off the answer is
    // empty, even when a reachable tile ranks seventeenth, and the tested lookup must give up at
    // the same point.
    for (std::size_t i = 0; i < std::min<std::size_t>(16, ranked.size()); ++i) {
        if (engine_sim::nav::a_star(m.world.nav, m.world.scratch, *start, ranked[i].second, path)) return ranked[i].second;
    }
    return std::nullopt;
}

TEST(HarvestRules, NearestTileMatchesRankingEveryTile) {
    // Fields from dense to a handful of tiles, cliff walls that hide near tiles, and
    // positions off-centre, on the edges and far from any morvane.
    constexpr std::uint32_t kWidth = 90;
    constexpr std::uint32_t kHeight = 70;
    // A fixed seed makes the maps the same on each run. The raw output is reduced with a remainder
    // because the standard fixes the engine's sequence but not the results of its distributions.
    std::mt19937 random(18);
    // 1 puts morvane on every tile, while 3000 leaves about two on the 6300 tiles of the map, so
    // both very short and very long searches are exercised.
    for (const std::uint32_t one_in : {1u, 3u, 40u, 900u, 3000u}) {
        std::vector<std::string> ground(kHeight, std::string(kWidth, '0'));
        std::vector<std::string> field(kHeight, std::string(kWidth, '0'));
        for (std::uint32_t row = 0; row < kHeight; ++row) {
            for (std::uint32_t column = 0; column < kWidth; ++column) {
                if (random() % 9 == 0) ground[row][column] = '3';
                if (random() % one_in == 0) field[row][column] = '5';
            }
        }
        Match m = match_from_map(ground, field);
        const std::vector<std::uint8_t> amounts = m.ecs().get<parts::Field>(m.field)->amounts;
        for (int i = 0; i < 60; ++i) {
            // Quarter steps from -0.25 to 89.5, so units also stand between tiles and slightly
            // outside the left edge.
            const float x = static_cast<float>(random() % (kWidth * 4)) / 4.0f - 0.25f;
            const float y = static_cast<float>(random() % (kHeight * 4)) / 4.0f - 0.25f;
            EXPECT_EQ(systems::nearest_reachable_morvane(m.world, amounts, x, y),
                      nearest_by_ranking_every_tile(m, amounts, x, y))
                << "field one in " << one_in << " at " << x << ", " << y;
        }
    }
}

// Cliffs close off the four tiles in the upper left corner, and the only morvane lies outside in
// the lower right. With nowhere to harvest, a load of 3 is marked full so that it can be
// delivered, while an empty harvester stays as it is.
TEST(HarvestRules, NothingReachableMakesAPartialLoadFull) {
    Match m = match_from_map({"00300", "00303", "33300"}, {"00000", "00000", "00001"});
    const EntityId loaded = m.add_unit(0, UnitKind::Ernter, 0, 0);
    m.ecs().get_mut<parts::Cargo>(loaded)->amount = 3;
    const EntityId empty = m.add_unit(0, UnitKind::Ernter, 1, 0);
    run_ticks(m.world, m.log, {systems::seek_morvane});
    EXPECT_TRUE(m.ecs().get<parts::Cargo>(loaded)->full);
    EXPECT_FALSE(m.ecs().get<parts::Cargo>(empty)->full);
    EXPECT_TRUE(m.log.events.empty());
}

TEST(HarvestRules, DockAndUnloadTiming) {
    Match m = open_match(12, 12);
    m.add_building(0, BuildingKind::Basis, m.tile(4, 4));
    // Far and near start with the same full load, so only their distance from the base decides
    // whether they are sent there or dock at once.
    const EntityId far = m.add_unit(0, UnitKind::Ernter, 10, 10);
    *m.ecs().get_mut<parts::Cargo>(far) = parts::Cargo{8, true};
    const EntityId near = m.add_unit(0, UnitKind::Ernter, 5, 7);
    *m.ecs().get_mut<parts::Cargo>(near) = parts::Cargo{8, true};
    m.world.tick = 100;
    run_ticks(m.world, m.log, {systems::unload});
    // The far one is sent to the free tile beside the nearest dock tile; the near one docks.
    EXPECT_EQ(*m.ecs().get<parts::Order>(far), parts::Order::move_to(m.tile(7, 5)));
    EXPECT_EQ(ticks_of(m.log, "docked"), (std::vector<std::uint64_t>{100}));
    EXPECT_EQ(*m.ecs().get<parts::Position>(near), (parts::Position{5.0f, 7.0f}));
    // Docking records the ticks still to wait and the tile to leave by. The harvester keeps its
    // position at (5, 7) until unloading is done.
    EXPECT_EQ(*m.ecs().get<parts::Docking>(near), (parts::Docking{12, m.tile(4, 7)}));
    run_ticks(m.world, m.log, {systems::unload}, 12);
    // Docked at tick 100 with 12 ticks to wait, so the load is credited at 112, all at once. The 8
    // units bring 160 credits, 20 for each.
    EXPECT_EQ(ticks_of(m.log, "unloaded"), (std::vector<std::uint64_t>{112}));
    EXPECT_EQ(values_of(m.log, "unloaded"), (std::vector<std::uint64_t>{8}));
    EXPECT_EQ(m.treasury(0).credits, kStartCredits + 160);
    EXPECT_EQ(m.treasury(0).harvested, 8u);
    EXPECT_EQ(*m.ecs().get<parts::Cargo>(near), (parts::Cargo{0, false}));
    // Leaving puts it on the recorded exit tile, not back where it docked, and the docking
    // component is removed so that the next load can dock again.
    EXPECT_EQ(*m.ecs().get<parts::Position>(near), (parts::Position{4.0f, 7.0f}));
    EXPECT_EQ(m.ecs().get<parts::Docking>(near), nullptr);
}

TEST(HarvestRules, ExitBlockedWhileDockedLeavesOntoTheNearestFreeTile) {
    // A power plant goes up over the exit tile while the harvester unloads; left on
    // its recorded exit it would stand inside the plant for good.
    Match m = open_match(12, 12);
    m.add_building(0, BuildingKind::Basis, m.tile(4, 4));
    const EntityId h = m.add_unit(0, UnitKind::Ernter, 5, 7);
    *m.ecs().get_mut<parts::Cargo>(h) = parts::Cargo{8, true};
    run_ticks(m.world, m.log, {systems::unload});
    // Checked before building, because the rest of the test only means something if the plant
    // really covers this exit.
    ASSERT_EQ(*m.ecs().get<parts::Docking>(h), (parts::Docking{12, m.tile(4, 7)}));
    // The plant covers (3, 7) to (4, 8), which includes the exit but not the harvester itself,
    // still at (5, 7). Placing it directly skips the production queue.
    ASSERT_TRUE(build::place_finished_building(m.world, 0, BuildingKind::Kraftwerk, m.tile(3, 7), m.log));
    run_ticks(m.world, m.log, {systems::unload}, 12);
    EXPECT_EQ(values_of(m.log, "unloaded"), (std::vector<std::uint64_t>{8}));
    // Ring 1 around (4, 7): (3, 6) is the first tile neither the base nor the plant covers.
    EXPECT_EQ(*m.ecs().get<parts::Position>(h), (parts::Position{3.0f, 6.0f}));
    // A nav cell of 0 is impassable, so this makes sure the harvester can drive on from the tile
    // it was put on.
    EXPECT_NE(m.world.nav.cells[m.tile(3, 6)], 0);
}

// With a full load but no building to deliver to, repeated ticks must give no order and log
// nothing, leaving the harvester idle.
TEST(HarvestRules, NoDockStaysPut) {
    Match m = open_match(8, 8);
    const EntityId h = m.add_unit(0, UnitKind::Ernter, 3, 3);
    *m.ecs().get_mut<parts::Cargo>(h) = parts::Cargo{8, true};
    run_ticks(m.world, m.log, {systems::unload}, 3);
    EXPECT_TRUE(m.ecs().get<parts::Order>(h)->is_idle());
    EXPECT_TRUE(m.log.events.empty());
}

}  // namespace
}  // namespace morvane::testing
