// Deploying and packing up the base, selling, and repairing buildings.

#include <gtest/gtest.h>

#include "spiele/morvane/rules/buildings.hpp"
#include "spiele/morvane/rules/tests/rules2_helpers.hpp"
#include "spiele/morvane/rules/tests/rules_fixture.hpp"

namespace morvane::testing {
namespace {

// Returns the first building of the kind in query order, so callers keep to one such building per
// match. When none is found, the failure is recorded without ending the test and a default id
// comes back, which the caller then goes on to use.
EntityId only(Match& m, BuildingKind kind) {
    for (const auto& [id, b] : m.ecs().collect1<parts::Building>()) {
        if (b.kind == kind) return id;
    }
    ADD_FAILURE() << "no such building";
    return EntityId{};
}

// Works as for buildings but reads the Unit parts. A packed-up wagon is a new entity, so its id
// has to be looked up by kind.
EntityId only_unit(Match& m, UnitKind kind) {
    for (const auto& [id, u] : m.ecs().collect1<parts::Unit>()) {
        if (u.kind == kind) return id;
    }
    ADD_FAILURE() << "no such unit";
    return EntityId{};
}

// New health is hp × new_max / max with the fraction dropped, but at least 1: 1 of 600 becomes 1 ×
// 1500 / 600 = 2.5, so 2, while 1 of 1500 gives 0.4 and is raised to 1. A maximum of 0 counts as
// 1, hence 5 × 10 = 50, and the result is not capped at new_max, as 7500 out of 1500 shows.
TEST(BuildingVerbs, HealthCarriesOverInProportion) {
    struct Case {
        std::int32_t hp, max, new_max, want;
    };
    for (const Case c : {Case{300, 600, 1500, 750}, Case{750, 1500, 600, 300}, Case{1, 600, 1500, 2},
                         Case{1, 1500, 600, 1}, Case{0, 600, 1500, 1}, Case{5, 1, 1500, 7500}, Case{5, 0, 10, 50}}) {
        EXPECT_EQ(systems::wandel_leben(c.hp, c.max, c.new_max), c.want) << c.hp << "/" << c.max;
    }
}

TEST(BuildingVerbs, DeployAndPackUpRoundTrip) {
    Match m = open_match(12, 12);
    const EntityId wagon = m.add_unit(0, UnitKind::Bauwagen, 4, 4);
    m.ecs().get_mut<parts::Health>(wagon)->hp = 300;
    const std::uint64_t revision = m.world.nav.revision;
    m.run_commands({verb(0, 18, CommandTarget::Cell{m.tile(4, 4)})});
    EXPECT_EQ(m.words(), (std::vector<std::string_view>{"built"}));
    EXPECT_FALSE(m.ecs().is_alive(wagon));
    const EntityId base = only(m, BuildingKind::Basis);
    EXPECT_EQ(*m.ecs().get<parts::Health>(base), (parts::Health{750, 1500}));
    // The base covers the 3 × 3 tiles from (4, 4) to (6, 6). It keeps the old ground cost of each
    // one, 2 here, because the cells themselves are 0 while it stands.
    EXPECT_EQ(m.ecs().get<parts::Building>(base)->saved_costs, std::vector<std::uint8_t>(9, 2));
    EXPECT_EQ(m.world.nav.cells[m.tile(6, 6)], 0);
    // Nine cells go from 2 to 0, and each real change raises the revision by one.
    EXPECT_EQ(m.world.nav.revision, revision + 9);
    EXPECT_EQ(m.treasury(0).produced, 0u);

    m.log.events.clear();
    // (6, 5) is covered by the base but is not its origin: a covered tile is enough to choose it.
    // The wagon still reappears at the origin (4, 4), with 750 × 600 / 1500 = 300 health.
    m.run_commands({verb(0, 18, CommandTarget::Cell{m.tile(6, 5)})});
    EXPECT_EQ(m.words(), (std::vector<std::string_view>{"trained"}));
    const EntityId packed = only_unit(m, UnitKind::Bauwagen);
    EXPECT_EQ(*m.ecs().get<parts::Health>(packed), (parts::Health{300, 600}));
    EXPECT_EQ(*m.ecs().get<parts::Position>(packed), (parts::Position{4.0f, 4.0f}));
    // Packing up writes the saved ground costs back, so the tiles can be walked on again.
    EXPECT_EQ(m.world.nav.cells[m.tile(6, 6)], 2);
}

TEST(BuildingVerbs, DeployTable) {
    struct Case {
        const char* name;
        std::vector<std::string> ground;
        PlayerId who;
        std::vector<std::string_view> words;
        std::optional<std::uint32_t> origin;
    };
    // In the first map the water at (3, 2) lies inside the 3 × 3 footprint from (1, 1), so the
    // search moves to ring 1, whose first origin (0, 0) covers columns and rows 0 to 2 and fits.
    // In the 4 × 4 map each of the four possible origins covers the water at (2, 2), so nothing
    // fits.
    const std::vector<Case> cases{
        {"water beside: the first ring origin that fits", {"00000", "00000", "00040", "00000", "00000", "00000"}, 0,
         {"built"}, 0},
        {"no room within ten rings", {"0000", "0000", "0040", "0000"}, 0, {"refused"}, std::nullopt},
        {"a foreign wagon", {"00000", "00000", "00000", "00000", "00000"}, 1, {"refused"}, std::nullopt},
    };
    for (const Case& c : cases) {
        Match m = match_from_map(c.ground);
        const EntityId wagon = m.add_unit(0, UnitKind::Bauwagen, 1, 1);
        m.run_commands({verb(c.who, 18, CommandTarget::Cell{m.tile(1, 1)})});
        EXPECT_EQ(m.words(), c.words) << c.name;
        if (c.origin) {
            EXPECT_EQ(m.ecs().get<parts::Building>(only(m, BuildingKind::Basis))->origin, *c.origin) << c.name;
        } else {
            // A refused deployment must not use up the wagon.
            EXPECT_TRUE(m.ecs().is_alive(wagon)) << c.name;
        }
    }
}

TEST(BuildingVerbs, DeployingStepsUnitsOffTheNewBase) {
    // Units standing where the base unpacks would be walled in for good; each steps
    // to the nearest free tile around where it stood and keeps its order.
    Match m = open_match(12, 12);
    m.add_unit(0, UnitKind::Bauwagen, 4, 4);
    const EntityId middle = m.add_unit(0, UnitKind::Schuetze, 5, 5);
    // Ownership plays no part in stepping aside: player 1's tank is moved off the base just like
    // player 0's soldier.
    const EntityId corner = m.add_unit(1, UnitKind::Panzer, 6, 6);
    *m.ecs().get_mut<parts::Order>(corner) = parts::Order::move_to(m.tile(10, 10));
    const EntityId beside = m.add_unit(0, UnitKind::Schuetze, 7, 4);
    m.run_commands({verb(0, 18, CommandTarget::Cell{m.tile(4, 4)})});
    EXPECT_EQ(m.words(), (std::vector<std::string_view>{"built"}));
    struct Case {
        EntityId unit;
        parts::Position want;
    };
    // (5, 5): ring 1 is all base, ring 2 starts at (3, 3); (6, 6): (7, 5) is ring 1's
    // first free tile; (7, 4) stands beside the base and stays.
    for (const Case& c : {Case{middle, {3.0f, 3.0f}}, Case{corner, {7.0f, 5.0f}}, Case{beside, {7.0f, 4.0f}}}) {
        EXPECT_EQ(*m.ecs().get<parts::Position>(c.unit), c.want) << c.unit.index;
    }
    EXPECT_EQ(*m.ecs().get<parts::Order>(corner), parts::Order::move_to(m.tile(10, 10)));
}

// The base covers (2, 2) to (4, 4) and the wagon stands on (3, 3), so the same verb on that tile
// could mean either. The base wins, and one command does one of the two: it turns into a second
// wagon while the first stays as it is.
TEST(BuildingVerbs, PackingUpComesBeforeDeploying) {
    Match m = open_match(12, 12);
    m.add_building(0, BuildingKind::Basis, m.tile(2, 2));
    const EntityId wagon = m.add_unit(0, UnitKind::Bauwagen, 3, 3);
    m.run_commands({verb(0, 18, CommandTarget::Cell{m.tile(3, 3)})});
    EXPECT_EQ(m.words(), (std::vector<std::string_view>{"trained"}));
    EXPECT_TRUE(m.ecs().is_alive(wagon));
    EXPECT_EQ(m.ecs().collect1<parts::Building>().size(), 0u);
}

TEST(BuildingVerbs, SellTable) {
    struct Case {
        BuildingKind kind;
        std::uint64_t refund;
    };
    for (const Case c : {Case{BuildingKind::Raffinerie, 700}, Case{BuildingKind::Basis, 0},
                         Case{BuildingKind::Geschuetzturm, 300}}) {
        Match m = open_match(12, 12);
        const EntityId b = m.add_building(0, c.kind, m.tile(4, 4));
        // The foreign player's attempt comes first and must leave the building standing, or the
        // owner's sale in the same list would find nothing to sell.
        m.run_commands({entity_at(1, 23, b, 0), entity_at(0, 23, b, 0)});
        EXPECT_EQ(m.words(), (std::vector<std::string_view>{"refused", "sold"}));
        // A building without a refund is still sold: the base logs the value 0 and leaves the
        // credits unchanged.
        EXPECT_EQ(values_of(m.log, "sold"), (std::vector<std::uint64_t>{c.refund}));
        EXPECT_EQ(m.treasury(0).credits, kStartCredits + c.refund);
        EXPECT_FALSE(m.ecs().is_alive(b));
        EXPECT_EQ(m.world.nav.cells[m.tile(4, 4)], 2);
    }
}

TEST(BuildingVerbs, RepairTable) {
    struct Case {
        const char* name;
        std::int32_t hp;
        std::uint32_t credits;
        std::vector<std::string_view> words;
        std::int32_t hp_after;
        std::uint32_t credits_after;
    };
    // Two steps bring 790 to 800 and cost 10 credits together. With 3 credits the repair stops
    // before a step is paid, so neither health nor credits change, and an undamaged building
    // finishes without a step or a charge.
    const std::vector<Case> cases{
        {"two steps to full", 790, 100, {"repair-on", "repair-step", "repair-step", "repaired"}, 800, 90},
        {"too poor", 790, 3, {"repair-on", "repair-stopped"}, 790, 3},
        {"undamaged", 800, 100, {"repair-on", "repaired"}, 800, 100},
    };
    for (const Case& c : cases) {
        Match m = open_match(12, 12);
        const EntityId b = m.add_building(0, BuildingKind::Kaserne, m.tile(4, 4));
        m.ecs().get_mut<parts::Health>(b)->hp = c.hp;
        m.treasury_mut(0).credits = c.credits;
        m.run_commands({entity_at(0, 24, b, 0)});
        // The run has to be long enough for both steps and the closing event of the first row.
        run_ticks(m.world, m.log, {systems::repair}, 46);
        EXPECT_EQ(m.words(), c.words) << c.name;
        EXPECT_EQ(m.ecs().get<parts::Health>(b)->hp, c.hp_after) << c.name;
        EXPECT_EQ(m.treasury(0).credits, c.credits_after) << c.name;
        // However the repair ends, the Repairing part is taken off again.
        EXPECT_EQ(m.ecs().get<parts::Repairing>(b), nullptr) << c.name;
    }
    Match m = open_match(12, 12);
    const EntityId b = m.add_building(0, BuildingKind::Kaserne, m.tile(4, 4));
    // The verb is a switch: given again while the repair is on, it turns it off.
    m.run_commands({entity_at(0, 24, b, 0), entity_at(0, 24, b, 0)});
    EXPECT_EQ(m.words(), (std::vector<std::string_view>{"repair-on", "repair-off"}));
}

}  // namespace
}  // namespace morvane::testing
