/*
 * Checks the arithmetic of production and the functions that turn credits into units, take in
 * harvests and keep the treasury. The step function is tested as pure calculation: its result is
 * fed back as the next input until a unit is complete. The delivery tests go from the inside out,
 * from spawning without payment, through buying at full price, to a click on a tile that picks
 * both the unit and its place. These tests read their results from the world's components and from
 * the event log, so the log is cleared wherever one match serves several cases.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rules_fixture.hpp"
#include "spiele/morvane/rules/delivery.hpp"
#include "spiele/morvane/rules/production_math.hpp"
#include "spiele/morvane/rules/treasury.hpp"
#include "spiele/morvane/rules/unload_points.hpp"

namespace morvane::testing {
namespace {

using build::produce_step;
using build::StepResult;

// The tempo rises from 25 at no power to 100 at full power, rounded down: 50 gives 25 + 37.5, so
// 62. Below 0 and above 100 the input is clamped. The floor of 25 means production slows down but
// does not stop for lack of power, and the two INT32 limits show that extreme input does not
// overflow.
TEST(ProductionMath, Tempo) {
    const std::vector<std::pair<std::int32_t, std::uint16_t>> cases = {
        {-5, 25}, {0, 25}, {1, 25}, {50, 62}, {99, 99}, {100, 100}, {200, 100}, {INT32_MIN, 25}, {INT32_MAX, 100}};
    for (const auto& [power, tempo] : cases) EXPECT_EQ(build::build_tempo(power), tempo) << power;
}

// The expected values are credits, steps, paid and fraction after one tick. The tempo is added to
// the fraction, and at 100 a step falls due: 90 + 62 = 152 makes one step and leaves 52. The step
// costs cost * steps / ticks minus what is already paid, so the last one owes 200 - 196 = 4 and
// rounding loses nothing. If credits are short, all four values stay as they were. Zero build
// ticks count as complete, which also avoids a division by zero.
TEST(ProductionMath, StepCases) {
    struct Case {
        const char* name;
        std::int32_t power;
        std::uint32_t ticks, cost, credits, steps, paid;
        std::uint16_t fraction;
        StepResult expected;
    };
    const std::vector<Case> cases = {
        {"first step pays its share", 200, 62, 200, 1000, 0, 0, 0, {997, 1, 3, 0}},
        {"second step", 100, 62, 200, 997, 1, 3, 0, {994, 2, 6, 0}},
        {"slow progress only adds", 0, 62, 200, 1000, 0, 0, 50, {1000, 0, 0, 75}},
        {"carry past 100", 50, 62, 200, 1000, 0, 0, 90, {997, 1, 3, 52}},
        {"a stall keeps the old fraction", 0, 62, 200, 2, 0, 0, 90, {2, 0, 0, 90}},
        {"exactly enough pays", 0, 62, 200, 3, 0, 0, 90, {0, 1, 3, 15}},
        {"complete entries stay", 100, 62, 200, 0, 62, 200, 40, {0, 62, 200, 40}},
        {"no build ticks is complete", 100, 0, 200, 5, 0, 0, 0, {5, 0, 0, 0}},
        {"free kind", 100, 20, 0, 0, 3, 0, 0, {0, 4, 0, 0}},
        {"last step makes the total", 100, 62, 200, 10, 61, 196, 0, {6, 62, 200, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(produce_step(c.power, c.ticks, c.cost, c.credits, c.steps, c.paid, c.fraction), c.expected)
            << c.name;
    }
}

TEST(ProductionMath, WholeProductionPaysTheCost) {
    StepResult s{10000, 0, 0, 0};
    std::uint32_t ticks = 0;
    std::vector<std::uint32_t> payments;
    while (s.steps < 62) {
        const std::uint32_t before = s.credits;
        // Each result is the complete state for the next call, the fraction included; dropping it
        // would lose the partial progress of slow production.
        s = produce_step(200, 62, 200, s.credits, s.steps, s.paid, s.fraction);
        if (before != s.credits) payments.push_back(before - s.credits);
        ++ticks;
    }
    EXPECT_EQ(ticks, 62u);
    EXPECT_EQ(s.paid, 200u);
    EXPECT_EQ(s.credits, 9800u);
    EXPECT_EQ(std::vector<std::uint32_t>(payments.begin(), payments.begin() + 5),
              (std::vector<std::uint32_t>{3, 3, 3, 3, 4}));
    // At tempo 25 a step takes four ticks.
    StepResult slow{10000, 0, 0, 0};
    ticks = 0;
    while (slow.steps < 62) {
        slow = produce_step(0, 62, 200, slow.credits, slow.steps, slow.paid, slow.fraction);
        ++ticks;
    }
    EXPECT_EQ(ticks, 248u);
}

// Spawning counts the unit as produced but takes no credits, because both callers, the queue and
// train_unit, settle the price themselves. The event carries the unit kind as its value, 2 for the
// Ernter. Cargo is given to the Ernter and not to the Bauwagen, so code that reads it must expect
// a null pointer.
TEST(Delivery, FinishedUnitHasEveryStartingComponent) {
    Match m = open_match(6, 6);
    const auto unit = build::spawn_finished_unit(m.world, 0, UnitKind::Ernter, 2.0f, 3.0f, m.log);
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(*m.ecs().get<parts::Position>(*unit), (parts::Position{2.0f, 3.0f}));
    EXPECT_EQ(m.ecs().get<parts::Owner>(*unit)->player, 0);
    EXPECT_EQ(*m.ecs().get<parts::Health>(*unit), (parts::Health{250, 250}));
    EXPECT_EQ(m.ecs().get<parts::Unit>(*unit)->kind, UnitKind::Ernter);
    EXPECT_EQ(*m.ecs().get<parts::Order>(*unit), parts::Order::idle());
    EXPECT_EQ(*m.ecs().get<parts::Cooldown>(*unit), parts::Cooldown{0});
    EXPECT_EQ(*m.ecs().get<parts::Cargo>(*unit), (parts::Cargo{0, false}));
    EXPECT_EQ(m.treasury(0).produced, 1u);
    EXPECT_EQ(m.treasury(0).credits, kStartCredits);
    ASSERT_EQ(m.log.events.size(), 1u);
    EXPECT_EQ(m.log.events[0], (Event{"trained", 0, 2, unit, std::nullopt, PlayerId{0}}));

    const auto bauwagen = build::spawn_finished_unit(m.world, 1, UnitKind::Bauwagen, 0.0f, 0.0f, m.log);
    ASSERT_TRUE(bauwagen.has_value());
    EXPECT_EQ(m.ecs().get<parts::Cargo>(*bauwagen), nullptr);
    EXPECT_NE(m.ecs().get<parts::Cooldown>(*bauwagen), nullptr);  // armed or not

    // A world without the unit components refuses, despawns and logs nothing.
    const auto rate = engine_core::expect(engine_core::time::TickRate::create(60), "rate");
    engine_sim::world::World bare(rate, 1);
    EventLog log{{}, 10, 0, 0};
    EXPECT_FALSE(build::spawn_finished_unit(bare, 0, UnitKind::Schuetze, 0.0f, 0.0f, log).has_value());
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(bare.ecs.live_entities().empty());
}

// One credit short is refused without an event and without a unit, and exactly 200 is enough.
// Since train_unit stays silent on refusal, the "refused-funds" message has to come from its
// caller.
TEST(Delivery, TrainUnitPaysTheWholePrice) {
    Match m = open_match(6, 6);
    m.treasury_mut(0).credits = 199;
    EXPECT_FALSE(build::train_unit(m.world, 0, UnitKind::Schuetze, 1.0f, 1.0f, m.log).has_value());
    EXPECT_TRUE(m.log.events.empty());
    m.treasury_mut(0).credits = 200;
    const auto unit = build::train_unit(m.world, 0, UnitKind::Schuetze, 1.0f, 1.0f, m.log);
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(m.treasury(0).credits, 0u);
    EXPECT_EQ(m.treasury(0).produced, 1u);
    EXPECT_EQ(m.words(), (std::vector<std::string_view>{"trained"}));
    // No treasury: a priced unit is refused.
    EXPECT_FALSE(build::train_unit(m.world, 5, UnitKind::Schuetze, 1.0f, 1.0f, m.log).has_value());
}

// A click counts on any tile of a footprint, not just the origin. The meaning of the event's value
// depends on its word: "trained" and "refused-funds" carry the unit kind, "refused" carries the
// clicked tile. A refusal also names the building under the click, even a foreign one, and no
// entity on open ground. The Basis shows the limit of the harvester's price, refused at 899 and
// sold at 900.
TEST(Delivery, OrderFromTileTable) {
    Match m = open_match(20, 10);
    const EntityId basis = m.add_building(0, BuildingKind::Basis, m.tile(0, 0));
    const EntityId refinery = m.add_building(0, BuildingKind::Raffinerie, m.tile(4, 0));
    const EntityId kaserne = m.add_building(0, BuildingKind::Kaserne, m.tile(8, 0));
    const EntityId plant = m.add_building(0, BuildingKind::Kraftwerk, m.tile(11, 0));
    const EntityId foreign = m.add_building(1, BuildingKind::Kaserne, m.tile(14, 0));
    struct Case {
        const char* name;
        std::uint32_t credits;
        std::uint32_t tile;
        std::string_view word;
        std::optional<EntityId> entity;
        std::uint64_t value;
    };
    const std::vector<Case> cases = {
        {"refinery sells a harvester", 5000, m.tile(5, 1), "trained", std::nullopt, 2},
        {"kaserne sells a rifleman", 5000, m.tile(9, 1), "trained", std::nullopt, 0},
        {"a power plant sells nothing", 5000, m.tile(11, 1), "refused", plant, m.tile(11, 1)},
        {"open ground", 5000, m.tile(17, 5), "refused", std::nullopt, m.tile(17, 5)},
        {"someone else's building", 5000, m.tile(15, 1), "refused", foreign, m.tile(15, 1)},
        {"the base is free to click, the harvester is not", 899, m.tile(1, 1), "refused-funds", basis, 2},
        {"the base with enough credits", 900, m.tile(2, 2), "trained", std::nullopt, 2},
    };
    // The match is shared, so units bought in earlier cases remain on the map; the log and the
    // credits are reset for each case.
    for (const Case& c : cases) {
        m.log.events.clear();
        m.treasury_mut(0).credits = c.credits;
        build::order_from_tile(m.world, 0, c.tile, m.log);
        ASSERT_EQ(m.log.events.size(), 1u) << c.name;
        const Event& e = m.log.events[0];
        EXPECT_EQ(e.kind, c.word) << c.name;
        EXPECT_EQ(e.value, c.value) << c.name;
        EXPECT_EQ(e.player, PlayerId{0}) << c.name;
        // A purchase reports the new unit, whose id is not known in advance, so the entity is
        // compared for refusals alone.
        if (c.word != "trained") {
            EXPECT_EQ(e.entity, c.entity) << c.name;
        }
    }
    (void)refinery;
    (void)kaserne;
}

TEST(Delivery, BoughtUnitStandsOnTheFirstFreeTileAroundTheClick) {
    Match m = open_match(10, 10);
    m.add_building(0, BuildingKind::Kaserne, m.tile(4, 4));
    // The clicked tile is itself the lower right corner of the Kaserne, so the unit cannot stand
    // there and the search has to move outwards.
    build::order_from_tile(m.world, 0, m.tile(5, 5), m.log);
    ASSERT_EQ(m.words(), (std::vector<std::string_view>{"trained"}));
    // Ring 1 around (5, 5): (4..6, 4) — (4, 4) and (5, 4) are the Kaserne — so (6, 4).
    EXPECT_EQ(*m.ecs().get<parts::Position>(*m.log.events[0].entity), (parts::Position{6.0f, 4.0f}));
    EXPECT_EQ(m.treasury(0).credits, kStartCredits - 200);
}

// The nearest tile is sought within the footprint of the player's own Raffinerie, and without one
// there is no result. From (5, 8) the closest tile is (5, 5), straight above. From (15, 4) the
// foreign Basis is nearer, but the answer is still the right edge of the Raffinerie at (6, 4).
TEST(Unloading, NearestFootprintTileAndExitSide) {
    Match m = open_match(20, 10);
    EXPECT_FALSE(build::unload_point_of(m.world, 0, 5.0f, 5.0f).has_value());
    m.add_building(0, BuildingKind::Raffinerie, m.tile(4, 4));  // columns 4..6, rows 4..5
    m.add_building(0, BuildingKind::Kaserne, m.tile(0, 0));
    m.add_building(1, BuildingKind::Basis, m.tile(10, 4));
    EXPECT_EQ(build::unload_point_of(m.world, 0, 5.0f, 8.0f), m.tile(5, 5));
    // Exactly between (4, 5) and (5, 5): the smaller tile.
    EXPECT_EQ(build::unload_point_of(m.world, 0, 4.5f, 5.0f), m.tile(4, 5));
    EXPECT_EQ(build::unload_point_of(m.world, 0, 15.0f, 4.0f), m.tile(6, 4));
    EXPECT_EQ(build::unload_exit_at(m.world, 0, m.tile(6, 5)), katalog::kSouth);
    EXPECT_EQ(build::unload_exit_at(m.world, 0, m.tile(0, 0)), build::kNoSide);   // a Kaserne takes no load
    EXPECT_EQ(build::unload_exit_at(m.world, 0, m.tile(10, 4)), build::kNoSide);  // not the player's
}

// A failed spend leaves the balance untouched. The sum is 1500 - 500 + 20 = 1020; the harvest of 8
// goes into a separate counter and adds no credits, so a caller must use credit for the money.
TEST(Treasury, Helpers) {
    Match m = open_match(4, 4);
    EXPECT_TRUE(build::can_pay(m.world, 0, kStartCredits));
    EXPECT_FALSE(build::can_pay(m.world, 0, kStartCredits + 1));
    EXPECT_FALSE(build::spend(m.world, 0, kStartCredits + 1));
    EXPECT_EQ(m.treasury(0).credits, kStartCredits);
    EXPECT_TRUE(build::spend(m.world, 0, 500));
    build::credit(m.world, 0, 20);
    build::record_harvest(m.world, 0, 8);
    EXPECT_EQ(m.treasury(0), (parts::Treasury{0, 1020, 8, 0}));
    EXPECT_EQ(m.treasury(1).credits, kStartCredits);
    // No treasury: nothing happens and nothing is paid.
    EXPECT_FALSE(build::can_pay(m.world, 9, 0));
    // Even an amount of 0 fails without a treasury, so success also means that the player has one.
    EXPECT_FALSE(build::spend(m.world, 9, 0));
    build::credit(m.world, 9, 5);
    // The first treasury in query order counts.
    m.add_treasury(0, 7);
    EXPECT_EQ(systems::treasury_of(m.world, 0)->second.credits, 1020u);
}

}  // namespace
}  // namespace morvane::testing
