// Walking along flow fields, arriving, and pushing idle units apart.

#include <gtest/gtest.h>

#include "spiele/morvane/rules/movement.hpp"
#include "spiele/morvane/rules/tests/rules2_helpers.hpp"
#include "spiele/morvane/rules/tests/rules_fixture.hpp"

namespace morvane::testing {
namespace {

// A Schuetze has speed 2 tiles a second, and a tick is 1/60 second, which makes 1/30 tile a tick.
// After 29 ticks it stands near 1.967, still short of the next tile.
TEST(MovementRules, ThirtyTicksPerTileThenArrival) {
    Match m = open_match(6, 6);
    const EntityId u = m.add_unit(0, UnitKind::Schuetze, 1, 1);
    *m.ecs().get_mut<parts::Order>(u) = parts::Order::move_to(m.tile(3, 1));
    run_ticks(m.world, m.log, {systems::move_units}, 29);
    EXPECT_LT(m.ecs().get<parts::Position>(u)->x, 2.0f);
    run_ticks(m.world, m.log, {systems::move_units});
    // Thirty float additions of 1/30 gather rounding error, hence the tolerance for x. Nothing is
    // added across the walking direction, so y can be compared exactly.
    EXPECT_NEAR(m.ecs().get<parts::Position>(u)->x, 2.0f, 1e-5f);  // 30 steps of 1/30 tile
    EXPECT_EQ(m.ecs().get<parts::Position>(u)->y, 1.0f);
    EXPECT_TRUE(m.log.events.empty());
    // Within 0.25 of the goal's centre after 23 more steps; it arrives on the tick after.
    run_ticks(m.world, m.log, {systems::move_units}, 24);
    // 54 ticks have run by now, numbered from 0. After 52 steps x is 2.733, still 0.267 from the
    // goal; after 53 it is 2.767 and within 0.25, so the 54th tick, number 53, reports the
    // arrival.
    EXPECT_EQ(ticks_of(m.log, "arrived"), (std::vector<std::uint64_t>{53}));
    EXPECT_TRUE(m.ecs().get<parts::Order>(u)->is_idle());
}

TEST(MovementRules, OrderTable) {
    struct Case {
        const char* name;
        std::uint8_t stance;
        std::uint32_t goal;
        std::vector<std::string_view> words;
        bool idle_after;
    };
    // A 6 × 6 map with a water tile at (4, 4) enclosed by cliffs.
    const std::vector<Case> cases{
        {"holding never moves", parts::kHalten, 5, {}, false},
        {"enclosed goal is unreachable", 0, 4 * 6 + 4, {"unreachable"}, true},
        {"goal off the grid is skipped", 0, 36, {}, false},
    };
    // Of the three orders only the unreachable one is cleared and reported. The held unit and the
    // one with goal 36, one past the last tile 35, keep their orders and log nothing.
    for (const Case& c : cases) {
        Match m = match_from_map({"000000", "000000", "000000", "000333", "000343", "000333"});
        const EntityId u = m.add_unit(0, UnitKind::Schuetze, 1, 1);
        if (c.stance != 0) engine_core::expect(m.ecs().insert(u, parts::Stance{c.stance}), "stance");
        *m.ecs().get_mut<parts::Order>(u) = parts::Order::move_to(c.goal);
        // At 1/30 tile a tick, 40 ticks would carry a walking unit more than a tile, so an
        // unchanged position shows that it never set off.
        run_ticks(m.world, m.log, {systems::move_units}, 40);
        EXPECT_EQ(m.words(), c.words) << c.name;
        EXPECT_EQ(m.ecs().get<parts::Order>(u)->is_idle(), c.idle_after) << c.name;
        EXPECT_EQ(*m.ecs().get<parts::Position>(u), (parts::Position{1.0f, 1.0f})) << c.name;
    }
}

// Being on the goal tile is not enough to arrive. The unit starts 0.3 from the centre, outside the
// 0.25 limit, and moves 4.5/60 = 0.075 in the first tick; at 0.225 the second tick lets it arrive.
TEST(MovementRules, OffCentreOnTheGoalTileWalksToItsCentreFirst) {
    Match m = open_match(6, 6);
    const EntityId u = m.add_unit(0, UnitKind::Spaehwagen, 2.3f, 2.0f);
    *m.ecs().get_mut<parts::Order>(u) = parts::Order::move_to(m.tile(2, 2));
    run_ticks(m.world, m.log, {systems::move_units});
    EXPECT_TRUE(m.log.events.empty());
    EXPECT_EQ(m.ecs().get<parts::Position>(u)->x, 2.3f - 4.5f * (1.0f / 60.0f));
    run_ticks(m.world, m.log, {systems::move_units});
    EXPECT_EQ(m.words(), (std::vector<std::string_view>{"arrived"}));
}

TEST(MovementRules, SeparationTable) {
    struct Case {
        const char* name;
        std::string row;
        bool enemy_near;
        parts::Position second_after;
    };
    const std::vector<Case> cases{
        {"the larger id steps east", "000000000000", false, {3.06f, 1.0f}},
        {"an enemy within 5 tiles stops it", "000000000000", true, {3.0f, 1.0f}},
        {"a push onto water is dropped", "000444444444", false, {3.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows(12, "000000000000");
        rows[1] = c.row;
        // The rows above and below get the same ground as the units' own row. In the water case
        // columns 3 to 11 are impassable, and x = 3.06 still belongs to column 3, so the step is
        // refused.
        rows[0] = rows[2] = c.row;
        Match m = match_from_map(rows);
        const EntityId first = m.add_unit(0, UnitKind::Schuetze, 3, 1);
        const EntityId second = m.add_unit(0, UnitKind::Schuetze, 3, 1);
        if (c.enemy_near) m.add_building(1, BuildingKind::Geschuetzturm, m.tile(3, 5));  // 4 tiles away
        // Units on the same spot have no direction between them. The eastward step expected in the
        // table holds for an id whose generation is a multiple of 8, so this guards the
        // expectation itself.
        ASSERT_EQ(second.generation % 8, 0u);
        run_ticks(m.world, m.log, {systems::separate_units});
        EXPECT_EQ(*m.ecs().get<parts::Position>(first), (parts::Position{3.0f, 1.0f})) << c.name;
        EXPECT_EQ(*m.ecs().get<parts::Position>(second), c.second_after) << c.name;
    }
}

// The walker has an order and is neither pushed nor pushes. Of the two idle units the later one
// gives way: at 0.06 a step, eight steps reach 3.48 and the ninth 3.54, past half a tile, after
// which the remaining ticks change nothing.
TEST(MovementRules, SeparationStopsOnceApart) {
    Match m = open_match(8, 8);
    const EntityId a = m.add_unit(0, UnitKind::Schuetze, 3, 3);
    const EntityId b = m.add_unit(0, UnitKind::Schuetze, 3, 3);
    const EntityId walker = m.add_unit(0, UnitKind::Schuetze, 3, 3);
    *m.ecs().get_mut<parts::Order>(walker) = parts::Order::move_to(0);
    run_ticks(m.world, m.log, {systems::separate_units}, 20);
    EXPECT_EQ(*m.ecs().get<parts::Position>(a), (parts::Position{3.0f, 3.0f}));
    EXPECT_GT(m.ecs().get<parts::Position>(b)->x, 3.5f);
    EXPECT_LT(m.ecs().get<parts::Position>(b)->x, 3.6f);
    EXPECT_EQ(*m.ecs().get<parts::Position>(walker), (parts::Position{3.0f, 3.0f}));
}

}  // namespace
}  // namespace morvane::testing
