/*
 * Writes map text for the real terrain parser, so the grid and field under test come from the same
 * conversion a map file goes through. match_from_map sets up the world in a fixed order:
 * components, grid, field entity, treasuries. The add_ helpers then insert components directly and
 * skip the rules, while run_commands goes through the command system. Both work on the one world
 * in Match, and words() reads back the log that run_commands hands to the system.
 */
#pragma once
// A small match world made from a few rows of map text: the components
// registered, the navigation grid of the map, the resource field and one
// treasury with a production queue per player. Rule tests start from it.
//
//   Match m = match_from_map({"2222", "2442"});      // ground digits, row by row
//   EntityId kaserne = m.add_building(0, BuildingKind::Kaserne, 0);
//   EntityId unit = m.add_unit(0, UnitKind::Schuetze, 3.0f, 0.0f);
//   m.run_commands({verb(0, 7, CommandTarget::Cell{3})});
//   EXPECT_EQ(m.words(), (std::vector<std::string_view>{"ordered"}));

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/world.hpp"
#include "spiele/morvane/rules/commands.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/katalog.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/registration.hpp"
#include "spiele/morvane/rules/schedule.hpp"
#include "spiele/morvane/rules/shared.hpp"

namespace morvane::testing {

using engine_core::ids::PlayerId;
using engine_ecs::entity::EntityId;
using engine_sim::command::Command;
using engine_sim::command::CommandTarget;
using engine_sim::command::PlayerCommand;
using engine_sim::events::Event;
using engine_sim::events::EventLog;
using parts::BuildingKind;
using parts::UnitKind;

inline constexpr std::uint32_t kStartCredits = 1500;

/// The map text of the ground rows (digits 0 to 6) and amount rows (0 to 9, A to C;
/// all 0 when empty), made for `players` players starting on tiles 0, 1, ...
inline std::string map_text(const std::vector<std::string>& ground, const std::vector<std::string>& amounts,
                            std::uint32_t players) {
    // The first row alone sets the width. Other rows are appended as they are, so rows of unequal
    // length reach the parser unchanged.
    const std::size_t width = ground.empty() ? 0 : ground.front().size();
    std::string text = "# operation-morvane kartenformat v1\n";
    text += "breite " + std::to_string(width) + "\n";
    text += "hoehe " + std::to_string(ground.size()) + "\n";
    text += "spieler " + std::to_string(players) + "\n";
    text += "startwert 7\nstartplaetze ";
    // Start places are tile indices equal to the player numbers, so three players give "0,1,2".
    for (std::uint32_t p = 0; p < players; ++p) text += (p == 0 ? "" : ",") + std::to_string(p);
    text += "\nblueten 0\nboden\n";
    for (const std::string& row : ground) text += row + "\n";
    text += "morvane\n";
    // One amount row is written per ground row. A non-empty `amounts` is indexed by the ground
    // row, so it must have at least as many rows as `ground`.
    for (std::size_t r = 0; r < ground.size(); ++r) {
        text += (amounts.empty() ? std::string(width, '0') : amounts[r]) + "\n";
    }
    return text;
}

struct Match {
    engine_sim::world::World world;
    // One log serves the whole match. Nothing in this struct clears it, so a second run_commands
    // gets the same log with the earlier events in it.
    EventLog log{{}, engine_sim::events::kDefaultMaxEvents, 0, 0};
    // Set by match_from_map. A Match constructed directly has no field entity behind this id yet.
    EntityId field;

    explicit Match(engine_sim::world::World w) : world(std::move(w)) {}

    engine_ecs::world::World& ecs() { return world.ecs; }

    /// A treasury (with an empty production queue) for the player.
    EntityId add_treasury(PlayerId player, std::uint32_t credits = kStartCredits) {
        // Does not look for an existing treasury. match_from_map already made one per player, so a
        // further call for such a player leaves two, and lookups take the first in query order.
        const EntityId e = world.ecs.spawn();
        engine_core::expect(world.ecs.insert(e, parts::Treasury{player, credits, 0, 0}), "treasury");
        engine_core::expect(world.ecs.insert(e, parts::ProductionQueue{}), "queue");
        return e;
    }

    /// A finished building placed without any rule check: components as placement
    /// makes them, footprint costs saved and blocked.
    EntityId add_building(PlayerId player, BuildingKind kind, std::uint32_t origin) {
        const katalog::Entry& entry = katalog::building_entry(kind);
        // The expectation below does not stop the test. Off the map, the building is still
        // spawned, but with no saved ground and no blocked tiles.
        const auto tiles = build::footprint_tiles(world.nav, origin, entry.width, entry.height);
        EXPECT_TRUE(tiles.has_value()) << "footprint of the test building leaves the map";
        // The ground costs must be read before the loop at the end sets these tiles to 0. Read
        // afterwards, the saved costs would all be 0 and the original ground lost.
        const auto saved = build::footprint_ground(world.nav, origin, entry.width, entry.height);
        const EntityId e = world.ecs.spawn();
        // The position is the origin tile, not the middle of the footprint. On a grid 4 wide,
        // origin 6 gives x = 2 and y = 1.
        const float x = static_cast<float>(origin % world.nav.width);
        const float y = static_cast<float>(origin / world.nav.width);
        engine_core::expect(world.ecs.insert(e, parts::Position{x, y}), "position");
        engine_core::expect(world.ecs.insert(e, parts::Owner{player}), "owner");
        // Both health values start at the catalogue figure, so the building is undamaged.
        engine_core::expect(world.ecs.insert(e, parts::Health{entry.health, entry.health}), "health");
        engine_core::expect(world.ecs.insert(e, parts::Building{kind, origin, systems::cost_at(world.nav, origin),
                                                                saved.value_or(std::vector<std::uint8_t>{})}),
                            "building");
        // Only kinds with a weapon in the catalogue get a cooldown, so a query for Cooldown does
        // not find unarmed buildings.
        if (entry.weapon) engine_core::expect(world.ecs.insert(e, parts::Cooldown{0}), "cooldown");
        // Each tile whose cost really changes raises the grid's revision by one, while a tile
        // already at 0 leaves it alone. A test that compares revisions should take its starting
        // value after adding buildings.
        for (const std::uint32_t t : tiles.value_or(std::vector<std::uint32_t>{})) systems::set_nav_cost(world.nav, t, 0);
        return e;
    }

    /// A unit with the components delivery gives it.
    EntityId add_unit(PlayerId player, UnitKind kind, float x, float y) {
        const std::int32_t health = katalog::unit_entry(kind).health;
        // The tile under (x, y) is not checked and the grid is not changed, so a test may put a
        // unit on blocked ground or off the map.
        const EntityId e = world.ecs.spawn();
        engine_core::expect(world.ecs.insert(e, parts::Position{x, y}), "position");
        engine_core::expect(world.ecs.insert(e, parts::Owner{player}), "owner");
        engine_core::expect(world.ecs.insert(e, parts::Health{health, health}), "health");
        engine_core::expect(world.ecs.insert(e, parts::Unit{kind}), "unit");
        engine_core::expect(world.ecs.insert(e, parts::Order::idle()), "order");
        engine_core::expect(world.ecs.insert(e, parts::Cooldown{0}), "cooldown");
        // Cargo belongs to the Ernter alone, so queries for Cargo skip the other unit kinds.
        if (kind == UnitKind::Ernter) engine_core::expect(world.ecs.insert(e, parts::Cargo{}), "cargo");
        return e;
    }

    const parts::Treasury& treasury(PlayerId player) {
        // The lookup only supplies the entity. The returned reference comes from the component
        // storage, because `found` ends with this call. Fetch it again after spawning or
        // inserting, which may move components.
        const auto found = systems::treasury_of(world, player);
        if (!found) engine_core::panic("the test player has a treasury");
        return *world.ecs.get<parts::Treasury>(found->first);
    }

    parts::Treasury& treasury_mut(PlayerId player) {
        const auto found = systems::treasury_of(world, player);
        if (!found) engine_core::panic("the test player has a treasury");
        return *world.ecs.get_mut<parts::Treasury>(found->first);
    }

    // Calls the one system directly instead of stepping a schedule, so production, movement and
    // the other systems do not run in between.
    void run_commands(const std::vector<PlayerCommand>& commands) { systems::apply_commands(world, commands, log); }

    // Lists the event kinds in log order. The elements are views, not copies of the text, so
    // compare them before the log changes.
    std::vector<std::string_view> words() const {
        std::vector<std::string_view> out;
        for (const Event& e : log.events) out.push_back(e.kind);
        return out;
    }

    // Row-major index: column 4, row 4 on a map 10 wide is tile 44. Bounds are not checked, and a
    // column past the width lands in a later row.
    std::uint32_t tile(std::uint32_t column, std::uint32_t row) const { return row * world.nav.width + column; }
};

/// A match world for the map rows; players 0 .. players − 1 each get a treasury.
inline Match match_from_map(const std::vector<std::string>& ground, const std::vector<std::string>& amounts = {},
                            std::uint32_t players = 2) {
    const auto terrain = engine_core::expect(
        engine_assets::terrain::Terrain::parse_text(map_text(ground, amounts, players), "<test>"), "test map");
    const auto rate = engine_core::expect(engine_core::time::TickRate::create(60), "tick rate");
    Match m{engine_sim::world::World(rate, 1)};
    // Has to come before the first insert below, since the field and the treasuries are stored as
    // registered components.
    engine_core::expect(parts::register_game_components(m.world.ecs), "components");
    // The add_ helpers and tile() read the width and costs from this grid, so it must be in place
    // before a test uses them.
    m.world.nav = systems::nav_from_terrain(terrain);
    m.field = m.world.ecs.spawn();
    engine_core::expect(m.world.ecs.insert(m.field, parts::Field{terrain.width(), terrain.amounts()}), "field");
    for (std::uint32_t p = 0; p < players; ++p) m.add_treasury(static_cast<PlayerId>(p));
    return m;
}

/// An open map of earth tiles (cost 2).
inline Match open_match(std::uint32_t width, std::uint32_t height, std::uint32_t players = 2) {
    return match_from_map(std::vector<std::string>(height, std::string(width, '0')), {}, players);
}

// The number goes into the command as given, without a check that such a verb exists, so tests can
// also send unknown ones.
inline PlayerCommand verb(PlayerId player, std::uint16_t number, CommandTarget::Value target) {
    return PlayerCommand{Command{Command::GameVerb{number, CommandTarget{std::move(target)}}}, player};
}

// The entity and the cell are independent. Nothing checks that the entity stands on that cell.
inline PlayerCommand entity_at(PlayerId player, std::uint16_t number, EntityId entity, std::uint32_t cell) {
    return verb(player, number, CommandTarget::EntityAt{entity, cell});
}

}  // namespace morvane::testing
