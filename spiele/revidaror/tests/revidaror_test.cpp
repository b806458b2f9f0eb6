/*
 * Checks schedule building, explosion timing and the lookups for computer players. The schedule
 * and cell tests work on plain values, while the others build a small world, register the
 * component under test and spawn entities by hand. Lookups and expiry are also called before
 * registration, since they must cope with a world that has never seen their component.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/time.hpp"
#include "engine/sim/schedule.hpp"
#include "spiele/revidaror/computer.hpp"
#include "spiele/revidaror/explosion.hpp"
#include "spiele/revidaror/schedule.hpp"

namespace revidaror {
namespace {

using engine_sim::world::World;

World make_world() {
    return World(engine_core::expect(engine_core::time::TickRate::create(60), "rate"), 1);
}

// Two empty systems are enough, because the schedule is built here but never run.
void nothing(World&, std::span<const engine_sim::command::PlayerCommand>, engine_sim::events::EventLog&) {}
void other(World&, std::span<const engine_sim::command::PlayerCommand>, engine_sim::events::EventLog&) {}

TEST(Schedule, BuildsInTableOrderAndRefusesDuplicates) {
    const std::vector<schedule::SystemRow> table = {{"a", &nothing}, {"b", &other}};
    const auto built = engine_core::expect(schedule::build_schedule(table), "build");
    EXPECT_EQ(built.names, (std::vector<std::string_view>{"a", "b"}));
    // The repeated name carries a different function, so the refusal rests on the name alone.
    const std::vector<schedule::SystemRow> twice = {{"a", &nothing}, {"b", &other}, {"a", &other}};
    const auto refused = schedule::build_schedule(twice);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), engine_core::ErrorCode::SystemNameDuplicate);
}

TEST(Explosion, CellByAge) {
    struct Case {
        std::uint64_t start, now;
        std::optional<std::uint32_t> cell;
    };
    // Each of the three cells lasts five ticks: ages 0 to 4, 5 to 9 and 10 to 14, with none from
    // 15 on. A start one tick ahead of now must give the first cell, not the huge age an unsigned
    // subtraction would wrap to.
    const std::vector<Case> cases = {{100, 100, 44}, {100, 104, 44}, {100, 105, 45}, {100, 109, 45},
                                     {100, 110, 46}, {100, 114, 46}, {100, 115, std::nullopt},
                                     {100, 99, 44},  {0, UINT64_MAX, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(explosion::explosion_cell(c.start, c.now), c.cell) << c.now;
    EXPECT_EQ(explosion::explosion_lifetime(), 15u);
}

TEST(Explosion, ExpiresFifteenTicksAfterItsStart) {
    World world = make_world();
    engine_sim::events::EventLog log{{}, 10, 0, 0};
    // Not registered: nothing happens.
    explosion::expire_explosions(world, {}, log);
    engine_core::expect(world.ecs.register_component<explosion::Explosion>(), "register");
    const auto early = world.ecs.spawn();
    const auto future = world.ecs.spawn();
    engine_core::expect(world.ecs.insert(early, explosion::Explosion{10}), "early");
    engine_core::expect(world.ecs.insert(future, explosion::Explosion{30}), "future");
    // The first explosion is 14 ticks old, its last tick alive. The second starts at 30, still
    // ahead, and must survive this call and the next one.
    world.tick = 24;
    explosion::expire_explosions(world, {}, log);
    EXPECT_TRUE(world.ecs.is_alive(early));
    world.tick = 25;
    explosion::expire_explosions(world, {}, log);
    EXPECT_FALSE(world.ecs.is_alive(early));
    EXPECT_TRUE(world.ecs.is_alive(future));
    world.tick = 44;
    explosion::expire_explosions(world, {}, log);
    EXPECT_TRUE(world.ecs.is_alive(future));
    world.tick = 45;
    explosion::expire_explosions(world, {}, log);
    EXPECT_FALSE(world.ecs.is_alive(future));
    // Expiry removes entities without logging an event.
    EXPECT_TRUE(log.events.empty());
}

TEST(Computer, LevelsAndLookups) {
    // With two players and one level, the missing level is filled with 1; in the next case the
    // surplus levels are kept.
    const auto padded = computer::Computer::mit_stufen({1, 2}, {2});
    EXPECT_EQ(padded.levels, (std::vector<std::uint8_t>{2, 1}));
    const auto longer = computer::Computer::mit_stufen({1}, {0, 2, 2});
    EXPECT_EQ(longer.levels, (std::vector<std::uint8_t>{0, 2, 2}));
    EXPECT_EQ(computer::Computer::create({3, 4}).levels, (std::vector<std::uint8_t>{1, 1}));

    World world = make_world();
    // Before registration there are no computer players, and the level falls back to 1.
    EXPECT_TRUE(computer::computer_players(world).empty());
    EXPECT_EQ(computer::computer_level(world, 1), 1);
    engine_core::expect(world.ecs.register_component<computer::Computer>(), "register");
    EXPECT_FALSE(computer::computer_entity(world).has_value());
    // An entity without the component comes first, and the two computers are then filled in
    // reverse spawn order. The lookup must skip the bare entity and pick the earlier spawned
    // computer, not the one inserted first.
    world.ecs.spawn();
    const auto first = world.ecs.spawn();
    const auto second = world.ecs.spawn();
    engine_core::expect(world.ecs.insert(second, computer::Computer::mit_stufen({5}, {0})), "second");
    // Three positions with two levels become levels 2, 0 and 1, and player 1 holds two positions
    // with different levels.
    engine_core::expect(world.ecs.insert(first, computer::Computer::mit_stufen({1, 2, 1}, {2, 0})), "first");
    EXPECT_EQ(computer::computer_entity(world), first);
    EXPECT_EQ(computer::computer_players(world), (std::vector<std::uint8_t>{1, 2, 1}));
    EXPECT_EQ(computer::computer_level(world, 1), 2);  // its first position
    EXPECT_EQ(computer::computer_level(world, 2), 0);
    // Player 3 is in no list and player 5 only in the second entity's, with level 0, so both get
    // the fallback of 1.
    EXPECT_EQ(computer::computer_level(world, 3), 1);
    EXPECT_EQ(computer::computer_level(world, 5), 1);  // only the first computer entity counts
}

}  // namespace
}  // namespace revidaror
