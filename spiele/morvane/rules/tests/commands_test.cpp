/*
 * Sends player commands through a match and compares the logged events, and where needed the parts
 * left on the entities, with what the rules expect. Commands come as points on the map or as
 * numbered verbs with a target, and both end in orders, stances, attack targets or rally points.
 * Events are compared as a whole, so the value, the named entity and the sending player matter as
 * much as the kind. The log grows across runs, which is why tests that send several batches clear
 * it in between.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "rules_fixture.hpp"

namespace morvane::testing {
namespace {

using Words = std::vector<std::string_view>;
using T = CommandTarget;

PlayerCommand spawn_at(PlayerId p, float x, float y) { return PlayerCommand{Command{Command::SpawnUnit{x, y}}, p}; }
PlayerCommand move(PlayerId p, EntityId e, float x, float y) {
    return PlayerCommand{Command{Command::MoveTo{e, x, y}}, p};
}
PlayerCommand stop(PlayerId p, EntityId e) { return PlayerCommand{Command{Command::Stop{e}}, p}; }

// Builds an expected event. The player is the one who sent the command, not the owner of the
// entity, and defaults to 0. The second field stays 0 because the commands here run in a match
// whose tick has not moved on.
Event event(std::string_view kind, std::optional<EntityId> entity, std::uint64_t value, PlayerId player = 0) {
    return Event{kind, 0, value, entity, std::nullopt, player};
}

// The order is read without a null check, so the entity must carry an Order; buildings do not.
parts::Order order_of(Match& m, EntityId e) { return *m.ecs().get<parts::Order>(e); }

TEST(Commands, SpawnUnitTurnsThePointIntoATile) {
    Match m = open_match(10, 10);
    m.add_building(0, BuildingKind::Kaserne, m.tile(4, 4));
    // -0.6 rounds to -1, which is off the map, so the refusal has no tile to report and carries 0.
    // (4.6, 5.4) rounds to (5, 5), a tile under the Kaserne, and trains there. (9, 9) is a real
    // tile without such a building, so its refusal names the tile.
    m.run_commands({spawn_at(0, -0.6f, 0.0f), spawn_at(0, 4.6f, 5.4f), spawn_at(0, 9.0f, 9.0f)});
    ASSERT_EQ(m.words(), (Words{"refused", "trained", "refused"}));
    EXPECT_EQ(m.log.events[0], event("refused", std::nullopt, 0));
    EXPECT_EQ(m.log.events[2], event("refused", std::nullopt, m.tile(9, 9)));
}

TEST(Commands, MoveToAndStop) {
    Match m = open_match(10, 10);
    const EntityId own = m.add_unit(0, UnitKind::Schuetze, 1.0f, 1.0f);
    const EntityId foreign = m.add_unit(1, UnitKind::Schuetze, 2.0f, 2.0f);
    const EntityId plant = m.add_building(0, BuildingKind::Kraftwerk, m.tile(6, 6));
    m.world.nav.cells[m.tile(8, 8)] = 0;
    struct Case {
        const char* name;
        PlayerCommand command;
        Event expected;
    };
    // The value shows how far a command got: a foreign unit is refused with 0 even though its
    // point is on the map, while the plant, which is owned but has no Order, is refused with the
    // tile already worked out. Unlike the group verbs, a plain move keeps an impassable tile as
    // its goal.
    const std::vector<Case> cases = {
        {"move", move(0, own, 3.4f, 2.6f), event("ordered", own, m.tile(3, 3))},
        {"foreign unit", move(0, foreign, 3.0f, 3.0f), event("refused", foreign, 0)},
        {"point off the map", move(0, own, -0.6f, 0.0f), event("refused", own, 0)},
        {"no order to change", move(0, plant, 3.0f, 3.0f), event("refused", plant, m.tile(3, 3))},
        {"impassable tiles are accepted", move(0, own, 8.0f, 8.0f), event("ordered", own, m.tile(8, 8))},
        {"stop", stop(0, own), event("stopped", own, 0)},
        {"stop a foreign unit", stop(0, foreign), event("refused", foreign, 0)},
        {"stop a building", stop(0, plant), event("refused", plant, 0)},
    };
    for (const Case& c : cases) {
        m.log.events.clear();
        m.run_commands({c.command});
        ASSERT_EQ(m.log.events.size(), 1u) << c.name;
        EXPECT_EQ(m.log.events[0], c.expected) << c.name;
    }
    EXPECT_EQ(order_of(m, own), parts::Order::idle());
    // Refused commands must leave the foreign unit's order as it was.
    EXPECT_EQ(order_of(m, foreign), parts::Order::idle());
    // Commands act in list order: the second of two orders wins.
    m.run_commands({move(0, own, 1.0f, 2.0f), move(0, own, 2.0f, 1.0f)});
    EXPECT_EQ(order_of(m, own), parts::Order::move_to(m.tile(2, 1)));
}

TEST(Commands, VerbsAcceptTheirTargetKinds) {
    // Verbs 1 to 25 fall into groups by the target they take: these accept whatever they are
    // given, 9, 11 and 18 need a cell, 21 to 25 an entity with a number, and 6, 7 and 10 take
    // either of those two.
    const std::set<std::uint16_t> any = {1, 2, 3, 4, 5, 8, 12, 13, 14, 15, 16, 17, 19, 20};
    const std::set<std::uint16_t> takes_cell = {6, 7, 9, 10, 11, 18};
    const std::set<std::uint16_t> takes_entity_at = {6, 7, 10, 21, 22, 23, 24, 25};
    // Entity 99 does not exist, so an accepted verb may still be refused for other reasons. The
    // number 3 is both a tile of the 6 × 6 map and a valid stance, so verb 22 does not report a
    // wrong target because of it.
    const std::vector<std::pair<const char*, T::Value>> targets = {
        {"none", T::None{}},
        {"point", T::Point{1.0f, 1.0f}},
        {"entity", T::Entity{EntityId{99, 0}}},
        {"cell", T::Cell{3}},
        {"entity_at", T::EntityAt{EntityId{99, 0}, 3}},
    };
    // Numbers 0, 26 and 27 lie just outside the known range and are reported as unknown, whatever
    // the target.
    for (std::uint16_t number = 0; number <= 27; ++number) {
        for (const auto& [kind, target] : targets) {
            // A new match for each pair keeps the effects of one verb away from the next.
            Match m = open_match(6, 6);
            m.run_commands({verb(0, number, target)});
            const bool known = number >= 1 && number <= 25;
            const bool accepted = any.contains(number) ||
                                  (takes_cell.contains(number) && std::holds_alternative<T::Cell>(target)) ||
                                  (takes_entity_at.contains(number) && std::holds_alternative<T::EntityAt>(target));
            const std::string_view refusal = !known ? "unknown-verb" : accepted ? "" : "wrong-target";
            if (refusal.empty()) {
                for (const Event& e : m.log.events) {
                    EXPECT_NE(e.kind, "wrong-target") << number << " " << kind;
                    EXPECT_NE(e.kind, "unknown-verb") << number << " " << kind;
                }
            } else {
                ASSERT_EQ(m.log.events.size(), 1u) << number << " " << kind;
                // A verb turned down for its number or target kind reports the verb number as the
                // value and names no entity, even when the target held one.
                EXPECT_EQ(m.log.events[0], event(refusal, std::nullopt, number)) << number << " " << kind;
            }
        }
    }
}

TEST(Commands, ProductionVerbTable) {
    using parts::Bauart;
    // The two lookups must stay inverse to each other, so each row is checked both ways. The
    // numbers are the same ones that accept whatever target they are given.
    const std::vector<std::pair<std::uint16_t, Bauart>> table = {
        {1, Bauart::building(BuildingKind::Raffinerie)},  {2, Bauart::building(BuildingKind::Kaserne)},
        {3, Bauart::unit(UnitKind::Ernter)},              {4, Bauart::unit(UnitKind::Schuetze)},
        {5, Bauart::unit(UnitKind::Panzer)},              {8, Bauart::building(BuildingKind::Kraftwerk)},
        {12, Bauart::building(BuildingKind::Waffenfabrik)}, {13, Bauart::building(BuildingKind::Radarkuppel)},
        {14, Bauart::building(BuildingKind::Technikzentrum)}, {15, Bauart::unit(UnitKind::Raketensoldat)},
        {16, Bauart::unit(UnitKind::Spaehwagen)},         {17, Bauart::unit(UnitKind::SchwererPanzer)},
        {19, Bauart::building(BuildingKind::Geschuetzturm)}, {20, Bauart::building(BuildingKind::Raketenturm)},
    };
    for (const auto& [number, what] : table) {
        EXPECT_EQ(systems::queued_by_verb(number), what) << number;
        EXPECT_EQ(systems::verb_queueing(what), number) << number;
    }
    EXPECT_FALSE(systems::queued_by_verb(6).has_value());
    // The base and its wagon have no queueing verb; verb 18 turns one into the other.
    EXPECT_FALSE(systems::verb_queueing(Bauart::building(BuildingKind::Basis)).has_value());
    EXPECT_FALSE(systems::verb_queueing(Bauart::unit(UnitKind::Bauwagen)).has_value());
}

TEST(Commands, SendGroup) {
    Match m = open_match(12, 12);
    const EntityId h1 = m.add_unit(0, UnitKind::Ernter, 1.0f, 1.0f);
    const EntityId h2 = m.add_unit(0, UnitKind::Ernter, 2.0f, 1.0f);
    const EntityId h3 = m.add_unit(0, UnitKind::Ernter, 3.0f, 1.0f);
    m.add_unit(1, UnitKind::Ernter, 4.0f, 1.0f);
    m.world.nav.cells[m.tile(6, 6)] = 0;
    const std::uint32_t cell = m.tile(5, 5);
    // Verb 6 sends the player's harvesters, with one event for each in the order they were added.
    // Player 1's harvester is left out without an event.
    m.run_commands({verb(0, 6, T::Cell{cell})});
    EXPECT_EQ(m.log.events, (std::vector<Event>{event("ordered", h1, cell), event("ordered", h2, cell),
                                                 event("ordered", h3, cell)}));
    m.log.events.clear();
    // Verb 7 sends the units that are not harvesters. With none to send, there is a single refusal
    // that names no entity.
    m.run_commands({verb(0, 7, T::Cell{cell})});  // only harvesters
    EXPECT_EQ(m.log.events, (std::vector<Event>{event("refused", std::nullopt, cell)}));

    const EntityId mcv = m.add_unit(0, UnitKind::Bauwagen, 1.0f, 2.0f);
    const EntityId rifle = m.add_unit(0, UnitKind::Schuetze, 1.0f, 3.0f);
    // A unit without an Order is passed over silently: it gets no event, and the others are still
    // sent.
    const EntityId orderless = m.add_unit(0, UnitKind::Schuetze, 1.0f, 4.0f);
    (void)m.ecs().remove<parts::Order>(orderless);
    m.log.events.clear();
    // An impassable cell: the first walkable tile around it.
    m.run_commands({verb(0, 7, T::Cell{m.tile(6, 6)}), verb(0, 7, T::Cell{144})});
    EXPECT_EQ(m.log.events, (std::vector<Event>{event("ordered", mcv, m.tile(5, 5)),
                                                 event("ordered", rifle, m.tile(5, 5)),
                                                 event("refused", std::nullopt, 144)}));
    EXPECT_EQ(order_of(m, h1), parts::Order::move_to(cell));  // harvesters kept their order
}

// Water everywhere within five rings of (5, 5); earth only in the last row and column.
Match water_match() {
    // Columns and rows 0 to 10 are water, so column 11 and row 11 are the dry edge of a 12 × 12
    // map.
    std::vector<std::string> rows(11, std::string(11, '4') + "0");
    rows.push_back(std::string(12, '0'));
    return match_from_map(rows);
}

TEST(Commands, UnreachableCells) {
    Match m = water_match();
    const EntityId unit = m.add_unit(0, UnitKind::Schuetze, 11.0f, 11.0f);
    const std::uint32_t lake = m.tile(5, 5);
    // Five rings around (5, 5) reach columns and rows 0 to 10, all water, and the dry edge lies
    // one ring further out, so the search gives up. The event names the tile that was asked for
    // and no entity, even when the command named a unit.
    m.run_commands({verb(0, 6, T::EntityAt{unit, lake}), verb(0, 7, T::Cell{lake}),
                    verb(0, 7, T::EntityAt{unit, m.tile(4, 4)})});
    EXPECT_EQ(m.log.events,
              (std::vector<Event>{event("unreachable", std::nullopt, lake), event("unreachable", std::nullopt, lake),
                                  event("unreachable", std::nullopt, m.tile(4, 4))}));
    m.log.events.clear();
    // (6, 6) has dry land on its fifth ring: column 11 of row 1 comes first.
    m.run_commands({verb(0, 7, T::EntityAt{unit, m.tile(6, 6)})});
    EXPECT_EQ(m.log.events, (std::vector<Event>{event("ordered", unit, m.tile(11, 1))}));
}

// The goal is moved to a walkable tile before the entity is judged, so a refusal already carries
// the moved tile. The Kaserne is refused because it has no Order to change.
TEST(Commands, OrderOne) {
    Match m = open_match(10, 10);
    const EntityId own = m.add_unit(0, UnitKind::Schuetze, 1.0f, 1.0f);
    const EntityId foreign = m.add_unit(1, UnitKind::Schuetze, 2.0f, 2.0f);
    const EntityId kaserne = m.add_building(0, BuildingKind::Kaserne, m.tile(6, 6));
    m.run_commands({entity_at(0, 7, own, m.tile(3, 3)), entity_at(0, 6, foreign, m.tile(3, 3)),
                    entity_at(0, 7, kaserne, m.tile(6, 6))});
    EXPECT_EQ(m.log.events, (std::vector<Event>{event("ordered", own, m.tile(3, 3)),
                                                 event("refused", foreign, m.tile(3, 3)),
                                                 // its own footprint is impassable: the target moved to (5, 5)
                                                 event("refused", kaserne, m.tile(5, 5))}));
}

TEST(Commands, AttackTargetAt) {
    Match m = open_match(10, 10);
    const EntityId attacker = m.add_unit(0, UnitKind::Panzer, 1.0f, 1.0f);
    const EntityId own = m.add_unit(0, UnitKind::Schuetze, 5.0f, 5.0f);
    // (5.2, 4.8) rounds to (5, 5), so three units share that tile. The own soldier is skipped, and
    // the first enemy in query order is taken although the second stands closer to the tile
    // centre.
    const EntityId first = m.add_unit(1, UnitKind::Schuetze, 5.2f, 4.8f);
    const EntityId second = m.add_unit(1, UnitKind::Schuetze, 5.0f, 5.0f);
    const EntityId kaserne = m.add_building(1, BuildingKind::Kaserne, m.tile(7, 7));
    const std::uint32_t cell = m.tile(5, 5);
    m.run_commands({entity_at(0, 21, attacker, cell)});
    EXPECT_EQ(m.ecs().get<parts::AttackTarget>(attacker)->target, first);
    EXPECT_EQ(m.log.events, (std::vector<Event>{event("ordered", attacker, cell)}));
    (void)second;
    (void)own;
    // A building is a target only on its origin tile.
    m.log.events.clear();
    // The tile holds no target, so the AttackTarget from the previous command is removed and the
    // order becomes a plain move. Around (8, 8) the ring starts with (7, 7) and (8, 7), both under
    // the building, which makes (9, 7) the first free tile.
    m.run_commands({entity_at(0, 21, attacker, m.tile(8, 8))});
    EXPECT_EQ(m.ecs().get<parts::AttackTarget>(attacker), nullptr);
    // (8, 8) lies under the Kaserne: the move goes to the first free tile around it.
    EXPECT_EQ(m.log.events, (std::vector<Event>{event("ordered", attacker, m.tile(9, 7))}));
    m.run_commands({entity_at(0, 21, attacker, m.tile(7, 7))});
    EXPECT_EQ(m.ecs().get<parts::AttackTarget>(attacker)->target, kaserne);
    // Only own units on the cell: the target is cleared, the move still happens.
    m.log.events.clear();
    // The attacker itself stands on (1, 1), and an own unit is no target.
    m.run_commands({entity_at(0, 21, attacker, m.tile(1, 1))});
    EXPECT_EQ(m.ecs().get<parts::AttackTarget>(attacker), nullptr);
    EXPECT_EQ(m.log.events, (std::vector<Event>{event("ordered", attacker, m.tile(1, 1))}));
    m.log.events.clear();
    // Player 1 may not command player 0's tank; the refusal carries the sender, 1, as its player.
    m.run_commands({entity_at(1, 21, attacker, cell)});
    EXPECT_EQ(m.log.events, (std::vector<Event>{event("refused", attacker, cell, 1)}));
}

TEST(Commands, Stances) {
    Match m = open_match(6, 6);
    const EntityId unit = m.add_unit(0, UnitKind::Schuetze, 1.0f, 1.0f);
    const EntityId plant = m.add_building(0, BuildingKind::Kraftwerk, m.tile(3, 3));
    struct Case {
        PlayerCommand command;
        Event expected;
        std::optional<std::uint8_t> stance;
    };
    // The rows build on each other: a value of 4 is past the last stance, and a foreign player has
    // no say, so after both the unit still has kHalten. The value 0 removes the Stance part, so a
    // missing part stands for it.
    const std::vector<Case> cases = {
        {entity_at(0, 22, unit, 0), event("stance", unit, 0), std::nullopt},
        {entity_at(0, 22, unit, 2), event("stance", unit, 2), parts::kHalten},
        {entity_at(0, 22, unit, 4), event("wrong-target", unit, 4), parts::kHalten},
        {entity_at(1, 22, unit, 3), event("refused", unit, 3, 1), parts::kHalten},
        {entity_at(0, 22, unit, 3), event("stance", unit, 3), parts::kRuhig},
        {entity_at(0, 22, unit, 0), event("stance", unit, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        m.log.events.clear();
        m.run_commands({c.command});
        EXPECT_EQ(m.log.events, std::vector<Event>{c.expected});
        const parts::Stance* stance = m.ecs().get<parts::Stance>(unit);
        EXPECT_EQ(stance ? std::optional(stance->stance) : std::nullopt, c.stance);
    }
    m.log.events.clear();
    m.run_commands({entity_at(0, 22, plant, 1)});  // buildings accept a stance too
    EXPECT_EQ(m.log.events, std::vector<Event>{event("stance", plant, 1)});
}

TEST(Commands, Rallies) {
    Match m = open_match(10, 10);
    const EntityId kaserne = m.add_building(0, BuildingKind::Kaserne, m.tile(1, 1));
    const EntityId fabrik = m.add_building(0, BuildingKind::Waffenfabrik, m.tile(5, 1));
    const EntityId plant = m.add_building(0, BuildingKind::Kraftwerk, m.tile(1, 6));
    const EntityId foreign = m.add_building(1, BuildingKind::Kaserne, m.tile(6, 6));
    struct Case {
        PlayerCommand command;
        Event expected;
    };
    // A cell target sets the player's common rally point, so it needs a treasury, which player 7
    // lacks. An entity target sets the point of one building, and its event carries 0 instead of
    // the tile or direction. The plant belongs to the player but takes no rally point, so it gets
    // a wrong target and not a refusal.
    const std::vector<Case> cases = {
        {verb(0, 10, T::Cell{m.tile(4, 8)}), event("rally", std::nullopt, m.tile(4, 8))},
        {verb(0, 10, T::Cell{100}), event("refused", std::nullopt, 100)},
        {verb(7, 10, T::Cell{m.tile(4, 8)}), event("refused", std::nullopt, m.tile(4, 8), 7)},  // no treasury
        {entity_at(0, 10, kaserne, m.tile(3, 3)), event("rally", kaserne, 0)},
        {entity_at(0, 25, fabrik, 9), event("rally", fabrik, 0)},
        {entity_at(0, 10, plant, m.tile(3, 3)), event("wrong-target", plant, 0)},
        {entity_at(0, 25, foreign, 1), event("refused", foreign, 0)},
    };
    for (const Case& c : cases) {
        m.log.events.clear();
        m.run_commands({c.command});
        EXPECT_EQ(m.log.events, std::vector<Event>{c.expected});
    }
    const auto treasury = systems::treasury_of(m.world, 0);
    // The common rally point is kept in the ProductionQueue, which sits on the same entity as the
    // treasury.
    EXPECT_EQ(m.ecs().get<parts::ProductionQueue>(treasury->first)->rally, m.tile(4, 8));
    EXPECT_EQ(*m.ecs().get<parts::Rally>(kaserne), parts::Rally::at_tile(m.tile(3, 3)));
    // Directions wrap around after eight, so 9 leaves 1, one column right and one row up.
    EXPECT_EQ(*m.ecs().get<parts::Rally>(fabrik), parts::Rally::offset(1, -1));  // direction 9 is 1
    EXPECT_EQ(m.ecs().get<parts::Rally>(plant), nullptr);
    // The eight neighbours are numbered clockwise, starting with the tile one row up, with rows
    // growing downwards.
    const std::vector<std::pair<std::int8_t, std::int8_t>> directions = {
        {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    for (std::uint32_t n = 0; n < 8; ++n) {
        EXPECT_EQ(systems::rally_direction(n), parts::Rally::offset(directions[n].first, directions[n].second));
    }
}

}  // namespace
}  // namespace morvane::testing
