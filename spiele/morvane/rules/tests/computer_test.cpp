// The computer player: its plan and variant draws, each decision rule, and the
// commands it gives.

#include <gtest/gtest.h>

#include "spiele/morvane/rules/ai.hpp"
#include "spiele/morvane/rules/tests/match_harness.hpp"
#include "spiele/morvane/rules/tests/rules2_helpers.hpp"
#include "spiele/morvane/rules/tests/rules_fixture.hpp"

namespace morvane::testing {
namespace {

using ai::Decision;

// The draw written out from first principles: mix, seed, one XSH-RR output.
std::uint32_t reference_draw(std::uint32_t base, std::uint64_t seed, std::uint32_t salt) {
    // Kept independent of the code under test, so the two can only agree if the production draw
    // follows the same arithmetic bit for bit.
    const std::uint64_t golden = 0x9e3779b97f4a7c15ull;
    const std::uint64_t inc = 0x14057b7ef767814full;
    const std::uint64_t mul = 0x5851f42d4c957f2dull;
    // Base is widened to 64 bits before 1 is added, so even the largest tile number cannot wrap.
    // The addition also keeps base 0 with seed 0 from collapsing to zero in the multiplication.
    const std::uint64_t x = ((std::uint64_t{base} + 1) ^ seed) * golden;
    // This is the seeding of the generator in one expression: from state 0 the first step leaves
    // just inc, the salted value is added, and a second step multiplies and adds inc again.
    const std::uint64_t state = (((x ^ salt) * golden) + inc) * mul + inc;
    const auto xorshifted = static_cast<std::uint32_t>(((state >> 18) ^ state) >> 27);
    // The top five bits give a rotation between 0 and 31.
    const auto rot = static_cast<std::uint32_t>(state >> 59);
    // Masking with 31 matters when rot is 0: the left shift would otherwise be by 32, which is
    // undefined for a 32-bit value. Masked, it becomes 0 and the value comes back unchanged.
    return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

// Recomputes the whole plan from the level and three independent draws, then compares field by
// field. Sixty-four base tiles are enough to hit all three variants with this seed, which the
// check on seen confirms at the end.
TEST(ComputerRules, PlanFollowsLevelAndVariantDraws) {
    std::array<bool, 3> seen{};
    for (std::uint32_t base = 0; base < 64; ++base) {
        // Level 7 has no row of its own and must give the same plan as level 1; only 0 and 2 are
        // treated specially below.
        for (const std::uint8_t level : {0, 1, 2, 7}) {
            const std::uint64_t seed = 481516;
            const ai::Plan plan = ai::plan_of(level, base, seed);
            // Two bits give four outcomes for three variants: 0 and 1 pick their own, while 2 and
            // 3 both lead to variant 2, which therefore covers twice as many outcomes as either
            // other.
            const std::uint32_t v = reference_draw(base, seed, 0x0e0e0e0e) & 3;
            const std::uint32_t group = reference_draw(base, seed, 0x5ea15ea1) & 1;
            const std::uint32_t army = reference_draw(base, seed, 0xa12ea12e) & 1;
            ASSERT_EQ(ai::variant_draw(base, seed, 0x0e0e0e0e), reference_draw(base, seed, 0x0e0e0e0e));
            const bool tech = level != 0;
            // The one-bit draw adds 0 or 1, so level 2 starts from an army of 3 or 4 and the other
            // levels from 4 or 5, before the variant adjusts it.
            const std::uint32_t army_min = (level == 2 ? 3 : 4) + army;
            const std::uint32_t attack_group = (level == 0 ? 3 : level == 2 ? 2 : 4) + group;
            const std::uint32_t harvester_cap = level == 0 ? 2 : level == 2 ? 5 : 4;
            const std::uint32_t turret_cap = level == 0 ? 0 : level == 2 ? 3 : 2;
            const std::uint8_t variant = v == 0 ? 0 : v == 1 ? 1 : 2;
            seen[variant] = true;
            EXPECT_EQ(plan.variant, variant);
            EXPECT_EQ(plan.tech, tech);
            EXPECT_EQ(plan.group_extra, level == 0 ? 3u : 1u);
            EXPECT_EQ(plan.reserve_units, level == 0 ? 1u : 0u);
            EXPECT_EQ(plan.refinery_cap, level == 0 ? 1u : 2u);
            if (variant == 0) {
                // The floor bites at level 2 with an army draw of 0: 3 - 1 would be 2 and is
                // raised to 3. The attack group has the same shape with a floor of 2, where 2 - 1
                // would leave a single unit.
                EXPECT_EQ(plan.army_min, std::max(army_min - 1, 3u));
                EXPECT_EQ(plan.attack_group, std::max(attack_group - 1, 2u));
                EXPECT_EQ(plan.expand_min, 4u);
                EXPECT_TRUE(plan.no_heavy);
                EXPECT_FALSE(plan.early_turret);
                EXPECT_EQ(plan.harvester_cap, harvester_cap);
            } else if (variant == 1) {
                EXPECT_EQ(plan.army_min, army_min + 1);
                EXPECT_EQ(plan.attack_group, attack_group);
                EXPECT_EQ(plan.harvester_cap, harvester_cap + 1);
                EXPECT_EQ(plan.early_turret, tech);
                // The extra turret is tied to tech, so level 0 keeps its cap of 0 even in the
                // variant that otherwise builds turrets early.
                EXPECT_EQ(plan.turret_cap, turret_cap + (tech ? 1u : 0u));
                EXPECT_EQ(plan.expand_min, 6u);
                EXPECT_FALSE(plan.no_heavy);
            } else {
                EXPECT_EQ(plan.army_min, army_min);
                EXPECT_EQ(plan.attack_group, attack_group);
                EXPECT_EQ(plan.expand_min, 7u);
                EXPECT_FALSE(plan.no_heavy);
                EXPECT_FALSE(plan.early_turret);
                EXPECT_EQ(plan.turret_cap, turret_cap);
            }
        }
    }
    // Without this, a variant that was never drawn would leave its branch above untested and the
    // test would still pass.
    EXPECT_EQ(seen, (std::array<bool, 3>{true, true, true}));
    // Without a base no draw is made.
    EXPECT_EQ(ai::plan_of(1, std::nullopt, 5), (ai::Plan{0, true, 4, 4, 1, 0, 4, 2, 2, 6, false, false}));
}

// Player 0 with its base at (5, 5), player 1 with one at (30, 30).
Match base_match() {
    // The bases stand far apart in opposite parts of the map, so neither counts as a threat to the
    // other and each case starts from a quiet position.
    Match m = open_match(40, 40);
    m.add_building(0, BuildingKind::Basis, m.tile(5, 5));
    m.add_building(1, BuildingKind::Basis, m.tile(30, 30));
    return m;
}

// Gives the unit a standing move order so that it belongs to the army but is not idle. The
// decision table uses this to keep the attack rules from firing while units are present.
EntityId busy_unit(Match& m, PlayerId p, UnitKind kind, float x, float y) {
    const EntityId e = m.add_unit(p, kind, x, y);
    *m.ecs().get_mut<parts::Order>(e) = parts::Order::move_to(m.tile(20, 20));
    return e;
}

// Pushes straight into the queue on the treasury entity, past the usual cost and prerequisite
// checks. The player must already have a treasury, since the lookup is dereferenced unchecked.
void queue_entry(Match& m, PlayerId p, parts::QueueEntry entry) {
    m.ecs().get_mut<parts::ProductionQueue>(systems::treasury_of(m.world, p)->first)->entries.push_back(entry);
}

// The number in each name is the rule expected to decide, or the one expected to be passed over.
// Rules are tried in order, so every setup must also keep the earlier ones quiet; changing a
// threshold can make a case fail at a different rule than its name says.
TEST(ComputerRules, DecisionTable) {
    struct Case {
        const char* name;
        std::function<void(Match&)> setup;
        // A function of the plan rather than a plain value, because for two of the cases the right
        // decision depends on the variant drawn for this base and seed.
        std::function<Decision(const ai::Plan&)> want;
    };
    const auto fixed = [](std::uint8_t action, std::uint8_t kind = 0) {
        return [=](const ai::Plan&) { return Decision{action, kind}; };
    };
    // Refinery and power plant together satisfy rules 3 and 4, so cases for later rules begin with
    // this.
    const auto economy = [](Match& m) {
        m.add_building(0, BuildingKind::Raffinerie, m.tile(9, 5));
        m.add_building(0, BuildingKind::Kraftwerk, m.tile(5, 9));
    };
    const std::vector<Case> cases{
        {"1 gather when threatened", [](Match& m) {
             busy_unit(m, 0, UnitKind::Schuetze, 20, 20);
             m.add_unit(1, UnitKind::Schuetze, 8, 8);
         }, fixed(ai::kGather)},
        {"1 an enemy harvester is no threat", [](Match& m) {
             busy_unit(m, 0, UnitKind::Schuetze, 20, 20);
             m.add_unit(1, UnitKind::Ernter, 8, 8);
             // With no credits the refinery of rule 4 cannot be bought. The result is then a plain
             // wait, which shows that the harvester did not trigger gathering.
             m.treasury_mut(0).credits = 0;
         }, fixed(ai::kWait)},
        {"2 early attack", [](Match& m) {
             m.world.tick = 60;
             m.add_unit(0, UnitKind::Schuetze, 20, 20);
         }, fixed(ai::kAttack)},
        {"2 not before tick 31", [](Match& m) {
             // At tick 30 the idle soldier is not sent out and the decision falls through to the
             // refinery, kind 1, as in an undisturbed start.
             m.world.tick = 30;
             m.add_unit(0, UnitKind::Schuetze, 20, 20);
         }, fixed(ai::kBuild, 1)},
        {"3 power plant", [](Match& m) {
             m.add_building(0, BuildingKind::Kaserne, m.tile(9, 5));
             // 300 is exactly enough for the power plant. The next case takes one credit away and
             // must wait.
             m.treasury_mut(0).credits = 300;
         }, fixed(ai::kBuild, 3)},
        {"3 not with 299 credits", [](Match& m) {
             m.add_building(0, BuildingKind::Kaserne, m.tile(9, 5));
             m.treasury_mut(0).credits = 299;
         }, fixed(ai::kWait)},
        {"4 refinery at the start", [](Match&) {}, fixed(ai::kBuild, 1)},
        {"5 harvester", [&](Match& m) {
             economy(m);
             m.add_building(0, BuildingKind::Waffenfabrik, m.tile(9, 9));
             m.treasury_mut(0).credits = 2000;
         }, fixed(ai::kTrain, 2)},
        {"5 busy vehicle post leads to 6 barracks", [&](Match& m) {
             economy(m);
             m.add_building(0, BuildingKind::Waffenfabrik, m.tile(9, 9));
             // The entry occupies the post a harvester would need, so rule 5 is passed over
             // although no harvester exists, and the missing barracks, kind 2, come next.
             queue_entry(m, 0, parts::QueueEntry{2, parts::Bauart::unit(UnitKind::Spaehwagen), 0, 0, 0});
             m.treasury_mut(0).credits = 2000;
         }, fixed(ai::kBuild, 2)},
        {"7 attack with enough idle army", [&](Match& m) {
             economy(m);
             m.add_building(0, BuildingKind::Kaserne, m.tile(1, 9));
             // Seven covers any level 1 plan: army_min reaches at most 4 + 1 + 1 = 6 and
             // attack_group at most 4 + 1 = 5. The case therefore holds whichever variant is
             // drawn.
             for (int i = 0; i < 7; ++i) m.add_unit(0, UnitKind::Schuetze, 15.0f + i, 15);
         }, fixed(ai::kAttack)},
        {"8 expansion: early turret or war factory", [&](Match& m) {
             economy(m);
             m.add_building(0, BuildingKind::Kaserne, m.tile(1, 9));
             // The same seven units, but with orders, so no attack starts. Seven also meets the
             // highest expand_min, the 7 of variant 2, and so opens the expansion rule for every
             // variant.
             for (int i = 0; i < 7; ++i) busy_unit(m, 0, UnitKind::Schuetze, 15.0f + i, 15);
             m.treasury_mut(0).credits = 5000;
         }, [](const ai::Plan& plan) {
             return plan.early_turret ? Decision{ai::kBuild, 7} : Decision{ai::kBuild, 4};
         }},
        {"8 expansion commit without money frees nothing and waits", [&](Match& m) {
             economy(m);
             m.add_building(0, BuildingKind::Kaserne, m.tile(1, 9));
             for (int i = 0; i < 7; ++i) busy_unit(m, 0, UnitKind::Schuetze, 15.0f + i, 15);
             // Once the expansion rule has chosen something it cannot pay for, the player saves up
             // instead of falling through to cheaper choices further down.
             m.treasury_mut(0).credits = 10;
         }, fixed(ai::kWait)},
        {"8 expansion exhausted leads to 9 scout", [](Match& m) {
             using K = BuildingKind;
             // Owns everything the expansion rule could still ask for at level 1 under any
             // variant: two refineries for a refinery_cap of 2, and three of each turret kind for
             // a turret_cap of at most 2 + 1.
             std::uint32_t x = 0;
             for (const K k : {K::Raffinerie, K::Raffinerie, K::Kaserne, K::Waffenfabrik, K::Radarkuppel,
                               K::Technikzentrum}) {
                 m.add_building(0, k, m.tile(x, 12));
                 x += 4;
             }
             x = 0;
             for (const K k : {K::Kraftwerk, K::Kraftwerk, K::Kraftwerk, K::Kraftwerk, K::Kraftwerk,
                               K::Geschuetzturm, K::Geschuetzturm, K::Geschuetzturm, K::Raketenturm,
                               K::Raketenturm, K::Raketenturm}) {
                 m.add_building(0, k, m.tile(x, 17));
                 x += 3;
             }
             for (int i = 0; i < 7; ++i) busy_unit(m, 0, UnitKind::Schuetze, 15.0f + i, 25);
             // Five is the largest harvester cap at level 1, 4 plus 1 in variant 1, so no further
             // harvester is wanted and the scout, kind 4, is next.
             for (int i = 0; i < 5; ++i) m.add_unit(0, UnitKind::Ernter, 30.0f + i, 5);
             m.treasury_mut(0).credits = 5000;
         }, fixed(ai::kTrain, 4)},
        {"10 units: tank", [&](Match& m) {
             economy(m);
             m.add_building(0, BuildingKind::Kaserne, m.tile(1, 9));
             // There is no army, so neither attack nor expansion applies, and without a war
             // factory no harvester is trained first, although the player has none.
             m.treasury_mut(0).credits = 5000;
         }, fixed(ai::kTrain, 1)},
        {"10 units: heavy tank unless the variant forbids it", [&](Match& m) {
             economy(m);
             m.add_building(0, BuildingKind::Kaserne, m.tile(1, 9));
             m.add_building(0, BuildingKind::Waffenfabrik, m.tile(9, 9));
             m.add_building(0, BuildingKind::Technikzentrum, m.tile(1, 13));
             m.add_building(0, BuildingKind::Kraftwerk, m.tile(5, 13));
             m.add_building(0, BuildingKind::Kraftwerk, m.tile(9, 13));
             // Two harvesters keep rule 5 from claiming the war factory first. With none, the same
             // factory trains a harvester, as the case for rule 5 shows.
             m.add_unit(0, UnitKind::Ernter, 20, 20);
             m.add_unit(0, UnitKind::Ernter, 20, 21);
             m.treasury_mut(0).credits = 5000;
         }, [](const ai::Plan& plan) {
             return plan.no_heavy ? Decision{ai::kTrain, 1} : Decision{ai::kTrain, 5};
         }},
        {"10 unit post busy leads to 11", [&](Match& m) {
             economy(m);
             m.add_building(0, BuildingKind::Kaserne, m.tile(1, 9));
             queue_entry(m, 0, parts::QueueEntry{2, parts::Bauart::unit(UnitKind::Panzer), 0, 0, 0});
             m.treasury_mut(0).credits = 5000;
         }, fixed(ai::kWait)},
        {"11 scout", [&](Match& m) {
             economy(m);
             m.add_unit(0, UnitKind::Spaehwagen, 20, 20);
             // The barracks are missing here too, but 500 credits do not lead to building them, so
             // the decision gets as far as the idle scout car.
             m.treasury_mut(0).credits = 500;
         }, fixed(ai::kScout)},
        {"11 free a stuck harvester", [&](Match& m) {
             economy(m);
             const EntityId h = m.add_unit(0, UnitKind::Ernter, 20, 20);
             *m.ecs().get_mut<parts::Order>(h) = parts::Order::move_to(m.tile(30, 20));
             // The harvester is ten tiles from its target, and this is the one tile given morvane
             // by the setup, so there is somewhere to send it.
             m.ecs().get_mut<parts::Field>(m.field)->amounts[m.tile(22, 23)] = 5;
             m.treasury_mut(0).credits = 500;
         }, fixed(ai::kFreeHarvester)},
    };
    for (const Case& c : cases) {
        Match m = base_match();
        c.setup(m);
        // Computed after the setup, because the base tile feeds the draws. Level 1 is what the
        // unit and building counts in the cases are sized for.
        const ai::Plan plan = ai::plan_of(1, build::base_tile_of(m.world, 0), m.world.seed);
        EXPECT_EQ(ai::decide(m.world, 0), c.want(plan)) << c.name;
    }
}

TEST(ComputerRules, StuckHarvesterGoesToTheNearestField) {
    Match m = base_match();
    const EntityId h = m.add_unit(0, UnitKind::Ernter, 20, 20);
    *m.ecs().get_mut<parts::Order>(h) = parts::Order::move_to(m.tile(30, 20));
    auto& amounts = m.ecs().get_mut<parts::Field>(m.field)->amounts;
    amounts[m.tile(22, 20)] = 1;  // distance 2
    amounts[m.tile(20, 22)] = 1;  // distance 2, larger index
    // The adjacent tile is nearer than both others but holds nothing, so it must not be chosen.
    amounts[m.tile(21, 20)] = 0;
    const auto stuck = ai::stecken_gebliebener_ernter(m.world, 0);
    ASSERT_TRUE(stuck.has_value());
    // On this map of width 40 the two candidates have indices 20 * 40 + 22 = 822 and 22 * 40 + 20
    // = 900, so the tie goes to 822.
    EXPECT_EQ(*stuck, (std::pair{h, m.tile(22, 20)}));
    // Asked again from a tile the first search reached, it searches afresh.
    *m.ecs().get_mut<parts::Position>(h) = parts::Position{20.0f, 23.0f};
    // From (20, 23) the tile (20, 22) is one step away and (22, 20) more than three, so repeating
    // the first answer would be wrong.
    EXPECT_EQ(ai::stecken_gebliebener_ernter(m.world, 0), (std::pair{h, m.tile(20, 22)}));
    *m.ecs().get_mut<parts::Position>(h) = parts::Position{20.0f, 20.0f};
    // Within 3 tiles of its target it is not stuck.
    *m.ecs().get_mut<parts::Order>(h) = parts::Order::move_to(m.tile(23, 20));
    EXPECT_FALSE(ai::stecken_gebliebener_ernter(m.world, 0).has_value());
}

TEST(ComputerRules, EnemyTargetAndBuildableTile) {
    Match m = open_match(40, 40);
    m.add_building(0, BuildingKind::Basis, m.tile(10, 10));
    // Created before the plant on the other side, so it has the smaller id. Both stand ten tiles
    // from the base, one to the right and one to the left.
    const EntityId a = m.add_building(1, BuildingKind::Kraftwerk, m.tile(20, 10));
    m.add_building(1, BuildingKind::Kraftwerk, m.tile(0, 10));
    EXPECT_EQ(ai::enemy_target(m.world, 0, m.tile(10, 10)), m.tile(20, 10));  // equal distance: smaller id
    (void)a;
    // The starting tile is far beyond the 1600 tiles of this map. The search must still return a
    // target, here the only building hostile to player 1.
    EXPECT_EQ(ai::enemy_target(m.world, 1, 99999), m.tile(10, 10));
    // Ring 1 around the base's origin is covered by the base itself; the first free
    // 2 × 2 site comes on ring 2 at the top-left corner.
    EXPECT_EQ(ai::buildable_tile_near(m.world, m.tile(10, 10), 2, 2, true, 0), m.tile(8, 8));
    // Player 2 owns nothing here, so with the flag set no site is acceptable. The next call clears
    // the flag and finds the same corner as for player 0.
    EXPECT_FALSE(ai::buildable_tile_near(m.world, m.tile(10, 10), 2, 2, true, 2).has_value());
    EXPECT_EQ(ai::buildable_tile_near(m.world, m.tile(10, 10), 2, 2, false, 2), m.tile(8, 8));
}

// Commands are appended and the vector is not cleared, so the sizes are running totals: two after
// the first call, still two after ticks 1 to 29, and four once tick 30 comes round.
TEST(ComputerRules, CommandsAtTheStartAndEveryThirtiethTick) {
    const auto map = harness::fair_map();
    auto world = harness::build_match(map, 481516, false);
    std::vector<PlayerCommand> commands;
    ai::all_computer_commands(world, commands);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], verb(0, 1, CommandTarget::None{}));
    EXPECT_EQ(commands[1], verb(1, 1, CommandTarget::None{}));
    for (std::uint64_t t = 1; t < 30; ++t) {
        world.tick = t;
        ai::all_computer_commands(world, commands);
    }
    EXPECT_EQ(commands.size(), 2u);
    world.tick = 30;
    ai::all_computer_commands(world, commands);
    EXPECT_EQ(commands.size(), 4u);
}

// Three ways through the same call with one shared vector. It has to stay empty through the first
// two, or the final count of one would be wrong.
TEST(ComputerRules, NoBaseOrNoSiteGivesNoCommand) {
    Match m = open_match(10, 10);
    m.add_unit(0, UnitKind::Schuetze, 2, 2);
    std::vector<PlayerCommand> commands;
    ai::commands_for(m.world, 0, commands);
    EXPECT_TRUE(commands.empty());

    Match full = open_match(3, 3);
    // The base fills the whole 3 × 3 map, so the finished power plant in the queue has nowhere to
    // go and no command may be issued.
    full.add_building(0, BuildingKind::Basis, 0);
    queue_entry(full, 0, parts::QueueEntry{0, parts::Bauart::building(BuildingKind::Kraftwerk), 136, 300, 0});
    ai::commands_for(full.world, 0, commands);
    EXPECT_TRUE(commands.empty());

    // With room the finished building is placed near the base.
    Match room = base_match();
    queue_entry(room, 0, parts::QueueEntry{0, parts::Bauart::building(BuildingKind::Kraftwerk), 136, 300, 0});
    ai::commands_for(room.world, 0, commands);
    ASSERT_EQ(commands.size(), 1u);
    // The base stands at (5, 5), so the first free 2 × 2 site is the top-left corner of ring 2,
    // (3, 3), found in the same way as (8, 8) around a base at (10, 10).
    EXPECT_EQ(commands[0], verb(0, 9, CommandTarget::Cell{room.tile(3, 3)}));
}

}  // namespace
}  // namespace morvane::testing
