// Outcome, computer turns, side rows and the entity report of a running match.
#include <gtest/gtest.h>

#include "match_fixture.hpp"
#include "spiele/morvane/rules/ai.hpp"
#include "spiele/morvane/rules/parts.hpp"

namespace morvane::testing {
namespace {

using engine_app::game::Outcome;
using engine_ecs::entity::EntityId;

// Each test builds a fresh world on the built-in map and asks the shared game object about it: the
// outcome, the computers' commands, the side rows or the entity report. No world is stepped. The
// tests instead remove entities, add them or set the tick by hand, so each answer has to follow
// from what the world holds at that moment.
engine_sim::world::World match(std::vector<std::uint8_t> computers = {}) {
    return engine_core::expect(build_on(builtin_map(), 0, 1, std::move(computers)), "built-in match builds");
}

// The picker is a plain function pointer and cannot carry values along, which is why
// is_treasury_of_1 has its player number built in.
void despawn_all(engine_sim::world::World& world, bool (*pick)(const engine_sim::world::World&, EntityId)) {
    for (EntityId id : world.ecs.live_entities()) {
        if (pick(world, id)) engine_core::expect(world.ecs.despawn(id), "despawn");
    }
}

bool is_building(const engine_sim::world::World& w, EntityId id) { return w.ecs.get<parts::Building>(id) != nullptr; }
bool is_treasury_of_1(const engine_sim::world::World& w, EntityId id) {
    const auto* t = w.ecs.get<parts::Treasury>(id);
    return t != nullptr && t->player == 1;
}

// A kind and an owner are all this entity gets, with no position or health; that is enough for
// outcome() to count it.
EntityId add_bauwagen(engine_sim::world::World& world, std::uint8_t player) {
    EntityId id = world.ecs.spawn();
    engine_core::expect(world.ecs.insert(id, parts::Unit{parts::UnitKind::Bauwagen}), "unit");
    engine_core::expect(world.ecs.insert(id, parts::Owner{player}), "owner");
    return id;
}

TEST(MatchOutcome, BuildingsAndBauwagenDecide) {
    game::Morvane& game = shared_game();
    auto world = match();
    EXPECT_EQ(game.outcome(world), Outcome::running());

    // Player 1 keeps only a Bauwagen: still in the match until it dies.
    for (EntityId id : world.ecs.live_entities()) {
        // Not every entity has an owner, so the pointer is tested before the player is read.
        const auto* owner = world.ecs.get<parts::Owner>(id);
        if (owner && owner->player == 1 && world.ecs.get<parts::Building>(id)) {
            engine_core::expect(world.ecs.despawn(id), "despawn");
        }
    }
    EntityId bauwagen = add_bauwagen(world, 1);
    EXPECT_EQ(game.outcome(world), Outcome::running());
    engine_core::expect(world.ecs.despawn(bauwagen), "despawn");
    // Player 1 still has its three opening units here and has lost all the same.
    EXPECT_EQ(game.outcome(world), Outcome::won(0));

    // No building and no Bauwagen on either side: soldiers alone do not keep a player alive.
    despawn_all(world, is_building);
    EXPECT_EQ(game.outcome(world), Outcome::drawn());
}

TEST(ComputerTurns, OnlyEveryThirtiethStep) {
    game::Morvane& game = shared_game();
    auto world = match({0, 1});
    // The ticks cover the start, the step just before a turn, and two turns. 29 is not a multiple
    // of 30, so nothing may be given there.
    for (std::uint64_t tick : {0u, 29u, 30u, 60u}) {
        world.tick = tick;
        std::vector<engine_sim::command::PlayerCommand> got;
        game.computer_commands(world, got);
        std::vector<engine_sim::command::PlayerCommand> expected;
        if (tick % 30 == 0) {
            // Player 0's commands come before player 1's in the same list, and the comparison
            // below depends on that order.
            morvane::ai::commands_for(world, 0, expected);
            morvane::ai::commands_for(world, 1, expected);
        }
        EXPECT_EQ(got, expected) << "tick " << tick;
        if (tick == 0) {
            // Two empty lists would also compare equal, so this makes sure the comparison at tick
            // 0 covers real commands.
            EXPECT_FALSE(got.empty());
        }
        if (tick == 29) {
            EXPECT_TRUE(got.empty());
        }
    }
    // Without computer seats nobody acts, whatever the tick.
    auto quiet = match();
    std::vector<engine_sim::command::PlayerCommand> none;
    game.computer_commands(quiet, none);
    EXPECT_TRUE(none.empty());
}

TEST(SideReports, OpeningStrengthAndMissingTreasury) {
    game::Morvane& game = shared_game();
    auto world = match();
    auto rows = game.sides(world);
    ASSERT_EQ(rows.size(), 2u);
    for (std::uint8_t p = 0; p < 2; ++p) {
        EXPECT_EQ(rows[p].player, p);
        // Alive counts units and buildings together: 3 + 1 = 4.
        EXPECT_EQ(rows[p].alive, 4u);
        using Tally = std::pair<std::string_view, std::int64_t>;
        EXPECT_EQ(rows[p].tallies, (std::vector<Tally>{{"units", 3}, {"buildings", 1}, {"credits", 1500},
                                                       {"harvested", 0}, {"produced", 3}}));
    }
    // Credits, harvested and produced come from the treasury. Without it they read 0, so produced
    // drops from 3 to 0, while alive stays at 4 because the units and the building are still
    // there.
    despawn_all(world, is_treasury_of_1);
    rows = game.sides(world);
    EXPECT_EQ(rows[1].alive, 4u);
    EXPECT_EQ(rows[1].tallies[2].second, 0);
    EXPECT_EQ(rows[1].tallies[3].second, 0);
    EXPECT_EQ(rows[1].tallies[4].second, 0);
}

TEST(EntityReport, TreasuryAndFieldRows) {
    game::Morvane& game = shared_game();
    auto world = match();
    auto report = game.entity_report(world);
    ASSERT_EQ(report.size(), 12u);
    std::uint64_t amounts = 0;
    const auto map = builtin_map();
    // The amounts are single bytes, so they are added up in 64 bits to keep the sum from wrapping.
    for (std::uint8_t a : map.amounts()) amounts += a;
    EXPECT_EQ(report[0]["morvane_left"], amounts);
    const nlohmann::json& treasury = report[2];
    EXPECT_EQ(treasury.size(), 14u);
    // Parts an entity lacks appear as null instead of being left out. The row is const, so looking
    // up a key requires it to exist and cannot add it.
    for (const char* key : {"owner", "position", "unit", "building"}) EXPECT_TRUE(treasury[key].is_null()) << key;
    EXPECT_EQ(treasury["credits"], 1500);
    EXPECT_EQ(report[4]["building"], "base");
    // Row 5 is the same rifleman that the recording in the match tool test moves as entity 5.
    EXPECT_EQ(report[5]["unit"], "rifleman");
    EXPECT_EQ(report[4]["owner"], 0);
}

}  // namespace
}  // namespace morvane::testing
