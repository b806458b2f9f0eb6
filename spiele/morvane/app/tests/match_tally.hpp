#pragma once
// Plays a computer match on a map through the game object, as the match tool does,
// and tallies per side what a living match shows: the morvane brought home, and
// every building and unit kind that side built or trained.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/result.hpp"
#include "engine/sim/schedule.hpp"
#include "spiele/morvane/game/morvane.hpp"
#include "spiele/morvane/rules/events.hpp"
#include "spiele/morvane/rules/parts.hpp"

namespace morvane::testing {

struct SideTally {
    std::uint64_t unloaded = 0;  // units of morvane paid for at a dock
    std::map<parts::BuildingKind, std::uint32_t> built;
    std::map<parts::UnitKind, std::uint32_t> trained;
};

struct MatchTally {
    std::optional<std::uint8_t> winner;  // none: undecided or drawn
    std::uint64_t ticks = 0;
    std::array<SideTally, 2> sides;
};

/// Both players computer-controlled at the two levels; `swap` hands player 0 the second start.
inline engine_core::Result<MatchTally> tally_match(game::Morvane& game, const engine_assets::terrain::Terrain& map,
                                                   std::array<std::uint8_t, 2> levels, std::uint64_t seed,
                                                   bool swap, std::uint64_t max_ticks = 36000) {
    const std::vector<std::uint8_t> computers{0, 1};
    const std::vector<std::uint8_t> level_list{levels[0], levels[1]};
    engine_app::game::BuildArgs args{map, computers, level_list, seed, 60, swap ? 1u : 0u};
    ENGINE_TRY_ASSIGN(engine_sim::world::World world, game.build(args));
    ENGINE_TRY_ASSIGN(engine_sim::schedule::Schedule schedule, game.schedule());
    engine_sim::events::EventLog log{{}, 1u << 20, 0, 0};
    std::vector<engine_sim::command::PlayerCommand> commands;
    MatchTally tally;
    engine_app::game::Outcome outcome = game.outcome(world);
    while (world.tick < max_ticks && !outcome.decided()) {
        commands.clear();
        game.computer_commands(world, commands);
        engine_sim::schedule::step(world, schedule, commands, log);
        for (const engine_sim::events::Event& e : log.events) {
            if (!e.player || *e.player > 1) continue;
            SideTally& side = tally.sides[*e.player];
            if (e.kind == events::kUnloaded) side.unloaded += e.value;
            if (e.kind == events::kBuilt) side.built[static_cast<parts::BuildingKind>(e.value)] += 1;
            if (e.kind == events::kTrained) side.trained[static_cast<parts::UnitKind>(e.value)] += 1;
        }
        log.events.clear();
        outcome = game.outcome(world);
    }
    tally.ticks = world.tick;
    if (outcome.kind == engine_app::game::Outcome::Kind::Won) tally.winner = outcome.winner;
    return tally;
}

}  // namespace morvane::testing
