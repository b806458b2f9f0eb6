#pragma once
// A whole computer-against-computer match for tests and benchmarks: a small fair
// map, the match set-up the game object makes (field, computer, treasuries, bases
// and opening riflemen), and the loop of computer turns and ticks until one side
// is left.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/result.hpp"
#include "engine/core/time.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"
#include "spiele/morvane/rules/ai.hpp"
#include "spiele/morvane/rules/delivery.hpp"
#include "spiele/morvane/rules/footprint.hpp"
#include "spiele/morvane/rules/parts.hpp"
#include "spiele/morvane/rules/placement.hpp"
#include "spiele/morvane/rules/registration.hpp"
#include "spiele/morvane/rules/schedule.hpp"
#include "spiele/morvane/rules/visit.hpp"
#include "spiele/revidaror/computer.hpp"

namespace morvane::harness {

inline constexpr std::uint32_t kEdge = 40;

/// A 40 × 40 map that looks the same from both starts (turned by half a circle):
/// open earth, a few cliffs and lakes, crystal fields beside each base and in the middle.
inline std::string fair_map_text() {
    std::vector<std::string> ground(kEdge, std::string(kEdge, '0'));
    std::vector<std::string> amounts(kEdge, std::string(kEdge, '0'));
    const auto both = [&](std::vector<std::string>& rows, std::uint32_t x, std::uint32_t y, char c) {
        rows[y][x] = c;
        rows[kEdge - 1 - y][kEdge - 1 - x] = c;
    };
    for (std::uint32_t y = 3; y <= 6; ++y) {
        for (std::uint32_t x = 15; x <= 19; ++x) both(amounts, x, y, '9');
    }
    for (std::uint32_t y = 14; y <= 16; ++y) {
        for (std::uint32_t x = 4; x <= 7; ++x) both(amounts, x, y, 'C');
    }
    for (std::uint32_t y = 18; y <= 21; ++y) {
        for (std::uint32_t x = 18; x <= 21; ++x) both(amounts, x, y, '6');
    }
    for (std::uint32_t x = 10; x <= 16; ++x) both(ground, x, 12, '3');
    for (std::uint32_t y = 24; y <= 27; ++y) both(ground, 8, y, '4');
    for (std::uint32_t x = 26; x <= 29; ++x) both(ground, x, 9, '5');
    std::string text = "# operation-morvane kartenformat v1\nbreite 40\nhoehe 40\nspieler 2\nstartwert 11\n";
    text += "startplaetze " + std::to_string(8 * kEdge + 8) + "," + std::to_string(31 * kEdge + 31) + "\n";
    text += "blueten 0\nboden\n";
    for (const std::string& row : ground) text += row + "\n";
    text += "morvane\n";
    for (const std::string& row : amounts) text += row + "\n";
    return text;
}

/// The match world of the set-up: field, computer entity, two treasuries, then per
/// player its base centred on its start and three riflemen beside it.
inline engine_sim::world::World build_match(const engine_assets::terrain::Terrain& map, std::uint64_t seed,
                                            bool swap, std::vector<std::uint8_t> levels = {}) {
    engine_sim::world::World world(engine_core::expect(engine_core::time::TickRate::create(60), "rate"), seed);
    world.nav = systems::nav_from_terrain(map);
    engine_core::expect(parts::register_game_components(world.ecs), "components");
    const auto field = world.ecs.spawn();
    engine_core::expect(world.ecs.insert(field, parts::Field{map.width(), map.amounts()}), "field");
    const auto computer = world.ecs.spawn();
    engine_core::expect(
        world.ecs.insert(computer, revidaror::computer::Computer::mit_stufen({0, 1}, std::move(levels))), "computer");
    for (std::uint8_t p = 0; p < 2; ++p) {
        const auto treasury = world.ecs.spawn();
        engine_core::expect(world.ecs.insert(treasury, parts::Treasury{p, 1500, 0, 0}), "treasury");
        engine_core::expect(world.ecs.insert(treasury, parts::ProductionQueue{}), "queue");
    }
    engine_sim::events::EventLog scratch{{}, engine_sim::events::kDefaultMaxEvents, 0, 0};
    for (std::uint8_t p = 0; p < 2; ++p) {
        const std::uint32_t start = map.starts()[swap ? 1 - p : p];
        const std::uint32_t c = start % map.width();
        const std::uint32_t r = start / map.width();
        const std::uint32_t origin = (r == 0 ? 0 : r - 1) * map.width() + (c == 0 ? 0 : c - 1);
        if (!build::place_building(world, p, parts::BuildingKind::Basis, origin, scratch)) {
            engine_core::panic("the test map's starts hold a base");
        }
        const auto tiles = build::free_tiles_near(world, start, 3);
        if (!tiles) engine_core::panic("the test map's starts have room for the opening infantry");
        for (const std::uint32_t t : *tiles) {
            (void)build::spawn_finished_unit(world, p, parts::UnitKind::Schuetze, static_cast<float>(t % map.width()),
                                             static_cast<float>(t / map.width()), scratch);
        }
    }
    return world;
}

/// Who is left: none while both players hold a building or a `Bauwagen`; -1 for a draw.
inline std::optional<int> decided(const engine_sim::world::World& world) {
    bool alive[256] = {};
    int count = 0;
    int last = -1;
    const auto mark = [&](std::uint8_t p) {
        if (!alive[p]) {
            alive[p] = true;
            count += 1;
            last = p;
        }
    };
    systems::visit<parts::Building, parts::Owner>(world.ecs,
                                                  [&](auto, const parts::Building&, const parts::Owner& o) { mark(o.player); });
    systems::visit<parts::Unit, parts::Owner>(world.ecs, [&](auto, const parts::Unit& u, const parts::Owner& o) {
        if (u.kind == parts::UnitKind::Bauwagen) mark(o.player);
    });
    if (count >= 2) return std::nullopt;
    return count == 1 ? last : -1;
}

struct MatchResult {
    std::optional<int> winner;
    std::uint64_t ticks = 0;
};

/// Plays computer turns and ticks until the match is decided or the limit is reached.
inline MatchResult play(engine_sim::world::World& world, std::uint64_t limit) {
    const auto schedule = engine_core::expect(systems::schedule(), "schedule");
    engine_sim::events::EventLog log{{}, engine_sim::events::kDefaultMaxEvents, 0, 0};
    std::vector<engine_sim::command::PlayerCommand> commands;
    MatchResult result;
    while (result.ticks < limit) {
        commands.clear();
        ai::all_computer_commands(world, commands);
        engine_sim::schedule::step(world, schedule, commands, log);
        log.events.clear();
        result.ticks += 1;
        result.winner = decided(world);
        if (result.winner) break;
    }
    return result;
}

inline engine_assets::terrain::Terrain fair_map() {
    return engine_core::expect(engine_assets::terrain::Terrain::parse_text(fair_map_text(), "<fair map>"), "fair map");
}

}  // namespace morvane::harness
