// Cooldowns, firing and salvos, shots with direct and splash damage, and the
// removal of the dead.

#include <gtest/gtest.h>

#include "spiele/morvane/rules/combat.hpp"
#include "spiele/morvane/rules/production.hpp"
#include "spiele/morvane/rules/tests/rules2_helpers.hpp"
#include "spiele/morvane/rules/tests/rules_fixture.hpp"
#include "spiele/revidaror/explosion.hpp"

namespace morvane::testing {
namespace {

// Collects the entities that still carry a Shot, to check that none stays behind after landing or
// losing its target.
std::vector<EntityId> ids_with_shot(Match& m) {
    std::vector<EntityId> out;
    for (const auto& [id, shot] : m.ecs().collect1<parts::Shot>()) out.push_back(id);
    return out;
}

// The systems run in this order within a tick: cooldowns fall before firing, and the dead are
// removed last, after the tick's shots have done their damage. The list's backing array lives as
// long as this namespace-scope object, so the tests can pass it on freely.
const std::initializer_list<SystemFn> kCombat{systems::advance_cooldowns, systems::fire, systems::resolve_shots,
                                              systems::remove_dead};

// A salvo is two shots 5 ticks apart, and the next one starts 40 ticks after the first shot of the
// last. Each shot lands 5 ticks after it was fired. The run covers ticks 0 to 49, so the shot
// fired at 45 would land at 50 and has no hit here.
TEST(CombatRules, SalvoTiming) {
    Match m = open_match(20, 20);
    m.add_unit(0, UnitKind::Raketensoldat, 2, 2);
    const EntityId target = m.add_building(1, BuildingKind::Basis, m.tile(5, 2));
    // Far more health than the hits can take away, so the target outlives the run and the firing
    // rhythm is not cut short.
    m.ecs().get_mut<parts::Health>(target)->hp = 100000;
    run_ticks(m.world, m.log, kCombat, 50);
    EXPECT_EQ(ticks_of(m.log, "fired"), (std::vector<std::uint64_t>{0, 5, 40, 45}));
    EXPECT_EQ(ticks_of(m.log, "hit"), (std::vector<std::uint64_t>{5, 10, 45}));
    EXPECT_EQ(values_of(m.log, "hit").front(), 11u);  // 10 × 110 % on a building
}

TEST(CombatRules, TurretsNeedFullPower) {
    struct Case {
        std::vector<BuildingKind> consumers;
        bool fires;
    };
    // One power plant (100) against 40 + 4 × 12 + the firing turret's 12 = 100 consumed, or 20 more.
    using K = BuildingKind;
    // Supply equal to consumption is enough: 100 against 100 still fires, and the Kaserne's 20
    // more silences the turret.
    const std::vector<Case> cases{
        {{K::Raffinerie, K::Geschuetzturm, K::Geschuetzturm, K::Geschuetzturm, K::Geschuetzturm}, true},
        {{K::Raffinerie, K::Geschuetzturm, K::Geschuetzturm, K::Geschuetzturm, K::Geschuetzturm, K::Kaserne},
         false},
    };
    for (const Case& c : cases) {
        Match m = open_match(30, 30);
        m.add_building(0, BuildingKind::Kraftwerk, m.tile(0, 0));
        std::uint32_t x = 3;
        for (const BuildingKind k : c.consumers) {
            m.add_building(0, k, m.tile(x, 0));
            // Steps of 4 tiles keep the footprints apart, and row 0 keeps these turrets out of
            // range of the target at (12, 10), so at most the turret at (10, 10) fires.
            x += 4;
        }
        m.add_building(0, BuildingKind::Geschuetzturm, m.tile(10, 10));
        m.add_unit(1, UnitKind::Ernter, 12, 10);
        run_ticks(m.world, m.log, kCombat);
        EXPECT_EQ(ticks_of(m.log, "fired").size(), c.fires ? 1u : 0u) << systems::power_supply(m.world, 0);
    }
}

TEST(CombatRules, NearestEnemyAndTieByIndex) {
    // Entity 7 is listed before 5 at the same distance of 3, so a win for 5 shows that the lower
    // index decides and not the list order. Entity 2 belongs to player 0 and is passed over while
    // player 0 is choosing.
    const std::vector<systems::TargetCandidate> candidates{
        {EntityId{7, 0}, 1, {3.0f, 0.0f}}, {EntityId{5, 0}, 1, {0.0f, 3.0f}}, {EntityId{2, 0}, 0, {1.0f, 0.0f}},
        {EntityId{9, 0}, 2, {0.5f, 0.0f}},
    };
    EXPECT_EQ(systems::choose_target({0, 0}, 0, 3.5f, 0.0f, EntityId{1, 0}, candidates), (EntityId{9, 0}));
    // The fourth argument is a minimum distance: 9 at 0.5 is now too close, which leaves the tie
    // between 7 and 5. With a range of 2.9 in the next call both are too far away and nothing is
    // chosen.
    EXPECT_EQ(systems::choose_target({0, 0}, 0, 3.5f, 1.0f, EntityId{1, 0}, candidates), (EntityId{5, 0}));
    EXPECT_EQ(systems::choose_target({0, 0}, 0, 2.9f, 1.0f, EntityId{1, 0}, candidates), std::nullopt);
    EXPECT_EQ(systems::choose_target({0, 0}, 2, 3.5f, 0.0f, EntityId{9, 0}, candidates), (EntityId{2, 0}));
}

TEST(CombatRules, DirectAndSplashDamageTable) {
    struct Case {
        const char* name;
        std::int32_t damage;
        std::uint8_t warhead;
        float splash;
        float victim_distance;
        std::int32_t target_loss;
        std::int32_t victim_loss;
    };
    // Splash falls off in a straight line from the target's origin: 45 at 60 % is 27, and half of
    // the radius leaves 13.5, so 13. At the rim the share is 0 and is raised to 1, while beyond
    // the rim nothing is dealt. The target takes the direct damage alone, without splash on top.
    const std::vector<Case> cases{
        {"bullets on a building", 10, 0, 0.0f, 0.5f, 2, 0},
        {"at least one", 4, 0, 0.0f, 0.5f, 1, 0},
        {"splash at the rim deals one", 45, 1, 1.2f, 1.2f, 45, 1},
        {"splash halfway", 45, 1, 1.2f, 0.6f, 45, 13},  // (0.6 × 27 / 1.2) on infantry: 60 %
        {"outside the splash", 45, 1, 1.2f, 1.3f, 45, 0},
    };
    for (const Case& c : cases) {
        Match m = open_match(20, 20);
        const EntityId shooter = m.add_unit(0, UnitKind::Panzer, 1, 1);
        const EntityId target = m.add_building(1, BuildingKind::Kraftwerk, m.tile(10, 10));
        const EntityId victim = m.add_unit(1, UnitKind::Schuetze, 10.0f + c.victim_distance, 10.0f);
        const EntityId shot = m.ecs().spawn();
        // The shot is placed by hand with a last field of 1, so it lands within the single tick
        // that runs, and range, cooldown and aiming have no influence on the numbers.
        engine_core::expect(m.ecs().insert(shot, parts::Shot{shooter, target, c.warhead, c.damage, c.splash, 1}),
                            "shot");
        run_ticks(m.world, m.log, {systems::resolve_shots});
        EXPECT_EQ(400 - m.ecs().get<parts::Health>(target)->hp, c.target_loss) << c.name;
        EXPECT_EQ(100 - m.ecs().get<parts::Health>(victim)->hp, c.victim_loss) << c.name;
        EXPECT_FALSE(m.ecs().is_alive(shot)) << c.name;
        // One hit is logged per shot, with the target's loss as its value; what the splash takes
        // from the victim does not appear there.
        EXPECT_EQ(values_of(m.log, "hit"), (std::vector<std::uint64_t>{static_cast<std::uint64_t>(c.target_loss)}))
            << c.name;
    }
}

TEST(CombatRules, ShotLandsFiveTicksLaterOrVanishes) {
    for (const bool target_dies_first : {false, true}) {
        Match m = open_match(20, 20);
        m.add_unit(0, UnitKind::Schuetze, 2, 2);
        const EntityId target = m.add_unit(1, UnitKind::Panzer, 4, 2);
        m.add_unit(1, UnitKind::Schuetze, 15, 15);  // keeps the log honest: out of range
        engine_core::expect(m.ecs().insert(target, parts::Stance{parts::kRuhig}), "calm target");
        run_ticks(m.world, m.log, kCombat, 3);
        // Ticks 0 to 2 have run and the shot is due at tick 5. The target is removed at the end of
        // tick 3, so the shot finds nobody and disappears without a hit.
        if (target_dies_first) m.ecs().get_mut<parts::Health>(target)->hp = 0;
        run_ticks(m.world, m.log, kCombat, 3);
        EXPECT_EQ(ticks_of(m.log, "fired"), (std::vector<std::uint64_t>{0}));
        EXPECT_EQ(ticks_of(m.log, "hit"), target_dies_first ? std::vector<std::uint64_t>{}
                                                            : std::vector<std::uint64_t>{5});
        EXPECT_TRUE(ids_with_shot(m).empty());
    }
}

TEST(CombatRules, RemovalOrderAndRuins) {
    Match m = open_match(20, 20);
    const EntityId plant = m.add_building(1, BuildingKind::Kraftwerk, m.tile(5, 5));
    const EntityId soldier = m.add_unit(1, UnitKind::Schuetze, 9, 9);
    const EntityId hunter = m.add_unit(0, UnitKind::Schuetze, 15, 15);
    engine_core::expect(m.ecs().insert(hunter, parts::AttackTarget{plant}), "target");
    m.ecs().get_mut<parts::Health>(plant)->hp = 0;
    // Health below zero counts as dead just as 0 does.
    m.ecs().get_mut<parts::Health>(soldier)->hp = -5;
    const std::uint64_t revision = m.world.nav.revision;
    m.world.tick = 77;
    run_ticks(m.world, m.log, {systems::remove_dead});
    EXPECT_EQ(m.words(), (std::vector<std::string_view>{"destroyed", "died"}));
    EXPECT_EQ(values_of(m.log, "destroyed"), (std::vector<std::uint64_t>{3}));
    EXPECT_FALSE(m.ecs().is_alive(plant));
    EXPECT_FALSE(m.ecs().is_alive(soldier));
    // Removing a target also takes it off those who were attacking it, so no AttackTarget keeps a
    // dead id.
    EXPECT_EQ(m.ecs().get<parts::AttackTarget>(hunter), nullptr);
    EXPECT_EQ(m.world.nav.cells[m.tile(6, 6)], 2);
    // The plant covered 2 × 2 tiles up to (6, 6), so giving the ground back makes four real cost
    // changes.
    EXPECT_EQ(m.world.nav.revision, revision + 4);
    // Each explosion was spawned before its entity was despawned, so it did not
    // take the dead entity's slot; the second reuses the first dead one's.
    std::vector<std::pair<EntityId, parts::Position>> explosions;
    for (const auto& [id, e, p] : m.ecs().collect2<revidaror::explosion::Explosion, parts::Position>()) {
        EXPECT_EQ(e.start, 77u);
        explosions.emplace_back(id, p);
    }
    ASSERT_EQ(explosions.size(), 2u);
    std::sort(explosions.begin(), explosions.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // Just the index is compared: the plant's id is no longer alive although its slot is in use
    // again, so the new id differs in its other part. The soldier's explosion sits in that slot,
    // which shows that the plant was removed first.
    EXPECT_EQ(explosions[0].first.index, plant.index);
    EXPECT_EQ(explosions[0].second, (parts::Position{9.0f, 9.0f}));
    EXPECT_EQ(explosions[1].second, (parts::Position{5.0f, 5.0f}));
    EXPECT_GT(explosions[1].first.index, hunter.index);
}

TEST(CombatRules, StanceTable) {
    struct Case {
        const char* name;
        std::uint8_t stance;
        float distance;
        bool keeps_target;
        std::optional<std::uint32_t> order;  // column of the chase tile on row 2
        bool fires;
    };
    // The chase tile is the target's position rounded: 2 + 5.9 = 7.9 gives column 8. Guard gives
    // up a target at 6.5 but still follows one at 5.9.
    const std::vector<Case> cases{
        {"attack chases", parts::kAngriff, 8.0f, true, 10, false},
        {"guard drops a far target", parts::kWache, 6.5f, false, std::nullopt, false},
        {"guard chases a near one", parts::kWache, 5.9f, true, 8, false},
        {"hold neither moves nor drops", parts::kHalten, 8.0f, true, std::nullopt, false},
        {"calm chases but never fires", parts::kRuhig, 3.0f, true, std::nullopt, false},
        {"in range stops to shoot", parts::kAngriff, 3.0f, true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        Match m = open_match(30, 30);
        const EntityId unit = m.add_unit(0, UnitKind::Schuetze, 2, 2);
        // The value 0 is stored as no Stance part at all, the same way the stance verb leaves it.
        if (c.stance != 0) engine_core::expect(m.ecs().insert(unit, parts::Stance{c.stance}), "stance");
        const EntityId target = m.add_unit(1, UnitKind::Panzer, 2.0f + c.distance, 2.0f);
        // The target must not shoot back, or its own shot would be counted among the fired events.
        engine_core::expect(m.ecs().insert(target, parts::Stance{parts::kRuhig}), "calm target");
        engine_core::expect(m.ecs().insert(unit, parts::AttackTarget{target}), "target");
        *m.ecs().get_mut<parts::Order>(unit) = parts::Order::move_to(0);
        // No movement system runs, so the order read afterwards is either the one written by fire
        // or the starting move to tile 0.
        run_ticks(m.world, m.log, {systems::fire});
        EXPECT_EQ(m.ecs().get<parts::AttackTarget>(unit) != nullptr, c.keeps_target) << c.name;
        const parts::Order order = *m.ecs().get<parts::Order>(unit);
        if (c.order) {
            EXPECT_EQ(order, parts::Order::move_to(m.tile(*c.order, 2))) << c.name;
        } else if (c.fires) {
            // Firing replaces that starting move with an idle order, so the unit stands still to
            // shoot.
            EXPECT_TRUE(order.is_idle()) << c.name;
        }
        EXPECT_EQ(ticks_of(m.log, "fired").size(), c.fires ? 1u : 0u) << c.name;
    }
}

TEST(CombatRules, ChasingABuildingHeadsForAFreeTileBesideIt) {
    Match m = open_match(30, 30);
    const EntityId unit = m.add_unit(0, UnitKind::Schuetze, 2, 2);
    const EntityId base = m.add_building(1, BuildingKind::Basis, m.tile(20, 2));
    engine_core::expect(m.ecs().insert(unit, parts::AttackTarget{base}), "target");
    run_ticks(m.world, m.log, {systems::fire});
    // The base covers (20, 2) to (22, 4), so its own origin can't be entered. The ring around the
    // origin starts at (19, 1), which is free.
    EXPECT_EQ(*m.ecs().get<parts::Order>(unit), parts::Order::move_to(m.tile(19, 1)));
}

}  // namespace
}  // namespace morvane::testing
