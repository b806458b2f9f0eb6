/*
 * Pins down the order of the simulation systems, the tick on which an explosion disappears, the
 * costs made from map digits and the edge cases of the shared grid and owner helpers. Most tests
 * start from a small fixture map, and the step test drives the whole schedule rather than a single
 * system.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/sim/schedule.hpp"
#include "rules_fixture.hpp"
#include "spiele/revidaror/explosion.hpp"

namespace morvane::testing {
namespace {

// The expected running order. Adding, renaming or moving a system in the schedule means changing
// this list too.
const std::vector<std::string_view> kNames = {
    "apply_commands", "advance_production", "harvest",           "regrow", "unload",
    "repair",         "seek_morvane",       "move_units",        "separate_units",
    "advance_cooldowns", "fire",            "resolve_shots",     "remove_dead", "expire_explosions"};

TEST(Schedule, FourteenSystemsInOrder) {
    const auto first = engine_core::expect(systems::schedule(), "schedule");
    const auto second = engine_core::expect(systems::schedule(), "schedule again");
    EXPECT_EQ(first.names, kNames);
    EXPECT_EQ(second.names, kNames);
    // Compares the function pointers as well as the names, so two builds of the schedule must
    // refer to the same systems in the same order.
    EXPECT_EQ(first.systems, second.systems);
    EXPECT_EQ(first.systems.front(), &systems::apply_commands);
    EXPECT_EQ(first.systems.back(), &revidaror::explosion::expire_explosions);
}

TEST(Schedule, StepRunsCommandsAndExpiresExplosions) {
    Match m = open_match(10, 10);
    m.add_building(0, BuildingKind::Kaserne, m.tile(4, 4));
    const EntityId boom = m.ecs().spawn();
    engine_core::expect(m.ecs().insert(boom, parts::Position{1.0f, 1.0f}), "position");
    // Start 0 with three frames of five ticks gives a lifetime of 15 ticks.
    engine_core::expect(m.ecs().insert(boom, revidaror::explosion::Explosion{0}), "explosion");
    const auto schedule = engine_core::expect(systems::schedule(), "schedule");
    const std::vector<PlayerCommand> buy = {PlayerCommand{Command{Command::SpawnUnit{4.0f, 4.0f}}, 0}};
    engine_sim::schedule::step(m.world, schedule, buy, m.log);
    EXPECT_EQ(m.words(), (std::vector<std::string_view>{"trained"}));
    EXPECT_EQ(m.world.tick, 1u);
    // The step above ran at tick 0, so these 14 run at ticks 1 to 14. At tick 14 the age is 14,
    // still below 15.
    for (int i = 1; i < 15; ++i) engine_sim::schedule::step(m.world, schedule, {}, m.log);
    EXPECT_TRUE(m.ecs().is_alive(boom));  // ticks 0 to 14
    engine_sim::schedule::step(m.world, schedule, {}, m.log);
    EXPECT_FALSE(m.ecs().is_alive(boom));  // removed on tick 15
    // Still only "trained": neither the expiry nor the other systems logged anything in 16 steps.
    EXPECT_EQ(m.log.events.size(), 1u);
}

TEST(Schedule, NavigationGridFromTheMap) {
    const auto roads = match_from_map({"666", "666"});
    EXPECT_EQ(roads.world.nav.revision, 0u);
    EXPECT_EQ(roads.world.nav.cells, std::vector<std::uint8_t>(6, 1));
    const auto mixed = match_from_map({"0123", "4566"});
    EXPECT_EQ(mixed.world.nav.width, 4u);
    EXPECT_EQ(mixed.world.nav.height, 2u);
    EXPECT_EQ(mixed.world.nav.cells, (std::vector<std::uint8_t>{2, 2, 3, 0, 0, 0, 1, 1}));
    // Six of the eight cells differ from the road cost 1, and the expected revision is 6. The
    // all-road map above stays at 0 and the single cliff below gives 1.
    EXPECT_EQ(mixed.world.nav.revision, 6u);
    const auto one_cliff = match_from_map({"663", "666"});
    EXPECT_EQ(one_cliff.world.nav.revision, 1u);
    EXPECT_EQ(one_cliff.world.nav.cells[2], 0);
}

TEST(Shared, TileOfPosition) {
    Match m = open_match(5, 5);
    const auto& g = m.world.nav;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y;
        std::optional<std::uint32_t> tile;
    };
    // Coordinates round to the nearest tile, halves away from zero. On this grid 5 wide, (-0.4,
    // 3.6) becomes column 0, row 4, tile 20, while -0.5 becomes column -1 and is outside. NaN
    // counts as 0 and so gives tile 0.
    const std::vector<Case> cases = {
        {-0.4f, 3.6f, 20},          {-0.6f, 3.0f, std::nullopt}, {0.5f, 0.5f, 6},
        {1.49f, 0.0f, 1},           {4.4f, 4.4f, 24},            {4.5f, 0.0f, std::nullopt},
        {nan, nan, 0},              {1e30f, 0.0f, std::nullopt}, {0.0f, -1e30f, std::nullopt},
        {-0.5f, 0.0f, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(systems::tile_of_position(g, c.x, c.y), c.tile) << c.x << "," << c.y;
}

TEST(Shared, CostsCentresOwnersAndField) {
    Match m = open_match(4, 3);
    auto& g = m.world.nav;
    const std::uint64_t revision = g.revision;
    EXPECT_FALSE(systems::set_nav_cost(g, 5, 2));  // already 2: no change, no revision
    EXPECT_EQ(g.revision, revision);
    EXPECT_TRUE(systems::set_nav_cost(g, 5, 0));
    EXPECT_EQ(g.revision, revision + 1);
    EXPECT_FALSE(systems::set_nav_cost(g, 12, 0));  // beyond the cells
    EXPECT_EQ(systems::cost_at(g, 5), 0);
    // A tile beyond the grid reads as cost 0, the same as a blocked one.
    EXPECT_EQ(systems::cost_at(g, 12), 0);
    // Tile 7 on a grid 4 wide: 7 % 4 = 3 and 7 / 4 = 1.
    EXPECT_EQ(systems::centre_of(m.world, 7), (systems::TileColumnRow{3, 1}));
    EXPECT_FALSE(systems::centre_of(m.world, 12).has_value());
    const EntityId unit = m.add_unit(1, UnitKind::Schuetze, 0.0f, 0.0f);
    EXPECT_TRUE(systems::owns(m.world, 1, unit));
    EXPECT_FALSE(systems::owns(m.world, 0, unit));
    // The field entity was given no Owner, so nobody owns it.
    EXPECT_FALSE(systems::owns(m.world, 0, m.field));
    EXPECT_EQ(systems::field_entity(m.world), m.field);
    (void)m.ecs().despawn(m.field);
    EXPECT_FALSE(systems::field_entity(m.world).has_value());
}

}  // namespace
}  // namespace morvane::testing
